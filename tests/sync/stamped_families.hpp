#pragma once
// The families whose rows travel with a stamp that decides which copy of a
// row wins (beside orders, customers, users, the settings and the set-up),
// and how a test makes another terminal's copy of a held row: the held copy
// with one column marked and its deciding stamp set.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sync/full_sync/bundle.hpp"

namespace tavolyn::sync::testing {

// One copy as a sender makes it: the row `id`, its marked column saying
// `marker`, its deciding stamp `stamp`.
struct Sent {
  std::string id;
  std::string marker;
  std::string stamp;
};

template <class R>
std::string key_of(const R& row) {
  if constexpr (requires { row.notice_id; }) {
    return row.notice_id.value_or("");
  } else {
    return row.id;
  }
}

// The held copy of `sent.id` among `held`, marked and stamped as sent, into `into`.
template <class R, class Marked, class Stamp>
void take(std::vector<R>& into, const std::vector<R>& held, const Sent& sent, Marked marked, Stamp stamp) {
  for (const R& row : held) {
    if (key_of(row) != sent.id) continue;
    R copy = row;
    copy.*marked = sent.marker;
    copy.*stamp = sent.stamp;
    into.push_back(std::move(copy));
  }
  EXPECT_EQ(into.size(), 1u) << sent.id;
}

using Copy = void (*)(const full_sync::FullSyncBundle& held, full_sync::FullSyncBundle& copy, const Sent& sent);

struct StampedFamily {
  const char* name;
  const char* table;
  const char* key;     // the column a copy is known by
  const char* marked;  // a column its copies change
  const char* stamp;   // the stamp that decides which copy wins
  Copy copy;
};

inline const StampedFamily kStampedFamilies[] = {
    {"supplier", "suppliers", "id", "name", "updated_at",
     [](const auto& held, auto& copy, const Sent& s) {
       take(copy.suppliers, held.suppliers, s, &models::SyncSupplier::name, &models::SyncSupplier::updated_at);
     }},
    {"platform order", "aggregator_orders", "id", "rider_name", "updated_at",
     [](const auto& held, auto& copy, const Sent& s) {
       take(copy.aggregator_orders, held.aggregator_orders, s, &models::AggregatorOrder::rider_name,
            &models::AggregatorOrder::updated_at);
     }},
    {"purchase order", "purchase_orders", "id", "notes", "updated_at",
     [](const auto& held, auto& copy, const Sent& s) {
       take(copy.purchase_orders, held.purchase_orders, s, &models::SyncPurchaseOrder::notes,
            &models::SyncPurchaseOrder::updated_at);
     }},
    {"reservation", "reservations", "id", "notes", "updated_at",
     [](const auto& held, auto& copy, const Sent& s) {
       take(copy.reservations, held.reservations, s, &models::Reservation::notes, &models::Reservation::updated_at);
     }},
    {"wait-list entry", "waitlist", "id", "notes", "updated_at",
     [](const auto& held, auto& copy, const Sent& s) {
       take(copy.waitlist, held.waitlist, s, &models::WaitlistEntry::notes, &models::WaitlistEntry::updated_at);
     }},
    {"shift", "shifts", "id", "notes", "updated_at",
     [](const auto& held, auto& copy, const Sent& s) {
       take(copy.shifts, held.shifts, s, &models::SyncShift::notes, &models::SyncShift::updated_at);
     }},
    {"settlement", "settlement_records", "id", "notes", "updated_at",
     [](const auto& held, auto& copy, const Sent& s) {
       take(copy.settlement_records, held.settlement_records, s, &models::SyncSettlementRecord::notes,
            &models::SyncSettlementRecord::updated_at);
     }},
    {"open bottle", "open_bottles", "id", "notes", "updated_at",
     [](const auto& held, auto& copy, const Sent& s) {
       take(copy.open_bottles, held.open_bottles, s, &models::SyncOpenBottle::notes,
            &models::SyncOpenBottle::updated_at);
     }},
    {"physical count", "physical_counts", "id", "notes", "updated_at",
     [](const auto& held, auto& copy, const Sent& s) {
       take(copy.physical_counts, held.physical_counts, s, &models::SyncPhysicalCount::notes,
            &models::SyncPhysicalCount::updated_at);
     }},
    {"food wastage record", "food_wastage_records", "id", "notes", "updated_at",
     [](const auto& held, auto& copy, const Sent& s) {
       take(copy.food_wastage_records, held.food_wastage_records, s, &models::SyncFoodWastageRecord::notes,
            &models::SyncFoodWastageRecord::updated_at);
     }},
    {"platform reconciliation", "aggregator_reconciliations", "id", "status", "updated_at",
     [](const auto& held, auto& copy, const Sent& s) {
       take(copy.aggregator_reconciliations, held.aggregator_reconciliations, s,
            &models::SyncAggregatorReconciliation::status, &models::SyncAggregatorReconciliation::updated_at);
     }},
    // A result's one stamp is when it was made.
    {"reconciliation result", "aggregator_recon_results", "id", "resolution_notes", "created_at",
     [](const auto& held, auto& copy, const Sent& s) {
       take(copy.aggregator_recon_results, held.aggregator_recon_results, s,
            &models::SyncAggregatorReconResult::resolution_notes, &models::SyncAggregatorReconResult::created_at);
     }},
    // Of two copies of a notice as far on and as often tried, the one tried last.
    {"platform notice", "aggregator_events", "notice_id", "error_message", "last_attempt",
     [](const auto& held, auto& copy, const Sent& s) {
       take(copy.aggregator_events, held.aggregator_events, s, &models::SyncAggregatorEvent::error_message,
            &models::SyncAggregatorEvent::last_attempt);
     }},
};

}  // namespace tavolyn::sync::testing
