/*
 * Takes in the webhooks of two ordering platforms and lets a request through to its dispatcher
 * only once the signature of its body has been verified. Both handlers go through the rate limit,
 * a bounded copy into the webhook log, the credentials and the signature, in that order; the
 * UrbanPiper one also reads the event type from a header before it authenticates. A check returns
 * an optional reply, where empty means go on, so the first refusal ends the request. What differs
 * between the platforms in these checks comes from their Hook records.
 */
#include "web_server/webhook_routes.hpp"

#include <chrono>
#include <variant>

#include "commands/aggregator/aggregator_store.hpp"
#include "commands/aggregator/credentials.hpp"
#include "commands/aggregator/webhook_signature.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "sync/messages/utc_time.hpp"
#include "web_server/rate_limiter.hpp"
#include "web_server/webhook_dispatch.hpp"

namespace tavolyn::web {
namespace {

using models::Platform;

auto logger() { return log::get("tavolyn_lib::web_server::webhook_routes"); }

constexpr const char* kNotConfigured = "Platform not configured";
// 720 hours, counted back from the receipt of the request being logged.
constexpr auto kLogKept = std::chrono::hours(24 * 30);

// One platform's route: how it names itself in the log and where it signs.
struct Hook {
  Platform platform;
  const char* prefix;
  const char* signature_header;
};
constexpr Hook kZomatoHook{Platform::Zomato, "[Zomato Webhook] ", "X-Zomato-Signature"};
constexpr Hook kUrbanPiperHook{Platform::UrbanPiper, "[UrbanPiper Webhook] ", "X-UPR-Signature"};

// A value with anything but visible ASCII and tabs counts as absent.
std::optional<std::string> header_text(const Request& req, std::string_view name) {
  // A header that is there but empty counts as present and comes back as an empty string.
  auto value = first_header(req, name);
  if (!value) return std::nullopt;
  for (char c : *value) {
    // Where char is signed, bytes from 0x80 up are negative and fail the lower bound; where it is
    // unsigned they exceed 0x7E, so they are refused either way. The tab is 0x09 and needs its own
    // exception.
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  }
  return std::string(*value);
}

// Used for the log row alone, and for both platforms: a body that is not a JSON object or has no
// text under "event_type" is logged without a type, not refused.
std::optional<std::string> body_event_type(std::string_view body) {
  auto parsed = json::parse(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json::Value* type = parsed->find("event_type");
  if (type == nullptr || !type->is_string()) return std::nullopt;
  return type->as_string();
}

// What the log keeps of a body: the first kLoggedBodyBytes, cut on a whole
// character, then a marker with the body's full size.
std::string logged_body(std::string_view body) {
  if (body.size() <= kLoggedBodyBytes) return utf8_lossy(body);
  // The kept part can be shorter than the limit: if the limit falls after two bytes of a
  // three-byte character, those two go as well and the marker states the limit less 2. Both sizes
  // count raw bytes, not the text that utf8_lossy makes of them.
  const std::string_view kept = whole_characters_within(body, kLoggedBodyBytes);
  return utf8_lossy(kept) + std::string(kTruncatedMarker) + std::to_string(kept.size()) + " of " +
         std::to_string(body.size()) + " bytes]";
}

// Kept before anything is checked, so that a refused request still shows
// what a platform sent; within its bounds, so that no sender can fill the
// disk through it. A fault here is logged and the request goes on.
void log_aggregator_webhook(WebServerState& state, const Hook& hook, std::string_view body) {
  const std::string platform = models::platform_name(hook.platform);
  const std::string text = logged_body(body);
  const std::optional<std::string> event_type = body_event_type(body);
  const auto now = state.services.now();
  const std::string received_at = sync::format_utc_time_offset(sync::UtcTime::from(now));
  // The texts are prepared before this point to keep the lock short. It is held to the end of the
  // function, across the insert and both prunes, and has to be released by then because the
  // dispatcher locks the same database again.
  auto locked = state.db->lock();
  if (!locked) return;
  auto logged = aggregator::log_webhook(**locked, platform, event_type, text, received_at);
  if (!logged) {
    logger()->error("{}Failed to log webhook to database: {}", hook.prefix, logged.error().text());
    return;
  }
  // Written by the same formatter as received_at, so the cutoff has the form of the stored times.
  const std::string cutoff = sync::format_utc_time_offset(sync::UtcTime::from(now - kLogKept));
  auto pruned = aggregator::prune_webhook_log(**locked, platform, cutoff);
  if (!pruned) logger()->error("{}Failed to prune the webhook log: {}", hook.prefix, pruned.error().text());
  // Ids only grow, so the rows above this one's id less the cap are the
  // newest kLoggedRequests of every platform.
  if (*logged > kLoggedRequests) {
    auto dropped = aggregator::drop_webhook_log_through(**locked, *logged - kLoggedRequests);
    if (!dropped) logger()->error("{}Failed to prune the webhook log: {}", hook.prefix, dropped.error().text());
  }
}

// A sender past its share of requests is refused before anything of its
// request is kept or checked.
std::optional<Response> over_limit(WebServerState& state, const Hook& hook, const Request& req) {
  // A state without a limiter means that no request is limited.
  if (!state.limiter) return std::nullopt;
  // The platform is part of the key, so one address is counted separately for each of the two
  // routes.
  const std::string key = "webhook:" + models::platform_name(hook.platform) + ":" + peer_address(req);
  auto decision = state.limiter->check_rate_limit(key, RateLimitAction::Webhook);
  auto* refused = std::get_if<RateRefused>(&decision);
  if (refused == nullptr) return std::nullopt;
  logger()->warn("{}Too many requests from {}: refused", hook.prefix, peer_address(req));
  Response reply = webhook_reply(429, false, rate_limit_message(refused->retry_after_seconds));
  // The header and the message take the same number of seconds from the one decision, so they
  // cannot disagree.
  reply.set(http::field::retry_after, std::to_string(refused->retry_after_seconds));
  return reply;
}

// Steps 3 and 4 of the header: the platform's refusal, or nothing once the
// body is proven to be the platform's.
std::optional<Response> authenticate(WebServerState& state, const Hook& hook, const Request& req) {
  // The set-up is checked before the request's signature header, so a platform without credentials
  // is answered 500 even if the request carries no signature.
  auto credentials = aggregator::load_aggregator_credentials(*state.db, hook.platform, state.services.keys);
  if (!credentials) {
    logger()->error("{}Failed to get credentials: {}", hook.prefix, models::error_text(credentials.error()));
    return webhook_reply(500, false, kNotConfigured);
  }
  const std::optional<std::string>& secret = credentials->webhook_secret;
  // A secret that is present but empty counts as none, and the signature is then not compared at
  // all. The reply is the same as for failed credentials; only the log tells the two apart.
  if (!secret || secret->empty()) {
    logger()->error("{}No webhook secret is configured for {}: refusing the request", hook.prefix,
                    models::platform_name(hook.platform));
    return webhook_reply(500, false, kNotConfigured);
  }
  auto signature = header_text(req, hook.signature_header);
  if (!signature) {
    logger()->warn("{}No signature header found, rejecting request", hook.prefix);
    return webhook_reply(401, false, "Missing signature");
  }
  // The check runs over the raw body as received. JSON that was parsed and written out again could
  // differ in spacing or member order and would no longer match.
  auto verified = aggregator::verify_webhook_signature(req.body(), *signature, *secret);
  if (!verified) {
    logger()->error("{}Signature verification failed: {}", hook.prefix, models::error_text(verified.error()));
    return webhook_reply(401, false, "Invalid signature");
  }
  logger()->debug("{}Signature verified successfully", hook.prefix);
  return std::nullopt;
}

void log_received(const Hook& hook, const Request& req) {
  logger()->info("{}Received webhook request ({} bytes)", hook.prefix, req.body().size());
}

Response handle_zomato_webhook(WebServerState& state, const Request& req) {
  log_received(kZomatoHook, req);
  if (auto refusal = over_limit(state, kZomatoHook, req)) return std::move(*refusal);
  log_aggregator_webhook(state, kZomatoHook, req.body());
  if (auto refusal = authenticate(state, kZomatoHook, req)) return std::move(*refusal);
  return dispatch_zomato_webhook(state, req.body());
}

Response handle_urbanpiper_webhook(WebServerState& state, const Request& req) {
  log_received(kUrbanPiperHook, req);
  if (auto refusal = over_limit(state, kUrbanPiperHook, req)) return std::move(*refusal);
  log_aggregator_webhook(state, kUrbanPiperHook, req.body());
  // Read before the credentials are loaded, so a missing or unknown event type gives 400 whatever
  // the signature is. The request has been offered to the webhook log by then.
  auto type = read_upr_event_type_header(req);
  if (!type) {
    logger()->error("{}Missing or invalid X-UPR-Event-Type header", kUrbanPiperHook.prefix);
    return webhook_reply(400, false, "Missing or invalid event type header");
  }
  logger()->info("{}Event type: {}", kUrbanPiperHook.prefix, urbanpiper_event_type_name(*type));
  if (auto refusal = authenticate(state, kUrbanPiperHook, req)) return std::move(*refusal);
  return dispatch_urbanpiper_webhook(state, req.body(), *type);
}

// header is the platform's own text for the event, name the one our log lines use.
struct EventTypeText {
  UrbanPiperEventType type;
  std::string_view header;
  std::string_view name;
};
// Searched both ways, by type and by header text. An event without a row is refused before it can
// reach the dispatcher, so a new one needs a row here and a case in dispatch_urbanpiper_webhook.
constexpr EventTypeText kEventTypes[] = {
    {UrbanPiperEventType::OrderPlaced, "order.placed", "OrderPlaced"},
    {UrbanPiperEventType::OrderStatusChange, "order.status_change", "OrderStatusChange"},
    {UrbanPiperEventType::OrderCancelled, "order.cancelled", "OrderCancelled"},
    {UrbanPiperEventType::RiderStatusUpdate, "rider.status_update", "RiderStatusUpdate"},
};

}  // namespace

// The view points into a string literal, so it stays valid without an owner.
std::string_view urbanpiper_event_type_name(UrbanPiperEventType type) {
  for (const auto& known : kEventTypes) {
    if (known.type == type) return known.name;
  }
  return "Unknown";
}

// The match is exact and case-sensitive: "order.placed" gives OrderPlaced, "Order.Placed" gives
// none.
std::optional<UrbanPiperEventType> read_upr_event_type_header(const Request& req) {
  auto value = header_text(req, "X-UPR-Event-Type");
  if (!value) return std::nullopt;
  for (const auto& known : kEventTypes) {
    if (*value == known.header) return known.type;
  }
  return std::nullopt;
}

// Refusals and successes of both routes are built here, so they share one JSON record; only a
// booked order fills in the two ids.
Response webhook_reply(unsigned status, bool success, std::string message, std::optional<std::string> order_id,
                       std::optional<std::string> order_number) {
  return json_reply(status, json::to_json(WebhookResponse{success, std::move(message), std::move(order_id),
                                                          std::move(order_number)}));
}

// Each handler holds the state through its own shared_ptr, so the state lives at least as long as
// the router. The handlers return finished replies, not deferred ones: the whole webhook, database
// work included, runs on the calling thread.
Router webhook_router(const std::shared_ptr<WebServerState>& state) {
  Router router;
  router.add(http::verb::post, "/webhooks/zomato",
             [state](const Request& req, const RouteParams&) -> Reply { return handle_zomato_webhook(*state, req); });
  router.add(http::verb::post, "/webhooks/urbanpiper", [state](const Request& req, const RouteParams&) -> Reply {
    return handle_urbanpiper_webhook(*state, req);
  });
  return router;
}

}  // namespace tavolyn::web
