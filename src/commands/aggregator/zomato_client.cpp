#include "commands/aggregator/zomato_client.hpp"

#include <cstdlib>
#include <utility>

#include "common/log.hpp"
#include "common/utf8.hpp"

namespace tavolyn::aggregator {
namespace {

using models::AggregatorError;
using Kind = AggregatorError::Kind;
using models::OutletStatus;

auto logger() { return log::get("tavolyn_lib::aggregator::zomato::client"); }

constexpr const char* kPartnerApi = "https://api.zomato.com/pos/v1";
constexpr std::uint32_t kDefaultPrepTimeMins = 20;

// The bodies, members in the order the API documents them; an absent
// optional member is left out, never sent as null.
struct OrderRequest {
  std::string order_id;
};
constexpr auto json_record(std::type_identity<OrderRequest>) {
  using namespace tavolyn::json;
  return record<OrderRequest>("ZomatoOrderRequest", field("order_id", &OrderRequest::order_id));
}

struct AcceptRequest {
  std::string order_id;
  std::uint32_t preparation_time = 0;
};
constexpr auto json_record(std::type_identity<AcceptRequest>) {
  using namespace tavolyn::json;
  using R = AcceptRequest;
  return record<R>("ZomatoAcceptRequest", field("order_id", &R::order_id),
                   field("preparation_time", &R::preparation_time));
}

struct RejectRequest {
  std::string order_id;
  ZomatoRejectReason reason = ZomatoRejectReason::Other;
  std::optional<std::string> message;
};
constexpr auto json_record(std::type_identity<RejectRequest>) {
  using namespace tavolyn::json;
  using R = RejectRequest;
  return record<R>("ZomatoRejectRequest", field("order_id", &R::order_id), field("reason", &R::reason),
                   field("message", &R::message).skip_if_absent());
}

struct OutletStatusRequest {
  ZomatoOutletStatus status = ZomatoOutletStatus::Online;
  std::optional<std::string> reason;
};
constexpr auto json_record(std::type_identity<OutletStatusRequest>) {
  using namespace tavolyn::json;
  using R = OutletStatusRequest;
  return record<R>("ZomatoOutletStatusRequest", field("status", &R::status),
                   field("reason", &R::reason).skip_if_absent());
}

struct ItemStockRequest {
  std::string item_id;
  bool in_stock = false;
};
constexpr auto json_record(std::type_identity<ItemStockRequest>) {
  using namespace tavolyn::json;
  using R = ItemStockRequest;
  return record<R>("ZomatoItemStockRequest", field("item_id", &R::item_id), field("in_stock", &R::in_stock));
}

ZomatoOutletStatus to_zomato(OutletStatus status) {
  switch (status) {
    case OutletStatus::Open: return ZomatoOutletStatus::Online;
    case OutletStatus::Closed: return ZomatoOutletStatus::Offline;
    case OutletStatus::Busy: return ZomatoOutletStatus::Busy;
  }
  return ZomatoOutletStatus::Online;
}

OutletStatus from_zomato(ZomatoOutletStatus status) {
  switch (status) {
    case ZomatoOutletStatus::Online: return OutletStatus::Open;
    case ZomatoOutletStatus::Offline: return OutletStatus::Closed;
    case ZomatoOutletStatus::Busy: return OutletStatus::Busy;
  }
  return OutletStatus::Open;
}

}  // namespace

ZomatoRejectReason zomato_reject_reason_from_text(std::string_view reason) {
  struct Phrase {
    std::string_view text;
    ZomatoRejectReason code;
  };
  using Z = ZomatoRejectReason;
  static constexpr Phrase kPhrases[] = {
      {"item_unavailable", Z::ItemUnavailable}, {"item unavailable", Z::ItemUnavailable},
      {"items_unavailable", Z::ItemUnavailable}, {"busy", Z::TooBusy},
      {"too_busy", Z::TooBusy},                 {"restaurant too busy", Z::TooBusy},
      {"closing", Z::ClosingSoon},              {"closing_soon", Z::ClosingSoon},
      {"closing soon", Z::ClosingSoon},         {"too large", Z::OrderTooLarge},
      {"order_too_large", Z::OrderTooLarge},    {"order too large", Z::OrderTooLarge},
      {"unserviceable", Z::AddressNotServiceable}, {"address_not_serviceable", Z::AddressNotServiceable},
      {"address not serviceable", Z::AddressNotServiceable},
  };
  const std::string lowered = unicode_lower(reason);
  for (const Phrase& p : kPhrases) {
    if (p.text == lowered) return p.code;
  }
  return Z::Other;
}

AggregatorError map_zomato_error_code(const ZomatoApiError& e) {
  const std::string& c = e.code;
  if (c == "AUTH_FAILED" || c == "INVALID_TOKEN") return AggregatorError::of(Kind::Authentication, e.message);
  if (c == "RATE_LIMITED") return AggregatorError::rate_limited(60);
  if (c == "INTERNAL_ERROR") return AggregatorError::api(500, e.message);
  if (c == "ORDER_NOT_FOUND") return AggregatorError::of(Kind::OrderNotFound, e.message);
  if (c == "INVALID_REQUEST") return AggregatorError::of(Kind::InvalidRequest, e.message);
  return AggregatorError::api(400, c + ": " + e.message);
}

namespace {

template <class Data>
AggregatorError failed_reply(const ZomatoApiResponse<Data>& reply) {
  return map_zomato_error_code(reply.error.value_or(ZomatoApiError{"UNKNOWN", "Unknown error", std::nullopt}));
}

}  // namespace

Result<void, AggregatorError> check_zomato_reply(const ZomatoApiResponse<ZomatoEmptyData>& reply) {
  if (reply.success) return {};
  return err(failed_reply(reply));
}

const std::string& zomato_base_url() {
  static const std::string url = [] {
    const char* set = std::getenv("TAVOLYN_ZOMATO_BASE_URL");
    return std::string(set != nullptr && *set != '\0' ? set : kPartnerApi);
  }();
  return url;
}

ZomatoClient::ZomatoClient(models::AggregatorCredentials credentials, AggregatorHttpClient transport,
                           std::string base_url, std::uint32_t default_prep_time_mins)
    : credentials_(std::move(credentials)),
      transport_(std::move(transport)),
      base_url_(std::move(base_url)),
      default_prep_time_mins_(default_prep_time_mins) {}

ZomatoClient new_zomato_client_with_config(models::AggregatorCredentials credentials, AggregatorHttpConfig config,
                                           std::optional<std::string> base_url,
                                           std::optional<std::uint32_t> default_prep_time_mins) {
  return ZomatoClient(std::move(credentials), new_aggregator_http_client(models::Platform::Zomato, config),
                      base_url.value_or(zomato_base_url()), default_prep_time_mins.value_or(kDefaultPrepTimeMins));
}

ZomatoClient new_zomato_client(models::AggregatorCredentials credentials) {
  return new_zomato_client_with_config(std::move(credentials), AggregatorHttpConfig{});
}

net::HttpRequest ZomatoClient::request(net::Method method, std::string_view path, std::string body) const {
  net::HttpRequest r;
  r.method = method;
  r.url = base_url_ + std::string(path);
  r.headers = {{"Authorization", "Bearer " + credentials_.api_key}, {"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

ZomatoClient::Done ZomatoClient::post(std::string_view path, std::string body) const {
  logger()->debug("[Zomato] POST {}", path);
  auto reply = send_request<ZomatoApiResponse<ZomatoEmptyData>>(transport_, request(net::Method::Post, path, std::move(body)));
  if (!reply) return err(std::move(reply).error());
  return check_zomato_reply(*reply);
}

ZomatoClient::Done ZomatoClient::accept_order(std::string_view platform_order_id) {
  return accept_order_with_prep_time(platform_order_id, default_prep_time_mins_);
}

ZomatoClient::Done ZomatoClient::accept_order_with_prep_time(std::string_view platform_order_id,
                                                            std::uint32_t prep_time_mins) {
  TRY(post("/order/confirm", json::to_json(AcceptRequest{std::string(platform_order_id), prep_time_mins})));
  logger()->info("[Zomato] Accepted order {} with prep time {} mins", platform_order_id, prep_time_mins);
  return {};
}

ZomatoClient::Done ZomatoClient::reject_order(std::string_view platform_order_id, std::string_view reason) {
  const ZomatoRejectReason code = zomato_reject_reason_from_text(reason);
  RejectRequest body{std::string(platform_order_id), code, std::nullopt};
  if (code == ZomatoRejectReason::Other) body.message = std::string(reason);
  TRY(post("/order/reject", json::to_json(body)));
  logger()->info("[Zomato] Rejected order {}: {}", platform_order_id, reason);
  return {};
}

ZomatoClient::Done ZomatoClient::mark_order_ready(std::string_view platform_order_id) {
  TRY(post("/order/ready", json::to_json(OrderRequest{std::string(platform_order_id)})));
  logger()->info("[Zomato] Marked order {} as ready", platform_order_id);
  return {};
}

ZomatoClient::Done ZomatoClient::mark_order_picked(std::string_view platform_order_id) {
  TRY(post("/order/picked", json::to_json(OrderRequest{std::string(platform_order_id)})));
  logger()->info("[Zomato] Marked order {} as picked", platform_order_id);
  return {};
}

ZomatoClient::Done ZomatoClient::set_outlet_status(OutletStatus status) {
  TRY(post("/outlet/status", json::to_json(OutletStatusRequest{to_zomato(status), std::nullopt})));
  logger()->info("[Zomato] Set outlet status to {}", models::outlet_status_log_name(status));
  return {};
}

Result<OutletStatus, AggregatorError> ZomatoClient::get_outlet_status() {
  logger()->debug("[Zomato] GET {}", "/outlet/status");
  auto reply = TRY(send_request<ZomatoApiResponse<ZomatoOutletStatusData>>(
      transport_, request(net::Method::Get, "/outlet/status", {})));
  if (!reply.success) return err(failed_reply(reply));
  if (!reply.data) return err(AggregatorError::of(Kind::Internal, "Success response missing data"));
  const OutletStatus status = from_zomato(reply.data->status);
  logger()->debug("[Zomato] Got outlet status: {}", models::outlet_status_log_name(status));
  return status;
}

ZomatoClient::Done ZomatoClient::update_item_stock(std::string_view platform_item_id, bool in_stock) {
  TRY(post("/menu/item/availability", json::to_json(ItemStockRequest{std::string(platform_item_id), in_stock})));
  logger()->info("[Zomato] Set item {} availability to {}", platform_item_id, in_stock ? "true" : "false");
  return {};
}

Result<bool, AggregatorError> ZomatoClient::health_check() {
  auto status = get_outlet_status();
  if (status) return true;
  if (status.error().kind == Kind::Authentication) {
    return err(AggregatorError::of(Kind::Authentication, "Health check failed: invalid credentials"));
  }
  return err(std::move(status).error());
}

}  // namespace tavolyn::aggregator
