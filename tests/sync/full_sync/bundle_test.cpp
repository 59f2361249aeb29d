/*
 * Pins the exact text of the full-sync bundle, its import statistics and the push reply: what is
 * written, what reads back, and how a refusal is worded and placed. Bundles are compared by the
 * text they write again, not field by field. Input texts grow from kHead, which is left open for
 * more members, or from bundle_with, which swaps in one key's value. pull_reason and push_reason
 * turn a reading into a single string, so that tables of cases can hold successes and refusals
 * alike. Some tests walk the codec's own field list, so a list added to the bundle also moves the
 * counts and positions pinned here (55, 31, 58, 59).
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "sync/full_sync/bundle.hpp"
#include "sync/full_sync/bundle_parts.hpp"
#include "sync/full_sync/record_rules.hpp"

namespace tavolyn::sync::full_sync {
namespace {

using testing::reason;

// The closing brace is left off on purpose: a test appends "}" for the smallest bundle, or a comma
// and more members first. Appending one of these eight keys again makes a repeated key.
constexpr const char* kHead =
    R"({"terminalId":"T1","syncDate":"2026-03-01","orders":[],"orderItems":[],"kots":[],"kotItems":[],)"
    R"("payments":[],"creditNotes":[])";

// The eight keys that every bundle has, with `key` given `value` (in its
// place when it is one of them, else after them).
std::string bundle_with(std::string_view key, std::string_view value) {
  // The text is joined by hand rather than by a writer, because value may be broken JSON or of the
  // wrong kind. For key "kots" and value [7] the result holds "kots":[7] between orderItems and
  // kotItems; for "users" it follows creditNotes.
  std::string out = R"({"terminalId":"T1","syncDate":"2026-03-01")";
  bool placed = false;
  for (std::string_view list : {"orders", "orderItems", "kots", "kotItems", "payments", "creditNotes"}) {
    out += ",\"" + std::string(list) + "\":" + std::string(list == key ? value : "[]");
    // Stays true once any of the six names has matched; without it the key would be added a second
    // time at the end and the body would be refused as a duplicate instead of for the fault under
    // test.
    placed = placed || list == key;
  }
  if (!placed) out += ",\"" + std::string(key) + "\":" + std::string(value);
  return out + "}";
}

// Both strings match those in kHead, so that a bundle built from here can be compared with text
// that starts with kHead.
FullSyncBundle empty_bundle() {
  FullSyncBundle b;
  b.terminal_id = "T1";
  b.sync_date = "2026-03-01";
  return b;
}

json::Value parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  // A text that fails to parse marks the test as failed and gives a null value, so the caller
  // carries on without reading an absent result.
  return v.ok() ? *v : json::Value();
}

// Both writers give `expected`, and the text reads back to a bundle that
// writes it again.
void expect_bundle_text(const FullSyncBundle& b, const std::string& expected) {
  EXPECT_EQ(serialize_full_sync_bundle(b), expected);
  // The buffer starts with text in it to show that this writer appends and keeps what was there.
  std::string buffer = "already here|";
  ASSERT_TRUE(serialize_full_sync_bundle_to(buffer, b).ok());
  EXPECT_EQ(buffer, "already here|" + expected);
  std::ostringstream sink;
  json::write_json(sink, b);
  EXPECT_EQ(sink.str(), expected);
  auto back = read_full_sync_bundle(expected);
  ASSERT_TRUE(back.ok()) << back.error();
  // Writing the bundle read back and comparing texts covers the fields without an equality
  // operator on the bundle.
  EXPECT_EQ(serialize_full_sync_bundle(*back), expected);
}

std::string pull_reason(std::string_view text) {
  auto r = read_full_sync_bundle(text);
  // The expected strings in the tables carry no " at line L column C";
  // RefusalsNameTheirPlaceInTheText checks that part by comparing the raw error instead.
  return r.ok() ? "(read)" : reason(r.error());
}

// The reason a push body is refused with, path first; "(read)" when it reads.
std::string push_reason(std::string_view body) {
  auto r = read_pushed_full_sync_bundle(body);
  return r.ok() ? "(read)" : reason(r.error().message);
}

// ---- writing ----

TEST(BundleWriting, EmptyListsAfterTheFirstSixAndAbsentValuesAreLeftOut) {
  FullSyncBundle b = empty_bundle();
  expect_bundle_text(b, std::string(kHead) + "}");

  b.settings = SortedJson{parsed(R"({"tax_rate":5})")};
  // An engaged but empty master data is written as {}, unlike an empty list after the first six,
  // which is left out.
  b.master_data.emplace();
  expect_bundle_text(b, std::string(kHead) + R"(,"settings":{"tax_rate":5},"masterData":{}})");
}

TEST(BundleWriting, EachListStandsInItsPlace) {
  FullSyncBundle b = empty_bundle();
  models::PaymentRefund refund;
  refund.id = "r1";
  b.payment_refunds.push_back(refund);
  expect_bundle_text(b, std::string(kHead) + R"(,"paymentRefunds":[)" + json::to_json(refund) + "]}");

  b = empty_bundle();
  models::Customer customer;
  customer.id = "c1";
  b.customers.push_back(customer);
  expect_bundle_text(b, std::string(kHead) + R"(,"customers":[)" + json::to_json(customer) + "]}");

  // "settings" follows the last list before it that is written and precedes
  // the later lists.
  b = empty_bundle();
  // The price is given as 30 and expected as 30.0: a floating-point field keeps its decimal point
  // even for a whole number.
  models::SyncOrderItemAddon addon{"a1", "i1", "ad1", "Cheese", 30, "2026-03-01 12:00:00"};
  models::SyncAggregatorReconResult result;
  result.id = "rr1";
  b.order_item_addons.push_back(addon);
  b.aggregator_recon_results.push_back(result);
  // An empty array is still a present value for settings, so it is written, though an empty list
  // of records in the same bundle would not be.
  b.settings = SortedJson{parsed("[]")};
  b.master_data.emplace();
  (*b.master_data)["users"] = SortedJson{parsed(R"([{"username":"asha","id":"u1"}])")};
  expect_bundle_text(b, std::string(kHead) +
                            R"(,"settings":[],"orderItemAddons":[{"id":"a1","orderItemId":"i1","addonId":"ad1",)"
                            R"("addonName":"Cheese","price":30.0,"createdAt":"2026-03-01 12:00:00"}],)"
                            R"("aggregatorReconResults":[)" + json::to_json(result) +
                            R"(],"masterData":{"users":[{"id":"u1","username":"asha"}]}})");

  // Six lists always, every other list when it holds a record: all 55 then.
  FullSyncBundle full = empty_bundle();
  // The lambda is called at once with the codec's indices, and the comma fold runs its body for
  // one field after another, in declaration order.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          const auto& f = json::field_at<I>(json::Codec<FullSyncBundle>::spec.fields);
          auto& member = full.*(f.member);
          // Members that can take a default element get one, which makes those lists non-empty.
          // The two strings, settings and master data have no such call and stay as empty_bundle
          // left them.
          if constexpr (requires { member.emplace_back(); }) member.emplace_back();
        }(),
        ...);
  }(json::Codec<FullSyncBundle>::Indices{});
  json::Value tree = parsed(serialize_full_sync_bundle(full));
  std::vector<std::string> keys;
  // The parsed object keeps its members in the order of the text, so this compares the order of
  // the keys as well as their presence.
  for (const auto& m : tree.as_object()) keys.push_back(m.key);
  std::vector<std::string> declared(json::Codec<FullSyncBundle>::keys.begin(), json::Codec<FullSyncBundle>::keys.end());
  // Settings and master data were not set, so they are taken out of the declared keys. Of 59 keys,
  // 57 remain: the two strings and the 55 lists.
  declared.erase(std::find(declared.begin(), declared.end(), "settings"));
  declared.pop_back();  // masterData
  EXPECT_EQ(keys, declared);
}

TEST(BundleWriting, SettingsAndMasterDataObjectsAreWrittenInKeyOrder) {
  FullSyncBundle b = empty_bundle();
  // Built in any order, with a key given twice (its later value stands), at every depth.
  b.settings = SortedJson{parsed(R"({"zeta":1,"alpha":{"b":[{"y":1,"x":2}],"a":null},"Beta":true,"zeta":2})")};
  b.master_data.emplace();
  (*b.master_data)["tables"] = SortedJson{parsed(R"([{"name":"T1","id":"t1","capacity":4}])")};
  (*b.master_data)["categories"] = SortedJson{parsed(R"([])")};
  // Keys sort by byte, so "Beta" comes before "alpha", as capitals precede small letters. Objects
  // inside arrays are sorted too, while the elements of an array keep their order.
  const std::string expected = std::string(kHead) +
                               R"(,"settings":{"Beta":true,"alpha":{"a":null,"b":[{"x":2,"y":1}]},"zeta":2},)"
                               R"("masterData":{"categories":[],"tables":[{"capacity":4,"id":"t1","name":"T1"}]}})";
  EXPECT_EQ(serialize_full_sync_bundle(b), expected);
  // The appending writer is checked apart from the other one, since both have to sort.
  std::string buffer;
  ASSERT_TRUE(serialize_full_sync_bundle_to(buffer, b).ok());
  EXPECT_EQ(buffer, expected);
}

TEST(BundleWriting, NullSettingsReadAsAbsentAndAreThenLeftOut) {
  // Absent and a present null differ in memory: the one is left out, the other written.
  FullSyncBundle present_null = empty_bundle();
  // The optional is engaged and holds a JSON null, which is not the same as an optional without a
  // value.
  present_null.settings = SortedJson{json::Value()};
  EXPECT_EQ(serialize_full_sync_bundle(present_null), std::string(kHead) + R"(,"settings":null})");

  auto b = read_full_sync_bundle(std::string(kHead) + R"(,"settings":null,"masterData":null})");
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_FALSE(b->settings.has_value());
  EXPECT_FALSE(b->master_data.has_value());
  // Reading and writing again therefore drops both keys: a null does not survive the round trip.
  EXPECT_EQ(serialize_full_sync_bundle(*b), std::string(kHead) + "}");
}

// ---- reading the object ----

TEST(BundleReading, RequiredKeysDefaultsAndRepeats) {
  struct Case {
    std::string text;
    std::string result;
  };
  // Seven of the eight needed keys are here. The last case below puts creditNotes back by cutting
  // off the final brace, which shows that this key alone was what failed.
  const std::string no_credit_notes =
      R"({"terminalId":"T1","syncDate":"d","orders":[],"orderItems":[],"kots":[],"kotItems":[],"payments":[]})";
  // Order matters in these cases. A wrong kind or a repeat is reported as soon as it is met,
  // before missing keys are looked for, and of several missing keys the first declared is named:
  // the text without syncDate and kots reports syncDate. Keys match by exact spelling, so
  // "TerminalId" counts as unknown, and unknown keys are skipped even when repeated. Settings
  // given twice as null is still a repeat, so presence is tracked apart from the value.
  const Case cases[] = {
      {"{}", "missing field `terminalId`"},
      {no_credit_notes, "missing field `creditNotes`"},
      {R"({"terminalId":"T1","orders":[],"orderItems":[],"kotItems":[],"payments":[],"creditNotes":[]})",
       "missing field `syncDate`"},
      {R"({"TerminalId":"T1","terminal_id":"T1","syncDate":"d","orders":[],"orderItems":[],"kots":[],)"
       R"("kotItems":[],"payments":[],"creditNotes":[]})",
       "missing field `terminalId`"},
      {std::string(kHead) + R"(,"orders":[]})", "duplicate field `orders`"},
      {std::string(kHead) + R"(,"settings":null,"settings":null})", "duplicate field `settings`"},
      {std::string(kHead) + R"(,"masterData":{},"masterData":{}})", "duplicate field `masterData`"},
      {std::string(kHead) + R"(,"users":null})", "invalid type: null, expected a sequence"},
      {std::string(kHead) + R"(,"users":{}})", "invalid type: map, expected a sequence"},
      {std::string(kHead) + R"(,"masterData":[]})", "invalid type: sequence, expected a map"},
      {std::string(kHead) + R"(,"masterData":"x"})", "invalid type: string \"x\", expected a map"},
      {R"({"terminalId":7,"syncDate":"d"})", "invalid type: integer `7`, expected a string"},
      {R"({"terminalId":null})", "invalid type: null, expected a string"},
      {R"("bundle")", "invalid type: string \"bundle\", expected struct FullSyncBundle"},
      {"7", "invalid type: integer `7`, expected struct FullSyncBundle"},
      {std::string(kHead) + R"(,"newerTerminalKey":{"a":[[{"b":{}}],1,"x",null,true]},"newerTerminalKey":1})",
       "(read)"},
      {no_credit_notes.substr(0, no_credit_notes.size() - 1) + R"(,"creditNotes":[]})", "(read)"},
  };
  for (const auto& c : cases) EXPECT_EQ(pull_reason(c.text), c.result) << c.text;
}

TEST(BundleReading, AbsentListsAreEmptyAndJsonValuesAreKept) {
  // Inside master data a repeated name is no refusal, unlike a repeated key of the bundle:
  // "orders" is given as [1] and then [2], and the later value stands. Settings may be any JSON
  // value, here a bare number.
  auto b = read_full_sync_bundle(std::string(kHead) +
                                 R"(,"settings":5,"masterData":{"orders":[1],"categories":{"x":1},"orders":[2]}})");
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(b->terminal_id, "T1");
  EXPECT_TRUE(b->users.empty());
  EXPECT_TRUE(b->aggregator_recon_results.empty());
  ASSERT_TRUE(b->settings.has_value());
  EXPECT_EQ(json::to_string(b->settings->value), "5");
  ASSERT_TRUE(b->master_data.has_value());
  std::vector<std::string> tables;
  for (const auto& [k, v] : *b->master_data) tables.push_back(k + "=" + json::to_string(v.value));
  EXPECT_EQ(tables, (std::vector<std::string>{"categories={\"x\":1}", "orders=[2]"}));

  // Required means that the key is there, not that it has content: empty strings are accepted for
  // both.
  auto empty_id = read_full_sync_bundle(R"({"terminalId":"","syncDate":"","orders":[],"orderItems":[],)"
                                        R"("kots":[],"kotItems":[],"payments":[],"creditNotes":[]})");
  ASSERT_TRUE(empty_id.ok()) << empty_id.error();
  EXPECT_EQ(empty_id->terminal_id, "");
  EXPECT_FALSE(empty_id->settings.has_value());
}

TEST(BundleReading, KeysInAnyOrderGiveTheSameBundle) {
  FullSyncBundle b = empty_bundle();
  b.kots.push_back(models::SyncKot{});
  b.kots.back().id = "k1";
  b.users.push_back(models::SyncUser{});
  b.users.back().id = "u1";
  b.settings = SortedJson{parsed(R"({"a":1})")};
  b.master_data.emplace();
  const std::string text = serialize_full_sync_bundle(b);
  json::Value tree = parsed(text);
  // Reversing the members puts masterData first and terminalId last, so the reader cannot lean on
  // the written order.
  std::reverse(tree.as_object().begin(), tree.as_object().end());
  const std::string reversed = json::to_string(tree);
  // Without this check a reversal that changed nothing would let the test pass while proving
  // nothing.
  ASSERT_NE(reversed, text);
  auto back = read_full_sync_bundle(reversed);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(serialize_full_sync_bundle(*back), text);
}

// Where a refusal points: " at line L column C", lines from 1, columns the
// bytes of the line up to the character where reading stopped.
TEST(BundleReading, RefusalsNameTheirPlaceInTheText) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      // Missing: the bundle's closing brace.
      {"{\n}", "missing field `terminalId` at line 2 column 1"},
      // Repeated: just after the second key's name.
      {"{\"orders\":[],\n  \"orders\":[]}", "duplicate field `orders` at line 2 column 10"},
      // A value of the wrong kind: its last character.
      {"{\"terminalId\":1234}", "invalid type: integer `1234`, expected a string at line 1 column 18"},
      // An array or object of the wrong kind: the character before it opens.
      {R"({"terminalId":[]})", "invalid type: sequence, expected a string at line 1 column 14"},
      {R"({"terminalId": {"a":1}})", "invalid type: map, expected a string at line 1 column 15"},
      // A record's missing key: the record's closing brace.
      {"{\"terminalId\":\"T\",\"x\":1,\n\"kots\":[{\"id\":\"k\"}]}", "missing field `orderId` at line 2 column 18"},
      // Inside a record of a list.
      {std::string(kHead).substr(0, 43) + "\n" + R"("orders":[],"kots":[{"id":5}]})",
       "invalid type: integer `5`, expected a string at line 2 column 27"},
  };
  for (const auto& c : cases) {
    auto r = read_full_sync_bundle(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    // The raw message is compared, not its reason, because the place at its end is what is tested.
    EXPECT_EQ(r.error(), c.message) << c.text;
  }
}

TEST(BundleReading, NestingStopsAtTheBundlesDepth) {
  // The bundle's object is the first level, so "settings" may hold 15 more,
  // far short of the JSON reader's own limit.
  auto nested = [](std::size_t depth) {
    // Builds arrays nested depth deep with nothing in the innermost, so only the nesting can cause
    // a refusal.
    return std::string(kHead) + R"(,"settings":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  // These two calls stand on either side of the limit: one level is spent on the bundle's object,
  // so one array fewer than the limit still fits and one as many as the limit does not.
  EXPECT_EQ(pull_reason(nested(kMaxBundleDepth - 1)), "(read)");
  EXPECT_EQ(pull_reason(nested(kMaxBundleDepth)), "recursion limit exceeded");
  EXPECT_EQ(pull_reason(nested(json::TextReader::kMaxDepth)), "recursion limit exceeded");
}

// ---- a large bundle read in parts ----

// What a text reads to, by the whole reading and in parts (every list apart):
// the bundle written again, or the message.
std::string outcome(const Result<FullSyncBundle>& r) {
  // The message keeps its line and column, so reading in parts has to report the same place as the
  // whole reading, not just the same fault.
  return r.ok() ? serialize_full_sync_bundle(*r) : "refused: " + r.error();
}

TEST(BundleInParts, ReadsEveryTextAsTheWholeReadingDoes) {
  FullSyncBundle b = empty_bundle();
  for (int i = 0; i < 3; ++i) {
    b.orders.push_back(models::Order{});
    // A quote and closing brackets inside an id look like the end of a list to a scan that does
    // not follow strings and escapes; the backslash in the item ids below tests the escape itself.
    b.orders.back().id = "o\"]}" + std::to_string(i);
    b.order_items.push_back(models::OrderItem{});
    b.order_items.back().id = "oi\\" + std::to_string(i);
    b.order_items.back().order_id = b.orders.back().id;
  }
  b.kots.push_back(models::SyncKot{});
  b.kots.back().id = "k1";
  b.users.push_back(models::SyncUser{});
  b.users.back().id = "u1";
  // This "orders" lies within settings and is not the bundle's list, so looking for the name at
  // any depth would find the wrong one.
  b.settings = SortedJson{parsed(R"({"orders":[1]})")};
  const std::string whole = serialize_full_sync_bundle(b);
  const std::string lists_last = R"({"terminalId":"T1","syncDate":"d","creditNotes":[],"payments":[],)"
                                 R"("kotItems":[],"kots":[{"id":"k1","orderId":"o1","kotNumber":"K-1",)"
                                 R"("station":"kitchen","status":"pending"}],"orderItems":[],"orders":[]})";
  const std::string texts[] = {
      whole,
      lists_last,
      " \n" + whole + "\n ",
      // A list named twice, also under an escape.
      std::string(kHead) + R"(,"orders":[]})",
      std::string(kHead) + R"(,"order\u0073":[]})",
      // A fault inside a list, inside the rest, and between the two.
      bundle_with("kots", R"([{"id":5}])"),
      bundle_with("orderItems", R"([{"id":"x"},])"),
      bundle_with("orders", R"([{"id":"a\u12"}])"),
      bundle_with("orders", "[\"\x01\"]"),
      bundle_with("orders", "[\"\xff\"]"),
      bundle_with("users", R"({"id":"u"})"),
      bundle_with("orders", "[]").substr(1),
      whole.substr(0, whole.size() - 1),
      whole + ",",
      R"({"terminalId":"T1","orders":[]})",
      // Nesting as deep as a bundle may, in a list and under an unknown key.
      bundle_with("kots", "[" + std::string(14, '[') + std::string(14, ']') + "]"),
      bundle_with("kots", R"([{"id":"k","deeper":)" + std::string(12, '[') + std::string(12, ']') + "}]"),
  };
  for (const std::string& text : texts) {
    // The whole reading is the reference, so no expected text is spelled out; a case passes
    // whether both readings accept it or both refuse it alike.
    EXPECT_EQ(outcome(read_full_sync_bundle_in_parts(text, 0)), outcome(json::from_json<FullSyncBundle>(text)))
        << text;
  }
  // The loop would also be content if both readings refused this text, so its successful reading
  // is checked on its own.
  EXPECT_EQ(outcome(read_full_sync_bundle_in_parts(whole, 0)), whole);
}

// ---- the push: path before the message, and the answer's status ----

TEST(PushedBundle, RefusalsCarryThePathToTheFailingValue) {
  models::SyncStockMovement movement{};
  std::string good = json::to_json(movement);
  std::string bad = good;
  // The 14 bytes replaced are "quantity":0.0 as a default movement is written, and only the number
  // becomes a string, so the rest of the record stays valid.
  bad.replace(bad.find(R"("quantity":0.0)"), 14, R"("quantity":"5")");
  struct Case {
    std::string body;
    std::string result;  // path and reason
  };
  // Indices in a path count from 0, so the bad record after three good ones is stockMovements[3].
  // For a missing key the path ends at the record that lacks it, and at the top level, where there
  // is no step to name, the message stands alone.
  const Case cases[] = {
      {std::string(kHead) + R"(,"stockMovements":[)" + good + "," + good + "," + good + "," + bad + "]}",
       R"(stockMovements[3].quantity: invalid type: string "5", expected f64)"},
      {std::string(kHead) + R"(,"stockMovements":[)" + good + R"(,{"id":"m"}]})",
       "stockMovements[1]: missing field `stockItemId`"},
      {bundle_with("kots", R"([{"id":"k","id":"k"}])"), "kots[0]: duplicate field `id`"},
      {std::string(kHead) + R"(,"users":null})", "users: invalid type: null, expected a sequence"},
      {std::string(kHead) + R"(,"masterData":{"users":[1,}})", "masterData.users[1]: expected value"},
      {"{}", "missing field `terminalId`"},
      {std::string(kHead) + R"(,"orders":[]})", "duplicate field `orders`"},
      {"[1]", "[0]: invalid type: integer `1`, expected a string"},
      // Failing inside a key or between members: that step is "?", and a
      // path of nothing else is left out.
      {bundle_with("kots", R"([{"id":"k" "kotId":"x"}])"), "kots[0].?: expected `,` or `}`"},
      {bundle_with("kots", R"([{"id":"k",7:1}])"), "kots[0].?: key must be a string"},
      {bundle_with("kots", R"([{"id":"k","newer" 1}])"), "kots[0].newer: expected `:`"},
      {R"({"terminalId":"T1",})", "trailing comma"},
  };
  for (const auto& c : cases) EXPECT_EQ(push_reason(c.body), c.result) << c.body;

  // The pull reads the same text without a path.
  EXPECT_EQ(pull_reason(cases[0].body), R"(invalid type: string "5", expected f64)");
}

TEST(PushedBundle, DataFaultsAnswer422AndBrokenJson400) {
  auto data = read_pushed_full_sync_bundle(bundle_with("kots", R"([{"version":"1"}])"));
  ASSERT_FALSE(data.ok());
  // The body is well-formed JSON with a string where a number belongs, which gives 422; the
  // trailing comma further down breaks the syntax itself and gives 400.
  EXPECT_EQ(data.error().status, 422);
  // The answer's text puts a fixed sentence before the path, while push_reason reads the message
  // field, which starts with the path.
  EXPECT_EQ(reason(data.error().text),
            R"(Failed to deserialize the JSON body into the target type: kots[0].version: )"
            R"(invalid type: string "1", expected i32)");
  auto broken = read_pushed_full_sync_bundle(bundle_with("kots", R"([{"version":1,}])"));
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().status, 400);
  EXPECT_NE(broken.error().text.find("trailing comma"), std::string::npos) << broken.error().text;
}

// One list of records in the bundle, as its declaration names it.
struct ListShape {
  std::string key;
  // The wording that a refusal uses after "expected", taken from the element's codec.
  std::string element_name;
  std::string first_key;
  std::size_t element_fields;
};

// Every list of the bundle whose elements are records, in key order. Only
// the shapes are gathered per list; the checks run once over them, so that
// this unit does not repeat them for each of the 55 lists.
std::vector<ListShape> record_lists() {
  using C = json::Codec<FullSyncBundle>;
  std::vector<ListShape> lists;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          using T = typename C::template FieldAt<I>::value_type;
          // A string also has a value_type and is ruled out by name. The optionals for settings
          // and master data have one too, but what they hold is no record, so they fall out at the
          // last condition.
          if constexpr (requires { typename T::value_type; } && !std::is_same_v<T, std::string> &&
                        json::Record<typename T::value_type>) {
            using E = typename T::value_type;
            lists.push_back({std::string(json::field_at<I>(C::spec.fields).key), json::Codec<E>::expected(),
                             std::string(json::Codec<E>::keys[0]), json::Codec<E>::N});
          }
        }(),
        ...);
  }(typename C::Indices{});
  return lists;
}

// Every list of the bundle, from its declaration: its element reader is the
// one named by the list, and a failure inside it is placed under the list.
TEST(PushedBundle, EveryListReadsItsOwnRecord) {
  const auto lists = record_lists();
  // Pins the number of lists, so that a change to the filter above cannot quietly shrink what the
  // loop covers.
  EXPECT_EQ(lists.size(), 55u);
  for (const auto& [key, element_name, first_key, element_fields] : lists) {
    // Adds the list's key to any failure below, since the same checks run for all the lists.
    SCOPED_TRACE(key);
    auto body = [&](std::string_view value) { return bundle_with(key, value); };
    EXPECT_EQ(push_reason(body("[7]")), key + "[0]: invalid type: integer `7`, expected " + element_name);
    // An inner array is taken as the array form of a record, so an empty one fails on its length
    // and not on its kind.
    EXPECT_EQ(push_reason(body("[[]]")), key + "[0]: invalid length 0, expected " + element_name + " with " +
                                             std::to_string(element_fields) + " elements");
    // Only the path is compared, because the message after it depends on the type of the record's
    // first field. For kots and id the prefix "kots[0].id:" is 4 + 5 + 2 = 11 bytes, the 5 being
    // "[0]." and the colon.
    EXPECT_EQ(push_reason(body("[{\"" + first_key + "\":[]}]")).substr(0, key.size() + 5 + first_key.size()),
              key + "[0]." + first_key + ":");
    EXPECT_EQ(push_reason(body("null")), key + ": invalid type: null, expected a sequence");
    EXPECT_EQ(push_reason(body("[]")), "(read)");
  }
}

// ---- the array form of the bundle ----

TEST(BundleArrayForm, TheFirstEightValuesAreNeeded) {
  // In array form a value's position stands for its key: terminalId, syncDate and then the six
  // needed lists. The closing bracket is left off so that more values can follow.
  const std::string eight = R"(["T1","2026-03-01",[],[],[],[],[],[])";
  auto b = read_full_sync_bundle(eight + "]");
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(serialize_full_sync_bundle(*b), std::string(kHead) + "}");
  EXPECT_EQ(pull_reason(R"(["T1","2026-03-01",[],[],[],[],[]])"),
            "invalid length 7, expected struct FullSyncBundle with 59 elements");
  EXPECT_EQ(pull_reason("[]"), "invalid length 0, expected struct FullSyncBundle with 59 elements");

  // Up to "settings" (the 32nd value), null there, then a master data that is no object.
  std::string to_settings = eight;
  // Fills positions 8 to 30 with empty lists, so the next value appended falls on position 31,
  // which is settings.
  for (int i = 8; i < 31; ++i) to_settings += ",[]";
  auto with_null = read_full_sync_bundle(to_settings + ",null]");
  ASSERT_TRUE(with_null.ok()) << with_null.error();
  EXPECT_FALSE(with_null->settings.has_value());
  std::string to_master = to_settings + ",{\"a\":1}";
  // Settings took position 31, so positions 32 to 57 are filled here and master data comes last,
  // at 58.
  for (int i = 32; i < 58; ++i) to_master += ",[]";
  auto whole = read_full_sync_bundle(to_master + ",{}]");
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(serialize_full_sync_bundle(*whole), std::string(kHead) + R"(,"settings":{"a":1},"masterData":{}})");
  EXPECT_EQ(pull_reason(to_master + ",[]]"), "invalid type: sequence, expected a map");
  // A 60th value is refused, whereas an unknown key in the object form is skipped.
  EXPECT_EQ(pull_reason(to_master + ",{},[]]"), "trailing characters");
  EXPECT_EQ(pull_reason(eight + ",null]"), "invalid type: null, expected a sequence");
}

TEST(BundleArrayForm, EachRecordChoosesItsOwnForm) {
  // Two of the three fields are needed to tell the grants apart; the third is an optional left
  // empty, which the array form below spells as null.
  models::SyncRolePermission grant{"role_owner", "perm_a", std::nullopt};
  const std::string object = json::to_json(grant);
  const std::string text =
      R"(["T1","2026-03-01",[],[],[],[],[],[],[],[],[)" + object + R"(,["role_owner","perm_b",null]]])";
  auto b = read_full_sync_bundle(text);
  ASSERT_TRUE(b.ok()) << b.error();
  ASSERT_EQ(b->role_permissions.size(), 2u);
  EXPECT_EQ(b->role_permissions[0].permission_id, "perm_a");
  EXPECT_EQ(b->role_permissions[1].permission_id, "perm_b");
  // The path has numbers alone because an array form has no key to name: 10 is the position of the
  // role permissions in the bundle, and 1 the second grant in that list.
  EXPECT_EQ(push_reason(R"(["T1","2026-03-01",[],[],[],[],[],[],[],[],[)" + object + R"(,["r"]]])"),
            "[10][1]: invalid length 1, expected struct SyncRolePermission with 3 elements");
}

TEST(BundleKeys, KeysMatchTheirPositionsExactly) {
  for (std::size_t i = 0; i < json::Codec<FullSyncBundle>::N; ++i) {
    // The keys are taken from the codec, so this ties the name lookup to the declared order, which
    // the array form also relies on.
    EXPECT_EQ(full_sync_bundle_field_from_str(json::Codec<FullSyncBundle>::keys[i]), i);
  }
  EXPECT_EQ(full_sync_bundle_field_from_str("terminalId"), 0u);
  EXPECT_EQ(full_sync_bundle_field_from_str("settings"), 31u);
  EXPECT_EQ(full_sync_bundle_field_from_str("masterData"), 58u);
  for (const char* other : {"TerminalId", "terminal_id", "", "masterdata", "orders "}) {
    // An unknown name gives 59, one past the last position, and not an error. A change of case or
    // a trailing space is enough to make a name unknown.
    EXPECT_EQ(full_sync_bundle_field_from_str(other), 59u) << other;
  }
  EXPECT_EQ(import_stats_field_from_str("orders"), 0u);
  EXPECT_EQ(import_stats_field_from_str("paymentsReconciled"), 28u);
  EXPECT_EQ(import_stats_field_from_str("settingsUpdated"), 29u);
  // The statistics have 30 keys, at positions 0 to 29, so 30 means unknown: paymentRefunds is a
  // list of the bundle but has no count here.
  EXPECT_EQ(import_stats_field_from_str("paymentRefunds"), 30u);
}

// ---- import statistics and the push reply ----

constexpr const char* kZeroStats =
    R"({"orders":0,"orderItems":0,"kots":0,"kotItems":0,"payments":0,"creditNotes":0,"users":0,)"
    R"("rolePermissions":0,"aggregatorOrders":0,"auditLogs":0,"zReports":0,"reservations":0,"waitlist":0,)"
    R"("orderTaxBreakdowns":0,"creditNoteTaxBreakdowns":0,"paymentRefundTaxBreakdowns":0,)"
    R"("zReportTaxBreakdowns":0,"creditTransactions":0,"categories":0,"menuItems":0,"suppliers":0,)"
    R"("stockItems":0,"stockMovements":0,"purchaseOrders":0,"purchaseOrderItems":0,"stockAlerts":0,)"
    R"("barWastageRecords":0,"customers":0,"paymentsReconciled":0,"settingsUpdated":false})";

TEST(PushReply, EveryKeyIsAlwaysWritten) {
  EXPECT_EQ(serialize_import_stats(ImportStats{}), kZeroStats);
  std::string buffer;
  ASSERT_TRUE(serialize_import_stats_to(buffer, ImportStats{}).ok());
  EXPECT_EQ(buffer, kZeroStats);

  ImportStats stats;
  // The largest unsigned 64-bit number, 2^64 - 1, has to keep all its digits in both directions;
  // passing through a double would round it.
  stats.orders = 18446744073709551615ull;
  stats.payments_reconciled = 2;
  stats.settings_updated = true;
  const std::string text = serialize_import_stats(stats);
  // The first 31 bytes are the 10 of {"orders": followed by 20 digits and the comma.
  EXPECT_EQ(text.substr(0, 31), R"({"orders":18446744073709551615,)");
  EXPECT_NE(text.find(R"("paymentsReconciled":2,"settingsUpdated":true})"), std::string::npos);
  auto back = read_import_stats(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(serialize_import_stats(*back), text);

  std::string reply;
  ASSERT_TRUE(serialize_push_response(reply, push_accepted(stats)).ok());
  EXPECT_EQ(reply, R"({"success":true,"message":"Import successful","stats":)" + text + "}");
}

// A refused push still carries statistics, all zero, which the pushing
// terminal's reader takes; a null there is what it would refuse.
TEST(PushReply, RefusalsCarryTheZeroStatistics) {
  std::string reply;
  ASSERT_TRUE(
      serialize_push_response(reply, push_refused("Unauthorized: invalid or missing sync auth token")).ok());
  EXPECT_EQ(reply,
            R"({"success":false,"message":"Unauthorized: invalid or missing sync auth token","stats":)" +
                std::string(kZeroStats) + "}");
  auto read = read_push_response(reply);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_FALSE(read->success);
  // Shows that the zeros come back as a full set of statistics, so a refused push can be read by
  // the same reader as an accepted one.
  EXPECT_EQ(serialize_import_stats(read->stats), kZeroStats);

  auto with_null = read_push_response(R"({"success":false,"message":"Import failed: x","stats":null})");
  ASSERT_FALSE(with_null.ok());
  EXPECT_EQ(reason(with_null.error()), "invalid type: null, expected struct ImportStats");
}

TEST(PushReply, ReadingRules) {
  struct Case {
    std::string text;
    std::string result;
  };
  // The six counts that a reply must carry, with different numbers so that a swapped pair would
  // show. The others may be absent.
  const std::string six = R"({"orders":1,"orderItems":2,"kots":3,"kotItems":4,"payments":5,"creditNotes":6})";
  // A negative number is an integer out of range, hence "invalid value", while 2.5 is of the wrong
  // kind, hence "invalid type". The array form follows the same rule as the object: the first six
  // counts are enough.
  const Case stats_cases[] = {
      {six, "(read)"},
      {R"({"orders":1,"orderItems":2,"kotItems":4,"payments":5,"creditNotes":6})", "missing field `kots`"},
      {R"({"orders":1,"orderItems":2,"kots":3,"kotItems":4,"payments":5,"users":1})", "missing field `creditNotes`"},
      {six.substr(0, six.size() - 1) + R"(,"fromTheFuture":{"x":[1]}})", "(read)"},
      {six.substr(0, six.size() - 1) + R"(,"users":-1})", "invalid value: integer `-1`, expected u64"},
      {six.substr(0, six.size() - 1) + R"(,"users":2.5})", "invalid type: floating point `2.5`, expected u64"},
      {"[1,2,3,4,5,6]", "(read)"},
      {"[1,2,3,4,5]", "invalid length 5, expected struct ImportStats with 30 elements"},
      {R"("stats")", "invalid type: string \"stats\", expected struct ImportStats"},
  };
  for (const auto& c : stats_cases) {
    auto r = read_import_stats(c.text);
    EXPECT_EQ(r.ok() ? "(read)" : reason(r.error()), c.result) << c.text;
  }
  auto six_read = read_import_stats(six);
  ASSERT_TRUE(six_read.ok());
  EXPECT_EQ(six_read->credit_notes, 6u);
  // Counts that the text does not mention read as zero, and the flag as false.
  EXPECT_EQ(six_read->users, 0u);
  EXPECT_FALSE(six_read->settings_updated);

  // All three members are needed in both forms. A repeat is reported when it is met, so the text
  // with success twice does not get as far as its missing message.
  const Case reply_cases[] = {
      {R"({"success":true,"message":"Import successful","stats":)" + six + R"(,"extra":[]})", "(read)"},
      {R"({"success":false,"message":"Import failed: x"})", "missing field `stats`"},
      {R"({"message":"m","stats":)" + six + "}", "missing field `success`"},
      {R"({"success":true,"stats":)" + six + "}", "missing field `message`"},
      {R"({"success":true,"success":true})", "duplicate field `success`"},
      {R"([true,"m",)" + six + "]", "(read)"},
      {R"([true,"m"])", "invalid length 2, expected struct PushResponse with 3 elements"},
      {"null", "invalid type: null, expected struct PushResponse"},
  };
  for (const auto& c : reply_cases) {
    auto r = read_push_response(c.text);
    EXPECT_EQ(r.ok() ? "(read)" : reason(r.error()), c.result) << c.text;
  }
}

}  // namespace
}  // namespace tavolyn::sync::full_sync
