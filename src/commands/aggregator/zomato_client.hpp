#pragma once
// Zomato's partner API (commands/aggregator/partner_client.hpp): confirm at
// "/order/confirm", reject, ready, picked, the outlet at "/outlet/status"
// ("ONLINE", "OFFLINE", "BUSY"), stock at "/menu/item/availability".
//
// The base URL is TAVOLYN_ZOMATO_BASE_URL when that is set at start (a
// loopback stand-in in checks), else the partner API's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/aggregator/partner_client.hpp"

namespace tavolyn::aggregator {

enum class ZomatoOutletStatus : std::uint8_t { Online, Offline, Busy };
constexpr auto json_enum(std::type_identity<ZomatoOutletStatus>) {
  using namespace tavolyn::json;
  return enumeration<ZomatoOutletStatus>("ZomatoOutletStatus", variant(ZomatoOutletStatus::Online, "ONLINE"),
                                         variant(ZomatoOutletStatus::Offline, "OFFLINE"),
                                         variant(ZomatoOutletStatus::Busy, "BUSY"));
}

struct ZomatoNames {
  static constexpr const char* kResponse = "ZomatoApiResponse";
  static constexpr const char* kError = "ZomatoApiError";
  static constexpr const char* kEmptyData = "ZomatoEmptyData";
  static constexpr const char* kOutletStatusData = "ZomatoOutletStatusData";
  using Status = ZomatoOutletStatus;
  static models::OutletStatus outlet_status(Status status) { return static_cast<models::OutletStatus>(status); }
};
using ZomatoApiError = PartnerApiError<ZomatoNames>;
using ZomatoEmptyData = PartnerEmptyData<ZomatoNames>;
using ZomatoOutletStatusData = PartnerOutletStatusData<ZomatoNames>;
template <class Data>
using ZomatoApiResponse = PartnerApiResponse<ZomatoNames, Data>;

const PartnerApi& zomato_api();
// TAVOLYN_ZOMATO_BASE_URL as set at start, else the partner API's own.
const std::string& zomato_base_url();

// "ITEM_UNAVAILABLE", "TOO_BUSY", "CLOSING_SOON", "ORDER_TOO_LARGE",
// "ADDRESS_NOT_SERVICEABLE" for the phrases the staff pick, else "OTHER".
std::string_view zomato_reject_reason_from_text(std::string_view reason);

using ZomatoClient = PartnerClient;

// Without a base URL, the environment's or the partner API's; without a
// preparation time, 20 minutes.
ZomatoClient new_zomato_client_with_config(models::AggregatorCredentials credentials, AggregatorHttpConfig config,
                                           std::optional<std::string> base_url = std::nullopt,
                                           std::optional<std::uint32_t> default_prep_time_mins = std::nullopt);
ZomatoClient new_zomato_client(models::AggregatorCredentials credentials);

}  // namespace tavolyn::aggregator
