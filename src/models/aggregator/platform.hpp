#pragma once
// The vocabulary every piece of the delivery-platform integration shares: the
// platforms, an outlet's status, the error of the aggregator layer, a
// platform's decrypted credentials, and the interface one platform client
// implements.
//
// Text forms: a `Platform` is "zomato", "swiggy" or "urbanpiper" and an
// `OutletStatus` "open", "closed" or "busy" wherever they are stored, sent or
// logged. Parsing folds the case (full Unicode lower-casing) but trims
// nothing, and a refusal repeats the input exactly as it came in.
//
// Bodies from the platforms (webhooks, replies) are read by one set of rules.
// Each is read whole with json::from_json<T>(body), whose rules are
// the platforms' rules: keys byte for byte after their escapes, unknown
// members skipped whatever they hold, a repeated known key refused (also
// after a null), a required key missing named in declaration order, an
// optional key null or absent alike, a defaulted key absent takes its
// default while null is refused, integers only as plain integers in range,
// no number from a string nor text from a number. A record may come as an
// array of its values in declaration order that stops before an optional or
// defaulted field (declare an optional field with tail_optional() below for
// that); one value too many is "trailing characters". Arrays and
// objects nest at most 127 deep; only white space may follow the body. Each
// message ends " at line L column C".
//
// Thread safety: all functions work only on their arguments.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/record.hpp"

namespace tavolyn::models {

enum class Platform : std::uint8_t { Zomato = 0, Swiggy = 1, UrbanPiper = 2 };

constexpr auto json_enum(std::type_identity<Platform>) {
  using namespace tavolyn::json;
  return enumeration<Platform>("Platform", variant(Platform::Zomato, "zomato"), variant(Platform::Swiggy, "swiggy"),
                               variant(Platform::UrbanPiper, "urbanpiper"));
}

enum class OutletStatus : std::uint8_t { Open = 0, Closed = 1, Busy = 2 };

constexpr auto json_enum(std::type_identity<OutletStatus>) {
  using namespace tavolyn::json;
  return enumeration<OutletStatus>("OutletStatus", variant(OutletStatus::Open, "open"),
                                   variant(OutletStatus::Closed, "closed"), variant(OutletStatus::Busy, "busy"));
}

// "zomato", "swiggy", "urbanpiper".
std::string platform_name(Platform platform);
// "open", "closed", "busy".
std::string outlet_status_name(OutletStatus status);
// "Open", "Closed", "Busy": how log lines name a status.
std::string_view outlet_status_log_name(OutletStatus status);

// Fails with "Unknown platform: " + the text as given.
Result<Platform> parse_platform(std::string_view text);
// A platform name typed by a person (mappings, linking, manual orders):
// fails with "Invalid platform: " + the text as given + ". Must be one of:
// [\"zomato\", \"swiggy\", \"urbanpiper\"]".
Result<Platform> parse_entered_platform(std::string_view text);
// Fails with "Unknown outlet status: " + the text as given. "paused" is only
// one platform's wire word for Busy, never a status of ours.
Result<OutletStatus> parse_outlet_status(std::string_view text);

// The error of the aggregator layer: a kind and what it carries. Its display
// text (error_text) is what logs, `aggregator_events.error_message` and the
// front end show:
//
//   Network         "Network error: " + text
//   Timeout         "Request timed out after " + milliseconds + "ms"
//   Api             "API error: status " + status + ", message: " + text
//   RateLimited     "Rate limited, retry after " + seconds + " seconds"
//   Authentication  "Authentication failed: " + text
//   InvalidCredentials "Invalid credentials: API key or secret missing"
//   CircuitOpen     "Circuit breaker open for platform: " + text
//   PlatformNotConfigured "Platform not configured: " + text
//   PlatformDisabled "Platform is disabled: " + text
//   Encryption      "Encryption error: " + text
//   InvalidRequest  "Invalid request: " + text
//   OrderNotFound   "Order not found: " + text
//   Internal        "Internal error: " + text
// An optional field of a platform record: null or a missing key is absent,
// and an array form may end before it (our own records' arrays carry every
// field, so the plain json::field keeps them strict).
struct AbsentValue {
  constexpr operator std::nullopt_t() const { return std::nullopt; }  // NOLINT: the default of an optional
};
template <class R, class T>
constexpr auto tail_optional(std::string_view key, std::optional<T> R::*member) {
  return json::field(key, member).defaults_to(AbsentValue{});
}

// The order type of a platform order that names none.
inline constexpr const char* kDefaultDeliveryOrderType = "delivery";

struct AggregatorError {
  enum class Kind : std::uint8_t {
    Network,
    Timeout,
    Api,
    RateLimited,
    Authentication,
    InvalidCredentials,
    CircuitOpen,
    PlatformNotConfigured,
    PlatformDisabled,
    Encryption,
    InvalidRequest,
    OrderNotFound,
    Internal,
  };

  Kind kind = Kind::Internal;
  std::string text;         // every kind with a text
  std::uint64_t count = 0;  // Timeout: milliseconds; RateLimited: seconds
  std::uint16_t status = 0; // Api: the HTTP status

  static AggregatorError of(Kind kind, std::string text) { return AggregatorError{kind, std::move(text), 0, 0}; }
  static AggregatorError timeout(std::uint64_t ms) { return AggregatorError{Kind::Timeout, {}, ms, 0}; }
  static AggregatorError rate_limited(std::uint64_t seconds) {
    return AggregatorError{Kind::RateLimited, {}, seconds, 0};
  }
  static AggregatorError api(std::uint16_t status, std::string message) {
    return AggregatorError{Kind::Api, std::move(message), 0, status};
  }
  static AggregatorError invalid_credentials() { return AggregatorError{Kind::InvalidCredentials, {}, 0, 0}; }

  // Worth another attempt: Network, Timeout, RateLimited, and Api at 500 or above.
  bool retryable() const;

  bool operator==(const AggregatorError&) const = default;
};

std::string error_text(const AggregatorError& error);

// The platform of a queued event: InvalidRequest "Unknown platform: " + the
// text as given.
Result<Platform, AggregatorError> parse_event_platform(std::string_view text);

// A phrase the staff type, lower-cased, and a platform's reason code for it.
struct ReasonPhrase {
  std::string_view phrase;
  std::string_view code;
};

// The code of the phrase that the text, lower-cased whole and nothing
// trimmed, equals; `other` when none does.
std::string_view phrase_code(std::span<const ReasonPhrase> phrases, std::string_view reason, std::string_view other);

// The Swiggy reason code of a free-text rejection reason: the lower-cased
// text looked up whole in a fixed phrase list, "OTHER" for anything else.
std::string_view swiggy_rejection_reason_from_text(std::string_view reason);

// One platform's credentials as loaded from its configuration, decrypted.
// Never written to JSON or a log.
struct AggregatorCredentials {
  std::string api_key;
  std::optional<std::string> api_secret;
  std::optional<std::string> restaurant_id;
  std::optional<std::string> webhook_secret;
};

// One platform's client. The event processor builds one per platform on
// first use and keeps it for the program's life, so that its circuit
// breaker counts the failures of every notice to that platform.
//
// The operations after is_enabled() each send requests over the network and
// block their thread until the platform has answered, the retries are spent
// or the client's time-outs have run out: call them from the event
// processor's own thread, never while holding the database lock. Texts are
// borrowed for the call only. A refusal by the client's circuit breaker is a
// CircuitOpen error, which the processor treats apart from other failures.
//
// A client keeps no mutable state of its own but its circuit breaker, which
// is safe to use from several threads.
class AggregatorPlatform {
 public:
  using Done = Result<void, AggregatorError>;

  virtual ~AggregatorPlatform() = default;

  virtual Platform platform() const = 0;
  // True when the client holds a non-empty API key.
  virtual bool is_enabled() const = 0;
  // Accepts with the client's default preparation time.
  virtual Done accept_order(std::string_view platform_order_id) = 0;
  virtual Done accept_order_with_prep_time(std::string_view platform_order_id, std::uint32_t prep_time_mins) = 0;
  // The client turns the free text into its platform's reason code.
  virtual Done reject_order(std::string_view platform_order_id, std::string_view reason) = 0;
  virtual Done mark_order_ready(std::string_view platform_order_id) = 0;
  virtual Done mark_order_picked(std::string_view platform_order_id) = 0;
  virtual Done set_outlet_status(OutletStatus status) = 0;
  virtual Result<OutletStatus, AggregatorError> get_outlet_status() = 0;
  virtual Done update_item_stock(std::string_view platform_item_id, bool in_stock) = 0;
  // A successful get_outlet_status() is healthy; an authentication failure
  // comes back as Authentication "Health check failed: invalid credentials".
  virtual Result<bool, AggregatorError> health_check() = 0;
};

}  // namespace tavolyn::models
