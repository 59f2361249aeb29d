// A customer's ledgers travel in the change log as they are written: the
// credit and points rows of one commit in one entry with the customers they
// name, after the entries of the orders they are judged against. A receiver
// takes a customer's later copy for her register, never for her figures,
// which move there with each ledger row it takes; and a refund made on any
// till takes back credit of another terminal's order within what that order
// charged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/reader.hpp"
#include "logged_terminal.hpp"
#include "sync/full_sync/bundle.hpp"

namespace tavolyn::sync {
namespace {

using testing::Terminal;

constexpr const char* kMeera =
    "INSERT INTO customers (id, phone, name, credit_limit, created_at, updated_at) VALUES ('c1', '9811100001', "
    "'Meera', 5000, '2026-12-19T10:00:00+05:30', '2026-12-19T10:00:00+05:30')";

// Her sale on the bar: the order, its credit charge and what it earned,
// the figures beside both ledgers moved in the same commit, as a till's
// payment writes them.
constexpr const char* kSale =
    "INSERT INTO orders (id, order_number, order_type, status, grand_total, customer_id, business_date, terminal_id, "
    "created_at, updated_at) VALUES ('o1', 'T2-0001', 'takeaway', 'completed', 525, 'c1', '2026-12-19', 'T2', "
    "'2026-12-19T12:00:00+05:30', '2026-12-19T12:05:00+05:30');"
    "INSERT INTO payments (id, order_id, amount, payment_method, status, terminal_id, created_at) VALUES "
    "('p1', 'o1', 262.5, 'credit', 'completed', 'T2', '2026-12-19T12:05:00+05:30');"
    "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, order_id, "
    "idempotency_key, terminal_id, created_at) VALUES ('ct1', 'c1', 'charge', 262.5, 262.5, 'o1', 'charge:o1:c1', "
    "'T2', '2026-12-19T12:05:00+05:30');"
    "UPDATE customers SET credit_balance = 262.5, updated_at = '2026-12-19T12:05:00+05:30' WHERE id = 'c1';"
    "INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, order_id, "
    "created_at) VALUES ('lt1', 'c1', 'earn', 52, 52, 'o1', '2026-12-19 06:35:00');"
    "UPDATE customers SET loyalty_points = 52, total_orders = 1, updated_at = '2026-12-19T12:05:00.5+05:30' "
    "WHERE id = 'c1'";

// `rows` as another terminal's numbered change naming `changed`.
std::vector<SyncMessage> change_of(const std::string& sender, std::string changed, const full_sync::FullSyncBundle& rows,
                                   std::uint64_t seq) {
  SyncMessage m = new_sync_message(sender, RecordsChangedEvent{{std::move(changed)}, json::to_json(rows)});
  m.seq = seq;
  return {m};
}

std::string figures(Terminal& t) {
  return t.text("SELECT name || ' owes ' || printf('%.2f', credit_balance) || ', holds ' || loyalty_points || "
                "', ' || total_orders || ' orders, limit ' || printf('%.2f', credit_limit) FROM customers WHERE id = "
                "'c1'");
}

TEST(LedgerEntries, ACommitsLedgerRowsGoInOneEntryAfterItsOrdersWithTheCustomersTheyName) {
  Terminal bar("T2"), primary("T1");
  primary.take(bar.write(kMeera));
  ASSERT_EQ(figures(primary), "Meera owes 0.00, holds 0, 0 orders, limit 5000.00");
  // Points the primary gave her that the bar has not heard of yet.
  (void)primary.write(
      "INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, reference_id, "
      "created_at) VALUES ('lt0', 'c1', 'restore', 10, 10, 'restore:x', '2026-12-19 05:00:00');"
      "UPDATE customers SET loyalty_points = 10 WHERE id = 'c1'");

  const auto sale = bar.write(kSale);
  ASSERT_EQ(sale.size(), 2u);
  const auto* order = std::get_if<OrderRecordsEvent>(&sale[0].payload);
  ASSERT_NE(order, nullptr) << "the order first: " << serialize_sync_payload(sale[0].payload);
  EXPECT_EQ(order->order_id, "o1");
  const auto* ledgers = std::get_if<RecordsChangedEvent>(&sale[1].payload);
  ASSERT_NE(ledgers, nullptr) << serialize_sync_payload(sale[1].payload);
  EXPECT_EQ(ledgers->changed, (std::vector<std::string>{"customers", "credit_transactions", "loyalty_transactions"}));
  auto carried = full_sync::read_full_sync_bundle(ledgers->bundle);
  ASSERT_TRUE(carried.ok()) << carried.error();
  ASSERT_EQ(carried->credit_transactions.size(), 1u);
  EXPECT_EQ(carried->credit_transactions[0].id, "ct1");
  ASSERT_EQ(carried->loyalty_transactions.size(), 1u);
  EXPECT_EQ(carried->loyalty_transactions[0].id, "lt1");
  ASSERT_EQ(carried->customers.size(), 1u) << "the customer once, with her rows";
  EXPECT_EQ(carried->customers[0].loyalty_points, 52);

  primary.take(sale);
  // Her register as the bar's later copy has it; her figures her ledgers'
  // sums here: the bar's 52 beside the primary's own 10.
  EXPECT_EQ(figures(primary), "Meera owes 262.50, holds 62, 1 orders, limit 5000.00");

  // A credit payment alone (no order) travels the same way.
  const auto paid = bar.write(
      "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, payment_method, "
      "idempotency_key, terminal_id, created_at) VALUES ('ct2', 'c1', 'payment', -100, 162.5, 'cash', 'pay-1', 'T2', "
      "'2026-12-19T13:00:00+05:30');"
      "UPDATE customers SET credit_balance = 162.5, updated_at = '2026-12-19T13:00:00+05:30' WHERE id = 'c1'");
  ASSERT_EQ(paid.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<RecordsChangedEvent>(paid[0].payload));
  primary.take(paid);
  EXPECT_EQ(figures(primary), "Meera owes 162.50, holds 62, 1 orders, limit 5000.00");
}

// Copies of the customer that another terminal sends, each as its change
// entry carries it, and what the primary holds of her after each.
TEST(LedgerEntries, ALaterCopyOfACustomerTakesHerRegisterAndNeverHerFigures) {
  Terminal primary("T1");
  ASSERT_TRUE(primary.make_primary());
  primary.host.grants_locks = [] { return true; };  // it screens and judges what it is sent
  (void)primary.write(std::string(kMeera) + ";" +
                      "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, "
                      "terminal_id, created_at) VALUES ('ct0', 'c1', 'adjustment', 40, 40, 'T1', "
                      "'2026-12-19T10:30:00+05:30');"
                      "UPDATE customers SET credit_balance = 40 WHERE id = 'c1'");
  std::uint64_t seq = 0;
  const auto copy = [&](const std::string& name, const std::string& at) {
    models::Customer c;
    c.id = "c1";
    c.phone = "9811100001";
    c.name = name;
    c.loyalty_tier = "bronze";
    c.credit_limit = 2000;
    c.credit_balance = 9'000;
    c.loyalty_points = 500;
    c.total_orders = 3;
    c.created_at = "2026-12-19T10:00:00+05:30";
    c.updated_at = at;
    full_sync::FullSyncBundle b;
    b.customers.push_back(c);
    return change_of("T2", "customers/c1", b, ++seq);
  };
  const struct {
    const char* what;
    std::string name, at;
    const char* held;
  } copies[] = {
      {"a later copy", "Meera Rao", "2026-12-19T11:00:00+05:30", "Meera Rao owes 40.00, holds 0, 3 orders, limit 2000.00"},
      {"an earlier one", "Meera R", "2026-12-19T10:59:59.9+05:30", "Meera Rao owes 40.00, holds 0, 3 orders, limit 2000.00"},
      {"one stamped in UTC without a zone, later", "Meera Rao Iyer", "2026-12-19 05:30:01",
       "Meera Rao Iyer owes 40.00, holds 0, 3 orders, limit 2000.00"},
  };
  for (const auto& c : copies) {
    SCOPED_TRACE(c.what);
    primary.take(copy(c.name, c.at));
    EXPECT_EQ(figures(primary), c.held);
  }
  EXPECT_EQ(primary.text("SELECT created_at FROM customers WHERE id = 'c1'"), "2026-12-19T10:00:00+05:30");
}

// On the primary: the bar's order o1 charged 262.50 to c1; the terrace
// refunds from it, as any till may.
TEST(LedgerEntries, ARefundOnAnyTillTakesBackCreditOfAnotherTillsOrderWithinWhatItCharged) {
  Terminal primary("T1");
  ASSERT_TRUE(primary.make_primary());
  primary.host.grants_locks = [] { return true; };  // it screens and judges what it is sent
  (void)primary.write(std::string(kMeera) + ";" +
                      "INSERT INTO orders (id, order_number, order_type, status, grand_total, customer_id, "
                      "business_date, terminal_id, created_at, updated_at) VALUES ('o1', 'T2-0001', 'takeaway', "
                      "'completed', 525, 'c1', '2026-12-19', 'T2', '2026-12-19T12:00:00+05:30', "
                      "'2026-12-19T12:05:00+05:30');"
                      "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, "
                      "order_id, terminal_id, created_at) VALUES ('ct1', 'c1', 'charge', 262.5, 262.5, 'o1', 'T2', "
                      "'2026-12-19T12:05:00+05:30');"
                      "UPDATE customers SET credit_balance = 262.5 WHERE id = 'c1'");
  std::uint64_t seq = 0;
  const auto from_terrace = [&](const std::string& id, const std::string& type, double amount) {
    models::CreditTransaction t;
    t.id = id;
    t.customer_id = "c1";
    t.transaction_type = type;
    t.amount = amount;
    t.balance_after = 0;
    t.order_id = "o1";
    t.terminal_id = "T3";
    t.created_at = "2026-12-19T13:0" + std::to_string(seq) + ":00+05:30";
    full_sync::FullSyncBundle b;
    b.credit_transactions.push_back(t);
    return change_of("T3", "credit_transactions", b, ++seq).front();
  };
  const struct {
    const char* what;
    std::string id, type;
    double amount;
    const char* refused;  // what the refusal says; nullptr when taken
    const char* owes;
  } cases[] = {
      {"a reversal of what a refund gave back", "ct-r1", "reversal", -131.25, nullptr, "131.25"},
      {"one beyond what the order charged", "ct-r2", "reversal", -131.26,
       "a reversal takes back at most what its order charged: 262.51 taken back of 262.50 charged", "131.25"},
      {"a charge of the bar's order", "ct-c2", "charge", 10, "a new one orderId o1 is not an order of the sender's",
       "131.25"},
      {"the rest of it", "ct-r3", "reversal", -131.25, nullptr, "0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const EntryOutcome out = primary.handler.apply_entry(from_terrace(c.id, c.type, c.amount), {});
    if (c.refused == nullptr) {
      EXPECT_EQ(out.kind, EntryOutcome::Kind::Applied) << out.reason;
    } else {
      EXPECT_EQ(out.kind, EntryOutcome::Kind::Refused);
      EXPECT_NE(out.reason.find(c.refused), std::string::npos) << out.reason;
    }
    EXPECT_EQ(primary.text("SELECT printf('%.2f', credit_balance) FROM customers WHERE id = 'c1'"), c.owes);
  }
}

}  // namespace
}  // namespace tavolyn::sync
