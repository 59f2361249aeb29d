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

// A body nested deeper than any bundle is refused by both readers before
// either reads it: deep under a key that no record reads (which the reader
// only skips), deep in a list, a million deep; brackets inside a text count
// for nothing, and a bundle's own depth reads.
TEST(PushedBundleDepth, NestingBeyondABundlesDepthIsRefusedBeforeReading) {
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const std::string head = body_with("orders", "[]");
  const auto under_unknown_key = [&](std::size_t depth) {
    return head.substr(0, head.size() - 1) + R"(,"unknown":)" + nested(depth) + "}";
  };
  // The bundle's object is the first level.
  const std::string at_limit = under_unknown_key(kMaxBundleDepth - 1);
  const std::size_t refused_at = head.size() - 1 + std::string_view(R"(,"unknown":)").size() + kMaxBundleDepth - 1;
  const std::string where = " at line 1 column " + std::to_string(refused_at + 1);
  struct Case {
    const char* name;
    std::string body;
    std::string outcome;
  } cases[] = {
      {"one level beyond, under an unknown key", under_unknown_key(kMaxBundleDepth),
       "refused 400: recursion limit exceeded" + where +
           " | Failed to parse the request body as JSON: recursion limit exceeded" + where},
      {"a million levels", under_unknown_key(1'000'000),
       "refused 400: recursion limit exceeded" + where +
           " | Failed to parse the request body as JSON: recursion limit exceeded" + where},
      {"at the limit", at_limit, outcome(json::read_request_body<FullSyncBundle>(at_limit))},
      // An order of brackets and an escaped quote in its id: refused for
      // what it lacks (422), not for its depth (400).
      {"a text of brackets", body_with("orders", R"([{"id":")" + std::string(100, '[') + R"(\"[{"}])"),
       "refused 422: orders[0]: missing field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pushed = outcome(read_pushed_full_sync_bundle(c.body));
    EXPECT_EQ(pushed.substr(0, c.outcome.size()), c.outcome);
    const auto pulled = read_full_sync_bundle(c.body);
    if (c.outcome.starts_with("refused 400")) {
      ASSERT_FALSE(pulled.ok());
      EXPECT_EQ(pulled.error(), "recursion limit exceeded" + where);
    }
  }
  EXPECT_TRUE(outcome(read_pushed_full_sync_bundle(at_limit)).starts_with("{\"terminalId\":\"T2\""));
}

}  // namespace
}  // namespace tavolyn::sync::full_sync
