/*
 * Declares plain records that carry a command's input from the caller to the code that acts on it.
 * The Input and Filter records describe JSON objects through json_record, while the Args records
 * list a command's parameters in kParams and may hold one of those objects as a member. Each Args
 * record begins with the token. Nothing is validated here: the types say only what may be absent,
 * and ranges, dates and ids are left to the code that receives them.
 */
#pragma once
// Argument records of the commands of Food wastage and inventory reports, and the parameters
// of those commands that take them. Each record is declared once; its object
// and array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/kit/params.hpp"
#include "commands/kit/wastage_photos.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {

// Only the name is a plain value; the other two may be absent, and std::optional keeps an absent
// sort order apart from a sort order of 0.
struct CreateFoodWasteCategoryInput {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::int32_t> sort_order;
};
// The std::type_identity parameter carries no data. It selects the overload by type and lets
// argument-dependent lookup find it in this namespace, so it has to stay in the namespace of its
// record. As a template, its body is instantiated only when the record is used.
template <class = void>
constexpr auto json_record(std::type_identity<CreateFoodWasteCategoryInput>) {
  using namespace tavolyn::json;
  return record<CreateFoodWasteCategoryInput>("CreateFoodWasteCategoryInput",
      field("name", &CreateFoodWasteCategoryInput::name),
      field("description", &CreateFoodWasteCategoryInput::description),
      field("sortOrder", &CreateFoodWasteCategoryInput::sort_order));
}

// Each criterion may be absent on its own, so a filter object with nothing set is a valid value.
// The dates are text and are not checked against each other here.
struct FoodWastageFilterFull {
  std::optional<std::string> location_id;
  std::optional<std::string> status;
  std::optional<std::string> category_id;
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
  std::optional<std::int32_t> limit;
};
template <class = void>
constexpr auto json_record(std::type_identity<FoodWastageFilterFull>) {
  using namespace tavolyn::json;
  return record<FoodWastageFilterFull>("FoodWastageFilterFull",
      field("locationId", &FoodWastageFilterFull::location_id),
      field("status", &FoodWastageFilterFull::status),
      field("categoryId", &FoodWastageFilterFull::category_id),
      field("dateFrom", &FoodWastageFilterFull::date_from),
      field("dateTo", &FoodWastageFilterFull::date_to),
      field("limit", &FoodWastageFilterFull::limit));
}

// Carries what the person recording supplies. The unit, estimated value, recorder and business
// date that insert_food_wastage also writes are not part of it and have to be worked out before
// the insert. A quantity of 0 is the initial value, not a sign that the field was absent.
struct RecordFoodWastageInput {
  std::string stock_item_id;
  std::string location_id;
  std::string category_id;
  double quantity = 0;
  std::string reason;
  std::optional<std::string> notes;
  std::optional<std::string> photo_path;
};
template <class = void>
constexpr auto json_record(std::type_identity<RecordFoodWastageInput>) {
  using namespace tavolyn::json;
  // Each key is tied to its member by hand. Several members share the type std::string, so
  // swapping two pointers, such as those of locationId and categoryId, would still compile and
  // would put the ids in the wrong places.
  return record<RecordFoodWastageInput>("RecordFoodWastageInput",
      field("stockItemId", &RecordFoodWastageInput::stock_item_id),
      field("locationId", &RecordFoodWastageInput::location_id),
      field("categoryId", &RecordFoodWastageInput::category_id),
      field("quantity", &RecordFoodWastageInput::quantity),
      field("reason", &RecordFoodWastageInput::reason),
      field("notes", &RecordFoodWastageInput::notes),
      field("photoPath", &RecordFoodWastageInput::photo_path));
}

// Differs from the create record in that the name is optional too. The fields have the same
// optional types as the parameters of update_category, where an absent one keeps the stored value;
// a sort order of 0 is present and does replace it.
struct UpdateFoodWasteCategoryInput {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::int32_t> sort_order;
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateFoodWasteCategoryInput>) {
  using namespace tavolyn::json;
  return record<UpdateFoodWasteCategoryInput>("UpdateFoodWasteCategoryInput",
      field("name", &UpdateFoodWasteCategoryInput::name),
      field("description", &UpdateFoodWasteCategoryInput::description),
      field("sortOrder", &UpdateFoodWasteCategoryInput::sort_order));
}

// Parameters, in the order in which they are read.

struct CreateFoodWasteCategoryArgs {
  std::string token;
  CreateFoodWasteCategoryInput input;
  // The class is still incomplete where this initializer is read, so kParams must come after the
  // members it points to. A new member needs its own entry here, since nothing derives the list
  // from the declarations.
  static constexpr auto kParams = std::tuple{param("token", &CreateFoodWasteCategoryArgs::token),
                                             param("input", &CreateFoodWasteCategoryArgs::input)};
};

struct GetFoodWasteCategoriesArgs {
  std::string token;
  // Has three states: absent, false and true. Code that reads it must choose what absent means, as
  // no default is set here.
  std::optional<bool> active_only;
  static constexpr auto kParams = std::tuple{param("token", &GetFoodWasteCategoriesArgs::token),
                                             param("activeOnly", &GetFoodWasteCategoriesArgs::active_only)};
};

// Serves commands that need only a category's id, so a change here reaches each command that takes
// it.
struct FoodWasteCategoryIdArgs {
  std::string token;
  std::string id;
  static constexpr auto kParams =
      std::tuple{param("token", &FoodWasteCategoryIdArgs::token), param("id", &FoodWasteCategoryIdArgs::id)};
};

struct ApproveFoodWastageArgs {
  std::string token;
  std::string id;
  // Kept as text, so a PIN such as 0042 does not lose its leading zeros. It comes in addition to
  // the token and does not replace it.
  std::string manager_pin;
  static constexpr auto kParams =
      std::tuple{param("token", &ApproveFoodWastageArgs::token), param("id", &ApproveFoodWastageArgs::id),
                 param("managerPin", &ApproveFoodWastageArgs::manager_pin)};
};

// Unlike an approval, a rejection carries a reason, which is not optional. All four members are
// strings, so code that fills the record by position must keep this order: the reason comes before
// the PIN.
struct RejectFoodWastageArgs {
  std::string token;
  std::string id;
  std::string reason;
  std::string manager_pin;
  static constexpr auto kParams =
      std::tuple{param("token", &RejectFoodWastageArgs::token), param("id", &RejectFoodWastageArgs::id),
                 param("reason", &RejectFoodWastageArgs::reason),
                 param("managerPin", &RejectFoodWastageArgs::manager_pin)};
};

struct GetExpiryAlertsArgs {
  std::string token;
  // Absent and 0 are different values here; the number of days to use when it is absent is for the
  // receiving code to settle.
  std::optional<std::int32_t> expiry_warning_days;
  static constexpr auto kParams = std::tuple{param("token", &GetExpiryAlertsArgs::token),
                                             param("expiryWarningDays", &GetExpiryAlertsArgs::expiry_warning_days)};
};

struct SaveWastagePhotoArgs {
  std::string token;
  commands::PhotoBytes image_data;
  static constexpr auto kParams = std::tuple{param("token", &SaveWastagePhotoArgs::token),
                                             param("imageData", &SaveWastagePhotoArgs::image_data)};
};

struct GetWastagePhotoArgs {
  std::string token;
  std::string relative_path;
  static constexpr auto kParams = std::tuple{param("token", &GetWastagePhotoArgs::token),
                                             param("relativePath", &GetWastagePhotoArgs::relative_path)};
};

struct GetFoodWastageHistoryFullArgs {
  std::string token;
  // There are two levels of absence: the whole filter may be missing, or it may be present with
  // some or all of its fields missing. Test the outer optional before reading a field.
  std::optional<FoodWastageFilterFull> filter;
  static constexpr auto kParams = std::tuple{param("token", &GetFoodWastageHistoryFullArgs::token),
                                             param("filter", &GetFoodWastageHistoryFullArgs::filter)};
};

struct GetPendingFoodWastagesArgs {
  std::string token;
  std::optional<std::string> location_id;
  static constexpr auto kParams = std::tuple{param("token", &GetPendingFoodWastagesArgs::token),
                                             param("locationId", &GetPendingFoodWastagesArgs::location_id)};
};

// Takes its criteria as separate parameters and not as a nested object, and offers only dates and
// a limit. A caller that also filters by location, status or category needs the record with the
// full filter.
struct GetFoodWastageHistoryArgs {
  std::string token;
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
  std::optional<std::int32_t> limit;
  static constexpr auto kParams =
      std::tuple{param("token", &GetFoodWastageHistoryArgs::token), param("dateFrom", &GetFoodWastageHistoryArgs::date_from),
                 param("dateTo", &GetFoodWastageHistoryArgs::date_to), param("limit", &GetFoodWastageHistoryArgs::limit)};
};

// The stock movement report; the filters narrow its list, never its totals.
struct GetStockMovementReportArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  // An empty text counts as a filter that is present, so a caller wanting all kinds must leave the
  // parameter out and not send "". The same holds for the two filters below.
  std::optional<std::string> movement_type;
  std::optional<std::string> stock_item_id;
  std::optional<std::string> reason;
  static constexpr auto kParams = std::tuple{
      param("token", &GetStockMovementReportArgs::token), param("startDate", &GetStockMovementReportArgs::start_date),
      param("endDate", &GetStockMovementReportArgs::end_date),
      param("movementType", &GetStockMovementReportArgs::movement_type),
      param("stockItemId", &GetStockMovementReportArgs::stock_item_id),
      param("reason", &GetStockMovementReportArgs::reason)};
};

// A report over a range of business dates and nothing else.
struct DateRangeReportArgs {
  std::string token;
  // The report queries compare dates as text, which follows the calendar only for the year-first
  // form with padded parts: 2025-02-09 sorts before 2025-02-10, but 2025-2-9 sorts after it.
  std::string start_date;
  std::string end_date;
  static constexpr auto kParams = std::tuple{param("token", &DateRangeReportArgs::token),
                                             param("startDate", &DateRangeReportArgs::start_date),
                                             param("endDate", &DateRangeReportArgs::end_date)};
};

struct RecordFoodWastageArgs {
  std::string token;
  // The fields sit one level down, under the input key, while the token stays beside it and never
  // mixes with the recorded data.
  RecordFoodWastageInput input;
  static constexpr auto kParams =
      std::tuple{param("token", &RecordFoodWastageArgs::token), param("input", &RecordFoodWastageArgs::input)};
};

// `get_liquor_stock_report`. The screen sends the chosen bar location, but
// the register is always over an item's whole stock: `locationId` is read
// and not used.
struct GetLiquorStockReportArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  std::optional<std::string> location_id;
  static constexpr auto kParams = std::tuple{
      param("token", &GetLiquorStockReportArgs::token), param("startDate", &GetLiquorStockReportArgs::start_date),
      param("endDate", &GetLiquorStockReportArgs::end_date),
      param("locationId", &GetLiquorStockReportArgs::location_id)};
};

// The id stands outside the input, so the choice of category is separate from the new values. The
// input itself is not optional, although each of its fields is.
struct UpdateFoodWasteCategoryArgs {
  std::string token;
  std::string id;
  UpdateFoodWasteCategoryInput input;
  static constexpr auto kParams =
      std::tuple{param("token", &UpdateFoodWasteCategoryArgs::token), param("id", &UpdateFoodWasteCategoryArgs::id),
                 param("input", &UpdateFoodWasteCategoryArgs::input)};
};

}  // namespace tavolyn::commands
