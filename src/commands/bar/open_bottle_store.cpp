/*
 * Writes rows of the open bottles, pours, drink recipes and bar wastage through single SQL
 * statements with numbered parameters, where one value often fills several columns. Most functions
 * pass a database error up and otherwise answer nothing. Those that answer a count let the caller
 * see that no row matched. Recipe changes take two statements, so they depend on the caller's
 * transaction to stand or fall together.
 */
#include "commands/bar/open_bottle_store.hpp"

#include "common/random.hpp"

namespace tavolyn::bar {

// ?4 fills both the bottle size and initial_ml: a 750 ml bottle recorded with 300 ml left is
// stored as initial 750, current 300.
db::DbResult<void> insert_open_bottle(db::Connection& conn, const NewOpenBottle& b) {
  TRY(conn.execute(
      "INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, opened_by, initial_ml, "
      "current_ml, status, notes, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?4, ?7, 'open', ?8, ?5, ?5)",
      b.id.empty() ? new_uuid_v4() : b.id, b.stock_item_id, b.location_id, b.bottle_size_ml, b.opened_at,
      b.opened_by, b.current_ml, b.notes));
  return {};
}

// The level test and the subtraction are one statement, so no other write can come between them.
// With 20 ml left a 30 ml pour changes 0 rows; with exactly 30 ml left it changes 1 and leaves 0.
db::DbResult<int> take_from_bottle(db::Connection& conn, std::string_view bottle_id, double ml, std::string_view now) {
  return conn.execute(
      "UPDATE open_bottles SET current_ml = current_ml - ?1, updated_at = ?2 WHERE id = ?3 AND status = 'open' AND "
      "current_ml >= ?1",
      ml, now, bottle_id);
}

// The row count is dropped, so an unknown id also answers success.
db::DbResult<void> lower_bottle(db::Connection& conn, std::string_view bottle_id, double ml, std::string_view now) {
  TRY(conn.execute("UPDATE open_bottles SET current_ml = current_ml - ?1, updated_at = ?2 WHERE id = ?3", ml, now,
                   bottle_id));
  return {};
}

// The first close wins: a second one finds the status changed, answers 0 and leaves the first
// reason and time in place. current_ml is not touched, so what was left at closing stays readable.
db::DbResult<int> close_open_bottle(db::Connection& conn, std::string_view bottle_id, std::string_view status,
                                    std::string_view reason, const std::optional<std::string>& notes,
                                    std::string_view now) {
  return conn.execute(
      "UPDATE open_bottles SET status = ?1, closed_at = ?2, closed_reason = ?3, notes = COALESCE(?4, notes), "
      "updated_at = ?2 WHERE id = ?5 AND status = 'open'",
      status, now, reason, notes, bottle_id);
}

// The pour row does not lower the bottle; the caller pairs it with the bottle update and passes in
// the balance that resulted.
db::DbResult<void> insert_pour(db::Connection& conn, const NewPour& p) {
  TRY(conn.execute(
      "INSERT INTO bottle_pours (id, open_bottle_id, order_item_id, quantity_ml, pour_type, balance_after_ml, "
      "created_by, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, ?7)",
      p.id, p.open_bottle_id, p.order_item_id, p.quantity_ml, p.pour_type, p.balance_after_ml, p.created_at));
  return {};
}

db::DbResult<void> insert_recipe(db::Connection& conn, const NewDrinkRecipe& r) {
  TRY(conn.execute(
      "INSERT INTO drink_recipes (id, menu_item_id, variant_id, consumption_type, created_at, updated_at) VALUES "
      "(?1, ?2, ?3, ?4, ?5, ?5)",
      r.id, r.menu_item_id, r.variant_id, r.consumption_type, r.now));
  return {};
}

// The recipe keeps its id, and the new ingredients are added afterwards through insert_ingredient.
// If the delete fails, the new type is already written and the caller has to roll back.
db::DbResult<void> rewrite_recipe(db::Connection& conn, std::string_view recipe_id, std::string_view consumption_type,
                                  std::string_view now) {
  TRY(conn.execute("UPDATE drink_recipes SET consumption_type = ?1, updated_at = ?2 WHERE id = ?3", consumption_type,
                   now, recipe_id));
  TRY(conn.execute("DELETE FROM drink_recipe_ingredients WHERE drink_recipe_id = ?1", recipe_id));
  return {};
}

db::DbResult<void> insert_ingredient(db::Connection& conn, const NewIngredient& i) {
  TRY(conn.execute(
      "INSERT INTO drink_recipe_ingredients (id, drink_recipe_id, stock_item_id, quantity_ml, is_primary, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      new_uuid_v4(), i.recipe_id, i.stock_item_id, i.quantity_ml, std::int64_t{i.is_primary ? 1 : 0}, i.created_at));
  return {};
}

// Ingredients go first because they refer to the recipe by its id. The answer counts the second
// delete alone, so an unknown recipe gives 0.
db::DbResult<int> delete_recipe(db::Connection& conn, std::string_view recipe_id) {
  TRY(conn.execute("DELETE FROM drink_recipe_ingredients WHERE drink_recipe_id = ?1", recipe_id));
  return conn.execute("DELETE FROM drink_recipes WHERE id = ?1", recipe_id);
}

// A record starts as 'pending' whatever the caller passes, and the bottle's level is not changed
// here.
db::DbResult<void> insert_wastage(db::Connection& conn, const NewBarWastage& w) {
  TRY(conn.execute(
      "INSERT INTO bar_wastage_records (id, stock_item_id, open_bottle_id, location_id, wastage_type, quantity_ml, "
      "quantity_bottles, estimated_value, reason, status, recorded_by, notes, exceeds_threshold, threshold_percent, "
      "photo_path, business_date, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'pending', "
      "?10, ?11, ?12, ?13, ?14, ?15, ?16, ?16)",
      w.id, w.stock_item_id, w.open_bottle_id, w.location_id, w.wastage_type, w.quantity_ml, w.quantity_bottles,
      w.estimated_value, w.reason, w.recorded_by, w.notes, std::int64_t{w.exceeds_threshold ? 1 : 0},
      w.threshold_percent, w.photo_path, w.business_date, w.now));
  return {};
}

// Matches by id alone and reports no count, so whether the record is still pending is for the
// caller to establish first. Lowering the bottle is a separate call to lower_bottle.
db::DbResult<void> approve_wastage(db::Connection& conn, std::string_view id, std::string_view approver,
                                   std::string_view now) {
  TRY(conn.execute(
      "UPDATE bar_wastage_records SET status = 'approved', approved_by = ?1, approval_at = ?2, updated_at = ?2 "
      "WHERE id = ?3",
      approver, now, id));
  return {};
}

// approved_by also holds who rejected the record; the status tells the two apart, and approval_at
// is not written.
db::DbResult<void> reject_wastage(db::Connection& conn, std::string_view id, std::string_view reason,
                                  std::string_view approver, std::string_view now) {
  TRY(conn.execute(
      "UPDATE bar_wastage_records SET status = 'rejected', rejected_reason = ?1, approved_by = ?2, updated_at = ?3 "
      "WHERE id = ?4",
      reason, approver, now, id));
  return {};
}

db::DbResult<void> set_open_bottle_ml(db::Connection& conn, std::string_view bottle_id, double current_ml,
                                      std::string_view now) {
  TRY(conn.execute("UPDATE open_bottles SET current_ml = ?2, updated_at = ?3 WHERE id = ?1", bottle_id, current_ml,
                   now));
  return {};
}

}  // namespace tavolyn::bar
