/*
 * Turns each loyalty command into one call of an operation on the database, run inside a session
 * opened from the caller's token. Reads, previews, expiry and reconciliation go through
 * as_signed_in, which hands the operation the connection and its arguments and returns its result
 * unchanged. Changing the settings instead goes through with_permission, and afterwards announces
 * the change to sync. The handlers keep no state of their own; the rules on points live in the
 * operations they call.
 */
#include "commands/loyalty/commands.hpp"

#include "commands/kit/run.hpp"
#include "commands/loyalty/expiry.hpp"
#include "commands/loyalty/loyalty.hpp"
#include "commands/loyalty/programme.hpp"
#include "commands/loyalty/reversal.hpp"
#include "commands/loyalty/rows.hpp"
#include "commands/loyalty/standing.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::loyalty {
namespace {

using namespace commands;

// The loyalty operations take no actor: any signed-in role may run them.
template <class Op, class... A>
auto as_signed_in(CommandContext& ctx, std::string_view token, Op op, const A&... a) {
  // The operation is passed as a bare function name, so it must not be overloaded, and default
  // arguments do not apply through the pointer: every argument after the connection has to be
  // given.
  return with_session(ctx, token,
                      [&](db::Connection& conn, const Services&, const Actor&) { return op(conn, a...); });
}

}  // namespace

Result<models::LoyaltySettings> get_loyalty_settings_command(CommandContext& ctx, TokenArgs args) {
  return as_signed_in(ctx, args.token, load_loyalty_settings);
}

Result<models::LoyaltySettings> update_loyalty_settings_command(CommandContext& ctx, UpdateLoyaltySettingsArgs args) {
  // The permission code is looked up in kRows by this handler's own address, so the table row and
  // the check cannot drift apart.
  return with_permission(
      ctx, args.token, row_code<&update_loyalty_settings_command>(kRows),
      [&](db::Connection& conn, const Services& services, const Actor&) -> Result<models::LoyaltySettings> {
        // A failed update returns here, before the announcement, so other devices are not told of
        // a change that did not happen.
        auto updated = TRY(update_loyalty_settings(conn, args.input, services.now_stamp()));
        sync::announce_records(services.sync(), {"settings"});
        return updated;
      });
}

Result<std::vector<models::LoyaltyTier>> get_loyalty_tiers_command(CommandContext& ctx, TokenArgs args) {
  return as_signed_in(ctx, args.token, list_loyalty_tiers);
}

Result<models::CustomerLoyalty> get_customer_loyalty_command(CommandContext& ctx, CustomerIdArgs args) {
  // The view points into args, which this handler holds by value until the call has returned.
  return as_signed_in(ctx, args.token, build_customer_loyalty, std::string_view(args.customer_id));
}

Result<std::vector<models::LoyaltyTransaction>> get_loyalty_transactions_command(CommandContext& ctx,
                                                                                 LoyaltyTransactionsArgs args) {
  return as_signed_in(ctx, args.token, list_loyalty_transactions, std::string_view(args.customer_id), args.limit);
}

Result<models::PointsPreview> calculate_points_preview_command(CommandContext& ctx, PointsPreviewArgs args) {
  return as_signed_in(ctx, args.token, preview_order_points, std::string_view(args.order_id));
}

Result<models::RedemptionEligibility> check_redemption_eligibility_command(CommandContext& ctx,
                                                                           CheckRedemptionEligibilityArgs args) {
  return as_signed_in(ctx, args.token, check_redemption_allowed, std::string_view(args.input.customer_id),
                      args.input.points_to_redeem, args.input.order_grand_total);
}

Result<std::vector<models::PointsExpiryCandidate>> check_points_expiry_command(CommandContext& ctx, TokenArgs args) {
  return as_signed_in(ctx, args.token, find_expiry_candidates);
}

Result<models::CustomerPointsExpiry> expire_customer_points_command(CommandContext& ctx, CustomerIdArgs args) {
  // Being signed in does not force an expiry: the operation checks for itself whether the customer
  // is due.
  return as_signed_in(ctx, args.token, expire_inactive_points, std::string_view(args.customer_id));
}

Result<models::PointsExpiryResult> run_points_expiry_batch_command(CommandContext& ctx, TokenArgs args) {
  return as_signed_in(ctx, args.token, expire_points_batch);
}

Result<models::LoyaltyReversalReconciliation> reconcile_loyalty_reversals_command(CommandContext& ctx,
                                                                                  TokenArgs args) {
  return as_signed_in(ctx, args.token, reconcile_cancelled_order_loyalty);
}

// The span refers to kRows itself and copies no rows.
std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::loyalty
