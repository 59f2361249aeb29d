#pragma once
// The one file that writes the wastage family's tables, `food_waste_categories`
// and `food_wastage_records`, as named writes. Stock itself moves only
// through the stock store. All run on the caller's connection and lock.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "models/inventory/wastage.hpp"

namespace tavolyn::wastage {

db::DbResult<void> insert_category(db::Connection& conn, const models::FoodWasteCategory& category);
// Assignments of the present fields; `updated_at` always.
db::DbResult<void> update_category(db::Connection& conn, std::string_view id, const std::optional<std::string>& name,
                                   const std::optional<std::string>& description,
                                   const std::optional<std::int32_t>& sort_order, std::string_view now);
// Rows changed.
db::DbResult<int> toggle_category(db::Connection& conn, std::string_view id, std::string_view now);

struct NewFoodWastage {
  std::string id;
  std::string stock_item_id;
  std::string location_id;
  std::string category_id;
  double quantity = 0;
  std::string unit;
  double estimated_value = 0;
  std::string reason;
  std::string recorded_by;
  std::optional<std::string> notes;
  std::optional<std::string> photo_path;
  std::string created_at;
  std::string business_date;
};
db::DbResult<void> insert_food_wastage(db::Connection& conn, const NewFoodWastage& record);
db::DbResult<void> mark_food_wastage_approved(db::Connection& conn, std::string_view id, std::string_view label,
                                              std::string_view now);
db::DbResult<void> mark_food_wastage_rejected(db::Connection& conn, std::string_view id, std::string_view reason,
                                              std::string_view label, std::string_view now);

}  // namespace tavolyn::wastage
