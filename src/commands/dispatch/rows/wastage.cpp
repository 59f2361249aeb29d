// The command table's rows of food wastage and inventory reports.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/kit/handlers.hpp"
#include "commands/wastage/wastage_args.hpp"

namespace tavolyn::commands::rows {
namespace {

// not_built takes an argument record but no handler, so this file includes argument records and no
// command header. For such a row typescript_bindings writes the arguments as Record<string,
// unknown>, yet it still collects the row's argument type, so the named records found there are
// declared. A change to RecordFoodWastageArgs can thus show in the bindings before the command has
// a handler.
constexpr CommandRow kRows[] = {
    // 25 Food wastage and inventory reports
    not_built<NoArgs>("approve_food_wastage", 25, Mode::sync),
    not_built<CreateFoodWasteCategoryArgs>("create_food_waste_category", 25, Mode::sync),
    not_built<NoArgs>("get_expiry_alerts", 25, Mode::sync),
    not_built<NoArgs>("get_food_cost_by_category_report", 25, Mode::sync),
    not_built<NoArgs>("get_food_cost_report", 25, Mode::sync),
    not_built<NoArgs>("get_food_wastage_history", 25, Mode::sync),
    not_built<GetFoodWastageHistoryFullArgs>("get_food_wastage_history_full", 25, Mode::sync),
    not_built<NoArgs>("get_food_waste_categories", 25, Mode::sync),
    not_built<NoArgs>("get_liquor_stock_report", 25, Mode::sync),
    not_built<NoArgs>("get_low_stock_alerts", 25, Mode::sync),
    not_built<NoArgs>("get_opening_balance_report", 25, Mode::sync),
    not_built<NoArgs>("get_pending_food_wastages", 25, Mode::sync),
    not_built<NoArgs>("get_stock_movement_report", 25, Mode::sync),
    not_built<NoArgs>("get_supplier_performance_report", 25, Mode::sync),
    not_built<NoArgs>("get_wastage_photo", 25, Mode::sync),
    not_built<NoArgs>("get_wastage_report", 25, Mode::sync),
    not_built<RecordFoodWastageArgs>("record_food_wastage", 25, Mode::sync),
    not_built<NoArgs>("reject_food_wastage", 25, Mode::sync),
    not_built<NoArgs>("save_wastage_photo", 25, Mode::sync),
    not_built<NoArgs>("toggle_food_waste_category", 25, Mode::sync),
    not_built<UpdateFoodWasteCategoryArgs>("update_food_waste_category", 25, Mode::sync),
};

}  // namespace

// These rows are handed out in the same form as those with handlers. A reader tells them apart by
// the row's built flag, as typescript_bindings does.
std::span<const CommandRow> wastage() { return kRows; }

}  // namespace tavolyn::commands::rows
