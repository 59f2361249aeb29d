#pragma once
// Comparing a payout report with the POS, in memory: one result per report
// line, then one per POS order that no line names, with the session's counts
// and totals. Pure: the caller reads both sides and stores what comes back.
//
// The POS side is keyed by the platform's order id, byte for byte. Of several
// POS orders sharing one id the last one read is the one the lines are
// compared with; every other is reported "missing_in_payout" and counted in
// the POS totals, since the platform paid at most one of them and a session
// must not silently drop the rest.

#include <string>
#include <vector>

#include "commands/aggregator/reconciliation_store.hpp"
#include "models/aggregator/reconciliation.hpp"

namespace tavolyn::aggregator {

// The largest order-amount and commission difference, in currency units, at
// which a line still matches its POS order.
inline constexpr double kPayoutMatchTolerance = 1.0;

struct MatchOutcome {
  std::vector<models::SyncAggregatorReconResult> results;  // lines first, in their order; then the unpaid POS orders
  MatchFigures figures;
};

// Each result gets a new random id.
MatchOutcome match_payouts(const std::string& reconciliation_id, const std::vector<PayoutLine>& lines,
                           const std::vector<models::PosDeliveryOrder>& pos);

}  // namespace tavolyn::aggregator
