#pragma once
// Coupons and manual discounts: the rows of `coupons` and
// `discount_reasons`, the answer to a coupon check, and the discount limits
// of the settings row.

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"

namespace tavolyn::models {

// One row of `coupons`, all its columns in table order.
struct Coupon {
  std::string id;
  std::string code;  // unique; looked up without regard to case
  std::optional<std::string> description;
  std::string discount_type;  // "percentage": a percentage of the order; anything else an amount
  double discount_value = 0;
  double min_order_amount = 0;
  std::optional<double> max_discount_amount;  // absent: no cap
  std::optional<std::int32_t> usage_limit;    // absent: unlimited; 0 refuses every use
  std::int32_t usage_count = 0;
  std::int32_t per_customer_limit = 0;
  std::string valid_from;
  std::optional<std::string> valid_until;
  bool is_active = true;
  std::optional<std::string> applicable_order_types;
  std::optional<std::string> applicable_days;
  std::optional<std::string> applicable_hours;
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<Coupon>) {
  using namespace json;
  using T = Coupon;
  return record<T>("Coupon",
      field("id", &T::id).column("id"),
      field("code", &T::code).column("code"),
      field("description", &T::description).column("description"),
      field("discountType", &T::discount_type).column("discount_type"),
      field("discountValue", &T::discount_value).column("discount_value"),
      field("minOrderAmount", &T::min_order_amount).column("min_order_amount"),
      field("maxDiscountAmount", &T::max_discount_amount).column("max_discount_amount"),
      field("usageLimit", &T::usage_limit).column("usage_limit"),
      field("usageCount", &T::usage_count).column("usage_count"),
      field("perCustomerLimit", &T::per_customer_limit).column("per_customer_limit"),
      field("validFrom", &T::valid_from).column("valid_from"),
      field("validUntil", &T::valid_until).column("valid_until"),
      field("isActive", &T::is_active).column("is_active"),
      field("applicableOrderTypes", &T::applicable_order_types).column("applicable_order_types"),
      field("applicableDays", &T::applicable_days).column("applicable_days"),
      field("applicableHours", &T::applicable_hours).column("applicable_hours"),
      field("createdAt", &T::created_at).column("created_at"),
      field("updatedAt", &T::updated_at).column("updated_at"));
}

// The answer to a coupon check: the coupon found (absent when no coupon has
// the code) and why it is refused.
struct CouponValidation {
  bool is_valid = false;
  std::optional<Coupon> coupon;
  double discount_amount = 0;
  std::optional<std::string> error_message;  // absent when valid
};

template <class = void>
constexpr auto json_record(std::type_identity<CouponValidation>) {
  using namespace json;
  using T = CouponValidation;
  return record<T>("CouponValidation",
      field("isValid", &T::is_valid),
      field("coupon", &T::coupon),
      field("discountAmount", &T::discount_amount),
      field("errorMessage", &T::error_message));
}

// One row of `discount_reasons`, without its creation time.
struct DiscountReason {
  std::string id;
  std::string name;
  bool requires_approval = false;  // a manager must approve a discount with this reason
  bool is_active = true;
  std::int32_t display_order = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<DiscountReason>) {
  using namespace json;
  using T = DiscountReason;
  return record<T>("DiscountReason",
      field("id", &T::id).column("id"),
      field("name", &T::name).column("name"),
      field("requiresApproval", &T::requires_approval).column("requires_approval"),
      field("isActive", &T::is_active).column("is_active"),
      field("displayOrder", &T::display_order).column("display_order"));
}

// Three columns of the settings row; the values here stand where the row
// holds none.
struct DiscountLimits {
  double max_discount_percent = 50.0;
  double max_discount_amount = 5000.0;
  double discount_approval_threshold = 500.0;
};

template <class = void>
constexpr auto json_record(std::type_identity<DiscountLimits>) {
  using namespace json;
  using T = DiscountLimits;
  return record<T>("DiscountLimits",
      field("maxDiscountPercent", &T::max_discount_percent).column("max_discount_percent"),
      field("maxDiscountAmount", &T::max_discount_amount).column("max_discount_amount"),
      field("discountApprovalThreshold", &T::discount_approval_threshold).column("discount_approval_threshold"));
}

}  // namespace tavolyn::models
