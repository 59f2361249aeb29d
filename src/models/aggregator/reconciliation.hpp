#pragma once
// A payout reconciliation as its commands answer: the session with its
// counts widened to 64 bits (a count the bundle's 32-bit form could not carry
// still reaches the screens), how many rows an import stored, and a session
// with all its results. These are only written; the bundle reads the Sync*
// forms of models/aggregator/aggregator.hpp instead.
//
// The session is read from a row by the names of its 22 columns: a NULL in
// any but settlement_record_id, created_by and created_by_name, or a value of
// another kind (text in a count), fails the row; an integer total is widened.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "models/aggregator/aggregator.hpp"
#include "models/orders/projections.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

struct AggregatorReconciliation {
  std::string id;
  std::string platform;
  std::string start_date;
  std::string end_date;
  std::string filename;
  std::int64_t total_rows = 0;
  std::int64_t matched_count = 0;
  std::int64_t mismatch_count = 0;
  std::int64_t missing_in_pos_count = 0;
  std::int64_t missing_in_payout_count = 0;
  std::int64_t resolved_count = 0;
  std::int64_t disputed_count = 0;
  double total_payout_amount = 0;
  double total_pos_amount = 0;
  double total_commission_csv = 0;
  double total_commission_expected = 0;
  std::string status;
  std::optional<std::string> settlement_record_id;
  std::optional<std::string> created_by;
  std::optional<std::string> created_by_name;
  std::string created_at;
  std::string updated_at;
};

constexpr auto json_record(std::type_identity<AggregatorReconciliation>) {
  using namespace tavolyn::json;
  using R = AggregatorReconciliation;
  return record<R>("AggregatorReconciliation",
      field("id", &R::id).column("id"),
      field("platform", &R::platform).column("platform"),
      field("startDate", &R::start_date).column("start_date"),
      field("endDate", &R::end_date).column("end_date"),
      field("filename", &R::filename).column("filename"),
      field("totalRows", &R::total_rows).column("total_rows"),
      field("matchedCount", &R::matched_count).column("matched_count"),
      field("mismatchCount", &R::mismatch_count).column("mismatch_count"),
      field("missingInPosCount", &R::missing_in_pos_count).column("missing_in_pos_count"),
      field("missingInPayoutCount", &R::missing_in_payout_count).column("missing_in_payout_count"),
      field("resolvedCount", &R::resolved_count).column("resolved_count"),
      field("disputedCount", &R::disputed_count).column("disputed_count"),
      field("totalPayoutAmount", &R::total_payout_amount).column("total_payout_amount"),
      field("totalPosAmount", &R::total_pos_amount).column("total_pos_amount"),
      field("totalCommissionCsv", &R::total_commission_csv).column("total_commission_csv"),
      field("totalCommissionExpected", &R::total_commission_expected).column("total_commission_expected"),
      field("status", &R::status).column("status"),
      field("settlementRecordId", &R::settlement_record_id).column("settlement_record_id"),
      field("createdBy", &R::created_by).column("created_by"),
      field("createdByName", &R::created_by_name).column("created_by_name"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"));
}

struct PayoutImportResult {
  std::int64_t imported_count = 0;
};

constexpr auto json_record(std::type_identity<PayoutImportResult>) {
  using namespace tavolyn::json;
  return record<PayoutImportResult>("PayoutImportResult",
                                    field("importedCount", &PayoutImportResult::imported_count));
}

struct ReconciliationDetail {
  AggregatorReconciliation reconciliation;
  std::vector<SyncAggregatorReconResult> results;
};

constexpr auto json_record(std::type_identity<ReconciliationDetail>) {
  using namespace tavolyn::json;
  using R = ReconciliationDetail;
  return record<R>("ReconciliationDetail", field("reconciliation", &R::reconciliation),
                   field("results", &R::results));
}

// A platform's order as the matching compares it: the `aggregator_orders`
// row (`id`, `order_id`, `platform_order_id`, `platform_commission`) beside
// its POS order's grand total. A NULL commission or total fails the row.
struct PosDeliveryOrder {
  std::string id;
  std::string order_id;
  std::optional<std::string> platform_order_id;
  double platform_commission = 0;
  OrderGrandTotal order;
};

constexpr auto json_record(std::type_identity<PosDeliveryOrder>) {
  using P = PosDeliveryOrder;
  return json::record<P>("PosDeliveryOrder", column("id", &P::id), column("order_id", &P::order_id),
                         column("platform_order_id", &P::platform_order_id),
                         column("platform_commission", &P::platform_commission), same_row("order", &P::order));
}

}  // namespace tavolyn::models
