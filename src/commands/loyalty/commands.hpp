#pragma once
// The loyalty commands as the command table calls them: each is one call of
// a helper of commands/kit/run.hpp. Any signed-in role may read and run
// expiry and reconciliation; changing the settings needs
// "settings:edit_billing". None writes an audit entry or sends a sync message.

#include <span>
#include <vector>

#include "commands/customers/customers_args.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "commands/loyalty/loyalty_args.hpp"
#include "common/result.hpp"
#include "models/customers/loyalty.hpp"
#include "models/customers/loyalty_programme.hpp"

namespace tavolyn::loyalty {

using commands::CommandContext;

Result<models::LoyaltySettings> get_loyalty_settings_command(CommandContext& ctx, commands::TokenArgs args);
Result<models::LoyaltySettings> update_loyalty_settings_command(CommandContext& ctx,
                                                                commands::UpdateLoyaltySettingsArgs args);
Result<std::vector<models::LoyaltyTier>> get_loyalty_tiers_command(CommandContext& ctx, commands::TokenArgs args);

Result<models::CustomerLoyalty> get_customer_loyalty_command(CommandContext& ctx, commands::CustomerIdArgs args);
Result<std::vector<models::LoyaltyTransaction>> get_loyalty_transactions_command(
    CommandContext& ctx, commands::LoyaltyTransactionsArgs args);
Result<models::PointsPreview> calculate_points_preview_command(CommandContext& ctx, commands::PointsPreviewArgs args);
Result<models::RedemptionEligibility> check_redemption_eligibility_command(
    CommandContext& ctx, commands::CheckRedemptionEligibilityArgs args);

Result<std::vector<models::PointsExpiryCandidate>> check_points_expiry_command(CommandContext& ctx,
                                                                              commands::TokenArgs args);
Result<models::CustomerPointsExpiry> expire_customer_points_command(CommandContext& ctx,
                                                                    commands::CustomerIdArgs args);
Result<models::PointsExpiryResult> run_points_expiry_batch_command(CommandContext& ctx, commands::TokenArgs args);
Result<models::LoyaltyReversalReconciliation> reconcile_loyalty_reversals_command(CommandContext& ctx,
                                                                                  commands::TokenArgs args);

// The rows of loyalty (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::loyalty
