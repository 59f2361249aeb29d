#pragma once
// What the restaurant tells Zomato through its partner API: an order
// confirmed with a preparation time, rejected with a reason code, ready or
// picked up, the outlet's status, a dish in or out of stock.
//
// Every request carries "Authorization: Bearer <api key>" and a compact JSON
// body, goes out through the client's own AggregatorHttpClient (retries and
// circuit breaker, commands/aggregator/aggregator_http.hpp) and its reply is
// read as ZomatoApiResponse. A 2xx reply whose "success" is false is final:
// its error code decides the error (map_zomato_error_code), and it counts as
// a success on the breaker, since the platform did answer.
//
// The base URL is TAVOLYN_ZOMATO_BASE_URL when that is set at start (a
// loopback stand-in in checks), else the partner API's; paths are appended
// to it as they are.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/aggregator/aggregator_http.hpp"
#include "json/json.hpp"
#include "models/aggregator/platform.hpp"

namespace tavolyn::aggregator {

struct ZomatoApiError {
  std::string code;
  std::string message;
  std::optional<std::string> details;  // never looked at
};
constexpr auto json_record(std::type_identity<ZomatoApiError>) {
  using namespace tavolyn::json;
  using R = ZomatoApiError;
  return record<R>("ZomatoApiError", field("code", &R::code), field("message", &R::message),
                   models::tail_optional("details", &R::details));
}

// The data of every reply but the outlet status's: never looked at. Any
// object reads (its members skipped), and so does an empty array.
struct ZomatoEmptyData {};
constexpr auto json_record(std::type_identity<ZomatoEmptyData>) {
  return json::record<ZomatoEmptyData>("ZomatoEmptyData");
}

enum class ZomatoOutletStatus : std::uint8_t { Online, Offline, Busy };
constexpr auto json_enum(std::type_identity<ZomatoOutletStatus>) {
  using namespace tavolyn::json;
  return enumeration<ZomatoOutletStatus>("ZomatoOutletStatus", variant(ZomatoOutletStatus::Online, "ONLINE"),
                                         variant(ZomatoOutletStatus::Offline, "OFFLINE"),
                                         variant(ZomatoOutletStatus::Busy, "BUSY"));
}

struct ZomatoOutletStatusData {
  ZomatoOutletStatus status = ZomatoOutletStatus::Online;
  std::optional<std::string> updated_at;  // read and dropped
};
constexpr auto json_record(std::type_identity<ZomatoOutletStatusData>) {
  using namespace tavolyn::json;
  using R = ZomatoOutletStatusData;
  return record<R>("ZomatoOutletStatusData", field("status", &R::status),
                   models::tail_optional("updated_at", &R::updated_at));
}

template <class Data>
struct ZomatoApiResponse {
  bool success = false;
  std::optional<Data> data;
  std::optional<ZomatoApiError> error;
};
template <class Data>
constexpr auto json_record(std::type_identity<ZomatoApiResponse<Data>>) {
  using namespace tavolyn::json;
  using R = ZomatoApiResponse<Data>;
  return record<R>("ZomatoApiResponse", field("success", &R::success), models::tail_optional("data", &R::data),
                   models::tail_optional("error", &R::error));
}

enum class ZomatoRejectReason : std::uint8_t {
  ItemUnavailable,
  TooBusy,
  ClosingSoon,
  OrderTooLarge,
  AddressNotServiceable,
  Other,
};
constexpr auto json_enum(std::type_identity<ZomatoRejectReason>) {
  using namespace tavolyn::json;
  using Z = ZomatoRejectReason;
  return enumeration<Z>("ZomatoRejectReason", variant(Z::ItemUnavailable, "ITEM_UNAVAILABLE"),
                        variant(Z::TooBusy, "TOO_BUSY"), variant(Z::ClosingSoon, "CLOSING_SOON"),
                        variant(Z::OrderTooLarge, "ORDER_TOO_LARGE"),
                        variant(Z::AddressNotServiceable, "ADDRESS_NOT_SERVICEABLE"), variant(Z::Other, "OTHER"));
}

// The staff's free text, lower-cased whole and matched whole against the
// known phrases; anything else is Other (and travels as "message").
ZomatoRejectReason zomato_reject_reason_from_text(std::string_view reason);

// "UNKNOWN: Unknown error" stands for a failed reply that gives no error.
models::AggregatorError map_zomato_error_code(const ZomatoApiError& error);
Result<void, models::AggregatorError> check_zomato_reply(const ZomatoApiResponse<ZomatoEmptyData>& reply);

// The partner API's, or TAVOLYN_ZOMATO_BASE_URL as set at start.
const std::string& zomato_base_url();

class ZomatoClient final : public models::AggregatorPlatform {
 public:
  ZomatoClient(models::AggregatorCredentials credentials, AggregatorHttpClient transport, std::string base_url,
               std::uint32_t default_prep_time_mins);

  models::Platform platform() const override { return models::Platform::Zomato; }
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

  const AggregatorHttpClient& transport() const { return transport_; }

 private:
  net::HttpRequest request(net::Method method, std::string_view path, std::string body) const;
  Done post(std::string_view path, std::string body) const;

  models::AggregatorCredentials credentials_;
  AggregatorHttpClient transport_;
  std::string base_url_;
  std::uint32_t default_prep_time_mins_;
};

// Without a base URL, zomato_base_url(); without a preparation time, 20 minutes.
ZomatoClient new_zomato_client_with_config(models::AggregatorCredentials credentials, AggregatorHttpConfig config,
                                           std::optional<std::string> base_url = std::nullopt,
                                           std::optional<std::uint32_t> default_prep_time_mins = std::nullopt);
ZomatoClient new_zomato_client(models::AggregatorCredentials credentials);

}  // namespace tavolyn::aggregator
