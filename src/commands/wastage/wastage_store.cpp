/*
 * Holds the SQL that writes food waste categories and food wastage records, one statement per
 * function. Ids and timestamps come from the caller, and a database error is handed back
 * unchanged. No function opens a transaction, so a caller that needs several writes to succeed
 * together has to provide one.
 */
#include "commands/wastage/wastage_store.hpp"

namespace tavolyn::wastage {

// A new category starts active whatever c says, and its created_at also serves as updated_at.
db::DbResult<void> insert_category(db::Connection& conn, const models::FoodWasteCategory& c) {
  TRY(conn.execute(
      "INSERT INTO food_waste_categories (id, name, description, is_active, sort_order, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, 1, ?4, ?5, ?5)",
      c.id, c.name, c.description, c.sort_order, c.created_at));
  return {};
}

db::DbResult<void> update_category(db::Connection& conn, std::string_view id, const std::optional<std::string>& name,
                                   const std::optional<std::string>& description,
                                   const std::optional<std::int32_t>& sort_order, std::string_view now) {
  // Each column keeps its value when its field is absent, so one statement
  // serves every combination of fields.
  TRY(conn.execute(
      "UPDATE food_waste_categories SET updated_at = ?1, "
      "name = CASE WHEN ?2 IS NULL THEN name ELSE ?2 END, "
      "description = CASE WHEN ?3 IS NULL THEN description ELSE ?3 END, "
      "sort_order = CASE WHEN ?4 IS NULL THEN sort_order ELSE ?4 END WHERE id = ?5",
      now, name, description, sort_order, id));
  return {};
}

// The flip happens inside the statement, so no earlier read is needed: 1 becomes 0, and any other
// value becomes 1. Unlike its neighbours, it passes on the number from execute.
db::DbResult<int> toggle_category(db::Connection& conn, std::string_view id, std::string_view now) {
  return conn.execute(
      "UPDATE food_waste_categories SET is_active = CASE WHEN is_active = 1 THEN 0 ELSE 1 END, updated_at = ?1 "
      "WHERE id = ?2",
      now, id);
}

// The status is fixed to 'pending', which the wastage report already counts. That report selects
// by business_date, not by created_at.
db::DbResult<void> insert_food_wastage(db::Connection& conn, const NewFoodWastage& r) {
  TRY(conn.execute(
      "INSERT INTO food_wastage_records (id, stock_item_id, location_id, category_id, quantity, unit, "
      "estimated_value, reason, status, recorded_by, notes, photo_path, created_at, updated_at, business_date) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'pending', ?9, ?10, ?11, ?12, ?12, ?13)",
      r.id, r.stock_item_id, r.location_id, r.category_id, r.quantity, r.unit, r.estimated_value, r.reason,
      r.recorded_by, r.notes, r.photo_path, r.created_at, r.business_date));
  return {};
}

// Changes only the record itself; the stock movement of an approval is not written here. One time
// fills both approval_at and updated_at.
db::DbResult<void> mark_food_wastage_approved(db::Connection& conn, std::string_view id, std::string_view label,
                                              std::string_view now) {
  TRY(conn.execute(
      "UPDATE food_wastage_records SET status = 'approved', approved_by = ?1, approval_at = ?2, updated_at = ?2 "
      "WHERE id = ?3",
      label, now, id));
  return {};
}

// A rejected record drops out of the wastage report, which counts only approved and pending ones.
// The reason comes before the label, and both are string views, so a swap would compile.
db::DbResult<void> mark_food_wastage_rejected(db::Connection& conn, std::string_view id, std::string_view reason,
                                              std::string_view label, std::string_view now) {
  TRY(conn.execute(
      "UPDATE food_wastage_records SET status = 'rejected', rejected_reason = ?1, rejected_by = ?2, "
      "rejected_at = ?3, updated_at = ?3 WHERE id = ?4",
      reason, label, now, id));
  return {};
}

}  // namespace tavolyn::wastage
