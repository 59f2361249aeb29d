/*
 * Turns the restaurant's actions into JSON requests to UrbanPiper and its replies into results or
 * AggregatorErrors. The order, outlet and item changes build a small request record and go through
 * post, which sends it and then judges the reply; the outlet and item calls first ask location()
 * and end there when it has none. send hands the transport a reader for the body, so an unreadable
 * body is reported to the transport, while a readable refusal is judged only after the transport
 * has returned. The location is worked out once, in the constructor, from the credentials.
 */
#include "commands/aggregator/urbanpiper_client.hpp"

#include <utility>

#include "commands/aggregator/partner_client.hpp"
#include "common/log.hpp"

namespace tavolyn::aggregator {
namespace {

using models::AggregatorError;
using Kind = AggregatorError::Kind;
using models::OutletStatus;

auto logger() { return log::get("tavolyn_lib::aggregator::urbanpiper::client"); }

constexpr const char* kOrderStatusPath = "/external/api/v1/orders/status/";
// The closing slash is needed: get_outlet_status appends the location and another slash, so
// location "42" is read at "/hub/api/v1/location/42/".
constexpr const char* kLocationPath = "/hub/api/v1/location/";
constexpr const char* kItemsPath = "/hub/api/v1/items/";
constexpr const char* kNoLocation = "location_ref_id not configured for UrbanPiper";

// The spellings with a blank and with an underscore are separate rows, so a new phrase needs a row
// for each form in use. A phrase without a row becomes "OTHER", and reject_order then sends the
// staff's own text along.
constexpr ReasonPhrase kReasons[] = {
    {"item_unavailable", "ITEM_UNAVAILABLE"},   {"item unavailable", "ITEM_UNAVAILABLE"},
    {"items_unavailable", "ITEM_UNAVAILABLE"},  {"busy", "TOO_BUSY"},
    {"too_busy", "TOO_BUSY"},                   {"restaurant too busy", "TOO_BUSY"},
    {"closing", "CLOSING_SOON"},                {"closing_soon", "CLOSING_SOON"},
    {"closing soon", "CLOSING_SOON"},           {"kitchen_closed", "KITCHEN_CLOSED"},
    {"kitchen closed", "KITCHEN_CLOSED"},       {"wrong details", "INCORRECT_DETAILS"},
    {"incorrect_details", "INCORRECT_DETAILS"}, {"incorrect details", "INCORRECT_DETAILS"},
    {"no rider", "RIDER_UNAVAILABLE"},          {"rider_unavailable", "RIDER_UNAVAILABLE"},
    {"rider unavailable", "RIDER_UNAVAILABLE"}, {"customer_request", "CUSTOMER_REQUEST"},
    {"customer requested", "CUSTOMER_REQUEST"}, {"customer cancellation", "CUSTOMER_REQUEST"},
};

// The bodies, members in the order UrbanPiper documents them; an absent
// optional member is left out, never sent as null.
struct OrderStatusRequest {
  // The calls below fill this record by position. Swapping two members of the same type, such as
  // order_id and new_status, would still compile and send the values under the wrong names.
  std::string order_id;
  std::string new_status;
  // Set only when an order is accepted; the other status calls leave it absent.
  std::optional<std::uint32_t> prep_time;
  std::optional<std::string> reason;
  // Goes with the reason "OTHER" only; a known code is sent without it.
  std::optional<std::string> message;
};
constexpr auto json_record(std::type_identity<OrderStatusRequest>) {
  using namespace tavolyn::json;
  using R = OrderStatusRequest;
  return record<R>("UrbanPiperOrderStatusRequest", field("order_id", &R::order_id),
                   field("new_status", &R::new_status), field("prep_time", &R::prep_time).skip_if_absent(),
                   field("reason", &R::reason).skip_if_absent(), field("message", &R::message).skip_if_absent());
}

struct LocationStatusRequest {
  std::string location_ref_id;
  // Sent as "open", "closed" or "paused", through the json_enum of UrbanPiperOutletStatus.
  UrbanPiperOutletStatus status = UrbanPiperOutletStatus::Open;
};
constexpr auto json_record(std::type_identity<LocationStatusRequest>) {
  using namespace tavolyn::json;
  using R = LocationStatusRequest;
  return record<R>("UrbanPiperLocationStatusRequest", field("location_ref_id", &R::location_ref_id),
                   field("status", &R::status));
}

struct ItemAction {
  std::string ref_id;
  // Either "enable" or "disable", as update_item_stock chooses.
  std::string action;
};
constexpr auto json_record(std::type_identity<ItemAction>) {
  using namespace tavolyn::json;
  return record<ItemAction>("UrbanPiperItemAction", field("ref_id", &ItemAction::ref_id),
                            field("action", &ItemAction::action));
}

struct ItemAvailabilityRequest {
  std::string location_ref_id;
  // The request takes a list, but update_item_stock puts exactly one item in it.
  std::vector<ItemAction> item_action_list;
};
constexpr auto json_record(std::type_identity<ItemAvailabilityRequest>) {
  using namespace tavolyn::json;
  using R = ItemAvailabilityRequest;
  return record<R>("UrbanPiperItemAvailabilityRequest", field("location_ref_id", &R::location_ref_id),
                   field("item_action_list", &R::item_action_list));
}

std::string duplicate(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

}  // namespace

// Sorts the members by hand so that unknown ones can be kept in rest. The first fault ends the
// reading with its text. For example, a body with "status" and "data" gives a reply with status
// set, message and error absent, and one member in rest.
Result<UrbanPiperApiResponse> read_urbanpiper_reply(std::string_view body) {
  auto tree = TRY(json::parse(body));
  if (!tree.is_object()) return err(std::string("invalid type: expected struct UrbanPiperApiResponse"));
  UrbanPiperApiResponse reply;
  bool has_status = false, has_message = false, has_error = false;
  for (auto& member : tree.as_object()) {
    if (member.key == "status") {
      // exchange marks the member as seen and hands back the earlier mark, so the first sight
      // passes and the second is refused.
      if (std::exchange(has_status, true)) return err(duplicate(member.key));
      if (!member.value.is_string()) return err(std::string("invalid type for `status`, expected a string"));
      reply.status = member.value.as_string();
    } else if (member.key == "message") {
      if (std::exchange(has_message, true)) return err(duplicate(member.key));
      // A null counts as absent, but the mark is already set, so a further "message" after a null
      // one is still a duplicate.
      if (member.value.is_null()) continue;
      if (!member.value.is_string()) return err(std::string("invalid type for `message`, expected a string"));
      reply.message = member.value.as_string();
    } else if (member.key == "error") {
      if (std::exchange(has_error, true)) return err(duplicate(member.key));
      if (member.value.is_null()) continue;
      reply.error = TRY(json::from_value<UrbanPiperApiError>(member.value, json::TreePolicy::SyncPayload));
    } else {
      // Moving out of the tree is fine because the loop visits each member once and nothing reads
      // the tree afterwards. get_outlet_status later looks for "data" in rest.
      reply.rest.push_back(std::move(member));
    }
  }
  // Can be told only after the loop, since the members may come in any order.
  if (!has_status) return err(std::string("missing field `status`"));
  return reply;
}

// The status is judged first, so an error member beside "success" is ignored. An error member that
// lacks a code passes the empty text to map_urbanpiper_error_code; "UNKNOWN" is used only when
// there is no error member at all.
Result<void, AggregatorError> check_urbanpiper_reply(const UrbanPiperApiResponse& reply) {
  if (reply.status == "success" || reply.status == "ok") return {};
  if (reply.error) return err(map_urbanpiper_error_code(reply.error->code, reply.error->message));
  return err(map_urbanpiper_error_code("UNKNOWN", reply.message.value_or("Unknown error")));
}

std::string_view urbanpiper_cancel_reason_from_text(std::string_view reason) {
  return phrase_code(kReasons, reason, "OTHER");
}

// "up:42" gives "42", "42" stays "42", and "a:b:c" gives "b:c" because only the first colon
// counts. No restaurant id gives nullopt, which location() turns into an error.
std::optional<std::string> urbanpiper_location_of(const std::optional<std::string>& restaurant_id) {
  if (!restaurant_id) return std::nullopt;
  const auto colon = restaurant_id->find(':');
  if (colon == std::string::npos) return restaurant_id;
  return restaurant_id->substr(colon + 1);
}

// Members are initialised in the order the class declares them, so credentials_ must stay declared
// before location_ref_id_. The location is read from the member because the parameter has been
// moved from by then.
UrbanPiperClient::UrbanPiperClient(models::AggregatorCredentials credentials, AggregatorHttpClient transport,
                                   std::string base_url, std::uint32_t default_prep_time_mins)
    : credentials_(std::move(credentials)),
      location_ref_id_(urbanpiper_location_of(credentials_.restaurant_id)),
      transport_(std::move(transport)),
      base_url_(std::move(base_url)),
      default_prep_time_mins_(default_prep_time_mins) {}

// The static is filled on the first call and kept for the life of the process, so later calls
// return the same text.
const std::string& urbanpiper_base_url() {
  static const std::string from_start = base_url_from("TAVOLYN_URBANPIPER_BASE_URL", "https://api.urbanpiper.com");
  return from_start;
}

UrbanPiperClient new_urbanpiper_client_with_config(models::AggregatorCredentials credentials,
                                                   AggregatorHttpConfig config, std::optional<std::string> base_url,
                                                   std::optional<std::uint32_t> default_prep_time_mins) {
  // Only an absent value falls back: a base URL that is present but empty, or a preparation time
  // of 0, is used as given.
  return UrbanPiperClient(std::move(credentials), new_aggregator_http_client(models::Platform::UrbanPiper, config),
                          base_url.value_or(urbanpiper_base_url()), default_prep_time_mins.value_or(kDefaultPrepTimeMins));
}

UrbanPiperClient new_urbanpiper_client(models::AggregatorCredentials credentials) {
  return new_urbanpiper_client_with_config(std::move(credentials), AggregatorHttpConfig{});
}

// Returns any reply that could be read, whatever its status; the caller must pass it to
// check_urbanpiper_reply.
Result<UrbanPiperApiResponse, AggregatorError> UrbanPiperClient::send(net::Method method, const std::string& path,
                                                                      std::string body) const {
  logger()->debug("[UrbanPiper] {} {}", method == net::Method::Post ? "POST" : "GET", path);
  net::HttpRequest request;
  request.method = method;
  request.url = base_url_ + path;
  // The secret stands before the key. With no secret the colon remains, so key "k" gives "Token
  // :k".
  request.headers = {{"Authorization", "Token " + credentials_.api_secret.value_or("") + ":" + credentials_.api_key},
                     {"Content-Type", "application/json"}};
  request.body = std::move(body);
  std::optional<UrbanPiperApiResponse> reply;
  // The callback answers with the reason when the text does not read and with nullopt when it
  // does, leaving the parsed reply in the local variable. It holds that variable by reference and
  // so must run before send returns.
  TRY(transport_.send(request, [&](std::string_view text) -> std::optional<std::string> {
    auto read = read_urbanpiper_reply(text);
    if (!read) return std::move(read).error();
    reply = std::move(read).value();
    return std::nullopt;
  }));
  // Relies on the transport succeeding only after the callback has accepted a body; on failure TRY
  // has already returned.
  return std::move(*reply);
}

// Folds transport failures and refusals by UrbanPiper into one result, and drops the reply's other
// members.
UrbanPiperClient::Done UrbanPiperClient::post(const std::string& path, std::string body) const {
  auto reply = TRY(send(net::Method::Post, path, std::move(body)));
  return check_urbanpiper_reply(reply);
}

// The pointer refers to the client's own member, so it must not outlive the client.
Result<const std::string*, AggregatorError> UrbanPiperClient::location() const {
  if (!location_ref_id_) return err(AggregatorError::of(Kind::PlatformNotConfigured, kNoLocation));
  return &*location_ref_id_;
}

UrbanPiperClient::Done UrbanPiperClient::accept_order(std::string_view platform_order_id) {
  return accept_order_with_prep_time(platform_order_id, default_prep_time_mins_);
}

// The time is sent even when it is 0, since only an absent prep_time is left out. TRY returns on
// failure, so the log line is written for accepted orders only.
UrbanPiperClient::Done UrbanPiperClient::accept_order_with_prep_time(std::string_view platform_order_id,
                                                                    std::uint32_t prep_time_mins) {
  TRY(post(kOrderStatusPath, json::to_json(OrderStatusRequest{std::string(platform_order_id), "Acknowledged",
                                                              prep_time_mins, std::nullopt, std::nullopt})));
  logger()->info("[UrbanPiper] Accepted order {} with prep time {} mins", platform_order_id, prep_time_mins);
  return {};
}

// "busy" is sent as reason "TOO_BUSY" without a message; "oven broke", which has no row, is sent
// as "OTHER" with the message "oven broke".
UrbanPiperClient::Done UrbanPiperClient::reject_order(std::string_view platform_order_id, std::string_view reason) {
  const std::string_view code = urbanpiper_cancel_reason_from_text(reason);
  OrderStatusRequest body{std::string(platform_order_id), "Cancelled", std::nullopt, std::string(code), std::nullopt};
  if (code == "OTHER") body.message = std::string(reason);
  TRY(post(kOrderStatusPath, json::to_json(body)));
  logger()->info("[UrbanPiper] Rejected order {}: {}", platform_order_id, reason);
  return {};
}

UrbanPiperClient::Done UrbanPiperClient::mark_order_ready(std::string_view platform_order_id) {
  TRY(post(kOrderStatusPath, json::to_json(OrderStatusRequest{std::string(platform_order_id), "Food Ready",
                                                              std::nullopt, std::nullopt, std::nullopt})));
  logger()->info("[UrbanPiper] Marked order {} as ready", platform_order_id);
  return {};
}

UrbanPiperClient::Done UrbanPiperClient::mark_order_picked(std::string_view platform_order_id) {
  TRY(post(kOrderStatusPath, json::to_json(OrderStatusRequest{std::string(platform_order_id), "Dispatched",
                                                              std::nullopt, std::nullopt, std::nullopt})));
  logger()->info("[UrbanPiper] Marked order {} as picked/dispatched", platform_order_id);
  return {};
}

// The cast carries the number over, not the name, so UrbanPiperOutletStatus must list its states
// in the order of models::OutletStatus. get_outlet_status casts back under the same rule.
UrbanPiperClient::Done UrbanPiperClient::set_outlet_status(OutletStatus status) {
  const std::string* where = TRY(location());
  TRY(post(kLocationPath,
           json::to_json(LocationStatusRequest{*where, static_cast<UrbanPiperOutletStatus>(status)})));
  logger()->info("[UrbanPiper] Set outlet status to {}", models::outlet_status_log_name(status));
  return {};
}

Result<OutletStatus, AggregatorError> UrbanPiperClient::get_outlet_status() {
  const std::string* where = TRY(location());
  auto reply = TRY(send(net::Method::Get, std::string(kLocationPath) + *where + "/", {}));
  // A refusal must be reported before the data is looked for, or it would show up as missing data.
  TRY(check_urbanpiper_reply(reply));
  std::optional<UrbanPiperOutletStatusData> data;
  for (const auto& member : reply.rest) {
    if (member.key != "data") continue;
    // A "data" member that does not read is passed over, and a later one that reads replaces an
    // earlier one. If none reads, the call ends in the Internal error below.
    if (auto read = json::from_value<UrbanPiperOutletStatusData>(member.value, json::TreePolicy::SyncPayload)) {
      data = std::move(read).value();
    }
  }
  if (!data) return err(AggregatorError::of(Kind::Internal, "Success response missing data"));
  const auto status = static_cast<OutletStatus>(data->status);
  logger()->debug("[UrbanPiper] Got outlet status: {}", models::outlet_status_log_name(status));
  return status;
}

// For location "42" and item "i1" out of stock, the body names "42" once and lists one action with
// ref_id "i1" and "disable".
UrbanPiperClient::Done UrbanPiperClient::update_item_stock(std::string_view platform_item_id, bool in_stock) {
  const std::string* where = TRY(location());
  ItemAvailabilityRequest body{*where, {ItemAction{std::string(platform_item_id), in_stock ? "enable" : "disable"}}};
  TRY(post(kItemsPath, json::to_json(body)));
  logger()->info("[UrbanPiper] Set item {} availability to {}", platform_item_id, in_stock ? "true" : "false");
  return {};
}

Result<bool, AggregatorError> UrbanPiperClient::health_check() {
  // Without a location there is no status to ask for, so the answer is only whether an API key is
  // set, and nothing is sent.
  if (!location_ref_id_) return is_enabled();
  auto status = get_outlet_status();
  // Any status that could be read counts as healthy, closed and paused included.
  if (status) return true;
  // A credentials failure gets a text of its own; other errors go back unchanged.
  if (status.error().kind == Kind::Authentication) {
    return err(AggregatorError::of(Kind::Authentication, "Health check failed: invalid credentials"));
  }
  return err(std::move(status).error());
}

}  // namespace tavolyn::aggregator
