/*
 * Fetches a platform's configuration row, checks that it may be used and decrypts its secrets, and
 * reads the installation-wide switch. Fetching and decrypting are separate steps joined by an
 * optional row, so that the database lock covers the query alone. The usability checks sit in
 * credentials_from, so a caller that only fetches gets disabled rows too. The switch is a separate
 * question: loading credentials does not consult it.
 */
#include "commands/aggregator/credentials.hpp"

#include <string>
#include <utility>

#include "crypto/secrets.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::aggregator {
namespace {

using Kind = AggregatorError::Kind;

// The comparisons reduce the flags to 0 or 1, so a stored 2 reads as 0, and the aliases keep the
// plain column names for the reader.
constexpr const char* kConfigColumns =
    "SELECT id, platform, (enabled = 1) AS enabled, api_key, api_secret, webhook_secret, restaurant_id, "
    "(auto_accept = 1) AS auto_accept, auto_accept_delay_seconds, outlet_status, created_at, updated_at "
    "FROM aggregator_configs WHERE platform = ?1 LIMIT 1";

// What decrypting one stored secret gives: the plaintext, or the reason
// after `what` ("Failed to decrypt API key: ...").
Result<std::string, AggregatorError> decrypted(const std::string& stored, const crypto::KeyCustody* keys,
                                               const char* what) {
  auto key = keys != nullptr ? keys->current_data_key() : Result<crypto::Key>(err("Encryption not initialized"));
  // A missing key and a failed decryption share the prefix, giving for example "Failed to decrypt
  // API key: Encryption not initialized".
  if (!key) return err(AggregatorError::of(Kind::Encryption, std::string(what) + key.error()));
  auto plain = crypto::decrypt_secret(*key, stored);
  if (!plain) return err(AggregatorError::of(Kind::Encryption, std::string(what) + plain.error()));
  return std::move(plain).value();
}

}  // namespace

Result<std::optional<StoredAggregatorConfig>, AggregatorError> fetch_aggregator_config(db::Connection& conn,
                                                                                       models::Platform platform) {
  auto rows = conn.query_map(kConfigColumns, models::RowReader<StoredAggregatorConfig>{}, models::platform_name(platform));
  if (!rows) return err(AggregatorError::of(Kind::Internal, "Failed to query aggregator config: " + rows.error().text()));
  // No row is a success holding an empty optional, so callers test twice: first for an error, then
  // for a row.
  if (rows->empty()) return std::optional<StoredAggregatorConfig>{};
  return std::optional<StoredAggregatorConfig>(std::move(rows->front()));
}

Result<AggregatorCredentials, AggregatorError> credentials_from(const std::optional<StoredAggregatorConfig>& row,
                                                                models::Platform platform,
                                                                const crypto::KeyCustody* keys) {
  const std::string name = models::platform_name(platform);
  if (!row) return err(AggregatorError::of(Kind::PlatformNotConfigured, name));
  // Comes before any decryption, so a disabled platform is reported as disabled even when its
  // secrets could not be decrypted.
  if (!row->config.enabled) return err(AggregatorError::of(Kind::PlatformDisabled, name));
  if (!row->api_key) return err(AggregatorError::invalid_credentials());
  AggregatorCredentials out;
  out.api_key = TRY(decrypted(*row->api_key, keys, "Failed to decrypt API key: "));
  // An absent secret is left out, but one that is stored and cannot be decrypted fails the whole
  // load; no partly filled credentials are returned. The webhook secret follows the same rule.
  if (row->api_secret) out.api_secret = TRY(decrypted(*row->api_secret, keys, "Failed to decrypt API secret: "));
  out.restaurant_id = row->config.restaurant_id;
  if (row->webhook_secret) {
    out.webhook_secret = TRY(decrypted(*row->webhook_secret, keys, "Failed to decrypt webhook secret: "));
  }
  return out;
}

Result<AggregatorCredentials, AggregatorError> load_aggregator_credentials(db::Database& database,
                                                                           models::Platform platform,
                                                                           const crypto::KeyCustody* keys) {
  // Declared outside the block so that the row outlives the lock, which ends with the inner scope,
  // also when the fetch returns early with an error.
  std::optional<StoredAggregatorConfig> row;
  {
    auto conn = database.lock();
    if (!conn) return err(AggregatorError::of(Kind::Internal, "Database lock error: " + conn.error()));
    row = TRY(fetch_aggregator_config(**conn, platform));
  }
  return credentials_from(row, platform, keys);
}

Result<bool, AggregatorError> load_aggregator_runtime_config(db::Connection& conn) {
  auto on = models::read_settings<models::AggregatorSwitchSettings>(conn);
  if (!on) return err(AggregatorError::of(Kind::Internal, "Failed to query settings: " + on.error().text()));
  // A NULL becomes 0 and so reads as off, as does a stored 2. A failed read has already returned
  // an error above, so false means the switch was read and is off.
  return on->aggregator_enabled.value_or(0) == 1;
}

}  // namespace tavolyn::aggregator
