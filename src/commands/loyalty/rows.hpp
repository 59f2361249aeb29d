#pragma once
// The rows of loyalty in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/loyalty/commands.hpp"
#include "commands/loyalty/loyalty_args.hpp"

namespace tavolyn::loyalty {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 19 Customers, credit and loyalty
      command<PointsPreviewArgs, &calculate_points_preview_command>("calculate_points_preview", 19, Mode::task),
      command<TokenArgs, &check_points_expiry_command>("check_points_expiry", 19, Mode::task),
      command<CheckRedemptionEligibilityArgs, &check_redemption_eligibility_command>("check_redemption_eligibility", 19, Mode::task),
      command<CustomerIdArgs, &expire_customer_points_command>("expire_customer_points", 19, Mode::task),
      command<CustomerIdArgs, &get_customer_loyalty_command>("get_customer_loyalty", 19, Mode::task),
      command<TokenArgs, &get_loyalty_settings_command>("get_loyalty_settings", 19, Mode::task),
      command<TokenArgs, &get_loyalty_tiers_command>("get_loyalty_tiers", 19, Mode::task),
      command<LoyaltyTransactionsArgs, &get_loyalty_transactions_command>("get_loyalty_transactions", 19, Mode::task),
      command<TokenArgs, &reconcile_loyalty_reversals_command>("reconcile_loyalty_reversals", 19, Mode::task),
      command<TokenArgs, &run_points_expiry_batch_command>("run_points_expiry_batch", 19, Mode::task),
      command<UpdateLoyaltySettingsArgs, &update_loyalty_settings_command>("update_loyalty_settings", 19, Mode::task, needs("settings:edit_billing")),
  };
}();

}  // namespace tavolyn::loyalty
