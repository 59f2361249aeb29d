/*
 * Runs the exporter of the sync bundle against seeded SQLite databases and compares the rows, JSON
 * text and error messages it gives back. Three modes are covered, today's rows, today's plus those
 * changed since a moment, and the full history, as well as a range of business dates and a
 * streamed form that must equal the held one. A table of cases, one per list, feeds both the
 * selection test and the streaming test. The fixture holds the database lock and pins the time
 * zone and the clock, since the expected days depend on both.
 */
#include "sync/full_sync/export.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "sync/table_export.hpp"
#include "testing/db_fixture.hpp"
#include "testing/query_plans.hpp"

namespace tavolyn::sync::full_sync {
namespace {

// Every case runs at noon of 2026-03-10 in India (UTC+05:30, no daylight
// saving), so that a day boundary in local time is not one in UTC.
SystemTime at_utc(const char* text) {
  // The struct starts zeroed because strptime fills just the fields the format names. timegm reads
  // them as UTC whatever TZ says, which kNow needs: it is set during static initialisation, before
  // any test has chosen a zone. With mktime, 06:30 would mean a different instant on machines in
  // different zones.
  std::tm tm{};
  strptime(text, "%Y-%m-%d %H:%M:%S", &tm);
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}
// Passed to the exporter in place of the real clock, so the seeded dates stay today, earlier or
// old whenever the tests run. Seeds stamped 11:00 local lie an hour before it.
const SystemTime kNow = at_utc("2026-03-10 06:30:00");  // 12:00 local
// Equal to 04:30 UTC on the same day. The shared seeds lie days away on either side, 6 March after
// it and 1 March before; the tests of instants put rows within a second of it.
constexpr const char* kSince = "2026-03-05 10:00:00";   // local, as the program writes it

// Gives each test a new database, with its lock held from fresh() until the next fresh() or the
// end of the test. Tests work on conn_ directly; going through the database's own locking as well
// would ask for a lock this fixture already holds.
class ExportTest : public ::testing::Test {
 protected:
  // Runs once, before the first database of the suite is opened. tzset makes the C library take up
  // the new TZ, and the setting then holds for the whole process, so tests outside this fixture
  // that need India set it again themselves.
  static void SetUpTestSuite() {
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
  }
  void SetUp() override { fresh(); }
  // A new database; the one before is let go of first.
  void fresh() {
    // The lock belongs to the old database, so it has to go before the assignment below destroys
    // that database. conn_ points into locked_, so a pointer copied from it before this call is no
    // longer valid.
    locked_.reset();
    test_db_ = testing::open_fresh_database();
    auto locked = test_db_->db->lock();
    ASSERT_TRUE(locked.ok());
    locked_.emplace(std::move(locked).value());
    conn_ = &locked_->connection();
    // Without foreign keys the seeds may insert orphans, such as an item of order o-gone, and
    // leave out parents that a case doesn't test. A start hour of 0 makes the business day the
    // calendar day; the test of an early-morning start sets its own.
    exec("PRAGMA foreign_keys = OFF; UPDATE settings SET business_day_start_hour = 0 WHERE id = 1;");
  }
  void exec(const std::string& sql) {
    auto done = conn_->execute_batch(sql);
    // In a helper, a fatal assertion leaves exec alone and not the test that called it. The
    // failure is recorded with the SQL that caused it, and the test goes on.
    ASSERT_TRUE(done.ok()) << done.error().text() << "\n" << sql;
  }

  // Exports as terminal T1. An empty since means the mode of today, full set means the whole
  // history whatever since says, and tests about other zones or hours pass their own now.
  Result<FullSyncBundle> run(bool full, std::optional<std::string> since, SystemTime now = kNow) {
    return export_full_sync_bundle(*conn_, "T1", ExportMode{full, std::move(since), now});
  }

  std::unique_ptr<testing::TestDatabase> test_db_;
  // Members are destroyed in reverse order, so the lock is released before test_db_ closes the
  // database under it. Moving this line above test_db_ would turn that round.
  std::optional<db::LockedConnection> locked_;
  db::Connection* conn_ = nullptr;
};

// ---------------------------------------------------------------- the modes, list by list

// Three rows per list: "x-now" belongs to today by the list's rule, "x-since"
// to an earlier day but changed after kSince, "x-old" to an earlier day and
// unchanged. Whole-table lists take all three in every mode.

// The three rows of a list on `table` that go by the time in `column`, their
// other columns given as `columns` and `values` ("#" in the values becomes
// "now", "since" or "old" in each row).
std::string rows_by_time(const std::string& table, const std::string& column, const std::string& columns,
                         const std::string& values, const char* now = "2026-03-10T11:00:00+05:30",
                         const char* since = "2026-03-06T09:00:00+05:30",
                         const char* old = "2026-03-01T09:00:00+05:30") {
  // Gives the three rows one statement and one set of column values, with the id and the value of
  // `column` telling them apart. For a '#' in values, 'o-#' becomes 'o-now', 'o-since' and
  // 'o-old', which is how a row finds its parent in kParents. The tax lists that hang on a parent
  // pass its key as `column` and parent ids in place of times, so order_id takes 'o-now' instead
  // of a stamp.
  std::string sql = "INSERT INTO " + table + " (id, " + column + ", " + columns + ") VALUES ";
  const std::pair<const char*, const char*> rows[] = {{"now", now}, {"since", since}, {"old", old}};
  for (const auto& [day, at] : rows) {
    std::string v = values;
    // Searching from the start each time comes to an end because the inserted words hold no '#'
    // themselves.
    for (auto pos = v.find('#'); pos != std::string::npos; pos = v.find('#')) v.replace(pos, 1, day);
    // std::string("now") makes this a comparison of text; two char pointers would compare
    // addresses. The first row gets no comma, the other two start with one.
    sql += std::string(day == std::string("now") ? "" : ", ") + "('x-" + day + "', '" + at + "', " + v + ")";
  }
  return sql + ";";
}
// The same, for the program's local stamps without an offset.
std::string rows_by_local_time(const std::string& table, const std::string& column, const std::string& columns,
                               const std::string& values) {
  // Uses the same three days at the same clock times, written as the program's local stamps. 09:00
  // on 6 March lies after kSince and 11:00 on 10 March inside today, with no offset in the text to
  // say so.
  return rows_by_time(table, column, columns, values, "2026-03-10 11:00:00", "2026-03-06 09:00:00",
                      "2026-03-01 09:00:00");
}

// One list of the bundle: what to seed, how to find the seeded rows in the exported bundle, and
// which ids each mode must return. The name is there for messages, and reaches them through
// SCOPED_TRACE when a case fails.
struct ListCase {
  std::string name;
  std::string seed;
  // The ids of the seeded rows in the list, and the JSON of the one with id "x-now" ("" when absent).
  std::function<std::pair<std::set<std::string>, std::string>(const FullSyncBundle&)> read;
  // Expected ids for the three modes. Lists that travel whole have the same set in all three,
  // while the dated ones grow from x-now to x-now and x-since, and then to everything.
  std::set<std::string> today, since, full;
  // Compared in full mode, where the row x-now is present in each case. The text pins key order,
  // number format and the values given to NULL columns, so it is matched as a string and not
  // parsed.
  std::string json;
};

template <class R>
std::function<std::pair<std::set<std::string>, std::string>(const FullSyncBundle&)> ids_of(
    std::vector<R> FullSyncBundle::*list, std::function<std::string(const R&)> id = nullptr) {
  // Captures the member pointer and the id function by value, since the returned function is kept
  // in a ListCase long after this call has ended.
  return [list, id](const FullSyncBundle& b) {
    std::pair<std::set<std::string>, std::string> out;
    for (const R& r : b.*list) {
      std::string key;
      // Lists that go by another field, as role permissions do by role_id, or by an integer id, as
      // events do, hand in a function that names the row. Without one, the requires test picks
      // r.id where it converts to a string; for other types the key stays empty and the prefix
      // test below drops the row.
      if (id) {
        key = id(r);
      } else if constexpr (requires { std::string(r.id); }) {
        key = r.id;
      }
      // Drops what the case didn't seed as its own: the parents named o-, k-, c- and r-, and rows
      // a fresh database comes with, such as its users.
      if (!key.starts_with("x-")) continue;
      out.first.insert(key);
      if (key == "x-now") out.second = json::to_json(r);
    }
    return out;
  };
}

const std::set<std::string> kToday = {"x-now"};
// x-since joins here by its change after kSince; today's rows are kept as well, so asking for
// changes since a moment widens the selection and doesn't replace it.
const std::set<std::string> kTodayOrSince = {"x-now", "x-since"};
// Serves two purposes: the full history of a dated list, and all three modes of a list that
// travels whole, such as users or categories.
const std::set<std::string> kAll = {"x-now", "x-since", "x-old"};

// Parents of the joined lists: orders, KOTs, credit notes and refunds of
// today ("-now"), of an earlier day changed after kSince ("-since") and of
// an earlier day unchanged ("-old").
constexpr const char* kParents = R"SQL(
  INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount,
    service_charge, packaging_charge, round_off, grand_total, business_date, created_at, updated_at)
  VALUES ('o-now', 'T1-001', 'dine_in', 'paid', 100, 5, 2.5, 2.5, 0, 0, 0, 105, '2026-03-10',
          '2026-03-10T11:00:00+05:30', '2026-03-10T11:00:00+05:30'),
         ('o-since', 'T1-002', 'dine_in', 'paid', 100, 5, 2.5, 2.5, 0, 0, 0, 105, '2026-03-01',
          '2026-03-01T11:00:00+05:30', '2026-03-06T09:00:00+05:30'),
         ('o-old', 'T1-003', 'dine_in', 'paid', 100, 5, 2.5, 2.5, 0, 0, 0, 105, '2026-03-01',
          '2026-03-01T11:00:00+05:30', '2026-03-01T11:00:00+05:30');
  INSERT INTO kots (id, order_id, kot_number, station, status, business_date, created_at)
  VALUES ('k-now', 'o-now', 'K-T1-001', 'kitchen', 'pending', '2026-03-10', '2026-03-10T11:00:00+05:30'),
         ('k-since', 'o-since', 'K-T1-002', 'kitchen', 'served', '2026-03-01', '2026-03-06T09:00:00+05:30'),
         ('k-old', 'o-old', 'K-T1-003', 'kitchen', 'served', '2026-03-01', '2026-03-01T09:00:00+05:30');
  INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, subtotal,
    tax_amount, cgst_amount, sgst_amount, total_amount, status, business_date, created_at)
  VALUES ('c-now', 'CN-000001', 'o-old', 'T1-003', 'r', 10, 0.5, 0.25, 0.25, 10.5, 'issued', '2026-03-10',
          '2026-03-10T11:00:00+05:30'),
         ('c-since', 'CN-000002', 'o-old', 'T1-003', 'r', 10, 0.5, 0.25, 0.25, 10.5, 'issued', '2026-03-01',
          '2026-03-06T09:00:00+05:30'),
         ('c-old', 'CN-000003', 'o-old', 'T1-003', 'r', 10, 0.5, 0.25, 0.25, 10.5, 'issued', '2026-03-01',
          '2026-03-01T09:00:00+05:30');
  INSERT INTO payment_refunds (id, original_payment_id, order_id, amount, reason, refund_method, status, created_at)
  VALUES ('r-now', 'p', 'o-old', 10, 'r', 'cash', 'completed', '2026-03-10T11:00:00+05:30'),
         ('r-since', 'p', 'o-old', 10, 'r', 'cash', 'completed', '2026-03-06T09:00:00+05:30'),
         ('r-old', 'p', 'o-old', 10, 'r', 'cash', 'completed', '2026-03-01T09:00:00+05:30');
)SQL";

// Each entry seeds its list so that the rule under test decides. The parents are prepended where a
// list follows its order, KOT, credit note or refund, and there the row's own stamp can point the
// other way: item x-now is stamped 1 March but hangs on o-now, while x-old is stamped 10 March and
// hangs on o-old. A list that went by the wrong column would return the opposite rows.
std::vector<ListCase> list_cases() {
  using B = FullSyncBundle;
  using namespace models;
  // Held as a std::string so that p + "INSERT ..." joins text; kParents itself is a char pointer,
  // and two pointers can't be added.
  const std::string p = kParents;
  // The JSON also pins how odd stored values go out. In the orders case version NULL becomes 1,
  // sc_refunded 2 becomes true, pkg_refunded NULL becomes false and synced 2 becomes false; a
  // user's is_active of 2 is false as well. So a stored 2 isn't treated alike in all flags, and a
  // change to a row reader that evens this out will show up here.
  return {
      {"orders",
       p + "INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, "
           "sgst_amount, service_charge, packaging_charge, round_off, grand_total, business_date, created_at, "
           "updated_at, version, synced, source, sc_refunded, pkg_refunded, payment_locked, "
           "billing_tax_inclusive, token_number) SELECT 'x-' || substr(id, 3), order_number || 'x', order_type, "
           "status, subtotal, tax_amount, cgst_amount, sgst_amount, service_charge, packaging_charge, round_off, "
           "grand_total, business_date, created_at, updated_at, NULL, 2, x'70', 2, NULL, 1, 5, CASE id WHEN 'o-now' THEN 7 END FROM orders;",
       ids_of<Order>(&B::orders), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","orderNumber":"T1-001x","orderType":"dine_in","status":"paid",)"
       R"("paymentMode":null,"tableNumber":null,"customerId":null,"customerName":null,)"
       R"("customerPhone":null,"customerGstin":null,"subtotal":100.0,"taxAmount":5.0,)"
       R"("cgstAmount":2.5,"sgstAmount":2.5,"discountAmount":0.0,"discountType":null,)"
       R"("discountReason":null,"couponId":null,"couponCode":null,"offerDiscountAmount":0.0,)"
       R"("offerId":null,"loyaltyPointsRedeemed":0,"loyaltyRedemptionAmount":0.0,)"
       R"("loyaltyPointsEarned":0,"loyaltyPointsReversed":0,"loyaltyAmountRestored":0.0,)"
       R"("serviceCharge":0.0,"packagingCharge":0.0,"serviceChargeOverride":null,)"
       R"("serviceChargeOverrideReason":null,"packagingChargeOverride":null,)"
       R"("packagingChargeOverrideReason":null,"roundOff":0.0,"grandTotal":105.0,"vatAmount":0.0,)"
       R"("foodSubtotal":0.0,"liquorSubtotal":0.0,"notes":null,"cancelReason":null,)"
       R"("createdBy":null,"terminalId":"T1","version":1,"synced":false,"syncedAt":null,)"
       R"("pickedUpAt":null,"createdAt":"2026-03-10T11:00:00+05:30",)"
       R"("updatedAt":"2026-03-10T11:00:00+05:30","source":"pos","tokenNumber":7,)"
       R"("reservationId":null,"scRefunded":true,"pkgRefunded":false,"billingTaxInclusive":true,)"
       R"("businessDate":"2026-03-10","paymentLocked":false})"},
      {"orderItems",
       p + "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
           "status, created_at, discount_percent, is_comp) VALUES "
           "('x-now', 'o-now', 'item-1', 'Paneer', 2, 100, 5, 200, 'ready', '2026-03-01T10:00:00+05:30', NULL, 3),"
           "('x-since', 'o-since', 'item-1', 'Paneer', 2, 100, 5, 200, 'ready', '2026-03-10T10:00:00+05:30', 0, 0),"
           "('x-old', 'o-old', 'item-1', 'Paneer', 2, 100, 5, 200, 'ready', '2026-03-10T10:00:00+05:30', 0, 0),"
           "('x-orphan', 'o-gone', 'item-1', 'Paneer', 2, 100, 5, 200, 'ready', '2026-03-10T10:00:00+05:30', 0, 0);",
       ids_of<OrderItem>(&B::order_items), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","orderId":"o-now","itemId":"item-1","itemName":"Paneer",)"
       R"("variantId":null,"variantName":null,"quantity":2,"unitPrice":100.0,"taxRate":5.0,)"
       R"("discountPercent":0.0,"discountAmount":0.0,"isComp":true,"compReason":null,)"
       R"("totalPrice":200.0,"isLiquor":false,"notes":null,"hsnCode":null,"refundedQty":0,)"
       R"("status":"ready","createdAt":"2026-03-01T10:00:00+05:30","foodCost":null})"},
      {"kots",
       // A KOT without a business date counts on the day its stamp begins with.
       rows_by_time("kots", "created_at", "order_id, kot_number, station, status, priority, printed, version, "
                                          "business_date",
                    "'o-#', 'K-#', 'kitchen', 'pending', NULL, 2, 'v', NULL") +
           "UPDATE kots SET business_date = '2026-03-01' WHERE id = 'x-since';",
       ids_of<SyncKot>(&B::kots), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","orderId":"o-now","kotNumber":"K-now","station":"kitchen",)"
       R"("status":"pending","priority":"normal","printed":true,"printedAt":null,)"
       R"("terminalId":"T1","captainId":null,"version":1,)"
       R"("createdAt":"2026-03-10T11:00:00+05:30","acknowledgedAt":null,"preparingAt":null,)"
       R"("readyAt":null,"servedAt":null,"completedAt":null,"stockDeductedAt":null,)"
       R"("businessDate":null})"},
      {"kotItems",
       p + "INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, cancelled_qty, status, "
           "created_at) VALUES ('x-now', 'k-now', 'oi-1', 'Paneer', 2, 0, 'pending', '2026-03-01 10:00:00'),"
           "('x-since', 'k-since', 'oi-2', 'Paneer', 2, 1, 'pending', '2026-03-01 10:00:00'),"
           "('x-old', 'k-old', 'oi-3', 'Paneer', 2, 1, 'pending', '2026-03-10 10:00:00'),"
           "('x-orphan', 'k-gone', 'oi-4', 'Paneer', 2, 1, 'pending', '2026-03-10 10:00:00');",
       ids_of<SyncKotItem>(&B::kot_items), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","kotId":"k-now","orderItemId":"oi-1","itemName":"Paneer",)"
       R"("variantName":null,"quantity":2,"cancelledQty":0,"notes":null,"status":"pending",)"
       R"("allergens":null,"createdAt":"2026-03-01 10:00:00"})"},
      {"payments",
       p + "INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
           "('x-now', 'o-now', 250, 'cash', 'completed', '2026-03-01T10:00:00+05:30'),"
           "('x-since', 'o-since', 250, 'cash', 'completed', '2026-03-01T10:00:00+05:30'),"
           "('x-old', 'o-old', 250, 'cash', 'completed', '2026-03-10T10:00:00+05:30'),"
           "('x-orphan', 'o-gone', 250, 'cash', 'completed', '2026-03-10T10:00:00+05:30');",
       ids_of<Payment>(&B::payments), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","orderId":"o-now","amount":250.0,"paymentMethod":"cash",)"
       R"("referenceNumber":null,"status":"completed","receivedAmount":null,)"
       R"("changeAmount":null,"idempotencyKey":null,"gatewayName":null,"cardLastFour":null,)"
       R"("cardType":null,"cardNetwork":null,"bankReference":null,"authorizationCode":null,)"
       R"("shiftId":null,"createdAt":"2026-03-01T10:00:00+05:30","terminalId":null})"},
      {"creditNotes",
       rows_by_time("credit_notes", "created_at",
                    "credit_note_number, original_order_id, original_order_number, reason, subtotal, tax_amount, "
                    "cgst_amount, sgst_amount, total_amount, status, business_date, vat_amount",
                    "'CN-#', 'o-old', 'T1-003', 'r', 10, 0.5, 0.25, 0.25, 10.5, 'issued', '2026-03-01', NULL") +
           "UPDATE credit_notes SET business_date = '2026-03-10' WHERE id = 'x-now';",
       ids_of<CreditNote>(&B::credit_notes), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","creditNoteNumber":"CN-now","originalOrderId":"o-old",)"
       R"("originalOrderNumber":"T1-003","reason":"r","subtotal":10.0,"taxAmount":0.5,)"
       R"("cgstAmount":0.25,"sgstAmount":0.25,"vatAmount":0.0,"totalAmount":10.5,)"
       R"("status":"issued","issuedBy":null,"issuedByName":null,"terminalId":null,)"
       R"("createdAt":"2026-03-10T11:00:00+05:30","businessDate":"2026-03-10",)"
       R"("originalInvoiceDate":null,"reasonCode":"07","recipientGstin":null,)"
       R"("serviceChargeRefund":0.0,"packagingChargeRefund":0.0,"voidedAt":null,"voidedBy":null,)"
       R"("voidedByName":null,"voidReason":null})"},
      {"paymentRefunds",
       p + "INSERT INTO payment_refunds (id, original_payment_id, order_id, amount, reason, refund_method, status, "
           "created_at) VALUES ('x-now', 'p', 'o-now', 10, 'r', 'cash', 'completed', '2026-03-01T10:00:00+05:30'),"
           "('x-since', 'p', 'o-since', 10, 'r', 'cash', 'completed', '2026-03-01T10:00:00+05:30'),"
           "('x-old', 'p', 'o-old', 10, 'r', 'cash', 'completed', '2026-03-10T10:00:00+05:30');"
           "UPDATE payment_refunds SET refund_type = NULL, cgst_refunded = NULL WHERE id = 'x-now';",
       ids_of<PaymentRefund>(&B::payment_refunds), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","originalPaymentId":"p","orderId":"o-now","creditNoteId":null,)"
       R"("amount":10.0,"reason":"r","refundMethod":"cash","authorizedBy":null,)"
       R"("authorizedByName":null,"status":"completed","terminalId":null,)"
       R"("createdAt":"2026-03-01T10:00:00+05:30","refundType":"full","cgstRefunded":0.0,)"
       R"("sgstRefunded":0.0,"vatRefunded":0.0,"roundOff":0.0})"},
      {"users",
       rows_by_time("users", "created_at",
                    "username, display_name, role, password_hash, pin, is_active, updated_at, must_change_password, "
                    "alert_sound_enabled",
                    "'u-#', 'U', 'cashier', '$2b$12$hash', '$2b$12$pin', 2, '2026-03-01', NULL, NULL"),
       ids_of<SyncUser>(&B::users), kAll, kAll, kAll,
       R"({"id":"x-now","username":"u-now","displayName":"U","role":"cashier",)"
       R"("passwordHash":"","pin":null,"email":null,"phone":null,"isActive":false,)"
       R"("lastLoginAt":null,"createdBy":null,"createdAt":"2026-03-10T11:00:00+05:30",)"
       R"("updatedAt":"2026-03-01","mustChangePassword":false,"roleId":null,)"
       R"("alertSoundEnabled":true})"},
      {"rolePermissions",
       "INSERT INTO role_permissions_v2 (role_id, permission_id, created_at) VALUES ('x-now', 'perm', NULL), "
       "('x-since', 'perm', '2026-03-01'), ('x-old', 'perm', '2026-03-01');",
       ids_of<SyncRolePermission>(&B::role_permissions, [](const SyncRolePermission& r) { return r.role_id; }), kAll,
       kAll, kAll,
       R"({"roleId":"x-now","permissionId":"perm","createdAt":null})"},
      {"auditLogs",
       rows_by_time("audit_logs", "created_at", "action, details, previous_hash",
                    R"('order:void', '{"a":1}', 'GENESIS')", "2026-03-10 11:00:00.000", "2026-03-06 09:00:00.000",
                    "2026-03-01 09:00:00.000"),
       ids_of<AuditLog>(&B::audit_logs), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","userId":null,"username":null,"action":"order:void",)"
       R"("entityType":null,"entityId":null,"details":"{\"a\":1}","terminalId":null,)"
       R"("createdAt":"2026-03-10 11:00:00.000","previousHash":"GENESIS","entryHash":null})"},
      {"zReports",
       rows_by_time("z_reports", "created_at", "report_date, status, subtotal, no_shift_opened, payment_breakdown",
                    "'2026-02-#', 'closed', NULL, 1, '{\"cash\":10}'") +
           "INSERT INTO z_reports (id, report_date, status, created_at) VALUES ('x-open', '2026-03-10', 'open', "
           "'2026-03-10T11:00:00+05:30');",
       ids_of<ZReport>(&B::z_reports), kAll, kAll, kAll,
       R"({"id":"x-now","reportDate":"2026-02-now","openingCash":0.0,"closingCash":0.0,)"
       R"("totalOrders":0,"completedOrders":0,"cancelledOrders":0,"voidCount":0,)"
       R"("refundCount":0,"refundAmount":0.0,"sameDayRefundCount":0,"sameDayRefundAmount":0.0,)"
       R"("priorPeriodRefundCount":0,"priorPeriodRefundAmount":0.0,"grossSales":0.0,)"
       R"("subtotal":0.0,"serviceChargeTotal":0.0,"packagingChargeTotal":0.0,"discountTotal":0.0,)"
       R"("manualDiscountTotal":0.0,"offerDiscountTotal":0.0,"loyaltyRedemptionTotal":0.0,)"
       R"("noShiftOpened":true,"netSales":0.0,"taxTotal":0.0,"cgstTotal":0.0,"sgstTotal":0.0,)"
       R"("directOrderTax":0.0,"aggregatorOrderTax":0.0,"exemptOrderCount":0,)"
       R"("exemptOrderAmount":0.0,"vatTotal":0.0,"roundOffTotal":0.0,"foodSubtotal":0.0,)"
       R"("liquorSubtotal":0.0,"unsettledOrders":0,"activeOrders":0,"heldOrders":0,)"
       R"("paymentBreakdown":"{\"cash\":10}","expectedCash":0.0,"declaredCash":null,)"
       R"("cashVariance":null,"status":"closed","closedBy":null,"closedByName":null,)"
       R"("closedAt":null,"notes":null,"terminalId":"T1",)"
       R"("createdAt":"2026-03-10T11:00:00+05:30","amendmentCount":0,"cashInTotal":0.0,)"
       R"("cashOutTotal":0.0,"denominationBreakdown":null,"cashSalesTotal":0.0,"cashRefundTotal":0.0,)"
       R"("refundTaxTotal":0.0,"netAfterRefunds":0.0,"taxAfterRefunds":0.0,"overpaidTotal":0.0,"cashBeforeFirstShift":0.0,)"
       R"("refundsOffSalesCount":0,"refundsOffSalesAmount":0.0,"refundsOffSalesRoundOff":0.0,"paymentRefundBreakdown":null,"shiftBreakdown":null})"},
      {"reservations",
       // Today's and later bookings, and those changed today, travel.
       rows_by_time("reservations", "updated_at",
                    "customer_name, customer_phone, party_size, reservation_date, reservation_time, status, "
                    "created_at",
                    "'Asha', '98', 4, '2026-03-01', '19:00', 'confirmed', '2026-03-01'",
                    "2026-02-01T09:00:00+05:30") +
           "UPDATE reservations SET reservation_date = '2026-03-12' WHERE id = 'x-now';",
       ids_of<Reservation>(&B::reservations), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","tableId":null,"customerName":"Asha","customerPhone":"98",)"
       R"("partySize":4,"reservationDate":"2026-03-12","reservationTime":"19:00",)"
       R"("status":"confirmed","specialRequests":null,"notes":null,"confirmedAt":null,)"
       R"("seatedAt":null,"completedAt":null,"cancelledAt":null,"cancelReason":null,)"
       R"("createdBy":null,"terminalId":null,"createdAt":"2026-03-01",)"
       R"("updatedAt":"2026-02-01T09:00:00+05:30"})"},
      {"waitlist",
       // Created since local midnight itself; changed later than kSince.
       rows_by_time("waitlist", "created_at", "customer_name, party_size, status, updated_at",
                    "'Ravi', 2, 'waiting', '2026-03-01 09:00:00'", "2026-03-10 00:00:00", "2026-03-01 09:00:00",
                    "2026-03-09 23:59:59") +
           "UPDATE waitlist SET updated_at = '2026-03-06 09:00:00' WHERE id = 'x-since';",
       ids_of<WaitlistEntry>(&B::waitlist), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","customerName":"Ravi","customerPhone":null,"partySize":2,)"
       R"("status":"waiting","quotedWaitMinutes":null,"notes":null,"tableId":null,)"
       R"("seatedAt":null,"cancelledAt":null,"createdBy":null,"terminalId":null,)"
       R"("createdAt":"2026-03-10 00:00:00","updatedAt":"2026-03-01 09:00:00"})"},
      {"orderTaxBreakdowns",
       p + rows_by_time("order_tax_breakdown", "order_id",
                        "component_code, component_name, rate, taxable_amount, tax_amount, display_order",
                        "'CGST', 'CGST', 5, 100, 2.5, 1", "o-now", "o-since", "o-old"),
       ids_of<OrderTaxBreakdown>(&B::order_tax_breakdowns), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","orderId":"o-now","componentCode":"CGST","componentName":"CGST",)"
       R"("rate":5.0,"taxableAmount":100.0,"taxAmount":2.5,"displayOrder":1})"},
      {"creditNoteTaxBreakdowns",
       p + rows_by_time("credit_note_tax_breakdown", "credit_note_id",
                        "component_code, component_name, rate, taxable_amount, tax_amount, display_order",
                        "'CGST', 'CGST', 2.5, 10, 0.25, 1", "c-now", "c-since", "c-old"),
       ids_of<CreditNoteTaxBreakdown>(&B::credit_note_tax_breakdowns), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","creditNoteId":"c-now","componentCode":"CGST",)"
       R"("componentName":"CGST","rate":2.5,"taxableAmount":10.0,"taxAmount":0.25,)"
       R"("displayOrder":1})"},
      {"paymentRefundTaxBreakdowns",
       p + rows_by_time("payment_refund_tax_breakdown", "payment_refund_id",
                        "component_code, component_name, rate, taxable_amount, tax_amount, display_order",
                        "'SGST', 'SGST', 2.5, 10, 0.25, 2", "r-now", "r-since", "r-old"),
       ids_of<PaymentRefundTaxBreakdown>(&B::payment_refund_tax_breakdowns), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","paymentRefundId":"r-now","componentCode":"SGST",)"
       R"("componentName":"SGST","rate":2.5,"taxableAmount":10.0,"taxAmount":0.25,)"
       R"("displayOrder":2})"},
      {"zReportTaxBreakdowns",
       "INSERT INTO z_reports (id, report_date, status, created_at) VALUES ('z-1', '2026-03-10', 'closed', "
       "'2026-03-10T11:00:00+05:30'), ('z-2', '2026-03-06', 'closed', '2026-03-06T09:00:00+05:30'), "
       "('z-3', '2026-03-01', 'closed', '2026-03-01T09:00:00+05:30');" +
           rows_by_time("z_report_tax_breakdown", "z_report_id",
                        "component_code, component_name, rate, taxable_amount, tax_amount, display_order",
                        "'CGST', 'CGST', 2.5, 100, 2.5, 1", "z-1", "z-2", "z-3"),
       ids_of<ZReportTaxBreakdown>(&B::z_report_tax_breakdowns), kAll, kAll, kAll,
       R"({"id":"x-now","zReportId":"z-1","componentCode":"CGST",)"
       R"("componentName":"CGST","rate":2.5,"taxableAmount":100.0,"taxAmount":2.5,)"
       R"("displayOrder":1})"},
      {"creditTransactions",
       p + rows_by_time("credit_transactions", "created_at",
                        "customer_id, transaction_type, amount, balance_after, order_id",
                        "'cust', 'charge', 105, 105, 'o-#'"),
       ids_of<CreditTransaction>(&B::credit_transactions), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","customerId":"cust","transactionType":"charge","amount":105.0,)"
       R"("balanceAfter":105.0,"orderId":"o-now","paymentMethod":null,"referenceNumber":null,)"
       R"("notes":null,"idempotencyKey":null,"createdBy":null,"createdByName":null,)"
       R"("terminalId":null,"createdAt":"2026-03-10T11:00:00+05:30","orderNumber":"T1-001"})"},
      {"categories",
       rows_by_time("categories", "created_at", "name, display_order, is_active, tax_rate, is_alcohol, updated_at",
                    "'Cat #', 1, 2, 5, 1, '2026-03-01'") +
           "UPDATE categories SET is_alcohol = NULL WHERE id = 'x-since';",
       ids_of<Category>(&B::categories), kAll, kAll, kAll,
       R"({"id":"x-now","name":"Cat now","shortName":null,"parentId":null,"displayOrder":1,)"
       R"("isActive":false,"taxRate":5.0,"isAlcohol":true,)"
       R"("createdAt":"2026-03-10T11:00:00+05:30","updatedAt":"2026-03-01"})"},
      {"menuItems",
       rows_by_time("menu_items", "created_at",
                    "category_id, name, price, tax_rate, is_veg, is_available, station, display_order, "
                    "is_bar_item, contains_nuts, updated_at",
                    "'cat', 'Item #', 120, 5, 2, 1, 'kitchen', 3, NULL, 2, '2026-03-01'"),
       ids_of<MenuItem>(&B::menu_items), kAll, kAll, kAll,
       R"({"id":"x-now","categoryId":"cat","name":"Item now","shortName":null,)"
       R"("description":null,"price":120.0,"taxRate":5.0,"isVeg":false,"isAvailable":true,)"
       R"("station":"kitchen","preparationTime":null,"displayOrder":3,"imagePath":null,)"
       R"("isBarItem":false,"consumptionModel":null,"containsNuts":true,"containsGluten":false,)"
       R"("containsDairy":false,"containsShellfish":false,"containsEggs":false,)"
       R"("containsSoy":false,"containsSesame":false,"isVegan":false,"hsnCode":null,)"
       R"("createdAt":"2026-03-10T11:00:00+05:30","updatedAt":"2026-03-01"})"},
      {"customers",
       rows_by_time("customers", "created_at",
                    "phone, name, total_orders, total_spent, loyalty_points, loyalty_tier, lifetime_spent, "
                    "consent_marketing, consent_data_storage, is_active, updated_at, credit_balance, credit_enabled",
                    "'9#', 'Meera', 3, 300, 10, 'bronze', 300, 2, 1, 0, '2026-03-01', 0, 1"),
       ids_of<Customer>(&B::customers), kAll, kAll, kAll,
       R"({"id":"x-now","phone":"9now","name":"Meera","email":null,"notes":null,)"
       R"("totalOrders":3,"totalSpent":300.0,"lastOrderAt":null,"loyaltyPoints":10,)"
       R"("loyaltyTier":"bronze","lifetimeSpent":300.0,"consentMarketing":true,)"
       R"("consentDataStorage":true,"consentGivenAt":null,"createdBy":null,"terminalId":null,)"
       R"("isActive":false,"createdAt":"2026-03-10T11:00:00+05:30","updatedAt":"2026-03-01",)"
       R"("creditLimit":null,"creditBalance":0.0,"creditEnabled":true})"},
      {"orderItemAddons",
       rows_by_time("order_item_addons", "created_at", "order_item_id, addon_id, addon_name, price",
                    "'oi', 'a', 'Cheese', 20"),
       ids_of<SyncOrderItemAddon>(&B::order_item_addons), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","orderItemId":"oi","addonId":"a","addonName":"Cheese",)"
       R"("price":20.0,"createdAt":"2026-03-10T11:00:00+05:30"})"},
      {"orderOffers",
       rows_by_time("order_offers", "created_at",
                    "order_id, offer_id, offer_name, discount_amount, applied_automatically, items_affected",
                    "'o-#', 'offer', 'Happy hour', 15, 3, '[\"oi\"]'"),
       ids_of<SyncOrderOffer>(&B::order_offers), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","orderId":"o-now","offerId":"offer","offerName":"Happy hour",)"
       R"("discountAmount":15.0,"appliedAutomatically":true,"itemsAffected":"[\"oi\"]",)"
       R"("createdAt":"2026-03-10T11:00:00+05:30"})"},
      {"creditNoteItems",
       rows_by_time("credit_note_items", "created_at", "credit_note_id, order_item_id, item_name, quantity, unit_price",
                    "'c', 'oi', 'Paneer', 1, 10"),
       ids_of<SyncCreditNoteItem>(&B::credit_note_items), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","creditNoteId":"c","orderItemId":"oi","itemName":"Paneer",)"
       R"("variantName":null,"quantity":1,"unitPrice":10.0,"taxRate":0.0,"totalPrice":0.0,)"
       R"("hsnCode":null,"createdAt":"2026-03-10T11:00:00+05:30"})"},
      {"orderCancellations",
       rows_by_local_time("order_cancellations", "created_at",
                          "order_id, cancelled_qty, cancel_type, reason, auth_level, amount_impact",
                          "'o', 1, 'full_order', 'r', 'none', 105"),
       ids_of<SyncOrderCancellation>(&B::order_cancellations), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","orderId":"o","orderItemId":null,"itemName":null,)"
       R"("originalQty":null,"cancelledQty":1,"cancelType":"full_order","reason":"r",)"
       R"("cancelledBy":null,"cancelledByName":null,"authLevel":"none","amountImpact":105.0,)"
       R"("createdAt":"2026-03-10 11:00:00"})"},
      {"kotStatusChanges",
       rows_by_time("kot_status_changes", "created_at", "kot_id, order_id, old_status, new_status",
                    "'k', 'o', 'pending', 'ready'"),
       ids_of<SyncKotStatusChange>(&B::kot_status_changes), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","kotId":"k","orderId":"o","oldStatus":"pending",)"
       R"("newStatus":"ready","changedBy":null,"changedByName":null,"reason":null,)"
       R"("terminalId":null,"createdAt":"2026-03-10T11:00:00+05:30"})"},
      {"kotCancellations",
       rows_by_time("kot_cancellations", "created_at", "kot_id, order_id, reason, auth_level",
                    "'k', 'o', 'r', 'none'"),
       ids_of<SyncKotCancellation>(&B::kot_cancellations), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","kotId":"k","orderId":"o","reason":"r","cancelledBy":null,)"
       R"("cancelledByName":null,"authLevel":"none","itemsCancelled":0,"amountImpact":0.0,)"
       R"("terminalId":null,"createdAt":"2026-03-10T11:00:00+05:30"})"},
      {"loyaltyTransactions",
       rows_by_time("loyalty_transactions", "created_at", "customer_id, transaction_type, points, balance_after",
                    "'cust', 'redeem', -50, 10"),
       ids_of<SyncLoyaltyTransaction>(&B::loyalty_transactions), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","customerId":"cust","transactionType":"redeem","points":-50,)"
       R"("balanceAfter":10,"orderId":null,"referenceId":null,"description":null,)"
       R"("createdBy":null,"createdAt":"2026-03-10T11:00:00+05:30"})"},
      {"couponUsages",
       rows_by_time("coupon_usages", "created_at", "coupon_id, order_id, discount_applied", "'cp', 'o-#', 50"),
       ids_of<SyncCouponUsage>(&B::coupon_usages), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","couponId":"cp","orderId":"o-now","customerPhone":null,)"
       R"("discountApplied":50.0,"createdAt":"2026-03-10T11:00:00+05:30"})"},
      {"offerUsages",
       rows_by_time("offer_usages", "created_at", "offer_id, order_id, discount_applied", "'offer', 'o-#', 15"),
       ids_of<SyncOfferUsage>(&B::offer_usages), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","offerId":"offer","orderId":"o-now","customerPhone":null,)"
       R"("discountApplied":15.0,"itemsAffected":null,"createdAt":"2026-03-10T11:00:00+05:30"})"},
      {"discountLogs",
       rows_by_time("discount_logs", "created_at",
                    "order_id, discount_type, discount_value, discount_amount, approved_by_pin",
                    "'o-#', 'comp', 100, 105, 1"),
       ids_of<SyncDiscountLog>(&B::discount_logs), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","orderId":"o-now","orderItemId":null,"discountType":"comp",)"
       R"("discountValue":100.0,"discountAmount":105.0,"reasonId":null,"reasonText":null,)"
       R"("couponId":null,"approvedByPin":true,"createdAt":"2026-03-10T11:00:00+05:30"})"},
      {"shifts",
       rows_by_local_time("shifts", "created_at", "user_id, user_name, start_at, opening_cash, status, business_date",
                          "'u', 'Kiran', '2026-03-01 09:00:00', 500, 'open', '2026-03-01'") +
           "UPDATE shifts SET updated_at = CASE id WHEN 'x-since' THEN '2026-03-06 09:00:00' "
           "ELSE '2026-03-01 09:00:00' END;",
       ids_of<SyncShift>(&B::shifts), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","userId":"u","userName":"Kiran","startAt":"2026-03-01 09:00:00",)"
       R"("endAt":null,"openingCash":500.0,"closingCash":null,"expectedCash":null,)"
       R"("cashVariance":null,"status":"open","notes":null,"terminalId":null,)"
       R"("createdAt":"2026-03-10 11:00:00","updatedAt":"2026-03-01 09:00:00","businessDate":"2026-03-01"})"},
      {"cashDeclarations",
       rows_by_time("cash_declarations", "created_at",
                    "declaration_date, denominations, declared_total, expected_cash, variance",
                    "'2026-03-#', '{\"500\":2}', 1000, 1000, 0"),
       ids_of<SyncCashDeclaration>(&B::cash_declarations), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","declarationDate":"2026-03-now","denominations":"{\"500\":2}",)"
       R"("declaredTotal":1000.0,"expectedCash":1000.0,"variance":0.0,"notes":null,)"
       R"("createdBy":null,"createdAt":"2026-03-10T11:00:00+05:30","terminalId":"T1"})"},
      {"cashEntries",
       rows_by_local_time("cash_entries", "created_at", "entry_type, amount, reason, user_id, user_name, business_date",
                          "'cash_in', 500, 'float', 'u', 'Kiran', '2026-03-01'") +
           "UPDATE cash_entries SET business_date = NULL WHERE id = 'x-now';",
       ids_of<SyncCashEntry>(&B::cash_entries), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","entryType":"cash_in","amount":500.0,"reason":"float",)"
       R"("notes":null,"userId":"u","userName":"Kiran","terminalId":null,)"
       R"("businessDate":null,"createdAt":"2026-03-10 11:00:00"})"},
      {"settlementRecords",
       rows_by_local_time("settlement_records", "created_at",
                          "settlement_date, payment_method, pos_amount, settled_amount, gateway_fees, difference, "
                          "status, updated_at",
                          "'2026-02-#', 'card', 100, 98, 2, 0, 'settled', '2026-03-01 09:00:00'") +
           "UPDATE settlement_records SET updated_at = '2026-03-06 09:00:00' WHERE id = 'x-since';",
       ids_of<SyncSettlementRecord>(&B::settlement_records), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","settlementDate":"2026-02-now","paymentMethod":"card",)"
       R"("gatewayName":null,"posAmount":100.0,"settledAmount":98.0,"gatewayFees":2.0,)"
       R"("difference":0.0,"status":"settled","bankReference":null,"notes":null,)"
       R"("settledBy":null,"settledByName":null,"terminalId":null,"expectedFees":null,)"
       R"("expectedFeeBreakdown":null,"createdAt":"2026-03-10 11:00:00",)"
       R"("updatedAt":"2026-03-01 09:00:00"})"},
      {"menuItemAudit",
       rows_by_local_time("menu_item_audit", "created_at", "item_id, item_name, field_changed, old_value, new_value",
                          "'item-1', 'Paneer', 'price', '100', '120'"),
       ids_of<SyncMenuItemAudit>(&B::menu_item_audit), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","itemId":"item-1","itemName":"Paneer","fieldChanged":"price",)"
       R"("oldValue":"100","newValue":"120","changedBy":null,"changedByName":null,)"
       R"("terminalId":null,"createdAt":"2026-03-10 11:00:00"})"},
      {"tableOperationsAudit",
       rows_by_time("table_operations_audit", "created_at", "operation_type, details", "'transfer', 'T1 to T2'"),
       ids_of<SyncTableOperationsAudit>(&B::table_operations_audit), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","operationType":"transfer","details":"T1 to T2","performedBy":null,)"
       R"("performedByName":null,"reason":null,"terminalId":null,)"
       R"("createdAt":"2026-03-10T11:00:00+05:30"})"},
      {"suppliers",
       // Active ones only, in every mode.
       rows_by_time("suppliers", "created_at", "name, is_active, updated_at", "'S #', 1, '2026-03-01'") +
           "INSERT INTO suppliers (id, name, is_active) VALUES ('x-off', 'Off', 0), ('x-unset', 'Unset', NULL);",
       ids_of<SyncSupplier>(&B::suppliers), kAll, kAll, kAll,
       R"({"id":"x-now","name":"S now","contactPerson":null,"phone":null,"email":null,"address":null,)"
       R"("gstNumber":null,"paymentTerms":null,"notes":null,"isActive":1,)"
       R"("createdAt":"2026-03-10T11:00:00+05:30","updatedAt":"2026-03-01"})"},
      {"stockItems",
       rows_by_time("stock_items", "created_at",
                    "name, unit, current_stock, is_liquor, bottle_size_ml, current_open_bottles, updated_at",
                    "'I #', 'kg', 5, 1, NULL, NULL, '2026-03-01'") +
           "INSERT INTO stock_items (id, name, unit, is_active) VALUES ('x-off', 'Off', 'kg', 0), "
           "('x-unset', 'Unset', 'kg', NULL);",
       ids_of<SyncStockItem>(&B::stock_items), kAll, kAll, kAll,
       R"({"id":"x-now","name":"I now","sku":null,"unit":"kg","currentStock":5.0,"minimumStock":0.0,)"
       R"("costPerUnit":0.0,"supplierId":null,"expiryDate":null,"storageLocation":null,"notes":null,)"
       R"("isActive":1,"isLiquor":1,"bottleSizeMl":null,"defaultPegMl":30,"currentOpenBottles":null,)"
       R"("currentSealedBottles":0.0,"alcoholPercentage":null,"createdAt":"2026-03-10T11:00:00+05:30",)"
       R"("updatedAt":"2026-03-01"})"},
      {"stockMovements",
       // By business date; changed since by its creation.
       rows_by_time("stock_movements", "created_at", "stock_item_id, movement_type, quantity, business_date",
                    "'si', 'stock_in', 3, '2026-03-01'") +
           "UPDATE stock_movements SET business_date = '2026-03-10', created_at = '2026-03-01T09:00:00+05:30' "
           "WHERE id = 'x-now';"
           "INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date, created_at) "
           "VALUES ('x-undated', 'si', 'stock_in', 1, NULL, '2026-03-10T11:00:00+05:30');",
       ids_of<SyncStockMovement>(&B::stock_movements), kToday, {"x-now", "x-since", "x-undated"},
       {"x-now", "x-since", "x-old", "x-undated"},
       R"({"id":"x-now","stockItemId":"si","movementType":"stock_in","quantity":3.0,"unitCost":null,)"
       R"("referenceType":null,"referenceId":null,"fromOutlet":null,"toOutlet":null,"locationId":null,)"
       R"("reason":null,"notes":null,"permitNumber":null,"invoiceNumber":null,"createdBy":null,)"
       R"("terminalId":null,"createdAt":"2026-03-01T09:00:00+05:30","businessDate":"2026-03-10"})"},
      {"stockAlerts",
       // Open whenever raised; resolved from the local midnight seven days ago.
       "INSERT INTO stock_alerts (id, stock_item_id, alert_type, message, is_resolved, resolved_at, created_at) "
       "VALUES ('x-now', 'si', 'low_stock', 'Low', 0, NULL, '2025-03-01 10:00:00'),"
       "('x-since', 'si', 'low_stock', 'Low', 1, '2026-03-03 00:30:00', '2026-03-01 10:00:00'),"
       "('x-old', 'si', 'low_stock', 'Low', 1, '2026-03-02T19:00:00Z', '2026-03-01 10:00:00'),"
       "('x-eight-days', 'si', 'low_stock', 'Low', 1, '2026-03-02 23:59:00', '2026-03-01 10:00:00'),"
       "('x-utc-eight-days', 'si', 'low_stock', 'Low', 1, '2026-03-02T18:29:00Z', '2026-03-01 10:00:00'),"
       "('x-no-stamp', 'si', 'low_stock', 'Low', 1, NULL, '2026-03-01 10:00:00');",
       ids_of<SyncStockAlert>(&B::stock_alerts), kAll, kAll, kAll,
       R"({"id":"x-now","stockItemId":"si","alertType":"low_stock","message":"Low",)"
       R"("thresholdValue":null,"currentValue":null,"isRead":0,"isResolved":0,"resolvedAt":null,)"
       R"("resolvedBy":null,"createdAt":"2025-03-01 10:00:00"})"},
      {"purchaseOrders",
       rows_by_local_time("purchase_orders", "order_date", "po_number, supplier_id, status, created_at, updated_at",
                          "'PO-#', 'sup', 'draft', '2026-03-01', '2026-03-01'"),
       ids_of<SyncPurchaseOrder>(&B::purchase_orders), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","poNumber":"PO-now","supplierId":"sup","status":"draft",)"
       R"("orderDate":"2026-03-10 11:00:00","expectedDate":null,"receivedDate":null,"subtotal":0.0,)"
       R"("taxAmount":0.0,"discountAmount":0.0,"total":0.0,"shortageAmount":0.0,"notes":null,)"
       R"("createdBy":null,"terminalId":null,"createdAt":"2026-03-01","updatedAt":"2026-03-01"})"},
      {"purchaseOrderItems",
       // Lines go with their order's date, never on their own.
       rows_by_local_time("purchase_orders", "order_date", "po_number, supplier_id, status", "'PO-#', 'sup', 'draft'") +
           "UPDATE purchase_orders SET id = 'po-' || substr(id, 3);"
           "INSERT INTO purchase_order_items (id, purchase_order_id, stock_item_id, ordered_quantity, unit_cost, "
           "total_cost, created_at) VALUES ('x-now', 'po-now', 'si', 3, 10, 30, '2026-03-01'),"
           "('x-since', 'po-since', 'si', 3, 10, 30, '2026-03-01'),"
           "('x-old', 'po-old', 'si', 3, 10, 30, '2026-03-10'),"
           "('x-orphan', 'po-gone', 'si', 3, 10, 30, '2026-03-10');",
       ids_of<SyncPurchaseOrderItem>(&B::purchase_order_items), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","purchaseOrderId":"po-now","stockItemId":"si","orderedQuantity":3.0,)"
       R"("receivedQuantity":0.0,"unitCost":10.0,"taxRate":0.0,"totalCost":30.0,"notes":null,)"
       R"("createdAt":"2026-03-01"})"},
      {"barWastageRecords",
       // By business date alone; one without any travels only when changed.
       rows_by_time("bar_wastage_records", "updated_at",
                    "stock_item_id, location_id, wastage_type, quantity_ml, estimated_value, reason, recorded_by, "
                    "business_date, created_at",
                    "'si', 'bar', 'spillage', 30, 50, 'r', 'u', '2026-03-01', '2026-03-01'") +
           "UPDATE bar_wastage_records SET business_date = '2026-03-10' WHERE id = 'x-now';"
           "INSERT INTO bar_wastage_records (id, stock_item_id, location_id, wastage_type, quantity_ml, "
           "estimated_value, reason, recorded_by, business_date, created_at, updated_at) VALUES ('x-undated', "
           "'si', 'bar', 'spillage', 30, 50, 'r', 'u', NULL, '2026-03-10T11:00:00+05:30', '2026-03-01');",
       ids_of<SyncBarWastageRecord>(&B::bar_wastage_records), kToday, kTodayOrSince,
       {"x-now", "x-since", "x-old", "x-undated"},
       R"({"id":"x-now","stockItemId":"si","wastageType":"spillage","quantityMl":30.0,)"
       R"("quantityBottles":0.0,"estimatedValue":50.0,"reason":"r","status":"pending","approvedBy":null,)"
       R"("approvalAt":null,"rejectedReason":null,"recordedBy":"u","terminalId":null,"notes":null,)"
       R"("exceedsThreshold":0,"thresholdPercent":null,"locationId":"bar","openBottleId":null,)"
       R"("photoPath":null,"createdAt":"2026-03-01","updatedAt":"2026-03-10T11:00:00+05:30",)"
       R"("businessDate":"2026-03-10"})"},
      {"bottlePours",
       rows_by_time("bottle_pours", "created_at", "open_bottle_id, order_item_id, quantity_ml, pour_type, "
                                                  "balance_after_ml",
                    "'b', NULL, 30, 'sale', 720"),
       ids_of<SyncBottlePour>(&B::bottle_pours), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","openBottleId":"b","orderItemId":null,"quantityMl":30.0,"pourType":"sale",)"
       R"("balanceAfterMl":720.0,"createdBy":null,"createdAt":"2026-03-10T11:00:00+05:30"})"},
      {"openBottles",
       // Opened today, or changed since; never by the day of opening alone.
       rows_by_time("open_bottles", "created_at",
                    "stock_item_id, location_id, bottle_size_ml, opened_at, initial_ml, current_ml, updated_at",
                    "'si', 'bar', 750, '2026-03-01', 750, 700, '2026-03-01'") +
           "UPDATE open_bottles SET updated_at = CASE id WHEN 'x-since' THEN '2026-03-06T09:00:00+05:30' END, "
           "created_at = CASE id WHEN 'x-now' THEN created_at ELSE '2026-03-01T09:00:00+05:30' END;",
       ids_of<SyncOpenBottle>(&B::open_bottles), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","stockItemId":"si","locationId":"bar","bottleSizeMl":750,)"
       R"("openedAt":"2026-03-01","openedBy":null,"initialMl":750.0,"currentMl":700.0,"status":"open",)"
       R"("closedAt":null,"closedReason":null,"notes":null,"createdAt":"2026-03-10T11:00:00+05:30",)"
       R"("updatedAt":null})"},
      {"physicalCounts",
       rows_by_time("physical_counts", "created_at",
                    "count_date, count_time, location_id, counted_by, status, updated_at, count_category",
                    "'2026-03-01', '10:00', 'bar', 'u', 'completed', '2026-03-01', 'food'") +
           "UPDATE physical_counts SET updated_at = '2026-03-06T09:00:00+05:30', "
           "created_at = '2026-03-01T09:00:00+05:30' WHERE id = 'x-since';",
       ids_of<SyncPhysicalCount>(&B::physical_counts), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","countDate":"2026-03-01","countTime":"10:00","locationId":"bar",)"
       R"("status":"completed","countedBy":"u","completedAt":null,"notes":null,)"
       R"("createdAt":"2026-03-10T11:00:00+05:30","updatedAt":"2026-03-01"})"},
      {"physicalCountItems",
       rows_by_time("physical_count_items", "created_at",
                    "physical_count_id, stock_item_id, count_type, sealed_count, theoretical_ml",
                    "'pc', 'si', 'food', 0, 700"),
       ids_of<SyncPhysicalCountItem>(&B::physical_count_items), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","physicalCountId":"pc","stockItemId":"si","openBottleId":null,)"
       R"("countType":"food","sealedCount":0,"tenthsLevel":null,"actualMl":null,"theoreticalMl":700.0,)"
       R"("varianceMl":null,"varianceValue":null,"notes":null,"createdAt":"2026-03-10T11:00:00+05:30"})"},
      {"foodWastageRecords",
       // Without a business date a record counts on the day its stamp begins with.
       rows_by_time("food_wastage_records", "created_at",
                    "stock_item_id, location_id, category_id, quantity, unit, estimated_value, reason, "
                    "recorded_by, business_date, updated_at",
                    "'si', 'kitchen', 'fc', 2, 'kg', 80, 'spoiled', 'u', NULL, '2026-03-01'") +
           "UPDATE food_wastage_records SET updated_at = '2026-03-06T09:00:00+05:30', "
           "created_at = '2026-03-01T09:00:00+05:30', status = 'approved' WHERE id = 'x-since';",
       ids_of<SyncFoodWastageRecord>(&B::food_wastage_records), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","stockItemId":"si","locationId":"kitchen","categoryId":"fc","quantity":2.0,)"
       R"("unit":"kg","estimatedValue":80.0,"reason":"spoiled","status":"pending","approvedBy":null,)"
       R"("approvalAt":null,"rejectedReason":null,"rejectedBy":null,"rejectedAt":null,"recordedBy":"u",)"
       R"("terminalId":null,"notes":null,"photoPath":null,"businessDate":null,)"
       R"("createdAt":"2026-03-10T11:00:00+05:30","updatedAt":"2026-03-01"})"},
      {"dailyAggregates",
       // By the day the summary was stored, whatever day it sums.
       rows_by_time("daily_aggregates", "created_at", "aggregate_date, gross_sales, computed_at",
                    "'2026-02-#', 1200, NULL"),
       ids_of<SyncDailyAggregate>(&B::daily_aggregates), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","aggregateDate":"2026-02-now","totalOrders":0,"completedOrders":0,)"
       R"("cancelledOrders":0,"grossSales":1200.0,"netSales":0.0,"discountAmount":0.0,)"
       R"("taxCollected":0.0,"cgstAmount":0.0,"sgstAmount":0.0,"serviceCharge":0.0,)"
       R"("packagingCharge":0.0,"totalItemsSold":0,"byPaymentMethod":null,"byOrderType":null,)"
       R"("byCategory":null,"hourlySales":null,"peakHour":null,"peakHourSales":null,)"
       R"("computedAt":null,"createdAt":"2026-03-10T11:00:00+05:30"})"},
      {"aggregatorOrders",
       // By the local order's business date; one without its order never.
       p + rows_by_time("aggregator_orders", "updated_at",
                        "order_id, platform, platform_order_id, status, platform_commission, platform_discount, "
                        "created_at",
                        "'o-#', 'platform_a', 'P-#', 'placed', NULL, NULL, '2026-03-01'") +
           "UPDATE aggregator_orders SET updated_at = '2026-03-01T09:00:00+05:30', order_id = 'o-old' "
           "WHERE id = 'x-since';"
           "UPDATE aggregator_orders SET updated_at = '2026-03-06T09:00:00+05:30' WHERE id = 'x-since';"
           "INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, created_at, "
           "updated_at) VALUES ('x-orphan', 'o-gone', 'platform_a', 'P-x', 'placed', '2026-03-10', "
           "'2026-03-10T11:00:00+05:30');",
       ids_of<AggregatorOrder>(&B::aggregator_orders), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","orderId":"o-now","platform":"platform_a","platformOrderId":"P-now",)"
       R"("platformOrderNumber":null,"status":"placed","riderName":null,"riderPhone":null,)"
       R"("riderStatus":null,"estimatedDeliveryTime":null,"customerName":null,"customerPhone":null,)"
       R"("deliveryAddress":null,"deliveryInstructions":null,"platformCommission":0.0,)"
       R"("platformDiscount":0.0,"platformData":null,"createdAt":"2026-03-01",)"
       R"("updatedAt":"2026-03-10T11:00:00+05:30"})"},
      {"aggregatorEvents",
       // Tracked by creation: a later change of status does not send it again.
       "INSERT INTO aggregator_events (id, platform, event_type, payload, status, attempts, max_attempts, "
       "last_attempt, created_at) VALUES "
       R"((1, 'platform_a', 'order_rejected', '{"a":"b"}', 'pending', 0, 3, NULL, '2026-03-10T11:00:00+05:30'),)"
       "(2, 'platform_a', 'order_rejected', 'p', 'sent', 1, 3, '2026-03-10T11:00:00+05:30', "
       "'2026-03-06T09:00:00+05:30'),"
       "(3, 'platform_a', 'order_rejected', 'p', 'sent', 1, 3, '2026-03-10T11:00:00+05:30', "
       "'2026-03-01T09:00:00+05:30');",
       ids_of<SyncAggregatorEvent>(&B::aggregator_events,
                                   [](const SyncAggregatorEvent& e) {
                                     // Event ids are integers, so the names the shared sets use
                                     // are put on here: 1 is x-now, 2 is x-since and 3 falls to
                                     // x-old.
                                     return std::string(e.id == 1 ? "x-now" : e.id == 2 ? "x-since" : "x-old");
                                   }),
       kToday, kTodayOrSince, kAll,
       R"({"id":1,"platform":"platform_a","eventType":"order_rejected","payload":"{\"a\":\"b\"}",)"
       R"("status":"pending","attempts":0,"maxAttempts":3,"lastAttempt":null,"errorMessage":null,)"
       R"("createdAt":"2026-03-10T11:00:00+05:30"})"},
      {"aggregatorReconciliations",
       rows_by_local_time("aggregator_reconciliations", "created_at",
                          "platform, start_date, end_date, filename, total_rows, updated_at",
                          "'platform_a', '2026-02-01', '2026-02-07', 'payout.csv', 4, '2026-03-01 09:00:00'") +
           "UPDATE aggregator_reconciliations SET created_at = '2026-03-01 09:00:00', "
           "updated_at = '2026-03-06 09:00:00' WHERE id = 'x-since';",
       ids_of<SyncAggregatorReconciliation>(&B::aggregator_reconciliations), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","platform":"platform_a","startDate":"2026-02-01","endDate":"2026-02-07",)"
       R"("filename":"payout.csv","totalRows":4,"matchedCount":0,"mismatchCount":0,)"
       R"("missingInPosCount":0,"missingInPayoutCount":0,"resolvedCount":0,"disputedCount":0,)"
       R"("totalPayoutAmount":0.0,"totalPosAmount":0.0,"totalCommissionCsv":0.0,)"
       R"("totalCommissionExpected":0.0,"status":"imported","settlementRecordId":null,)"
       R"("createdBy":null,"createdByName":null,"createdAt":"2026-03-10 11:00:00",)"
       R"("updatedAt":"2026-03-01 09:00:00"})"},
      {"aggregatorPayoutRows",
       rows_by_local_time("aggregator_payout_rows", "created_at", "reconciliation_id, order_amount, raw_data",
                          "'rec', 500, 'a,\"b\"'"),
       ids_of<SyncAggregatorPayoutRow>(&B::aggregator_payout_rows), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","reconciliationId":"rec","platformOrderId":null,"orderDate":null,)"
       R"("orderAmount":500.0,"commissionAmount":0.0,"payoutAmount":0.0,"otherDeductions":0.0,)"
       R"("rawData":"a,\"b\"","rowNumber":null,"createdAt":"2026-03-10 11:00:00"})"},
      {"aggregatorReconResults",
       // Changed when resolved; until then by creation.
       rows_by_local_time("aggregator_recon_results", "created_at", "reconciliation_id, match_status, resolved_at",
                          "'rec', 'matched', NULL") +
           "UPDATE aggregator_recon_results SET created_at = '2026-03-01 09:00:00', "
           "resolved_at = '2026-03-06 09:00:00' WHERE id = 'x-since';",
       ids_of<SyncAggregatorReconResult>(&B::aggregator_recon_results), kToday, kTodayOrSince, kAll,
       R"({"id":"x-now","reconciliationId":"rec","payoutRowId":null,"orderId":null,)"
       R"("aggregatorOrderId":null,"platformOrderId":null,"matchStatus":"matched",)"
       R"("csvOrderAmount":null,"csvCommission":null,"csvPayout":null,"posOrderAmount":null,)"
       R"("posCommission":null,"amountDifference":0.0,"commissionDifference":0.0,)"
       R"("payoutDifference":0.0,"resolutionStatus":"pending","disputeReason":null,)"
       R"("resolutionNotes":null,"resolvedBy":null,"resolvedByName":null,"resolvedAt":null,)"
       R"("createdAt":"2026-03-10 11:00:00"})"},
  };
}

TEST_F(ExportTest, EachListSelectsTodayTheChangedRowsOrEverything) {
  // Lists are checked one at a time on a new database, so the seed of one can't add rows to
  // another. SCOPED_TRACE names the list, and the mode inside it, in the message of a failure
  // anywhere below.
  for (const ListCase& c : list_cases()) {
    SCOPED_TRACE(c.name);
    fresh();
    exec(c.seed);
    struct Mode {
      const char* name;
      bool full;
      // The full mode is given kSince as well: the whole history must win over it, so x-old,
      // unchanged since then, is still expected.
      std::optional<std::string> since;
      // Points into the case being run, which outlives the loop over modes, so no set is copied.
      const std::set<std::string>* want;
    } modes[] = {{"today", false, std::nullopt, &c.today},
                 {"since", false, kSince, &c.since},
                 {"full", true, kSince, &c.full}};
    // The three exports run on the same rows one after another. An export that marked or changed
    // what it sent would alter what the next mode finds.
    for (const Mode& m : modes) {
      SCOPED_TRACE(m.name);
      auto bundle = run(m.full, m.since);
      ASSERT_TRUE(bundle.ok()) << bundle.error();
      auto [ids, row] = c.read(*bundle);
      // The whole set is compared, so seeded rows beyond the usual three count too. In stockAlerts
      // the boundary is local midnight of 3 March, 18:30 UTC on the 2nd: x-old, resolved at
      // 19:00Z, is in, and x-utc-eight-days, resolved at 18:29Z, must be missing.
      EXPECT_EQ(ids, *m.want);
      if (m.full) {
        EXPECT_EQ(row, c.json);
      }
    }
  }
}

// A catch-up's pull that leaves out the asking terminal's own orders: T2's
// order and every row of the big lists that hangs on it stay out, T3's go,
// and the full history takes both.
TEST_F(ExportTest, APullWithoutATerminalsOwnOrdersLeavesOutWhatHangsOnThemAndOnlyThat) {
  // Two terminals get the same nine rows: an order, and one row in each of the lists that hang on
  // it here, item, addon, tax row, KOT, KOT item, payment, refund and credit note. Some reach the
  // order through a step between, as a-t2 does through item l-t2 and ki-t2 through KOT k-t2, so
  // leaving out rows by their own order_id alone would let those through.
  for (const char* o : {"t2", "t3"}) {
    const std::string id(o);
    const std::string till = id == "t2" ? "'T2'" : "'T3'";
    const std::string now = "'2026-03-10T11:00:00+05:30'";
    // Everything is stamped for today, so a missing row can't be put down to its date. The addon's
    // stamp has no offset; 05:30 on 10 March falls on the local 10th whether it is read as UTC,
    // 11:00 in India, or as local time.
    exec("INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, grand_total, terminal_id, "
         "business_date, created_at, updated_at) VALUES ('o-" + id + "', 'N-" + id + "', 'takeaway', 'paid', 100, 5, "
         "105, " + till + ", '2026-03-10', " + now + ", " + now + ");"
         "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
         "status, created_at) VALUES ('l-" + id + "', 'o-" + id + "', 'item-1', 'Paneer', 1, 100, 5, 100, 'ready', " +
         now + ");"
         "INSERT INTO order_item_addons (id, order_item_id, addon_id, addon_name, price, created_at) VALUES ('a-" + id +
         "', 'l-" + id + "', 'addon-1', 'Cheese', 5, '2026-03-10 05:30:00');"
         "INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
         "tax_amount, display_order) VALUES ('t-" + id + "', 'o-" + id + "', 'CGST', 'CGST', 2.5, 100, 2.5, 1);"
         "INSERT INTO kots (id, order_id, kot_number, station, status, business_date, created_at) VALUES ('k-" + id +
         "', 'o-" + id + "', 'K-" + id + "', 'kitchen', 'pending', '2026-03-10', " + now + ");"
         "INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, cancelled_qty, status, created_at) "
         "VALUES ('ki-" + id + "', 'k-" + id + "', 'l-" + id + "', 'Paneer', 1, 0, 'pending', " + now + ");"
         "INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES ('p-" + id + "', 'o-" +
         id + "', 105, 'cash', 'completed', " + now + ");"
         "INSERT INTO payment_refunds (id, original_payment_id, order_id, amount, reason, refund_method, status, "
         "created_at) VALUES ('r-" + id + "', 'p-" + id + "', 'o-" + id + "', 10, 'r', 'cash', 'completed', " + now +
         ");"
         "INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, "
         "subtotal, tax_amount, total_amount, status, business_date, created_at) VALUES ('c-" + id + "', 'CN-" + id +
         "', 'o-" + id + "', 'N-" + id + "', 'r', 10, 0, 10, 'issued', '2026-03-10', " + now + ");");
  }
  // Gathers the ids of nine lists into one set. The prefixes o, l, a, t, k, ki, p, r and c keep
  // them apart, so no two rows merge and the size of the set is the number of rows.
  const auto held = [&](const FullSyncBundle& b) {
    std::set<std::string> ids;
    // A generic lambda, because each list holds a different row type; what they share is an id
    // that goes into a set of strings.
    const auto add = [&](const auto& list) {
      for (const auto& r : list) ids.insert(r.id);
    };
    add(b.orders);
    add(b.order_items);
    add(b.order_item_addons);
    add(b.order_tax_breakdowns);
    add(b.kots);
    add(b.kot_items);
    add(b.payments);
    add(b.payment_refunds);
    add(b.credit_notes);
    return ids;
  };
  // The exact set is compared, which tests both directions at once: a T2 row that slips in and a
  // T3 row wrongly left out each make it differ.
  const std::set<std::string> t3s{"o-t3", "l-t3", "a-t3", "t-t3", "k-t3", "ki-t3", "p-t3", "r-t3", "c-t3"};
  // Built by hand and passed to the exporter directly, since run() has no parameter for the
  // terminal to leave out. It is the since mode, in which today's rows count as well.
  ExportMode pull{false, kSince, kNow};
  pull.without_orders_of = "T2";
  auto without = export_full_sync_bundle(*conn_, "T1", pull);
  ASSERT_TRUE(without.ok()) << without.error();
  EXPECT_EQ(held(*without), t3s);
  // The same mode object is reused with without_orders_of still set, so this shows that the full
  // history overrides it: 18 ids, nine from each terminal.
  pull.full_history = true;
  auto everything = export_full_sync_bundle(*conn_, "T1", pull);
  ASSERT_TRUE(everything.ok()) << everything.error();
  EXPECT_EQ(held(*everything).size(), 2 * t3s.size());
}

// ---------------------------------------------------------------- the bundle as a whole

TEST_F(ExportTest, NoBundleCarriesCredentialsOrThisTerminalsOwnSettings) {
  // Gives values to a PIN, an API key and a printer as well as to restaurant_uid and
  // backup_enabled, the two the test expects to travel, so that a setting missing from the bundle
  // isn't missing for being empty.
  exec("UPDATE settings SET manager_pin = '$2b$12$m', cloud_api_key = 'k', printer_bill = 'P', "
       "restaurant_uid = 'r-1', backup_enabled = 1 WHERE id = 1;");
  for (bool full : {false, true}) {
    auto b = run(full, std::nullopt);
    ASSERT_TRUE(b.ok()) << b.error();
    // A loop over no users would pass without checking anything, so the list has to hold some
    // first; a fresh database comes with its own.
    ASSERT_FALSE(b->users.empty());
    for (const auto& u : b->users) {
      // The typed list keeps the fields and blanks them, an empty hash and no PIN, because its row
      // type has both members. The master rows below are generic JSON and drop the two columns
      // altogether, so each form is checked in its own way.
      EXPECT_EQ(u.password_hash, "");
      EXPECT_FALSE(u.pin.has_value());
    }
    ASSERT_TRUE(b->master_data.has_value());
    const auto& users = b->master_data->at("users").value.as_array();
    ASSERT_FALSE(users.empty());
    for (const auto& row : users) {
      EXPECT_EQ(row.find("password_hash"), nullptr);
      EXPECT_EQ(row.find("pin"), nullptr);
      // Guards the two checks above: an empty row would pass them, but it has no username.
      EXPECT_NE(row.find("username"), nullptr);
    }
    EXPECT_NE(b->master_data->at("roles").value.as_array().size(), 0u);
    // The count shows that no master table is left out; the next test drops one and expects one
    // fewer.
    EXPECT_EQ(b->master_data->size(), kMasterTables.size());

    ASSERT_TRUE(b->settings.has_value());
    const json::Value& settings = b->settings->value;
    // Goes through kLocalOnlySettings itself, so a name added there is covered without a change
    // here.
    for (std::string_view local : sync::kLocalOnlySettings) EXPECT_EQ(settings.find(local), nullptr) << local;
    ASSERT_NE(settings.find("restaurant_uid"), nullptr);
    EXPECT_EQ(settings.find("restaurant_uid")->as_string(), "r-1");
    EXPECT_NE(settings.find("backup_enabled"), nullptr);
    EXPECT_EQ(b->terminal_id, "T1");
    // The date the bundle carries is the local calendar date of kNow; the start hour is 0 here, so
    // the business day would be the same. The test with a start hour of 4 tells the two apart.
    EXPECT_EQ(b->sync_date, "2026-03-10");
  }
}

TEST_F(ExportTest, AMissingSettingsRowOrMasterTableIsPassedOver) {
  // Takes away the settings row and one whole table. Neither is an error: a missing row leaves
  // settings unset, and a missing master table is left out of the map. That differs from the
  // record lists, where a dropped table such as kot_items ends the export.
  exec("DELETE FROM settings; DROP TABLE location_stock;");
  // An empty terminal id is passed through unchanged and is no reason to fail.
  auto b = export_full_sync_bundle(*conn_, "", ExportMode{false, std::nullopt, kNow});
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_FALSE(b->settings.has_value());
  ASSERT_TRUE(b->master_data.has_value());
  EXPECT_EQ(b->master_data->count("location_stock"), 0u);
  EXPECT_EQ(b->master_data->size(), kMasterTables.size() - 1);
  EXPECT_EQ(b->terminal_id, "");
  // Written, the bundle has no settings key at all.
  EXPECT_EQ(serialize_full_sync_bundle(*b).find("\"settings\""), std::string::npos);
}

// A report travels once closed, and its tax rows with it: the rows of one
// still open would reach a terminal that holds no report for them.
TEST_F(ExportTest, AZReportsTaxRowsTravelWithTheReportOnceItIsClosed) {
  // The closed report is of the 9th, the open one of the 10th, so the mode of today picks the one
  // that isn't today's: status decides and not the date. Each report has one tax row, and tb-open
  // has to stay behind with its report.
  exec("INSERT INTO z_reports (id, report_date, status, created_at) VALUES "
       "('z-open', '2026-03-10', 'open', '2026-03-10T11:00:00+05:30'), "
       "('z-closed', '2026-03-09', 'closed', '2026-03-09T23:00:00+05:30');"
       "INSERT INTO z_report_tax_breakdown (id, z_report_id, component_code, component_name, rate, taxable_amount, "
       "tax_amount, display_order) VALUES ('tb-open', 'z-open', 'CGST', 'CGST', 2.5, 100, 2.5, 1), "
       "('tb-closed', 'z-closed', 'CGST', 'CGST', 2.5, 100, 2.5, 1);");
  for (const bool full : {false, true}) {
    auto b = run(full, std::nullopt);
    ASSERT_TRUE(b.ok()) << b.error();
    // A fatal check, because front() on an empty vector is undefined.
    ASSERT_EQ(b->z_reports.size(), 1u);
    EXPECT_EQ(b->z_reports.front().id, "z-closed");
    ASSERT_EQ(b->z_report_tax_breakdowns.size(), 1u);
    EXPECT_EQ(b->z_report_tax_breakdowns.front().id, "tb-closed");
  }
}

TEST_F(ExportTest, TheFirstListThatFailsEndsTheExportWithItsOwnText) {
  // Each case damages one table and expects the message word for word. "Failed to prepare" comes
  // from a statement that doesn't compile, as with the dropped table; "Failed to collect" from a
  // row that doesn't read. Column indexes count from 0, so station at index 3 is the fourth
  // column, after id, order id and number.
  struct Case {
    const char* name;
    std::string sql;
    const char* error;
  } cases[] = {
      {"a KOT without a station", "INSERT INTO kots (id, order_id, kot_number, station, status, created_at) VALUES "
                                  "('k', 'o', 'K-1', 'kitchen', 'pending', '2026-03-10T11:00:00+05:30');"
                                  "UPDATE kots SET station = x'00' WHERE id = 'k';",
       "Failed to collect kots: Invalid column type Blob at index: 3, name: station"},
      {"a menu item without availability",
       "INSERT INTO menu_items (id, category_id, name, price, tax_rate, is_veg, is_available, station, display_order) "
       "VALUES ('m', 'c', 'M', 1, 5, 1, NULL, 'kitchen', 1);",
       "Failed to collect menu_items: Invalid column type Null at index: 8, name: is_available"},
      {"a user without a sign-in state",
       "INSERT INTO users (id, username, display_name, role, password_hash, is_active, created_at, updated_at) "
       "VALUES ('u', 'u', 'U', 'cashier', 'h', NULL, '2026-03-01', '2026-03-01');",
       "Failed to collect users: Invalid column type Null at index: 8, name: is_active"},
      {"a table that is gone", "DROP TABLE kot_items;",
       "Failed to prepare kot_items export: no such table: kot_items"},
      {"a cancellation of today without a reason",
       "INSERT INTO order_cancellations (id, order_id, cancelled_qty, cancel_type, reason, auth_level, created_at) "
       "VALUES ('c', 'o', 1, 'full_order', 'r', 'none', '2026-03-10 11:00:00');"
       "UPDATE order_cancellations SET reason = x'00' WHERE id = 'c';",
       "Failed to collect order_cancellations: Invalid column type Blob at index: 7, name: reason"},
      {"a payout row of today without its amount",
       "INSERT INTO aggregator_payout_rows (id, reconciliation_id, order_amount, created_at) "
       "VALUES ('p', 'rec', NULL, '2026-03-10 11:00:00');",
       "Failed to collect aggregator_payout_rows: Invalid column type Null at index: 4, name: order_amount"},
      {"a count of today without a status",
       "INSERT INTO physical_counts (id, count_date, count_time, location_id, status, counted_by, created_at) "
       "VALUES ('c', '2026-03-10', '10:00', 'bar', NULL, 'u', '2026-03-10T11:00:00+05:30');",
       "Failed to collect physical_counts: Invalid column type Null at index: 4, name: status"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new database; a table dropped in one would make the exports of the later
    // cases stop at it.
    fresh();
    exec(c.sql);
    // Runs in the mode of today, so the damaged rows of the dated lists carry stamps of 10 March;
    // with an older stamp they wouldn't be selected, and the export would pass over them. Users
    // and menu items travel whole and need no date.
    auto b = run(false, std::nullopt);
    ASSERT_FALSE(b.ok());
    EXPECT_EQ(b.error(), c.error);
  }
}

TEST_F(ExportTest, UnreadableReservationsAndWaitlistRowsAreLeftOut) {
  // SQLite stores values that don't fit the row types, which makes these seeds possible: r-1 has
  // no created_at, r-3 a party of 4.5, w-1 the text 'two' and w-3 the number 2147483648, one more
  // than a 32-bit signed integer holds. In these two lists such a row is skipped and the rest goes
  // out; a bad KOT or menu item ends the export instead.
  exec("INSERT INTO reservations (id, customer_name, customer_phone, party_size, reservation_date, "
       "reservation_time, status, created_at, updated_at) VALUES "
       "('r-1', 'A', '9', 2, '2026-03-10', '19:00', 'confirmed', NULL, '2026-03-10'),"
       "('r-2', 'B', '9', 2, '2026-03-10', '19:00', 'confirmed', '2026-03-10', '2026-03-10'),"
       "('r-3', 'C', '9', 4.5, '2026-03-10', '19:00', 'confirmed', '2026-03-10', '2026-03-10');"
       "INSERT INTO waitlist (id, customer_name, party_size, status, created_at, updated_at) VALUES "
       "('w-1', 'A', 'two', 'waiting', '2026-03-10 10:00:00', '2026-03-10 10:00:00'),"
       "('w-2', 'B', 2, 'waiting', '2026-03-10 10:00:00', '2026-03-10 10:00:00'),"
       "('w-3', 'C', 2147483648, 'waiting', '2026-03-10 10:00:00', '2026-03-10 10:00:00');");
  // r-2 and w-2 are what remains in both modes, since skipping is a matter of reading the row and
  // not of choosing it.
  for (bool full : {false, true}) {
    auto b = run(full, std::nullopt);
    ASSERT_TRUE(b.ok()) << b.error();
    ASSERT_EQ(b->reservations.size(), 1u);
    EXPECT_EQ(b->reservations[0].id, "r-2");
    ASSERT_EQ(b->waitlist.size(), 1u);
    EXPECT_EQ(b->waitlist[0].id, "w-2");
  }
}

// ---------------------------------------------------------------- days and instants

TEST_F(ExportTest, TimesAreComparedAsInstantsInEveryForm) {
  // Local day 2026-03-10 runs from 2026-03-09 18:30 to 2026-03-10 18:30 UTC.
  struct Case {
    const char* stamp;
    // The two answers are kept apart because a row can be later than kSince without belonging to
    // today: 2026-03-10T20:00:00Z is 01:30 on the 11th in India.
    bool today;
    bool since;  // later than kSince (2026-03-05 04:30 UTC)
  } cases[] = {
      {"2026-03-10T00:30:00+05:30", true, true},   // its UTC day is the 9th
      {"2026-03-09T23:59:59+05:30", false, true},
      {"2026-03-09 19:00:00", true, true},          // the schema's UTC form, 00:30 local
      {"2026-03-09 18:00:00", false, true},          // 23:30 local on the 9th
      {"2026-03-10T20:00:00Z", false, true},         // already the 11th in India
      {"2026-03-05T10:00:00+05:30", false, false},   // exactly the since moment
      {"2026-03-05T10:00:01+05:30", false, true},
      {"2026-03-05T04:30:00Z", false, false},
      {"2026-03-05 04:30:01", false, true},
      {"not a time", false, false},
  };
  // All ten stamps go into one table, so both modes choose among them together. The ids c0 to c9
  // keep the keys apart; the stamp itself identifies a row in the comparison.
  std::string sql;
  int n = 0;
  for (const Case& c : cases) {
    sql += "INSERT INTO kot_status_changes (id, kot_id, order_id, old_status, new_status, created_at) VALUES ('c" +
           std::to_string(n++) + "', 'k', 'o', 'pending', 'ready', '" + c.stamp + "');";
  }
  exec(sql);
  for (bool with_since : {false, true}) {
    SCOPED_TRACE(with_since ? "since" : "today");
    auto b = run(false, with_since ? std::optional<std::string>(kSince) : std::nullopt);
    ASSERT_TRUE(b.ok()) << b.error();
    std::set<std::string> got, want;
    // The stamps are unique and go out as stored, so created_at serves as the key; had the
    // exporter rewritten a stamp to one common form, the sets would differ.
    for (const auto& r : b->kot_status_changes) got.insert(r.created_at);
    for (const Case& c : cases) {
      // The since mode takes the union. 2026-03-09 18:00:00, 23:30 local on the 9th, is wanted
      // there and not in the mode of today, and the text 'not a time' in neither, since it can't
      // be placed at any instant.
      if (c.today || (with_since && c.since)) want.insert(c.stamp);
    }
    EXPECT_EQ(got, want);
  }
}

// The ledger, the day summaries and the bottles opened with a new item are
// stamped with the local clock and no offset: each stamp is read as local
// time. In India a summary stored after 18:30 belongs to its own day, and a
// stamp an hour before the since moment was sent already; west of UTC a
// movement of the evening before, written after the since moment, goes out.
TEST_F(ExportTest, LocalStampsWithoutAnOffsetAreReadAsLocalTimeEastAndWestOfUtc) {
  // Each case sets a zone and a moment along with its rows, as the same stamp falls on different
  // days in different zones. since is in the local time of that zone; now_utc is in UTC and
  // doesn't move with TZ.
  struct Case {
    const char* what;
    const char* zone;
    const char* now_utc;
    std::optional<std::string> since;  // local
    const char* seed;
    std::function<std::set<std::string>(const FullSyncBundle&)> ids;
    std::set<std::string> want;
  };
  // Two lambdas, one inside the other: the outer takes the member pointer of a list and the inner,
  // kept in the case, reads that list. The inner copies the pointer because the outer call is over
  // by the time it runs.
  auto ids = [](auto member) {
    return [member](const FullSyncBundle& b) {
      std::set<std::string> out;
      for (const auto& r : b.*member) out.insert(r.id);
      return out;
    };
  };
  // The pairs are chosen so that reading the stamps as UTC gives the wrong answer. At 19:30 in
  // India, 'evening' stamped 19:00 would become 00:30 on the 11th and drop out, and 'night', 23:00
  // on the 9th, would become 04:30 on the 10th and come in. For the bottles since is 04:30 UTC:
  // 'before' at 09:00 local is 03:30 UTC, but taken as UTC it would seem later and go out again.
  const Case cases[] = {
      {"an evening summary is today's, the night before's is not", "Asia/Kolkata", "2026-03-10 14:00:00",
       std::nullopt,
       "INSERT INTO daily_aggregates (id, aggregate_date, gross_sales, created_at) VALUES "
       "('evening', '2026-03-10', 1, '2026-03-10 19:00:00.000'), ('night', '2026-03-09', 1, '2026-03-09 23:00:00.000')",
       ids(&FullSyncBundle::daily_aggregates), {"evening"}},
      {"a bottle changed an hour before the since moment was sent then", "Asia/Kolkata", "2026-03-10 06:30:00",
       std::string("2026-03-05 10:00:00"),
       "INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, initial_ml, current_ml, "
       "created_at, updated_at) VALUES "
       "('before', 'si', 'bar', 750, '2026-03-01 09:00:00', 750, 700, '2026-03-01 09:00:00', '2026-03-05 09:00:00'), "
       "('after', 'si', 'bar', 750, '2026-03-01 09:00:00', 750, 700, '2026-03-01 09:00:00', '2026-03-05 10:00:01')",
       ids(&FullSyncBundle::open_bottles), {"after"}},
      {"a movement written just before the day rolled over goes out", "America/New_York", "2026-03-10 04:10:00",
       std::string("2026-03-09 22:00:00"),
       "DELETE FROM stock_movements;"
       "INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date, created_at) VALUES "
       "('late', 'si', 'stock_out', -1, '2026-03-09', '2026-03-09 23:59:00'), "
       "('sent', 'si', 'stock_out', -1, '2026-03-09', '2026-03-09 21:30:00')",
       ids(&FullSyncBundle::stock_movements), {"late"}},
      {"a credit note's line of the evening is today's, the night before's is not", "Asia/Kolkata",
       "2026-03-10 15:00:00", std::nullopt,
       "INSERT INTO credit_note_items (id, credit_note_id, order_item_id, item_name, quantity, unit_price, "
       "created_at) VALUES ('evening', 'c', 'oi', 'Paneer', 1, 10, '2026-03-10 20:00:00'), "
       "('night', 'c', 'oi', 'Paneer', 1, 10, '2026-03-09 23:00:00')",
       ids(&FullSyncBundle::credit_note_items), {"evening"}},
  };
  // Puts the zone back in its destructor, so India returns even when a fatal assertion leaves the
  // test halfway. TZ belongs to the whole process and SetUpTestSuite runs once, so without this a
  // failure in the New York case would leave the later tests of the suite in that zone.
  struct IndiaAgain {
    ~IndiaAgain() {
      setenv("TZ", "Asia/Kolkata", 1);
      tzset();
    }
  } india_again;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before fresh(), so that the database is made and the export run in one and the same
    // zone.
    setenv("TZ", c.zone, 1);
    tzset();
    fresh();
    exec(c.seed);
    // For the New York case 04:10 UTC is 00:10 on the 10th, four hours behind UTC in daylight
    // time. since, 22:00 local, is 02:00 UTC on the 10th; 'late' at 23:59 is 03:59 UTC and goes
    // out, though read as UTC it would fall before that moment. 'sent' at 21:30 is earlier on
    // either reading.
    auto b = run(false, c.since, at_utc(c.now_utc));
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_EQ(c.ids(*b), c.want);
  }
}

TEST_F(ExportTest, BeforeTheStartHourOrdersKeepThePreviousBusinessDayWhileLogsFollowTheCalendar) {
  // 02:30 local on the 10th with the business day starting at 04:00.
  const SystemTime early = at_utc("2026-03-09 21:00:00");
  // Both orders are created at 01:00 on the 10th and differ in business_date; with a start hour of
  // 4, 02:30 still belongs to the 9th, so o-9 is chosen and o-10 is not. The log entries have no
  // business date and go by local midnight: a-9 at 23:00 is out, a-10 at 01:00 in.
  exec("UPDATE settings SET business_day_start_hour = 4 WHERE id = 1;"
       "INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount, "
       "service_charge, packaging_charge, round_off, grand_total, business_date, created_at, updated_at) VALUES "
       "('o-9', 'A', 'dine_in', 'paid', 1, 0, 0, 0, 0, 0, 0, 1, '2026-03-09', '2026-03-10T01:00:00+05:30', "
       "'2026-03-10T01:00:00+05:30'),"
       "('o-10', 'B', 'dine_in', 'paid', 1, 0, 0, 0, 0, 0, 0, 1, '2026-03-10', '2026-03-10T01:00:00+05:30', "
       "'2026-03-10T01:00:00+05:30');"
       "INSERT INTO audit_logs (id, action, created_at) VALUES ('a-9', 'x', '2026-03-09 23:00:00.000'), "
       "('a-10', 'x', '2026-03-10 01:00:00.000');");
  auto b = run(false, std::nullopt, early);
  ASSERT_TRUE(b.ok()) << b.error();
  // The bundle's own date follows the calendar, even though the order in it is of the 9th.
  EXPECT_EQ(b->sync_date, "2026-03-10");
  ASSERT_EQ(b->orders.size(), 1u);
  EXPECT_EQ(b->orders[0].id, "o-9");
  ASSERT_EQ(b->audit_logs.size(), 1u);
  EXPECT_EQ(b->audit_logs[0].id, "a-10");
}

TEST(ExportFilters, FullHistoryTakesEveryRowAndBindsNothing) {
  // A since value is given on purpose: if it had any effect, a placeholder or a bound value would
  // appear below.
  ExportMode full{true, kSince, kNow};
  auto t = today_or_since_filter(full, "created_at", NaiveTimes::utc);
  // "1=1" keeps the fragment a valid condition, so it can stand after WHERE or AND without a
  // special case for the full history.
  EXPECT_EQ(t.fragment, "1=1");
  EXPECT_TRUE(t.values.empty());
  // Default-constructed and not opened. The filter takes a connection, but for the full history it
  // has to answer without a query on it.
  db::Connection unused;
  auto b = date_or_since_filter(full, unused, "business_date", "updated_at", NaiveTimes::utc);
  EXPECT_EQ(b.fragment, "1=1");
  EXPECT_TRUE(b.values.empty());
}

TEST(ExportFilters, ValuesAreBoundNeverWrittenIntoTheText) {
  // This test isn't part of the ExportTest suite, so nothing has set the zone for it when it runs
  // alone; the expected bounds hold for India.
  setenv("TZ", "Asia/Kolkata", 1);
  tzset();
  // Not a time, so it isn't converted and reaches values as it is. Written into the SQL text it
  // would close the quote and add a condition that is true for every row; bound to a placeholder
  // it is compared as plain text.
  const std::string hostile = "' OR '1'='1";
  auto f = today_or_since_filter(ExportMode{false, hostile, kNow}, "created_at", NaiveTimes::utc);
  EXPECT_EQ(f.fragment.find("'1'"), std::string::npos) << f.fragment;
  // The order of the values is that of the placeholders: start of the local day, its end, then
  // since. Both bounds are in UTC, 18:30 being midnight in India, and the end is the start of the
  // next day.
  EXPECT_EQ(f.values, (std::vector<std::string>{"2026-03-09 18:30:00", "2026-03-10 18:30:00", hostile}));
  // The column name goes into the text while the two dates are bound. The upper comparison is
  // strict: 2026-03-08 belongs to an adjoining range, which can start there with no row sent twice
  // or missed.
  auto r = date_range_filter("created_at", "2026-03-01", "2026-03-08");
  EXPECT_EQ(r.fragment, "created_at >= ? AND created_at < ?");
  EXPECT_EQ(r.values, (std::vector<std::string>{"2026-03-01", "2026-03-08"}));
}

TEST(ExportFilters, TheSinceValueIsTheProgramsLocalTimeUnlessItNamesItsOffset) {
  setenv("TZ", "Asia/Kolkata", 1);
  tzset();
  // A plain stamp is moved by 5:30 from local to UTC, and its fraction survives, .250 included. A
  // stamp that names its zone is an instant already and stays as written, in its own form.
  // 'yesterday' isn't a stamp; it comes back untouched, with no error.
  struct Case {
    const char* since;
    const char* bound;
  } cases[] = {
      {"2026-03-05 10:00:00", "2026-03-05 04:30:00"},
      {"2026-03-05 10:00:00.250", "2026-03-05 04:30:00.250"},
      {"2026-03-05T10:00:00+05:30", "2026-03-05T10:00:00+05:30"},
      {"2026-03-05T04:30:00Z", "2026-03-05T04:30:00Z"},
      {"yesterday", "yesterday"},
  };
  for (const Case& c : cases) EXPECT_EQ(since_instant_value(c.since), c.bound) << c.since;
}


// ---------------------------------------------------------------- a range of business dates

TEST_F(ExportTest, ARangeTakesItsDatesHalfOpenAndTheWholeTablesOnlyWhenAsked) {
  // business_date decides for orders: o-before is out although it was created on 5 March, inside
  // the range. o-first on the first day is in, o-last on the 7th as well, and o-end on the 8th,
  // the end date, is out. Each payment is stamped to mislead: p-first on the 9th, outside, and
  // p-end on the 2nd, inside.
  exec(R"(
  INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount,
    service_charge, packaging_charge, round_off, grand_total, business_date, created_at, updated_at)
  VALUES ('o-before', 'A', 'dine_in', 'paid', 1, 0, 0, 0, 0, 0, 0, 1, '2026-02-28', '2026-03-05 10:00:00', '2026-03-05 10:00:00'),
         ('o-first', 'B', 'dine_in', 'paid', 1, 0, 0, 0, 0, 0, 0, 1, '2026-03-01', '2026-03-01 10:00:00', '2026-03-01 10:00:00'),
         ('o-last', 'C', 'dine_in', 'paid', 1, 0, 0, 0, 0, 0, 0, 1, '2026-03-07', '2026-03-07 10:00:00', '2026-03-07 10:00:00'),
         ('o-end', 'D', 'dine_in', 'paid', 1, 0, 0, 0, 0, 0, 0, 1, '2026-03-08', '2026-03-08 10:00:00', '2026-03-08 10:00:00');
  INSERT INTO payments (id, order_id, amount, payment_method, status, created_at)
  VALUES ('p-first', 'o-first', 1, 'cash', 'completed', '2026-03-09 10:00:00'),
         ('p-end', 'o-end', 1, 'cash', 'completed', '2026-03-02 10:00:00');
  )");
  // The false asks for a chunk without the whole tables. Those don't depend on the dates, so one
  // chunk is enough to carry them.
  auto chunk = export_full_sync_range(*conn_, "T1", "2026-03-01", "2026-03-08", false);
  ASSERT_TRUE(chunk.ok()) << chunk.error();
  EXPECT_EQ(chunk->terminal_id, "T1");
  // The chunk is labelled with its end date, the day that is itself left out.
  EXPECT_EQ(chunk->sync_date, "2026-03-08");
  std::set<std::string> orders;
  for (const auto& o : chunk->orders) orders.insert(o.id);
  EXPECT_EQ(orders, (std::set<std::string>{"o-first", "o-last"}));
  // A payment goes with its order's date, not its own.
  ASSERT_EQ(chunk->payments.size(), 1u);
  EXPECT_EQ(chunk->payments[0].id, "p-first");
  // Users and categories come as empty lists, but settings and master data as unset and not as
  // empty values, which keeps "not sent" apart from "sent and empty".
  EXPECT_TRUE(chunk->users.empty());
  EXPECT_TRUE(chunk->categories.empty());
  EXPECT_FALSE(chunk->settings.has_value());
  EXPECT_FALSE(chunk->master_data.has_value());

  // Start and end are the same day, which makes the half-open range empty: not even o-end, dated
  // 2026-03-08, is taken. The whole tables still come, as the last argument asks for them.
  auto last = export_full_sync_range(*conn_, "T1", "2026-03-08", "2026-03-08", true);
  ASSERT_TRUE(last.ok()) << last.error();
  EXPECT_TRUE(last->orders.empty());
  EXPECT_FALSE(last->users.empty());
  EXPECT_TRUE(last->settings.has_value());
  ASSERT_TRUE(last->master_data.has_value());
  // A range goes through its own function, so the removal of credentials is checked again here,
  // for the typed users and for the master rows.
  for (const auto& u : last->users) {
    EXPECT_EQ(u.password_hash, "");
    EXPECT_FALSE(u.pin.has_value());
  }
  const json::Value& users = last->master_data->at("users").value;
  ASSERT_TRUE(users.is_array() && !users.as_array().empty());
  EXPECT_EQ(users.as_array()[0].find("password_hash"), nullptr);
}


TEST_F(ExportTest, AShiftOpenedBeforeARangeAndClosedInItBelongsToIt) {
  // s-closed-in was created on 27 February and last updated on 2 March, s-before created and
  // updated on the 27th. The first is in by its update, the second has neither stamp in the range,
  // and s-in has both. Going by created_at alone would leave s-closed-in out of this chunk.
  exec(R"(
  INSERT INTO shifts (id, user_id, user_name, start_at, opening_cash, status, created_at, updated_at)
  VALUES ('s-closed-in', 'u', 'U', '2026-02-27 09:00:00', 0, 'closed', '2026-02-27 09:00:00', '2026-03-02 23:00:00'),
         ('s-before', 'u', 'U', '2026-02-27 09:00:00', 0, 'closed', '2026-02-27 09:00:00', '2026-02-27 23:00:00'),
         ('s-in', 'u', 'U', '2026-03-07 09:00:00', 0, 'open', '2026-03-07 09:00:00', '2026-03-07 09:00:00');
  )");
  auto chunk = export_full_sync_range(*conn_, "T1", "2026-03-01", "2026-03-08", false);
  ASSERT_TRUE(chunk.ok()) << chunk.error();
  std::set<std::string> shifts;
  for (const auto& s : chunk->shifts) shifts.insert(s.id);
  EXPECT_EQ(shifts, (std::set<std::string>{"s-closed-in", "s-in"}));
}

// The stock, bar, count, wastage, summary and aggregator rows of a range
// [2026-03-01, 2026-03-08), each by the date its list goes by.
constexpr const char* kRangeRows = R"SQL(
  INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount,
    service_charge, packaging_charge, round_off, grand_total, business_date, created_at, updated_at)
  VALUES ('o-in', 'A', 'delivery', 'paid', 1, 0, 0, 0, 0, 0, 0, 1, '2026-03-07', '2026-03-08 01:00:00', '2026-03-08 01:00:00'),
         ('o-out', 'B', 'delivery', 'paid', 1, 0, 0, 0, 0, 0, 0, 1, '2026-03-08', '2026-03-07 10:00:00', '2026-03-07 10:00:00');
  INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, created_at, updated_at)
  VALUES ('in', 'o-in', 'platform_a', 'P1', 'delivered', '2026-03-09 10:00:00', '2026-03-09 10:00:00'),
         ('out', 'o-out', 'platform_a', 'P2', 'delivered', '2026-03-07 10:00:00', '2026-03-07 10:00:00');
  INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date, created_at)
  VALUES ('in', 'si', 'stock_in', 1, '2026-03-01', '2026-03-09 10:00:00'),
         ('out', 'si', 'stock_in', 1, '2026-03-08', '2026-03-02 10:00:00');
  INSERT INTO purchase_orders (id, po_number, supplier_id, order_date)
  VALUES ('in', 'PO-1', 'sup', '2026-03-07 23:00:00'), ('out', 'PO-2', 'sup', '2026-03-08 00:00:00');
  INSERT INTO purchase_order_items (id, purchase_order_id, stock_item_id, ordered_quantity, unit_cost, total_cost, created_at)
  VALUES ('in', 'in', 'si', 1, 1, 1, '2026-03-20'), ('out', 'out', 'si', 1, 1, 1, '2026-03-02'),
         ('orphan', 'gone', 'si', 1, 1, 1, '2026-03-02');
  INSERT INTO bar_wastage_records (id, stock_item_id, location_id, wastage_type, quantity_ml, estimated_value, reason,
    recorded_by, business_date, created_at, updated_at)
  VALUES ('in', 'si', 'bar', 'spillage', 30, 5, 'r', 'u', '2026-03-03', '2026-03-20', '2026-03-20'),
         ('out', 'si', 'bar', 'spillage', 30, 5, 'r', 'u', NULL, '2026-03-03', '2026-03-03');
  INSERT INTO bottle_pours (id, open_bottle_id, quantity_ml, pour_type, balance_after_ml, created_at)
  VALUES ('in', 'b', 30, 'sale', 700, '2026-03-01 00:00:00'), ('out', 'b', 30, 'sale', 700, '2026-03-08 00:00:00');
  INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, initial_ml, current_ml,
    status, created_at, updated_at)
  VALUES ('in', 'si', 'bar', 750, '2026-02-20', 750, 0, 'empty', '2026-02-20 10:00:00', '2026-03-04 10:00:00'),
         ('out', 'si', 'bar', 750, '2026-02-20', 750, 700, 'open', '2026-02-20 10:00:00', '2026-02-21 10:00:00');
  INSERT INTO physical_counts (id, count_date, count_time, location_id, status, counted_by, created_at, updated_at)
  VALUES ('in', '2026-02-27', '10:00', 'bar', 'completed', 'u', '2026-02-27 10:00:00', '2026-03-02 10:00:00'),
         ('out', '2026-03-02', '10:00', 'bar', 'completed', 'u', '2026-03-08 10:00:00', NULL);
  INSERT INTO physical_count_items (id, physical_count_id, stock_item_id, count_type, theoretical_ml, created_at)
  VALUES ('in', 'out', 'si', 'sealed', 700, '2026-03-05 10:00:00'), ('out', 'in', 'si', 'sealed', 700, '2026-02-27 10:00:00');
  INSERT INTO food_wastage_records (id, stock_item_id, location_id, category_id, quantity, unit, estimated_value,
    reason, recorded_by, business_date, created_at)
  VALUES ('in', 'si', 'k', 'fc', 1, 'kg', 1, 'r', 'u', NULL, '2026-03-05 10:00:00'),
         ('out', 'si', 'k', 'fc', 1, 'kg', 1, 'r', 'u', '2026-02-28', '2026-03-05 10:00:00');
  INSERT INTO daily_aggregates (id, aggregate_date, created_at)
  VALUES ('in', '2026-02-20', '2026-03-05 23:00:00'), ('out', '2026-03-05', '2026-03-09 01:00:00');
  INSERT INTO aggregator_events (id, platform, event_type, payload, created_at)
  VALUES (1, 'platform_a', 'order_rejected', '{}', '2026-03-06 10:00:00'),
         (2, 'platform_a', 'order_rejected', '{}', '2026-02-28 10:00:00');
  INSERT INTO aggregator_reconciliations (id, platform, start_date, end_date, filename, created_at, updated_at)
  VALUES ('in', 'platform_a', '2026-02-01', '2026-02-07', 'f.csv', '2026-02-10 10:00:00', '2026-03-06 10:00:00'),
         ('out', 'platform_a', '2026-02-01', '2026-02-07', 'f.csv', '2026-02-10 10:00:00', '2026-02-10 10:00:00');
  INSERT INTO aggregator_payout_rows (id, reconciliation_id, created_at)
  VALUES ('in', 'in', '2026-03-02 10:00:00'), ('out', 'in', '2026-02-10 10:00:00');
  INSERT INTO aggregator_recon_results (id, reconciliation_id, match_status, resolved_at, created_at)
  VALUES ('in', 'in', 'mismatch', '2026-03-06 10:00:00', '2026-02-10 10:00:00'),
         ('out', 'in', 'mismatch', '2026-03-09 10:00:00', '2026-03-09 10:00:00'),
         ('open', 'in', 'mismatch', NULL, '2026-02-10 10:00:00');
  INSERT INTO suppliers (id, name) VALUES ('sup', 'Supplier');
  DELETE FROM stock_items;
  INSERT INTO stock_items (id, name, unit) VALUES ('si', 'Rum', 'bottle');
  INSERT INTO stock_alerts (id, stock_item_id, alert_type, message) VALUES ('al', 'si', 'low_stock', 'Low');
)SQL";

// Turns either kind of id into text, so one set type serves in all the comparisons below.
template <class R>
std::set<std::string> ids(const std::vector<R>& list) {
  std::set<std::string> out;
  for (const R& r : list) {
    // decltype(r.id) without further parentheses gives the declared type of the member, with no
    // const from r, so it can equal std::string. if constexpr is needed because the branch not
    // taken must not be compiled: an integer can't be inserted into a set of strings, and
    // std::to_string takes no string.
    if constexpr (std::is_same_v<decltype(r.id), std::string>) {
      out.insert(r.id);
    } else {
      out.insert(std::to_string(r.id));
    }
  }
  return out;
}

TEST_F(ExportTest, ARangeTakesTheStockBarCountWastageAndAggregatorRowsOfItsDates) {
  // Expected rows are named in, the others out, orphan or open. An out row tends to have some
  // other column inside the range: stock movement out was created on 2 March but has business date
  // 8 March, and summary out is for 5 March but was stored on the 9th. That way a filter on the
  // wrong column changes the result.
  exec(kRangeRows);
  auto chunk = export_full_sync_range(*conn_, "T1", "2026-03-01", "2026-03-08", false);
  ASSERT_TRUE(chunk.ok()) << chunk.error();
  const std::set<std::string> in = {"in"};
  // Goes by the business date of the local order: both of the row's own stamps are 9 March,
  // outside, yet o-in is of the 7th.
  EXPECT_EQ(ids(chunk->aggregator_orders), in);
  EXPECT_EQ(ids(chunk->stock_movements), in);
  // Tests the upper edge in order_date: 23:00 on the 7th is in, 00:00 on the 8th is out.
  EXPECT_EQ(ids(chunk->purchase_orders), in);
  // Lines follow their order and not their own stamp, 20 March for the one that goes. 'orphan' has
  // no order to take a date from and stays.
  EXPECT_EQ(ids(chunk->purchase_order_items), in);
  // Row out has no business date and doesn't fall back to its stamps, though both are 3 March.
  EXPECT_EQ(ids(chunk->bar_wastage_records), in);
  EXPECT_EQ(ids(chunk->bottle_pours), in);
  EXPECT_EQ(ids(chunk->open_bottles), in);
  // In by its update on 2 March. The out row has a count date of 2 March, which doesn't help it:
  // it was created on the 8th and has no update.
  EXPECT_EQ(ids(chunk->physical_counts), in);
  // Items go by their own created_at: the one sent belongs to count out, the one left behind to
  // count in, so an item may travel without its count.
  EXPECT_EQ(ids(chunk->physical_count_items), in);
  // The fallback is used when the business date is NULL; a date of 28 February isn't overruled by
  // a stamp of 5 March.
  EXPECT_EQ(ids(chunk->food_wastage_records), in);
  EXPECT_EQ(ids(chunk->daily_aggregates), in);
  // Event ids are integers, and ids() writes them as text.
  EXPECT_EQ(ids(chunk->aggregator_events), std::set<std::string>{"1"});
  EXPECT_EQ(ids(chunk->aggregator_reconciliations), in);
  EXPECT_EQ(ids(chunk->aggregator_payout_rows), in);
  // resolved_at of 6 March brings in a result created in February. The unresolved one goes by
  // creation, 10 February, and is out.
  EXPECT_EQ(ids(chunk->aggregator_recon_results), in);
  // Master data waits for the last chunk.
  EXPECT_TRUE(chunk->suppliers.empty());
  EXPECT_TRUE(chunk->stock_items.empty());
  EXPECT_TRUE(chunk->stock_alerts.empty());

  // A count created in one chunk and completed in the next goes with both.
  auto next = export_full_sync_range(*conn_, "T1", "2026-02-22", "2026-03-01", true);
  ASSERT_TRUE(next.ok()) << next.error();
  // The end date of this range is the start date of the one above, so the two meet without a gap.
  // Count in was created on 27 February and updated on 2 March, one stamp in each.
  EXPECT_EQ(ids(next->physical_counts), in);
  EXPECT_EQ(ids(next->suppliers), std::set<std::string>{"sup"});
  // The seed empties stock_items before adding si, so rows that came with the database can't
  // appear.
  EXPECT_EQ(ids(next->stock_items), std::set<std::string>{"si"});
  EXPECT_EQ(ids(next->stock_alerts), std::set<std::string>{"al"});
}

TEST_F(ExportTest, ARangeNamesTheListThatFailsAndTheHalfOfTheChunkItIsIn) {
  // The same damage gives two messages, one per exporter, told apart by the word range. Within a
  // range they differ again: stock_movements, read before the master data, says "range export",
  // while bottle_pours, read after it, says "range". They are compared whole, so a list whose
  // wording moves from one half to the other shows up.
  struct Case {
    const char* name;
    std::string sql;
    const char* range_error;
    const char* full_error;
  } cases[] = {
      {"a ledger that is gone before the master data", "DROP TABLE stock_movements;",
       "Failed to prepare stock_movements range export: no such table: stock_movements",
       "Failed to prepare stock_movements export: no such table: stock_movements"},
      {"a list that is gone after the master data", "DROP TABLE bottle_pours;",
       "Failed to prepare bottle_pours range: no such table: bottle_pours",
       "Failed to prepare bottle_pours export: no such table: bottle_pours"},
      {"a payout row that does not read",
       "INSERT INTO aggregator_payout_rows (id, reconciliation_id, order_amount, created_at) "
       "VALUES ('p', 'rec', NULL, '2026-03-10 11:00:00');",
       "Failed to collect aggregator_payout_rows range: Invalid column type Null at index: 4, name: order_amount",
       "Failed to collect aggregator_payout_rows: Invalid column type Null at index: 4, name: order_amount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    exec(c.sql);
    // The week from 4 to 11 March holds the payout row stamped on the 10th, which is also today
    // for the second export, so one seed serves both.
    auto chunk = export_full_sync_range(*conn_, "T1", "2026-03-04", "2026-03-11", false);
    ASSERT_FALSE(chunk.ok());
    EXPECT_EQ(chunk.error(), c.range_error);
    // Runs on the same damaged database after the range export failed, so it also shows that a
    // failed export leaves the connection usable.
    auto full = run(false, std::nullopt);
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error(), c.full_error);
  }
}

// A backfill reads its history a week at a time: a list placed by a stored
// date must come from an index on it, or each chunk would read every row of
// the year. Lists placed by the day of a stamp, which no index on the stamp
// can answer, are named with why.
TEST_F(ExportTest, ARangeChunkReadsTheDatedListsThroughTheirIndexes) {
  const std::string by_stamp = "placed by the day of a stamp, which no index on the stamp answers";
  const std::string by_fallback = "a business date that falls back to the first ten characters of its stamp";
  // The exceptions are written down with their reason, table by table, and a whole read in a
  // statement on any other table fails the test. The text of the reason is there for the reader;
  // the loop below goes by the table name.
  std::map<std::string, std::string> whole_because;
  for (const char* table :
       {"audit_logs", "waitlist", "payment_refund_tax_breakdown", "credit_transactions", "order_item_addons",
        "order_offers", "credit_note_items", "order_cancellations", "kot_status_changes", "kot_cancellations",
        "loyalty_transactions", "coupon_usages", "offer_usages", "discount_logs", "shifts", "cash_declarations",
        "settlement_records", "bottle_pours", "daily_aggregates", "menu_item_audit", "table_operations_audit",
        "aggregator_payout_rows", "aggregator_recon_results"}) {
    whole_because[table] = by_stamp;
  }
  // These four fall back from a business date to the start of a stamp, so the condition is on an
  // expression and not on a bare column, and a plain index on either column doesn't answer it.
  for (const char* table : {"kots", "kot_items", "cash_entries", "food_wastage_records"}) {
    whole_because[table] = by_fallback;
  }
  // Made after the fixture has finished its own statements, so what it records is the export
  // alone.
  testing::StatementRecorder recorder(*conn_);
  auto chunk = export_full_sync_range(*conn_, "T1", "2026-03-01", "2026-03-08", false);
  ASSERT_TRUE(chunk.ok()) << chunk.error();
  for (const std::string& sql : recorder.take()) {
    // No rows were seeded for this test; what counts is how a statement would reach its tables,
    // not how long it takes.
    auto reads = testing::whole_table_reads(*conn_, sql);
    if (reads.empty()) continue;
    bool explained = false;
    for (const auto& [table, why] : whole_because) {
      // The trailing space keeps a name from matching a longer one that begins with it. A
      // statement is excused by the table after FROM, even if the table read whole is one it
      // joins.
      if (sql.find(" FROM " + table + " ") != std::string::npos) explained = true;
    }
    // The message names both the tables read whole and the statement, as one chunk runs many and
    // the table alone wouldn't tell which.
    EXPECT_TRUE(explained) << ::testing::PrintToString(reads) << "\nin: " << testing::short_sql(sql);
  }
}


// ---------------------------------------------------------------- the streamed bundle

// The bundle as the pull sends it, written in pieces of at most `flush_at`
// bytes (a tiny size cuts records and keys apart).
struct Streamed {
  // The status and the text are kept side by side, since pieces may already have gone to the sink
  // when a later list fails; the text is a whole bundle when the status is ok.
  Status status;
  std::string text;
  // Counted to show that the bundle really came in parts.
  std::size_t pieces = 0;
};

// Takes the terminal as T1, like run(), so that the two forms can be compared byte for byte.
Streamed stream_bundle(db::Connection& conn, const ExportMode& mode, std::size_t flush_at = 7) {
  Streamed out;
  // The sink captures out by reference; out is declared before the stream, so it is there for as
  // long as the stream writes.
  BundleStream stream(
      [&out](std::string_view piece) -> Status {
        // A string_view owns nothing, so the piece is copied before the sink returns.
        out.text.append(piece);
        ++out.pieces;
        return {};
      },
      flush_at);
  out.status = stream_full_sync_bundle(conn, "T1", mode, stream);
  return out;
}

TEST_F(ExportTest, TheStreamedBundleIsTheHeldBundleByteForByte) {
  struct Mode {
    const char* name;
    bool full;
    std::optional<std::string> since;
  } modes[] = {{"today", false, std::nullopt}, {"since", false, kSince}, {"full", true, std::nullopt}};
  // Returns nothing, so a fatal assertion inside ends the lambda and not the test: a case that
  // fails skips its remaining modes, and the next case still runs.
  auto same_bytes = [&](const std::string& what) {
    for (const Mode& m : modes) {
      SCOPED_TRACE(what + " / " + m.name);
      const ExportMode mode{m.full, m.since, kNow};
      // The same mode with the same pinned now goes to both exporters on an unchanged database, so
      // a difference in the text comes from the streaming.
      auto held = export_full_sync_bundle(*conn_, "T1", mode);
      ASSERT_TRUE(held.ok()) << held.error();
      Streamed streamed = stream_bundle(*conn_, mode);
      ASSERT_TRUE(streamed.status.ok()) << streamed.status.error();
      // Bytes are compared and not parsed values, so key order, number format and the members left
      // out when empty all have to agree.
      EXPECT_EQ(streamed.text, serialize_full_sync_bundle(*held));
      EXPECT_GT(streamed.pieces, 1u);
    }
  };
  // Nothing dated: the always-written lists empty, the rest left out.
  same_bytes("an empty day");
  // Each list alone, then all of them in one bundle.
  const auto cases = list_cases();
  // Running the cases singly leaves other members empty, which tries the commas and the left-out
  // keys in many arrangements.
  for (const ListCase& c : cases) {
    fresh();
    exec(c.seed);
    same_bytes(c.name);
  }
  // Seeds that share a table collide on its keys: those are left out.
  fresh();
  // The savepoint makes each seed all or nothing. A second seed that starts with kParents fails at
  // o-now, already there, and ROLLBACK TO undoes any rows a seed wrote before failing. That leaves
  // the savepoint itself open, so RELEASE follows in both cases; without it they would pile up
  // inside one another.
  for (const ListCase& c : cases) {
    exec("SAVEPOINT seed;");
    // Calls the connection directly since a failure is expected here; exec would record it as a
    // failure of the test.
    if (!conn_->execute_batch(c.seed)) exec("ROLLBACK TO seed;");
    exec("RELEASE seed;");
  }
  // Gives all users credentials, so that the two forms are compared where there is something to
  // take out.
  exec("UPDATE users SET pin = '1234', password_hash = 'h';");
  same_bytes("every list");
  // Two nearly empty bundles would be equal as well. These checks make sure that the colliding
  // seeds still left orders and payout rows behind, and that master data was part of the
  // comparison.
  auto held = export_full_sync_bundle(*conn_, "T1", ExportMode{true, std::nullopt, kNow});
  ASSERT_TRUE(held.ok()) << held.error();
  EXPECT_FALSE(held->orders.empty());
  EXPECT_FALSE(held->aggregator_payout_rows.empty());
  EXPECT_TRUE(held->master_data.has_value());
}

TEST_F(ExportTest, AStreamedBundleFailsWithTheExportersTextOrTheSinksFirstFailure) {
  // The message is the one the held export gives for the same dropped table, so callers of either
  // form can treat failures alike.
  exec("DROP TABLE kot_items;");
  Streamed broken = stream_bundle(*conn_, ExportMode{false, std::nullopt, kNow});
  ASSERT_FALSE(broken.status.ok());
  EXPECT_EQ(broken.status.error(), "Failed to prepare kot_items export: no such table: kot_items");

  fresh();
  // Counts the calls so that the failure can be placed on the second piece: the first has gone out
  // already, and the error has to travel back from the middle of the work.
  int calls = 0;
  BundleStream stream(
      [&calls](std::string_view) -> Status {
        if (++calls == 2) return err(std::string("disk full"));
        return {};
      },
      16);
  // The full history of a fresh database, with its users and master tables, is well over 16 bytes,
  // so a second piece is sure to come.
  auto status = stream_full_sync_bundle(*conn_, "T1", ExportMode{true, std::nullopt, kNow}, stream);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "disk full");
  EXPECT_EQ(calls, 2) << "the sink is not called again after it failed";
  // finish() gives the first failure again, so a caller that checks at the end alone still learns
  // of it.
  EXPECT_EQ(stream.finish().error(), "disk full");
}

TEST(BundleStream, RefusesMembersOutOfOrderOrAnAlwaysWrittenListSkipped) {
  using B = FullSyncBundle;
  // Stands in for the query of a list. The stream is handed a function and not rows, and this one
  // returns an empty list, enough to show that a member was written.
  auto none = [] { return Result<std::vector<models::Order>>(std::vector<models::Order>{}); };
  std::string text;
  // Accepts every piece, so an error in this test comes from the stream's own checks and not from
  // the sink.
  auto keep = [&text](std::string_view t) -> Status {
    text.append(t);
    return {};
  };
  {
    BundleStream s(keep);
    ASSERT_TRUE(s.open("T1", "2026-03-10").ok());
    // The first call is accepted with no rows in the list; being written counts, not having
    // content.
    ASSERT_TRUE(s.list(&B::orders, none).ok());
    // Asking for the same member a second time counts as out of order: text already handed to the
    // sink can't be taken back, so members have to come in one forward pass.
    EXPECT_EQ(s.list(&B::orders, none).error(), "bundle stream: a member out of order");
  }
  {
    BundleStream s(keep);
    ASSERT_TRUE(s.open("T1", "2026-03-10").ok());
    // A stream opened and closed with no list in between would leave out keys that are written
    // even when their list is empty, so finish() reports it.
    EXPECT_EQ(s.finish().error(), "bundle stream: a member that is always written was skipped");
  }
}

}  // namespace
}  // namespace tavolyn::sync::full_sync
