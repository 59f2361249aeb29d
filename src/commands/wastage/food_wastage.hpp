#pragma once
// Food waste categories, and food wastage records from recording to a
// manager's approval (which takes the quantity out of stock) or rejection.
// Approval and rejection check the manager PIN in run_staged's three steps.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/auth/manager_pin.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/wastage/wastage_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/inventory/wastage.hpp"

namespace tavolyn::wastage {

using commands::Actor;
using commands::Services;

// ---- categories -------------------------------------------------------------

Result<std::vector<models::FoodWasteCategory>> get_food_waste_categories(db::Connection& conn, const Services&,
                                                                         const Actor&, bool active_only);
// "Category name cannot be empty", "Category '<name>' already exists",
// "Failed to create category: " + cause.
Result<models::FoodWasteCategory> create_food_waste_category(db::Connection& conn, const Services& services,
                                                             const Actor&,
                                                             const commands::CreateFoodWasteCategoryInput& input);
// "Category not found" first, then the name's refusals as for creating.
Result<models::FoodWasteCategory> update_food_waste_category(db::Connection& conn, const Services& services,
                                                             const Actor&, std::string_view id,
                                                             const commands::UpdateFoodWasteCategoryInput& input);
Result<models::FoodWasteCategory> toggle_food_waste_category(db::Connection& conn, const Services& services,
                                                             const Actor&, std::string_view id);
// "Category not found" for every failure.
Result<models::FoodWasteCategory> fetch_food_waste_category(db::Connection& conn, std::string_view id);

// ---- records ----------------------------------------------------------------

// "Food wastage record not found" for every failure.
Result<models::FoodWastageRecord> fetch_food_wastage_record(db::Connection& conn, std::string_view id);

// Checks the item (not liquor), the active category, the location, then the
// quantity (0 < q <= 10000). The same item, location, category and quantity
// still pending from the last 300 s answers that record instead of a new one.
Result<models::FoodWastageRecord> record_food_wastage(db::Connection& conn, const Services& services,
                                                      const Actor& actor,
                                                      const commands::RecordFoodWastageInput& input);

// A decision waiting for its PIN check, made without the lock.
struct FoodWastageDecision {
  std::string id;
  std::string reason;  // the rejection's
  auth::ManagerPinCheck pin;
};
void check_food_wastage_pin(FoodWastageDecision& decision);

// Primary terminal only ("This feature is only available on the Primary
// terminal"), before the PIN is looked at.
Result<FoodWastageDecision> begin_food_wastage_approval(db::Connection& conn, const Services& services, const Actor&,
                                                        std::string_view id, std::string_view manager_pin);
// The record re-read under the lock; the full quantity leaves the location
// and the item (stock may go negative) with one "wastage" movement.
Result<models::FoodWastageRecord> finish_food_wastage_approval(db::Connection& conn, const Services& services,
                                                               const Actor& actor, FoodWastageDecision&& decision);

Result<FoodWastageDecision> begin_food_wastage_rejection(db::Connection& conn, const Services& services,
                                                         const Actor&, std::string_view id, std::string_view reason,
                                                         std::string_view manager_pin);
// Also deletes the record's photo when its path passes the photo rule;
// a photo that cannot be deleted leaves the rejection standing.
Result<models::FoodWastageRecord> finish_food_wastage_rejection(db::Connection& conn, const Services& services,
                                                                const Actor& actor, FoodWastageDecision&& decision);

// ---- lists ------------------------------------------------------------------

// Pending records, newest first, optionally of one location.
Result<std::vector<models::FoodWastageRecord>> get_pending_food_wastages(
    db::Connection& conn, const Services&, const Actor&,
    const std::optional<std::string>& location_id);

// Every record the filter lets through, newest first; no limit unless asked.
Result<std::vector<models::FoodWastageRecord>> get_food_wastage_history_full(
    db::Connection& conn, const Services&, const Actor&,
    const std::optional<commands::FoodWastageFilterFull>& filter);

// Pending and approved records of inclusive calendar dates, newest first;
// 100 entries unless asked, never fewer than 1 nor more than 500.
Result<std::vector<models::FoodWastageEntry>> get_food_wastage_history(db::Connection& conn,
                                                                       const Services&,
                                                                       const Actor&,
                                                                       const commands::GetFoodWastageHistoryArgs& args);

}  // namespace tavolyn::wastage
