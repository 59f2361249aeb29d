/*
 * Folds a failed read, an unset switch and values other than 1 into false; no error reaches the
 * caller.
 */
#include "commands/stock/auto_deduction.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

#include <cstdint>

namespace tavolyn::stock {

bool is_auto_deduction_enabled(db::Connection& conn) {
  auto stock = models::read_settings<models::StockSettings>(conn);
  return stock && stock->auto_deduction_enabled.value_or(0) == 1;
}

}  // namespace tavolyn::stock
