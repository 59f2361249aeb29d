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

namespace tavolyn::commands {

struct ApplicableHours {
  std::string start;
  std::string end;
};
constexpr auto json_record(std::type_identity<ApplicableHours>) {
  using namespace tavolyn::json;
  return record<ApplicableHours>("ApplicableHours",
      field("start", &ApplicableHours::start),
      field("end", &ApplicableHours::end));
}

struct ApplyBillDiscountInput {
  std::string discount_type;
  double discount_value = 0;
  std::optional<std::string> reason_id;
  std::optional<std::string> reason_text;
  std::optional<std::string> manager_pin;
};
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
constexpr auto json_record(std::type_identity<CompItemInput>) {
  using namespace tavolyn::json;
  return record<CompItemInput>("CompItemInput",
      field("reason", &CompItemInput::reason),
      field("managerPin", &CompItemInput::manager_pin));
}

struct CreateOfferRuleInput {
  std::string rule_type;
  std::optional<std::string> item_id;
  std::optional<std::string> category_id;
  std::optional<std::int32_t> min_quantity;
  std::optional<double> min_amount;
  std::optional<std::int32_t> rule_order;
};
constexpr auto json_record(std::type_identity<CreateOfferRuleInput>) {
  using namespace tavolyn::json;
  return record<CreateOfferRuleInput>("CreateOfferRuleInput",
      field("ruleType", &CreateOfferRuleInput::rule_type),
      field("itemId", &CreateOfferRuleInput::item_id),
      field("categoryId", &CreateOfferRuleInput::category_id),
      field("minQuantity", &CreateOfferRuleInput::min_quantity),
      field("minAmount", &CreateOfferRuleInput::min_amount),
      field("ruleOrder", &CreateOfferRuleInput::rule_order));
}

struct CreateOfferRewardInput {
  std::string reward_type;
  std::optional<std::string> item_id;
  std::optional<std::string> category_id;
  std::optional<std::string> discount_type;
  std::optional<double> discount_value;
  std::optional<std::int32_t> quantity;
  std::optional<std::string> apply_to;
};
constexpr auto json_record(std::type_identity<CreateOfferRewardInput>) {
  using namespace tavolyn::json;
  return record<CreateOfferRewardInput>("CreateOfferRewardInput",
      field("rewardType", &CreateOfferRewardInput::reward_type),
      field("itemId", &CreateOfferRewardInput::item_id),
      field("categoryId", &CreateOfferRewardInput::category_id),
      field("discountType", &CreateOfferRewardInput::discount_type),
      field("discountValue", &CreateOfferRewardInput::discount_value),
      field("quantity", &CreateOfferRewardInput::quantity),
      field("applyTo", &CreateOfferRewardInput::apply_to));
}

struct CreateOfferInput {
  std::string name;
  std::optional<std::string> description;
  std::string offer_type;
  std::optional<std::int32_t> priority;
  std::string valid_from;
  std::optional<std::string> valid_until;
  std::optional<std::vector<std::string>> applicable_days;
  std::optional<ApplicableHours> applicable_hours;
  std::optional<std::vector<std::string>> applicable_order_types;
  std::optional<double> min_order_amount;
  std::optional<double> max_discount_amount;
  std::optional<bool> new_customers_only;
  std::optional<std::int32_t> usage_limit;
  std::optional<std::int32_t> per_customer_limit;
  std::optional<bool> auto_apply;
  std::vector<CreateOfferRuleInput> rules;
  std::vector<CreateOfferRewardInput> rewards;
};
constexpr auto json_record(std::type_identity<CreateOfferInput>) {
  using namespace tavolyn::json;
  return record<CreateOfferInput>("CreateOfferInput",
      field("name", &CreateOfferInput::name),
      field("description", &CreateOfferInput::description),
      field("offerType", &CreateOfferInput::offer_type),
      field("priority", &CreateOfferInput::priority),
      field("validFrom", &CreateOfferInput::valid_from),
      field("validUntil", &CreateOfferInput::valid_until),
      field("applicableDays", &CreateOfferInput::applicable_days),
      field("applicableHours", &CreateOfferInput::applicable_hours),
      field("applicableOrderTypes", &CreateOfferInput::applicable_order_types),
      field("minOrderAmount", &CreateOfferInput::min_order_amount),
      field("maxDiscountAmount", &CreateOfferInput::max_discount_amount),
      field("newCustomersOnly", &CreateOfferInput::new_customers_only),
      field("usageLimit", &CreateOfferInput::usage_limit),
      field("perCustomerLimit", &CreateOfferInput::per_customer_limit),
      field("autoApply", &CreateOfferInput::auto_apply),
      field("rules", &CreateOfferInput::rules),
      field("rewards", &CreateOfferInput::rewards));
}

struct OfferEvaluationContext {
  std::string order_type;
  double subtotal = 0;
  std::optional<std::string> customer_phone;
  std::optional<bool> is_new_customer;
  bool has_manual_discount = false;
  bool has_coupon = false;
  bool has_item_discount = false;
};
constexpr auto json_record(std::type_identity<OfferEvaluationContext>) {
  using namespace tavolyn::json;
  return record<OfferEvaluationContext>("OfferEvaluationContext",
      field("orderType", &OfferEvaluationContext::order_type),
      field("subtotal", &OfferEvaluationContext::subtotal),
      field("customerPhone", &OfferEvaluationContext::customer_phone),
      field("isNewCustomer", &OfferEvaluationContext::is_new_customer).defaults_to(std::nullopt),
      field("hasManualDiscount", &OfferEvaluationContext::has_manual_discount),
      field("hasCoupon", &OfferEvaluationContext::has_coupon),
      field("hasItemDiscount", &OfferEvaluationContext::has_item_discount).defaults_to(false));
}

struct OfferFilter {
  std::optional<std::string> offer_type;
  std::optional<bool> is_active;
  std::optional<bool> include_expired;
};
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
constexpr auto json_record(std::type_identity<UpdateDiscountLimitsInput>) {
  using namespace tavolyn::json;
  return record<UpdateDiscountLimitsInput>("UpdateDiscountLimitsInput",
      field("maxDiscountPercent", &UpdateDiscountLimitsInput::max_discount_percent),
      field("maxDiscountAmount", &UpdateDiscountLimitsInput::max_discount_amount),
      field("discountApprovalThreshold", &UpdateDiscountLimitsInput::discount_approval_threshold));
}

struct UpdateOfferInput {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::int32_t> priority;
  std::optional<std::string> valid_from;
  std::optional<std::string> valid_until;
  std::optional<std::vector<std::string>> applicable_days;
  std::optional<ApplicableHours> applicable_hours;
  std::optional<std::vector<std::string>> applicable_order_types;
  std::optional<double> min_order_amount;
  std::optional<double> max_discount_amount;
  std::optional<bool> new_customers_only;
  std::optional<std::int32_t> usage_limit;
  std::optional<std::int32_t> per_customer_limit;
  std::optional<bool> auto_apply;
  std::optional<bool> is_active;
};
constexpr auto json_record(std::type_identity<UpdateOfferInput>) {
  using namespace tavolyn::json;
  return record<UpdateOfferInput>("UpdateOfferInput",
      field("name", &UpdateOfferInput::name),
      field("description", &UpdateOfferInput::description),
      field("priority", &UpdateOfferInput::priority),
      field("validFrom", &UpdateOfferInput::valid_from),
      field("validUntil", &UpdateOfferInput::valid_until),
      field("applicableDays", &UpdateOfferInput::applicable_days),
      field("applicableHours", &UpdateOfferInput::applicable_hours),
      field("applicableOrderTypes", &UpdateOfferInput::applicable_order_types),
      field("minOrderAmount", &UpdateOfferInput::min_order_amount),
      field("maxDiscountAmount", &UpdateOfferInput::max_discount_amount),
      field("newCustomersOnly", &UpdateOfferInput::new_customers_only),
      field("usageLimit", &UpdateOfferInput::usage_limit),
      field("perCustomerLimit", &UpdateOfferInput::per_customer_limit),
      field("autoApply", &UpdateOfferInput::auto_apply),
      field("isActive", &UpdateOfferInput::is_active));
}

// Parameters, in the order in which they are read.

struct ApplyBillDiscountArgs {
  ApplyBillDiscountInput input;
  static constexpr auto kParams = std::tuple{param("input", &ApplyBillDiscountArgs::input)};
};

struct ApplyCouponArgs {
  ApplyCouponInput input;
  static constexpr auto kParams = std::tuple{param("input", &ApplyCouponArgs::input)};
};

struct ApplyItemDiscountArgs {
  ApplyItemDiscountInput input;
  static constexpr auto kParams = std::tuple{param("input", &ApplyItemDiscountArgs::input)};
};

struct CompItemArgs {
  CompItemInput input;
  static constexpr auto kParams = std::tuple{param("input", &CompItemArgs::input)};
};

struct CreateOfferArgs {
  CreateOfferInput input;
  static constexpr auto kParams = std::tuple{param("input", &CreateOfferArgs::input)};
};

struct GetApplicableOffersArgs {
  OfferEvaluationContext context;
  std::vector<CartItemForEvaluation> items;
  static constexpr auto kParams = std::tuple{param("context", &GetApplicableOffersArgs::context), param("items", &GetApplicableOffersArgs::items)};
};

struct GetOffersArgs {
  std::optional<OfferFilter> filter;
  static constexpr auto kParams = std::tuple{param("filter", &GetOffersArgs::filter)};
};

struct UpdateDiscountLimitsArgs {
  UpdateDiscountLimitsInput input;
  static constexpr auto kParams = std::tuple{param("input", &UpdateDiscountLimitsArgs::input)};
};

struct UpdateOfferArgs {
  UpdateOfferInput input;
  static constexpr auto kParams = std::tuple{param("input", &UpdateOfferArgs::input)};
};

}  // namespace tavolyn::commands
