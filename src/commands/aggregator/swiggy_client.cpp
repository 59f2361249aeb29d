#include "commands/aggregator/swiggy_client.hpp"

#include <utility>

namespace tavolyn::aggregator {
namespace {

const PartnerApi kSwiggy{
    models::Platform::Swiggy,
    "[Swiggy] ",
    "tavolyn_lib::aggregator::swiggy::client",
    "/order/accept",
    "/order/reject",
    "/order/ready",
    "/order/picked",
    "/restaurant/status",
    "/menu/item/stock",
    {"ACTIVE", "INACTIVE", "BUSY"},
    &models::swiggy_rejection_reason_from_text,
    "OTHER",
    &map_swiggy_error_code,
    &read_partner_reply<SwiggyNames, SwiggyEmptyData>,
    &read_partner_reply<SwiggyNames, SwiggyOutletStatusData>,
};

}  // namespace

const PartnerApi& swiggy_api() { return kSwiggy; }

const std::string& swiggy_base_url() {
  static const std::string from_start = base_url_from("TAVOLYN_SWIGGY_BASE_URL", "https://partner-api.swiggy.com/v1");
  return from_start;
}

SwiggyClient new_swiggy_client_with_config(models::AggregatorCredentials credentials, AggregatorHttpConfig config,
                                           std::optional<std::string> base_url,
                                           std::optional<std::uint32_t> default_prep_time_mins) {
  return new_partner_client(kSwiggy, swiggy_base_url(), std::move(credentials), config, std::move(base_url),
                            default_prep_time_mins);
}

SwiggyClient new_swiggy_client(models::AggregatorCredentials credentials) {
  return new_swiggy_client_with_config(std::move(credentials), AggregatorHttpConfig{});
}

}  // namespace tavolyn::aggregator
