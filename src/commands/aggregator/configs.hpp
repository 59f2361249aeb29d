#pragma once
// The platforms' configuration rows as the settings screen reads and saves
// them. No reply carries a credential: the record returned says only
// whether a stored one cannot be read on this machine (`keysUnreadable`,
// crypto::secret_unreadable_here), so that the screen asks for it again.
//
// update_aggregator_config, on the caller's lock:
//   - "Unknown platform: " + the text as sent, before the database is touched;
//   - the encryption's text ("Encryption not initialized" with no data key)
//     when a credential is sent and cannot be sealed: nothing is written;
//   - creates the platform's row on its first save (a failed lookup counts as
//     none), then, in one transaction, writes the fields present and sets
//     `settings.aggregator_enabled` to whether any platform is now switched
//     on, so the switch never disagrees with the rows. The created row stays
//     when the update fails. Database errors as the database's text;
//   - "Config not found for platform <p>: " + the database's text when the
//     row cannot be read back.
// The values are stored as sent: the outlet status without its name check,
// any delay, any restaurant id.

#include <string>
#include <vector>

#include "commands/aggregator/aggregator_args.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/aggregator/aggregator.hpp"

namespace tavolyn::aggregator {

// Every row, ordered by platform; the database's text when a row cannot be read.
Result<std::vector<models::AggregatorConfig>> get_aggregator_configs(db::Connection& conn,
                                                                     const commands::Services& services,
                                                                     const commands::Actor& actor);

Result<models::AggregatorConfig> update_aggregator_config(db::Connection& conn, const commands::Services& services,
                                                          const commands::Actor& actor, const std::string& platform,
                                                          const commands::UpdateAggregatorConfigInput& input);

}  // namespace tavolyn::aggregator
