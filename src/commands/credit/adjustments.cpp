/*
 * Books manual corrections to customers' credit: adjustments, voids of earlier ledger rows with an
 * optional move to another customer, and voids of the reversals a credit note made. The ledger is
 * corrected by adding rows, not by editing old ones, and each row carries the balance it leaves.
 * The two manual corrections need a `CreditApproval`, which is read first, then verified, then
 * handed over. They open their own immediate transaction, look for the idempotency key, and book
 * and audit inside it. The credit note path has no approval and no transaction of its own.
 */
#include "commands/credit/adjustments.hpp"

#include <cstdio>

#include "common/log.hpp"
#include "common/random.hpp"
#include "common/utf8.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/money.hpp"

namespace tavolyn::credit {
namespace {

constexpr const char* kBalanceSql = "SELECT COALESCE(credit_balance, 0) FROM customers WHERE id = ?1";

// Gives the log line a form in which an absent id, None, differs from an empty one, Some("").
std::string optional_shown(const std::optional<std::string>& value) {
  return value ? "Some(\"" + *value + "\")" : std::string("None");
}

// The ledger row a void undoes.
struct Voided {
  std::string customer_id;
  std::string type;
  // Signed as stored: a void books its negative, and a redirect books it unchanged for the other
  // customer.
  double amount = 0;
};
constexpr auto json_record(std::type_identity<Voided>) {
  using models::column;
  return json::record<Voided>("Voided", column("customer_id", &Voided::customer_id),
                              column("transaction_type", &Voided::type), column("amount", &Voided::amount));
}

// A reversal that a credit note booked against an order's credit charge.
struct NoteReversal {
  std::string id;
  std::string customer_id;
  double amount = 0;
};
constexpr auto json_record(std::type_identity<NoteReversal>) {
  using models::column;
  return json::record<NoteReversal>("NoteReversal", column("id", &NoteReversal::id),
                                    column("customer_id", &NoteReversal::customer_id),
                                    column("amount", &NoteReversal::amount));
}

}  // namespace

// Begins the notes of a void row and is what links it to the row it undoes, as the searches for
// earlier voids look for this exact text. Changing the format would make voids already stored go
// unrecognised, so their transactions could be voided twice. The closing bracket marks the end of
// the id.
std::string void_note_head(std::string_view transaction_id) {
  return "[void_of:" + std::string(transaction_id) + "]";
}

// First step of a correction: trims the key, refuses an empty one and reads what the PIN check
// needs. A wrong PIN is not reported here but by `outcome()`, at the start of the correction.
// Trimming makes " k1 " and "k1" the same key, so a retry with stray spaces is still recognised.
Result<CreditApproval> approve_credit_correction(db::Connection& conn, const Services& services,
                                                 std::string_view idempotency_key, std::string_view manager_pin) {
  CreditApproval approval;
  approval.key = std::string(trim_white_space(idempotency_key));
  if (approval.key.empty()) return err("Idempotency key is required");
  approval.pin_check = TRY(auth::ManagerPinCheck::read(conn, services, manager_pin, auth::kManagerPinNotConfigured));
  return approval;
}

// Second step, which needs no connection and can therefore run between the two steps that do. It
// must come before the approval is handed to a correction, which reads the outcome at once.
void verify_credit_approval(CreditApproval& approval) { approval.pin_check.verify(); }

// Compares the balance as it would be after the adjustment, not the adjustment itself. On a
// balance of 450, an adjustment of 100 is tested as 550 against the limit.
Status check_adjustment_within_limit(db::Connection& conn, std::string_view customer_id, double current,
                                     double adjusted) {
  auto own = conn.query_one<std::optional<double>>("SELECT credit_limit FROM customers WHERE id = ?1", customer_id);
  auto credit = models::read_settings<models::CreditSettings>(conn);
  // Two fallbacks apply: 5000 when the settings were read but name no default, and
  // `kFallbackCreditLimit` when they could not be read.
  double fallback = credit ? credit->default_credit_limit.value_or(5000.0) : kFallbackCreditLimit;
  // The customer's own limit wins whenever it is set. A limit of 0 counts as set and is not
  // replaced by the default.
  double limit = own && own->has_value() ? **own : fallback;
  if (adjusted > limit + kCreditTolerance)
    return err("Adjustment would exceed credit limit (" + two_decimals(limit) + "). Current balance: " +
               two_decimals(current) + ", adjusted would be: " + two_decimals(adjusted));
  return {};
}

// Adds a signed amount to the customer's balance: -20.50 on 120.50 books a row that leaves 100.00.
// The PIN outcome is tested before anything else, so a repeated key does not get its stored row
// back without a valid PIN.
Result<CreditTransaction> adjust_credit_balance(db::Connection& conn, const Services& services, const Actor& actor,
                                                const commands::AdjustCreditBalanceArgs& args,
                                                CreditApproval&& approval) {
  TRY(approval.pin_check.outcome());
  auto log = log::get("tavolyn_lib::commands::credit");
  double amount = TRY(commands::money_input(args.amount, "Adjustment amount"));

  // The write lock is taken before the key is looked up. Otherwise two calls with the same key
  // could both find nothing and both go on to book.
  auto tx = TRY(conn.immediate_transaction());
  // A repeated key returns the row booked the first time, whatever the new arguments say. This
  // stands before the rate limit, so a retry of work already done is not refused by it.
  if (auto stored = find_by_idempotency_key(conn, approval.key)) {
    log->info("Credit adjustment already processed (idempotency_key={}), returning existing", approval.key);
    TRY(tx.commit());
    return std::move(*stored);
  }
  TRY(check_credit_rate_limit(conn, services, args.customer_id, "adjustment"));
  auto balance = conn.query_one<double>(kBalanceSql, args.customer_id);
  if (!balance) return err("Customer not found");
  double after = round2(*balance + amount);
  // An adjustment that lowers the balance skips the limit, so a customer already above it can
  // still be brought down.
  if (amount > 0) TRY(check_adjustment_within_limit(conn, args.customer_id, *balance, after));

  LedgerRow row{.id = new_uuid_v4(),
                .customer_id = args.customer_id,
                .type = "adjustment",
                .amount = amount,
                .balance_after = after,
                .notes = args.notes,
                .idempotency_key = approval.key,
                .created_at = ledger_timestamp(services)};
  TRY(book_ledger_row(conn, actor, row, "Failed to record credit adjustment: ",
                      "Failed to update customer balance: "));
  AuditDetails details;
  details.number("adjustment", amount).text("customer_id", args.customer_id).number("new_balance", after)
      .text("notes", args.notes.value_or("")).number("prev_balance", round2(*balance));
  TRY(audit_credit(conn, services, actor, "credit_adjustment", row.id, details.str(), std::nullopt));
  TRY(tx.commit());
  log->info("Credit adjustment recorded: customer={}, amount={}, new_balance={}", args.customer_id,
            two_decimals(amount), two_decimals(after));
  return written_transaction(conn, actor, row);
}

// Undoes a ledger row by booking its opposite, and can book the amount to another customer in the
// same transaction. The returned row is the void, also when there was a redirect.
Result<CreditTransaction> void_credit_transaction(db::Connection& conn, const Services& services, const Actor& actor,
                                                  const commands::VoidCreditTransactionArgs& args,
                                                  CreditApproval&& approval) {
  TRY(approval.pin_check.outcome());
  auto tx = TRY(conn.immediate_transaction());
  if (auto stored = find_by_idempotency_key(conn, approval.key)) {
    TRY(tx.commit());
    return std::move(*stored);
  }

  auto voided = conn.query_row("SELECT customer_id, transaction_type, amount FROM credit_transactions WHERE id = ?1",
                               models::RowReader<Voided>{}, args.transaction_id);
  if (!voided) return err("Transaction not found");
  // A void is final: to bring the amount back, a new adjustment has to be booked.
  if (voided->type == "void") return err("Cannot void a void transaction");
  // The head is compared whole and literally: a pattern search would let one
  // id match inside another ("1" in "10") and a reason quoting an id block it.
  std::string head = void_note_head(args.transaction_id);
  auto earlier = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM credit_transactions WHERE transaction_type = 'void' "
      "AND substr(notes, 1, length(?1)) = ?1",
      head);
  if (earlier && *earlier > 0) return err("This transaction has already been voided");

  std::string now = ledger_timestamp(services);
  // Voiding a charge of 75 on a balance of 200 books -75 and leaves 125. The balance is today's,
  // not the one at the time of the voided row, so later entries are kept.
  double reversal = -voided->amount;
  auto balance = conn.query_one<double>(kBalanceSql, voided->customer_id);
  if (!balance) return err("Original customer not found");
  LedgerRow row{.id = new_uuid_v4(),
                .customer_id = voided->customer_id,
                .type = "void",
                .amount = reversal,
                .balance_after = round2(*balance + reversal),
                .notes = head + " " + args.reason.value_or("Voided"),
                .idempotency_key = approval.key,
                .created_at = now};
  TRY(book_ledger_row(conn, actor, row, "Failed to create void transaction: ",
                      "Failed to update customer balance: "));
  AuditDetails details;
  details.text("customer_id", voided->customer_id).number("new_balance", row.balance_after)
      .number("original_amount", round2(voided->amount)).text("reason", args.reason.value_or(""))
      .optional_text("redirect_customer_id", args.redirect_customer_id).number("reversal_amount", round2(reversal))
      .text("voided_transaction_id", args.transaction_id);
  TRY(audit_credit(conn, services, actor, "credit_void", row.id, details.str(), std::nullopt));

  if (const auto& target = args.redirect_customer_id) {
    if (*target == voided->customer_id) {
      // The void is already booked in this transaction, so it is rolled back before the refusal is
      // returned.
      TRY(tx.rollback());
      return err("Cannot redirect to the same customer");
    }
    auto target_balance = conn.query_one<double>(kBalanceSql, *target);
    if (!target_balance) return err("Redirect customer not found");
    // Carries the original sign: the 75 taken off the first customer takes a target balance of 30
    // to 105. The suffix gives this row a key of its own, while the plain key stays with the void,
    // which is the row a retry gets back.
    LedgerRow moved{.id = new_uuid_v4(),
                    .customer_id = *target,
                    .type = "adjustment",
                    .amount = voided->amount,
                    .balance_after = round2(*target_balance + voided->amount),
                    .notes = "[redirect_from:" + voided->customer_id + "] Redirected from voided transaction " +
                             args.transaction_id,
                    .idempotency_key = approval.key + "-redirect",
                    .created_at = now};
    TRY(book_ledger_row(conn, actor, moved, "Failed to create redirect transaction: ",
                        "Failed to update redirect customer balance: "));
    AuditDetails redirect;
    redirect.text("from_customer", voided->customer_id).text("to_customer", *target)
        .plain_number("amount", voided->amount).text("voided_transaction", args.transaction_id);
    TRY(audit_credit(conn, services, actor, "credit_void_redirect", moved.id, redirect.str(), std::nullopt));
  }
  // Void, redirect and their audit entries commit together, so the amount cannot leave one
  // customer without reaching the other.
  TRY(tx.commit());
  log::get("tavolyn_lib::commands::credit")
      ->info("Credit transaction voided: tx={}, customer={}, reversal={}, redirect={}", args.transaction_id,
             voided->customer_id, two_decimals(reversal), optional_shown(args.redirect_customer_id));
  return written_transaction(conn, actor, row);
}

// Takes back the credit reversals of one credit note when that note is voided. It opens no
// transaction, so a caller that wants these rows to stand or fall with its own changes must have
// one open. Finding no reversal is a success, as not every note touched credit.
Status void_credit_reversal_of_note(db::Connection& conn, const Services& services, const Actor& actor,
                                    std::string_view order_id, std::string_view credit_note_id,
                                    std::string_view credit_note_number) {
  // Must match the start of the keys under which the reversals were booked. The final colon closes
  // the note id, so note "7" does not also pick up the rows of note "71".
  const std::string key_head = "reversal:" + std::string(order_id) + ":" + std::string(credit_note_id) + ":";
  auto found = conn.query_map(
      "SELECT id, customer_id, amount FROM credit_transactions WHERE order_id = ?1 AND transaction_type = 'reversal' "
      "AND substr(idempotency_key, 1, length(?2)) = ?2",
      models::RowReader<NoteReversal>{},
      order_id, key_head);
  if (!found) return err("Failed to read the credit reversal of credit note " + std::string(credit_note_number) +
                         ": " + found.error().text());
  for (const NoteReversal& reversal : *found) {
    const std::string head = void_note_head(reversal.id);
    auto earlier = conn.query_one<std::int64_t>(
        "SELECT COUNT(*) FROM credit_transactions WHERE transaction_type = 'void' AND substr(notes, 1, length(?1)) = ?1",
        head);
    // A reversal already voided is passed over rather than refused, so a second call books nothing
    // for it and the rest are still handled.
    if (earlier && *earlier > 0) continue;
    // Read anew for each reversal: two of them may belong to one customer, and the second has to
    // start from the balance the first one left.
    auto balance = conn.query_one<double>(kBalanceSql, reversal.customer_id);
    if (!balance) return err("Original customer not found");
    // A reversal stored as -60 on a balance of 40 books +60 and leaves 100. The key is built from
    // the reversal's id instead of a caller's key, so it is the same on each attempt.
    LedgerRow row{.id = new_uuid_v4(),
                  .customer_id = reversal.customer_id,
                  .type = "void",
                  .amount = -reversal.amount,
                  .balance_after = round2(*balance - reversal.amount),
                  .order_id = std::string(order_id),
                  .notes = head + " Credit note " + std::string(credit_note_number) + " voided",
                  .idempotency_key = "void:" + reversal.id,
                  .created_at = ledger_timestamp(services)};
    TRY(book_ledger_row(conn, actor, row, "Failed to create void transaction: ",
                        "Failed to update customer balance: "));
    AuditDetails details;
    details.text("customer_id", reversal.customer_id).number("new_balance", row.balance_after)
        .text("credit_note", credit_note_number).number("reversal_amount", round2(-reversal.amount))
        .text("voided_transaction_id", reversal.id);
    TRY(audit_credit(conn, services, actor, "credit_void", row.id, details.str(), std::nullopt));
  }
  return {};
}

}  // namespace tavolyn::credit
