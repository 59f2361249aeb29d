/*
 * Describes Zomato to the shared partner client: its paths, status words, reason codes and reply
 * readers stand in one constant table. The factories pass that table, the base URL and the
 * credentials to new_partner_client.
 */
#include "commands/aggregator/zomato_client.hpp"

#include <utility>

namespace tavolyn::aggregator {
namespace {

// Each spelling is a row of its own; text without a row gets "OTHER" from
// zomato_reject_reason_from_text.
constexpr ReasonPhrase kReasons[] = {
    {"item_unavailable", "ITEM_UNAVAILABLE"},     {"item unavailable", "ITEM_UNAVAILABLE"},
    {"items_unavailable", "ITEM_UNAVAILABLE"},    {"busy", "TOO_BUSY"},
    {"too_busy", "TOO_BUSY"},                     {"restaurant too busy", "TOO_BUSY"},
    {"closing", "CLOSING_SOON"},                  {"closing_soon", "CLOSING_SOON"},
    {"closing soon", "CLOSING_SOON"},             {"too large", "ORDER_TOO_LARGE"},
    {"order_too_large", "ORDER_TOO_LARGE"},       {"order too large", "ORDER_TOO_LARGE"},
    {"unserviceable", "ADDRESS_NOT_SERVICEABLE"}, {"address_not_serviceable", "ADDRESS_NOT_SERVICEABLE"},
    {"address not serviceable", "ADDRESS_NOT_SERVICEABLE"},
};

// Filled by position, and the six paths share a type, so a swapped pair would compile and call the
// wrong endpoint. The status words follow the order of ZomatoOutletStatus. The two readers differ
// in the data they expect: none, or an outlet status.
const PartnerApi kZomato{
    models::Platform::Zomato,
    "[Zomato] ",
    "tavolyn_lib::aggregator::zomato::client",
    "/order/confirm",
    "/order/reject",
    "/order/ready",
    "/order/picked",
    "/outlet/status",
    "/menu/item/availability",
    {"ONLINE", "OFFLINE", "BUSY"},
    &zomato_reject_reason_from_text,
    "OTHER",
    &map_zomato_error_code,
    &read_partner_reply<ZomatoNames, ZomatoEmptyData>,
    &read_partner_reply<ZomatoNames, ZomatoOutletStatusData>,
};

}  // namespace

const PartnerApi& zomato_api() { return kZomato; }

// Set on the first call and unchanged afterwards.
const std::string& zomato_base_url() {
  static const std::string from_start = base_url_from("TAVOLYN_ZOMATO_BASE_URL", "https://api.zomato.com/pos/v1");
  return from_start;
}

std::string_view zomato_reject_reason_from_text(std::string_view reason) {
  return phrase_code(kReasons, reason, "OTHER");
}

// Both optionals are handed on unresolved, with zomato_base_url() beside them as the fallback
// address.
ZomatoClient new_zomato_client_with_config(models::AggregatorCredentials credentials, AggregatorHttpConfig config,
                                           std::optional<std::string> base_url,
                                           std::optional<std::uint32_t> default_prep_time_mins) {
  return new_partner_client(kZomato, zomato_base_url(), std::move(credentials), config, std::move(base_url),
                            default_prep_time_mins);
}

ZomatoClient new_zomato_client(models::AggregatorCredentials credentials) {
  return new_zomato_client_with_config(std::move(credentials), AggregatorHttpConfig{});
}

}  // namespace tavolyn::aggregator
