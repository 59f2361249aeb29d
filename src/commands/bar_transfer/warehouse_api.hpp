#pragma once
// The client side of the outside warehouse system's transfer API: four GET
// requests to the configured base URL (taken exactly as stored, the query
// appended), each carrying the API key in "X-API-Key", each answered with one
// JSON record or one error text.
//
//   transfer list    ?since_id=N&limit=50               30 s   PhpBarTransferResponse
//   probe            ?limit=1                           10 s   PhpBarTransferResponse
//   summary          ?action=summary                    10 s   PhpBarTransferSummary
//   cursor for date  ?action=cursor_for_date&date=D     10 s   PhpBarTransferCursorForDate
//
// Errors: the probe speaks to the person setting the link up ("Connection
// timed out (10s). Check the API URL.", "Connection refused. Is the server
// running? (cause)", "Server returned HTTP 401 Unauthorized. Check your API key
// and URL.", "API returned success=false. Check credentials."); the others
// answer "HTTP request failed: cause", "API returned HTTP 404 Not Found",
// "API returned success=false". Every request answers "Invalid JSON response:
// cause" for a body that is not its record.
//
// A request blocks its thread for up to its time-out: callers send it with
// the database lock released (commands/kit/run.hpp's run_staged). Requests
// write nothing; nothing is shared between them.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "models/bar/transfer.hpp"
#include "net/http_client.hpp"

namespace tavolyn::bar_transfer {

// Where the requests go: the stored base URL and the key's plain text.
struct WarehouseLink {
  std::string base_url;
  std::string api_key;
};

inline constexpr int kTransferPageSize = 50;

Result<models::PhpBarTransferResponse> fetch_transfer_page(const net::HttpClient& http, const WarehouseLink& link,
                                                           std::int64_t since_id);
Status probe_warehouse(const net::HttpClient& http, const WarehouseLink& link);
Result<models::PhpBarTransferSummary> fetch_transfer_summary(const net::HttpClient& http, const WarehouseLink& link);
Result<models::PhpBarTransferCursorForDate> fetch_cursor_for_date(const net::HttpClient& http,
                                                                  const WarehouseLink& link, std::string_view date);

// `text` percent-encoded as one query value (unreserved characters kept).
std::string query_value(std::string_view text);

}  // namespace tavolyn::bar_transfer
