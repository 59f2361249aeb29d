/*
 * Gives each manual-discount command a plain struct for its arguments and, beside the members, a
 * compile-time tuple that pairs the name a caller sends with the member it fills. Generic code can
 * walk that tuple, so no struct carries parsing code of its own. Sent names are camelCase while
 * members are snake_case, and the pairing is where the two meet. Commands that take the same
 * arguments share a struct, so a new member there reaches each of them.
 */
#pragma once
// Parameters of the manual-discount commands: item discounts and comps, the
// bill discount, and the limits and reasons that govern them. The input
// records themselves are declared with the other offer inputs.

#include <optional>
#include <string>
#include <tuple>

#include "commands/kit/params.hpp"
#include "commands/offers/offers_args.hpp"

namespace tavolyn::commands {

struct ApplyItemDiscountArgs {
  std::string token;
  std::string order_item_id;
  ApplyItemDiscountInput input;
  // The tuple stands below the members because a static initializer inside a class sees only names
  // declared above it. Each pointer also names its struct, so a copied struct needs both changed.
  static constexpr auto kParams =
      std::tuple{param("token", &ApplyItemDiscountArgs::token),
                 param("orderItemId", &ApplyItemDiscountArgs::order_item_id),
                 param("input", &ApplyItemDiscountArgs::input)};
};

struct CompItemArgs {
  std::string token;
  std::string order_item_id;
  CompItemInput input;
  static constexpr auto kParams =
      std::tuple{param("token", &CompItemArgs::token), param("orderItemId", &CompItemArgs::order_item_id),
                 param("input", &CompItemArgs::input)};
};

// `remove_item_discount` and `uncomp_item`.
struct OrderItemArgs {
  std::string token;
  std::string order_item_id;
  static constexpr auto kParams =
      std::tuple{param("token", &OrderItemArgs::token), param("orderItemId", &OrderItemArgs::order_item_id)};
};

struct ApplyBillDiscountArgs {
  std::string token;
  std::string order_id;
  ApplyBillDiscountInput input;
  static constexpr auto kParams =
      std::tuple{param("token", &ApplyBillDiscountArgs::token), param("orderId", &ApplyBillDiscountArgs::order_id),
                 param("input", &ApplyBillDiscountArgs::input)};
};

// `remove_bill_discount` and `remove_coupon`.
struct DiscountOrderArgs {
  std::string token;
  std::string order_id;
  static constexpr auto kParams =
      std::tuple{param("token", &DiscountOrderArgs::token), param("orderId", &DiscountOrderArgs::order_id)};
};

// `get_discount_limits` and `get_discount_reasons`.
struct DiscountTokenArgs {
  std::string token;
  static constexpr auto kParams = std::tuple{param("token", &DiscountTokenArgs::token)};
};

struct UpdateDiscountLimitsArgs {
  std::string token;
  UpdateDiscountLimitsInput input;
  static constexpr auto kParams = std::tuple{param("token", &UpdateDiscountLimitsArgs::token),
                                             param("input", &UpdateDiscountLimitsArgs::input)};
};

struct CheckDiscountApprovalArgs {
  std::string token;
  // Money, not a percentage. The rule asks for approval strictly above the threshold, so 500
  // against a threshold of 500 needs none on the amount alone.
  double discount_amount = 0;
  // Can demand approval by itself, however low the amount.
  std::optional<std::string> reason_id;
  static constexpr auto kParams =
      std::tuple{param("token", &CheckDiscountApprovalArgs::token),
                 param("discountAmount", &CheckDiscountApprovalArgs::discount_amount),
                 param("reasonId", &CheckDiscountApprovalArgs::reason_id)};
};

}  // namespace tavolyn::commands
