/*
 * Turns each named write into one SQL statement with bound parameters and passes the database's
 * error up. Nothing here opens a transaction or looks whether a row was there: an update or delete
 * that matches nothing still succeeds, and only the copy and the station update answer a row count
 * a caller can test. A caller that replaces a recipe therefore has to hold its own transaction
 * around the delete and the inserts that follow. Rows that carry both a creation and an update
 * time get them from one bound value, so the two are equal on a new row.
 */
#include "commands/recipes/recipe_store.hpp"

namespace tavolyn::recipes {

db::DbResult<void> deactivate_recipes_of_stock_item(db::Connection& conn, std::string_view stock_item_id,
                                                    std::string_view now) {
  // Matches on the stock item alone, so one call reaches the rows of both owner kinds. The rows
  // stay in the table, and a later delete_recipe for their owner still removes them.
  TRY(conn.execute("UPDATE recipes SET is_active = 0, updated_at = ?1 WHERE stock_item_id = ?2", now, stock_item_id));
  return {};
}

db::DbResult<void> delete_recipe(db::Connection& conn, RecipeOwner owner, std::string_view owner_id) {
  // The owner kind picks the column, because an id is only looked up among owners of its own kind;
  // the id itself is bound in both cases.
  TRY(conn.execute(owner == RecipeOwner::MenuItem ? "DELETE FROM recipes WHERE menu_item_id = ?1"
                                                  : "DELETE FROM recipes WHERE addon_id = ?1",
                   owner_id));
  return {};
}

db::DbResult<void> insert_recipe_row(db::Connection& conn, const NewRecipeRow& row) {
  // The conditional below names one of these two variables, so the assignment fills the column of
  // the row's owner while the other stays empty and is stored as NULL.
  std::optional<std::string> menu_item;
  std::optional<std::string> addon;
  (row.owner == RecipeOwner::MenuItem ? menu_item : addon) = row.owner_id;
  // `is_active` is not in the column list, so a new row takes the table's default for it;
  // copy_active_recipe writes 1 itself.
  TRY(conn.execute(
      "INSERT INTO recipes (id, menu_item_id, addon_id, stock_item_id, quantity, unit, notes, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)",
      row.id, menu_item, addon, row.stock_item_id, row.quantity, row.unit, row.notes, row.now));
  return {};
}

db::DbResult<int> copy_active_recipe(db::Connection& conn, std::string_view from_menu_item_id,
                                     std::string_view to_menu_item_id, std::string_view now) {
  // randomblob is evaluated for each selected row, so 16 random bytes become a separate 32-digit
  // id per copy. The source's rows are left untouched, and rows the target already has stay beside
  // the copies unless the caller deletes them first.
  return conn.execute(
      "INSERT INTO recipes (id, menu_item_id, addon_id, stock_item_id, quantity, unit, notes, is_active, created_at, "
      "updated_at) SELECT lower(hex(randomblob(16))), ?2, NULL, stock_item_id, quantity, unit, notes, 1, ?3, ?3 "
      "FROM recipes WHERE menu_item_id = ?1 AND is_active = 1",
      from_menu_item_id, to_menu_item_id, now);
}

db::DbResult<int> point_station_at(db::Connection& conn, std::string_view station, std::string_view location_id,
                                   std::string_view now) {
  // Answers 0 when the station has no row yet; insert_station_mapping is the counterpart that
  // creates one.
  return conn.execute("UPDATE station_location_mapping SET location_id = ?2, updated_at = ?3 WHERE station = ?1",
                      station, location_id, now);
}

db::DbResult<void> insert_station_mapping(db::Connection& conn, std::string_view id, std::string_view station,
                                          std::string_view location_id, std::string_view now) {
  TRY(conn.execute(
      "INSERT INTO station_location_mapping (id, station, location_id, is_active, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, 1, ?4, ?4)",
      id, station, location_id, now));
  return {};
}

db::DbResult<void> insert_inventory_period(db::Connection& conn, const models::InventoryPeriod& period,
                                           std::string_view snapshot) {
  TRY(conn.execute(
      "INSERT INTO inventory_periods (id, period_start, period_end, frozen_at, frozen_by, closing_stock_snapshot, "
      "notes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      period.id, period.period_start, period.period_end, period.frozen_at, period.frozen_by, snapshot, period.notes));
  return {};
}

db::DbResult<void> insert_physical_count(db::Connection& conn, const NewPhysicalCount& c) {
  TRY(conn.execute(
      "INSERT INTO physical_counts (id, count_date, count_time, location_id, status, counted_by, notes, "
      "count_category, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'in_progress', ?5, ?6, ?7, ?8, ?8)",
      c.id, c.count_date, c.count_time, c.location_id, c.counted_by, c.notes, c.count_category, c.now));
  return {};
}

db::DbResult<void> mark_count_completed(db::Connection& conn, std::string_view count_id, std::string_view now) {
  // Selects by id alone, whatever status the count has at that moment; completed_at and updated_at
  // share the one time bound as ?2.
  TRY(conn.execute(
      "UPDATE physical_counts SET status = 'completed', completed_at = ?2, updated_at = ?2 WHERE id = ?1", count_id,
      now));
  return {};
}

db::DbResult<void> mark_count_cancelled(db::Connection& conn, std::string_view count_id, std::string_view now) {
  TRY(conn.execute("UPDATE physical_counts SET status = 'cancelled', updated_at = ?2 WHERE id = ?1", count_id, now));
  return {};
}

db::DbResult<void> insert_count_line(db::Connection& conn, const CountLine& l) {
  // The figures go into the `_ml` columns for each count_type, food lines included, so a reader
  // needs count_type to know what they measure.
  TRY(conn.execute(
      "INSERT INTO physical_count_items (id, physical_count_id, stock_item_id, open_bottle_id, count_type, "
      "sealed_count, tenths_level, actual_ml, theoretical_ml, variance_ml, variance_value, notes, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
      l.id, l.physical_count_id, l.stock_item_id, l.open_bottle_id, l.count_type, l.sealed_count, l.tenths_level,
      l.actual, l.theoretical, l.variance, l.variance_value, l.notes, l.created_at));
  return {};
}

db::DbResult<void> update_count_line(db::Connection& conn, const CountLine& l) {
  // The count, stock item and open bottle are absent from the SET list: a line can be counted
  // again but not moved to another item.
  TRY(conn.execute(
      "UPDATE physical_count_items SET count_type = ?2, sealed_count = ?3, tenths_level = ?4, actual_ml = ?5, "
      "theoretical_ml = ?6, variance_ml = ?7, variance_value = ?8, notes = ?9 WHERE id = ?1",
      l.id, l.count_type, l.sealed_count, l.tenths_level, l.actual, l.theoretical, l.variance, l.variance_value,
      l.notes));
  return {};
}

}  // namespace tavolyn::recipes
