/*
 * Lists the platforms' configuration rows and saves changes to one of them. A save runs in a fixed
 * order: parse the platform, seal the credentials, make sure the row exists, update it together
 * with the installation-wide switch, then read it back. Whatever can fail without the database
 * comes before the first write. Both the list and the save pass their rows through
 * mark_unreadable_keys, which fetches the stored secrets separately and leaves only a flag in the
 * reply. Neither function looks at the actor, so access has to be settled by the caller.
 */
#include "commands/aggregator/configs.hpp"

#include <optional>
#include <utility>

#include "commands/aggregator/aggregator_store.hpp"
#include "commands/aggregator/credentials.hpp"
#include "commands/settings/settings_store.hpp"
#include "common/time.hpp"
#include "crypto/secrets.hpp"
#include "keys/keys.hpp"
#include "models/aggregator/platform.hpp"

namespace tavolyn::aggregator {
namespace {

// The credentials the input carries, sealed with the data key; the key is
// asked for only when there is one to seal.
Result<ConfigChange> sealed_change(const commands::Services& services,
                                   const commands::UpdateAggregatorConfigInput& in) {
  ConfigChange change;
  change.restaurant_id = in.restaurant_id;
  change.enabled = in.enabled;
  change.auto_accept = in.auto_accept;
  change.auto_accept_delay_seconds = in.auto_accept_delay_seconds;
  change.outlet_status = in.outlet_status;
  // The test is for presence, not content. A save that only flips `enabled` returns here and works
  // even with no data key loaded.
  if (!in.api_key && !in.api_secret && !in.webhook_secret) return change;
  auto key = services.keys != nullptr ? services.keys->current_data_key()
                                      : Result<crypto::Key>(err("Encryption not initialized"));
  if (!key) return err(std::move(key).error());
  auto seal = [&](const std::optional<std::string>& plain, std::optional<std::string>& out) -> Status {
    if (plain) out = TRY(crypto::encrypt_secret(*key, *plain));
    return {};
  };
  // The first failure ends the function and drops the local `change`, so credentials already
  // sealed are not saved without the others.
  TRY(seal(in.api_key, change.sealed_api_key));
  TRY(seal(in.api_secret, change.sealed_api_secret));
  TRY(seal(in.webhook_secret, change.sealed_webhook_secret));
  return change;
}

db::DbResult<void> apply_change(db::Connection& conn, std::string_view platform, const std::string& now,
                                const ConfigChange& change) {
  // An error in any step below returns before commit, so the row and the switch are not committed
  // one without the other.
  auto tx = TRY(conn.transaction());
  TRY(update_config(conn, platform, now, change));
  // Has to follow the update, on the same connection, to see the new flag. If the only enabled
  // platform is being switched off, this gives false and the switch goes off; asked before the
  // update it would still give true.
  const bool any_on = TRY(any_config_enabled(conn));
  TRY(settings::write_aggregator_switch(conn, any_on));
  return tx.commit();
}

// Says whether a credential of the row cannot be read on this machine; a
// row whose stored form cannot be read at all says so too.
Status mark_unreadable_keys(db::Connection& conn, const commands::Services& services,
                            models::AggregatorConfig& config) {
  auto platform = models::parse_platform(config.platform);
  if (!platform) return {};  // a row of no known platform keeps no credential we use
  // The config record has no secrets to test, so the stored row is fetched again: listing three
  // known platforms costs one query plus three.
  auto stored = fetch_aggregator_config(conn, *platform);
  if (!stored) return err(models::error_text(stored.error()));
  if (!*stored) return {};
  const auto& row = **stored;
  // A secret that was never stored does not count as unreadable.
  auto unreadable = [&](const std::optional<std::string>& secret) {
    return secret && crypto::secret_unreadable_here(services.keys, *secret);
  };
  config.keys_unreadable = unreadable(row.api_key) || unreadable(row.api_secret) || unreadable(row.webhook_secret);
  return {};
}

}  // namespace

Result<std::vector<models::AggregatorConfig>> get_aggregator_configs(db::Connection& conn,
                                                                     const commands::Services& services,
                                                                     const commands::Actor&) {
  auto rows = list_configs(conn);
  if (!rows) return err(rows.error().text());
  // One row that fails here fails the whole list.
  for (auto& config : *rows) TRY(mark_unreadable_keys(conn, services, config));
  return std::move(rows).value();
}

Result<models::AggregatorConfig> update_aggregator_config(db::Connection& conn, const commands::Services& services,
                                                          const commands::Actor&, const std::string& platform,
                                                          const commands::UpdateAggregatorConfigInput& input) {
  // The key is the name of the parsed platform, not the text sent, so the lookup, the writes and
  // the read back agree on one spelling.
  const std::string key = models::platform_name(TRY(models::parse_platform(platform)));
  // Taken once, so a row created and updated by the same save gets the same time from both steps.
  const std::string now = format_local_rfc3339(services.now());
  const ConfigChange change = TRY(sealed_change(services, input));

  if (!config_exists(conn, key)) {
    // The insert gets no input fields, only the platform and the time; the update below fills in
    // the values for new and old rows alike.
    if (auto made = insert_config(conn, key, now); !made) return err(made.error().text());
  }
  if (auto done = apply_change(conn, key, now, change); !done) return err(done.error().text());

  // The change is already committed, so an error from here on does not mean that the save was
  // undone.
  auto stored = read_config(conn, key);
  if (!stored) return err("Config not found for platform " + key + ": " + stored.error().text());
  TRY(mark_unreadable_keys(conn, services, *stored));
  return std::move(stored).value();
}

}  // namespace tavolyn::aggregator
