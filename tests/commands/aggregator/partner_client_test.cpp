/*
 * Drives the Swiggy, Zomato and UrbanPiper clients over real HTTP against a loopback server and
 * checks what they send and how they read the replies. A test queues replies, calls the client,
 * then looks at the recorded requests, the returned result and the captured log. Zomato and Swiggy
 * share one client that takes its wording from an API table, while UrbanPiper has a client of its
 * own. Retry pauses are recorded instead of slept, so the retry test can check their lengths
 * without waiting. Replies are consumed in order, so the order of calls in a test must match its
 * queue.
 */
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "commands/aggregator/swiggy_client.hpp"
#include "commands/aggregator/urbanpiper_client.hpp"
#include "commands/aggregator/zomato_client.hpp"
#include "testing/log_capture.hpp"
#include "testing/loopback_http_server.hpp"

namespace tavolyn::aggregator {
namespace {

using models::AggregatorError;
using models::OutletStatus;
using Server = tavolyn::testing::LoopbackHttpServer;

// Replaces the wait between retries: it notes the requested delay and returns at once. The return
// value true lets the client go on to its next attempt.
class NoPause final : public RetryPause {
 public:
  bool pause(std::chrono::milliseconds delay) const override {
    std::lock_guard lock(mutex_);
    asked_.push_back(delay.count());
    return true;
  }
  // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
  std::vector<long> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  // Both members are mutable because pause is const in the interface, yet has to lock and record.
  mutable std::mutex mutex_;
  mutable std::vector<long> asked_;
};

// A stand-in for the partner API over a real socket: answers in turn, then
// a plain success.
class StandInZomato {
 public:
  // Replaces the queue instead of adding to it, so replies left over from an earlier call to this
  // method are dropped.
  void answer_with(std::vector<std::pair<unsigned, std::string>> answers) {
    std::lock_guard lock(mutex_);
    answers_.assign(answers.begin(), answers.end());
  }
  // Takes the next queued reply whatever the request was. Once the queue is empty it answers in
  // the form Zomato and Swiggy use; that reply has no `status` member, so tests for UrbanPiper
  // calls must queue their own.
  Server server{[this](const Server::Request&, const std::string&) {
    std::lock_guard lock(mutex_);
    if (answers_.empty()) return Server::answer(200, R"({"success":true,"data":{}})");
    // The pair is copied before pop_front, which destroys the queued element; a reference would
    // dangle.
    auto [status, body] = answers_.front();
    answers_.pop_front();
    return Server::answer(status, body);
  }};

 private:
  std::mutex mutex_;
  std::deque<std::pair<unsigned, std::string>> answers_;
};

// Holds one server and one pause recorder for the whole test. Clients made by the helpers share
// both, so requests add up across clients, while each client gets a transport of its own.
class PartnerClientTest : public ::testing::Test {
 protected:
  // Builds a client aimed at the loopback server. The suffix is appended to the origin as it
  // stands, and the final 20 is the preparation time sent when a caller gives none. The transport
  // is labelled Zomato even when another API table is passed in. pauses_ must outlive the client,
  // which holds as long as clients are locals of a test.
  PartnerClient client(std::string key = "zk-1", std::string base_suffix = "/pos/v1",
                       const PartnerApi& api = zomato_api()) {
    return PartnerClient(api, models::AggregatorCredentials{std::move(key), "secret", "R-1", std::nullopt},
                        AggregatorHttpClient(models::Platform::Zomato, {}, net::system_http_client(),
                                             commands::system_clock(), pauses_),
                        zomato_.server.origin() + base_suffix, 20);
  }
  // Same transport setup for UrbanPiper. The restaurant id is optional because the location is
  // taken from it, and some tests need a client without one.
  UrbanPiperClient urbanpiper(std::optional<std::string> restaurant_id, std::string key = "uk") {
    return UrbanPiperClient(models::AggregatorCredentials{std::move(key), "us", std::move(restaurant_id), std::nullopt},
                            AggregatorHttpClient(models::Platform::UrbanPiper, {}, net::system_http_client(),
                                                 commands::system_clock(), pauses_),
                            zomato_.server.origin(), 20);
  }
  // Lists one aspect of the requests received so far, in the order the server recorded them:
  // "target" gives method and path, "body" the body, "auth" the authorization header. Another word
  // gives an empty list.
  std::vector<std::string> sent(const char* what) const {
    std::vector<std::string> out;
    for (const auto& r : zomato_.server.requests()) {
      if (std::string_view(what) == "target") out.push_back(std::string(r.method_string()) + " " + std::string(r.target()));
      if (std::string_view(what) == "body") out.push_back(r.body());
      if (std::string_view(what) == "auth") out.push_back(std::string(r[boost::beast::http::field::authorization]));
    }
    return out;
  }

  StandInZomato zomato_;
  NoPause pauses_;
};

// Makes one call per operation and compares the complete lists of paths and bodies, so an extra,
// missing or reordered request fails too.
TEST_F(PartnerClientTest, EachOperationSendsItsBodyToItsPathWithTheBearerKey) {
  tavolyn::testing::LogCapture log("tavolyn_lib::aggregator::zomato::client");
  auto c = client();
  ASSERT_TRUE(c.accept_order("ZO-601").ok());
  ASSERT_TRUE(c.accept_order_with_prep_time("ZO-602", 25).ok());
  ASSERT_TRUE(c.reject_order("ZO-603", "Item Unavailable").ok());
  ASSERT_TRUE(c.reject_order("ZO-604", "Too Busy").ok());          // two words: not a known phrase
  ASSERT_TRUE(c.reject_order("ZO-605", "items unavailable").ok());  // the plural only with its underscore
  ASSERT_TRUE(c.reject_order("ZO-606", " busy").ok());
  ASSERT_TRUE(c.mark_order_ready("ZO-607").ok());
  ASSERT_TRUE(c.mark_order_picked("ZO-608").ok());
  ASSERT_TRUE(c.set_outlet_status(OutletStatus::Busy).ok());
  ASSERT_TRUE(c.set_outlet_status(OutletStatus::Closed).ok());
  ASSERT_TRUE(c.update_item_stock("dish-9", false).ok());

  EXPECT_EQ(sent("target"), (std::vector<std::string>{
                                "POST /pos/v1/order/confirm", "POST /pos/v1/order/confirm", "POST /pos/v1/order/reject",
                                "POST /pos/v1/order/reject", "POST /pos/v1/order/reject", "POST /pos/v1/order/reject",
                                "POST /pos/v1/order/ready", "POST /pos/v1/order/picked", "POST /pos/v1/outlet/status",
                                "POST /pos/v1/outlet/status", "POST /pos/v1/menu/item/availability"}));
  // A recognised reason is sent as a code alone. An unrecognised one is sent as OTHER with the
  // caller's text, unaltered, as the message: " busy" keeps its leading space. A closed outlet is
  // written as OFFLINE, and the default of 20 minutes fills in for ZO-601.
  EXPECT_EQ(sent("body"), (std::vector<std::string>{
                              R"({"order_id":"ZO-601","preparation_time":20})",
                              R"({"order_id":"ZO-602","preparation_time":25})",
                              R"({"order_id":"ZO-603","reason":"ITEM_UNAVAILABLE"})",
                              R"({"order_id":"ZO-604","reason":"OTHER","message":"Too Busy"})",
                              R"({"order_id":"ZO-605","reason":"OTHER","message":"items unavailable"})",
                              R"({"order_id":"ZO-606","reason":"OTHER","message":" busy"})",
                              R"({"order_id":"ZO-607"})",
                              R"({"order_id":"ZO-608"})",
                              R"({"status":"BUSY"})",
                              R"({"status":"OFFLINE"})",
                              R"({"item_id":"dish-9","in_stock":false})",
                          }));
  for (const auto& auth : sent("auth")) EXPECT_EQ(auth, "Bearer zk-1");
  for (const auto& r : zomato_.server.requests()) {
    EXPECT_EQ(r[boost::beast::http::field::content_type], "application/json");
  }
  // The logged path leaves out the base URL and its /pos/v1 suffix.
  EXPECT_TRUE(log.contains("debug [Zomato] POST /order/confirm"));
  EXPECT_TRUE(log.contains("info [Zomato] Accepted order ZO-601 with prep time 20 mins"));
  // The log shows the caller's own wording, not the code that was sent.
  EXPECT_TRUE(log.contains("info [Zomato] Rejected order ZO-603: Item Unavailable"));
  EXPECT_TRUE(log.contains("info [Zomato] Marked order ZO-607 as ready"));
  EXPECT_TRUE(log.contains("info [Zomato] Set outlet status to Busy"));
  EXPECT_TRUE(log.contains("info [Zomato] Set item dish-9 availability to false"));
}

// A reply with status 200 can still be a failure. The table fixes which codes are known, how the
// others are reported and which shapes of `data` are accepted: an object, an empty array or
// nothing at all.
TEST_F(PartnerClientTest, ARepliesSuccessFlagAndErrorDecideTheOutcome) {
  struct Case {
    const char* name;
    unsigned status;
    const char* body;
    const char* error;  // nullptr: success
    // One request in each case: neither a refusal in the body nor an unreadable reply is tried
    // again, not even a rate limit.
    std::size_t requests;
  };
  const Case cases[] = {
      {"success alone", 200, R"({"success":true})", nullptr, 1},
      {"success with an error beside it", 200, R"({"success":true,"error":{"code":"X","message":"y"}})", nullptr, 1},
      {"data as an empty array", 200, R"({"success":true,"data":[]})", nullptr, 1},
      {"failure without an error", 200, R"({"success":false})", "API error: status 400, message: UNKNOWN: Unknown error", 1},
      {"a known code", 200, R"({"success":false,"error":{"code":"ORDER_NOT_FOUND","message":"gone"}})",
       "Order not found: gone", 1},
      {"a known code in lower case", 200, R"({"success":false,"error":{"code":"order_not_found","message":"gone"}})",
       "API error: status 400, message: order_not_found: gone", 1},
      {"rate limited in the body: not waited for", 200,
       R"({"success":false,"error":{"code":"RATE_LIMITED","message":"x"}})", "Rate limited, retry after 60 seconds", 1},
      {"auth failed in the body", 200, R"({"success":false,"error":{"code":"AUTH_FAILED","message":"bad key"}})",
       "Authentication failed: bad key", 1},
      {"no success member", 200, R"({"data":{}})", "Internal error: Failed to parse response: missing field `success`", 1},
      {"data as a text", 200, R"({"success":true,"data":"ok"})", "Internal error: Failed to parse response: ", 1},
      {"data as a non-empty array", 200, R"({"success":true,"data":[1]})", "Internal error: Failed to parse response: ",
       1},
      {"a 401", 401, "bad token", "Authentication failed: bad token", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server and a new client per case, so that the request count and the breaker's failure
    // count both start from zero.
    StandInZomato zomato;
    zomato.answer_with({{c.status, c.body}});
    ZomatoClient z(zomato_api(), models::AggregatorCredentials{"k", std::nullopt, std::nullopt, std::nullopt},
                   AggregatorHttpClient(models::Platform::Zomato, {}, net::system_http_client(),
                                        commands::system_clock(), pauses_),
                   zomato.server.origin(), 20);
    auto done = z.mark_order_ready("ZO-1");
    EXPECT_EQ(zomato.server.requests().size(), c.requests);
    if (c.error == nullptr) {
      EXPECT_TRUE(done.ok()) << error_text(done.error());
    } else {
      ASSERT_FALSE(done.ok());
      // Compared by prefix because the parser's own wording follows "Failed to parse response: "
      // in some cases.
      EXPECT_TRUE(error_text(done.error()).starts_with(c.error)) << error_text(done.error());
      // The platform answered: a failure in the body leaves the breaker's count alone.
      const bool answered = c.status == 200 && std::string_view(c.error).find("parse") == std::string_view::npos;
      EXPECT_EQ(z.transport().breaker().failure_count(), answered ? 0u : 1u);
    }
  }
}

// Five replies are queued for five calls: a readable status, a success without data, a status in
// lower case, an outlet that is offline and a 401. Moving a call would pair it with the wrong
// reply.
TEST_F(PartnerClientTest, TheOutletStatusIsReadAndTheHealthCheckRenamesAnAuthenticationFailure) {
  tavolyn::testing::LogCapture log("tavolyn_lib::aggregator::zomato::client");
  auto c = client();
  zomato_.answer_with({{200, R"({"success":true,"data":{"status":"BUSY","updated_at":"2026-12-28T10:00:00Z"}})"},
                       {200, R"({"success":true})"},
                       {200, R"({"success":true,"data":{"status":"online"}})"},
                       {200, R"({"success":true,"data":{"status":"OFFLINE"}})"},
                       {401, "expired"}});
  auto busy = c.get_outlet_status();
  ASSERT_TRUE(busy.ok()) << error_text(busy.error());
  EXPECT_EQ(*busy, OutletStatus::Busy);
  EXPECT_TRUE(log.contains("debug [Zomato] Got outlet status: Busy"));
  EXPECT_EQ(error_text(c.get_outlet_status().error()), "Internal error: Success response missing data");
  // The status word is case-sensitive: "online" is refused as unparseable instead of being folded.
  EXPECT_TRUE(error_text(c.get_outlet_status().error()).starts_with("Internal error: Failed to parse response: "));
  auto healthy = c.health_check();
  ASSERT_TRUE(healthy.ok());
  // The outlet is OFFLINE in this reply, yet the check passes: it asks whether the platform can be
  // reached with this key, not whether the outlet is open.
  EXPECT_TRUE(*healthy);
  // The reply's own text, "expired", is replaced by the fixed wording of the health check.
  EXPECT_EQ(error_text(c.health_check().error()), "Authentication failed: Health check failed: invalid credentials");
  // The total of five shows that neither the unreadable status nor the 401 led to a second
  // attempt.
  EXPECT_EQ(zomato_.server.requests().size(), 5u);
  EXPECT_EQ(sent("target").back(), "GET /pos/v1/outlet/status");
  EXPECT_EQ(sent("body").back(), "");
}

TEST_F(PartnerClientTest, A503EveryTimeIsTriedFourTimesWithDoublingPauses) {
  auto c = client();
  // Exactly four failures are queued. A fifth attempt would get the server's default success and
  // turn the result into ok, so the assertions below would notice it.
  zomato_.answer_with({{503, "a"}, {503, "b"}, {503, "c"}, {503, "last"}});
  auto done = c.mark_order_picked("ZO-9");
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(error_text(done.error()), "API error: status 503, message: last");
  EXPECT_EQ(zomato_.server.requests().size(), 4u);
  // Three pauses lie between four attempts, doubling from 2000 to 4000 to 8000 milliseconds, and
  // none follows the last failure.
  EXPECT_EQ(pauses_.asked(), (std::vector<long>{2000, 4000, 8000}));
}

// The base URL is joined to the path without tidying: "/pos/v1/" and "/order/ready" give a double
// slash. Whether a client is enabled is shown here to depend on the key.
TEST_F(PartnerClientTest, TheBaseUrlIsUsedAsGivenAndAnEmptyKeyIsDisabled) {
  auto slash = client("k", "/pos/v1/");
  ASSERT_TRUE(slash.mark_order_ready("ZO-1").ok());
  EXPECT_EQ(sent("target").back(), "POST /pos/v1//order/ready");
  EXPECT_TRUE(client("k").is_enabled());
  EXPECT_FALSE(client("").is_enabled());
  EXPECT_EQ(client("").platform(), models::Platform::Zomato);
}

TEST_F(PartnerClientTest, SwiggySpeaksTheSameShapeInItsOwnWords) {
  tavolyn::testing::LogCapture log("tavolyn_lib::aggregator::swiggy::client");
  auto c = client("sk-1", "/v1", swiggy_api());
  // The platform comes from the API table; the transport underneath was built with the Zomato
  // label.
  EXPECT_EQ(c.platform(), models::Platform::Swiggy);
  ASSERT_TRUE(c.accept_order("SW-1").ok());
  ASSERT_TRUE(c.reject_order("SW-2", "Restaurant_Busy").ok());
  ASSERT_TRUE(c.reject_order("SW-3", "address_not_serviceable").ok());  // Zomato's phrase, not Swiggy's
  ASSERT_TRUE(c.set_outlet_status(OutletStatus::Open).ok());
  ASSERT_TRUE(c.update_item_stock("dish-2", true).ok());
  // Queued only now, so the five calls above have used the default success and these four replies
  // go to the four calls below.
  zomato_.answer_with({{200, R"({"success":true,"data":{"status":"INACTIVE"}})"},
                       {200, R"({"success":true,"data":{"status":"active"}})"},
                       {200, R"({"success":false,"error":{"code":"RATE_LIMIT_EXCEEDED","message":"x"}})"},
                       {200, R"({"success":false,"error":{"code":"RATE_LIMITED","message":"x"}})"}});
  EXPECT_EQ(*c.get_outlet_status(), OutletStatus::Closed);
  EXPECT_TRUE(error_text(c.get_outlet_status().error()).starts_with("Internal error: Failed to parse response: "));
  // Each platform has its own error codes: RATE_LIMIT_EXCEEDED is Swiggy's rate limit, while
  // RATE_LIMITED, which Zomato's client recognises, is here reported as a plain API error.
  EXPECT_EQ(error_text(c.mark_order_ready("SW-4").error()), "Rate limited, retry after 60 seconds");
  EXPECT_EQ(error_text(c.mark_order_picked("SW-5").error()), "API error: status 400, message: RATE_LIMITED: x");

  // Swiggy accepts at /order/accept where Zomato confirms, and it names the restaurant and the
  // stock in its paths where Zomato has the outlet and the availability.
  EXPECT_EQ(sent("target"), (std::vector<std::string>{
                                "POST /v1/order/accept", "POST /v1/order/reject", "POST /v1/order/reject",
                                "POST /v1/restaurant/status", "POST /v1/menu/item/stock", "GET /v1/restaurant/status",
                                "GET /v1/restaurant/status", "POST /v1/order/ready", "POST /v1/order/picked"}));
  const auto bodies = sent("body");
  // Compares the first five bodies, one for each call made before the replies were queued; the
  // later calls are covered by their targets.
  EXPECT_EQ(std::vector<std::string>(bodies.begin(), bodies.begin() + 5),
            (std::vector<std::string>{R"({"order_id":"SW-1","preparation_time":20})",
                                      R"({"order_id":"SW-2","reason":"RESTAURANT_BUSY"})",
                                      R"({"order_id":"SW-3","reason":"OTHER","message":"address_not_serviceable"})",
                                      R"({"status":"ACTIVE"})", R"({"item_id":"dish-2","in_stock":true})"}));
  for (const auto& auth : sent("auth")) EXPECT_EQ(auth, "Bearer sk-1");
  EXPECT_TRUE(log.contains("info [Swiggy] Accepted order SW-1 with prep time 20 mins"));
  EXPECT_TRUE(log.contains("debug [Swiggy] GET /restaurant/status"));
  EXPECT_TRUE(log.contains("debug [Swiggy] Got outlet status: Closed"));
}

// The whole text has to match a listed phrase, so "busy " and "We are closed today" give OTHER.
// The lists differ by platform: "restaurant_busy" is OTHER for Zomato but RESTAURANT_BUSY for
// Swiggy, and Swiggy knows "address not serviceable" with spaces but not with underscores.
TEST(PartnerRejectReason, PhrasesAreMatchedWholeAfterLowerCasing) {
  const std::pair<const char*, const char*> zomato[] = {
      {"ITEM_UNAVAILABLE", "ITEM_UNAVAILABLE"}, {"Items_Unavailable", "ITEM_UNAVAILABLE"}, {"Busy", "TOO_BUSY"},
      {"Restaurant Too Busy", "TOO_BUSY"}, {"restaurant_busy", "OTHER"}, {"CLOSING SOON", "CLOSING_SOON"},
      {"closing", "CLOSING_SOON"}, {"Too Large", "ORDER_TOO_LARGE"}, {"order_too_large", "ORDER_TOO_LARGE"},
      {"UNSERVICEABLE", "ADDRESS_NOT_SERVICEABLE"}, {"Address Not Serviceable", "ADDRESS_NOT_SERVICEABLE"},
      {"", "OTHER"}, {"busy ", "OTHER"}, {"We are closed today", "OTHER"},
  };
  for (const auto& [text, code] : zomato) EXPECT_EQ(zomato_reject_reason_from_text(text), code) << text;
  const std::pair<const char*, const char*> swiggy[] = {
      {"Restaurant_Busy", "RESTAURANT_BUSY"}, {"too_busy", "RESTAURANT_BUSY"},
      {"Area_Not_Serviceable", "DELIVERY_AREA_NOT_SERVICEABLE"},
      {"address not serviceable", "DELIVERY_AREA_NOT_SERVICEABLE"},
      {"address_not_serviceable", "OTHER"}, {"ITEM UNAVAILABLE", "ITEM_UNAVAILABLE"}, {"", "OTHER"},
  };
  for (const auto& [text, code] : swiggy) EXPECT_EQ(models::swiggy_rejection_reason_from_text(text), code) << text;
}


TEST_F(PartnerClientTest, UrbanPiperGetsOneOrderStatusCallPerStepAndItsLocationsCalls) {
  tavolyn::testing::LogCapture log("tavolyn_lib::aggregator::urbanpiper::client");
  auto c = urbanpiper("R-9:loc:7");
  // The location is what follows the first colon, so a later colon stays part of it: "R-9:loc:7"
  // gives "loc:7".
  EXPECT_EQ(c.location_ref_id(), "loc:7");
  // Both "success" and "ok" count as success for UrbanPiper.
  zomato_.answer_with({{200, R"({"status":"success"})"}, {200, R"({"status":"ok"})"}, {200, R"({"status":"ok"})"},
                       {200, R"({"status":"ok"})"}, {200, R"({"status":"ok"})"}, {200, R"({"status":"ok"})"},
                       {200, R"({"status":"ok"})"}, {200, R"({"status":"ok"})"}});
  ASSERT_TRUE(c.accept_order("UP-1").ok());
  ASSERT_TRUE(c.reject_order("UP-2", "Restaurant Too Busy").ok());
  ASSERT_TRUE(c.reject_order("UP-3", "customer request").ok());  // "customer requested" is the phrase
  ASSERT_TRUE(c.mark_order_ready("UP-4").ok());
  ASSERT_TRUE(c.mark_order_picked("UP-5").ok());
  ASSERT_TRUE(c.set_outlet_status(OutletStatus::Busy).ok());
  ASSERT_TRUE(c.update_item_stock("dish-3", false).ok());
  // The five order steps share one path and differ only in the new_status they send; outlet and
  // stock changes go to the location and items paths.
  EXPECT_EQ(sent("target"), (std::vector<std::string>{
                                "POST /external/api/v1/orders/status/", "POST /external/api/v1/orders/status/",
                                "POST /external/api/v1/orders/status/", "POST /external/api/v1/orders/status/",
                                "POST /external/api/v1/orders/status/", "POST /hub/api/v1/location/",
                                "POST /hub/api/v1/items/"}));
  // Order calls carry no location, the last two do. Busy is written as "paused", and an item going
  // out of stock becomes a "disable" action inside a list of one.
  EXPECT_EQ(sent("body"),
            (std::vector<std::string>{
                R"({"order_id":"UP-1","new_status":"Acknowledged","prep_time":20})",
                R"({"order_id":"UP-2","new_status":"Cancelled","reason":"TOO_BUSY"})",
                R"({"order_id":"UP-3","new_status":"Cancelled","reason":"OTHER","message":"customer request"})",
                R"({"order_id":"UP-4","new_status":"Food Ready"})", R"({"order_id":"UP-5","new_status":"Dispatched"})",
                R"({"location_ref_id":"loc:7","status":"paused"})",
                R"({"location_ref_id":"loc:7","item_action_list":[{"ref_id":"dish-3","action":"disable"}]})"}));
  // The header puts the secret before the key: secret "us" and key "uk" give "us:uk".
  for (const auto& auth : sent("auth")) EXPECT_EQ(auth, "Token us:uk");
  EXPECT_TRUE(log.contains("info [UrbanPiper] Marked order UP-5 as picked/dispatched"));
  EXPECT_TRUE(log.contains("info [UrbanPiper] Set outlet status to Busy"));
  EXPECT_TRUE(log.contains("debug [UrbanPiper] POST /hub/api/v1/items/"));
}

// UrbanPiper's outcome hangs on the `status` text, matched exactly, so "OK" is a failure. Without
// an error object the reply's top-level message is reported under the code UNKNOWN; without
// either, a fixed text is used.
TEST_F(PartnerClientTest, UrbanPipersReplyStatusAndErrorDecideTheOutcome) {
  struct Case {
    const char* name;
    const char* body;
    const char* error;  // nullptr: success
  };
  // The error may also come as an array, read by position as code, then message. An error object
  // lacking both yields empty strings, hence the message ": ". Unknown members are ignored, but a
  // repeated `status` makes the reply unreadable.
  const Case cases[] = {
      {"ok", R"({"status":"ok","whatever":[1,2]})", nullptr},
      {"OK in capitals", R"({"status":"OK"})", "API error: status 400, message: UNKNOWN: Unknown error"},
      {"a message without an error", R"({"status":"failed","message":"store offline"})",
       "API error: status 400, message: UNKNOWN: store offline"},
      {"an error code", R"({"status":"error","error":{"code":"order_not_found","message":"no such"}})",
       "Order not found: no such"},
      {"the error as an array", R"({"status":"error","error":["invalid_token","expired",null]})",
       "Authentication failed: expired"},
      {"an error without code or message", R"({"status":"error","error":{}})", "API error: status 400, message: : "},
      {"rate limited in the body: not waited for", R"({"status":"error","error":{"code":"rate_limit_exceeded"}})",
       "Rate limited, retry after 60 seconds"},
      {"no status", R"({"message":"hi"})", "Internal error: Failed to parse response: missing field `status`"},
      {"status twice", R"({"status":"ok","status":"ok"})", "Internal error: Failed to parse response: duplicate field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInZomato platform;
    platform.answer_with({{200, c.body}});
    // Built without a restaurant id, which is enough here because marking an order ready needs no
    // location.
    UrbanPiperClient up(models::AggregatorCredentials{"k", std::nullopt, std::nullopt, std::nullopt},
                        AggregatorHttpClient(models::Platform::UrbanPiper, {}, net::system_http_client(),
                                             commands::system_clock(), pauses_),
                        platform.server.origin(), 20);
    auto done = up.mark_order_ready("UP-1");
    EXPECT_EQ(platform.server.requests().size(), 1u);
    if (c.error == nullptr) {
      EXPECT_TRUE(done.ok()) << error_text(done.error());
    } else {
      ASSERT_FALSE(done.ok());
      EXPECT_TRUE(error_text(done.error()).starts_with(c.error)) << error_text(done.error());
    }
  }
}

// Outlet and stock calls are refused before a request goes out when there is no location; order
// calls work without one.
TEST_F(PartnerClientTest, UrbanPipersLocationCallsNeedALocation) {
  auto none = urbanpiper(std::nullopt);
  const std::string no_location = "Platform not configured: location_ref_id not configured for UrbanPiper";
  EXPECT_EQ(error_text(none.set_outlet_status(OutletStatus::Open).error()), no_location);
  EXPECT_EQ(error_text(none.get_outlet_status().error()), no_location);
  EXPECT_EQ(error_text(none.update_item_stock("d", true).error()), no_location);
  EXPECT_TRUE(zomato_.server.requests().empty());
  EXPECT_TRUE(*none.health_check());  // answered from the key alone
  // Without a location the health check sends nothing and reports whether there is a key, so an
  // empty key gives false, not an error.
  EXPECT_FALSE(*urbanpiper(std::nullopt, "").health_check());
  EXPECT_TRUE(zomato_.server.requests().empty());
  zomato_.answer_with({{200, R"({"status":"ok"})"}});
  ASSERT_TRUE(none.accept_order("UP-1").ok());  // the order calls need none

  auto plain = urbanpiper("loc-1");
  // "R-1:" yields a location that is present but empty, so the call is made instead of being
  // refused.
  auto empty = urbanpiper("R-1:");
  // One reply for each of the five calls below, in the same order, whichever of the two clients
  // makes the call.
  zomato_.answer_with({{200, R"({"status":"success","data":{"status":"paused","location_ref_id":"loc-1"}})"},
                       {200, R"({"status":"success"})"},
                       {200, R"({"status":"success","data":{"status":"PAUSED"}})"},
                       {401, "no"},
                       {200, R"({"status":"error","error":{"code":"unauthorized","message":"x"}})"}});
  EXPECT_EQ(*plain.get_outlet_status(), OutletStatus::Busy);
  EXPECT_EQ(error_text(empty.get_outlet_status().error()), "Internal error: Success response missing data");
  // A status in the wrong case is reported as missing data here, where Zomato's client calls it a
  // parse failure.
  EXPECT_EQ(error_text(plain.get_outlet_status().error()), "Internal error: Success response missing data");
  EXPECT_EQ(error_text(plain.health_check().error()), "Authentication failed: Health check failed: invalid credentials");
  // This time the refusal sits in the body of a 200 reply; the health check renames it just as it
  // did the 401 before.
  EXPECT_EQ(error_text(plain.health_check().error()), "Authentication failed: Health check failed: invalid credentials");
  const auto targets = sent("target");
  // Index 0 is the accept_order call made by the first client, so the location reads begin at 1.
  EXPECT_EQ(targets[1], "GET /hub/api/v1/location/loc-1/");
  // The empty location leaves two slashes in a row in the path.
  EXPECT_EQ(targets[2], "GET /hub/api/v1/location//");
}

// Near misses matter here: "customer request" is OTHER while "Customer Requested" matches, and
// "Too Busy" needs "restaurant" in front of it to become TOO_BUSY.
TEST(UrbanPiperCancelReason, PhrasesAreMatchedWholeAfterLowerCasing) {
  const std::pair<const char*, const char*> cases[] = {
      {"Kitchen Closed", "KITCHEN_CLOSED"}, {"WRONG DETAILS", "INCORRECT_DETAILS"}, {"No Rider", "RIDER_UNAVAILABLE"},
      {"Customer Requested", "CUSTOMER_REQUEST"}, {"customer request", "OTHER"}, {"Too Busy", "OTHER"},
      {"restaurant too busy", "TOO_BUSY"}, {" busy", "OTHER"}, {"", "OTHER"},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(urbanpiper_cancel_reason_from_text(text), code) << text;
  // Cut at the first colon. Text without a colon is the location itself, a trailing colon gives an
  // empty one, and no id gives no location; the location calls treat the last two differently.
  EXPECT_EQ(urbanpiper_location_of("A:B:C"), "B:C");
  EXPECT_EQ(urbanpiper_location_of("A:"), "");
  EXPECT_EQ(urbanpiper_location_of("plain"), "plain");
  EXPECT_EQ(urbanpiper_location_of(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tavolyn::aggregator
