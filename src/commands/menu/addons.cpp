/*
 * Checks, lists and changes the addons offered with menu items. Checking is separate from writing:
 * check_new_addon and check_addon_update return a cleaned copy of the input, and create_addon and
 * update_addon store what they are given without repeating those checks, so the check has to come
 * first. Each change announces item_addons through the sync service, and only after its write has
 * succeeded, because TRY returns early on an error.
 */
#include "commands/menu/addons.hpp"

#include "commands/menu/rules.hpp"
#include "common/random.hpp"
#include "models/row.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::menu {
namespace {

// Emptiness is left to the two callers, which each word that error their own way.
Result<std::string> checked_name(std::string_view name) { return trimmed_within(name, "Name", 100); }
Result<std::optional<std::string>> checked_group(const std::optional<std::string>& group) {
  return optional_trimmed_within(group, "Addon group", 50);
}
// An absent price passes, and so does 0, which allows a free addon.
Status check_price(const std::optional<double>& price) {
  if (price && *price < 0) return err("Addon price cannot be negative");
  return {};
}

}  // namespace

Result<std::vector<ItemAddon>> list_item_addons(db::Connection& conn, const Services&, const Actor&,
                                                std::string_view item_id, Listing listing) {
  // Both filters end in a space because ORDER BY is appended straight after them.
  const char* filter = listing == Listing::Active ? "WHERE item_id = ?1 AND is_active = 1 " : "WHERE item_id = ?1 ";
  return conn.query_map(kAddonSelect + filter + "ORDER BY addon_group, name", models::RowReader<ItemAddon>{},
                        item_id);
}

Result<CreateAddonInput> check_new_addon(const CreateAddonInput& input) {
  CreateAddonInput out = input;
  out.name = TRY(checked_name(input.name));
  if (out.name.empty()) return err("Addon name is required");
  out.addon_group = TRY(checked_group(input.addon_group));
  TRY(check_price(input.price));
  return out;
}

Result<UpdateAddonInput> check_addon_update(const UpdateAddonInput& input) {
  UpdateAddonInput out = input;
  // An absent name means no change and stays absent; a name that is given must not be blank after
  // trimming.
  if (input.name) {
    out.name = TRY(checked_name(*input.name));
    if (out.name->empty()) return err("Addon name cannot be empty");
  }
  out.addon_group = TRY(checked_group(input.addon_group));
  TRY(check_price(input.price));
  return out;
}

Result<ItemAddon> create_addon(db::Connection& conn, const Services& services, const Actor&,
                               const CreateAddonInput& input) {
  std::string now = services.now_text();
  // The caller gets this struct, not a row read back. The INSERT does not set is_active, so the
  // column's default has to agree with the true given here.
  ItemAddon a{.id = new_uuid_v4(),
              .item_id = input.item_id,
              .name = input.name,
              .price = input.price,
              .addon_group = input.addon_group,
              .max_selection = input.max_selection.value_or(1),
              .is_active = true};
  if (!menu_item_exists(conn, input.item_id)) return err("Menu item not found");
  TRY(conn.execute(
      "INSERT INTO item_addons (id, item_id, name, price, addon_group, max_selection, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      a.id, a.item_id, a.name, a.price, a.addon_group, a.max_selection, now));
  sync::announce_records(services.sync(), {"item_addons"});
  return a;
}

Result<ItemAddon> update_addon(db::Connection& conn, const Services& services, const Actor&, std::string_view id,
                               const UpdateAddonInput& input) {
  // A null input keeps the stored value: sending only a price of 40 leaves name, group and
  // max_selection as they were. It also means that null cannot clear a field here.
  TRY(conn.execute(
      "UPDATE item_addons SET name = COALESCE(?1, name), price = COALESCE(?2, price), "
      "addon_group = COALESCE(?3, addon_group), max_selection = COALESCE(?4, max_selection) WHERE id = ?5",
      input.name, input.price, input.addon_group, input.max_selection, id));
  sync::announce_records(services.sync(), {"item_addons"});
  // Reads the row again, since the input may hold only some of its fields.
  return read_addon(conn, id);
}

Status delete_addon(db::Connection& conn, const Services& services, const Actor&, std::string_view id) {
  // Goes through the switch-off helper shared with other option tables instead of issuing a DELETE
  // here.
  TRY(switch_option_off(conn, OptionTable::Addons, id, "Addon not found"));
  sync::announce_records(services.sync(), {"item_addons"});
  return {};
}

Result<bool> toggle_addon_availability(db::Connection& conn, const Services& services, const Actor&,
                                       std::string_view id) {
  // The state reported by the flip is handed back, so the caller need not query for it.
  const bool active = TRY(flip_option(conn, OptionTable::Addons, id, "Addon not found"));
  sync::announce_records(services.sync(), {"item_addons"});
  return active;
}

}  // namespace tavolyn::menu
