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

}  // namespace tavolyn::bar
