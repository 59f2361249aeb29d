/*
 * Takes a reconciliation session through creation, import, matching, review and deletion.
 * Operations that depend on the session's state read its status first and refuse before writing;
 * those that change a session or a result, apart from import and delete, read the row back so that
 * the answer shows what was stored. Import, matching, review and delete group their writes in one
 * transaction, while creating and linking are single store calls. Matching joins the two halves:
 * stored rows and POS orders go into match_payouts, and its outcome replaces the session's
 * results.
 */
#include "commands/aggregator/reconciliation_sessions.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "commands/aggregator/reconciliation_matching.hpp"
#include "commands/aggregator/reconciliation_store.hpp"
#include "commands/audit/audit_chain.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "common/utf8.hpp"
#include "json/write.hpp"

namespace tavolyn::aggregator {
namespace {

constexpr const char* kSessionNotFound = "Reconciliation session not found.";
constexpr const char* kResultNotFound = "Recon result not found.";

// The details are compact JSON whose keys the callers give in ascending
// order; a lost entry is only logged, since the change it records stands.
void audit(db::Connection& conn, const Services& services, const Actor& actor, std::string action,
           std::string entity_type, std::string entity_id, json::Object details) {
  // `action` is copied while the type and id are moved, because the warning below still needs it
  // after the call.
  auto written = audit::record_audit_entry(conn, services,
                                           {.user_id = actor.user_id,
                                            .username = actor.username,
                                            .action = action,
                                            .entity_type = std::move(entity_type),
                                            .entity_id = std::move(entity_id),
                                            .details = json::to_string(json::Value(std::move(details)))});
  if (!written) {
    log::get("tavolyn_lib::commands::aggregator")->warn("Audit entry {} failed: {}", action, written.error());
  }
}

// An absent text becomes a JSON null, so the key stays in the entry and every entry of that action
// has the same keys.
json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value(nullptr);
}

// Compared byte for byte, so "Resolved" is refused. The refusal texts in review_recon_result spell
// out both lists again; a new value has to be added there as well.
constexpr std::array<std::string_view, 3> kResolutionStatuses{"pending", "resolved", "disputed"};
constexpr std::array<std::string_view, 5> kDisputeReasons{"overcharged_commission", "missing_order",
                                                          "incorrect_refund", "wrong_tcs_tds", "other"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

Result<models::AggregatorReconciliation> create_reconciliation(db::Connection& conn, const Services& services,
                                                               const Actor& actor,
                                                               const commands::CreateReconInput& input) {
  // A copy of the trimmed text, used for the check and the insert alike, so a name of white space
  // alone counts as empty.
  const std::string platform(trim_white_space(input.platform));
  if (platform.empty()) return err("Platform is required.");
  // As bytes, untrimmed: the screens send "YYYY-MM-DD", whose byte order is the calendar's.
  if (input.start_date > input.end_date) return err("start_date must be <= end_date.");

  // Values are given by position, so a change to the field order of NewReconciliation must be
  // followed here.
  NewReconciliation session{new_uuid_v4(), platform,       input.start_date, input.end_date,
                            input.filename, actor.user_id, actor.username};
  if (auto made = insert_reconciliation(conn, session); !made)
    return err("Failed to create reconciliation session: " + made.error().text());
  // The answer and the audit entry are both built from the stored row, not from the input.
  auto stored = read_reconciliation(conn, session.id);
  if (!stored) return err("Failed to fetch created session: " + stored.error().text());

  audit(conn, services, actor, "aggregator_recon_created", "aggregator_reconciliation", stored->id,
        {{"end_date", stored->end_date},
         {"filename", stored->filename},
         {"platform", stored->platform},
         {"start_date", stored->start_date}});
  return std::move(stored).value();
}

Result<std::vector<models::AggregatorReconciliation>> list_reconciliation_sessions(
    db::Connection& conn, const Services&, const Actor&, const commands::ListAggregatorReconciliationsArgs& filter) {
  // The filter goes on as given. Creation trims the platform, so a padded name here does not find
  // a session created under the trimmed one.
  return list_reconciliations(conn, {filter.platform, filter.start_date, filter.end_date});
}

Result<models::ReconciliationDetail> get_reconciliation(db::Connection& conn, const Services&, const Actor&,
                                                        const std::string& id) {
  // Reading the session first lets an unknown id be refused, where the results alone would only
  // come back as an empty list.
  auto session = read_reconciliation(conn, id);
  if (!session) return err(kSessionNotFound);
  auto results = list_results(conn, id);
  if (!results) return err(std::move(results).error());
  return models::ReconciliationDetail{std::move(session).value(), std::move(results).value()};
}

Result<models::AggregatorReconciliation> link_reconciliation(db::Connection& conn, const Services&, const Actor&,
                                                             const commands::LinkReconciliationToSettlementArgs& args) {
  // No read comes first: the number of changed rows tells whether the session exists, and zero
  // means it does not.
  auto changed = link_settlement(conn, args.reconciliation_id, args.settlement_record_id);
  if (!changed) return err("Failed to link settlement: " + changed.error().text());
  if (*changed == 0) return err(kSessionNotFound);
  auto stored = read_reconciliation(conn, args.reconciliation_id);
  if (!stored) return err("Failed to fetch session after linking: " + stored.error().text());
  return std::move(stored).value();
}

Result<std::string> delete_reconciliation(db::Connection& conn, const Services& services, const Actor& actor,
                                          const std::string& id) {
  // Read before anything is removed, for the check below and because the audit entry records the
  // status the session had.
  auto status = read_reconciliation_status(conn, id);
  if (!status) return err(kSessionNotFound);
  if (*status == "finalized") return err("Cannot delete a finalized reconciliation session. Please contact support.");

  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  TRY(delete_reconciliation_rows(conn, id));
  // Written before the commit so that the entry belongs to the delete's transaction; the other
  // operations write theirs once the change is stored.
  audit(conn, services, actor, "aggregator_recon_deleted", "aggregator_reconciliation", id,
        {{"id", id}, {"status_at_deletion", *status}});
  if (auto done = tx->commit(); !done) return err(done.error().text());
  return std::string("Reconciliation session deleted.");
}

Result<models::PayoutImportResult> import_payout_rows(db::Connection& conn, const Services&, const Actor&,
                                                      const commands::ImportPayoutRowsArgs& args) {
  // Matching moves a session on from "imported", so its rows are fixed from then on and further
  // rows need another session.
  auto status = read_reconciliation_status(conn, args.reconciliation_id);
  if (!status) return err(kSessionNotFound);
  if (*status != "imported") {
    return err("Cannot import rows into a session with status '" + *status +
               "'. Only 'imported' sessions accept new rows.");
  }

  auto tx = conn.transaction();
  if (!tx) return err("Failed to begin transaction: " + tx.error().text());
  // Counts this call's rows only: importing 25 rows after an earlier 40 hands 25 to
  // add_imported_rows and answers 25. An empty list passes through with 0.
  std::int64_t count = 0;
  for (const auto& row : args.rows) {
    if (auto stored = insert_payout_row(conn, args.reconciliation_id, row); !stored)
      return err("Failed to insert payout row: " + stored.error().text());
    ++count;
  }
  if (auto added = add_imported_rows(conn, args.reconciliation_id, count); !added)
    return err("Failed to update session total_rows: " + added.error().text());
  if (auto done = tx->commit(); !done) return err("Failed to commit import: " + done.error().text());
  return models::PayoutImportResult{count};
}

Result<models::AggregatorReconciliation> run_matching(db::Connection& conn, const Services& services,
                                                      const Actor& actor, const std::string& reconciliation_id) {
  auto session = read_reconciliation(conn, reconciliation_id);
  if (!session) return err(kSessionNotFound);
  // "matched" is accepted so that matching can be run again, for instance after POS orders
  // changed.
  if (session->status != "imported" && session->status != "matched") {
    return err("Cannot run matching on a session with status '" + session->status +
               "'. Expected 'imported' or 'matched'.");
  }
  // Both sides are read and compared before anything is deleted, so a failed read leaves the
  // earlier results in place.
  auto lines = read_payout_lines(conn, reconciliation_id);
  if (!lines) return err(std::move(lines).error());
  // Platform and dates come from the stored session, so each run covers the range fixed at
  // creation.
  auto pos = read_pos_delivery_orders(conn, session->platform, session->start_date, session->end_date);
  if (!pos) return err(std::move(pos).error());
  const MatchOutcome outcome = match_payouts(reconciliation_id, *lines, *pos);

  auto tx = conn.transaction();
  if (!tx) return err("Failed to begin matching transaction: " + tx.error().text());
  // Old results must go before the new ones are inserted, or a second run would list each line
  // twice. Resolutions and disputes go with them, and since new results get new ids, an id taken
  // from an earlier run is no longer found.
  if (auto gone = delete_results(conn, reconciliation_id); !gone)
    return err("Failed to delete old results: " + gone.error().text());
  for (const auto& result : outcome.results) {
    if (auto stored = insert_result(conn, result); !stored)
      return err("Failed to insert recon result: " + stored.error().text());
  }
  // The figures come from the same outcome as the results and commit with them, so the session's
  // counts describe exactly the rows stored.
  if (auto updated = store_match_figures(conn, reconciliation_id, outcome.figures); !updated)
    return err("Failed to update session after matching: " + updated.error().text());
  if (auto done = tx->commit(); !done) return err("Failed to commit matching results: " + done.error().text());

  // Past the commit: a failure here reports an error, but the new results stand.
  auto stored = read_reconciliation(conn, reconciliation_id);
  if (!stored) return err("Failed to fetch updated session: " + stored.error().text());
  audit(conn, services, actor, "aggregator_recon_matched", "aggregator_reconciliation", reconciliation_id,
        {{"matched", stored->matched_count},
         {"mismatch", stored->mismatch_count},
         {"missing_in_payout", stored->missing_in_payout_count},
         {"missing_in_pos", stored->missing_in_pos_count}});
  return std::move(stored).value();
}

Result<models::SyncAggregatorReconResult> review_recon_result(db::Connection& conn, const Services& services,
                                                              const Actor& actor,
                                                              const commands::UpdateReconResultStatusArgs& args) {
  const auto& in = args.input;
  if (!one_of(kResolutionStatuses, in.resolution_status)) {
    return err("Invalid resolution_status '" + in.resolution_status +
               "'. Must be one of: pending, resolved, disputed.");
  }
  // A reason is required and checked for disputes alone; with the other statuses it is passed on
  // as given.
  if (in.resolution_status == "disputed") {
    if (!in.dispute_reason) return err("dispute_reason is required when resolution_status is 'disputed'.");
    if (!one_of(kDisputeReasons, *in.dispute_reason)) {
      return err("Invalid dispute_reason '" + *in.dispute_reason +
                 "'. Must be one of: overcharged_commission, missing_order, incorrect_refund, wrong_tcs_tds, other.");
    }
  }
  // Serves twice: it shows that the result exists, and it gives the session whose counts are
  // redone below.
  auto session = result_session(conn, args.result_id);
  if (!session) return err(kResultNotFound);

  // The actor is recorded for every status, including a return to "pending". The last value, the
  // resolution time, starts out empty.
  ResultReview review{in.resolution_status, in.dispute_reason, in.resolution_notes, actor.user_id, actor.username,
                      std::nullopt};
  // Both "resolved" and "disputed" get a time, in local time from the services' clock; reopening a
  // result hands on none.
  if (in.resolution_status != "pending") review.resolved_at = format_local_millis(services.now());

  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  if (auto written = review_result(conn, args.result_id, review); !written)
    return err("Failed to update recon result: " + written.error().text());
  // Has to follow the write, to see the new status. Counting afresh needs no knowledge of the
  // previous status, so resolving the same result twice does not count it twice.
  if (auto counted = recount_reviews(conn, *session); !counted)
    return err("Failed to recalculate session counts: " + counted.error().text());
  if (auto done = tx->commit(); !done) return err(done.error().text());

  auto stored = read_result(conn, args.result_id);
  if (!stored) return err("Failed to fetch updated result: " + stored.error().text());
  // The reason and status are taken from the row read back, so the entry tells what was stored
  // rather than what was asked for.
  audit(conn, services, actor, "aggregator_recon_result_updated", "aggregator_recon_result", args.result_id,
        {{"dispute_reason", optional_text(stored->dispute_reason)},
         {"resolution_status", stored->resolution_status},
         {"result_id", args.result_id}});
  return std::move(stored).value();
}

}  // namespace tavolyn::aggregator
