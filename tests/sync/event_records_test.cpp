// The event records of sync messages: each record's written form, its array
// forms, the keys it requires and the values it refuses, checked on every
// reading path (record text, record tree, and inside a payload). Here the
// order, payment, credit, user and kitchen events; the table, lock and
// connection events in event_records_links_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "event_records.hpp"

namespace tavolyn::sync {
namespace {

using namespace testing;

// ---- order, payment, credit and user events ----

TEST(OrderEvents, WrittenFormsAndReadingRules) {
  // The initializer is positional and most members are text, so swapping two neighbours would
  // still compile. The distinct sample values and the full expected text are what expose such a
  // swap. The timestamp keeps its milliseconds and offset exactly as given.
  expect_written_and_read_back(
      OrderCreatedEvent{"o1", "A-0042", "dine_in", "active", "12", "Asha", "l1", 1180.5,
                        "2025-03-01T18:45:07.120+05:30"},
      R"({"orderId":"o1","orderNumber":"A-0042","orderType":"dine_in","status":"active","tableNumber":"12",)"
      R"("customerName":"Asha","tableLockId":"l1","grandTotal":1180.5,"createdAt":"2025-03-01T18:45:07.120+05:30"})");
  // Each row of values names a key, the JSON text to put there and the expected outcome, "(read)"
  // meaning success. The inner quotes in R"("250")" are part of the JSON, so that row tries a
  // string where a number belongs. Leaving a key out of required does not loosen its type:
  // tableNumber may be absent, yet the bare integer 12 is refused. The sample's createdAt is just
  // "t", which reads, so timestamps are taken as plain text here.
  expect_read_rules<OrderCreatedEvent>(
      R"({"orderId":"o1","orderNumber":"A-0042","orderType":"dine_in","status":"active","tableNumber":"12",)"
      R"("customerName":"Asha","tableLockId":"l1","grandTotal":1180.5,"createdAt":"t"})",
      {.required = {"orderId", "orderNumber", "orderType", "status", "grandTotal", "createdAt"},
       .values = {{"grandTotal", "250", "(read)"},
                  {"grandTotal", "null", "invalid type: null, expected f64"},
                  {"grandTotal", R"("250")", R"(invalid type: string "250", expected f64)"},
                  {"tableNumber", "12", "invalid type: integer `12`, expected a string"}},
       .lengths = strict_lengths<OrderCreatedEvent>(
           "invalid length 8, expected struct OrderCreatedEvent with 9 elements")});

  // changedFields is written as an array in the order given, and the members after it keep their
  // own places in the object.
  expect_written_and_read_back(OrderUpdatedEvent{"o1", {"updated", "status"}, "held", 99.0, "7"},
                               R"({"orderId":"o1","changedFields":["updated","status"],"status":"held",)"
                               R"("grandTotal":99.0,"tableNumber":"7"})");
  // The list must be present but may be empty: [] reads, while null is refused because the list is
  // not optional. One wrong element refuses the whole list, as the 3 after "items" shows. In the
  // array form four elements are refused even though the fifth member, tableNumber, is optional by
  // key, because a position cannot be skipped the way a key can.
  expect_read_rules<OrderUpdatedEvent>(
      R"({"orderId":"o1","changedFields":["items","totals"],"status":"held","grandTotal":99.0,"tableNumber":"7"})",
      {.required = {"orderId", "changedFields"},
       .values = {{"changedFields", "[]", "(read)"},
                  {"changedFields", "null", "invalid type: null, expected a sequence"},
                  {"changedFields", R"(["items",3])", "invalid type: integer `3`, expected a string"},
                  {"grandTotal", "null", "(read)"}},
       .lengths = strict_lengths<OrderUpdatedEvent>(
           "invalid length 4, expected struct OrderUpdatedEvent with 5 elements")});

  // The old status comes before the new one and both are text, so only their differing values,
  // paid and active, would reveal a reversal.
  expect_written_and_read_back(OrderStatusChangedEvent{"o1", "paid", "active", "payment_cancelled"},
                               R"({"orderId":"o1","oldStatus":"paid","newStatus":"active","reason":"payment_cancelled"})");
  // reason may be left out as a key, but the array form still needs its place: three elements are
  // refused.
  expect_read_rules<OrderStatusChangedEvent>(
      R"({"orderId":"o1","oldStatus":"paid","newStatus":"active","reason":"r"})",
      {.required = {"orderId", "oldStatus", "newStatus"},
       .lengths = strict_lengths<OrderStatusChangedEvent>(
           "invalid length 3, expected struct OrderStatusChangedEvent with 4 elements")});

  // The integer literal 120 comes out as 120.0 because the price is a floating-point member, while
  // quantity stays a plain 2.
  expect_written_and_read_back(OrderItemAddedEvent{"o1", "m7", "Paneer Tikka", 2, 120},
                               R"({"orderId":"o1","itemId":"m7","itemName":"Paneer Tikka","quantity":2,"unitPrice":120.0})");
  // The quantity rows mark the edges of a signed 32-bit integer. The minimum, -2147483648, reads,
  // so nothing at this level refuses negative quantities. One past the maximum, 2147483648, is an
  // invalid value, whereas 2.0 is an invalid type: a number written with a decimal point is
  // refused even when it is whole.
  expect_read_rules<OrderItemAddedEvent>(
      R"({"orderId":"o1","itemId":"m7","itemName":"Paneer Tikka","quantity":2,"unitPrice":120.0})",
      {.required = {"orderId", "itemId", "itemName", "quantity", "unitPrice"},
       .values = {{"quantity", "3", "(read)"},
                  {"quantity", "-2147483648", "(read)"},
                  {"quantity", "2.0", "invalid type: floating point `2.0`, expected i32"},
                  {"quantity", "2.5", "invalid type: floating point `2.5`, expected i32"},
                  {"quantity", "2147483648", "invalid value: integer `2147483648`, expected i32"}},
       .lengths = strict_lengths<OrderItemAddedEvent>(
           "invalid length 4, expected struct OrderItemAddedEvent with 5 elements")});

  // A false orderCompleted is written out, not dropped, which matters because the key is required
  // on reading.
  expect_written_and_read_back(PaymentCreatedEvent{"p1", "o1", 500, "upi", false},
                               R"({"paymentId":"p1","orderId":"o1","amount":500.0,"paymentMethod":"upi",)"
                               R"("orderCompleted":false})");
  // Booleans are not converted from numbers, so 1 does not pass for true.
  expect_read_rules<PaymentCreatedEvent>(
      R"({"paymentId":"p1","orderId":"o1","amount":500,"paymentMethod":"upi","orderCompleted":true})",
      {.required = {"paymentId", "orderId", "amount", "paymentMethod", "orderCompleted"},
       .values = {{"orderCompleted", "1", "invalid type: integer `1`, expected a boolean"}},
       .lengths = strict_lengths<PaymentCreatedEvent>(
           "invalid length 4, expected struct PaymentCreatedEvent with 5 elements")});

  // An empty reason keeps its key and is written as null. The kitchen status change below treats
  // its empty optional members differently and leaves their keys out.
  expect_written_and_read_back(PaymentCancelledEvent{"p1", "o1", std::nullopt},
                               R"({"paymentId":"p1","orderId":"o1","reason":null})");
  expect_read_rules<PaymentCancelledEvent>(
      R"({"paymentId":"p1","orderId":"o1","reason":"wrong card"})",
      {.required = {"paymentId", "orderId"},
       .lengths = strict_lengths<PaymentCancelledEvent>(
           "invalid length 2, expected struct PaymentCancelledEvent with 3 elements")});

  // amount and balanceAfter are neighbouring numbers, so the sample gives them different values,
  // 450.75 and 1450.75, to make an exchange of the two visible.
  expect_written_and_read_back(CreditChargedEvent{"c1", "o1", 450.75, 1450.75},
                               R"({"customerId":"c1","orderId":"o1","amount":450.75,"balanceAfter":1450.75})");
  expect_read_rules<CreditChargedEvent>(
      R"({"customerId":"c1","orderId":"o1","amount":1,"balanceAfter":2})",
      {.required = {"customerId", "orderId", "amount", "balanceAfter"},
       .lengths = strict_lengths<CreditChargedEvent>(
           "invalid length 3, expected struct CreditChargedEvent with 4 elements")});

  // A zero balance is an ordinary value and is written as 0.0, neither null nor omitted.
  expect_written_and_read_back(CreditPaymentRecordedEvent{"c1", 200, 0},
                               R"({"customerId":"c1","amount":200.0,"balanceAfter":0.0})");
  expect_read_rules<CreditPaymentRecordedEvent>(
      R"({"customerId":"c1","amount":1,"balanceAfter":2})",
      {.required = {"customerId", "amount", "balanceAfter"},
       .lengths = strict_lengths<CreditPaymentRecordedEvent>(
           "invalid length 2, expected struct CreditPaymentRecordedEvent with 3 elements")});

  // This timestamp has a space and no offset, unlike the order's createdAt. Both forms must come
  // through unchanged, so a writer that normalised dates would fail here.
  expect_written_and_read_back(
      UserChangedEvent{"u1", "meera", "Meera K", "cashier", "pin_changed", true, "2025-03-01 18:45:07"},
      R"({"userId":"u1","username":"meera","displayName":"Meera K","role":"cashier","changeType":"pin_changed",)"
      R"("isActive":true,"updatedAt":"2025-03-01 18:45:07"})");
  // This record has no optional keys: its seven members are the seven required ones, and null is
  // refused for isActive just as 1 is.
  expect_read_rules<UserChangedEvent>(
      R"({"userId":"u1","username":"meera","displayName":"Meera K","role":"cashier","changeType":"created",)"
      R"("isActive":true,"updatedAt":"t"})",
      {.required = {"userId", "username", "displayName", "role", "changeType", "isActive", "updatedAt"},
       .values = {{"isActive", "1", "invalid type: integer `1`, expected a boolean"},
                  {"isActive", "null", "invalid type: null, expected a boolean"}},
       .lengths = strict_lengths<UserChangedEvent>(
           "invalid length 6, expected struct UserChangedEvent with 7 elements")});
}

// Here the records are read as payloads, where the type key sits in the same object as the
// record's own keys and chooses which record is read. The rows cover required keys, a repeated
// key, an unknown key such as notes, which is ignored, and a wrong number type. The repeated
// reason is null both times and still counts as a duplicate, so a reader has to track that a key
// was seen, not whether its member holds a value.
TEST(OrderEvents, PayloadEdgeCases) {
  // Plain pointers are enough for both members because the rows are string literals, which live as
  // long as the program.
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {
      {R"({"type":"order_created","orderId":"o","orderNumber":"1","orderType":"takeaway","status":"active",)"
       R"("createdAt":"t"})",
       "missing field `grandTotal`"},
      {R"({"type":"order_created","orderId":"o","orderNumber":"1","orderType":"takeaway","status":"active",)"
       R"("grandTotal":5})",
       "missing field `createdAt`"},
      {R"({"type":"order_status_changed","orderId":"o","oldStatus":"paid","newStatus":"active","reason":null,)"
       R"("reason":null})",
       "duplicate field `reason`"},
      {R"({"type":"order_updated","orderId":"o","changedFields":["items"],"notes":"x"})", "(read)"},
      {R"({"type":"order_updated","orderId":"o"})", "missing field `changedFields`"},
      {R"({"type":"order_item_added","orderId":"o","itemId":"m","itemName":"n","quantity":2.0,"unitPrice":1})",
       "invalid type: floating point `2.0`, expected i32"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the appended text shows which row failed.
  for (const auto& c : cases) EXPECT_EQ(payload_reason(c.text), c.result) << c.text;

  // Optional keys left out read as empty and are written back as null.
  auto p = json::from_json<SyncPayload>(
      R"({"type":"order_created","orderId":"o","orderNumber":"1","orderType":"takeaway","status":"active",)"
      R"("grandTotal":250,"createdAt":"t"})");
  // This has to be an ASSERT: the next statement dereferences p, so the test must stop here if
  // reading failed.
  ASSERT_TRUE(p.ok()) << p.error();
  // The output differs from the input in two ways. The three absent optional keys reappear as null
  // in their fixed places before grandTotal, and 250 becomes 250.0.
  EXPECT_EQ(serialize_sync_payload(*p),
            R"({"type":"order_created","orderId":"o","orderNumber":"1","orderType":"takeaway","status":"active",)"
            R"("tableNumber":null,"customerName":null,"tableLockId":null,"grandTotal":250.0,"createdAt":"t"})");
}

// ---- kitchen events ----

constexpr const char* kKotText =
    R"({"id":"k1","orderId":"o1","kotNumber":"K-7","station":"kitchen","status":"pending","priority":"normal",)"
    R"("printed":false,"printedAt":null,"terminalId":null,"version":1,"createdAt":"2025-03-01 18:45:07","items":[)"
    R"({"id":"ki1","kotId":"k1","orderItemId":"oi1","itemName":"Dal Makhani","variantName":null,"quantity":2,)"
    R"("cancelledQty":0,"notes":null,"status":"pending","createdAt":"2025-03-01 18:45:07"}]})";

// kKotText and the ticket from sample_kot(true) must stay in step, since the expected text of the
// first check is built around kKotText, including its single item.
TEST(KitchenEvents, WrittenFormsAndReadingRules) {
  // The first piece is made a std::string because two string literals or char pointers cannot be
  // joined with +. An empty tableNumber is written as null in this record.
  expect_written_and_read_back(KotCreatedEvent{testing::sample_kot(true), "o1", std::nullopt},
                               std::string(R"({"kot":)") + kKotText + R"(,"orderId":"o1","tableNumber":null})");
  // The ticket is a nested record, so null in its place is reported against struct Kot and not
  // against the event.
  expect_read_rules<KotCreatedEvent>(
      std::string(R"({"kot":)") + kKotText + R"(,"orderId":"o1","tableNumber":"4"})",
      {.required = {"kot", "orderId"},
       .values = {{"kot", "null", "invalid type: null, expected struct Kot"}},
       .lengths = strict_lengths<KotCreatedEvent>(
           "invalid length 2, expected struct KotCreatedEvent with 3 elements")});

  // The three trailing {} leave captainId, stockDeductedAt and tableNumber empty. The members
  // before them are set.
  KotStatusChangedEvent bare{"k1", "o1", "K-7", "ready", "served", "grill", {}, {}, {}};
  // Empty optional members vanish from the text here, leaving six keys. Writing them as null would
  // break this expectation.
  expect_written_and_read_back(
      bare, R"({"kotId":"k1","orderId":"o1","kotNumber":"K-7","oldStatus":"ready","newStatus":"served","station":"grill"})");
  // With the optional members filled, their keys follow station in declaration order, giving the
  // full nine.
  expect_written_and_read_back(
      KotStatusChangedEvent{"k1", "o1", "K-7", "ready", "served", "grill", "cap1", "2025-03-01 19:00:00", "12"},
      R"({"kotId":"k1","orderId":"o1","kotNumber":"K-7","oldStatus":"ready","newStatus":"served","station":"grill",)"
      R"("captainId":"cap1","stockDeductedAt":"2025-03-01 19:00:00","tableNumber":"12"})");
  // kotNumber is not required, yet null is refused: it is a plain string that may be absent, not
  // an optional one, while captainId does accept null. The lengths are spelled out because this
  // record is not strict in its array form. Eight of nine elements read, leaving out tableNumber,
  // but six do not, although an object holding just those six keys is acceptable. Ten fail as
  // trailing characters.
  expect_read_rules<KotStatusChangedEvent>(
      R"({"kotId":"k1","orderId":"o1","kotNumber":"K-7","oldStatus":"ready","newStatus":"served","station":"grill",)"
      R"("captainId":"c","stockDeductedAt":"s","tableNumber":"12"})",
      {.required = {"kotId", "orderId", "oldStatus", "newStatus", "station"},
       .values = {{"kotNumber", "null", "invalid type: null, expected a string"},
                  {"captainId", "null", "(read)"},
                  {"kotId", "5", "invalid type: integer `5`, expected a string"}},
       .lengths = {{6, "invalid length 6, expected struct KotStatusChangedEvent with 9 elements"},
                   {8, "(read)"},
                   {9, "(read)"},
                   {10, "trailing characters"}}});

  // The two priorities differ in the sample so that writing them in the wrong order would show up.
  expect_written_and_read_back(KotPriorityChangedEvent{"k1", "o1", "normal", "rush", "grill"},
                               R"({"kotId":"k1","orderId":"o1","oldPriority":"normal","newPriority":"rush","station":"grill"})");
  expect_read_rules<KotPriorityChangedEvent>(
      R"({"kotId":"k1","orderId":"o1","oldPriority":"normal","newPriority":"rush","station":"grill"})",
      {.required = {"kotId", "orderId", "oldPriority", "newPriority", "station"},
       .lengths = strict_lengths<KotPriorityChangedEvent>(
           "invalid length 4, expected struct KotPriorityChangedEvent with 5 elements")});

  expect_written_and_read_back(KotPrintedEvent{"k1", "o1", "2025-03-01T18:45:07.120+05:30"},
                               R"({"kotId":"k1","orderId":"o1","printedAt":"2025-03-01T18:45:07.120+05:30"})");
  expect_read_rules<KotPrintedEvent>(R"({"kotId":"k1","orderId":"o1","printedAt":"t"})",
                                     {.required = {"kotId", "orderId", "printedAt"},
                                      .lengths = strict_lengths<KotPrintedEvent>(
                                          "invalid length 2, expected struct KotPrintedEvent with 3 elements")});

  // kotId and kotItemId are adjacent text members, and the values k1 and ki1 keep them
  // distinguishable in the expected text.
  expect_written_and_read_back(KotItemStatusChangedEvent{"k1", "ki1", "o1", "pending", "completed", "grill"},
                               R"({"kotId":"k1","kotItemId":"ki1","orderId":"o1","oldStatus":"pending",)"
                               R"("newStatus":"completed","station":"grill"})");
  expect_read_rules<KotItemStatusChangedEvent>(
      R"({"kotId":"k1","kotItemId":"ki1","orderId":"o1","oldStatus":"pending","newStatus":"completed","station":"g"})",
      {.required = {"kotId", "kotItemId", "orderId", "oldStatus", "newStatus", "station"},
       .lengths = strict_lengths<KotItemStatusChangedEvent>(
           "invalid length 5, expected struct KotItemStatusChangedEvent with 6 elements")});

  expect_written_and_read_back(KdsSessionInvalidatedEvent{"pin changed", 3},
                               R"({"reason":"pin changed","sessionsRevoked":3})");
  // The count is an unsigned 64-bit integer. A negative integer is the right kind of number but
  // out of range, so -1 is an invalid value, while 3.0 and "3" are invalid types.
  expect_read_rules<KdsSessionInvalidatedEvent>(
      R"({"reason":"pin changed","sessionsRevoked":3})",
      {.required = {"reason", "sessionsRevoked"},
       .values = {{"sessionsRevoked", "-1", "invalid value: integer `-1`, expected u64"},
                  {"sessionsRevoked", "3.0", "invalid type: floating point `3.0`, expected u64"},
                  {"sessionsRevoked", R"("3")", R"(invalid type: string "3", expected u64)"}},
       .lengths = strict_lengths<KdsSessionInvalidatedEvent>(
           "invalid length 1, expected struct KdsSessionInvalidatedEvent with 2 elements")});

  // A reset carries no instructionId, and the key is still written, as null, between the other
  // two.
  expect_written_and_read_back(SpecialInstructionsChangedEvent{"reset", std::nullopt, "2025-03-01T13:15:07.120+00:00"},
                               R"({"changeType":"reset","instructionId":null,"changedAt":"2025-03-01T13:15:07.120+00:00"})");
  // instructionId can be missing as a key, but it sits in the middle of the array form, so an
  // array of two elements falls short of the three needed.
  expect_read_rules<SpecialInstructionsChangedEvent>(
      R"({"changeType":"added","instructionId":"chip1","changedAt":"t"})",
      {.required = {"changeType", "changedAt"},
       .lengths = strict_lengths<SpecialInstructionsChangedEvent>(
           "invalid length 2, expected struct SpecialInstructionsChangedEvent with 3 elements")});
}

// Failures inside the nested ticket or one of its items surface with the same wording as failures
// of the event itself, with no path in front. An empty items list reads, null does not, and an
// item holding just an id is reported for kotId, its next member.
TEST(KitchenEvents, PayloadEdgeCases) {
  const std::string kot_text = kKotText;
  // The object is deliberately left open: a row appends a ticket, then the orderId key and the
  // closing brace.
  const std::string head = R"({"type":"kot_created","kot":)";
  // Returns the sample ticket text with one key removed. It captures by reference, which is fine
  // because kot_text outlives its use in the table below.
  auto without = [&](std::string_view key) {
    return models::testing::without_key(kot_text, key);
  };
  struct Case {
    // This is an owning string, unlike in the order table, because several rows are joined at run
    // time and a pointer into such a temporary would dangle once the table was built.
    std::string text;
    const char* result;
  } cases[] = {
      {head + kot_text + R"(,"orderId":"o1"})", "(read)"},
      {head + without("station") + R"(,"orderId":"o1"})", "missing field `station`"},
      {head + models::testing::with_value(kot_text, "items", "null") + R"(,"orderId":"o1"})",
       "invalid type: null, expected a sequence"},
      {head + models::testing::with_value(kot_text, "items", "[]") + R"(,"orderId":"o1"})", "(read)"},
      {head + models::testing::with_value(kot_text, "items", R"([{"id":"ki1"}])") + R"(,"orderId":"o1"})",
       "missing field `kotId`"},
      {R"({"type":"kot_status_changed","kotId":"k","orderId":"o","oldStatus":"a","newStatus":"b","station":"s"})",
       "(read)"},
      {R"({"type":"kot_status_changed","kotId":"k","orderId":"o","kotNumber":null,"oldStatus":"a","newStatus":"b",)"
       R"("station":"s"})",
       "invalid type: null, expected a string"},
      {R"({"type":"kot_status_changed","kotId":"k","orderId":"o","kotNumber":"1","oldStatus":"a","newStatus":"b"})",
       "missing field `station`"},
      {R"({"type":"kot_status_changed","kotId":1,"orderId":"o","oldStatus":"a","newStatus":"b","station":"s"})",
       "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(payload_reason(c.text), c.result) << c.text;

  // Empty optional keys of a status change are left out, null reads as empty.
  auto read = json::from_json<SyncPayload>(
      R"({"type":"kot_status_changed","kotId":"k","orderId":"o","oldStatus":"a","newStatus":"b","station":"s",)"
      R"("captainId":null,"stockDeductedAt":null,"tableNumber":null})");
  // The payload is dereferenced just below, so a failed read has to end the test at this point.
  ASSERT_TRUE(read.ok()) << read.error();
  // The two kinds of absence part ways when written back. kotNumber was missing and returns as an
  // empty string in its place after orderId, while the three keys given as null are dropped.
  EXPECT_EQ(serialize_sync_payload(*read),
            R"({"type":"kot_status_changed","kotId":"k","orderId":"o","kotNumber":"","oldStatus":"a","newStatus":"b",)"
            R"("station":"s"})");
}

}  // namespace
}  // namespace tavolyn::sync
