#pragma once
// What the payment that covers an order's grand total does to the order:
// its ready and served tickets completed, the order "completed" (or "paid"
// while a ticket or an item is still open) and unlocked, its table freed
// whatever the kitchen still has to send (records/table_state.hpp's
// free_tables_of_paid_order, the one rule of every payment's door), the
// customer's statistics, points and tier, the offer's use and the day's
// token number.
//
// Runs on the payment's locked connection inside its open transaction. The
// order, ticket and table steps and the re-check of the order's offer and
// coupon are mandatory: their failure fails the payment (the caller rolls
// everything back). The loyalty, offer-use and token steps each run in a
// savepoint of their own; a failure there is rolled back alone and logged
// with " (payment still valid)", and the payment stands.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/kit/services.hpp"
#include "commands/kots/kot_workflow.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/customers/loyalty.hpp"
#include "records/table_state.hpp"

namespace tavolyn::payments {

struct OrderToSettle {
  std::string id;
  std::string order_type;
  std::optional<std::string> table_number;
  std::optional<std::string> customer_id;
  double grand_total = 0;
};

struct Settlement {
  bool fully_paid = false;
  std::vector<commands::FreedTable> freed_tables;  // logged once committed; the change log carries them
  std::optional<std::int32_t> points_earned;  // only when more than 0
  std::optional<models::LoyaltyTierUpgrade> tier_change;
  std::optional<std::int32_t> token_number;
  // The tickets the payment completed, as they were: the pass and the
  // kitchen's screens are told once committed.
  std::vector<kots::KotRef> completed_kots;
};

inline constexpr const char* kOfferLapsedText =
    "The applied offer is no longer valid (expired, inactive, or usage limit reached). Please remove the offer "
    "from the order and retry payment.";

// `recorded_at` is the payment's time of recording (local RFC 3339 text);
// `now` the same instant, for the local date and the business date.
Result<Settlement> settle_order_on_full_payment(db::Connection& conn, const commands::Services& services,
                                                const OrderToSettle& order,
                                                const std::optional<std::string>& cashier_id,
                                                const std::string& recorded_at);

}  // namespace tavolyn::payments
