#pragma once
// Writes of `open_bottles`, as named operations. Creating a liquor stock item
// with bottles already open records them here (commands/stock). Runs on the
// caller's connection and transaction; answers the database's error.

#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"

namespace tavolyn::bar {

struct NewOpenBottle {
  std::string stock_item_id;
  std::string location_id;
  std::int32_t bottle_size_ml = 0;
  double current_ml = 0;  // what is left; the bottle started full
  std::optional<std::string> notes;
  std::string opened_at;  // also its created_at and updated_at
};
db::DbResult<void> insert_open_bottle(db::Connection& conn, const NewOpenBottle& bottle);

// A bottle's content set as counted (its status is left as it is).
db::DbResult<void> set_open_bottle_ml(db::Connection& conn, std::string_view bottle_id, double current_ml,
                                      std::string_view now);

}  // namespace tavolyn::bar
