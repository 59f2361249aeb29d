// The event records of sync messages: each record's written form, its array
// forms, the keys it requires and the values it refuses, checked on every
// reading path (record text, record tree, and inside a payload).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "models/record_checks.hpp"
#include "sync/messages/sync_message.hpp"
#include "sync_testing.hpp"

namespace tavolyn::sync {
namespace {

using models::testing::expect_read_rules;
using models::testing::expect_written_and_read_back;
using models::testing::strict_lengths;
using testing::reason_of;

std::string payload_reason(std::string_view text) { return reason_of(json::from_json<SyncPayload>(text)); }

// The payload written for `event`.
template <class E>
std::string payload_of(E event) {
  return serialize_sync_payload(SyncPayload(std::move(event)));
}

// ---- order, payment, credit and user events ----

TEST(OrderEvents, WrittenFormsAndReadingRules) {
  expect_written_and_read_back(
      OrderCreatedEvent{"o1", "A-0042", "dine_in", "active", "12", "Asha", "l1", 1180.5,
                        "2025-03-01T18:45:07.120+05:30"},
      R"({"orderId":"o1","orderNumber":"A-0042","orderType":"dine_in","status":"active","tableNumber":"12",)"
      R"("customerName":"Asha","tableLockId":"l1","grandTotal":1180.5,"createdAt":"2025-03-01T18:45:07.120+05:30"})");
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

  expect_written_and_read_back(OrderUpdatedEvent{"o1", {"updated", "status"}, "held", 99.0, "7"},
                               R"({"orderId":"o1","changedFields":["updated","status"],"status":"held",)"
                               R"("grandTotal":99.0,"tableNumber":"7"})");
  expect_read_rules<OrderUpdatedEvent>(
      R"({"orderId":"o1","changedFields":["items","totals"],"status":"held","grandTotal":99.0,"tableNumber":"7"})",
      {.required = {"orderId", "changedFields"},
       .values = {{"changedFields", "[]", "(read)"},
                  {"changedFields", "null", "invalid type: null, expected a sequence"},
                  {"changedFields", R"(["items",3])", "invalid type: integer `3`, expected a string"},
                  {"grandTotal", "null", "(read)"}},
       .lengths = strict_lengths<OrderUpdatedEvent>(
           "invalid length 4, expected struct OrderUpdatedEvent with 5 elements")});

  expect_written_and_read_back(OrderStatusChangedEvent{"o1", "paid", "active", "payment_cancelled"},
                               R"({"orderId":"o1","oldStatus":"paid","newStatus":"active","reason":"payment_cancelled"})");
  expect_read_rules<OrderStatusChangedEvent>(
      R"({"orderId":"o1","oldStatus":"paid","newStatus":"active","reason":"r"})",
      {.required = {"orderId", "oldStatus", "newStatus"},
       .lengths = strict_lengths<OrderStatusChangedEvent>(
           "invalid length 3, expected struct OrderStatusChangedEvent with 4 elements")});

  expect_written_and_read_back(OrderItemAddedEvent{"o1", "m7", "Paneer Tikka", 2, 120},
                               R"({"orderId":"o1","itemId":"m7","itemName":"Paneer Tikka","quantity":2,"unitPrice":120.0})");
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

  expect_written_and_read_back(PaymentCreatedEvent{"p1", "o1", 500, "upi", false},
                               R"({"paymentId":"p1","orderId":"o1","amount":500.0,"paymentMethod":"upi",)"
                               R"("orderCompleted":false})");
  expect_read_rules<PaymentCreatedEvent>(
      R"({"paymentId":"p1","orderId":"o1","amount":500,"paymentMethod":"upi","orderCompleted":true})",
      {.required = {"paymentId", "orderId", "amount", "paymentMethod", "orderCompleted"},
       .values = {{"orderCompleted", "1", "invalid type: integer `1`, expected a boolean"}},
       .lengths = strict_lengths<PaymentCreatedEvent>(
           "invalid length 4, expected struct PaymentCreatedEvent with 5 elements")});

  expect_written_and_read_back(PaymentCancelledEvent{"p1", "o1", std::nullopt},
                               R"({"paymentId":"p1","orderId":"o1","reason":null})");
  expect_read_rules<PaymentCancelledEvent>(
      R"({"paymentId":"p1","orderId":"o1","reason":"wrong card"})",
      {.required = {"paymentId", "orderId"},
       .lengths = strict_lengths<PaymentCancelledEvent>(
           "invalid length 2, expected struct PaymentCancelledEvent with 3 elements")});

  expect_written_and_read_back(CreditChargedEvent{"c1", "o1", 450.75, 1450.75},
                               R"({"customerId":"c1","orderId":"o1","amount":450.75,"balanceAfter":1450.75})");
  expect_read_rules<CreditChargedEvent>(
      R"({"customerId":"c1","orderId":"o1","amount":1,"balanceAfter":2})",
      {.required = {"customerId", "orderId", "amount", "balanceAfter"},
       .lengths = strict_lengths<CreditChargedEvent>(
           "invalid length 3, expected struct CreditChargedEvent with 4 elements")});

  expect_written_and_read_back(CreditPaymentRecordedEvent{"c1", 200, 0},
                               R"({"customerId":"c1","amount":200.0,"balanceAfter":0.0})");
  expect_read_rules<CreditPaymentRecordedEvent>(
      R"({"customerId":"c1","amount":1,"balanceAfter":2})",
      {.required = {"customerId", "amount", "balanceAfter"},
       .lengths = strict_lengths<CreditPaymentRecordedEvent>(
           "invalid length 2, expected struct CreditPaymentRecordedEvent with 3 elements")});

  expect_written_and_read_back(
      UserChangedEvent{"u1", "meera", "Meera K", "cashier", "pin_changed", true, "2025-03-01 18:45:07"},
      R"({"userId":"u1","username":"meera","displayName":"Meera K","role":"cashier","changeType":"pin_changed",)"
      R"("isActive":true,"updatedAt":"2025-03-01 18:45:07"})");
  expect_read_rules<UserChangedEvent>(
      R"({"userId":"u1","username":"meera","displayName":"Meera K","role":"cashier","changeType":"created",)"
      R"("isActive":true,"updatedAt":"t"})",
      {.required = {"userId", "username", "displayName", "role", "changeType", "isActive", "updatedAt"},
       .values = {{"isActive", "1", "invalid type: integer `1`, expected a boolean"},
                  {"isActive", "null", "invalid type: null, expected a boolean"}},
       .lengths = strict_lengths<UserChangedEvent>(
           "invalid length 6, expected struct UserChangedEvent with 7 elements")});
}

TEST(OrderEvents, PayloadEdgeCases) {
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
  for (const auto& c : cases) EXPECT_EQ(payload_reason(c.text), c.result) << c.text;

  // Optional keys left out read as empty and are written back as null.
  auto p = json::from_json<SyncPayload>(
      R"({"type":"order_created","orderId":"o","orderNumber":"1","orderType":"takeaway","status":"active",)"
      R"("grandTotal":250,"createdAt":"t"})");
  ASSERT_TRUE(p.ok()) << p.error();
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

TEST(KitchenEvents, WrittenFormsAndReadingRules) {
  expect_written_and_read_back(KotCreatedEvent{testing::sample_kot(true), "o1", std::nullopt},
                               std::string(R"({"kot":)") + kKotText + R"(,"orderId":"o1","tableNumber":null})");
  expect_read_rules<KotCreatedEvent>(
      std::string(R"({"kot":)") + kKotText + R"(,"orderId":"o1","tableNumber":"4"})",
      {.required = {"kot", "orderId"},
       .values = {{"kot", "null", "invalid type: null, expected struct Kot"}},
       .lengths = strict_lengths<KotCreatedEvent>(
           "invalid length 2, expected struct KotCreatedEvent with 3 elements")});

  KotStatusChangedEvent bare{"k1", "o1", "K-7", "ready", "served", "grill", {}, {}, {}};
  expect_written_and_read_back(
      bare, R"({"kotId":"k1","orderId":"o1","kotNumber":"K-7","oldStatus":"ready","newStatus":"served","station":"grill"})");
  expect_written_and_read_back(
      KotStatusChangedEvent{"k1", "o1", "K-7", "ready", "served", "grill", "cap1", "2025-03-01 19:00:00", "12"},
      R"({"kotId":"k1","orderId":"o1","kotNumber":"K-7","oldStatus":"ready","newStatus":"served","station":"grill",)"
      R"("captainId":"cap1","stockDeductedAt":"2025-03-01 19:00:00","tableNumber":"12"})");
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
  expect_read_rules<KdsSessionInvalidatedEvent>(
      R"({"reason":"pin changed","sessionsRevoked":3})",
      {.required = {"reason", "sessionsRevoked"},
       .values = {{"sessionsRevoked", "-1", "invalid value: integer `-1`, expected u64"},
                  {"sessionsRevoked", "3.0", "invalid type: floating point `3.0`, expected u64"},
                  {"sessionsRevoked", R"("3")", R"(invalid type: string "3", expected u64)"}},
       .lengths = strict_lengths<KdsSessionInvalidatedEvent>(
           "invalid length 1, expected struct KdsSessionInvalidatedEvent with 2 elements")});

  expect_written_and_read_back(SpecialInstructionsChangedEvent{"reset", std::nullopt, "2025-03-01T13:15:07.120+00:00"},
                               R"({"changeType":"reset","instructionId":null,"changedAt":"2025-03-01T13:15:07.120+00:00"})");
  expect_read_rules<SpecialInstructionsChangedEvent>(
      R"({"changeType":"added","instructionId":"chip1","changedAt":"t"})",
      {.required = {"changeType", "changedAt"},
       .lengths = strict_lengths<SpecialInstructionsChangedEvent>(
           "invalid length 2, expected struct SpecialInstructionsChangedEvent with 3 elements")});
}

TEST(KitchenEvents, PayloadEdgeCases) {
  const std::string kot_text = kKotText;
  const std::string head = R"({"type":"kot_created","kot":)";
  auto without = [&](std::string_view key) {
    return models::testing::without_key(kot_text, key);
  };
  struct Case {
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
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(serialize_sync_payload(*read),
            R"({"type":"kot_status_changed","kotId":"k","orderId":"o","kotNumber":"","oldStatus":"a","newStatus":"b",)"
            R"("station":"s"})");
}

// ---- table and lock events ----

UtcTime utc(const char* text) {
  auto t = parse_utc_time(text);
  EXPECT_TRUE(t.ok()) << text;
  return t.ok() ? *t : UtcTime{};
}

TEST(TableEvents, WrittenFormsAndReadingRules) {
  expect_written_and_read_back(TableStatusChangedEvent{"t1", "12", "occupied", "available", std::nullopt},
                               R"({"tableId":"t1","tableNumber":"12","oldStatus":"occupied","newStatus":"available",)"
                               R"("orderId":null})");
  expect_read_rules<TableStatusChangedEvent>(
      R"({"tableId":"t1","tableNumber":"12","oldStatus":"available","newStatus":"occupied","orderId":"o1"})",
      {.required = {"tableId", "tableNumber", "oldStatus", "newStatus"},
       .values = {{"tableNumber", "12", "invalid type: integer `12`, expected a string"}},
       .lengths = strict_lengths<TableStatusChangedEvent>(
           "invalid length 4, expected struct TableStatusChangedEvent with 5 elements")});

  expect_written_and_read_back(TableLockedEvent{"l1", "t1", "12", "T2", "o1", utc("2025-03-01T20:45:07.5Z")},
                               R"({"lockId":"l1","tableId":"t1","tableNumber":"12","terminalId":"T2","orderId":"o1",)"
                               R"("expiresAt":"2025-03-01T20:45:07.500Z"})");
  expect_read_rules<TableLockedEvent>(
      R"({"lockId":"l1","tableId":"t1","tableNumber":"12","terminalId":"T2","orderId":"o1",)"
      R"("expiresAt":"2025-03-01T20:45:07Z"})",
      {.required = {"lockId", "tableId", "tableNumber", "terminalId", "expiresAt"},
       .values = {{"expiresAt", R"("2025-03-01T18:45:07")", "premature end of input"},
                  {"expiresAt", R"("2025-03-01T18:45:07Z tomorrow")", "trailing input"},
                  {"expiresAt", R"("soon")", "input contains invalid characters"},
                  {"expiresAt", "0", "invalid type: integer `0`, expected an RFC 3339 formatted date and time string"}},
       .lengths = strict_lengths<TableLockedEvent>(
           "invalid length 5, expected struct TableLockedEvent with 6 elements")});

  expect_written_and_read_back(TableUnlockedEvent{"l1", "t1", "T2", "order paid"},
                               R"({"lockId":"l1","tableId":"t1","terminalId":"T2","reason":"order paid"})");
  expect_read_rules<TableUnlockedEvent>(R"({"lockId":"l1","tableId":"t1","terminalId":"T2","reason":"r"})",
                                        {.required = {"lockId", "tableId", "terminalId", "reason"},
                                         .lengths = strict_lengths<TableUnlockedEvent>(
                                             "invalid length 3, expected struct TableUnlockedEvent with 4 elements")});

  expect_written_and_read_back(TableHandedOverEvent{"t1", "12", "u1", "", "u2", "Unknown"},
                               R"({"tableId":"t1","tableNumber":"12","fromUserId":"u1","fromUserName":"",)"
                               R"("toUserId":"u2","toUserName":"Unknown"})");
  expect_read_rules<TableHandedOverEvent>(
      R"({"tableId":"t1","tableNumber":"12","fromUserId":"u1","fromUserName":"A","toUserId":"u2","toUserName":"B"})",
      {.required = {"tableId", "tableNumber", "fromUserId", "fromUserName", "toUserId", "toUserName"},
       .lengths = strict_lengths<TableHandedOverEvent>(
           "invalid length 5, expected struct TableHandedOverEvent with 6 elements")});

  expect_written_and_read_back(LockRequestEvent{"r1", "t1", "T2"},
                               R"({"requestId":"r1","tableId":"t1","terminalId":"T2"})");
  expect_read_rules<LockRequestEvent>(R"({"requestId":"r1","tableId":"t1","terminalId":"T2"})",
                                      {.required = {"requestId", "tableId", "terminalId"},
                                       .lengths = strict_lengths<LockRequestEvent>(
                                           "invalid length 2, expected struct LockRequestEvent with 3 elements")});

  expect_written_and_read_back(LockResponseEvent{"r1", false, {}, {}, {}, {}},
                               R"({"requestId":"r1","success":false,"lockId":null,"expiresAt":null,"heldBy":null,)"
                               R"("reason":null})");
  expect_read_rules<LockResponseEvent>(
      R"({"requestId":"r1","success":true,"lockId":"l1","expiresAt":"2025-03-01T20:45:07Z","heldBy":"T3",)"
      R"("reason":"busy"})",
      {.required = {"requestId", "success"},
       .values = {{"success", "1", "invalid type: integer `1`, expected a boolean"}},
       .lengths = strict_lengths<LockResponseEvent>(
           "invalid length 5, expected struct LockResponseEvent with 6 elements")});

  expect_written_and_read_back(LockReleaseEvent{"l1", "t1", "T2"},
                               R"({"lockId":"l1","tableId":"t1","terminalId":"T2"})");
  expect_read_rules<LockReleaseEvent>(R"({"lockId":"l1","tableId":"t1","terminalId":"T2"})",
                                      {.required = {"lockId", "tableId", "terminalId"},
                                       .lengths = strict_lengths<LockReleaseEvent>(
                                           "invalid length 2, expected struct LockReleaseEvent with 3 elements")});
}

TEST(TableEvents, PayloadEdgeCases) {
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {
      {R"({"type":"table_unlocked","lockId":"l1","tableId":"t","terminalId":"T","reason":"r","lockId":"l2"})",
       "duplicate field `lockId`"},
      {R"({"type":"table_unlocked","lockId":"l1","TableId":"t","terminalId":"T","reason":"r"})",
       "missing field `tableId`"},
      {R"({"type":"table_locked","lockId":"l","tableId":"t","tableNumber":"1","terminalId":"T","orderId":"o"})",
       "missing field `expiresAt`"},
      {R"({"type":"table_status_changed","tableId":"t","tableNumber":"1","oldStatus":"a","newStatus":"b"})",
       "(read)"},
      {R"({"type":"lock_response","requestId":"r","success":true})", "(read)"},
  };
  for (const auto& c : cases) EXPECT_EQ(payload_reason(c.text), c.result) << c.text;

  auto locked = json::from_json<SyncPayload>(
      R"({"type":"table_locked","lockId":"l","tableId":"t","tableNumber":"1","terminalId":"T",)"
      R"("expiresAt":"2025-03-01T18:45:07+05:30"})");
  ASSERT_TRUE(locked.ok()) << locked.error();
  EXPECT_EQ(format_utc_time(std::get<TableLockedEvent>(*locked).expires_at), "2025-03-01T13:15:07Z");
  EXPECT_FALSE(std::get<TableLockedEvent>(*locked).order_id.has_value());
}

// ---- connection, heartbeat and full-sync events ----

TEST(ConnectionEvents, WrittenFormsAndReadingRules) {
  expect_written_and_read_back(ClientConnectEvent{"T2", "Bar", db::TerminalRole::Client, "secret"},
                               R"({"terminalId":"T2","terminalName":"Bar","role":"client","authToken":"secret"})");
  expect_written_and_read_back(ClientConnectEvent{"T2", "Bar", db::TerminalRole::Backup, std::nullopt},
                               R"({"terminalId":"T2","terminalName":"Bar","role":"backup"})");
  expect_read_rules<ClientConnectEvent>(
      R"({"terminalId":"T2","terminalName":"Bar","role":"client","authToken":"s"})",
      {.required = {"terminalId", "terminalName", "role"},
       .values = {{"authToken", "null", "(read)"},
                  {"role", R"("Primary")", "unknown variant `Primary`, expected one of `primary`, `backup`, `client`"},
                  {"role", R"("server")", "unknown variant `server`, expected one of `primary`, `backup`, `client`"},
                  {"role", R"({"client":{}})", "(read)"},
                  {"role", R"({"backup":null})", "(read)"},
                  {"role", R"({"client":1})", "invalid type: integer `1`, expected unit variant"},
                  {"role", R"({"client":{"a":1}})", "invalid type: map, expected unit variant"},
                  {"role", R"({})", "invalid value: map, expected map with a single key"},
                  {"role", R"({"client":null,"backup":null})", "invalid value: map, expected map with a single key"},
                  {"role", "null", "invalid type: null, expected string or map"},
                  {"role", "[]", "invalid type: sequence, expected string or map"}},
       .lengths = {{2, "invalid length 2, expected struct ClientConnectEvent with 4 elements"},
                   {3, "(read)"},
                   {4, "(read)"},
                   {5, "trailing characters"}}});

  expect_written_and_read_back(ClientConnectedEvent{"T2", "Bar", db::TerminalRole::Client, "192.168.1.23"},
                               R"({"terminalId":"T2","terminalName":"Bar","role":"client","ipAddress":"192.168.1.23"})");
  expect_read_rules<ClientConnectedEvent>(
      R"({"terminalId":"T2","terminalName":"Bar","role":"client","ipAddress":"10.0.0.2"})",
      {.required = {"terminalId", "terminalName", "role", "ipAddress"},
       .lengths = strict_lengths<ClientConnectedEvent>(
           "invalid length 3, expected struct ClientConnectedEvent with 4 elements")});

  expect_written_and_read_back(ClientDisconnectedEvent{"T2", "closed"}, R"({"terminalId":"T2","reason":"closed"})");
  expect_read_rules<ClientDisconnectedEvent>(R"({"terminalId":"T2","reason":"closed"})",
                                             {.required = {"terminalId", "reason"},
                                              .lengths = strict_lengths<ClientDisconnectedEvent>(
                                                  "invalid length 1, expected struct ClientDisconnectedEvent with 2 elements")});

  expect_written_and_read_back(HeartbeatEvent{"T1", db::TerminalRole::Primary, 0, 2, 0},
                               R"({"terminalId":"T1","role":"primary","sequence":0,"connectedClients":2,"epoch":0})");
  expect_read_rules<HeartbeatEvent>(
      R"({"terminalId":"T1","role":"primary","sequence":7,"connectedClients":2,"epoch":0})",
      {.required = {"terminalId", "role", "sequence", "connectedClients"},
       .values = {{"epoch", "null", "invalid type: null, expected u64"},
                  {"sequence", "-1", "invalid value: integer `-1`, expected u64"},
                  {"sequence", "1.5", "invalid type: floating point `1.5`, expected u64"},
                  {"sequence", "5.0", "invalid type: floating point `5.0`, expected u64"},
                  {"sequence", R"("5")", R"(invalid type: string "5", expected u64)"},
                  {"sequence", "18446744073709551615", "(read)"},
                  {"sequence", "18446744073709551616",
                   "invalid type: floating point `1.8446744073709552e+19`, expected u64"}},
       .lengths = {{3, "invalid length 3, expected struct HeartbeatEvent with 5 elements"},
                   {4, "(read)"},
                   {5, "(read)"},
                   {6, "trailing characters"}}});

  expect_written_and_read_back(HeartbeatAckEvent{"T2", 9}, R"({"terminalId":"T2","sequence":9})");
  expect_read_rules<HeartbeatAckEvent>(R"({"terminalId":"T2","sequence":9})",
                                       {.required = {"terminalId", "sequence"},
                                        .lengths = strict_lengths<HeartbeatAckEvent>(
                                            "invalid length 1, expected struct HeartbeatAckEvent with 2 elements")});

  expect_written_and_read_back(PrimaryAnnouncementEvent{"T3", "10.0.0.3:8765", "failover", std::nullopt, 0},
                               R"({"newPrimaryId":"T3","newPrimaryAddress":"10.0.0.3:8765","reason":"failover",)"
                               R"("previousPrimaryId":null,"epoch":0})");
  expect_read_rules<PrimaryAnnouncementEvent>(
      R"({"newPrimaryId":"T3","newPrimaryAddress":"a","reason":"r","previousPrimaryId":"T1","epoch":4})",
      {.required = {"newPrimaryId", "newPrimaryAddress", "reason"},
       .lengths = {{3, "invalid length 3, expected struct PrimaryAnnouncementEvent with 5 elements"},
                   {4, "(read)"},
                   {6, "trailing characters"}}});

  expect_written_and_read_back(VersionMismatchEvent{1, 2, "m"},
                               R"({"expectedVersion":1,"receivedVersion":2,"message":"m"})");
  expect_read_rules<VersionMismatchEvent>(
      R"({"expectedVersion":1,"receivedVersion":2,"message":"m"})",
      {.required = {"expectedVersion", "receivedVersion", "message"},
       .values = {{"expectedVersion", "4294967296", "invalid value: integer `4294967296`, expected u32"},
                  {"receivedVersion", "4294967295", "(read)"}},
       .lengths = strict_lengths<VersionMismatchEvent>(
           "invalid length 2, expected struct VersionMismatchEvent with 3 elements")});

  expect_written_and_read_back(FullSyncRequestEvent{"T2", std::nullopt, {}},
                               R"({"terminalId":"T2","lastSequence":null,"entityTypes":[]})");
  expect_read_rules<FullSyncRequestEvent>(
      R"({"terminalId":"T2","lastSequence":5,"entityTypes":["orders"]})",
      {.required = {"terminalId", "entityTypes"},
       .values = {{"entityTypes", R"(["orders",3])", "invalid type: integer `3`, expected a string"},
                  {"lastSequence", "null", "(read)"}},
       .lengths = strict_lengths<FullSyncRequestEvent>(
           "invalid length 2, expected struct FullSyncRequestEvent with 3 elements")});

  TableLockedEvent lock{"l1", "t1", "12", "T2", std::nullopt, utc("2025-03-01T20:45:07Z")};
  expect_written_and_read_back(FullSyncResponseEvent{{}, {lock}, 0},
                               R"({"orders":[],"tableLocks":[{"lockId":"l1","tableId":"t1","tableNumber":"12",)"
                               R"("terminalId":"T2","orderId":null,"expiresAt":"2025-03-01T20:45:07Z"}],"currentSequence":0})");
  expect_read_rules<FullSyncResponseEvent>(
      R"({"orders":[],"tableLocks":[],"currentSequence":3})",
      {.required = {"orders", "tableLocks", "currentSequence"},
       .values = {{"tableLocks", R"([{"lockId":"l1"}])", "missing field `tableId`"},
                  {"orders", R"([{}])", "missing field `id`"}},
       .lengths = strict_lengths<FullSyncResponseEvent>(
           "invalid length 2, expected struct FullSyncResponseEvent with 3 elements")});
}

TEST(ConnectionEvents, PayloadEdgeCases) {
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {
      {R"({"type":"heartbeat","terminalId":"T1","role":"primary","sequence":0,"connectedClients":2})", "(read)"},
      {R"({"type":"heartbeat","terminalId":"T1","role":"primary","sequence":0,"connectedClients":2,"epoch":null})",
       "invalid type: null, expected u64"},
      {R"({"type":"client_connect","terminalId":"T2","terminalName":"Bar","role":"client","authToken":null})",
       "(read)"},
      {R"({"type":"primary_announcement","newPrimaryId":"T3","newPrimaryAddress":"a","reason":"r"})", "(read)"},
      {R"({"type":"full_sync_request","terminalId":"T2","lastSequence":null,"entityTypes":[]})", "(read)"},
      {R"({"type":"full_sync_request","terminalId":"T2"})", "missing field `entityTypes`"},
      {R"({"type":"full_sync_response","orders":[],"tableLocks":[],"currentSequence":0})", "(read)"},
      {R"({"type":"full_sync_response","orders":[],"tableLocks":[]})", "missing field `currentSequence`"},
  };
  for (const auto& c : cases) EXPECT_EQ(payload_reason(c.text), c.result) << c.text;

  EXPECT_EQ(payload_of(ClientConnectEvent{"T2", "Bar", db::TerminalRole::Client, std::nullopt}),
            R"({"type":"client_connect","terminalId":"T2","terminalName":"Bar","role":"client"})");
  auto announcement = json::from_json<SyncPayload>(
      R"({"type":"primary_announcement","newPrimaryId":"T3","newPrimaryAddress":"a","reason":"r"})");
  ASSERT_TRUE(announcement.ok());
  EXPECT_EQ(serialize_sync_payload(*announcement),
            R"({"type":"primary_announcement","newPrimaryId":"T3","newPrimaryAddress":"a","reason":"r",)"
            R"("previousPrimaryId":null,"epoch":0})");
}

}  // namespace
}  // namespace tavolyn::sync
