#pragma once
// The one shape of the Zomato and Swiggy partner API clients: what the
// restaurant tells the platform (an order confirmed with a preparation time,
// rejected with a reason code, ready or picked up, the outlet's status, a
// dish in or out of stock), each as one POST of a compact JSON body with
// "Authorization: Bearer <api key>", and the outlet status read by a GET.
// The two platforms differ only in the words of their description
// (PartnerApi): paths, status and reason words, error codes, record names.
//
// Requests go out through the client's own AggregatorHttpClient (retries and
// circuit breaker, commands/aggregator/aggregator_http.hpp). A 2xx reply
// whose "success" is false is final: its error code decides the error ("UNKNOWN:
// Unknown error" when it gives none), and it counts as a success on the
// breaker, since the platform did answer. Paths are appended to the base URL
// as they are.

#include <spdlog/logger.h>

#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "commands/aggregator/aggregator_http.hpp"
#include "json/json.hpp"
#include "models/aggregator/platform.hpp"

namespace tavolyn::aggregator {

// The reply envelope and its parts, named in reading errors as each platform
// names them (`Names`: ZomatoNames, SwiggyNames).
template <class Names>
struct PartnerApiError {
  std::string code;
  std::string message;
  std::optional<std::string> details;  // never looked at
};
template <class Names>
constexpr auto json_record(std::type_identity<PartnerApiError<Names>>) {
  using namespace tavolyn::json;
  using R = PartnerApiError<Names>;
  return record<R>(Names::kError, field("code", &R::code), field("message", &R::message),
                   models::tail_optional("details", &R::details));
}

// The data of every reply but the outlet status's, never looked at: any
// object reads (its members skipped), and so does an empty array.
template <class Names>
struct PartnerEmptyData {};
template <class Names>
constexpr auto json_record(std::type_identity<PartnerEmptyData<Names>>) {
  return json::record<PartnerEmptyData<Names>>(Names::kEmptyData);
}

template <class Names>
struct PartnerOutletStatusData {
  typename Names::Status status{};
  std::optional<std::string> updated_at;  // read and dropped
};
template <class Names>
constexpr auto json_record(std::type_identity<PartnerOutletStatusData<Names>>) {
  using namespace tavolyn::json;
  using R = PartnerOutletStatusData<Names>;
  return record<R>(Names::kOutletStatusData, field("status", &R::status),
                   models::tail_optional("updated_at", &R::updated_at));
}

template <class Names, class Data>
struct PartnerApiResponse {
  bool success = false;
  std::optional<Data> data;
  std::optional<PartnerApiError<Names>> error;
};
template <class Names, class Data>
constexpr auto json_record(std::type_identity<PartnerApiResponse<Names, Data>>) {
  using namespace tavolyn::json;
  using R = PartnerApiResponse<Names, Data>;
  return record<R>(Names::kResponse, field("success", &R::success), models::tail_optional("data", &R::data),
                   models::tail_optional("error", &R::error));
}

// A 2xx reply in the platforms' common terms.
struct PartnerReply {
  bool success = false;
  std::optional<std::pair<std::string, std::string>> error;  // code, message
  bool has_data = false;
  std::optional<models::OutletStatus> outlet_status;  // the outlet status read's
};
// Reads a body into `out`; the reason it does not read, if it does not.
using PartnerReplyReader = std::optional<std::string> (*)(std::string_view body, PartnerReply& out);

template <class Names, class Data>
std::optional<std::string> read_partner_reply(std::string_view body, PartnerReply& out) {
  auto read = json::from_json<PartnerApiResponse<Names, Data>>(body);
  if (!read) return std::move(read).error();
  out.success = read->success;
  if (read->error) out.error = std::pair{read->error->code, read->error->message};
  out.has_data = read->data.has_value();
  if constexpr (!std::is_same_v<Data, PartnerEmptyData<Names>>) {
    if (read->data) out.outlet_status = Names::outlet_status(read->data->status);
  }
  return std::nullopt;
}

using models::ReasonPhrase;

struct PartnerApi {
  models::Platform platform;
  std::string_view label;       // "[Zomato] " in log lines
  std::string_view log_target;
  std::string_view accept_path, reject_path, ready_path, picked_path, status_path, stock_path;
  std::array<std::string_view, 3> outlet_words;  // for Open, Closed, Busy
  // The platform's code for a free-text reason; the "other" code, which
  // alone carries the text along as "message", when no phrase matches.
  std::string_view (*reason_code)(std::string_view reason);
  std::string_view other_reason;
  models::AggregatorError (*map_error)(std::string_view code, std::string_view message);
  PartnerReplyReader read_plain;
  PartnerReplyReader read_outlet_status;
};

using models::phrase_code;

class PartnerClient final : public models::AggregatorPlatform {
 public:
  PartnerClient(const PartnerApi& api, models::AggregatorCredentials credentials, AggregatorHttpClient transport,
                std::string base_url, std::uint32_t default_prep_time_mins);

  models::Platform platform() const override { return api_.platform; }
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
  Result<PartnerReply, models::AggregatorError> send(net::Method method, std::string_view path, std::string body,
                                                     PartnerReplyReader read) const;
  Done post(std::string_view path, std::string body) const;
  models::AggregatorError failed(const PartnerReply& reply) const;
  std::shared_ptr<spdlog::logger> logger() const;

  const PartnerApi& api_;
  models::AggregatorCredentials credentials_;
  AggregatorHttpClient transport_;
  std::string base_url_;
  std::uint32_t default_prep_time_mins_;
};

// A preparation time of 20 minutes unless the platform's client is told another.
inline constexpr std::uint32_t kDefaultPrepTimeMins = 20;

// The environment's base URL (TAVOLYN_ZOMATO_BASE_URL ...) when set, else the
// partner API's own.
std::string base_url_from(const char* variable, std::string_view partner_api);

// A client of `api` over a transport of its own; without a base URL,
// `default_base_url`; without a preparation time, 20 minutes.
PartnerClient new_partner_client(const PartnerApi& api, const std::string& default_base_url,
                                 models::AggregatorCredentials credentials, AggregatorHttpConfig config,
                                 std::optional<std::string> base_url, std::optional<std::uint32_t> default_prep_time_mins);

}  // namespace tavolyn::aggregator
