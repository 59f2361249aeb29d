#pragma once
// The delivery platforms' webhooks: POST /webhooks/zomato and
// /webhooks/urbanpiper, mounted below "/api". Swiggy pushes nothing.
//
// A request, in this order (the first refusal ends it):
//   0. a sender (its address, per platform) past 120 requests in 60 s is
//      refused with 429, a "Retry-After" header and "Rate limit exceeded.
//      Try again in N seconds.", and nothing of it is kept.
//   1. its body goes into `aggregator_webhooks` (processed 0), whole up to
//      kLoggedBodyBytes; a longer one as its first kLoggedBodyBytes (whole
//      characters) followed by kTruncatedMarker, the bytes kept, " of ", its
//      size and " bytes]". Then the platform's rows older than 30 days go,
//      and every row but the newest kLoggedRequests of all platforms; a
//      failed write is logged and the request goes on. A body above the
//      server's 2 MiB never gets here (413, no row).
//   2. UrbanPiper only: X-UPR-Event-Type must be one of its four texts
//      exactly, else 400 "Missing or invalid event type header" (before
//      the configuration is read).
//   3. the platform must be configured, enabled, with an API key and a
//      non-empty webhook secret, else 500 "Platform not configured".
//   4. X-Zomato-Signature / X-UPR-Signature: absent 401 "Missing
//      signature"; not the HMAC-SHA256 of the raw bytes under the secret
//      (hex in either case, compared in constant time) 401 "Invalid signature".
//   5. the dispatch (webhook_dispatch.hpp) reads the body and applies it.
// Every reply is a WebhookResponse. A header value counts only when it is
// visible ASCII or tabs. No lock is held between the steps; the work of
// step 5 runs under the server's database lock and the reply waits for it.
//
// Log target: tavolyn_lib::web_server::webhook_routes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "models/aggregator/platform.hpp"
#include "web_server/router.hpp"
#include "web_server/state.hpp"

namespace tavolyn::web {

// The bounds of the webhook log: what one request may leave in it, and how
// many requests it keeps in all (about 160 MiB at the very most).
inline constexpr std::size_t kLoggedBodyBytes = 16 * 1024;
inline constexpr std::int64_t kLoggedRequests = 10'000;
inline constexpr std::string_view kTruncatedMarker = "\n[truncated: kept ";

// What both routes answer: "orderId" and "orderNumber" only for a stored order.
struct WebhookResponse {
  bool success = false;
  std::string message;
  std::optional<std::string> order_id;
  std::optional<std::string> order_number;
};
template <class = void>
constexpr auto json_record(std::type_identity<WebhookResponse>) {
  using namespace tavolyn::json;
  using R = WebhookResponse;
  return record<R>("WebhookResponse", field("success", &R::success), field("message", &R::message),
                   field("orderId", &R::order_id).skip_if_absent(),
                   field("orderNumber", &R::order_number).skip_if_absent());
}

// The four events UrbanPiper names in X-UPR-Event-Type.
enum class UrbanPiperEventType : std::uint8_t { OrderPlaced, OrderStatusChange, OrderCancelled, RiderStatusUpdate };
// "OrderPlaced", ...: how the log names it.
std::string_view urbanpiper_event_type_name(UrbanPiperEventType type);

std::optional<UrbanPiperEventType> read_upr_event_type_header(const Request& req);

// A failure has success false and no order members.
Response webhook_reply(unsigned status, bool success, std::string message,
                       std::optional<std::string> order_id = std::nullopt,
                       std::optional<std::string> order_number = std::nullopt);

// The two routes, over `state`'s database, keys and outbox.
Router webhook_router(const std::shared_ptr<WebServerState>& state);

}  // namespace tavolyn::web
