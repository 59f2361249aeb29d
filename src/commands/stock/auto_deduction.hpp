#pragma once
// Whether recipe stock leaves the books by itself when the kitchen finishes
// food: settings row 1's `auto_deduction_enabled`, on only when it holds 1
// (off when it cannot be read). Runs on the caller's connection.

#include "db/sqlite.hpp"

namespace tavolyn::stock {

bool is_auto_deduction_enabled(db::Connection& conn);

}  // namespace tavolyn::stock
