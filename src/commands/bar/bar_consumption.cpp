#include "commands/bar/bar_consumption.hpp"

#include <algorithm>
#include <tuple>

#include "common/log.hpp"
#include "models/row.hpp"

namespace tavolyn::bar {
namespace {

struct PourLine {
  std::string order_item_id;
  std::string item_id;
  std::optional<std::string> variant_id;
};
constexpr auto json_record(std::type_identity<PourLine>) {
  using models::column;
  return json::record<PourLine>("PourLine", column("order_item_id", &PourLine::order_item_id),
                                column("item_id", &PourLine::item_id), column("variant_id", &PourLine::variant_id));
}

std::string item_name(db::Connection& conn, const std::string& item_id) {
  auto name = conn.query_one<std::string>("SELECT name FROM menu_items WHERE id = ?1", item_id);
  return name ? *name : item_id;
}

}  // namespace

Result<BarConsumptionResult> deduct_bar_consumption_for_kot(db::Connection& conn, std::string_view kot_id) {
  auto location = conn.query_one<std::optional<std::string>>(
      "SELECT location_id FROM station_location_mapping WHERE station = 'bar' AND location_id IS NOT NULL");
  if (!location || !*location) return err(kBarLocationMissing);

  auto stmt = conn.prepare_cached(
      "SELECT ki.order_item_id, oi.item_id, oi.variant_id FROM kot_items ki "
      "JOIN order_items oi ON ki.order_item_id = oi.id WHERE ki.kot_id = ?1");
  if (!stmt) return err("Failed to prepare KOT items query: " + stmt.error().text());
  if (auto bound = stmt->bind_all(kot_id); !bound) return err("Failed to query KOT items: " + bound.error().text());
  std::vector<PourLine> lines;
  models::RowReader<PourLine> read_line;
  while (true) {
    auto has_row = stmt->step();
    if (!has_row) return err("Failed to query KOT items: " + has_row.error().text());
    if (!*has_row) break;
    auto line = read_line(stmt->row());
    if (!line) return err("Failed to collect KOT items: " + line.error().text());
    lines.push_back(std::move(line).value());
  }
  (void)stmt->reset();

  BarConsumptionResult result;
  for (const auto& line : lines) {
    auto poured = conn.query_one<bool>(
        "SELECT EXISTS(SELECT 1 FROM bottle_pours WHERE order_item_id = ?1 AND pour_type = 'sale')",
        line.order_item_id);
    if (poured && *poured) {
      log::get("tavolyn_lib::commands::bar_consumption")
          ->info("Skipping bar consumption for order_item {} - already poured (idempotency)", line.order_item_id);
      result.skipped_reasons.emplace_back("Already poured (idempotency protection)");
      ++result.items_skipped;
      continue;
    }
    auto recipe = conn.query_one<std::string>(
        "SELECT id FROM drink_recipes WHERE menu_item_id = ?1 AND (variant_id IS ?2 OR (?2 IS NULL AND "
        "variant_id IS NULL))",
        line.item_id, line.variant_id);
    if (!recipe) {
      std::string reason = item_name(conn, line.item_id) + " (no drink recipe)";
      if (std::find(result.skipped_reasons.begin(), result.skipped_reasons.end(), reason) ==
          result.skipped_reasons.end()) {
        result.skipped_reasons.push_back(std::move(reason));
      }
      ++result.items_skipped;
      continue;
    }
    // Pours from open bottles come with bottle keeping.
    ++result.items_processed;
  }
  return result;
}

}  // namespace tavolyn::bar
