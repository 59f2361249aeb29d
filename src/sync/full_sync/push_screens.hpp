#pragma once
// The screens of a pushed bundle beyond its sales (push_checks.hpp runs
// them): what every record may hold, whose ledger rows the sender may bring,
// and the figures of a customer that the primary derives itself.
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
//     round-off, a variance, a ledger's movement),
//     "<field> -5.00 is below 0";
//   - a text longer than kMaxPushedTextChars characters, or than
//     kMaxPushedDocumentChars for the JSON documents and platform payloads
//     that a record carries as text, "<field> is longer than N characters";
//   - a credit or loyalty ledger row of no known kind, or whose movement has
//     the wrong sign for its kind (a charge that lowers a balance, a payment
//     that raises it, points earned below 1), a cash entry that is not
//     "cash_in" or "cash_out" or not above 0, a payment of 0 or less that is
//     not complimentary.
// Left out with a WARN line each (the same rows come again in every push):
//   - a credit transaction, loyalty transaction, bottle pour, cash entry,
//     cash declaration or food wastage record new to the primary that is not the
//     sender's: it names another terminal, or an order (a pour: the line of
//     an order) that is not one of the sender's (a stored order of another
//     terminal, or one this screen kept back); a loyalty row with no order
//     only when it lets points expire.
// Set, silently: a customer new to the primary owes nothing and holds the
// points of its pushed ledger rows (none below 0); the import then sums its
// balance from the credit ledger as it does every customer's.
//
// Runs on the caller's locked connection, reads only.

#include <cstddef>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "sync/full_sync/bundle.hpp"

namespace tavolyn::sync::full_sync {

// The longest free text of a pushed record (a note, a name, an address, an
// id): twice the 500 characters that the commands which bound a note or a
// reason allow, so that a note typed where no command bounds it still goes.
inline constexpr std::size_t kMaxPushedTextChars = 1'000;
// The longest JSON document or platform payload held as text (a platform's
// order, a Z report's breakdowns, an audit entry's details): the 2 MiB body
// that the platforms' webhooks may deliver.
inline constexpr std::size_t kMaxPushedDocumentChars = 2 * 1024 * 1024;

// The refusals above, the first in bundle order. Runs after the records of
// other terminals were kept back: only what the import may take is asked.
Status check_pushed_records(const FullSyncBundle& bundle);

// The ledger rows and drawer records left out above; how many. Runs after
// the orders were screened: an order left in the bundle is the sender's.
std::size_t keep_back_foreign_ledgers(db::Connection& conn, FullSyncBundle& bundle);

// A new credit charge above its order's total (the pushed copy's, else the
// stored one's): "Refused credit_transaction <id>: amount A is above its
// order's total T". Runs after keep_back_foreign_ledgers.
Status check_pushed_charges(db::Connection& conn, const FullSyncBundle& bundle);

// The customers' figures above. Runs after keep_back_foreign_ledgers.
void derive_pushed_customers(db::Connection& conn, FullSyncBundle& bundle);

}  // namespace tavolyn::sync::full_sync
