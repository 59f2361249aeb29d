#pragma once
// What the restaurant tells UrbanPiper: an order acknowledged with a
// preparation time, cancelled with a reason code, food ready, dispatched
// (all one order-status call), the outlet opened, closed or paused, an item
// switched on or off, and the outlet's status read.
//
// Every request carries "Authorization: Token <api secret>:<api key>" and
// goes out through the client's own AggregatorHttpClient (retries and
// circuit breaker). A reply succeeds when its "status" is exactly "success"
// or "ok"; any other status is final and its error code decides the error
// (map_urbanpiper_error_code), "UNKNOWN: " + the reply's message (or
// "Unknown error") when it names none. The outlet calls need the location,
// the part of the restaurant id after its first ":" (the whole id without
// one): without a restaurant id they fail with PlatformNotConfigured
// "location_ref_id not configured for UrbanPiper" before sending anything.
//
// The base URL is TAVOLYN_URBANPIPER_BASE_URL when that is set at start,
// else UrbanPiper's API host; paths are appended to it as they are.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/aggregator/aggregator_http.hpp"
#include "json/json.hpp"
#include "models/aggregator/platform.hpp"

namespace tavolyn::aggregator {

// The error member of a reply; a missing code or message is the empty text.
struct UrbanPiperApiError {
  std::string code;
  std::string message;
  std::optional<std::string> details;  // never looked at
};
template <class = void>
constexpr auto json_record(std::type_identity<UrbanPiperApiError>) {
  using namespace tavolyn::json;
  using R = UrbanPiperApiError;
  return record<R>("UrbanPiperApiError", field("code", &R::code).defaults_to_empty(),
                   field("message", &R::message).defaults_to_empty(),
                   models::tail_optional("details", &R::details));
}

enum class UrbanPiperOutletStatus : std::uint8_t { Open, Closed, Paused };
constexpr auto json_enum(std::type_identity<UrbanPiperOutletStatus>) {
  using namespace tavolyn::json;
  using S = UrbanPiperOutletStatus;
  return enumeration<S>("UrbanPiperOutletStatus", variant(S::Open, "open"), variant(S::Closed, "closed"),
                        variant(S::Paused, "paused"));
}

// The location's status, under the reply's "data" member (the reply's own
// "status" is the call's outcome).
struct UrbanPiperOutletStatusData {
  UrbanPiperOutletStatus status = UrbanPiperOutletStatus::Open;
  std::optional<std::string> location_ref_id;
  std::optional<std::string> updated_at;
};
template <class = void>
constexpr auto json_record(std::type_identity<UrbanPiperOutletStatusData>) {
  using namespace tavolyn::json;
  using R = UrbanPiperOutletStatusData;
  return record<R>("UrbanPiperOutletStatusData", field("status", &R::status),
                   models::tail_optional("location_ref_id", &R::location_ref_id),
                   models::tail_optional("updated_at", &R::updated_at));
}

// A reply: "status" required, "message" and "error" optional, each at most
// once; every other member is set aside for the call's data.
struct UrbanPiperApiResponse {
  std::string status;
  std::optional<std::string> message;
  std::optional<UrbanPiperApiError> error;
  json::Object rest;
};
// The reason the body does not read, as the reader words it.
Result<UrbanPiperApiResponse> read_urbanpiper_reply(std::string_view body);
Result<void, models::AggregatorError> check_urbanpiper_reply(const UrbanPiperApiResponse& reply);

// "ITEM_UNAVAILABLE", "TOO_BUSY", "CLOSING_SOON", "KITCHEN_CLOSED",
// "INCORRECT_DETAILS", "RIDER_UNAVAILABLE", "CUSTOMER_REQUEST" for the
// phrases the staff pick, else "OTHER".
std::string_view urbanpiper_cancel_reason_from_text(std::string_view reason);

// The location of a restaurant id: after its first ":", else all of it.
std::optional<std::string> urbanpiper_location_of(const std::optional<std::string>& restaurant_id);

class UrbanPiperClient final : public models::AggregatorPlatform {
 public:
  UrbanPiperClient(models::AggregatorCredentials credentials, AggregatorHttpClient transport, std::string base_url,
                   std::uint32_t default_prep_time_mins);

  models::Platform platform() const override { return models::Platform::UrbanPiper; }
  bool is_enabled() const override { return !credentials_.api_key.empty(); }
  Done accept_order(std::string_view platform_order_id) override;
  Done accept_order_with_prep_time(std::string_view platform_order_id, std::uint32_t prep_time_mins) override;
  Done reject_order(std::string_view platform_order_id, std::string_view reason) override;
  Done mark_order_ready(std::string_view platform_order_id) override;
  Done mark_order_picked(std::string_view platform_order_id) override;
  Done set_outlet_status(models::OutletStatus status) override;
  Result<models::OutletStatus, models::AggregatorError> get_outlet_status() override;
  Done update_item_stock(std::string_view platform_item_id, bool in_stock) override;
  Result<bool, models::AggregatorError> health_check() override;

  const std::optional<std::string>& location_ref_id() const { return location_ref_id_; }
  const AggregatorHttpClient& transport() const { return transport_; }

 private:
  Result<UrbanPiperApiResponse, models::AggregatorError> send(net::Method method, const std::string& path,
                                                              std::string body) const;
  Done post(const std::string& path, std::string body) const;
  Result<const std::string*, models::AggregatorError> location() const;

  models::AggregatorCredentials credentials_;
  std::optional<std::string> location_ref_id_;
  AggregatorHttpClient transport_;
  std::string base_url_;
  std::uint32_t default_prep_time_mins_;
};

// TAVOLYN_URBANPIPER_BASE_URL as set at start, else UrbanPiper's API host.
const std::string& urbanpiper_base_url();

// Without a base URL, the environment's or UrbanPiper's; without a
// preparation time, 20 minutes.
UrbanPiperClient new_urbanpiper_client_with_config(models::AggregatorCredentials credentials,
                                                   AggregatorHttpConfig config,
                                                   std::optional<std::string> base_url = std::nullopt,
                                                   std::optional<std::uint32_t> default_prep_time_mins = std::nullopt);
UrbanPiperClient new_urbanpiper_client(models::AggregatorCredentials credentials);

}  // namespace tavolyn::aggregator
