/*
 * Turns text into platform and outlet-status values and back, and gives aggregator errors their
 * display text and retry verdict. The parsers share one case-folding lookup in the enums' JSON
 * names, so text and JSON accept the same words; they differ only in the message or error type of
 * a refusal. Rejection reasons go another way, through a phrase table searched in order. Nothing
 * here keeps state between calls.
 */
#include "models/aggregator/platform.hpp"

#include <utility>

#include "common/utf8.hpp"
#include "json/codec.hpp"

namespace tavolyn::models {
namespace {

// The enum's names are stored in lower case, so the text is folded before the lookup: "ZOMATO"
// finds Zomato, while " zomato" keeps its space and gives an empty optional.
template <class E>
std::optional<E> from_folded_text(std::string_view text) {
  return json::Codec<E>::from_text(unicode_lower(text));
}

}  // namespace

std::string platform_name(Platform platform) { return std::string(json::Codec<Platform>::text_of(platform)); }

std::string outlet_status_name(OutletStatus status) {
  return std::string(json::Codec<OutletStatus>::text_of(status));
}

std::string_view outlet_status_log_name(OutletStatus status) {
  switch (status) {
    case OutletStatus::Open: return "Open";
    case OutletStatus::Closed: return "Closed";
    case OutletStatus::Busy: return "Busy";
  }
  // Reached only by a value outside the three enumerators, since each case above returns.
  return "Open";
}

Result<Platform> parse_platform(std::string_view text) {
  if (auto p = from_folded_text<Platform>(text)) return *p;
  return err("Unknown platform: " + std::string(text));
}

Result<Platform> parse_entered_platform(std::string_view text) {
  if (auto p = from_folded_text<Platform>(text)) return *p;
  // The names in this message are written by hand, not taken from the enum's JSON names, so a
  // change to Platform has to be repeated here.
  return err("Invalid platform: " + std::string(text) + R"(. Must be one of: ["zomato", "swiggy", "urbanpiper"])");
}

Result<OutletStatus> parse_outlet_status(std::string_view text) {
  if (auto s = from_folded_text<OutletStatus>(text)) return *s;
  return err("Unknown outlet status: " + std::string(text));
}

Result<Platform, AggregatorError> parse_event_platform(std::string_view text) {
  auto p = parse_platform(text);
  // Wraps the plain message in a typed error, so error_text() later shows "Invalid request:
  // Unknown platform: foo" for "foo". InvalidRequest is not retryable, so the same bad name is not
  // worth another attempt.
  if (!p) return err(AggregatorError::of(AggregatorError::Kind::InvalidRequest, std::move(p).error()));
  return *p;
}

bool AggregatorError::retryable() const {
  switch (kind) {
    case Kind::Network:
    case Kind::Timeout:
    case Kind::RateLimited: return true;
    // Status 500 and 503 are retryable, 499 and 404 are not. Only Api errors carry a status; the
    // other factories leave it 0.
    case Kind::Api: return status >= 500;
    default: return false;
  }
}

std::string error_text(const AggregatorError& e) {
  using K = AggregatorError::Kind;
  switch (e.kind) {
    case K::Network: return "Network error: " + e.text;
    case K::Timeout: return "Request timed out after " + std::to_string(e.count) + "ms";
    case K::Api: return "API error: status " + std::to_string(e.status) + ", message: " + e.text;
    case K::RateLimited: return "Rate limited, retry after " + std::to_string(e.count) + " seconds";
    case K::Authentication: return "Authentication failed: " + e.text;
    case K::InvalidCredentials: return "Invalid credentials: API key or secret missing";
    case K::CircuitOpen: return "Circuit breaker open for platform: " + e.text;
    case K::PlatformNotConfigured: return "Platform not configured: " + e.text;
    case K::PlatformDisabled: return "Platform is disabled: " + e.text;
    case K::Encryption: return "Encryption error: " + e.text;
    case K::InvalidRequest: return "Invalid request: " + e.text;
    case K::OrderNotFound: return "Order not found: " + e.text;
    case K::Internal: return "Internal error: " + e.text;
  }
  return "Internal error: " + e.text;
}

// Phrases must be stored in lower case, because only the reason is folded before the comparison.
// The first match wins. The result views the table's code or `other`, never the local lowered
// copy, so it lives as long as those do.
std::string_view phrase_code(std::span<const ReasonPhrase> phrases, std::string_view reason, std::string_view other) {
  const std::string lowered = unicode_lower(reason);
  for (const ReasonPhrase& p : phrases) {
    if (p.phrase == lowered) return p.code;
  }
  return other;
}

std::string_view swiggy_rejection_reason_from_text(std::string_view reason) {
  // Spellings are matched whole: "Closing Soon" folds to "closing soon" and gives CLOSING_SOON,
  // but "closing soon today" falls to OTHER.
  static constexpr ReasonPhrase kPhrases[] = {
      {"item_unavailable", "ITEM_UNAVAILABLE"},
      {"item unavailable", "ITEM_UNAVAILABLE"},
      {"items_unavailable", "ITEM_UNAVAILABLE"},
      {"busy", "RESTAURANT_BUSY"},
      {"too_busy", "RESTAURANT_BUSY"},
      {"restaurant_busy", "RESTAURANT_BUSY"},
      {"restaurant too busy", "RESTAURANT_BUSY"},
      {"closing", "CLOSING_SOON"},
      {"closing_soon", "CLOSING_SOON"},
      {"closing soon", "CLOSING_SOON"},
      {"too large", "ORDER_TOO_LARGE"},
      {"order_too_large", "ORDER_TOO_LARGE"},
      {"order too large", "ORDER_TOO_LARGE"},
      {"unserviceable", "DELIVERY_AREA_NOT_SERVICEABLE"},
      {"area_not_serviceable", "DELIVERY_AREA_NOT_SERVICEABLE"},
      {"address not serviceable", "DELIVERY_AREA_NOT_SERVICEABLE"},
      {"delivery_area_not_serviceable", "DELIVERY_AREA_NOT_SERVICEABLE"},
  };
  return phrase_code(kPhrases, reason, "OTHER");
}

}  // namespace tavolyn::models
