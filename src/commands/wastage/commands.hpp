/*
 * Declares the handlers through which callers reach wastage records, waste categories, wastage
 * photos and inventory reports. They share one shape: the context by reference, an argument record
 * by value, and a Result that carries either the answer or an error. The argument record brings
 * the session token, and the handler settles access before the underlying function runs.
 * command_rows exposes the table that ties these handlers to their permissions, so a handler that
 * looks up its permission needs a row there.
 */
#pragma once
// The commands of wastage and the inventory reports as the command table
// calls them.

#include <span>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/wastage/food_wastage.hpp"
#include "commands/wastage/liquor_stock_register.hpp"
#include "commands/wastage/stock_alert_reports.hpp"
#include "commands/wastage/stock_movement_reports.hpp"
#include "commands/wastage/supplier_performance_report.hpp"
#include "commands/wastage/wastage_report.hpp"
#include "commands/wastage/wastage_args.hpp"
#include "common/result.hpp"

namespace tavolyn::wastage {

// `startDate`, then `endDate`, is checked (report_dates.hpp) before the
// session; then the register, read on one read transaction.
Result<LiquorStockReport> get_liquor_stock_report_command(commands::CommandContext& ctx,
                                                          commands::GetLiquorStockReportArgs args);

// Needs a session but no permission. Without the active-only flag, false is passed on.
Result<std::vector<models::FoodWasteCategory>> get_food_waste_categories_command(
    commands::CommandContext& ctx, commands::GetFoodWasteCategoriesArgs args);
// Creating, updating and toggling need the permission in the command's own row, unlike the listing
// above.
Result<models::FoodWasteCategory> create_food_waste_category_command(commands::CommandContext& ctx,
                                                                     commands::CreateFoodWasteCategoryArgs args);
Result<models::FoodWasteCategory> update_food_waste_category_command(commands::CommandContext& ctx,
                                                                     commands::UpdateFoodWasteCategoryArgs args);
// Takes an id and no target state, so the result depends on the state the category is in when the
// call arrives; sending it twice is not the same as sending it once.
Result<models::FoodWasteCategory> toggle_food_waste_category_command(commands::CommandContext& ctx,
                                                                     commands::FoodWasteCategoryIdArgs args);

// The size is checked before the session; the file is written without the lock.
Result<std::string> save_wastage_photo_command(commands::CommandContext& ctx, commands::SaveWastagePhotoArgs args);
// "data:image/jpeg;base64," + the file's bytes.
Result<std::string> get_wastage_photo_command(commands::CommandContext& ctx, commands::GetWastagePhotoArgs args);

// Recording needs a permission but no manager PIN; the PIN comes in when the record is approved or
// rejected.
Result<models::FoodWastageRecord> record_food_wastage_command(commands::CommandContext& ctx,
                                                              commands::RecordFoodWastageArgs args);
// Needs both the caller's permission and a manager PIN, which is checked between the beginning and
// the finishing step.
Result<models::FoodWastageRecord> approve_food_wastage_command(commands::CommandContext& ctx,
                                                               commands::ApproveFoodWastageArgs args);
// Takes a reason besides the PIN, and uses the same PIN check as approval.
Result<models::FoodWastageRecord> reject_food_wastage_command(commands::CommandContext& ctx,
                                                              commands::RejectFoodWastageArgs args);

// This and the two history reads below are open to any valid session, so a user who may not
// approve can still see what is waiting.
Result<std::vector<models::FoodWastageRecord>> get_pending_food_wastages_command(
    commands::CommandContext& ctx, commands::GetPendingFoodWastagesArgs args);
Result<std::vector<models::FoodWastageRecord>> get_food_wastage_history_full_command(
    commands::CommandContext& ctx, commands::GetFoodWastageHistoryFullArgs args);
Result<std::vector<models::FoodWastageEntry>> get_food_wastage_history_command(
    commands::CommandContext& ctx, commands::GetFoodWastageHistoryArgs args);

// The warning period is passed on as the caller gave it; no default is filled in at this level.
Result<ExpiryAlertReport> get_expiry_alerts_command(commands::CommandContext& ctx,
                                                   commands::GetExpiryAlertsArgs args);
Result<LowStockReport> get_low_stock_alerts_command(commands::CommandContext& ctx, commands::TokenArgs args);

// Each report below checks `startDate`, then `endDate`, before the session.
Result<StockMovementReport> get_stock_movement_report_command(commands::CommandContext& ctx,
                                                              commands::GetStockMovementReportArgs args);
// Takes a token alone, so there are no dates to check and the permission comes first.
Result<OpeningBalanceReport> get_opening_balance_report_command(commands::CommandContext& ctx,
                                                                commands::TokenArgs args);
Result<WastageReport> get_wastage_report_command(commands::CommandContext& ctx, commands::DateRangeReportArgs args);
Result<SupplierPerformanceReport> get_supplier_performance_report_command(commands::CommandContext& ctx,
                                                                          commands::DateRangeReportArgs args);

// The rows of wastage (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::wastage
