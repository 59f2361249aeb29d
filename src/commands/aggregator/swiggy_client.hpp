#pragma once
// Swiggy's partner API (commands/aggregator/partner_client.hpp): accept at
// "/order/accept", reject, ready, picked, the outlet at "/restaurant/status"
// ("ACTIVE", "INACTIVE", "BUSY"), stock at "/menu/item/stock".
//
// The base URL is TAVOLYN_SWIGGY_BASE_URL when that is set at start (a
// loopback stand-in in checks), else the partner API's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/aggregator/partner_client.hpp"

namespace tavolyn::aggregator {

enum class SwiggyOutletStatus : std::uint8_t { Active, Inactive, Busy };
constexpr auto json_enum(std::type_identity<SwiggyOutletStatus>) {
  using namespace tavolyn::json;
  return enumeration<SwiggyOutletStatus>("SwiggyOutletStatus", variant(SwiggyOutletStatus::Active, "ACTIVE"),
                                         variant(SwiggyOutletStatus::Inactive, "INACTIVE"),
                                         variant(SwiggyOutletStatus::Busy, "BUSY"));
}

struct SwiggyNames {
  static constexpr const char* kResponse = "SwiggyApiResponse";
  static constexpr const char* kError = "SwiggyApiError";
  static constexpr const char* kEmptyData = "SwiggyEmptyData";
  static constexpr const char* kOutletStatusData = "SwiggyOutletStatusData";
  using Status = SwiggyOutletStatus;
  static models::OutletStatus outlet_status(Status status) { return static_cast<models::OutletStatus>(status); }
};
using SwiggyApiError = PartnerApiError<SwiggyNames>;
using SwiggyEmptyData = PartnerEmptyData<SwiggyNames>;
using SwiggyOutletStatusData = PartnerOutletStatusData<SwiggyNames>;
template <class Data>
using SwiggyApiResponse = PartnerApiResponse<SwiggyNames, Data>;

const PartnerApi& swiggy_api();
// TAVOLYN_SWIGGY_BASE_URL as set at start, else the partner API's own.
const std::string& swiggy_base_url();

// A free-text reason's code: models::swiggy_rejection_reason_from_text.

using SwiggyClient = PartnerClient;

// Without a base URL, the environment's or the partner API's; without a
// preparation time, 20 minutes.
SwiggyClient new_swiggy_client_with_config(models::AggregatorCredentials credentials, AggregatorHttpConfig config,
                                           std::optional<std::string> base_url = std::nullopt,
                                           std::optional<std::uint32_t> default_prep_time_mins = std::nullopt);
SwiggyClient new_swiggy_client(models::AggregatorCredentials credentials);

}  // namespace tavolyn::aggregator
