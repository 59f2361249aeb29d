/*
 * Declares the loyalty ledger row, the settings and the results of loyalty commands, each as a
 * plain struct with a `json_record` overload that lists its keys. The two ledger forms and the
 * settings also bind columns, so they can be read from rows; the command results bind none and are
 * filled in by code. Both ledger forms take their fields from one shared helper, so a key changed
 * there changes in both. Some results nest other structs of this header, whose own records then
 * decide how the nested part looks.
 */
#pragma once
// Loyalty: the ledger row of `loyalty_transactions` and the results of the
// loyalty commands.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::models {

// The ledger row as the loyalty commands return it.
struct LoyaltyTransaction {
  std::string id;
  std::string customer_id;
  std::string transaction_type;  // "earn", "redeem", "expire", "reversal" or "restore"
  std::int32_t points = 0;       // signed change of the balance
  // The balance once this row is booked, so the balance before it is `balance_after - points`: a
  // row with points -30 and balance_after 70 started from 100.
  std::int32_t balance_after = 0;
  std::optional<std::string> order_id;
  std::optional<std::string> description;
  std::optional<std::string> created_by;
  std::string created_at;
};

// The whole row, as the full-sync bundle carries it: with `referenceId`,
// which keeps expiries, reversals and restorations from booking twice.
struct SyncLoyaltyTransaction : LoyaltyTransaction {
  // Exists in the derived struct alone: copying a sync row into a plain LoyaltyTransaction slices
  // it off, and with it the guard against double booking.
  std::optional<std::string> reference_id;
};

namespace detail {
// The two forms share their keys; the bundle's form adds `referenceId`
// after `orderId`.
template <class T, class... Reference>
constexpr auto loyalty_ledger(std::string_view name, Reference... reference) {
  using namespace json;
  using L = LoyaltyTransaction;
  // `T` may be the ledger struct or one derived from it; the member pointers name the base, and
  // the record is declared for `T`. An empty `reference` pack expands to nothing and gives nine
  // fields. With one extra field there are ten, and the extra one comes seventh, between `orderId`
  // and `description`.
  return record<T>(name,
      field("id", &L::id).column("id"),
      field("customerId", &L::customer_id).column("customer_id"),
      field("transactionType", &L::transaction_type).column("transaction_type"),
      field("points", &L::points).column("points"),
      field("balanceAfter", &L::balance_after).column("balance_after"),
      field("orderId", &L::order_id).column("order_id"),
      reference...,
      field("description", &L::description).column("description"),
      field("createdBy", &L::created_by).column("created_by"),
      field("createdAt", &L::created_at).column("created_at"));
}
}  // namespace detail

template <class = void>
constexpr auto json_record(std::type_identity<LoyaltyTransaction>) {
  return detail::loyalty_ledger<LoyaltyTransaction>("LoyaltyTransaction");
}

// Needs an overload of its own despite the inheritance: `std::type_identity` of the derived struct
// does not convert to that of its base, so the plain ledger record would never be picked for it.
template <class = void>
constexpr auto json_record(std::type_identity<SyncLoyaltyTransaction>) {
  // The extra field takes its member pointer from the derived struct, since the base that the
  // helper works with has no such member.
  return detail::loyalty_ledger<SyncLoyaltyTransaction>(
      "SyncLoyaltyTransaction", json::field("referenceId", &SyncLoyaltyTransaction::reference_id).column("reference_id"));
}

// The five loyalty columns of the settings row.
struct LoyaltySettings {
  // Off by default, so settings built without a row leave the programme disabled even though the
  // rates below already hold usable values.
  bool loyalty_enabled = false;
  double points_per_rupee = 0.1;
  double redemption_rate = 0.1;
  // Held in percent, so the default 50.0 stands for one half; a fraction such as 0.5 would mean
  // half of one percent.
  double max_redemption_percent = 50.0;
  std::int32_t points_expiry_months = 12;  // 0 switches expiry off
};

template <class = void>
constexpr auto json_record(std::type_identity<LoyaltySettings>) {
  using namespace json;
  using T = LoyaltySettings;
  return record<T>("LoyaltySettings",
      field("loyaltyEnabled", &T::loyalty_enabled).column("loyalty_enabled"),
      field("pointsPerRupee", &T::points_per_rupee).column("points_per_rupee"),
      field("redemptionRate", &T::redemption_rate).column("redemption_rate"),
      field("maxRedemptionPercent", &T::max_redemption_percent).column("max_redemption_percent"),
      field("pointsExpiryMonths", &T::points_expiry_months).column("points_expiry_months"));
}

// A customer's standing in the programme, with the current tier, the next one and the latest
// ledger rows in one object.
struct CustomerLoyalty {
  std::string customer_id;
  std::int32_t points = 0;
  std::string tier_id;  // "tier_bronze" when no tier row matches
  std::string tier_name;
  double multiplier = 1.0;
  double lifetime_spent = 0;
  // The three next-tier members belong together: set all of them or none, because a reader that
  // finds the name may expect the threshold and the amount as well.
  std::optional<std::string> next_tier_name;  // all three absent in the highest tier
  std::optional<double> next_tier_threshold;
  std::optional<double> amount_to_next_tier;
  // Uses the plain ledger form, so `referenceId` does not appear in these entries.
  std::vector<LoyaltyTransaction> recent_transactions;  // ten newest, newest first
};

template <class = void>
constexpr auto json_record(std::type_identity<CustomerLoyalty>) {
  using namespace json;
  using T = CustomerLoyalty;
  return record<T>("CustomerLoyalty",
      field("customerId", &T::customer_id),
      field("points", &T::points),
      field("tierId", &T::tier_id),
      field("tierName", &T::tier_name),
      field("multiplier", &T::multiplier),
      field("lifetimeSpent", &T::lifetime_spent),
      field("nextTierName", &T::next_tier_name),
      field("nextTierThreshold", &T::next_tier_threshold),
      field("amountToNextTier", &T::amount_to_next_tier),
      field("recentTransactions", &T::recent_transactions));
}

struct PointsPreview {
  std::string order_id;
  std::int32_t base_points = 0;
  // Starts at 1.0, the factor that leaves points unchanged, so a preview without a tier bonus
  // needs no special value here.
  double multiplier = 1.0;
  std::int32_t bonus_points = 0;
  std::int32_t total_points = 0;
  std::string tier_name;
};

template <class = void>
constexpr auto json_record(std::type_identity<PointsPreview>) {
  using namespace json;
  using T = PointsPreview;
  return record<T>("PointsPreview",
      field("orderId", &T::order_id),
      field("basePoints", &T::base_points),
      field("multiplier", &T::multiplier),
      field("bonusPoints", &T::bonus_points),
      field("totalPoints", &T::total_points),
      field("tierName", &T::tier_name));
}

// One customer's expiry; at most one of the two flags is true.
struct CustomerPointsExpiry {
  std::string customer_id;
  std::int32_t points_expired = 0;
  // Both flags may be false together, but setting one requires the other to stay false. They are
  // separate keys, so a reader can tell the two cases apart even when `points_expired` is 0 in
  // both.
  bool already_expired = false;
  bool expiry_skipped = false;
};

template <class = void>
constexpr auto json_record(std::type_identity<CustomerPointsExpiry>) {
  using namespace json;
  using T = CustomerPointsExpiry;
  return record<T>("CustomerPointsExpiry",
      field("customerId", &T::customer_id),
      field("pointsExpired", &T::points_expired),
      field("alreadyExpired", &T::already_expired),
      field("expirySkipped", &T::expiry_skipped));
}

struct PointsExpiryResult {
  std::int32_t customers_processed = 0;
  std::int32_t customers_expired = 0;
  std::int32_t customers_skipped = 0;
  std::int32_t total_points_expired = 0;
  // Carries the per-customer entries behind the counters above. The struct does not tie the two
  // together, so code that appends an entry must also update the counters that apply to it.
  std::vector<CustomerPointsExpiry> results;
};

template <class = void>
constexpr auto json_record(std::type_identity<PointsExpiryResult>) {
  using namespace json;
  using T = PointsExpiryResult;
  return record<T>("PointsExpiryResult",
      field("customersProcessed", &T::customers_processed),
      field("customersExpired", &T::customers_expired),
      field("customersSkipped", &T::customers_skipped),
      field("totalPointsExpired", &T::total_points_expired),
      field("results", &T::results));
}

struct RedemptionEligibility {
  // A default-constructed value is a refusal with zero points and no discount, so code has to set
  // eligibility explicitly. The reason starts absent as well and must be filled in by whoever
  // refuses.
  bool eligible = false;
  std::int32_t available_points = 0;
  std::int32_t max_redeemable_points = 0;
  std::int32_t actual_points_to_redeem = 0;
  double discount_amount = 0;
  std::optional<std::string> reason;  // absent when eligible
};

template <class = void>
constexpr auto json_record(std::type_identity<RedemptionEligibility>) {
  using namespace json;
  using T = RedemptionEligibility;
  return record<T>("RedemptionEligibility",
      field("eligible", &T::eligible),
      field("availablePoints", &T::available_points),
      field("maxRedeemablePoints", &T::max_redeemable_points),
      field("actualPointsToRedeem", &T::actual_points_to_redeem),
      field("discountAmount", &T::discount_amount),
      field("reason", &T::reason));
}

// Tallies of one reconciliation run. All of them start at zero, so a run can count upwards from a
// default-constructed value; points taken back and points given back are kept apart instead of
// being netted.
struct LoyaltyReversalReconciliation {
  std::int32_t orders_checked = 0;
  std::int32_t orders_reconciled = 0;
  std::int32_t orders_failed = 0;
  std::int32_t total_points_reversed = 0;
  std::int32_t total_points_restored = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<LoyaltyReversalReconciliation>) {
  using namespace json;
  using T = LoyaltyReversalReconciliation;
  return record<T>("LoyaltyReversalReconciliation",
      field("ordersChecked", &T::orders_checked),
      field("ordersReconciled", &T::orders_reconciled),
      field("ordersFailed", &T::orders_failed),
      field("totalPointsReversed", &T::total_points_reversed),
      field("totalPointsRestored", &T::total_points_restored));
}

// A change of a customer's tier made when a payment settles an order (up or
// down, despite the name): the stored tier before, the new tier's name and
// its points multiplier.
struct LoyaltyTierUpgrade {
  std::string customer_id;
  std::string old_tier;
  std::string new_tier;
  double new_multiplier = 1.0;
};

template <class = void>
constexpr auto json_record(std::type_identity<LoyaltyTierUpgrade>) {
  using namespace json;
  using T = LoyaltyTierUpgrade;
  // The keys say old and new without a direction, so a reader has to compare the tiers to tell a
  // rise from a drop.
  return record<T>("LoyaltyTierUpgrade",
      field("customerId", &T::customer_id),
      field("oldTier", &T::old_tier),
      field("newTier", &T::new_tier),
      field("newMultiplier", &T::new_multiplier));
}

}  // namespace tavolyn::models
