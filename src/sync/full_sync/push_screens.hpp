#pragma once
// The screens of received rows beyond their sales (push_checks.hpp runs
// them, for a push and for a change alike): what every record may hold,
// whose ledger rows the sender may bring, and the figures of a customer that
// the primary derives itself.
//
// Refused (the whole bundle, nothing written), "Refused <kind> <id>: <why>",
// <kind> the list's record ("credit_transaction" for "creditTransactions"),
// <id> the record's id (its position "#N" where it has none):
//   - any number of any record that is not finite or lies beyond
//     10,000,000 either way (commands::kMaxMoneyAmount, the bound of every
//     money and quantity input), "<field> is not a finite number", "<field>
//     is beyond 10000000.00 either way";
//   - a number below 0 where no command stores one (the lists named in
//     push_screens.cpp's kSignRules, but for the few fields that may be: a
//     round-off, a variance, a ledger's movement; a refund's are its
//     family's, payments::kRefundFieldsBelowZero),
//     "<field> -5.00 is below 0";
//   - a text longer than kMaxPushedTextChars characters, or than
//     kMaxPushedDocumentChars for the JSON documents and platform payloads
//     that a record carries as text, "<field> is longer than N characters";
//   - a credit or loyalty ledger row of no known kind, or whose movement has
//     the wrong sign for its kind (a charge that lowers a balance, a payment
//     that raises it, points earned below 1), a cash entry that is not
//     "cash_in" or "cash_out" or not above 0, a payment of 0 or less that is
//     not complimentary, a refund whose round-off its refund commands would
//     not write (payments::refund_round_off_fault).
// Left out of a push with a WARN line each (the same rows come again in
// every push), refusing a change:
//   - a credit transaction, loyalty transaction, bottle pour, cash entry,
//     cash declaration or food wastage record new to the primary that is not the
//     sender's: it names another terminal, or an order (a pour: the line of
//     an order) that is not one of the sender's (a stored order of another
//     terminal, or one this screen kept back); a loyalty row with no order
//     only when it lets points expire; a coupon's use of an order that is
//     not one of the sender's.
//   - an audit row new to the primary that names another terminal than its
//     sender: every terminal signs its rows with the installation's one key,
//     so a row's hash says nothing of who wrote it, and a row naming another
//     would join that terminal's chain here (one unsigned, the primary's
//     own, which would then read broken). A row that names none is the
//     sender's (the import notes it so).
// What the ledger rows leave (a balance, a charge within its bill, points
// within what the programme gives and what is held, a coupon that exists)
// is judged once they are applied (result_checks.hpp), not here.
// Set, silently, in a push: a customer new to the primary owes nothing and
// holds the points of its pushed ledger rows (none below 0); the import then
// sums its balance from the credit ledger as it does every customer's. A
// change that brings other figures is refused.
//
// Runs on the caller's locked connection, reads only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "records/money.hpp"
#include "sync/full_sync/bundle.hpp"

namespace tavolyn::sync::full_sync {

// The bounds of a received record's texts: those of every record's
// (records/money.hpp).
inline constexpr std::size_t kMaxPushedTextChars = commands::kMaxRecordTextChars;
inline constexpr std::size_t kMaxPushedDocumentChars = commands::kMaxRecordDocumentChars;

// How received rows came (push_checks.hpp): a copy of all the sender holds
// (a push), or the rows one change of the sender wrote (a change log entry).
enum class Carried { whole_copy, one_change };

// What becomes of a record the sender may not bring: left out of a whole
// copy, logged at WARN or at debug; the first one refuses a change
// ("Refused <kind> <id>: <why>"), and the rest are not asked about.
class LeftOut {
 public:
  LeftOut(Carried carried, std::string sender) : carried_(carried), sender_(std::move(sender)) {}

  Carried carried() const { return carried_; }
  bool one_change() const { return carried_ == Carried::one_change; }
  const std::string& sender() const { return sender_; }

  enum class Level { debug, warn };
  void record(std::string_view kind, std::string_view id, const std::string& why, Level level);
  // The change's refusal, once a record was left out of one.
  const std::optional<std::string>& refusal() const { return refusal_; }

 private:
  Carried carried_;
  std::string sender_;
  std::optional<std::string> refusal_;
};

// "Refused <kind> <id>: <why>".
std::string refusal_text(std::string_view kind, std::string_view id, std::string_view why);

// The refusals above, the first in bundle order. Runs after the records of
// other terminals were kept back: only what the import may take is asked.
Status check_pushed_records(const FullSyncBundle& bundle);

// The ledger rows and drawer records left out above; how many. Runs after
// the orders were screened: an order left in the bundle is the sender's.
std::size_t keep_back_foreign_ledgers(db::Connection& conn, FullSyncBundle& bundle, LeftOut& left_out);

// The audit rows left out above; how many.
std::size_t keep_back_foreign_audit_rows(db::Connection& conn, FullSyncBundle& bundle, LeftOut& left_out);

// The customers' figures above (a change that brings others is left out,
// so refused). Runs after keep_back_foreign_ledgers.
void derive_pushed_customers(db::Connection& conn, FullSyncBundle& bundle, LeftOut& left_out);

}  // namespace tavolyn::sync::full_sync
