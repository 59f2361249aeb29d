#include "commands/recipes/kot_stock.hpp"

namespace tavolyn::recipes {

Result<KotStockDeduction> deduct_kot_stock(db::Connection& conn, std::string_view kot_id) {
  auto lines = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM kot_items WHERE kot_id = ?1", kot_id);
  if (!lines) return err("Failed to query KOT items: " + lines.error().text());
  return KotStockDeduction{0, static_cast<std::int32_t>(*lines)};
}

}  // namespace tavolyn::recipes
