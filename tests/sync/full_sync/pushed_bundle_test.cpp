#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/json.hpp"
#include "sync/full_sync/bundle.hpp"
#include "sync/full_sync/bundle_parts.hpp"

namespace tavolyn::sync::full_sync {
namespace {

// What a pushed body reads to: the bundle written again, or the answer the
// push would send.
std::string outcome(const Result<FullSyncBundle, json::BodyRejection>& r) {
  if (r.ok()) return serialize_full_sync_bundle(*r);
  return "refused " + std::to_string(r.error().status) + ": " + r.error().message + " | " + r.error().text;
}

// The six lists that a push always carries, `key` given `value`.
std::string body_with(std::string_view key, std::string_view value) {
  std::string out = R"({"terminalId":"T2","syncDate":"2026-03-01")";
  for (std::string_view list : {"orders", "orderItems", "kots", "kotItems", "payments", "creditNotes"}) {
    out += ",\"" + std::string(list) + "\":" + std::string(list == key ? value : "[]");
  }
  return out + "}";
}

// A pushed body read with every list apart answers as the one reading of
// the whole body: the same bundle, or the same refusal with the path and
// status of the whole reading, also when the fault lies inside a list read
// apart; what follows the bundle is ignored either way.
TEST(PushedBundleInParts, AnswersAsTheWholeReadingDoes) {
  FullSyncBundle b;
  b.terminal_id = "T2";
  b.sync_date = "2026-03-01";
  for (int i = 0; i < 3; ++i) {
    b.orders.push_back(models::Order{});
    b.orders.back().id = "o\"]}" + std::to_string(i);
    b.order_items.push_back(models::OrderItem{});
    b.order_items.back().id = "oi" + std::to_string(i);
    b.order_items.back().order_id = b.orders.back().id;
  }
  b.kots.push_back(models::SyncKot{});
  b.kots.back().id = "k1";
  const std::string whole = serialize_full_sync_bundle(b);
  // A long list is read in runs side by side: a fault in its last record.
  const std::string order = json::to_json(models::Order{});
  std::string bad_order = order;
  bad_order.replace(bad_order.find(R"("id":"")"), 7, R"("id":5)");
  const std::string bodies[] = {
      body_with("orders", "[" + order + "," + order + "," + order + "]"),
      body_with("orders", "[" + order + "," + order + "," + bad_order + "]"),
      whole,
      whole + "\n",
      whole + " trailing text the push never reads",
      whole.substr(0, whole.size() - 1),
      body_with("kots", R"([{"id":5}])"),
      body_with("kotItems", R"([{"id":"x"},])"),
      body_with("orders", R"([{"id":"a\u12"}])"),
      body_with("payments", R"({"id":"p"})"),
      body_with("orders", "[]") + R"(,"orders":[])",
      R"({"terminalId":"T2","orders":[]})",
  };
  for (const std::string& body : bodies) {
    EXPECT_EQ(outcome(read_pushed_full_sync_bundle_in_parts(body, 0)),
              outcome(json::read_request_body<FullSyncBundle>(body)))
        << body;
  }
  EXPECT_EQ(outcome(read_pushed_full_sync_bundle_in_parts(whole + " trailing", 0)), whole);
  EXPECT_EQ(outcome(read_pushed_full_sync_bundle_in_parts(body_with("kots", R"([{"id":5}])"), 0))
                .substr(0, std::string_view("refused 422: kots[0].id").size()),
            "refused 422: kots[0].id");
  EXPECT_EQ(outcome(read_pushed_full_sync_bundle_in_parts(bodies[1], 0))
                .substr(0, std::string_view("refused 422: orders[2].id").size()),
            "refused 422: orders[2].id");
}

}  // namespace
}  // namespace tavolyn::sync::full_sync
