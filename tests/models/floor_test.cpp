#include <gtest/gtest.h>

#include "models/floor/reservation.hpp"
#include "models/floor/table.hpp"
#include "models/record_checks.hpp"

namespace tavolyn::models::testing {
namespace {

Reservation booking() {
  Reservation r;
  r.id = "r1";
  r.customer_name = "Asha";
  r.customer_phone = "98";
  r.party_size = 4;
  r.reservation_date = "2026-01-10";
  r.reservation_time = "19:30";
  r.status = "pending";
  r.created_at = "2026-01-02 10:00:00";
  r.updated_at = "2026-01-02 10:00:00";
  return r;
}

constexpr const char* kBooking =
    R"({"id":"r1","tableId":null,"customerName":"Asha","customerPhone":"98","partySize":4,)"
    R"("reservationDate":"2026-01-10","reservationTime":"19:30","status":"pending","specialRequests":null,)"
    R"("notes":null,"confirmedAt":null,"seatedAt":null,"completedAt":null,"cancelledAt":null,"cancelReason":null,)"
    R"("createdBy":null,"terminalId":null,"createdAt":"2026-01-02 10:00:00","updatedAt":"2026-01-02 10:00:00"})";

WaitlistEntry walk_in() {
  WaitlistEntry w;
  w.id = "w1";
  w.customer_name = "Ravi";
  w.party_size = 2;
  w.status = "waiting";
  w.quoted_wait_minutes = 15;
  w.created_at = "2026-01-02 19:00:00";
  w.updated_at = "2026-01-02 19:00:00";
  return w;
}

constexpr const char* kWalkIn =
    R"({"id":"w1","customerName":"Ravi","customerPhone":null,"partySize":2,"status":"waiting",)"
    R"("quotedWaitMinutes":15,"notes":null,"tableId":null,"seatedAt":null,"cancelledAt":null,"createdBy":null,)"
    R"("terminalId":null,"createdAt":"2026-01-02 19:00:00","updatedAt":"2026-01-02 19:00:00"})";

TEST(ReservationRecords, WrittenAndReadBack) {
  expect_written_and_read_back(booking(), kBooking);
  Reservation seated = booking();
  seated.table_id = "tbl-1";
  seated.status = "seated";
  seated.seated_at = "2026-01-10 19:31:00";
  seated.cancel_reason = "tab\there";
  auto text = json::to_json(seated);
  EXPECT_NE(text.find(R"("cancelReason":"tab\there")"), std::string::npos);
  expect_written_and_read_back(seated, text);
  expect_written_and_read_back(walk_in(), kWalkIn);
}

TEST(ReservationRecords, ReadingRules) {
  expect_read_rules<Reservation>(
      kBooking, {.required = {"id", "customerName", "customerPhone", "partySize", "reservationDate",
                              "reservationTime", "status", "createdAt", "updatedAt"},
                 .values = {{"partySize", "4.5", "invalid type: floating point `4.5`, expected i32"}},
                 .lengths = strict_lengths<Reservation>("invalid length 18, expected struct Reservation with 19 elements")});
  expect_read_rules<WaitlistEntry>(
      kWalkIn, {.required = {"id", "customerName", "partySize", "status", "createdAt", "updatedAt"},
                .values = {{"partySize", "\"4\"", R"(invalid type: string "4", expected i32)"},
                           {"partySize", "4.5", "invalid type: floating point `4.5`, expected i32"},
                           {"quotedWaitMinutes", "null", "(read)"}},
                .lengths = strict_lengths<WaitlistEntry>(
                    "invalid length 13, expected struct WaitlistEntry with 14 elements")});
}

TEST(ReservationRecords, ViewsAndEstimate) {
  ReservationView v;
  static_cast<ReservationCore&>(v) = booking();
  const std::string view =
      R"({"id":"r1","tableId":null,"tableNumber":null,"section":null,"customerName":"Asha","customerPhone":"98",)"
      R"("partySize":4,"reservationDate":"2026-01-10","reservationTime":"19:30","status":"pending",)"
      R"("specialRequests":null,"notes":null,"createdAt":"2026-01-02 10:00:00","updatedAt":"2026-01-02 10:00:00"})";
  expect_written(v, view);
  // A view read as a reservation: its extra keys are skipped, the missing ones are absent.
  auto as_reservation = json::from_json<Reservation>(view);
  ASSERT_TRUE(as_reservation.ok()) << as_reservation.error();
  EXPECT_EQ(json::to_json(*as_reservation), kBooking);

  expect_written(UpcomingReservation{"r1", "tbl-1", "T1", "Asha", 4, "19:30", 25},
                 R"({"id":"r1","tableId":"tbl-1","tableNumber":"T1","customerName":"Asha","partySize":4,)"
                 R"("reservationTime":"19:30","minutesUntil":25})");
  expect_written(WaitlistEstimate{3, 20}, R"({"position":3,"estimatedWaitMinutes":20})");
}

TEST(ReservationInputs, CreateRequiresFiveKeysUpdateNone) {
  const char* full = R"({"customerName":"Asha","customerPhone":"98","partySize":4,"reservationDate":"2026-01-10",)"
                     R"("reservationTime":"19:30","tableId":null,"specialRequests":"window","notes":null})";
  expect_read_rules<CreateReservationInput>(
      full, {.required = {"customerName", "customerPhone", "partySize", "reservationDate", "reservationTime"},
             .lengths = strict_lengths<CreateReservationInput>(
                 "invalid length 7, expected struct CreateReservationInput with 8 elements")});
  expect_read_rules<UpdateReservationInput>(
      full, {.values = {{"partySize", "null", "(read)"}, {"partySize", "2.5", "invalid type: floating point `2.5`, expected i32"}},
             .lengths = strict_lengths<UpdateReservationInput>(
                 "invalid length 7, expected struct UpdateReservationInput with 8 elements")});
  auto empty = json::from_json<UpdateReservationInput>("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty->customer_name || empty->party_size || empty->table_id || empty->notes);
  EXPECT_EQ(text_error<CreateReservationInput>("{}"), "missing field `customerName`");
}

Table free_table() {
  return Table{"tbl-1", "T1", "main", 4, "available", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
               "2026-01-01 09:00:00", "2026-01-01 09:00:00"};
}

constexpr const char* kTable =
    R"({"id":"tbl-1","tableNumber":"T1","section":"main","capacity":4,"status":"available","currentOrderId":null,)"
    R"("occupiedAt":null,"notes":null,"covers":null,"createdAt":"2026-01-01 09:00:00","updatedAt":"2026-01-01 09:00:00")";

TEST(TableRecords, TableAndStatusView) {
  expect_written(free_table(), std::string(kTable) + "}");
  TableStatusView v;
  static_cast<Table&>(v) = free_table();
  expect_written(v, std::string(kTable) + R"(,"orderNumber":null,"orderTotal":null,"needsRepayment":false})");
  v.status = "occupied";
  v.current_order_id = "o1";
  v.covers = 3;
  v.order_number = "B-7";
  v.order_total = 1180;
  v.needs_repayment = true;
  // The captain routes build their table object as a tree: keys sorted.
  EXPECT_EQ(json::to_string(json::to_value(v)),
            R"({"capacity":4,"covers":3,"createdAt":"2026-01-01 09:00:00","currentOrderId":"o1","id":"tbl-1",)"
            R"("needsRepayment":true,"notes":null,"occupiedAt":null,"orderNumber":"B-7","orderTotal":1180.0,)"
            R"("section":"main","status":"occupied","tableNumber":"T1","updatedAt":"2026-01-01 09:00:00"})");
}

TEST(TableRecords, SplitResultNestsBothOrdersWhole) {
  Order original;
  original.id = "o1";
  original.order_number = "41";
  original.grand_total = 300;
  Order split_off = original;
  split_off.id = "o2";
  split_off.order_number = "42";
  split_off.grand_total = 120;
  const std::string text = json::to_json(SplitTableResult{original, split_off});
  EXPECT_EQ(text, R"({"originalOrder":)" + json::to_json(original) + R"(,"newOrder":)" + json::to_json(split_off) + "}");
  EXPECT_EQ(text.rfind(R"({"originalOrder":{"id":"o1","orderNumber":"41",)", 0), 0u);
}

constexpr const char* kTransfer =
    R"({"id":"op1","operationType":"transfer","details":"{\"from\":\"T1\",\"to\":\"T2\"}","performedBy":"u1",)"
    R"("performedByName":"Asha","reason":null,"terminalId":"term-1","createdAt":"2026-01-02 20:00:00"})";

TEST(TableRecords, OperationsAuditRow) {
  SyncTableOperationsAudit op{"op1", "transfer", R"({"from":"T1","to":"T2"})", "u1", "Asha", std::nullopt,
                              "term-1", "2026-01-02 20:00:00"};
  expect_written_and_read_back(op, kTransfer);
  expect_read_rules<SyncTableOperationsAudit>(
      kTransfer, {.required = {"id", "operationType", "createdAt"},
                  .lengths = strict_lengths<SyncTableOperationsAudit>(
                      "invalid length 7, expected struct SyncTableOperationsAudit with 8 elements")});
  EXPECT_EQ(text_error<SyncTableOperationsAudit>(R"({"operationType":"merge"})"), "missing field `id`");
}

using FloorRows = RowTest;

TEST_F(FloorRows, ReservationsWaitlistAndTablesFromTheirRows) {
  exec("INSERT INTO tables (id, table_number, created_at, updated_at) VALUES "
       "('tbl-x', 'X1', '2026-01-01 09:00:00', '2026-01-01 09:00:00')");
  exec("INSERT INTO reservations (id, customer_name, customer_phone, party_size, reservation_date, reservation_time, "
       "created_at, updated_at) VALUES ('r1', 'Asha', '98', 4, '2026-01-10', '19:30', '2026-01-02 10:00:00', "
       "'2026-01-02 10:00:00')");
  exec("INSERT INTO waitlist (id, customer_name, party_size, quoted_wait_minutes, created_at, updated_at) VALUES "
       "('w1', 'Ravi', 2, 15, '2026-01-02 19:00:00', '2026-01-02 19:00:00')");
  EXPECT_EQ(rows_as_json<Reservation>(conn(), "SELECT * FROM reservations WHERE id = 'r1'"),
            std::vector<std::string>{kBooking});
  EXPECT_EQ(rows_as_json<WaitlistEntry>(conn(), "SELECT * FROM waitlist WHERE id = 'w1'"),
            std::vector<std::string>{kWalkIn});
  std::string table = kTable;
  table.replace(table.find("tbl-1"), 5, "tbl-x").replace(table.find("T1"), 2, "X1");
  EXPECT_EQ(rows_as_json<Table>(conn(), "SELECT * FROM tables WHERE id = 'tbl-x'"),
            std::vector<std::string>{table + "}"});
  EXPECT_EQ(rows_as_json<TableStatusView>(
                conn(), "SELECT t.*, o.order_number, o.grand_total AS order_total, 0 AS needs_repayment "
                        "FROM tables t LEFT JOIN orders o ON o.id = t.current_order_id WHERE t.id = 'tbl-x'"),
            std::vector<std::string>{table + R"(,"orderNumber":null,"orderTotal":null,"needsRepayment":false})"});
  EXPECT_EQ(rows_as_json<ReservationView>(
                conn(), "SELECT r.*, t.table_number, t.section FROM reservations r "
                        "LEFT JOIN tables t ON t.id = r.table_id WHERE r.id = 'r1'")
                .size(),
            1u);
}

TEST_F(FloorRows, OperationsAuditFromItsRow) {
  if (!has_columns("SELECT performed_by_name, reason FROM table_operations_audit")) {
    GTEST_SKIP() << "the table_operations_audit table arrives with the migrations";
  }
  exec(R"(INSERT INTO table_operations_audit VALUES ('op1', 'transfer', '{"from":"T1","to":"T2"}', 'u1', 'Asha', )"
       R"(NULL, 'term-1', '2026-01-02 20:00:00'))");
  EXPECT_EQ(rows_as_json<SyncTableOperationsAudit>(conn(), "SELECT * FROM table_operations_audit"),
            std::vector<std::string>{kTransfer});
}

}  // namespace
}  // namespace tavolyn::models::testing
