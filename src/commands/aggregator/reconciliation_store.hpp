#pragma once
// The one home of the statements over `aggregator_reconciliations`,
// `aggregator_payout_rows` and `aggregator_recon_results`, and of the read of
// the platforms' POS delivery orders that a matching run compares with.
// Nothing else writes these three tables.
//
// Every function runs on the caller's connection, under the caller's lock,
// inside whatever transaction the caller holds, and passes the database's own
// error up. Sessions and results are read by the names of their columns
// (models::RowReader); every statement changing a session also sets its
// `updated_at` to the local time, which full sync compares when it merges.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/aggregator/aggregator_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/aggregator/reconciliation.hpp"
#include "models/row.hpp"

namespace tavolyn::aggregator {

// ---- Sessions ----

struct NewReconciliation {
  std::string id;
  std::string platform;
  std::string start_date;
  std::string end_date;
  std::string filename;
  std::string created_by;
  std::string created_by_name;
};

// A session in status "imported"; every count, total and time by the column defaults.
db::DbResult<void> insert_reconciliation(db::Connection& conn, const NewReconciliation& session);

// no_rows when the id names no session.
db::DbResult<models::AggregatorReconciliation> read_reconciliation(db::Connection& conn, std::string_view id);

// Only the status, for the checks that need nothing else; no_rows likewise.
db::DbResult<std::string> read_reconciliation_status(db::Connection& conn, std::string_view id);

// The filters given (exact platform; start_date >= from; end_date <= to,
// compared as text), newest created_at first. Each failure carries its
// stage's text: "Failed to prepare list query: ", "Failed to query
// reconciliations: ", "Failed to read reconciliation rows: " + the cause.
struct ReconciliationFilter {
  std::optional<std::string> platform;
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
};
Result<std::vector<models::AggregatorReconciliation>> list_reconciliations(db::Connection& conn,
                                                                          const ReconciliationFilter& filter);

// Sets the link, stored as given; the number of sessions changed (0 or 1).
db::DbResult<int> link_settlement(db::Connection& conn, std::string_view id, std::string_view settlement_record_id);

// Adds `count` to total_rows.
db::DbResult<void> add_imported_rows(db::Connection& conn, std::string_view id, std::int64_t count);

// The figures a matching run leaves on its session, which becomes "matched"
// with both review counts at 0.
struct MatchFigures {
  std::int64_t matched = 0;
  std::int64_t mismatch = 0;
  std::int64_t missing_in_pos = 0;
  std::int64_t missing_in_payout = 0;
  double total_payout = 0;
  double total_pos = 0;
  double total_commission_csv = 0;
  double total_commission_expected = 0;
};
db::DbResult<void> store_match_figures(db::Connection& conn, std::string_view id, const MatchFigures& figures);

// Sets resolved_count and disputed_count from the session's results as they now stand.
db::DbResult<void> recount_reviews(db::Connection& conn, std::string_view id);

// The session, its rows and its results, in the order the references allow.
// Each failure carries its text: "Failed to delete recon results: ",
// "Failed to delete payout rows: ", "Failed to delete reconciliation session: ".
Status delete_reconciliation_rows(db::Connection& conn, std::string_view id);

// ---- Payout rows ----

// One stored line of a report, with a new id.
db::DbResult<void> insert_payout_row(db::Connection& conn, std::string_view reconciliation_id,
                                     const commands::PayoutRowInput& row);

// What a matching run needs of a report's line.
struct PayoutLine {
  std::string id;
  std::optional<std::string> platform_order_id;
  double order_amount = 0;
  double commission_amount = 0;
  double payout_amount = 0;
  double other_deductions = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<PayoutLine>) {
  using models::column;
  using P = PayoutLine;
  return json::record<P>("PayoutLine", column("id", &P::id), column("platform_order_id", &P::platform_order_id),
                         column("order_amount", &P::order_amount), column("commission_amount", &P::commission_amount),
                         column("payout_amount", &P::payout_amount), column("other_deductions", &P::other_deductions));
}

// The session's lines in the store's order (their import order). A NULL
// amount fails. "Failed to prepare payout rows query: ", "Failed to query
// payout rows: ", "Failed to read payout rows: " + the cause.
Result<std::vector<PayoutLine>> read_payout_lines(db::Connection& conn, std::string_view reconciliation_id);

// ---- POS delivery orders ----

// The platform's orders whose business date lies in [from, to] (as text) and
// whose POS order is not cancelled. An order without a business date is not
// read. "Failed to prepare POS orders query: ", "Failed to query POS
// orders: ", "Failed to read POS order row: " + the cause.
Result<std::vector<models::PosDeliveryOrder>> read_pos_delivery_orders(db::Connection& conn,
                                                                       std::string_view platform,
                                                                       std::string_view from, std::string_view to);

// ---- Results ----

db::DbResult<void> delete_results(db::Connection& conn, std::string_view reconciliation_id);
// Writes the columns a matching run fills, from `id` to `payout_difference`,
// as "pending"; the review columns of `result` are not looked at.
db::DbResult<void> insert_result(db::Connection& conn, const models::SyncAggregatorReconResult& result);

// The session's results, oldest first. "Failed to prepare results query: ",
// "Failed to query recon results: ", "Failed to read recon result rows: ".
Result<std::vector<models::SyncAggregatorReconResult>> list_results(db::Connection& conn,
                                                                    std::string_view reconciliation_id);

db::DbResult<models::SyncAggregatorReconResult> read_result(db::Connection& conn, std::string_view id);

// The session a result belongs to; no_rows when the id names no result.
db::DbResult<std::string> result_session(db::Connection& conn, std::string_view result_id);

// Overwrites the six review columns.
struct ResultReview {
  std::string resolution_status;
  std::optional<std::string> dispute_reason;
  std::optional<std::string> resolution_notes;
  std::string resolved_by;
  std::string resolved_by_name;
  std::optional<std::string> resolved_at;
};
db::DbResult<void> review_result(db::Connection& conn, std::string_view id, const ResultReview& review);

}  // namespace tavolyn::aggregator
