#pragma once
// How this terminal speaks to the cloud service, and the records of its
// answers. Three requests, each one attempt on the outgoing client of
// net/http_client.hpp, none under a database lock:
//
//   GET  <base>/health                   Authorization: Bearer <key>   10 s
//   POST <base>/api/terminals/register   {"orgLinkCode": code}, no key  15 s
//   POST <base>/api/sync/push            the bundle, Bearer <key>       120 s backfill, 30 s daily
//
// <base> is the stored (or typed) URL with every trailing "/" removed. The
// API key never enters an error text, a log line or a result.
//
// Answers are read by the rules of json/record.hpp: keys in any order,
// unknown keys skipped, a repeated or missing key refused, counts refused
// when negative or fractional.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "db/database.hpp"
#include "json/record.hpp"
#include "net/http_client.hpp"
#include "sync/cloud/cloud_state.hpp"

namespace tavolyn::sync::cloud {

inline constexpr std::chrono::milliseconds kHealthTimeout{10'000};
inline constexpr std::chrono::milliseconds kRegisterTimeout{15'000};
inline constexpr std::chrono::milliseconds kBackfillPushTimeout{120'000};
inline constexpr std::chrono::milliseconds kDailyPushTimeout{30'000};

struct RegisterTerminalResponse {
  std::string api_key;
  std::string organization_name;
  std::string outlet_name;
  std::string outlet_id;  // read, not used
};
template <class = void>
constexpr auto json_record(std::type_identity<RegisterTerminalResponse>) {
  using namespace tavolyn::json;
  using R = RegisterTerminalResponse;
  return record<R>("RegisterTerminalResponse", field("apiKey", &R::api_key),
                   field("organizationName", &R::organization_name), field("outletName", &R::outlet_name),
                   field("outletId", &R::outlet_id));
}

struct CloudImportStats {
  std::uint64_t orders = 0;
  std::uint64_t order_items = 0;
  std::uint64_t kots = 0;
  std::uint64_t kot_items = 0;
  std::uint64_t payments = 0;
  std::uint64_t credit_notes = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<CloudImportStats>) {
  using namespace tavolyn::json;
  using S = CloudImportStats;
  return record<S>("CloudImportStats", field("orders", &S::orders), field("orderItems", &S::order_items),
                   field("kots", &S::kots), field("kotItems", &S::kot_items), field("payments", &S::payments),
                   field("creditNotes", &S::credit_notes));
}

struct CloudPushResponse {
  bool success = false;
  CloudImportStats stats;
};
template <class = void>
constexpr auto json_record(std::type_identity<CloudPushResponse>) {
  using namespace tavolyn::json;
  using R = CloudPushResponse;
  return record<R>("CloudPushResponse", field("success", &R::success), field("stats", &R::stats));
}

// The answer of link_to_cloud; both names null unless linked.
struct CloudLinkResult {
  bool success = false;
  std::string message;
  std::optional<std::string> organization_name;
  std::optional<std::string> outlet_name;
  static CloudLinkResult failure(std::string message) { return {false, std::move(message), {}, {}}; }
};
template <class = void>
constexpr auto json_record(std::type_identity<CloudLinkResult>) {
  using namespace tavolyn::json;
  using R = CloudLinkResult;
  return record<R>("CloudLinkResult", field("success", &R::success), field("message", &R::message),
                   field("organizationName", &R::organization_name), field("outletName", &R::outlet_name));
}

// The outcome of a push, a backfill or a pass with nothing to send.
struct CloudSyncResult {
  bool success = false;
  std::string message;
  std::uint64_t orders_synced = 0;
  static CloudSyncResult failure(std::string message) { return {false, std::move(message), 0}; }
};
template <class = void>
constexpr auto json_record(std::type_identity<CloudSyncResult>) {
  using namespace tavolyn::json;
  using R = CloudSyncResult;
  return record<R>("CloudSyncResult", field("success", &R::success), field("message", &R::message),
                   field("ordersSynced", &R::orders_synced));
}

// `base` without its trailing "/" characters, followed by `path`.
std::string cloud_endpoint(std::string_view base, std::string_view path);

// Why a request got no answer, from the client's error text.
enum class SendFailure { timed_out, no_connection, other };
SendFailure classify_send_failure(std::string_view client_error);

// "404 Not Found"; a code without a known reason: "599 <unknown status code>".
std::string status_with_reason(unsigned status);

// Asks the service whether the stored URL and key work; stores nothing.
// Errors: "Connection timed out", "Could not connect to server",
// "Connection failed: " + cause, "Authentication failed — invalid API key"
// (401), "Access denied — check API key permissions" (403), "Server
// returned " + status + " — " + body (any status but 200 and 204).
Status check_cloud_health(const net::HttpClient& client, const CloudConfig& config);

// Registers this terminal under an organisation's link code and, on
// success, saves the typed URL (trimmed) with the issued key as the cloud
// configuration; the sync progress stays. Every outcome is a result; nothing
// is stored before the service has answered with a key.
CloudLinkResult link_terminal_to_cloud(db::Database& database, const crypto::KeyCustody* keys,
                                       const net::HttpClient& client, std::string_view org_link_code,
                                       std::string_view api_url);

}  // namespace tavolyn::sync::cloud
