#pragma once
// Argument records of the loyalty commands and the parameters of the
// commands that take them. Each record is declared once; its object form is
// read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "commands/kit/params.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {

struct RedemptionCheckInput {
  std::string customer_id;
  std::int32_t points_to_redeem = 0;
  double order_grand_total = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<RedemptionCheckInput>) {
  using namespace tavolyn::json;
  return record<RedemptionCheckInput>("RedemptionCheckInput",
      field("customerId", &RedemptionCheckInput::customer_id),
      field("pointsToRedeem", &RedemptionCheckInput::points_to_redeem),
      field("orderGrandTotal", &RedemptionCheckInput::order_grand_total));
}

// Every field optional: absent or null leaves that setting as it is.
struct UpdateLoyaltySettingsInput {
  std::optional<bool> loyalty_enabled;
  std::optional<double> points_per_rupee;
  std::optional<double> redemption_rate;
  std::optional<double> max_redemption_percent;
  std::optional<std::int32_t> points_expiry_months;
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateLoyaltySettingsInput>) {
  using namespace tavolyn::json;
  return record<UpdateLoyaltySettingsInput>("UpdateLoyaltySettingsInput",
      field("loyaltyEnabled", &UpdateLoyaltySettingsInput::loyalty_enabled),
      field("pointsPerRupee", &UpdateLoyaltySettingsInput::points_per_rupee),
      field("redemptionRate", &UpdateLoyaltySettingsInput::redemption_rate),
      field("maxRedemptionPercent", &UpdateLoyaltySettingsInput::max_redemption_percent),
      field("pointsExpiryMonths", &UpdateLoyaltySettingsInput::points_expiry_months));
}

// Parameters, in the order in which they are read.

using CheckRedemptionEligibilityArgs = TokenInputArgs<RedemptionCheckInput>;
using UpdateLoyaltySettingsArgs = TokenInputArgs<UpdateLoyaltySettingsInput>;

struct LoyaltyTransactionsArgs {
  std::string token;
  std::string customer_id;
  std::optional<std::int32_t> limit;
  static constexpr auto kParams = std::tuple{param("token", &LoyaltyTransactionsArgs::token),
                                             param("customerId", &LoyaltyTransactionsArgs::customer_id),
                                             param("limit", &LoyaltyTransactionsArgs::limit)};
};

struct PointsPreviewArgs {
  std::string token;
  std::string order_id;
  static constexpr auto kParams =
      std::tuple{param("token", &PointsPreviewArgs::token), param("orderId", &PointsPreviewArgs::order_id)};
};

}  // namespace tavolyn::commands
