/*
 * Indexes the POS orders by platform order id, walks the payout lines against that index, then
 * goes over the POS orders again for those no line reached. Counts and totals grow in the same
 * steps that append results, so the figures and the list agree. The index and the set of paid
 * orders hold views and pointers into the caller's vectors, which must stay unchanged during a
 * run. Ids come from a callable passed in, so the comparison itself holds no randomness.
 */
#include "commands/aggregator/reconciliation_matching.hpp"

#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "common/random.hpp"

namespace tavolyn::aggregator {
namespace {

bool within_tolerance(double difference) {
  // A NaN compares false, so it counts as outside.
  return std::fabs(difference) <= kPayoutMatchTolerance;
}

// A new result of the run: pending, its creation time the store's.
models::SyncAggregatorReconResult new_result(std::string id, const std::string& session) {
  models::SyncAggregatorReconResult r;
  r.id = std::move(id);
  r.reconciliation_id = session;
  r.resolution_status = "pending";
  return r;
}

// There is no report line behind such a result, so the CSV amounts and the differences are left
// unset.
models::SyncAggregatorReconResult missing_in_payout(const std::string& session, const models::PosDeliveryOrder& order,
                                                    std::string id) {
  models::SyncAggregatorReconResult r = new_result(std::move(id), session);
  r.order_id = order.order_id;
  r.aggregator_order_id = order.id;
  r.platform_order_id = order.platform_order_id;
  r.match_status = "missing_in_payout";
  r.pos_order_amount = order.order.grand_total;
  r.pos_commission = order.platform_commission;
  return r;
}

template <class NewId>
MatchOutcome match_with(const std::string& session, const std::vector<PayoutLine>& lines,
                        const std::vector<models::PosDeliveryOrder>& pos, NewId&& new_id) {
  MatchOutcome out;
  MatchFigures& f = out.figures;

  // The last order read under an id is the one compared; those it displaced
  // are kept, in reading order, to be reported unpaid.
  std::unordered_map<std::string_view, const models::PosDeliveryOrder*> by_platform_id;
  std::vector<const models::PosDeliveryOrder*> displaced;
  for (const auto& order : pos) {
    if (!order.platform_order_id) continue;
    // try_emplace keeps an existing entry, so the slot still points at the earlier order, which
    // must be saved before it is overwritten. Orders A, B and C under one id leave C in the index
    // and A, B in `displaced`.
    auto [slot, fresh] = by_platform_id.try_emplace(*order.platform_order_id, &order);
    if (!fresh) {
      displaced.push_back(slot->second);
      slot->second = &order;
    }
  }

  std::unordered_set<const models::PosDeliveryOrder*> paid;
  for (const auto& line : lines) {
    // Added before the lookup, so lines without a POS order count in the payout totals too.
    f.total_payout += line.payout_amount;
    f.total_commission_csv += line.commission_amount;

    models::SyncAggregatorReconResult r = new_result(new_id(), session);
    r.payout_row_id = line.id;
    r.platform_order_id = line.platform_order_id;
    r.csv_order_amount = line.order_amount;
    r.csv_commission = line.commission_amount;
    r.csv_payout = line.payout_amount;

    // A line without a platform order id takes the same path as one whose id is unknown:
    // "missing_in_pos".
    auto found = line.platform_order_id ? by_platform_id.find(*line.platform_order_id) : by_platform_id.end();
    if (found == by_platform_id.end()) {
      r.match_status = "missing_in_pos";
      ++f.missing_in_pos;
      out.results.push_back(std::move(r));
      continue;
    }
    const models::PosDeliveryOrder& order = *found->second;
    paid.insert(&order);
    const double pos_amount = order.order.grand_total;
    f.total_pos += pos_amount;
    f.total_commission_expected += order.platform_commission;

    r.order_id = order.order_id;
    r.aggregator_order_id = order.id;
    r.pos_order_amount = pos_amount;
    r.pos_commission = order.platform_commission;
    // Report minus POS: a positive difference means the report states the larger figure.
    r.amount_difference = line.order_amount - pos_amount;
    r.commission_difference = line.commission_amount - order.platform_commission;
    // What the POS expects paid: its amount less the commission the report states and the other deductions.
    r.payout_difference = line.payout_amount - (pos_amount - line.commission_amount - line.other_deductions);
    // The payout difference has no say here. With an order of 500, a commission of 100 and other
    // deductions of 10, a payout of 380 gives a difference of -10, yet the line is "matched" if
    // amount and commission agree.
    const bool matched = within_tolerance(r.amount_difference) && within_tolerance(r.commission_difference);
    r.match_status = matched ? "matched" : "mismatch";
    ++(matched ? f.matched : f.mismatch);
    out.results.push_back(std::move(r));
  }

  auto unpaid = [&](const models::PosDeliveryOrder& order) {
    ++f.missing_in_payout;
    f.total_pos += order.order.grand_total;
    f.total_commission_expected += order.platform_commission;
    out.results.push_back(missing_in_payout(session, order, new_id()));
  };
  // In reading order, so that a run over the same data lists its results alike.
  for (const auto& order : pos) {
    if (!order.platform_order_id) continue;
    // at() cannot miss, since the first loop indexed every id present. Comparing addresses leaves
    // the displaced orders to the loop below, so none is reported twice.
    const models::PosDeliveryOrder* kept = by_platform_id.at(*order.platform_order_id);
    if (kept == &order && !paid.contains(&order)) unpaid(order);
  }
  for (const auto* order : displaced) unpaid(*order);
  return out;
}

}  // namespace

MatchOutcome match_payouts(const std::string& session, const std::vector<PayoutLine>& lines,
                           const std::vector<models::PosDeliveryOrder>& pos) {
  return match_with(session, lines, pos, [] { return new_uuid_v4(); });
}

}  // namespace tavolyn::aggregator
