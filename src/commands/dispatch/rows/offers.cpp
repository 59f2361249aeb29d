// The command table's rows of offers and discounts.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/coupons/commands.hpp"
#include "commands/discounts/commands.hpp"
#include "commands/kit/handlers.hpp"
#include "commands/offers/commands.hpp"
#include "commands/offers/offers_args.hpp"

namespace tavolyn::commands::rows {
namespace {

// Combines twenty-two commands from the coupons, discounts and offers namespaces. Opposite
// commands share a mode: applying and removing a bill discount, a coupon or an offer is
// Mode::task, while applying and removing an item discount, or comp_item and uncomp_item, is
// Mode::sync. Change the two halves of such a pair together. Argument types are shared too:
// DiscountOrderArgs serves remove_bill_discount and remove_coupon, and OfferOrderArgs serves
// record_offer_usage and remove_offer, so a new field in either reaches both commands.
constexpr CommandRow kRows[] = {
    // 20 Offers and discounts
    command<ApplyBillDiscountArgs, &discounts::apply_bill_discount_command>("apply_bill_discount", 20, Mode::task),
    command<ApplyCouponArgs, &coupons::apply_coupon_command>("apply_coupon", 20, Mode::task),
    command<ApplyItemDiscountArgs, &discounts::apply_item_discount_command>("apply_item_discount", 20, Mode::sync),
    command<ApplyOfferArgs, &offers::apply_offer_command>("apply_offer", 20, Mode::task),
    command<CheckDiscountApprovalArgs, &discounts::check_discount_approval_required_command>("check_discount_approval_required", 20, Mode::sync),
    command<CompItemArgs, &discounts::comp_item_command>("comp_item", 20, Mode::sync),
    command<CreateOfferArgs, &offers::create_offer_command>("create_offer", 20, Mode::sync),
    command<OfferIdArgs, &offers::delete_offer_command>("delete_offer", 20, Mode::sync),
    command<GetApplicableOffersArgs, &offers::get_applicable_offers_command>("get_applicable_offers", 20, Mode::sync),
    command<DiscountTokenArgs, &discounts::get_discount_limits_command>("get_discount_limits", 20, Mode::sync),
    command<DiscountTokenArgs, &discounts::get_discount_reasons_command>("get_discount_reasons", 20, Mode::sync),
    command<OfferIdArgs, &offers::get_offer_command>("get_offer", 20, Mode::sync),
    command<GetOffersArgs, &offers::get_offers_command>("get_offers", 20, Mode::sync),
    command<OfferOrderArgs, &offers::record_offer_usage_command>("record_offer_usage", 20, Mode::sync),
    command<DiscountOrderArgs, &discounts::remove_bill_discount_command>("remove_bill_discount", 20, Mode::task),
    command<DiscountOrderArgs, &coupons::remove_coupon_command>("remove_coupon", 20, Mode::task),
    command<OrderItemArgs, &discounts::remove_item_discount_command>("remove_item_discount", 20, Mode::sync),
    command<OfferOrderArgs, &offers::remove_offer_command>("remove_offer", 20, Mode::task),
    command<OrderItemArgs, &discounts::uncomp_item_command>("uncomp_item", 20, Mode::sync),
    command<UpdateDiscountLimitsArgs, &discounts::update_discount_limits_command>("update_discount_limits", 20, Mode::sync),
    command<UpdateOfferArgs, &offers::update_offer_command>("update_offer", 20, Mode::sync),
    command<ValidateCouponArgs, &coupons::validate_coupon_command>("validate_coupon", 20, Mode::sync),
};

}  // namespace

// Rows come back in the order of the array, which is alphabetical by command name. Keeping new
// entries in that order makes a duplicate name easy to spot, since nothing in this file checks for
// one.
std::span<const CommandRow> offers() { return kRows; }

}  // namespace tavolyn::commands::rows
