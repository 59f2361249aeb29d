#include "commands/bar/open_bottle_store.hpp"

#include "common/random.hpp"

namespace tavolyn::bar {

db::DbResult<void> insert_open_bottle(db::Connection& conn, const NewOpenBottle& b) {
  TRY(conn.execute(
      "INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, initial_ml, current_ml, "
      "status, notes, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?4, ?6, 'open', ?7, ?5, ?5)",
      new_uuid_v4(), b.stock_item_id, b.location_id, b.bottle_size_ml, b.opened_at, b.current_ml, b.notes));
  return {};
}

db::DbResult<void> set_open_bottle_ml(db::Connection& conn, std::string_view bottle_id, double current_ml,
                                      std::string_view now) {
  TRY(conn.execute("UPDATE open_bottles SET current_ml = ?2, updated_at = ?3 WHERE id = ?1", bottle_id, current_ml,
                   now));
  return {};
}

}  // namespace tavolyn::bar
