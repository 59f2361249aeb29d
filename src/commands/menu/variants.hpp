#pragma once
// Item variants: the forms in which a menu item is sold (a half and a full
// portion, a 30 ml and a 60 ml measure), each with a price modifier added to
// the item's price. At most one variant of an item carries the default mark
// as long as the mark is set only here: setting it on one clears it on all
// the others of the item, in the same transaction as the write itself.
//
// Every operation runs on the caller's locked connection. Deletes are soft
// (the variant is switched off). Nothing here is audited, sent to other
// terminals or announced.
//
// Failures: the texts below, else the database's own message.

#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/menu/menu_args.hpp"
#include "commands/menu/menu_store.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::menu {

using commands::Actor;
using commands::CreateVariantInput;
using commands::Services;
using commands::UpdateVariantInput;

// The variants of `item_id` by display_order, then name; an unknown item has none.
Result<std::vector<ItemVariant>> list_item_variants(db::Connection& conn, const Services& services, const Actor& actor,
                                                    std::string_view item_id, Listing listing);

// The name checks made before the lock; gives the input with the name
// trimmed. "Variant name is required" ("Variant name cannot be empty" for an
// update), "Variant name must be 100 characters or less".
Result<CreateVariantInput> check_new_variant(const CreateVariantInput& input);
Result<UpdateVariantInput> check_variant_update(const UpdateVariantInput& input);

// Adds an active variant at the given position or after the item's last one
// (switched-off variants count). "Menu item not found" (an item switched off
// still takes variants). Gives the values written; a failure changes nothing.
Result<ItemVariant> create_variant(db::Connection& conn, const Services& services, const Actor& actor,
                                   const CreateVariantInput& input);

// Changes the given fields (a switched-off variant too) and gives the row as
// stored; a failure changes nothing. "Variant not found".
Result<ItemVariant> update_variant(db::Connection& conn, const Services& services, const Actor& actor,
                                   std::string_view id, const UpdateVariantInput& input);

// Switches the variant off; again on an inactive one is no error. "Variant not found".
Status delete_variant(db::Connection& conn, const Services& services, const Actor& actor, std::string_view id);

// Flips the active flag and gives the new one. "Variant not found".
Result<bool> toggle_variant_availability(db::Connection& conn, const Services& services, const Actor& actor,
                                         std::string_view id);

}  // namespace tavolyn::menu
