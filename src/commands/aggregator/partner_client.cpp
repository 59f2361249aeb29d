/*
 * Turns the restaurant's calls into JSON requests to a partner platform and its replies into
 * results. The request records at the top shape the bodies, while PartnerApi supplies the paths,
 * words and reply readers. Writes go through post, which calls send and makes an error of a
 * refused reply. get_outlet_status calls send itself because it needs the reply's data, and
 * health_check rests on it. The info lines are logged only once post has come back without an
 * error.
 */
#include "commands/aggregator/partner_client.hpp"

#include <cstdlib>
#include <utility>

#include "common/log.hpp"

namespace tavolyn::aggregator {
namespace {

using models::AggregatorError;
using Kind = AggregatorError::Kind;
using models::OutletStatus;

// The bodies both platforms take, members in the order they document; an
// absent optional member is left out, never sent as null.
struct OrderRequest {
  std::string order_id;
};
constexpr auto json_record(std::type_identity<OrderRequest>) {
  using namespace tavolyn::json;
  return record<OrderRequest>("OrderRequest", field("order_id", &OrderRequest::order_id));
}

struct AcceptRequest {
  std::string order_id;
  std::uint32_t preparation_time = 0;
};
constexpr auto json_record(std::type_identity<AcceptRequest>) {
  using namespace tavolyn::json;
  using R = AcceptRequest;
  return record<R>("AcceptRequest", field("order_id", &R::order_id), field("preparation_time", &R::preparation_time));
}

struct RejectRequest {
  std::string order_id;
  std::string reason;
  std::optional<std::string> message;
};
constexpr auto json_record(std::type_identity<RejectRequest>) {
  using namespace tavolyn::json;
  using R = RejectRequest;
  return record<R>("RejectRequest", field("order_id", &R::order_id), field("reason", &R::reason),
                   field("message", &R::message).skip_if_absent());
}

struct OutletStatusRequest {
  std::string status;
  std::optional<std::string> reason;
};
constexpr auto json_record(std::type_identity<OutletStatusRequest>) {
  using namespace tavolyn::json;
  using R = OutletStatusRequest;
  return record<R>("OutletStatusRequest", field("status", &R::status), field("reason", &R::reason).skip_if_absent());
}

struct ItemStockRequest {
  std::string item_id;
  bool in_stock = false;
};
constexpr auto json_record(std::type_identity<ItemStockRequest>) {
  using namespace tavolyn::json;
  using R = ItemStockRequest;
  return record<R>("ItemStockRequest", field("item_id", &R::item_id), field("in_stock", &R::in_stock));
}

// The enumerator's number is the index, so the status numbered 1 takes outlet_words[1]. The words
// must stand in the enum's order, and a status numbered 3 or above would read past the array.
std::string_view outlet_word(const PartnerApi& api, OutletStatus status) {
  return api.outlet_words[static_cast<std::size_t>(status)];
}

}  // namespace

// A variable set to an empty string counts as unset and falls back to `partner_api`; otherwise the
// request URL would be a bare path. The chosen text is copied, so the result does not depend on
// the environment's storage afterwards.
std::string base_url_from(const char* variable, std::string_view partner_api) {
  const char* set = std::getenv(variable);
  return std::string(set != nullptr && *set != '\0' ? std::string_view(set) : partner_api);
}

PartnerClient new_partner_client(const PartnerApi& api, const std::string& default_base_url,
                                 models::AggregatorCredentials credentials, AggregatorHttpConfig config,
                                 std::optional<std::string> base_url, std::optional<std::uint32_t> default_prep_time_mins) {
  // Only an absent option takes the default: a base URL given as an empty string, or a preparation
  // time of 0, is passed on as it is.
  return PartnerClient(api, std::move(credentials), new_aggregator_http_client(api.platform, config),
                       base_url.value_or(default_base_url), default_prep_time_mins.value_or(kDefaultPrepTimeMins));
}

// `api` is kept by reference, so the description must outlive the client; credentials, transport
// and base URL are moved in and owned.
PartnerClient::PartnerClient(const PartnerApi& api, models::AggregatorCredentials credentials,
                             AggregatorHttpClient transport, std::string base_url,
                             std::uint32_t default_prep_time_mins)
    : api_(api),
      credentials_(std::move(credentials)),
      transport_(std::move(transport)),
      base_url_(std::move(base_url)),
      default_prep_time_mins_(default_prep_time_mins) {}

// An ok result means that a reply came and could be read, not that the platform agreed: `success`
// may still be false, so a caller has to check it before using the rest.
Result<PartnerReply, AggregatorError> PartnerClient::send(net::Method method, std::string_view path,
                                                          std::string body, PartnerReplyReader read) const {
  logger()
      ->debug("{}{} {}", api_.label, method == net::Method::Post ? "POST" : "GET", path);
  net::HttpRequest request;
  request.method = method;
  request.url = base_url_ + std::string(path);
  request.headers = {{"Authorization", "Bearer " + credentials_.api_key}, {"Content-Type", "application/json"}};
  request.body = std::move(body);
  PartnerReply reply;
  // The reader fills `reply` from inside the transport's call and hands back a reason when the
  // body does not read. On failure TRY leaves the function here, so a partly filled `reply` never
  // reaches a caller.
  TRY(transport_.send(request, [&](std::string_view text) { return read(text, reply); }));
  return reply;
}

std::shared_ptr<spdlog::logger> PartnerClient::logger() const { return log::get(api_.log_target); }

AggregatorError PartnerClient::failed(const PartnerReply& reply) const {
  // The fallback pair gives map_error both texts even when the reply carried no error object.
  auto [code, message] = reply.error.value_or(std::pair<std::string, std::string>{"UNKNOWN", "Unknown error"});
  return api_.map_error(code, message);
}

PartnerClient::Done PartnerClient::post(std::string_view path, std::string body) const {
  auto reply = TRY(send(net::Method::Post, path, std::move(body), api_.read_plain));
  if (!reply.success) return err(failed(reply));
  return {};
}

PartnerClient::Done PartnerClient::accept_order(std::string_view platform_order_id) {
  return accept_order_with_prep_time(platform_order_id, default_prep_time_mins_);
}

PartnerClient::Done PartnerClient::accept_order_with_prep_time(std::string_view platform_order_id,
                                                              std::uint32_t prep_time_mins) {
  TRY(post(api_.accept_path, json::to_json(AcceptRequest{std::string(platform_order_id), prep_time_mins})));
  logger()
      ->info("{}Accepted order {} with prep time {} mins", api_.label, platform_order_id, prep_time_mins);
  return {};
}

PartnerClient::Done PartnerClient::reject_order(std::string_view platform_order_id, std::string_view reason) {
  // The body carries the platform's code, while the log line below keeps the caller's own words,
  // so a phrase folded into a code can still be traced.
  const std::string_view code = api_.reason_code(reason);
  RejectRequest body{std::string(platform_order_id), std::string(code), std::nullopt};
  if (code == api_.other_reason) body.message = std::string(reason);
  TRY(post(api_.reject_path, json::to_json(body)));
  logger()->info("{}Rejected order {}: {}", api_.label, platform_order_id, reason);
  return {};
}

PartnerClient::Done PartnerClient::mark_order_ready(std::string_view platform_order_id) {
  TRY(post(api_.ready_path, json::to_json(OrderRequest{std::string(platform_order_id)})));
  logger()->info("{}Marked order {} as ready", api_.label, platform_order_id);
  return {};
}

PartnerClient::Done PartnerClient::mark_order_picked(std::string_view platform_order_id) {
  TRY(post(api_.picked_path, json::to_json(OrderRequest{std::string(platform_order_id)})));
  logger()->info("{}Marked order {} as picked", api_.label, platform_order_id);
  return {};
}

PartnerClient::Done PartnerClient::set_outlet_status(OutletStatus status) {
  // The record's `reason` stays absent, so the body holds the status word alone.
  TRY(post(api_.status_path, json::to_json(OutletStatusRequest{std::string(outlet_word(api_, status)), std::nullopt})));
  logger()
      ->info("{}Set outlet status to {}", api_.label, models::outlet_status_log_name(status));
  return {};
}

Result<OutletStatus, AggregatorError> PartnerClient::get_outlet_status() {
  auto reply = TRY(send(net::Method::Get, api_.status_path, {}, api_.read_outlet_status));
  if (!reply.success) return err(failed(reply));
  // A reply can claim success and still carry no data. This check must stay ahead of the
  // dereferences below, which are undefined on an empty optional.
  if (!reply.outlet_status) return err(AggregatorError::of(Kind::Internal, "Success response missing data"));
  logger()
      ->debug("{}Got outlet status: {}", api_.label, models::outlet_status_log_name(*reply.outlet_status));
  return *reply.outlet_status;
}

PartnerClient::Done PartnerClient::update_item_stock(std::string_view platform_item_id, bool in_stock) {
  TRY(post(api_.stock_path, json::to_json(ItemStockRequest{std::string(platform_item_id), in_stock})));
  logger()
      ->info("{}Set item {} availability to {}", api_.label, platform_item_id, in_stock ? "true" : "false");
  return {};
}

// Healthy means that the outlet status could be read, whatever it is: a closed outlet still gives
// true. False is never returned, since a failure comes back as an error.
Result<bool, AggregatorError> PartnerClient::health_check() {
  auto status = get_outlet_status();
  if (status) return true;
  // Refused credentials get one fixed message whatever the platform said; other errors are passed
  // on unchanged, so the caller can still tell them apart.
  if (status.error().kind == Kind::Authentication) {
    return err(AggregatorError::of(Kind::Authentication, "Health check failed: invalid credentials"));
  }
  return err(std::move(status).error());
}

}  // namespace tavolyn::aggregator
