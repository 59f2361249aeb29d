#pragma once
// The operations of offers: keeping the restaurant's offers, evaluating a
// cart, putting one offer on an order and taking it off, and recording its
// use.
//
// Each takes the connection locked by its command (commands/kit/run.hpp) and
// the signed-in Actor; none appends to the audit chain. Errors are the texts
// the front end shows. The order-level operations (apply_offer,
// remove_offer) run their writes in one transaction that also recalculates
// the order's totals; after the commit they read the order back and, only
// when that read succeeds, announce one `order_updated` sync message with
// changed field "offer". A failed read-back leaves the change committed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/offers/offers_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/offers/offer.hpp"
#include "models/orders/order.hpp"

namespace tavolyn::offers {

using commands::Actor;
using commands::Services;
using models::ApplicableOffer;
using models::OfferDetail;
using models::Order;

inline constexpr std::size_t kOfferNameMax = 100;         // code points
inline constexpr std::size_t kOfferDescriptionMax = 500;  // code points

// One offer with its rules and rewards. "Offer not found: " + the
// database's text ("Query returned no rows" for an unknown id); a loader's
// failure unchanged.
Result<OfferDetail> load_offer_detail(db::Connection& conn, std::string_view offer_id);

// The offers by descending priority, newest first among equals. Without a
// filter, or unless `includeExpired` is true, offers whose `valid_until` lies
// before today's UTC date are left out. Errors: the database's text alone.
Result<std::vector<OfferDetail>> get_offers(db::Connection& conn, const Services& services, const Actor& actor,
                                            const std::optional<commands::OfferFilter>& filter);
Result<OfferDetail> get_offer(db::Connection& conn, const Services& services, const Actor& actor,
                              std::string_view offer_id);

// Checks, in order: "Name exceeds maximum length of 100 characters",
// "Description exceeds maximum length of 500 characters", "Invalid offer
// type: X", "At least one rule is required", "At least one reward is
// required", "Invalid rule type: X", "Invalid reward type: X". Then writes
// the offer, its rules and rewards in one transaction ("Failed to start
// transaction: ", "Failed to create offer: ", "Failed to create rule: ",
// "Failed to create reward: ", "Failed to commit: " + cause) and returns what
// it wrote. A rule without `minQuantity` is stored with 1, so that a "buy_item"
// or "buy_category" rule always needs its item or category in the cart.
Result<OfferDetail> create_offer(db::Connection& conn, const Services& services, const Actor& actor,
                                 const models::CreateOfferInput& input);

// "Offer not found" before any check of the input; the length checks of
// create_offer; "Failed to update offer: " + cause. Fields not given keep
// their column (and with none given, `updated_at` too).
Result<OfferDetail> update_offer(db::Connection& conn, const Services& services, const Actor& actor,
                                 std::string_view offer_id, const models::UpdateOfferInput& input);

// Removes the offer with its rules, rewards, usage rows and order-offer rows
// in one transaction ("Failed to delete rules: " ... "Failed to delete
// offer: " + cause), or "Offer not found" with nothing removed. Orders keep
// their `offer_id` and offer discount.
Status delete_offer(db::Connection& conn, const Services& services, const Actor& actor, std::string_view offer_id);

// The evaluation of the cart at this terminal's local time (evaluation.hpp).
Result<std::vector<ApplicableOffer>> get_applicable_offers(db::Connection& conn, const Services& services,
                                                           const Actor& actor,
                                                           const models::OfferEvaluationContext& context,
                                                           const std::vector<commands::CartItemForEvaluation>& items);

// The order as the order-level offer and discount commands return it: the
// 45 columns they read, every other field empty. NULL amounts, charges
// included, read as 0. "Order not found: " + the database's text.
Result<Order> read_back_order(db::Connection& conn, std::string_view order_id);

// Puts the offer on the order. Refusals in this order: the completed-payment
// and partially-paid guards, load_offer_detail's text, "Offer is not
// active", "Order not found: " + cause, "Order already has an offer applied.
// Remove it before applying another.", "Some items have individual
// discounts. Remove item discounts before applying an offer.", "Phone number
// is required to apply first-time customer offers", "This offer is only
// available for first-time customers", "Order does not meet offer
// requirements", "No discount applicable". Then writes the order's offer,
// recalculates the totals and inserts the `order_offers` row ("Failed to
// start transaction: ", "Failed to apply offer: ", "Failed to record offer
// usage: ", "Failed to commit: " + cause).
Result<Order> apply_offer(db::Connection& conn, const Services& services, const Actor& actor,
                          std::string_view order_id, std::string_view offer_id);

// Takes the order's offer off (an order without one is recalculated and
// returned). Guarded like apply_offer, so that what is owed cannot rise
// after money was taken. "Order not found: ", "Failed to start
// transaction: ", "Failed to remove offer: ", "Failed to remove offer
// record: ", "Failed to commit: " + cause.
Result<Order> remove_offer(db::Connection& conn, const Services& services, const Actor& actor,
                           std::string_view order_id);

// record_offer_usage_for_order (order_offer.hpp) on request, in a
// transaction of its own so that the row and the count go together.
Result<bool> record_offer_usage(db::Connection& conn, const Services& services, const Actor& actor,
                                std::string_view order_id);

}  // namespace tavolyn::offers
