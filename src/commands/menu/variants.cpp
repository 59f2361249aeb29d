/*
 * Reads and writes the variants of a menu item on the connection it is handed. Names go through a
 * check function first, and the write functions store what they get without testing the name
 * again, so callers must pass the checked input. Creating and updating share one pattern: open a
 * transaction, clear the item's default mark if the new one claims it, write, commit. Changes are
 * announced as "item_variants" only after the write has succeeded.
 */
#include "commands/menu/variants.hpp"

#include "commands/menu/rules.hpp"
#include "common/random.hpp"
#include "models/row.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::menu {
namespace {

Result<std::string> checked_name(std::string_view name) { return trimmed_within(name, "Variant name", 100); }

// Clears the default mark of every variant of the item, active or not.
db::DbResult<int> clear_default(db::Connection& conn, std::string_view item_id) {
  return conn.execute("UPDATE item_variants SET is_default = 0 WHERE item_id = ?1", item_id);
}

}  // namespace

Result<std::vector<ItemVariant>> list_item_variants(db::Connection& conn, const Services&, const Actor&,
                                                    std::string_view item_id, Listing listing) {
  // Both filters end in a space because the ORDER BY text is appended directly to them.
  const char* filter = listing == Listing::Active ? "WHERE item_id = ?1 AND is_active = 1 " : "WHERE item_id = ?1 ";
  return conn.query_map(kVariantSelect + filter + "ORDER BY display_order, name", models::RowReader<ItemVariant>{},
                        item_id);
}

Result<CreateVariantInput> check_new_variant(const CreateVariantInput& input) {
  CreateVariantInput out = input;
  // The name is trimmed before the test for emptiness, so a name of blanks alone is refused as
  // missing.
  out.name = TRY(checked_name(input.name));
  if (out.name.empty()) return err("Variant name is required");
  return out;
}

Result<UpdateVariantInput> check_variant_update(const UpdateVariantInput& input) {
  UpdateVariantInput out = input;
  // An absent name means "leave it as it is" and skips the checks; only a name that was sent must
  // not be blank.
  if (input.name) {
    out.name = TRY(checked_name(*input.name));
    if (out.name->empty()) return err("Variant name cannot be empty");
  }
  return out;
}

Result<ItemVariant> create_variant(db::Connection& conn, const Services& services, const Actor&,
                                   const CreateVariantInput& input) {
  std::string now = services.now_text();
  ItemVariant v{.id = new_uuid_v4(),
                .item_id = input.item_id,
                .name = input.name,
                .price_modifier = input.price_modifier,
                .is_default = input.is_default.value_or(false),
                .is_active = true};
  if (!menu_item_exists(conn, input.item_id)) return err("Menu item not found");
  if (input.display_order) {
    v.display_order = *input.display_order;
  } else {
    // Without a given position the variant goes last: positions 1, 2 and 5 give 6. An item with no
    // variants yields 0 and so position 1, which is also used when the query fails.
    auto highest = conn.query_one<std::int64_t>(
        "SELECT COALESCE(MAX(display_order), 0) FROM item_variants WHERE item_id = ?1", input.item_id);
    v.display_order = highest.ok() ? next_position(*highest) : 1;
  }
  // The mark moves in one step: a failed insert leaves the old default in place.
  auto tx = TRY(conn.transaction());
  if (v.is_default) TRY(clear_default(conn, v.item_id));
  // is_active is not among the columns written, so the stored flag comes from the table's default,
  // while the returned record is the one built above and is not read back.
  TRY(conn.execute(
      "INSERT INTO item_variants (id, item_id, name, price_modifier, is_default, display_order, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      v.id, v.item_id, v.name, v.price_modifier, v.is_default, v.display_order, now));
  TRY(tx.commit());
  sync::announce_records(services.sync(), {"item_variants"});
  return v;
}

Result<ItemVariant> update_variant(db::Connection& conn, const Services& services, const Actor&, std::string_view id,
                                   const UpdateVariantInput& input) {
  // This read serves two ends: it shows that the variant exists, and it gives the item whose other
  // variants may lose the default mark.
  auto item_id = conn.query_one<std::string>("SELECT item_id FROM item_variants WHERE id = ?1", id);
  if (!item_id) return err("Variant not found");
  auto tx = TRY(conn.transaction());
  // Only a true flag clears the item's marks, this variant's included, and the update below then
  // sets it again; the clearing must therefore come first. Sending false just takes the mark off
  // this variant and gives it to no other.
  if (input.is_default.value_or(false)) TRY(clear_default(conn, *item_id));
  // A field that was not sent keeps its stored value through COALESCE.
  TRY(conn.execute(
      "UPDATE item_variants SET name = COALESCE(?1, name), price_modifier = COALESCE(?2, price_modifier), "
      "is_default = COALESCE(?3, is_default), display_order = COALESCE(?4, display_order) WHERE id = ?5",
      input.name, input.price_modifier, input.is_default, input.display_order, id));
  // Reading the row before the commit means that a row which cannot be read back fails the call
  // with the update still uncommitted.
  auto variant = TRY(read_variant(conn, id));
  TRY(tx.commit());
  sync::announce_records(services.sync(), {"item_variants"});
  return variant;
}

Status delete_variant(db::Connection& conn, const Services& services, const Actor&, std::string_view id) {
  TRY(switch_option_off(conn, OptionTable::Variants, id, "Variant not found"));
  sync::announce_records(services.sync(), {"item_variants"});
  return {};
}

Result<bool> toggle_variant_availability(db::Connection& conn, const Services& services, const Actor&,
                                         std::string_view id) {
  const bool active = TRY(flip_option(conn, OptionTable::Variants, id, "Variant not found"));
  sync::announce_records(services.sync(), {"item_variants"});
  return active;
}

}  // namespace tavolyn::menu
