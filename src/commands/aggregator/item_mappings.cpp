/*
 * Lists, creates or retargets, and deletes the links from a platform's item id to a local menu
 * item. Creation checks its input before writing, turns a repeated platform and item id into an
 * update, and answers with the row read back from the database. Store failures are passed on as
 * error text.
 */
#include "commands/aggregator/item_mappings.hpp"

#include <utility>

#include "commands/aggregator/aggregator_store.hpp"
#include "commands/menu/menu_store.hpp"
#include "common/time.hpp"
#include "models/aggregator/platform.hpp"

namespace tavolyn::aggregator {

Result<std::vector<models::AggregatorItemMapping>> get_aggregator_item_mappings(
    db::Connection& conn, const commands::Services&, const commands::Actor&,
    const std::optional<std::string>& platform) {
  auto rows = list_mappings(conn, platform);
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

Result<models::AggregatorItemMapping> create_aggregator_item_mapping(db::Connection& conn,
                                                                     const commands::Services& services,
                                                                     const commands::Actor&,
                                                                     const commands::CreateItemMappingInput& input) {
  // Lookup and insert both use the parsed platform's name, so the stored spelling does not depend
  // on how the caller wrote it.
  const std::string platform = models::platform_name(TRY(models::parse_entered_platform(input.platform)));
  if (!menu::menu_item_exists(conn, input.local_item_id)) return err("Menu item not found: " + input.local_item_id);
  // Checked against the item as well as the variant's own id, so a mapping cannot pair one item
  // with another's variant.
  if (input.local_variant_id && !menu::active_variant_of_item(conn, *input.local_variant_id, input.local_item_id)) {
    return err("Variant not found or does not belong to item: " + *input.local_variant_id);
  }
  const std::string now = format_local_rfc3339(services.now());
  const MappingTarget target{input.platform_item_name, input.local_item_id, input.local_variant_id};

  std::string id;
  if (auto existing = find_mapping_id(conn, platform, input.platform_item_id)) {
    id = std::move(*existing);
    if (auto moved = retarget_mapping(conn, id, target, now); !moved) return err(moved.error().text());
  } else {
    auto made = insert_mapping(conn, platform, input.platform_item_id, target, now);
    if (!made) return err(made.error().text());
    id = std::move(made).value();
  }

  // Both branches have set id by now, so one read serves both and returns what is stored, not an
  // echo of the input.
  auto stored = read_mapping(conn, id);
  if (!stored) return err("Mapping not found: " + stored.error().text());
  return std::move(stored).value();
}

Status delete_aggregator_item_mapping(db::Connection& conn, const commands::Services&, const commands::Actor&,
                                      const std::string& id) {
  auto gone = delete_mapping(conn, id);
  if (!gone) return err(gone.error().text());
  // A delete that ran but removed nothing is an error too, so deleting the same id twice fails the
  // second time.
  if (!*gone) return err("Mapping not found: " + id);
  return {};
}

}  // namespace tavolyn::aggregator
