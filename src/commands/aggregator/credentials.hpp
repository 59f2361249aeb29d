#pragma once
// A platform's stored configuration and its decrypted credentials, for the
// webhook routes and the event processor, and the installation-wide switch
// `settings.aggregator_enabled` (on only at exactly 1; NULL is off).
//
// Each read runs on a connection its caller has locked and holds it for one
// query; decryption happens afterwards and needs no lock, so a caller locks,
// fetches, unlocks and then calls credentials_from(). load_aggregator_credentials
// does those steps for a caller that holds nothing.
//
// The decrypted secrets live only in the returned value: nothing here logs
// them, writes them back or puts them into an error text.
//
// Errors (AggregatorError, shown with their kind's prefix):
//   Internal "Database lock error: " + the lock's text
//   Internal "Failed to query aggregator config: " + the database's text
//   Internal "Failed to query settings: " + the database's text (no settings row too)
//   PlatformNotConfigured + the platform text (no row)
//   PlatformDisabled + the platform text (`enabled` other than 1; checked before the key)
//   InvalidCredentials (no API key; no API secret is fine)
//   Encryption "Failed to decrypt API key: " / "Failed to decrypt API secret: " /
//     "Failed to decrypt webhook secret: " + the reason, "Encryption not
//     initialized" when no data key is loaded. An empty stored key is not
//     absent: it goes to decryption and fails there.

#include <optional>

#include "common/result.hpp"
#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "keys/keys.hpp"
#include "models/aggregator/aggregator.hpp"
#include "models/aggregator/platform.hpp"

namespace tavolyn::aggregator {

using models::AggregatorCredentials;
using models::AggregatorError;
using models::StoredAggregatorConfig;

// The platform's row with its secrets still encrypted; none when it has no
// row. Of two rows of one platform, whichever the query meets first.
Result<std::optional<StoredAggregatorConfig>, AggregatorError> fetch_aggregator_config(db::Connection& conn,
                                                                                       models::Platform platform);

// The credentials of a fetched row, decrypted with the data key that `keys`
// holds (none: not initialized).
Result<AggregatorCredentials, AggregatorError> credentials_from(const std::optional<StoredAggregatorConfig>& row,
                                                                models::Platform platform,
                                                                const crypto::KeyCustody* keys);

// Locks `database` for the one query, then decrypts without the lock.
Result<AggregatorCredentials, AggregatorError> load_aggregator_credentials(db::Database& database,
                                                                           models::Platform platform,
                                                                           const crypto::KeyCustody* keys);

// The integration switch.
Result<bool, AggregatorError> load_aggregator_runtime_config(db::Connection& conn);

}  // namespace tavolyn::aggregator
