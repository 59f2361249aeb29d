#pragma once
// The recipe stock of a ready KOT. Until recipe deduction from the stations'
// locations is built this deducts nothing and reports every KOT line as
// skipped; callers already claim, log and undo around it as they will then.
//
// Runs on the caller's connection inside the caller's transaction or
// savepoint; looks at no claim.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::recipes {

struct KotStockDeduction {
  std::int32_t deductions = 0;     // stock items deducted
  std::int32_t items_skipped = 0;  // KOT lines without a recipe, or with a drink recipe
};

Result<KotStockDeduction> deduct_kot_stock(db::Connection& conn, std::string_view kot_id);

}  // namespace tavolyn::recipes
