/*
 * Connects the command table to the wastage and inventory functions. A handler checks what it can
 * without the database, then hands its token and a worker function to with_session,
 * with_permission or run_staged, which supply the connection, services and actor. Reading waste
 * categories and wastage records needs a session only; changing them, and running the stock and
 * supplier reports, needs a permission as well. The two photo commands work on files in the data
 * folder and call session_check themselves. A failing TRY returns its error at once, so later
 * steps do not run.
 */
#include "commands/wastage/commands.hpp"

#include "commands/kit/run.hpp"
#include "commands/kit/wastage_photos.hpp"
#include "common/time.hpp"
#include "commands/wastage/report_dates.hpp"
#include "commands/wastage/rows.hpp"

#include <filesystem>

namespace tavolyn::wastage {

using namespace commands;

Result<LiquorStockReport> get_liquor_stock_report_command(CommandContext& ctx, GetLiquorStockReportArgs args) {
  // The start date goes first, so when both dates are malformed the caller hears about the start
  // date. A bad date ends the command before the token is looked at.
  TRY(validate_date_format(args.start_date));
  TRY(validate_date_format(args.end_date));
  // row_code finds the permission through this function's own address in kRows. A handler copied
  // from another must name itself here, or it would run under the other command's permission.
  return with_permission(
      ctx, args.token, row_code<&get_liquor_stock_report_command>(kRows),
      [&](db::Connection& conn, const Services&, const Actor&) {
        return compute_liquor_stock_register(conn, args.start_date, args.end_date);
      });
}

Result<std::vector<models::FoodWasteCategory>> get_food_waste_categories_command(CommandContext& ctx,
                                                                                 GetFoodWasteCategoriesArgs args) {
  // A missing flag counts as false, so the active-only restriction is applied only when the caller
  // asks for it.
  return with_session(ctx, args.token, get_food_waste_categories, args.active_only.value_or(false));
}

Result<models::FoodWasteCategory> create_food_waste_category_command(CommandContext& ctx,
                                                                     CreateFoodWasteCategoryArgs args) {
  return with_permission(ctx, args.token, row_code<&create_food_waste_category_command>(kRows),
                         create_food_waste_category, args.input);
}

Result<models::FoodWasteCategory> update_food_waste_category_command(CommandContext& ctx,
                                                                     UpdateFoodWasteCategoryArgs args) {
  return with_permission(ctx, args.token, row_code<&update_food_waste_category_command>(kRows),
                         update_food_waste_category, args.id, args.input);
}

Result<models::FoodWasteCategory> toggle_food_waste_category_command(CommandContext& ctx,
                                                                     FoodWasteCategoryIdArgs args) {
  return with_permission(ctx, args.token, row_code<&toggle_food_waste_category_command>(kRows),
                         toggle_food_waste_category, args.id);
}

namespace {
// An unset pointer and an empty path are both refused. Joining a file name to an empty path would
// give a path relative to the process's working directory, and photos would land wherever the
// program was started.
Result<std::filesystem::path> data_folder(const Services& services) {
  if (services.data_dir == nullptr || services.data_dir->empty()) {
    return err("Failed to get app data dir: no data folder is set");
  }
  return *services.data_dir;
}
}  // namespace

Result<std::string> save_wastage_photo_command(CommandContext& ctx, SaveWastagePhotoArgs args) {
  // The cheapest test comes first: an oversized image is turned away before any session lookup or
  // file work.
  TRY(check_wastage_photo_size(args.image_data.bytes.size()));
  // There is no with_session here because storing the photo needs no connection; the session is
  // only confirmed, and the file work follows outside it.
  TRY(session_check(ctx, args.token));
  std::filesystem::path folder = TRY(data_folder(ctx.services));
  // The clock is read once, so the month and the day cannot disagree around midnight. A local time
  // of 2025-03-09 18:30:00 gives "2025-03-09" here and "2025-03" from the second substr.
  const std::string today = format_local(ctx.services.now()).substr(0, 10);
  return store_wastage_photo(folder, today.substr(0, 7), today, args.image_data.bytes);
}

Result<std::string> get_wastage_photo_command(CommandContext& ctx, GetWastagePhotoArgs args) {
  TRY(session_check(ctx, args.token));
  std::filesystem::path folder = TRY(data_folder(ctx.services));
  // The caller supplies only a relative path. It has to be resolved against the data folder before
  // reading, and a path that fails to resolve ends the command without a file being opened.
  std::filesystem::path photo = TRY(resolve_wastage_photo(folder, args.relative_path));
  return read_wastage_photo(photo);
}

Result<models::FoodWastageRecord> record_food_wastage_command(CommandContext& ctx, RecordFoodWastageArgs args) {
  return with_permission(ctx, args.token, row_code<&record_food_wastage_command>(kRows), record_food_wastage,
                         args.input);
}

Result<models::FoodWastageRecord> approve_food_wastage_command(CommandContext& ctx, ApproveFoodWastageArgs args) {
  // Approval is handed over as three steps: begin looks up what is needed with the connection,
  // check_food_wastage_pin tests the manager's PIN, and finish completes the approval. The PIN is
  // thus required on top of the permission held by the logged-in user.
  return run_staged(
      ctx, Permitted{args.token, row_code<&approve_food_wastage_command>(kRows)},
      [&](db::Connection& conn, const Services& s, const Actor& actor) {
        // The first step needs the id and PIN from args, which the lambda captures by reference;
        // args is a by-value parameter and lives until the command returns.
        return begin_food_wastage_approval(conn, s, actor, args.id, args.manager_pin);
      },
      check_food_wastage_pin, finish_food_wastage_approval);
}

Result<models::FoodWastageRecord> reject_food_wastage_command(CommandContext& ctx, RejectFoodWastageArgs args) {
  // Follows the same three steps as approval and shares its PIN check, but begins with a reason as
  // well and has its own finishing step. A change to check_food_wastage_pin therefore affects both
  // decisions.
  return run_staged(
      ctx, Permitted{args.token, row_code<&reject_food_wastage_command>(kRows)},
      [&](db::Connection& conn, const Services& s, const Actor& actor) {
        return begin_food_wastage_rejection(conn, s, actor, args.id, args.reason, args.manager_pin);
      },
      check_food_wastage_pin, finish_food_wastage_rejection);
}

Result<std::vector<models::FoodWastageRecord>> get_pending_food_wastages_command(CommandContext& ctx,
                                                                              GetPendingFoodWastagesArgs args) {
  return with_session(ctx, args.token, get_pending_food_wastages, args.location_id);
}

Result<std::vector<models::FoodWastageRecord>> get_food_wastage_history_full_command(
    CommandContext& ctx, GetFoodWastageHistoryFullArgs args) {
  return with_session(ctx, args.token, get_food_wastage_history_full, args.filter);
}

Result<std::vector<models::FoodWastageEntry>> get_food_wastage_history_command(CommandContext& ctx,
                                                                              GetFoodWastageHistoryArgs args) {
  // The worker takes the whole argument record, token included, whereas the full history above
  // receives just the filter.
  return with_session(ctx, args.token, get_food_wastage_history, args);
}

Result<ExpiryAlertReport> get_expiry_alerts_command(CommandContext& ctx, GetExpiryAlertsArgs args) {
  return with_permission(ctx, args.token, row_code<&get_expiry_alerts_command>(kRows), get_expiry_alerts,
                         args.expiry_warning_days);
}

Result<LowStockReport> get_low_stock_alerts_command(CommandContext& ctx, TokenArgs args) {
  return with_permission(ctx, args.token, row_code<&get_low_stock_alerts_command>(kRows), get_low_stock_alerts);
}

Result<StockMovementReport> get_stock_movement_report_command(CommandContext& ctx, GetStockMovementReportArgs args) {
  TRY(validate_date_format(args.start_date));
  TRY(validate_date_format(args.end_date));
  // The whole record is passed on, so the worker sees the dates in the form already checked above.
  return with_permission(ctx, args.token, row_code<&get_stock_movement_report_command>(kRows),
                         get_stock_movement_report, args);
}

Result<OpeningBalanceReport> get_opening_balance_report_command(CommandContext& ctx, TokenArgs args) {
  return with_permission(ctx, args.token, row_code<&get_opening_balance_report_command>(kRows),
                         get_opening_balance_report);
}

Result<WastageReport> get_wastage_report_command(CommandContext& ctx, DateRangeReportArgs args) {
  TRY(validate_date_format(args.start_date));
  TRY(validate_date_format(args.end_date));
  return with_permission(ctx, args.token, row_code<&get_wastage_report_command>(kRows), get_wastage_report,
                         args.start_date, args.end_date);
}

Result<SupplierPerformanceReport> get_supplier_performance_report_command(CommandContext& ctx,
                                                                          DateRangeReportArgs args) {
  TRY(validate_date_format(args.start_date));
  TRY(validate_date_format(args.end_date));
  return with_permission(ctx, args.token, row_code<&get_supplier_performance_report_command>(kRows),
                         get_supplier_performance_report, args.start_date, args.end_date);
}

// The span points at kRows and copies nothing.
std::span<const commands::CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::wastage
