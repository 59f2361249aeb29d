/*
 * Books and reads the ledger rows behind the customers' credit balances. A booking fills a
 * LedgerRow with the new balance already worked out, inserts it, copies balance_after to the
 * customer and adds an audit entry. None of these functions opens a transaction, so the caller has
 * to hold one around the whole sequence and drop it on an error; otherwise a row could stay
 * without its balance or audit entry. Charges and reversals build their idempotency key from the
 * order and the customer, so the same event is not booked twice.
 */
#include "commands/credit/credit_ledger.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "commands/audit/audit_chain.hpp"
#include "commands/customers/customer_store.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "db/error_kinds.hpp"
#include "db/terminal.hpp"
#include "json/json.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/credit/ledger_rules.hpp"

namespace tavolyn::credit {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::credit";

// The linked order's number beside a listed ledger row.
struct LinkedOrderNumber {
  std::optional<std::string> order_number;
};
constexpr auto json_record(std::type_identity<LinkedOrderNumber>) {
  return json::record<LinkedOrderNumber>("LinkedOrderNumber",
                                         models::column("order_number", &LinkedOrderNumber::order_number));
}

// The account and the restaurant's switch as the standing query selects them;
// the switches as stored, on only at exactly 1.
struct StandingRow {
  double balance = 0;
  // NULL in the column arrives as an empty optional and so stays distinct from an own limit of 0.
  std::optional<double> own_limit;
  std::int64_t customer_enabled = 0;
};
constexpr auto json_record(std::type_identity<StandingRow>) {
  using models::column;
  using R = StandingRow;
  // The names have to match the AS aliases of the query in read_credit_standing.
  return json::record<R>("StandingRow", column("balance", &R::balance), column("own_limit", &R::own_limit),
                         column("customer_enabled", &R::customer_enabled));
}

}  // namespace

double round2(double value) { return std::round(value * 100.0) / 100.0; }

// Makes text for messages, logs and audit details; the amounts in the ledger stay numbers.
// snprintf cuts an overlong number at the buffer's end instead of writing past it.
std::string two_decimals(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  return buf;
}

// Uses the same clock and format as the cutoff in check_credit_rate_limit.
std::string ledger_timestamp(const Services& services) { return format_local_rfc3339(services.now()); }

// Pass true only for a query that also selects order_number, because the row is then read a second
// time for that column.
db::DbResult<CreditTransaction> read_credit_transaction_row(const db::Row& row, bool with_order_number) {
  CreditTransaction t = TRY(models::from_row<CreditTransaction>(row));
  if (with_order_number) t.order_number = TRY(models::from_row<LinkedOrderNumber>(row)).order_number;
  return t;
}

db::DbResult<CreditStanding> read_credit_standing(db::Connection& conn, std::string_view customer_id) {
  // An inactive customer gives no row and is thus treated as not found. A NULL balance counts as
  // 0, and a customer whose switch was never set counts as enabled.
  StandingRow r = TRY(conn.query_row(
      "SELECT COALESCE(credit_balance, 0) AS balance, credit_limit AS own_limit, "
      "COALESCE(credit_enabled, 1) AS customer_enabled FROM customers WHERE id = ?1 AND is_active = 1",
      models::RowReader<StandingRow>{}, customer_id));
  // Without a settings row there is no standing to give, as for a customer not found.
  auto credit = TRY(models::read_settings<models::CreditSettings>(conn));
  CreditStanding s;
  s.balance = r.balance;
  s.own_limit = r.own_limit;
  // The fallback applies only while the restaurant has no default limit stored. The customer's own
  // limit is kept beside it, not merged into it.
  s.default_limit = credit.default_credit_limit.value_or(5000.0);
  s.customer_enabled = r.customer_enabled == 1;
  // An unset switch counts as off here, the reverse of the customer's switch above.
  s.restaurant_enabled = credit.credit_enabled.value_or(0) == 1;
  return s;
}

// Column list, placeholders and arguments have to keep the same order, so a new column means a
// change in all three. The database error is returned untouched, because record_credit_charge
// needs its kind to recognise a duplicate key.
db::DbResult<void> insert_ledger_row(db::Connection& conn, const Actor& actor, const LedgerRow& r) {
  TRY(conn.execute(
      "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, order_id, "
      "payment_method, reference_number, notes, idempotency_key, created_by, created_by_name, terminal_id, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
      r.id, r.customer_id, r.type, r.amount, r.balance_after, r.order_id, r.payment_method, r.reference_number,
      r.notes, r.idempotency_key, actor.user_id, actor.username, db::get_terminal_id_or_default(conn), r.created_at));
  return {};
}

// Sets the balance to balance_after instead of adding the amount. The caller must have worked that
// value out from a balance read in the same transaction, or a change made in between would be
// overwritten.
Status apply_ledger_row(db::Connection& conn, const LedgerRow& r) {
  TRY(customers::set_credit_balance(conn, r.customer_id, r.balance_after, r.created_at));
  return {};
}

// Inserts first, so a refused row leaves the balance alone. If the balance update fails, the row
// is already in, and only the caller's rollback removes it. The two texts let each caller name its
// own operation in the error.
Status book_ledger_row(db::Connection& conn, const Actor& actor, const LedgerRow& row,
                       std::string_view insert_failure, std::string_view balance_failure) {
  if (auto inserted = insert_ledger_row(conn, actor, row); !inserted)
    return err(std::string(insert_failure) + inserted.error().text());
  if (auto applied = apply_ledger_row(conn, row); !applied) return err(std::string(balance_failure) + applied.error());
  return {};
}

void AuditDetails::key(std::string_view key) {
  // A length above 1 means that a pair already follows the opening character, so each pair but the
  // first gets a comma before it.
  if (body_.size() > 1) body_ += ",";
  body_ += json::to_json(std::string(key)) + ":";
}
// Pairs appear in the order of the calls; nothing is sorted, and a key given twice is written
// twice. The calls in this file name their keys alphabetically.
AuditDetails& AuditDetails::number(std::string_view k, double value) {
  key(k);
  body_ += json::to_json(value);
  return *this;
}
AuditDetails& AuditDetails::text(std::string_view k, std::string_view value) {
  key(k);
  body_ += json::to_json(std::string(value));
  return *this;
}
// A missing value is written as null, so the key is present either way.
AuditDetails& AuditDetails::optional_text(std::string_view k, const std::optional<std::string>& value) {
  if (value) return text(k, *value);
  key(k);
  body_ += "null";
  return *this;
}
AuditDetails& AuditDetails::plain_number(std::string_view k, double value) {
  key(k);
  char buf[64];
  // Writes the shortest digits that read back as the same double, such as 150.5, without going
  // through the json library. The buffer is large enough for that form of any double.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  body_.append(buf, ec == std::errc{} ? end : buf);
  return *this;
}

// Builds the answer from the row and the actor instead of reading it back, so it has to set the
// same fields that insert_ledger_row stores. A column added there needs its line here too.
CreditTransaction written_transaction(db::Connection& conn, const Actor& actor, const LedgerRow& row) {
  CreditTransaction out;
  out.id = row.id;
  out.customer_id = row.customer_id;
  out.transaction_type = row.type;
  out.amount = row.amount;
  out.balance_after = row.balance_after;
  out.order_id = row.order_id;
  out.payment_method = row.payment_method;
  out.reference_number = row.reference_number;
  out.notes = row.notes;
  out.idempotency_key = row.idempotency_key;
  out.created_by = actor.user_id;
  out.created_by_name = actor.username;
  out.terminal_id = db::get_terminal_id_or_default(conn);
  out.created_at = row.created_at;
  return out;
}

// A failed audit entry is an error and not just a log line. The bookings pass it on, so a caller
// that rolls back on errors keeps no booking without its audit entry.
Status audit_credit(db::Connection& conn, const Services& services, const Actor& actor, std::string action,
                    std::string entity_id, std::string details, std::optional<std::string> terminal_id) {
  auto written = audit::record_audit_entry(conn, services,
                                           {.user_id = actor.user_id,
                                            .username = actor.username,
                                            .action = std::move(action),
                                            .entity_type = "credit_transactions",
                                            .entity_id = std::move(entity_id),
                                            .details = std::move(details),
                                            .terminal_id = std::move(terminal_id)});
  if (!written) return err("Audit log failed: " + written.error());
  return {};
}

Status record_credit_charge(db::Connection& conn, const Services& services, const Actor& actor,
                            const CreditCharge& charge) {
  // Rounded before the limit is tested, so the amount checked is the very amount booked.
  double amount = round2(charge.amount);
  // Read afresh even if check_credit_eligibility has just agreed, because another terminal may
  // have changed the balance since.
  auto standing = read_credit_standing(conn, charge.customer_id);
  if (!standing) return err("Customer not found for credit charge: " + standing.error().text());
  if (!standing->restaurant_enabled) return err("Credit payments are not enabled. Enable in Settings.");
  if (!standing->customer_enabled) return err("Credit is disabled for this customer");
  double available = standing->available();
  if (amount > available + kCreditTolerance)
    return err("Credit limit exceeded. Available: " + two_decimals(available) + ", requested: " +
               two_decimals(amount) + ". Balance may have changed from another terminal.");
  double balance = round2(standing->balance + amount);

  // For order o1 and customer c1 the key is "charge:o1:c1", so a second charge of that order to
  // the same customer breaks the unique key instead of being booked.
  LedgerRow row{.id = new_uuid_v4(),
                     .customer_id = charge.customer_id,
                     .type = "charge",
                     .amount = amount,
                     .balance_after = balance,
                     .order_id = charge.order_id,
                     .payment_method = std::nullopt,
                     .reference_number = std::nullopt,
                     .notes = charge.notes,
                     .idempotency_key = "charge:" + charge.order_id + ":" + charge.customer_id,
                     .created_at = ledger_timestamp(services)};
  // Inserts and applies in two steps instead of calling book_ledger_row, which turns the error
  // into text and so loses the kind needed to report a duplicate.
  auto inserted = insert_ledger_row(conn, actor, row);
  if (!inserted) {
    if (db::is_unique_violation(inserted.error())) return err("Credit charge already recorded for this order (duplicate)");
    return err("Failed to record credit charge: " + inserted.error().text());
  }
  auto applied = apply_ledger_row(conn, row);
  if (!applied) return err("Failed to update customer credit balance: " + applied.error());

  AuditDetails details;
  details.number("amount", amount).text("customer_id", charge.customer_id).number("new_balance", balance)
      .text("order_id", charge.order_id);
  TRY(audit_credit(conn, services, actor, "credit_charge", row.id, details.str(), db::read_terminal_id(conn)));
  log::get(kLogTarget)->info("Credit charge: customer={}, order={}, amount={}, new_balance={}", charge.customer_id,
                             charge.order_id, two_decimals(amount), two_decimals(balance));
  return {};
}

// Lowers the balance of the customer who was charged for the order, adding a "reversal" row and
// leaving the charge row as it is. An order without a charge row here is an error, while a
// reversal booked earlier counts as success.
Status reverse_credit_charge(db::Connection& conn, const Services& services, const Actor& actor,
                             std::string_view order_id, double amount,
                             const std::optional<std::string>& credit_note_number,
                             const std::optional<std::string>& payment_id) {
  auto log = log::get(kLogTarget);
  double rounded = round2(amount);
  // The customer is taken from the charge row, so the credit goes back to the account that was
  // charged.
  auto charged = conn.query_optional<std::string>(
      "SELECT customer_id FROM credit_transactions WHERE order_id = ?1 AND transaction_type = 'charge' LIMIT 1",
      order_id);
  if (!charged) return err("Failed to read the credit charge of order " + std::string(order_id) + ": " +
                           charged.error().text());
  // The credit payment is here, its charge not yet (it travels a moment
  // behind the order, or its till has not caught up): a refund taken now
  // would give the credit back with no one's balance lowered, for good.
  if (!*charged) {
    // The first value_or covers a failed query, the second an order without a result; in both
    // cases the message names the order id.
    const std::string number =
        conn.query_optional<std::string>("SELECT order_number FROM orders WHERE id = ?1", order_id)
            .value_or(std::nullopt)
            .value_or(std::string(order_id));
    return err("The credit charge of order " + number +
               " has not reached this terminal yet, so the credit cannot be taken back here. Try again in a moment.");
  }
  const std::string& customer_id = **charged;
  // The optional parts keep partial refunds apart: order o1, note CN-7 and customer c1 give
  // "reversal:o1:CN-7:c1", and without note or payment the key is "reversal:o1:c1".
  // void_credit_reversal_of_note relies on this key to find the row, so changing its form would
  // cut off rows already stored.
  std::string key = "reversal:" + std::string(order_id);
  if (credit_note_number) key += ":" + *credit_note_number;
  if (payment_id) key += ":" + *payment_id;
  key += ":" + customer_id;

  // A repeated call ends here with success and writes nothing, so a caller may retry a refund
  // without lowering the balance twice.
  auto exists = conn.query_one<std::int64_t>("SELECT EXISTS(SELECT 1 FROM credit_transactions WHERE idempotency_key = ?1)",
                                             key);
  if (exists && *exists != 0) {
    log->info("Credit reversal already processed for order {}, skipping", order_id);
    return {};
  }
  auto balance = conn.query_one<double>("SELECT COALESCE(credit_balance, 0) FROM customers WHERE id = ?1", customer_id);
  if (!balance) return err("Customer not found for credit reversal: " + balance.error().text());
  // May fall below zero, unlike a payment, which is refused in that case. Reversing 450 on a
  // balance of 300 books balance_after -150.00 and leaves a warning in the log.
  double after = round2(*balance - rounded);
  if (after < 0)
    log->warn("Credit reversal pushes balance negative: customer={}, order={}, current_balance={}, reversal={}, "
              "new_balance={} \u2014 customer is owed money",
              customer_id, order_id, two_decimals(*balance), two_decimals(rounded), two_decimals(after));

  LedgerRow row{.id = new_uuid_v4(),
                     .customer_id = customer_id,
                     .type = "reversal",
                     .amount = -rounded,
                     .balance_after = after,
                     .order_id = std::string(order_id),
                     .payment_method = std::nullopt,
                     .reference_number = std::nullopt,
                     .notes = std::nullopt,
                     .idempotency_key = key,
                     .created_at = ledger_timestamp(services)};
  TRY(book_ledger_row(conn, actor, row, "Failed to record credit reversal: ",
                      "Failed to update customer credit balance: "));
  // Runs after the row is booked, so this reversal is part of what is checked. A broken rule comes
  // back as text and is returned as an error, which leaves the rollback to the caller.
  auto within = check_reversals(conn, order_id);
  if (!within) return err(within.error());
  if (*within) return err("Order " + std::string(order_id) + ": " + **within);
  AuditDetails details;
  // The amount is audited as a positive number, although the ledger row holds it negated.
  details.number("amount", rounded).text("customer_id", customer_id).number("new_balance", after)
      .text("order_id", order_id).number("prev_balance", round2(*balance));
  TRY(audit_credit(conn, services, actor, "credit_reversal", row.id, details.str(), db::read_terminal_id(conn)));
  log->info("Credit reversal: customer={}, order={}, amount={}, new_balance={}", customer_id, order_id,
            two_decimals(rounded), two_decimals(after));
  return {};
}

// Counts rows of the given type only, so a recent charge does not hold up a payment. The plus sign
// before transaction_type keeps SQLite from choosing an index on that column.
Status check_credit_rate_limit(db::Connection& conn, const Services& services, std::string_view customer_id,
                               std::string_view type) {
  // Compared as instants: the stamps carry fractions of 0, 3, 6 or 9 digits,
  // which do not order correctly as text.
  std::string cutoff = format_local_rfc3339(services.now() - std::chrono::seconds(kRateLimitSeconds));
  // By the customer's rows of the last seconds (their index by instant),
  // not by every row of the type: a house account holds years of payments.
  auto recent = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM credit_transactions WHERE customer_id = ?1 AND +transaction_type = ?2 "
      "AND julianday(created_at) > julianday(?3)",
      customer_id, type, cutoff);
  // The comparison is strict, so a row exactly kRateLimitSeconds old no longer blocks.
  if (recent && *recent > 0)
    return err("Rate limited: a credit " + std::string(type) + " was recorded for this customer within the last " +
               std::to_string(kRateLimitSeconds) + " seconds. Please wait before retrying.");
  return {};
}

// Has to be called inside the transaction that will insert the key, as record_credit_payment does;
// otherwise another writer could book the same key between the look-up and the insert. The row
// comes without its order number, since only credit_transactions is read.
std::optional<CreditTransaction> find_by_idempotency_key(db::Connection& conn, std::string_view key) {
  auto row = conn.query_row(std::string("SELECT ") + kCreditTransactionColumns +
                                " FROM credit_transactions WHERE idempotency_key = ?1",
                            [](const db::Row& r) { return read_credit_transaction_row(r, false); }, key);
  if (!row) return std::nullopt;
  return std::move(row).value();
}

}  // namespace tavolyn::credit
