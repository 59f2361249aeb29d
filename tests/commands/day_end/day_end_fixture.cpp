/*
 * Puts a test on a fixed evening at one terminal and writes rows straight into the tables,
 * bypassing the commands, so a test decides each figure a Z report will read. SetUp must run
 * first, since it sets the zone, clock, terminal and sessions. The writers then share the test's
 * database through with_conn, and rows are tied together only by the ids the test passes. The two
 * readers look at what came of them.
 */
#include "day_end_fixture.hpp"

#include <cstdlib>
#include <ctime>

#include "commands/day_end/z_report_store.hpp"

namespace tavolyn::testing {

void DayEndTest::SetUp() {
  // POSIX zone strings count the offset westward, so -5:30 means 5:30 ahead of UTC. It is set
  // before the base SetUp so that local times worked out there already use it.
  setenv("TZ", "IST-5:30", 1);
  tzset();
  AuthTest::SetUp();
  set_now("2025-03-05 22:00:00");
  // The old row goes first, leaving T1 as the only terminal, the one the writers default to.
  exec("DELETE FROM terminal_config; INSERT INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'client')");
  owner_ = session_for(kOwnerId);
  waiter_ = session_for(kWaiterId);
}

// Nothing is added up here: the test must give a grand_total that agrees with its parts. The id
// doubles as the order number, and created_at as updated_at.
void DayEndTest::order(const Order& o) {
  with_conn([&](db::Connection& c) {
    auto r = c.execute(
        "INSERT INTO orders (id, order_number, order_type, status, terminal_id, business_date, subtotal, "
        "service_charge, packaging_charge, discount_amount, offer_discount_amount, tax_amount, cgst_amount, "
        "sgst_amount, vat_amount, round_off, food_subtotal, liquor_subtotal, loyalty_redemption_amount, grand_total, "
        "created_at, updated_at) VALUES (?1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
        "?17, ?18, ?19, ?20, ?20)",
        o.id, o.type, o.status, o.terminal, o.business_date, o.subtotal, o.service, o.packaging, o.discount, o.offer,
        o.tax, o.cgst, o.sgst, o.vat, o.round_off, o.food, o.liquor, o.loyalty, o.grand_total, o.created_at);
    // A failed ASSERT leaves only this lambda, so the test itself runs on after a refused insert.
    ASSERT_TRUE(r.ok()) << r.error().text();
  });
}

void DayEndTest::payment(const std::string& id, const std::string& order_id, const std::string& method, double amount,
                         const std::string& created_at, std::optional<double> received, std::optional<double> change,
                         const std::string& status) {
  with_conn([&](db::Connection& c) {
    auto r = c.execute(
        "INSERT INTO payments (id, order_id, amount, payment_method, status, received_amount, change_amount, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        id, order_id, amount, method, status, received, change, created_at);
    ASSERT_TRUE(r.ok()) << r.error().text();
  });
}

// The time is fixed at 18:00 on 2025-03-05, whatever the date of the order or payment.
void DayEndTest::refund(const std::string& id, const std::string& payment_id, const std::string& order_id,
                        double amount, const std::string& method, const std::string& status) {
  with_conn([&](db::Connection& c) {
    auto r = c.execute(
        "INSERT INTO payment_refunds (id, original_payment_id, order_id, amount, reason, refund_method, status, "
        "created_at) VALUES (?1, ?2, ?3, ?4, 'Returned', ?5, ?6, '2025-03-05T18:00:00.000+05:30')",
        id, payment_id, order_id, amount, method, status);
    ASSERT_TRUE(r.ok()) << r.error().text();
  });
}

// The order's id also goes in as its original number, which matches what order() stores.
void DayEndTest::credit_note(const std::string& id, const std::string& order_id, double total,
                             std::optional<std::string> invoice_date, const std::string& terminal,
                             const std::string& business_date) {
  with_conn([&](db::Connection& c) {
    auto r = c.execute(
        "INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, "
        "total_amount, original_invoice_date, terminal_id, business_date) VALUES (?1, ?1, ?2, ?2, 'Returned', ?3, "
        "?4, ?5, ?6)",
        id, order_id, total, invoice_date, terminal, business_date);
    ASSERT_TRUE(r.ok()) << r.error().text();
  });
}

void DayEndTest::cash_entry(const std::string& type, double amount, const std::string& terminal,
                            const std::string& business_date) {
  with_conn([&](db::Connection& c) {
    // The counter gives ids ce-1, ce-2 and so on, so a test can add several entries without naming
    // them.
    auto r = c.execute(
        "INSERT INTO cash_entries (id, entry_type, amount, reason, user_id, user_name, terminal_id, business_date) "
        "VALUES (?1, ?2, ?3, 'Float', ?4, 'owner', ?5, ?6)",
        "ce-" + std::to_string(++counter_), type, amount, kOwnerId, terminal, business_date);
    ASSERT_TRUE(r.ok()) << r.error().text();
  });
}

// The user id is the owner's whatever user_name says. A shift with an end is stored closed, one
// without is open.
void DayEndTest::shift(const std::string& id, const std::string& user_name, const std::string& start,
                       std::optional<std::string> end, double opening, std::optional<double> variance,
                       const std::string& terminal, std::optional<std::string> business_date) {
  with_conn([&](db::Connection& c) {
    // Without a business date the first ten characters of the start serve: 2025-03-06T01:00 gives
    // 2025-03-06. A shift begun after midnight for the day before must therefore pass its date.
    auto r = c.execute(
        "INSERT INTO shifts (id, user_id, user_name, start_at, end_at, opening_cash, cash_variance, status, "
        "terminal_id, created_at, updated_at, business_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?4, ?4, "
        "COALESCE(?10, substr(?4, 1, 10)))",
        id, kOwnerId, user_name, start, end, opening, variance, end ? "closed" : "open", terminal, business_date);
    ASSERT_TRUE(r.ok()) << r.error().text();
  });
}

std::optional<models::ZReport> DayEndTest::stored(const std::string& date) {
  return with_conn([&](db::Connection& c) -> std::optional<models::ZReport> {
    auto r = day_end::read_z_report(c, date);
    // A read error also becomes nullopt and fails no expectation here.
    if (!r) return std::nullopt;
    return *r;
  });
}

std::string DayEndTest::text(const std::string& sql) {
  return with_conn([&](db::Connection& c) {
    auto r = c.query_one<std::string>(sql);
    // EXPECT rather than ASSERT, because the lambda returns a value; a failed query is reported
    // and gives an empty string.
    EXPECT_TRUE(r.ok()) << sql << ": " << (r.ok() ? "" : r.error().text());
    return r.ok() ? *r : std::string();
  });
}

}  // namespace tavolyn::testing
