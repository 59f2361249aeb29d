/*
 * Sends the link's GET requests to the warehouse system and turns each answer into a typed record
 * or one line of error text. The four public calls differ only in query, timeout, reply type and
 * wording; get_record does the rest. It checks in a fixed order: sending, HTTP status, JSON, then
 * the reply's own success flag. Nothing is retried and no state is kept between calls.
 */
#include "commands/bar_transfer/warehouse_api.hpp"

#include <chrono>

#include "json/json.hpp"
#include "net/url.hpp"

namespace tavolyn::bar_transfer {
namespace {

using namespace std::chrono_literals;

// Which words a failed request is reported in.
enum class Voice { probe, plain };

bool timed_out(std::string_view cause) { return net::is_timeout_error(cause); }
bool not_connected(std::string_view cause) { return net::is_connection_error(cause); }

std::string send_failure(Voice voice, const std::string& cause) {
  if (cause.starts_with("Failed to create HTTP client")) return "Failed to create HTTP client: " + cause;
  // The answer began but its body did not arrive in time: it cannot be read.
  if (timed_out(cause) && cause.ends_with("while reading the answer")) return "Invalid JSON response: " + cause;
  // Only the probe gives advice about settings; in the plain voice the same causes fall through to
  // the general message. The 10s in the text repeats the timeout passed by probe_warehouse, so the
  // two must change together.
  if (voice == Voice::probe) {
    if (timed_out(cause)) return "Connection timed out (10s). Check the API URL.";
    if (not_connected(cause)) return "Connection refused. Is the server running? (" + cause + ")";
  }
  return "HTTP request failed: " + cause;
}

// Reply must have a success field that can be tested as a condition, besides being readable from
// JSON.
template <class Reply>
Result<Reply> get_record(const net::HttpClient& http, const WarehouseLink& link, const std::string& query,
                         std::chrono::milliseconds timeout, Voice voice) {
  net::HttpRequest request;
  request.method = net::Method::Get;
  // Each query starts with its own question mark, so base_url must not already carry one.
  request.url = link.base_url + query;
  request.headers.emplace_back("X-API-Key", link.api_key);
  request.timeout = timeout;
  // A page of 50 transfers is a few hundred kilobytes; anything far larger
  // is not this API answering.
  request.max_body = std::size_t{32} << 20;
  auto answer = http.send(request);
  if (!answer) return err(send_failure(voice, answer.error()));
  // Checked before parsing, so an HTML error page sent with status 500 is reported by its status
  // and not as invalid JSON.
  if (answer->status < 200 || answer->status > 299) {
    if (voice == Voice::probe) {
      return err("Server returned HTTP " + net::status_line(answer->status) + ". Check your API key and URL.");
    }
    return err("API returned HTTP " + net::status_line(answer->status));
  }
  auto record = json::from_json<Reply>(answer->body);
  if (!record) return err("Invalid JSON response: " + record.error());
  if (!record->success) {
    return err(voice == Voice::probe ? "API returned success=false. Check credentials." : "API returned success=false");
  }
  return std::move(record).value();
}

}  // namespace

// Without the encoding, an ampersand in the text would begin a new query parameter.
std::string query_value(std::string_view text) { return net::percent_encode(text); }

// Gets 30 seconds where the other calls get 10, as a full page is the largest answer asked for.
Result<models::PhpBarTransferResponse> fetch_transfer_page(const net::HttpClient& http, const WarehouseLink& link,
                                                           std::int64_t since_id) {
  return get_record<models::PhpBarTransferResponse>(
      http, link, "?since_id=" + std::to_string(since_id) + "&limit=" + std::to_string(kTransferPageSize), 30s,
      Voice::plain);
}

// Asks for a single transfer but parses it as a full page reply, so a pass also shows that the
// answer has the expected shape. The record itself is dropped.
Status probe_warehouse(const net::HttpClient& http, const WarehouseLink& link) {
  TRY(get_record<models::PhpBarTransferResponse>(http, link, "?limit=1", 10s, Voice::probe));
  return {};
}

Result<models::PhpBarTransferSummary> fetch_transfer_summary(const net::HttpClient& http, const WarehouseLink& link) {
  return get_record<models::PhpBarTransferSummary>(http, link, "?action=summary", 10s, Voice::plain);
}

Result<models::PhpBarTransferCursorForDate> fetch_cursor_for_date(const net::HttpClient& http,
                                                                  const WarehouseLink& link, std::string_view date) {
  return get_record<models::PhpBarTransferCursorForDate>(http, link,
                                                         "?action=cursor_for_date&date=" + query_value(date), 10s,
                                                         Voice::plain);
}

}  // namespace tavolyn::bar_transfer
