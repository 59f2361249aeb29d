#pragma once
// What the order commands need of offers (through commands/kit/order_hooks.hpp):
// the re-check of an order's offer after its lines changed, and the giving
// back of an order's recorded offer use.
//
// All run on the caller's connection, under the caller's lock and inside the
// caller's transaction where there is one, so their writes commit or roll back
// with the caller's change. Writes stamp `updated_at` with the database's own
// `datetime('now')` (UTC).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/offers/offers_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/offers/offer.hpp"

namespace tavolyn::offers {

using commands::CartItemForEvaluation;
using models::OfferRule;

inline constexpr const char* kCompletedPaymentText =
    "Cannot change discount after payment has been received. Cancel existing payments first.";

// Refuses an order with a payment whose status is 'completed' with
// kCompletedPaymentText. A count that cannot be read counts as none: the
// change passes.
Status ensure_no_completed_payments(db::Connection& conn, std::string_view order_id);

// The 22 columns of an `Offer`, for "SELECT " + kOfferColumns + " FROM offers
// ...": the flags read true only for exactly 1.
#define TAVOLYN_OFFER_COLUMNS                                                                                     \
  "id, name, description, offer_type, (is_active = 1) AS is_active, priority, valid_from, valid_until, "         \
  "applicable_days, applicable_hours, applicable_order_types, min_order_amount, max_discount_amount, "           \
  "(new_customers_only = 1) AS new_customers_only, usage_limit, usage_count, per_customer_limit, "               \
  "(auto_apply = 1) AS auto_apply, created_by, terminal_id, created_at, updated_at"
inline constexpr const char* kOfferColumns = TAVOLYN_OFFER_COLUMNS;

// An offer's rules in ascending `rule_order`, with the names of their item
// and category; or the database's text.
Result<std::vector<OfferRule>> load_offer_rules(db::Connection& conn, std::string_view offer_id);

// An offer's rewards in stored order, with the names of their item and
// category (a NULL `apply_to` reads as "all"); or the database's text.
Result<std::vector<models::OfferReward>> load_offer_rewards(db::Connection& conn, std::string_view offer_id);

// The order's lines whose menu item exists, as the offer rules see them; or
// the database's text.
Result<std::vector<CartItemForEvaluation>> load_order_cart_items(db::Connection& conn, std::string_view order_id);

// Whether the lines meet every rule, and the ids of the lines the rules
// concern (sorted, without duplicates; empty when not met or without rules).
// Pure.
std::pair<bool, std::vector<std::string>> offer_rules_satisfied(const std::vector<OfferRule>& rules,
                                                                 const std::vector<CartItemForEvaluation>& items,
                                                                 double subtotal);

// After an order's lines changed: clears the order's offer (and its
// `order_offers` row) when the lines no longer meet its rules; true when it
// cleared one. The caller recalculates the totals afterwards. Errors:
// "Order not found: " + the database's text, the loaders' texts,
// "Failed to clear invalidated offer: " / "Failed to remove offer record: " +
// the database's text.
Result<bool> revalidate_order_offer(db::Connection& conn, std::string_view order_id);

// Records the order's use of its offer once, when the order carries an offer
// with a discount above 0: an `offer_usages` row and the offer's
// `usage_count` raised by one; true when recorded now. An offer deleted since
// it was applied is skipped with a warning. Errors: "Order not found: ",
// "Failed to record usage: ", "Failed to update usage count: " + the
// database's text.
Result<bool> record_offer_usage_for_order(db::Connection& conn, std::string_view order_id);

// Deletes the order's recorded offer uses and lowers the offer's
// `usage_count` by one (not below 0); true when there was a use. Errors:
// "Failed to delete offer usage: " / "Failed to decrement usage count: " +
// the database's text.
Result<bool> release_offer_usages(db::Connection& conn, std::string_view order_id);

}  // namespace tavolyn::offers
