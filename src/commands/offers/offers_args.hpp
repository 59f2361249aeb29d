#pragma once
// Argument records of the commands of Offers and discounts, and the parameters
// of those commands that take them. Each record is declared once; its object
// and array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/kit/params.hpp"
#include "json/record.hpp"
#include "models/offers/offer.hpp"

namespace tavolyn::commands {

using models::ApplicableHours;

struct ApplyBillDiscountInput {
  std::string discount_type;
  double discount_value = 0;
  std::optional<std::string> reason_id;
  std::optional<std::string> reason_text;
  std::optional<std::string> manager_pin;
};
template <class = void>
constexpr auto json_record(std::type_identity<ApplyBillDiscountInput>) {
  using namespace tavolyn::json;
  return record<ApplyBillDiscountInput>("ApplyBillDiscountInput",
      field("discountType", &ApplyBillDiscountInput::discount_type),
      field("discountValue", &ApplyBillDiscountInput::discount_value),
      field("reasonId", &ApplyBillDiscountInput::reason_id),
      field("reasonText", &ApplyBillDiscountInput::reason_text),
      field("managerPin", &ApplyBillDiscountInput::manager_pin));
}

struct ApplyCouponInput {
  std::string coupon_code;
  std::optional<std::string> customer_phone;
};
template <class = void>
constexpr auto json_record(std::type_identity<ApplyCouponInput>) {
  using namespace tavolyn::json;
  return record<ApplyCouponInput>("ApplyCouponInput",
      field("couponCode", &ApplyCouponInput::coupon_code),
      field("customerPhone", &ApplyCouponInput::customer_phone));
}

struct ApplyItemDiscountInput {
  std::string discount_type;
  double discount_value = 0;
  std::string reason_id;
  std::optional<std::string> reason_text;
  std::optional<std::string> manager_pin;
};
template <class = void>
constexpr auto json_record(std::type_identity<ApplyItemDiscountInput>) {
  using namespace tavolyn::json;
  return record<ApplyItemDiscountInput>("ApplyItemDiscountInput",
      field("discountType", &ApplyItemDiscountInput::discount_type),
      field("discountValue", &ApplyItemDiscountInput::discount_value),
      field("reasonId", &ApplyItemDiscountInput::reason_id),
      field("reasonText", &ApplyItemDiscountInput::reason_text),
      field("managerPin", &ApplyItemDiscountInput::manager_pin));
}

struct CartItemForEvaluation {
  std::string order_item_id;
  std::string item_id;
  std::string category_id;
  std::int32_t quantity = 0;
  double unit_price = 0;
  double total_price = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<CartItemForEvaluation>) {
  using namespace tavolyn::json;
  return record<CartItemForEvaluation>("CartItemForEvaluation",
      field("orderItemId", &CartItemForEvaluation::order_item_id),
      field("itemId", &CartItemForEvaluation::item_id),
      field("categoryId", &CartItemForEvaluation::category_id),
      field("quantity", &CartItemForEvaluation::quantity),
      field("unitPrice", &CartItemForEvaluation::unit_price),
      field("totalPrice", &CartItemForEvaluation::total_price));
}

struct CompItemInput {
  std::string reason;
  std::optional<std::string> manager_pin;
};
template <class = void>
constexpr auto json_record(std::type_identity<CompItemInput>) {
  using namespace tavolyn::json;
  return record<CompItemInput>("CompItemInput",
      field("reason", &CompItemInput::reason),
      field("managerPin", &CompItemInput::manager_pin));
}

using models::CreateOfferRuleInput;

using models::CreateOfferRewardInput;

using models::CreateOfferInput;

using models::OfferEvaluationContext;

struct OfferFilter {
  std::optional<std::string> offer_type;
  std::optional<bool> is_active;
  std::optional<bool> include_expired;
};
template <class = void>
constexpr auto json_record(std::type_identity<OfferFilter>) {
  using namespace tavolyn::json;
  return record<OfferFilter>("OfferFilter",
      field("offerType", &OfferFilter::offer_type),
      field("isActive", &OfferFilter::is_active),
      field("includeExpired", &OfferFilter::include_expired));
}

struct UpdateDiscountLimitsInput {
  std::optional<double> max_discount_percent;
  std::optional<double> max_discount_amount;
  std::optional<double> discount_approval_threshold;
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateDiscountLimitsInput>) {
  using namespace tavolyn::json;
  return record<UpdateDiscountLimitsInput>("UpdateDiscountLimitsInput",
      field("maxDiscountPercent", &UpdateDiscountLimitsInput::max_discount_percent),
      field("maxDiscountAmount", &UpdateDiscountLimitsInput::max_discount_amount),
      field("discountApprovalThreshold", &UpdateDiscountLimitsInput::discount_approval_threshold));
}

using models::UpdateOfferInput;

// Parameters, in the order in which they are read.

struct CreateOfferArgs {
  std::string token;
  CreateOfferInput input;
  static constexpr auto kParams =
      std::tuple{param("token", &CreateOfferArgs::token), param("input", &CreateOfferArgs::input)};
};

// `get_offer` and `delete_offer`.
struct OfferIdArgs {
  std::string token;
  std::string offer_id;
  static constexpr auto kParams =
      std::tuple{param("token", &OfferIdArgs::token), param("offerId", &OfferIdArgs::offer_id)};
};

// `remove_offer` and `record_offer_usage`.
struct OfferOrderArgs {
  std::string token;
  std::string order_id;
  static constexpr auto kParams =
      std::tuple{param("token", &OfferOrderArgs::token), param("orderId", &OfferOrderArgs::order_id)};
};

struct ApplyOfferArgs {
  std::string token;
  std::string order_id;
  std::string offer_id;
  static constexpr auto kParams =
      std::tuple{param("token", &ApplyOfferArgs::token), param("orderId", &ApplyOfferArgs::order_id),
                 param("offerId", &ApplyOfferArgs::offer_id)};
};

struct GetApplicableOffersArgs {
  std::string token;
  OfferEvaluationContext context;
  std::vector<CartItemForEvaluation> items;
  static constexpr auto kParams = std::tuple{param("token", &GetApplicableOffersArgs::token),
                                             param("context", &GetApplicableOffersArgs::context),
                                             param("items", &GetApplicableOffersArgs::items)};
};

struct GetOffersArgs {
  std::string token;
  std::optional<OfferFilter> filter;
  static constexpr auto kParams =
      std::tuple{param("token", &GetOffersArgs::token), param("filter", &GetOffersArgs::filter)};
};

struct UpdateOfferArgs {
  std::string token;
  std::string offer_id;
  UpdateOfferInput input;
  static constexpr auto kParams = std::tuple{param("token", &UpdateOfferArgs::token),
                                             param("offerId", &UpdateOfferArgs::offer_id),
                                             param("input", &UpdateOfferArgs::input)};
};

}  // namespace tavolyn::commands
