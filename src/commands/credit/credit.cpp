/*
 * Takes payments against a customer's credit balance, answers whether a further amount may go on
 * credit, and changes a customer's credit terms. The payment does all its reading and writing
 * inside one immediate transaction, and each refusal returns before the commit, so that row,
 * balance and audit entry stand or fall together. The eligibility answer reserves nothing:
 * record_credit_charge reads the standing again and repeats the checks when the bill is booked.
 * The settings change touches neither ledger nor balance.
 */
#include "commands/credit/credit.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

#include "commands/audit/audit_chain.hpp"
#include "commands/customers/customer_store.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "common/utf8.hpp"
#include "db/terminal.hpp"
#include "records/credit/ledger_rules.hpp"
#include "records/money.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::credit {

Result<CreditTransaction> record_credit_payment(db::Connection& conn, const Services& services, const Actor& actor,
                                                const commands::RecordCreditPaymentInput& input) {
  auto log = log::get("tavolyn_lib::commands::credit");
  double amount = TRY(commands::money_input(input.amount, "Payment amount"));
  // The negated comparison refuses NaN as well, which `amount <= 0` would let through.
  if (!(amount > 0)) return err("Payment amount must be positive");
  // The key is looked up and stored in its trimmed form, so " k1 " and "k1" name the same payment.
  std::string key(trim_white_space(input.idempotency_key));
  if (key.empty()) return err("Idempotency key is required");

  // Takes the write lock at once, so the balance read below cannot be changed by another
  // connection before the new one is stored.
  auto tx = TRY(conn.immediate_transaction());
  // Has to come before the rate limit: a quick retry would otherwise be refused because of the
  // very payment it repeats. The commit here only ends the transaction, as nothing was written.
  if (auto stored = find_by_idempotency_key(conn, key)) {
    log->info("Credit payment already processed (idempotency_key={}), returning existing", key);
    TRY(tx.commit());
    return std::move(*stored);
  }
  // Has to run before the new row is inserted, which would otherwise count against itself.
  TRY(check_credit_rate_limit(conn, services, input.customer_id, "payment"));
  // Does not ask for is_active = 1, as read_credit_standing does, so an inactive customer who
  // still owes money is not turned away here.
  auto balance = conn.query_one<double>("SELECT COALESCE(credit_balance, 0) FROM customers WHERE id = ?1",
                                        input.customer_id);
  if (!balance) return err("Customer not found");
  // Whole paise: a payment never takes the account below zero, not even by a paisa.
  if (commands::to_paise(amount) > commands::to_paise(*balance))
    return err("Payment amount (" + two_decimals(amount) + ") exceeds outstanding balance (" +
               two_decimals(*balance) + ")");

  // What the stored balance holds beside its ledger, for the ledger's rule below.
  auto opening = opening_balance(conn, input.customer_id);
  // The opening value has to be taken before book_ledger_row, which changes both the ledger and
  // the balance.
  if (!opening) return err("Customer not found");

  // A payment is stored as a negative amount: 120.50 paid on a balance of 500.00 gives amount
  // -120.50 and balance_after 379.50.
  LedgerRow row{.id = new_uuid_v4(),
                .customer_id = input.customer_id,
                .type = "payment",
                .amount = -amount,
                .balance_after = round2(*balance - amount),
                .order_id = std::nullopt,
                .payment_method = input.payment_method,
                .reference_number = input.reference_number,
                .notes = input.notes,
                .idempotency_key = key,
                .created_at = ledger_timestamp(services)};
  TRY(book_ledger_row(conn, actor, row, "Failed to record credit payment: ",
                      "Failed to update customer balance: "));
  // Two outcomes end the payment here: the check could not run, or it ran and returned the text of
  // a broken rule. Both return before the commit, so the row just booked is not kept.
  auto kept = check_ledger(conn, input.customer_id, {row.id}, false, *opening);
  if (!kept) return err(kept.error());
  if (*kept) return err("Customer " + input.customer_id + ": " + **kept);
  AuditDetails details;
  // The audit entry holds the amount as a positive number, while the ledger row holds it negated.
  details.number("amount", amount).text("customer_id", input.customer_id).text("method", input.payment_method)
      .number("new_balance", row.balance_after).number("prev_balance", round2(*balance));
  TRY(audit_credit(conn, services, actor, "credit_payment", row.id, details.str(), std::nullopt));
  // What follows runs only after a successful commit, so no other terminal hears of a payment that
  // was rolled back.
  TRY(tx.commit());
  log->info("Credit payment recorded: customer={}, amount={}, method={}, new_balance={}", input.customer_id,
            two_decimals(amount), input.payment_method, two_decimals(row.balance_after));

  // Held by the services until the lock is released.
  sync::broadcast_credit_payment_recorded(services.sync(), input.customer_id, amount, row.balance_after);

  return written_transaction(conn, actor, row);
}

Result<CreditEligibility> check_credit_eligibility(db::Connection& conn, const Services&, const Actor&,
                                                   std::string_view customer_id, double amount) {
  CreditEligibility answer;
  auto standing = read_credit_standing(conn, customer_id);
  if (!standing) {
    answer.reason = "Customer not found";
    return answer;
  }
  double limit = standing->limit();
  // Balance and limit are filled in ahead of the refusals below, so a refused answer still carries
  // them.
  answer.credit_balance = standing->balance;
  answer.credit_limit = limit;
  if (!standing->restaurant_enabled) {
    answer.reason = "Credit payments are not enabled. Enable in Settings.";
    return answer;
  }
  if (!standing->customer_enabled) {
    answer.reason = "Credit is disabled for this customer";
    return answer;
  }
  double available = standing->available();
  // Negative credit, say -200, is shown as 0.00, while the test further down still uses the signed
  // value.
  double shown = available < 0 ? 0.0 : available;
  // The test for a limit above 0 also guards the division. A balance of 4000 on a limit of 5000
  // gives exactly 0.8 and so the text "80% utilized". The warning refuses nothing by itself and
  // may stand beside a refusal.
  if (limit > 0 && standing->balance / limit >= 0.8) {
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.0f", standing->balance / limit * 100.0);
    answer.warning = "Credit " + std::string(percent) + "% utilized. Only " + two_decimals(shown) + " remaining of " +
                     two_decimals(limit) + " limit.";
  }
  // Uses the same tolerance as record_credit_charge, so the two draw the line alike.
  if (amount > available + kCreditTolerance) {
    answer.reason = "Insufficient credit. Available: " + two_decimals(shown) + ", Required: " + two_decimals(amount);
    answer.available_credit = shown;
    return answer;
  }
  answer.eligible = true;
  answer.available_credit = available;
  return answer;
}

Status update_customer_credit_settings(db::Connection& conn, const Services& services, const Actor& actor,
                                       const commands::UpdateCustomerCreditSettingsArgs& args) {
  bool to_default = args.use_default_limit.value_or(false);
  // With use_default_limit true, a credit_limit sent along is neither checked nor stored.
  bool set_limit = !to_default && args.credit_limit.has_value();
  double limit = args.credit_limit.value_or(0.0);
  if (set_limit && limit < 0) return err("Credit limit cannot be negative");
  // A use_default_limit of false counts as nothing given, so on its own it ends here with success
  // and no audit entry.
  if (!to_default && !set_limit && !args.credit_enabled) return {};

  // Collects the changes as text while `terms` collects them for the update. A limit of 3000 with
  // the switch off gives "customer_id=c1, credit_limit=3000.00, credit_enabled=false".
  std::string details = "customer_id=" + args.customer_id;
  customers::CreditTerms terms;
  if (to_default) {
    terms.limit = customers::CreditTerms::Limit::Default;
    details += ", credit_limit=default";
  } else if (set_limit) {
    terms.limit = customers::CreditTerms::Limit::Own;
    terms.own_limit = limit;
    details += ", credit_limit=" + two_decimals(limit);
  }
  if (args.credit_enabled) {
    terms.enabled = *args.credit_enabled;
    details += std::string(", credit_enabled=") + (*args.credit_enabled ? "true" : "false");
  }
  auto updated = customers::set_credit_terms(conn, args.customer_id, terms);
  if (!updated) return err("Failed to update customer credit settings: " + updated.error().text());

  // The settings stand once written; a lost audit entry is only logged.
  auto audited = audit::record_audit_entry(conn, services,
                                           {.user_id = actor.user_id,
                                            .username = actor.username,
                                            .action = "credit_settings_change",
                                            .entity_type = "customers",
                                            .entity_id = args.customer_id,
                                            .details = details,
                                            .terminal_id = db::read_terminal_id(conn)});
  if (!audited)
    log::get("tavolyn_lib::commands::credit")->warn("Credit settings audit entry failed: {}", audited.error());
  return {};
}

}  // namespace tavolyn::credit
