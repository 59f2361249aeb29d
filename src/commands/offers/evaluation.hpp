#pragma once
// Which active offers a cart qualifies for, and what each saves.
//
// Everything here reads; nothing writes. The functions that take a
// connection run on the caller's connection under the caller's lock (and
// inside its transaction, where it has one); the others are pure.
//
// Money is rounded to 2 decimals with halves away from zero (0.625 -> 0.63).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/offers/offers_args.hpp"
#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"
#include "models/offers/offer.hpp"

namespace tavolyn::offers {

using commands::CartItemForEvaluation;
using models::ApplicableOffer;
using models::Offer;
using models::OfferEvaluationContext;
using models::OfferReward;

// Rounds an amount to 2 decimals, halves away from zero.
double round_money(double amount);

// What the rewards are worth on the cart: the rewards' values summed, capped
// at `max_discount_amount` when given (a sum that is not a number becomes the
// cap), then rounded. A reward whose needed item, category, discount type or
// value is missing, or whose type is unknown, is worth 0.
double compute_offer_discount(const std::vector<OfferReward>& rewards, const std::vector<CartItemForEvaluation>& items,
                              double subtotal, std::optional<double> max_discount_amount);

// Whether `phone` has no completed order: empty without a phone; a count that
// cannot be read counts as a first-time customer.
std::optional<bool> is_first_time_customer(db::Connection& conn, const std::optional<std::string>& phone);

// The label of an offer the cart qualifies for ("Combo Deal: Lunch - Save
// 200.00"); the amount has two decimals and no currency sign.
std::string offer_label(const Offer& offer, double discount);

// The local moment an evaluation is made at.
struct EvaluationMoment {
  std::string date;     // "%Y-%m-%d"
  std::string time;     // "%H:%M"
  std::string weekday;  // "monday" ... "sunday"
};
EvaluationMoment evaluation_moment(SystemTime now);

// The active offers valid today that the cart qualifies for, best saving
// first (ties keep descending priority). Errors: the database's text for the
// offer query or an offer's rules or rewards; no partial list. Unreadable
// restriction texts restrict nothing.
Result<std::vector<ApplicableOffer>> get_applicable_offers_for_cart(db::Connection& conn, const EvaluationMoment& at,
                                                                    const OfferEvaluationContext& context,
                                                                    const std::vector<CartItemForEvaluation>& items);

}  // namespace tavolyn::offers
