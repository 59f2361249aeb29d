/*
 * Turns a `kot_items` row into the line the back end hands out, reading it first as a
 * `SyncKotItem` and then parsing its allergen text into tags.
 */
#include "models/kots/kot.hpp"

#include "common/log.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

std::optional<std::vector<std::string>> parse_allergens(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // `["nuts"]` gives one tag and `[]` an empty list, which stays distinct from absent.
  auto tags = json::from_json<std::vector<std::string>>(*text);
  if (!tags.ok()) {
    log::get("tavolyn_lib::models::kot")->warn("Failed to parse allergens JSON '{}': {}", *text, tags.error());
    return std::nullopt;
  }
  return std::move(*tags);
}

db::DbResult<KotItem> kot_item_from_row(const db::Row& row) {
  // `KotItem` maps no column for `allergens`, so the raw text has to come through `SyncKotItem`.
  SyncKotItem stored = TRY(models::from_row<SyncKotItem>(row));
  KotItem item;
  item.id = std::move(stored.id);
  item.kot_id = std::move(stored.kot_id);
  item.order_item_id = std::move(stored.order_item_id);
  item.item_name = std::move(stored.item_name);
  item.variant_name = std::move(stored.variant_name);
  item.quantity = stored.quantity;
  item.cancelled_qty = stored.cancelled_qty;
  item.notes = std::move(stored.notes);
  item.status = std::move(stored.status);
  item.allergens = parse_allergens(stored.allergens);
  item.created_at = std::move(stored.created_at);
  // `addon_names` is still absent here, since nothing in the row fills it.
  return item;
}

}  // namespace tavolyn::models
