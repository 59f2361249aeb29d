#include "commands/aggregator/reconciliation_store.hpp"

#include <utility>

#include "common/random.hpp"
#include "models/row.hpp"

namespace tavolyn::aggregator {
namespace {

constexpr std::string_view kSessionColumns =
    "SELECT id, platform, start_date, end_date, filename, total_rows, matched_count, mismatch_count, "
    "missing_in_pos_count, missing_in_payout_count, resolved_count, disputed_count, total_payout_amount, "
    "total_pos_amount, total_commission_csv, total_commission_expected, status, settlement_record_id, created_by, "
    "created_by_name, created_at, updated_at FROM aggregator_reconciliations";

constexpr std::string_view kResultColumns =
    "SELECT id, reconciliation_id, payout_row_id, order_id, aggregator_order_id, platform_order_id, match_status, "
    "csv_order_amount, csv_commission, csv_payout, pos_order_amount, pos_commission, amount_difference, "
    "commission_difference, payout_difference, resolution_status, dispute_reason, resolution_notes, resolved_by, "
    "resolved_by_name, resolved_at, created_at FROM aggregator_recon_results";

std::string with_tail(std::string_view columns, std::string_view tail) {
  return std::string(columns) + std::string(tail);
}

// What each stage of a read says when it fails.
struct ReadTexts {
  const char* prepare;
  const char* query;
  const char* read;
};

// Every row of `sql` through `map`, failing with the text of the stage that failed.
template <class F, class... A>
auto read_all(db::Connection& conn, std::string_view sql, const ReadTexts& texts, F&& map, const A&... args)
    -> Result<std::vector<typename std::invoke_result_t<F, const db::Row&>::value_type>> {
  using T = typename std::invoke_result_t<F, const db::Row&>::value_type;
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return err(texts.prepare + stmt.error().text());
  if (auto bound = stmt->bind_all(args...); !bound) return err(texts.query + bound.error().text());
  std::vector<T> out;
  bool first = true;
  while (true) {
    auto more = stmt->step();
    // The first step runs the query; a later one fails on a row.
    if (!more) return err((first ? texts.query : texts.read) + more.error().text());
    first = false;
    if (!*more) break;
    auto row = map(stmt->row());
    if (!row) return err(texts.read + row.error().text());
    out.push_back(std::move(row).value());
  }
  return out;
}

}  // namespace

db::DbResult<void> insert_reconciliation(db::Connection& conn, const NewReconciliation& s) {
  TRY(conn.execute(
      "INSERT INTO aggregator_reconciliations (id, platform, start_date, end_date, filename, status, created_by, "
      "created_by_name) VALUES (?1, ?2, ?3, ?4, ?5, 'imported', ?6, ?7)",
      s.id, s.platform, s.start_date, s.end_date, s.filename, s.created_by, s.created_by_name));
  return {};
}

db::DbResult<models::AggregatorReconciliation> read_reconciliation(db::Connection& conn, std::string_view id) {
  return conn.query_row(with_tail(kSessionColumns, " WHERE id = ?1"),
                        models::RowReader<models::AggregatorReconciliation>{}, id);
}

db::DbResult<std::string> read_reconciliation_status(db::Connection& conn, std::string_view id) {
  return conn.query_one<std::string>("SELECT status FROM aggregator_reconciliations WHERE id = ?1", id);
}

Result<std::vector<models::AggregatorReconciliation>> list_reconciliations(db::Connection& conn,
                                                                          const ReconciliationFilter& filter) {
  // Only fixed conditions enter the text; the values are bound, numbered by
  // their place among those given.
  std::vector<std::string> values;
  std::string where;
  auto add = [&](const std::optional<std::string>& value, const char* condition) {
    if (!value) return;
    values.push_back(*value);
    where += (where.empty() ? "WHERE " : " AND ") + std::string(condition) + std::to_string(values.size());
  };
  add(filter.platform, "platform = ?");
  add(filter.start_date, "start_date >= ?");
  add(filter.end_date, "end_date <= ?");
  const std::string sql = with_tail(kSessionColumns, " " + where + " ORDER BY created_at DESC");

  constexpr ReadTexts texts{"Failed to prepare list query: ", "Failed to query reconciliations: ",
                            "Failed to read reconciliation rows: "};
  models::RowReader<models::AggregatorReconciliation> reader;
  switch (values.size()) {
    case 0: return read_all(conn, sql, texts, reader);
    case 1: return read_all(conn, sql, texts, reader, values[0]);
    case 2: return read_all(conn, sql, texts, reader, values[0], values[1]);
    default: return read_all(conn, sql, texts, reader, values[0], values[1], values[2]);
  }
}

db::DbResult<int> link_settlement(db::Connection& conn, std::string_view id, std::string_view settlement_record_id) {
  return conn.execute(
      "UPDATE aggregator_reconciliations SET settlement_record_id = ?1, updated_at = datetime('now', 'localtime') "
      "WHERE id = ?2",
      settlement_record_id, id);
}

db::DbResult<void> add_imported_rows(db::Connection& conn, std::string_view id, std::int64_t count) {
  TRY(conn.execute(
      "UPDATE aggregator_reconciliations SET total_rows = total_rows + ?1, updated_at = datetime('now', 'localtime') "
      "WHERE id = ?2",
      count, id));
  return {};
}

db::DbResult<void> store_match_figures(db::Connection& conn, std::string_view id, const MatchFigures& f) {
  TRY(conn.execute(
      "UPDATE aggregator_reconciliations SET matched_count = ?1, mismatch_count = ?2, missing_in_pos_count = ?3, "
      "missing_in_payout_count = ?4, total_payout_amount = ?5, total_pos_amount = ?6, total_commission_csv = ?7, "
      "total_commission_expected = ?8, resolved_count = 0, disputed_count = 0, status = 'matched', "
      "updated_at = datetime('now', 'localtime') WHERE id = ?9",
      f.matched, f.mismatch, f.missing_in_pos, f.missing_in_payout, f.total_payout, f.total_pos,
      f.total_commission_csv, f.total_commission_expected, id));
  return {};
}

db::DbResult<void> recount_reviews(db::Connection& conn, std::string_view id) {
  TRY(conn.execute(
      "UPDATE aggregator_reconciliations SET "
      "resolved_count = (SELECT COUNT(*) FROM aggregator_recon_results WHERE reconciliation_id = ?1 "
      "AND resolution_status = 'resolved'), "
      "disputed_count = (SELECT COUNT(*) FROM aggregator_recon_results WHERE reconciliation_id = ?1 "
      "AND resolution_status = 'disputed'), "
      "updated_at = datetime('now', 'localtime') WHERE id = ?1",
      id));
  return {};
}

Status delete_reconciliation_rows(db::Connection& conn, std::string_view id) {
  if (auto r = conn.execute("DELETE FROM aggregator_recon_results WHERE reconciliation_id = ?1", id); !r)
    return err("Failed to delete recon results: " + r.error().text());
  if (auto r = conn.execute("DELETE FROM aggregator_payout_rows WHERE reconciliation_id = ?1", id); !r)
    return err("Failed to delete payout rows: " + r.error().text());
  if (auto r = conn.execute("DELETE FROM aggregator_reconciliations WHERE id = ?1", id); !r)
    return err("Failed to delete reconciliation session: " + r.error().text());
  return {};
}

db::DbResult<void> insert_payout_row(db::Connection& conn, std::string_view reconciliation_id,
                                     const commands::PayoutRowInput& row) {
  TRY(conn.execute(
      "INSERT INTO aggregator_payout_rows (id, reconciliation_id, platform_order_id, order_date, order_amount, "
      "commission_amount, payout_amount, other_deductions, raw_data, row_number) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      new_uuid_v4(), reconciliation_id, row.platform_order_id, row.order_date, row.order_amount,
      row.commission_amount, row.payout_amount, row.other_deductions, row.raw_data, row.row_number));
  return {};
}

Result<std::vector<PayoutLine>> read_payout_lines(db::Connection& conn, std::string_view reconciliation_id) {
  return read_all(conn,
                  "SELECT id, platform_order_id, order_amount, commission_amount, payout_amount, other_deductions "
                  "FROM aggregator_payout_rows WHERE reconciliation_id = ?1",
                  {"Failed to prepare payout rows query: ", "Failed to query payout rows: ",
                   "Failed to read payout rows: "},
                  models::RowReader<PayoutLine>{}, reconciliation_id);
}

Result<std::vector<models::PosDeliveryOrder>> read_pos_delivery_orders(db::Connection& conn,
                                                                       std::string_view platform,
                                                                       std::string_view from, std::string_view to) {
  return read_all(conn,
                  "SELECT ao.id, ao.order_id, ao.platform_order_id, ao.platform_commission, o.grand_total "
                  "FROM aggregator_orders ao JOIN orders o ON o.id = ao.order_id "
                  "WHERE ao.platform = ?1 AND ao.business_date >= ?2 AND ao.business_date <= ?3 "
                  "AND o.status != 'cancelled'",
                  {"Failed to prepare POS orders query: ", "Failed to query POS orders: ",
                   "Failed to read POS order row: "},
                  models::RowReader<models::PosDeliveryOrder>{}, platform, from, to);
}

db::DbResult<void> delete_results(db::Connection& conn, std::string_view reconciliation_id) {
  TRY(conn.execute("DELETE FROM aggregator_recon_results WHERE reconciliation_id = ?1", reconciliation_id));
  return {};
}

db::DbResult<void> insert_result(db::Connection& conn, const models::SyncAggregatorReconResult& r) {
  TRY(conn.execute(
      "INSERT INTO aggregator_recon_results (id, reconciliation_id, payout_row_id, order_id, aggregator_order_id, "
      "platform_order_id, match_status, csv_order_amount, csv_commission, csv_payout, pos_order_amount, "
      "pos_commission, amount_difference, commission_difference, payout_difference, resolution_status) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, 'pending')",
      r.id, r.reconciliation_id, r.payout_row_id, r.order_id, r.aggregator_order_id, r.platform_order_id,
      r.match_status, r.csv_order_amount, r.csv_commission, r.csv_payout, r.pos_order_amount, r.pos_commission,
      r.amount_difference, r.commission_difference, r.payout_difference));
  return {};
}

Result<std::vector<models::SyncAggregatorReconResult>> list_results(db::Connection& conn,
                                                                    std::string_view reconciliation_id) {
  return read_all(conn, with_tail(kResultColumns, " WHERE reconciliation_id = ?1 ORDER BY created_at"),
                  {"Failed to prepare results query: ", "Failed to query recon results: ",
                   "Failed to read recon result rows: "},
                  models::RowReader<models::SyncAggregatorReconResult>{}, reconciliation_id);
}

db::DbResult<models::SyncAggregatorReconResult> read_result(db::Connection& conn, std::string_view id) {
  return conn.query_row(with_tail(kResultColumns, " WHERE id = ?1"),
                        models::RowReader<models::SyncAggregatorReconResult>{}, id);
}

db::DbResult<std::string> result_session(db::Connection& conn, std::string_view result_id) {
  return conn.query_one<std::string>("SELECT reconciliation_id FROM aggregator_recon_results WHERE id = ?1",
                                     result_id);
}

db::DbResult<void> review_result(db::Connection& conn, std::string_view id, const ResultReview& r) {
  TRY(conn.execute(
      "UPDATE aggregator_recon_results SET resolution_status = ?1, dispute_reason = ?2, resolution_notes = ?3, "
      "resolved_by = ?4, resolved_by_name = ?5, resolved_at = ?6 WHERE id = ?7",
      r.resolution_status, r.dispute_reason, r.resolution_notes, r.resolved_by, r.resolved_by_name, r.resolved_at,
      id));
  return {};
}

}  // namespace tavolyn::aggregator
