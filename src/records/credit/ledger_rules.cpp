/*
 * Judges a customer's credit ledger, and the charges and reversals of an order, comparing money in
 * whole paise rather than as doubles. The fault functions decide from plain values; the check
 * functions read the stored rows and hand them over. For a ledger, opening_balance runs before the
 * caller writes its rows, and its result goes to check_ledger after they are written.
 */
#include "records/credit/ledger_rules.hpp"

#include <cstdint>
#include <type_traits>

#include "models/row.hpp"
#include "records/ledger_walk.hpp"
#include "records/money.hpp"

namespace tavolyn::credit {
namespace {

// What went on credit for an order and what was taken back of it.
struct OrderCredit {
  double charged = 0;
  // Positive when credit was taken back: the query turns the sign of the stored amounts.
  double taken_back = 0;
};
// The names here are the aliases of the SELECT in check_reversals and must change with them.
constexpr auto json_record(std::type_identity<OrderCredit>) {
  return json::record<OrderCredit>("OrderCredit", models::column("charged", &OrderCredit::charged),
                                   models::column("taken_back", &OrderCredit::taken_back));
}

}  // namespace

std::optional<std::string> ledger_fault(std::span<const LedgerMovement> ledger, double balance, bool held_to_sum,
                                        double opening, std::int64_t ahead) {
  // The running sum after each row, and the same without the change's rows:
  // a row dated back moves every sum after it, so each payment is judged at
  // its own place, held or added. A sum that the change's rows do not lower
  // (an earlier store's) is none of its doing.
  std::int64_t running = commands::to_paise(opening) + ahead;
  // Example: a held charge of 294.00, then an added payment of -500.00. `running` goes from 29400
  // to -20600 while `without` stays at 29400, so the payment is a fault that leaves -206.00. Had
  // the payment been held already, both sums would be -20600 and it would pass.
  std::int64_t without = running;
  for (const auto& row : ledger) {
    const std::int64_t amount = commands::to_paise(row.amount);
    running += amount;
    if (!row.added) without += amount;
    if (row.type == "payment" && running < 0 && running < without) {
      // Payments are stored as negative amounts, so the sign is turned for the message.
      return std::string(kPaymentRule) + ": payment " + row.id + " of " + commands::money_text(-row.amount) +
             " leaves " + commands::money_text(commands::from_paise(running));
    }
  }
  // The opening figure comes out again because no row explains it; `ahead` stays in, as those rows
  // belong to the ledger. What remains is the ledger's own sum.
  running -= commands::to_paise(opening);
  if (held_to_sum && commands::to_paise(balance) != running) {
    return std::string(kBalanceRule) + ": creditBalance " + commands::money_text(balance) + " is not the " +
           commands::money_text(commands::from_paise(running)) + " its ledger sums to";
  }
  return std::nullopt;
}

// Equality passes: 294.00 on a bill of 294.00 holds, 294.01 does not.
std::optional<std::string> charge_fault(double charged, double grand_total) {
  if (commands::to_paise(charged) <= commands::to_paise(grand_total)) return std::nullopt;
  return std::string(kChargeRule) + ": " + commands::money_text(charged) + " charged on a bill of " +
         commands::money_text(grand_total);
}

std::optional<std::string> reversal_fault(double taken_back, double charged) {
  if (commands::to_paise(taken_back) <= commands::to_paise(charged)) return std::nullopt;
  return std::string(kReversalRule) + ": " + commands::money_text(taken_back) + " taken back of " +
         commands::money_text(charged) + " charged";
}

// A stored balance of 150.00 over a ledger that sums to 100.00 gives 50.00. Read after the new
// rows are written, the sum would already include them and the figure would be wrong.
Result<double> opening_balance(db::Connection& conn, std::string_view customer_id) {
  auto balance = conn.query_one<double>("SELECT COALESCE(credit_balance, 0) FROM customers WHERE id = ?1", customer_id);
  if (!balance) return err(balance.error().text());
  const std::int64_t summed = TRY(ledgers::ledger_sum(conn, ledgers::kCredit, customer_id));
  return commands::from_paise(commands::to_paise(*balance) - summed);
}

Result<std::optional<std::string>> check_ledger(db::Connection& conn, std::string_view customer_id,
                                                const std::set<std::string>& added, bool held_to_sum, double opening) {
  ledgers::Walk walk = TRY(ledgers::walk_from_change(conn, ledgers::kCredit, customer_id, added));
  std::vector<LedgerMovement> ledger;
  ledger.reserve(walk.rows.size());
  for (auto& r : walk.rows) {
    // The strings are moved out because walk.rows is not read again; walk.ahead is still needed
    // below.
    ledger.push_back({std::move(r.id), std::move(r.type), commands::from_paise(r.units), r.added});
  }
  auto balance = conn.query_one<double>("SELECT COALESCE(credit_balance, 0) FROM customers WHERE id = ?1", customer_id);
  if (!balance) return err(balance.error().text());
  return ledger_fault(ledger, *balance, held_to_sum, opening, walk.ahead);
}

// Reversals are stored negative, so a plain SUM nets them: a charge of 600.00 and a reversal of
// -306.00 come to 294.00. Other types that name the order, such as payments, are left out.
Result<std::optional<std::string>> check_charges(db::Connection& conn, std::string_view order_id) {
  auto charged = conn.query_one<double>(
      "SELECT COALESCE(SUM(amount), 0) FROM credit_transactions WHERE order_id = ?1 "
      "AND transaction_type IN ('charge', 'reversal', 'void')",
      order_id);
  if (!charged) return err(charged.error().text());
  auto bill = conn.query_optional<double>("SELECT COALESCE(grand_total, 0) FROM orders WHERE id = ?1", order_id);
  if (!bill) return err(bill.error().text());
  // An order that is not stored counts as a bill of 0, so a net charge above zero on it is a
  // fault.
  return charge_fault(*charged, bill->value_or(0));
}

// A CASE without a match gives NULL, which SUM skips, and COALESCE turns a sum over nothing into
// 0. A reversal of -300.00 with a void of 50.00 makes 250.00 taken back.
Result<std::optional<std::string>> check_reversals(db::Connection& conn, std::string_view order_id) {
  auto credit = conn.query_row(
      "SELECT COALESCE(SUM(CASE WHEN transaction_type = 'charge' THEN amount END), 0) AS charged, "
      "COALESCE(-SUM(CASE WHEN transaction_type IN ('reversal', 'void') THEN amount END), 0) AS taken_back "
      "FROM credit_transactions WHERE order_id = ?1",
      models::RowReader<OrderCredit>{}, order_id);
  if (!credit) return err(credit.error().text());
  return reversal_fault(credit->taken_back, credit->charged);
}

}  // namespace tavolyn::credit
