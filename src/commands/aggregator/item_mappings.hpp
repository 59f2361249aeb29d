#pragma once
// Which local menu item (and variant) a platform's dish id stands for, as the
// intake looks it up. One mapping per platform and platform item id: a second
// create for the pair points the same mapping elsewhere, keeping its id and
// creation time.
//
// Errors, in the order they are checked:
//   create: "Invalid platform: ..." (models::parse_entered_platform), before
//     the database is touched; "Menu item not found: " + localItemId (the
//     item's active and deleted flags are not looked at); "Variant not found
//     or does not belong to item: " + localVariantId (another item's or an
//     inactive one); the write's database text; "Mapping not found: " + the
//     database's text when the mapping cannot be read back.
//   delete: the database's text; "Mapping not found: " + id when no row went.
//   list: the database's text when any row cannot be read.

#include <optional>
#include <string>
#include <vector>

#include "commands/aggregator/aggregator_args.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/aggregator/aggregator.hpp"

namespace tavolyn::aggregator {

// The platform is matched as given, neither checked nor lower-cased.
Result<std::vector<models::AggregatorItemMapping>> get_aggregator_item_mappings(
    db::Connection& conn, const commands::Services& services, const commands::Actor& actor,
    const std::optional<std::string>& platform);

Result<models::AggregatorItemMapping> create_aggregator_item_mapping(db::Connection& conn,
                                                                     const commands::Services& services,
                                                                     const commands::Actor& actor,
                                                                     const commands::CreateItemMappingInput& input);

Status delete_aggregator_item_mapping(db::Connection& conn, const commands::Services& services,
                                      const commands::Actor& actor, const std::string& id);

}  // namespace tavolyn::aggregator
