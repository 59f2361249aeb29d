#pragma once
// Payout reconciliation: a platform's payout report imported into a session,
// matched against the POS delivery orders of its dates, its differences
// resolved or disputed, the session linked to a settlement record.
//
// Every operation runs on the caller's locked connection for an actor who
// holds "manage:billing" (the command rows check it). None emits an event or
// a sync message: sessions reach the other terminals through full sync. A
// failed audit entry is logged and never fails the operation, except inside
// the delete, whose entry commits with it or not at all.
//
// When the first read of the row an operation is about fails, for a missing
// row or a database error alike, it answers with its not-found text:
// "Reconciliation session not found." or "Recon result not found.".

#include <string>
#include <vector>

#include "commands/aggregator/aggregator_args.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/aggregator/reconciliation.hpp"

namespace tavolyn::aggregator {

using commands::Actor;
using commands::Services;

// The platform trimmed ("Platform is required." when nothing is left); the
// dates compared as byte strings, untrimmed ("start_date must be <=
// end_date."). One insert, no transaction: "Failed to create reconciliation
// session: ", then "Failed to fetch created session: " (the row stays).
Result<models::AggregatorReconciliation> create_reconciliation(db::Connection& conn, const Services& services,
                                                               const Actor& actor,
                                                               const commands::CreateReconInput& input);

// Sessions wholly inside the given dates (as text), of exactly the platform
// given, newest first.
Result<std::vector<models::AggregatorReconciliation>> list_reconciliation_sessions(
    db::Connection& conn, const Services& services, const Actor& actor,
    const commands::ListAggregatorReconciliationsArgs& filter);

// The session and its results, oldest first.
Result<models::ReconciliationDetail> get_reconciliation(db::Connection& conn, const Services& services,
                                                        const Actor& actor, const std::string& id);

// Stores the settlement id as given, whatever the session's status:
// "Failed to link settlement: ", "Failed to fetch session after linking: ".
Result<models::AggregatorReconciliation> link_reconciliation(db::Connection& conn, const Services& services,
                                                             const Actor& actor,
                                                             const commands::LinkReconciliationToSettlementArgs& args);

// Refuses a "finalized" session; removes results, rows and session in one
// transaction with its audit entry. Answers "Reconciliation session deleted.".
Result<std::string> delete_reconciliation(db::Connection& conn, const Services& services, const Actor& actor,
                                          const std::string& id);

// Appends every row or none, only to an "imported" session: "Cannot import
// rows into a session with status '<s>'. Only 'imported' sessions accept new
// rows.", "Failed to begin transaction: ", "Failed to insert payout row: ",
// "Failed to update session total_rows: ", "Failed to commit import: ".
Result<models::PayoutImportResult> import_payout_rows(db::Connection& conn, const Services& services,
                                                      const Actor& actor, const commands::ImportPayoutRowsArgs& args);

// Rebuilds the session's results from its rows and the current POS orders
// (an "imported" or "matched" session), leaving it "matched" with every
// result pending. The reads happen before the transaction; results, counts
// and totals are replaced in it. See reconciliation_matching.hpp.
Result<models::AggregatorReconciliation> run_matching(db::Connection& conn, const Services& services,
                                                      const Actor& actor, const std::string& reconciliation_id);

// Resolves, disputes or reopens one result and recounts its session in the
// same transaction. The status and the reason are checked before the
// result is looked up.
Result<models::SyncAggregatorReconResult> review_recon_result(db::Connection& conn, const Services& services,
                                                              const Actor& actor,
                                                              const commands::UpdateReconResultStatusArgs& args);

}  // namespace tavolyn::aggregator
