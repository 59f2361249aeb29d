#include "commands/stock/auto_deduction.hpp"

#include <cstdint>

namespace tavolyn::stock {

bool is_auto_deduction_enabled(db::Connection& conn) {
  auto on = conn.query_one<std::int64_t>("SELECT COALESCE(auto_deduction_enabled, 0) FROM settings WHERE id = 1");
  return on && *on == 1;
}

}  // namespace tavolyn::stock
