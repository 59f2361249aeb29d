/*
 * Gives the bar commands their typed inputs in two layers. The input and filter records hold a
 * payload and tie each C++ field to its camelCase JSON key through a `json_record` overload; the
 * Args structs hold a call's whole parameter list in `kParams`, where a filter record can itself
 * be one parameter. Data goes from the named parameters into an Args struct and from there to the
 * command's operation. No value is checked in these structs: ranges, known words and matching ids
 * are left to operations such as `record_bar_wastage`. The quoted names are what callers send, so
 * a renamed key breaks them while a renamed C++ field does not.
 */
#pragma once
// Argument records of the commands of Bar stock and excise, and the parameters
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

// One liquor of a drink recipe. The deduction multiplies the millilitres by the ordered quantity,
// so they are the amount for a single serving: 30 here with 2 drinks ordered takes 60 ml.
struct DrinkRecipeIngredientInput {
  std::string stock_item_id;
  double quantity_ml = 0;
  std::optional<bool> is_primary;
};
// Found by argument-dependent lookup: std::type_identity<T> brings in the namespace of T, so each
// overload must stay in the namespace of its struct. As a template, its body is compiled only
// where the record is used.
template <class = void>
constexpr auto json_record(std::type_identity<DrinkRecipeIngredientInput>) {
  using namespace tavolyn::json;
  return record<DrinkRecipeIngredientInput>("DrinkRecipeIngredientInput",
      field("stockItemId", &DrinkRecipeIngredientInput::stock_item_id),
      field("quantityMl", &DrinkRecipeIngredientInput::quantity_ml),
      field("isPrimary", &DrinkRecipeIngredientInput::is_primary));
}

// The fields are independent of each other, so a caller may set any subset of them.
struct OpenBottleFilter {
  std::optional<std::string> location_id;
  std::optional<std::string> stock_item_id;
  std::optional<std::string> status;
};
template <class = void>
constexpr auto json_record(std::type_identity<OpenBottleFilter>) {
  using namespace tavolyn::json;
  return record<OpenBottleFilter>("OpenBottleFilter",
      field("locationId", &OpenBottleFilter::location_id),
      field("stockItemId", &OpenBottleFilter::stock_item_id),
      field("status", &OpenBottleFilter::status));
}

struct OpenNewBottleInput {
  std::string stock_item_id;
  std::string location_id;
  std::optional<std::string> notes;
};
template <class = void>
constexpr auto json_record(std::type_identity<OpenNewBottleInput>) {
  using namespace tavolyn::json;
  return record<OpenNewBottleInput>("OpenNewBottleInput",
      field("stockItemId", &OpenNewBottleInput::stock_item_id),
      field("locationId", &OpenNewBottleInput::location_id),
      field("notes", &OpenNewBottleInput::notes));
}

// `record_bar_wastage` refuses an unknown wastage type, a negative quantity, and an entry where
// neither quantity is above 0. A named open bottle must also belong to the given stock item and
// stand at the given location.
struct RecordWastageInput {
  std::string stock_item_id;
  std::optional<std::string> open_bottle_id;
  std::string location_id;
  std::string wastage_type;
  // Loose millilitres, counted on top of the bottles: 150 here with 1 bottle of a 750 ml item is a
  // loss of 900 ml. Where the item's size is known, more than ten bottles' worth is refused.
  double quantity_ml = 0;
  // Unset counts as 0; more than 100 is refused.
  std::optional<double> quantity_bottles;
  std::string reason;
  std::optional<std::string> notes;
  std::optional<std::string> photo_path;
};
template <class = void>
constexpr auto json_record(std::type_identity<RecordWastageInput>) {
  using namespace tavolyn::json;
  return record<RecordWastageInput>("RecordWastageInput",
      field("stockItemId", &RecordWastageInput::stock_item_id),
      field("openBottleId", &RecordWastageInput::open_bottle_id),
      field("locationId", &RecordWastageInput::location_id),
      field("wastageType", &RecordWastageInput::wastage_type),
      field("quantityMl", &RecordWastageInput::quantity_ml),
      field("quantityBottles", &RecordWastageInput::quantity_bottles),
      field("reason", &RecordWastageInput::reason),
      field("notes", &RecordWastageInput::notes),
      field("photoPath", &RecordWastageInput::photo_path));
}

struct SaveDrinkRecipeInput {
  std::optional<std::string> id;
  std::string menu_item_id;
  // The deduction matches the variant exactly: an ordered variant with no recipe of its own is
  // skipped, not poured by the recipe of the plain item.
  std::optional<std::string> variant_id;
  std::string consumption_type;
  // The type allows an empty list, but order lines whose recipe has no ingredients are skipped
  // when the KOT is poured.
  std::vector<DrinkRecipeIngredientInput> ingredients;
};
template <class = void>
constexpr auto json_record(std::type_identity<SaveDrinkRecipeInput>) {
  using namespace tavolyn::json;
  return record<SaveDrinkRecipeInput>("SaveDrinkRecipeInput",
      field("id", &SaveDrinkRecipeInput::id),
      field("menuItemId", &SaveDrinkRecipeInput::menu_item_id),
      field("variantId", &SaveDrinkRecipeInput::variant_id),
      field("consumptionType", &SaveDrinkRecipeInput::consumption_type),
      field("ingredients", &SaveDrinkRecipeInput::ingredients));
}

struct WastageFilter {
  std::optional<std::string> location_id;
  std::optional<std::string> status;
  std::optional<std::string> wastage_type;
  std::optional<std::string> date_from;
  // Inclusive: the query stops before the start of the following day, so the same day in both date
  // fields lists that whole day.
  std::optional<std::string> date_to;
  // Records come newest first, so a limit keeps the latest ones; unset lists every match.
  std::optional<std::int32_t> limit;
};
template <class = void>
constexpr auto json_record(std::type_identity<WastageFilter>) {
  using namespace tavolyn::json;
  return record<WastageFilter>("WastageFilter",
      field("locationId", &WastageFilter::location_id),
      field("status", &WastageFilter::status),
      field("wastageType", &WastageFilter::wastage_type),
      field("dateFrom", &WastageFilter::date_from),
      field("dateTo", &WastageFilter::date_to),
      field("limit", &WastageFilter::limit));
}

// Parameters, in the order in which they are read.

// `get_excise_daily_stock_register`: `groupBy` is only echoed back.
struct GetExciseDailyStockRegisterArgs {
  std::string token;
  std::string date;
  std::optional<std::string> group_by;
  // Must stay below the fields: the initialiser of a static member is compiled where it stands and
  // can only name members already declared.
  static constexpr auto kParams = std::tuple{param("token", &GetExciseDailyStockRegisterArgs::token),
                                             param("date", &GetExciseDailyStockRegisterArgs::date),
                                             param("groupBy", &GetExciseDailyStockRegisterArgs::group_by)};
};

// `get_excise_bl_report`: both dates are checked, the start first.
struct GetExciseBlReportArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  std::optional<std::string> group_by;
  static constexpr auto kParams = std::tuple{param("token", &GetExciseBlReportArgs::token),
                                             param("startDate", &GetExciseBlReportArgs::start_date),
                                             param("endDate", &GetExciseBlReportArgs::end_date),
                                             param("groupBy", &GetExciseBlReportArgs::group_by)};
};

// `get_open_bottles`: no filter (or null) lists every bottle.
struct GetOpenBottlesArgs {
  std::string token;
  std::optional<OpenBottleFilter> filter;
  static constexpr auto kParams =
      std::tuple{param("token", &GetOpenBottlesArgs::token), param("filter", &GetOpenBottlesArgs::filter)};
};

struct GetBottlePoursArgs {
  std::string token;
  std::string bottle_id;
  static constexpr auto kParams =
      std::tuple{param("token", &GetBottlePoursArgs::token), param("bottleId", &GetBottlePoursArgs::bottle_id)};
};

struct CloseBottleArgs {
  std::string token;
  std::string id;
  std::string reason;  // "empty" or "discarded", first letter in either case
  std::optional<std::string> notes;
  static constexpr auto kParams = std::tuple{param("token", &CloseBottleArgs::token), param("id", &CloseBottleArgs::id),
                                             param("reason", &CloseBottleArgs::reason),
                                             param("notes", &CloseBottleArgs::notes)};
};

// When the same KOT is sent again, order lines that already have a sale pour are skipped, while
// lines that got nothing are tried anew.
struct DeductBarConsumptionArgs {
  std::string token;
  std::string kot_id;
  static constexpr auto kParams =
      std::tuple{param("token", &DeductBarConsumptionArgs::token), param("kotId", &DeductBarConsumptionArgs::kot_id)};
};

// `get_drink_recipes`: a variant filter never matches an item's own recipe.
struct GetDrinkRecipesArgs {
  std::string token;
  std::optional<std::string> menu_item_id;
  std::optional<std::string> variant_id;
  static constexpr auto kParams = std::tuple{param("token", &GetDrinkRecipesArgs::token),
                                             param("menuItemId", &GetDrinkRecipesArgs::menu_item_id),
                                             param("variantId", &GetDrinkRecipesArgs::variant_id)};
};

struct GetPendingWastagesArgs {
  std::string token;
  // Unset lists the pending records of every location.
  std::optional<std::string> location_id;
  static constexpr auto kParams = std::tuple{param("token", &GetPendingWastagesArgs::token),
                                             param("locationId", &GetPendingWastagesArgs::location_id)};
};

struct GetWastageHistoryArgs {
  std::string token;
  // Without a filter the history covers every status and has no limit.
  std::optional<WastageFilter> filter;
  static constexpr auto kParams =
      std::tuple{param("token", &GetWastageHistoryArgs::token), param("filter", &GetWastageHistoryArgs::filter)};
};

struct ApproveBarWastageArgs {
  std::string token;
  std::string id;
  // `approve_bar_wastage` takes an actor and no PIN, so the PIN has to be resolved to an actor
  // before that call.
  std::string manager_pin;
  static constexpr auto kParams = std::tuple{param("token", &ApproveBarWastageArgs::token),
                                             param("id", &ApproveBarWastageArgs::id),
                                             param("managerPin", &ApproveBarWastageArgs::manager_pin)};
};

// A rejection moves no stock, yet it stores who decided just as an approval does, hence the PIN
// here too.
struct RejectBarWastageArgs {
  std::string token;
  std::string id;
  std::string reason;  // stored as given, also when empty
  std::string manager_pin;
  static constexpr auto kParams =
      std::tuple{param("token", &RejectBarWastageArgs::token), param("id", &RejectBarWastageArgs::id),
                 param("reason", &RejectBarWastageArgs::reason),
                 param("managerPin", &RejectBarWastageArgs::manager_pin)};
};

using OpenNewBottleArgs = TokenInputArgs<OpenNewBottleInput>;
using RecordBarWastageArgs = TokenInputArgs<RecordWastageInput>;
using SaveDrinkRecipeArgs = TokenInputArgs<SaveDrinkRecipeInput>;

}  // namespace tavolyn::commands
