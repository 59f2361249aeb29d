/*
 * Pins the JSON form of Kot and KotItem records: which keys are written, in what order, and which
 * inputs the reader refuses with which message. Sample builders fill a record, a hand-written text
 * states the JSON expected for it, and shared checks compare the two, mostly in both directions.
 * The reading rules then vary such a text by key, by value and by array length. Plain records,
 * full sync rows and command results are tested apart because they treat absent values
 * differently: a plain record may omit a key where its sync row writes null.
 */
#include <gtest/gtest.h>

#include "models/kots/kot.hpp"
#include "models/kots/results.hpp"
#include "models/record_checks.hpp"

namespace tavolyn::models::testing {
namespace {

// Sets just the fields that need a value and leaves the rest at their defaults, so the expected
// texts also check those defaults: variantName and notes come out as null, cancelledQty as 0.
// Changing a value here means changing kKotItemHead or kKotItemTail as well.
KotItem sample_kot_item() {
  KotItem i;
  i.id = "ki1";
  i.kot_id = "k1";
  i.order_item_id = "i1";
  i.item_name = "Dal Makhani";
  i.quantity = 2;
  i.status = "pending";
  i.created_at = "2026-03-01 12:02:00";
  return i;
}

// Adjacent raw literals join into one string. The head stops after the comma behind status,
// because allergens, when present, is written between status and createdAt.
constexpr const char* kKotItemHead =
    R"({"id":"ki1","kotId":"k1","orderItemId":"i1","itemName":"Dal Makhani","variantName":null,"quantity":2,)"
    R"("cancelledQty":0,"notes":null,"status":"pending",)";
// Holds the last key and the closing brace, so a key that follows createdAt can't be added through
// kot_item_text.
constexpr const char* kKotItemTail = R"("createdAt":"2026-03-01 12:02:00"})";

// The argument is pasted in unchanged, so it has to be a whole key and value with its trailing
// comma, as in "allergens":["nuts"], or the joined text is not valid JSON.
std::string kot_item_text(std::string_view allergens = "") {
  return std::string(kKotItemHead) + std::string(allergens) + kKotItemTail;
}

// Three states have to survive a round trip. An unset optional leaves the key out, an empty list
// writes [], and a filled list keeps its order. Folding the empty list into the unset state would
// lose the difference between "nothing recorded" and "recorded as none".
TEST(KotItemRecord, AbsentEmptyAndListedAllergensStayApart) {
  KotItem i = sample_kot_item();
  expect_written_and_read_back(i, kot_item_text());
  i.allergens = std::vector<std::string>{};
  expect_written_and_read_back(i, kot_item_text(R"("allergens":[],)"));
  i.allergens = std::vector<std::string>{"nuts", "dairy"};
  expect_written_and_read_back(i, kot_item_text(R"("allergens":["nuts","dairy"],)"));
}

// In the rule tables, required names the keys that can't be left out, values pairs a key and its
// replacement JSON with the expected message, and lengths does the same for the record given as an
// array of that many elements. The text "(read)" stands for input that is accepted.
TEST(KotItemRecord, ReadingRules) {
  // The length cases follow from the field order. With 6 elements the next field is cancelledQty,
  // which falls back to its default, so the error is raised one place later at notes and reports
  // 7. With 10 elements createdAt is absent and has no default, hence 10. With 11 just addonNames
  // is left, which may be absent. For quantity, 2147483648 is one above the largest 32-bit signed
  // value, while -1 is accepted because the reader checks the type's range and not the sign.
  expect_read_rules<KotItem>(
      kot_item_text(R"("allergens":["nuts"],)"),
      {.required = {"id", "kotId", "orderItemId", "itemName", "quantity", "status", "createdAt"},
       .values = {{"allergens", "null", "(read)"},
                  {"allergens", R"("[\"nuts\"]")", R"(invalid type: string "[\"nuts\"]", expected a sequence)"},
                  {"allergens", "[1]", "invalid type: integer `1`, expected a string"},
                  {"quantity", "2147483648", "invalid value: integer `2147483648`, expected i32"},
                  {"quantity", "-1", "(read)"}},
       .lengths = {{6, "invalid length 7, expected struct KotItem with 12 elements"},
                   {10, "invalid length 10, expected struct KotItem with 12 elements"},
                   {11, "(read)"},
                   {12, "(read)"},
                   {13, "trailing characters"}}});
  // The key is left out of the required list above, and this shows what takes its place: the read
  // succeeds and yields 0.
  auto read = json::from_json<KotItem>(without_key(kot_item_text(), "cancelledQty"));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->cancelled_qty, 0);
  // With two required keys gone, the error names the one that comes first in field order, kotId
  // before status.
  EXPECT_EQ(payload_error<KotItem>(without_key(without_key(kot_item_text(), "kotId"), "status")),
            "missing field `kotId`");
}

// Unlike allergens, addonNames comes after createdAt and closes the object.
TEST(KotItemRecord, AddOnNamesOnlyWhenTheLineHasSome) {
  KotItem i = sample_kot_item();
  i.addon_names = std::vector<std::string>{"Extra Butter", "Garlic"};
  // The text is assembled from the head alone, because kKotItemTail already ends the object and
  // would leave no room for the extra key.
  expect_written_and_read_back(i, std::string(kKotItemHead) + R"("createdAt":"2026-03-01 12:02:00",)" +
                                      R"("addonNames":["Extra Butter","Garlic"]})");
  // The opposite direction: a text without the key must read as an unset optional and not as an
  // empty list.
  auto read = json::from_json<KotItem>(kot_item_text());
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_FALSE(read->addon_names.has_value());
}

// Converting to a value tree sorts the keys by their bytes, while direct writing keeps field
// order. The same record therefore has two texts: cancelledQty stands before createdAt here, since
// "a" sorts before "r", but far from it in kKotItemHead.
TEST(KotItemRecord, TreeListsKeysInByteOrder) {
  KotItem i = sample_kot_item();
  i.allergens = std::vector<std::string>{"soy"};
  EXPECT_EQ(json::to_string(json::to_value(i)),
            R"({"allergens":["soy"],"cancelledQty":0,"createdAt":"2026-03-01 12:02:00","id":"ki1",)"
            R"("itemName":"Dal Makhani","kotId":"k1","notes":null,"orderItemId":"i1","quantity":2,)"
            R"("status":"pending","variantName":null})");
}

// Leaves the optionals unset and items empty, which makes it the smallest Kot the tests write. The
// values match kBareKot one by one.
Kot sample_kot() {
  Kot k;
  k.id = "k1";
  k.order_id = "o1";
  k.kot_number = "K-7";
  k.station = "kitchen";
  k.status = "pending";
  k.priority = "normal";
  k.version = 1;
  k.created_at = "2026-03-01 12:02:00";
  return k;
}

// Has 12 of the 24 keys a full Kot can carry. Two kinds of optional show up here: printedAt and
// terminalId are written as null when unset, whereas captainId, readyAt, tableNumber and similar
// ones are left out. The empty items list is still written.
constexpr const char* kBareKot =
    R"({"id":"k1","orderId":"o1","kotNumber":"K-7","station":"kitchen","status":"pending","priority":"normal",)"
    R"("printed":false,"printedAt":null,"terminalId":null,"version":1,"createdAt":"2026-03-01 12:02:00","items":[]})";

TEST(KotRecord, OptionalKeysAppearOnlyWhenPresentAtTheirPositions) {
  expect_written_and_read_back(sample_kot(), kBareKot);

  // Sets one or more optionals in each region of the object, so that a key written in the wrong
  // place changes the text: captainId belongs before version, readyAt between createdAt and items,
  // and tableNumber and platformOrderNumber after items.
  Kot k = sample_kot();
  k.captain_id = "u9";
  k.ready_at = "2026-03-01 12:20:00";
  k.items.push_back(sample_kot_item());
  k.table_number = "T4";
  k.platform_order_number = "Z-1";
  expect_written_and_read_back(
      k, R"({"id":"k1","orderId":"o1","kotNumber":"K-7","station":"kitchen","status":"pending",)"
         R"("priority":"normal","printed":false,"printedAt":null,"terminalId":null,"captainId":"u9","version":1,)"
         R"("createdAt":"2026-03-01 12:02:00","readyAt":"2026-03-01 12:20:00","items":[)" +
             kot_item_text() + R"(],"tableNumber":"T4","platformOrderNumber":"Z-1"})");
}

// The rules need a text with all keys present, so every optional is filled first and the text is
// produced by the writer instead of by hand.
TEST(KotRecord, ReadingRules) {
  Kot k = sample_kot();
  k.captain_id = "u";
  // Assignment runs from right to left: the literal goes into the last optional and is then copied
  // from member to member. The values don't matter here, as long as each key is written.
  k.acknowledged_at = k.preparing_at = k.ready_at = k.served_at = k.completed_at = k.stock_deducted_at = "t";
  k.order_type = k.table_number = k.customer_name = k.source = k.platform_order_number = "x";
  k.items.push_back(sample_kot_item());
  std::string all_keys = json::to_json(k);
  // Guards the rules below. Were a field added to Kot without being set here, the text would lack
  // its key and the length cases would test the wrong count, so the test stops at once.
  ASSERT_EQ(json::parse(all_keys)->as_object().size(), 24u);
  // A null is accepted for the optionals, including those the writer would rather omit, but
  // refused for kotNumber. The keys businessDate and updatedAt are not fields of Kot and show that
  // unknown keys are ignored. In array form 23 elements are refused although the last field is
  // optional, in contrast to KotItem, whose last element may be absent.
  expect_read_rules<Kot>(
      all_keys,
      {.required = {"id", "orderId", "kotNumber", "station", "status", "priority", "printed", "version", "createdAt",
                    "items"},
       .values = {{"printed", "1", "invalid type: integer `1`, expected a boolean"},
                  {"version", "1.0", "invalid type: floating point `1.0`, expected i32"},
                  {"version", "2147483648", "invalid value: integer `2147483648`, expected i32"},
                  {"version", "-1", "(read)"},
                  {"printedAt", "null", "(read)"},
                  {"captainId", "null", "(read)"},
                  {"platformOrderNumber", "null", "(read)"},
                  {"kotNumber", "null", "invalid type: null, expected a string"},
                  {"items", "{}", "invalid type: map, expected a sequence"},
                  {"items", "[7]", "invalid type: integer `7`, expected struct KotItem"},
                  {"businessDate", R"("2026-03-01")", "(read)"},
                  {"updatedAt", R"("t")", "(read)"}},
       .lengths = {{23, "invalid length 23, expected struct Kot with 24 elements"},
                   {24, "(read)"},
                   {25, "trailing characters"}}});
  // Removes the first and the last required key; the message has to name the first.
  EXPECT_EQ(payload_error<Kot>(without_key(without_key(kBareKot, "id"), "items")), "missing field `id`");
}

// Among the sorted keys, printed comes before printedAt because a shorter prefix sorts first, and
// both come before priority because "n" sorts before "o".
TEST(KotRecord, TreeListsKeysInByteOrder) {
  EXPECT_EQ(json::to_string(json::to_value(sample_kot())),
            R"({"createdAt":"2026-03-01 12:02:00","id":"k1","items":[],"kotNumber":"K-7","orderId":"o1",)"
            R"("printed":false,"printedAt":null,"priority":"normal","station":"kitchen","status":"pending",)"
            R"("terminalId":null,"version":1})");
}

// ---- rows of full sync ----

TEST(SyncKotRows, KotRowWritesEveryKey) {
  // The sync form has no items and writes null for each unset optional, so a row has the same 19
  // keys whatever it holds. Compare kBareKot, where captainId and the later timestamps are absent.
  SyncKot k;
  k.id = "k1";
  k.order_id = "o1";
  k.kot_number = "K-7";
  k.station = "bar";
  k.status = "ready";
  k.priority = "rush";
  k.printed = true;
  k.version = 3;
  k.created_at = "2026-03-01 12:02:00";
  k.business_date = "2026-03-01";
  constexpr const char* kText =
      R"({"id":"k1","orderId":"o1","kotNumber":"K-7","station":"bar","status":"ready","priority":"rush",)"
      R"("printed":true,"printedAt":null,"terminalId":null,"captainId":null,"version":3,)"
      R"("createdAt":"2026-03-01 12:02:00","acknowledgedAt":null,"preparingAt":null,"readyAt":null,)"
      R"("servedAt":null,"completedAt":null,"stockDeductedAt":null,"businessDate":"2026-03-01"})";
  expect_written_and_read_back(k, kText);
  // The items key belongs to Kot but not to SyncKot, so it is accepted as an unknown key. The
  // message given to strict_lengths is the one for an array that is a single element short: 18 of
  // 19.
  expect_read_rules<SyncKot>(
      kText, {.required = {"id", "orderId", "kotNumber", "station", "status", "priority", "printed", "version",
                           "createdAt"},
              .values = {{"printed", "1", "invalid type: integer `1`, expected a boolean"},
                         {"items", "[]", "(read)"}},
              .lengths = strict_lengths<SyncKot>("invalid length 18, expected struct SyncKot with 19 elements")});
}

TEST(SyncKotRows, KotItemRowCarriesAllergensAsTextAndRequiresCancelledQty) {
  // Filled by position, so the values have to follow the member order. Several neighbours are
  // strings, and swapping two of them would still compile and show up just as a text mismatch. The
  // allergens value is deliberately not JSON, to prove that the text is passed on without being
  // parsed.
  SyncKotItem i{"ki1", "k1", "i1", "Dal Makhani", std::nullopt, 2, 1, std::nullopt, "pending", "not json",
                "2026-03-01 12:02:00"};
  constexpr const char* kText =
      R"({"id":"ki1","kotId":"k1","orderItemId":"i1","itemName":"Dal Makhani","variantName":null,"quantity":2,)"
      R"("cancelledQty":1,"notes":null,"status":"pending","allergens":"not json","createdAt":"2026-03-01 12:02:00"})";
  expect_written_and_read_back(i, kText);
  i.allergens.reset();
  // An unset value is written as null here, whereas KotItem drops the key.
  EXPECT_NE(json::to_json(i).find(R"("allergens":null)"), std::string::npos);
  // The reverse of the KotItem rules: an array is refused for allergens and a string that contains
  // an array is accepted. Also, cancelledQty is required and has no fallback to 0.
  expect_read_rules<SyncKotItem>(
      kText, {.required = {"id", "kotId", "orderItemId", "itemName", "quantity", "cancelledQty", "status",
                           "createdAt"},
              .values = {{"allergens", R"(["nuts"])", "invalid type: sequence, expected a string"},
                         {"allergens", R"("[\"nuts\"]")", "(read)"}},
              .lengths = strict_lengths<SyncKotItem>(
                  "invalid length 10, expected struct SyncKotItem with 11 elements")});
}

TEST(SyncKotRows, StatusChangeAndCancellation) {
  // The three unset optionals in a row are changedBy, changedByName and reason; terminalId is set,
  // so a shift by one position would be visible in the text.
  SyncKotStatusChange c{"sc1",         "k1",         "o1", "preparing", "ready", std::nullopt, std::nullopt,
                        std::nullopt, "T1",          "2026-03-01 12:15:00"};
  constexpr const char* kChange =
      R"({"id":"sc1","kotId":"k1","orderId":"o1","oldStatus":"preparing","newStatus":"ready","changedBy":null,)"
      R"("changedByName":null,"reason":null,"terminalId":"T1","createdAt":"2026-03-01 12:15:00"})";
  expect_written_and_read_back(c, kChange);
  expect_read_rules<SyncKotStatusChange>(
      kChange, {.required = {"id", "kotId", "orderId", "oldStatus", "newStatus", "createdAt"},
                .values = {{"oldStatus", "null", "invalid type: null, expected a string"}},
                .lengths = strict_lengths<SyncKotStatusChange>(
                    "invalid length 9, expected struct SyncKotStatusChange with 10 elements")});

  // Holds an integer next to a floating-point value: 3 is written without a fraction and 420.5
  // with one.
  SyncKotCancellation k{"kc1", "k1", "o1", "wrong table", "u2", "Meera", "manager_pin", 3, 420.5, std::nullopt,
                        "2026-03-01 12:30:00"};
  constexpr const char* kCancel =
      R"({"id":"kc1","kotId":"k1","orderId":"o1","reason":"wrong table","cancelledBy":"u2",)"
      R"("cancelledByName":"Meera","authLevel":"manager_pin","itemsCancelled":3,"amountImpact":420.5,)"
      R"("terminalId":null,"createdAt":"2026-03-01 12:30:00"})";
  expect_written_and_read_back(k, kCancel);
  // The two names of who cancelled and terminalId may be absent, but authLevel may not. A negative
  // count is read as it stands, while 3.5 is refused for its type.
  expect_read_rules<SyncKotCancellation>(
      kCancel, {.required = {"id", "kotId", "orderId", "reason", "authLevel", "itemsCancelled", "amountImpact",
                             "createdAt"},
                .values = {{"itemsCancelled", "-2", "(read)"},
                           {"itemsCancelled", "3.5", "invalid type: floating point `3.5`, expected i32"}},
                .lengths = strict_lengths<SyncKotCancellation>(
                    "invalid length 10, expected struct SyncKotCancellation with 11 elements")});
}

// ---- command results ----

TEST(KotResults, WrittenWholeWithEmptyListsAndZeros) {
  // Results are checked in the writing direction alone. The nested record reuses kBareKot, which
  // shows that a Kot inside a result follows the same omission rules as one on its own.
  CancelKotResult r;
  r.kot = sample_kot();
  r.inventory_restored = true;
  r.items_restored_count = 2;
  r.cancelled_order_item_ids = {"i1", "i2"};
  expect_written(r, R"({"kot":)" + std::string(kBareKot) +
                        R"(,"inventoryRestored":true,"wastageRecorded":false,"itemsRestoredCount":2,)"
                        R"("orderCancelled":false,"tableReleased":false,"cancelledOrderItemIds":["i1","i2"]})");
  // Default-built results must still write every key: empty lists as [], integer zeros as 0 and
  // floating-point zeros as 0.0.
  expect_written(StaleKotCompletion{}, R"({"completedCount":0,"completedKotIds":[]})");
  expect_written(KdsMetrics{}, R"({"completedToday":0,"avgTicketTimeMins":0.0,"avgAcknowledgeTimeMins":0.0,)"
                               R"("avgPrepareTimeMins":0.0,"metricsByStation":[]})");
  KdsMetrics m;
  m.completed_today = 3;
  m.avg_ticket_time_mins = 12.33;
  // Filled by position as station, completed count and average time, giving the integer 1 and the
  // fraction 7.5 in the text.
  m.metrics_by_station.push_back({"bar", 1, 7.5});
  expect_written(m, R"({"completedToday":3,"avgTicketTimeMins":12.33,"avgAcknowledgeTimeMins":0.0,)"
                    R"("avgPrepareTimeMins":0.0,"metricsByStation":[{"station":"bar","completedCount":1,)"
                    R"("avgTicketTimeMins":7.5}]})");
}

}  // namespace
}  // namespace tavolyn::models::testing
