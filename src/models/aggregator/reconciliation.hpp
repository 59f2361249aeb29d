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

using AggregatorReconciliation = BasicReconciliation<std::int64_t, std::string>;

template <class = void>
constexpr auto json_record(std::type_identity<AggregatorReconciliation>) {
  return reconciliation_record<AggregatorReconciliation>("AggregatorReconciliation");
}

struct PayoutImportResult {
  std::int64_t imported_count = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<PayoutImportResult>) {
  using namespace tavolyn::json;
  return record<PayoutImportResult>("PayoutImportResult",
                                    field("importedCount", &PayoutImportResult::imported_count));
}

struct ReconciliationDetail {
  AggregatorReconciliation reconciliation;
  std::vector<SyncAggregatorReconResult> results;
};

template <class = void>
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

template <class = void>
constexpr auto json_record(std::type_identity<PosDeliveryOrder>) {
  using P = PosDeliveryOrder;
  return json::record<P>("PosDeliveryOrder", column("id", &P::id), column("order_id", &P::order_id),
                         column("platform_order_id", &P::platform_order_id),
                         column("platform_commission", &P::platform_commission), same_row("order", &P::order));
}

}  // namespace tavolyn::models
