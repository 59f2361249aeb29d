/*
 * Reads and writes the cloud link and the push progress in settings row 1, and hashes text for
 * change detection. The API key passes through the data key both ways: save_cloud_config encrypts
 * it before taking the lock, and load_cloud_config decrypts it inside its locked section. Progress
 * writes share one helper that drops failures, while saving the link and resetting the backfill
 * report theirs. The reads on a Connection turn a failure into false or none, except for the
 * change hashes, which hand the error back.
 */
#include "sync/cloud/cloud_state.hpp"

#include <array>
#include <cstdint>
#include <cstdio>

#include "common/utf8.hpp"
#include "crypto/secrets.hpp"
#include "keys/keys.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "net/http_client.hpp"

namespace tavolyn::sync::cloud {
namespace {

constexpr const char* kNotInitialized = "Encryption not initialized";
constexpr const char* kHttpsOnly = "Cloud API URL must use HTTPS for security. Only localhost URLs may use HTTP.";

Result<crypto::Key> data_key(const crypto::KeyCustody* keys) {
  if (keys == nullptr) return err(kNotInitialized);
  return keys->current_data_key();
}

// One UPDATE under the lock, its failure dropped.
template <class... A>
void write_ignoring_failure(db::Database& database, std::string_view sql, const A&... args) {
  (void)database.run([&](db::LockedConnection& locked) -> Status {
    (void)locked->execute(sql, args...);
    // Success whatever execute returned; the cast on run drops a lock error as well, so callers
    // learn of neither.
    return {};
  });
}

std::optional<std::string> optional_text(db::Connection& conn, std::string_view sql) {
  auto value = conn.query_one<std::optional<std::string>>(sql);
  if (!value) return std::nullopt;
  return *value;
}

bool present(const std::optional<std::string>& v) { return v.has_value() && !v->empty(); }

std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// The four words of SipHash and its mixing step. The constants, the rotations and the order of the
// steps decide the result, so after a change here new hashes would no longer match those already
// stored.
struct SipState {
  std::uint64_t v0 = 0x736f6d6570736575ULL;
  std::uint64_t v1 = 0x646f72616e646f6dULL;
  std::uint64_t v2 = 0x6c7967656e657261ULL;
  std::uint64_t v3 = 0x7465646279746573ULL;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  // One round for each 8-byte word is the 1 in SipHash-1-3; the word goes into v3 before the round
  // and into v0 after it.
  void absorb(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

}  // namespace

Status validate_cloud_url(std::string_view url) {
  std::string_view trimmed = trim_white_space(url);
  if (trimmed.empty()) return err("Cloud API URL cannot be empty");
  if (trimmed.starts_with("https://") || net::is_local_http(trimmed)) return {};
  return err(kHttpsOnly);
}

Status save_cloud_config(db::Database& database, const crypto::KeyCustody* keys, std::string_view url,
                         std::string_view api_key) {
  TRY(validate_cloud_url(url));
  auto key = data_key(keys);
  if (!key) return err("Failed to encrypt API key: " + key.error());
  auto encrypted = crypto::encrypt_secret(*key, api_key);
  if (!encrypted) return err("Failed to encrypt API key: " + encrypted.error());
  return database.run([&](db::LockedConnection& locked) -> Status {
    // One statement sets both columns, so a stored URL never stands beside the key of another
    // save.
    auto saved = locked->execute("UPDATE settings SET cloud_api_url = ?1, cloud_api_key = ?2 WHERE id = 1",
                                 std::string(url), *encrypted);
    if (!saved) return err("Failed to save cloud config: " + saved.error().text());
    return {};
  });
}

Result<std::optional<CloudConfig>> load_cloud_config(db::Database& database, const crypto::KeyCustody* keys) {
  using R = Result<std::optional<CloudConfig>>;
  return database.run([&](db::LockedConnection& locked) -> R {
    auto link = models::read_settings<models::CloudLinkSettings>(*locked);
    if (!link) return err("Failed to read cloud config: " + link.error().text());
    auto& url = link->cloud_api_url;
    auto& stored_key = link->cloud_api_key;
    // A half-filled link counts as not configured rather than as an error. It returns before the
    // data key is asked for, so a terminal without a link needs no key custody.
    if (!present(url) || !present(stored_key)) return std::optional<CloudConfig>();
    auto key = data_key(keys);
    if (!key) return err("Failed to decrypt cloud API key: " + key.error());
    auto plain = crypto::decrypt_secret(*key, *stored_key);
    if (!plain) return err("Failed to decrypt cloud API key: " + plain.error());
    return std::optional<CloudConfig>(CloudConfig{*url, std::move(plain).value()});
  });
}

Result<CloudSyncStatus> read_cloud_status(db::Database& database, const crypto::KeyCustody* keys) {
  std::optional<std::string> stored_key;
  auto status = database.run([&](db::LockedConnection& locked) -> Result<CloudSyncStatus> {
    auto read = models::read_settings<models::CloudStatusSettings>(*locked);
    if (!read) return err("Failed to read cloud status: " + read.error().text());
    CloudSyncStatus s;
    s.api_url = std::move(read->cloud_api_url);
    s.last_sync_at = std::move(read->cloud_last_sync_at);
    s.last_sync_status = std::move(read->cloud_last_sync_status);
    s.backfill_done = read->cloud_full_sync_done.value_or(0) != 0;
    s.key_configured = present(read->cloud_api_key);
    s.configured = present(s.api_url) && s.key_configured;
    // Moved last, since present() above still has to read it.
    if (s.key_configured) stored_key = std::move(read->cloud_api_key);
    return s;
  });
  if (status && stored_key) status->key_unreadable = crypto::secret_unreadable_here(keys, *stored_key);
  return status;
}

Status reset_cloud_backfill(db::Database& database) {
  return database.run([&](db::LockedConnection& locked) -> Status {
    // The watermark goes together with the flag: left behind, it would still name a later date as
    // the start of the next history chunk.
    auto reset =
        locked->execute("UPDATE settings SET cloud_full_sync_done = 0, cloud_backfill_watermark = NULL WHERE id = 1");
    if (!reset) return err("Failed to reset backfill flag: " + reset.error().text());
    return {};
  });
}

void mark_cloud_full_sync_done(db::Database& database) {
  write_ignoring_failure(database, "UPDATE settings SET cloud_full_sync_done = 1 WHERE id = 1");
}

void record_cloud_sync_result(db::Database& database, std::string_view status) {
  write_ignoring_failure(database,
                         "UPDATE settings SET cloud_last_sync_at = datetime('now', 'localtime'), "
                         "cloud_last_sync_status = ?1 WHERE id = 1",
                         std::string(status));
}

void store_cloud_change_hashes(db::Database& database, const std::optional<std::string>& settings_hash,
                               const std::optional<std::string>& master_data_hash) {
  // Both columns are written by each call, so passing none for one hash clears its stored value
  // rather than keeping it.
  write_ignoring_failure(database, "UPDATE settings SET cloud_settings_hash = ?1, cloud_master_data_hash = ?2 WHERE id = 1",
                         settings_hash, master_data_hash);
}

void mark_cloud_sync_successful(db::Database& database) {
  write_ignoring_failure(database,
                         "UPDATE settings SET cloud_last_successful_sync_at = datetime('now', 'localtime') WHERE id = 1");
}

void set_cloud_backfill_watermark(db::Database& database, std::string_view date) {
  write_ignoring_failure(database, "UPDATE settings SET cloud_backfill_watermark = ?1 WHERE id = 1",
                         std::string(date));
}

bool read_cloud_full_sync_done(db::Connection& conn) {
  auto read = models::read_settings<models::CloudBackfillDoneSettings>(conn);
  return read.ok() && read->cloud_full_sync_done.value_or(0) != 0;
}

std::optional<std::string> read_cloud_last_successful_sync_at(db::Connection& conn) {
  auto read = models::read_settings<models::CloudLastSyncSettings>(conn);
  if (!read) return std::nullopt;
  return std::move(read->cloud_last_successful_sync_at);
}

std::optional<std::string> read_cloud_backfill_watermark(db::Connection& conn) {
  auto read = models::read_settings<models::CloudWatermarkSettings>(conn);
  if (!read) return std::nullopt;
  return std::move(read->cloud_backfill_watermark);
}

std::optional<std::string> read_earliest_order_date(db::Connection& conn) {
  // COALESCE chooses between the two minima, not order by order: if one order has only a creation
  // day and another has a later business date, the result is that later business date. MIN skips
  // NULLs and gives NULL over an empty table, which becomes none.
  return optional_text(conn, "SELECT COALESCE(MIN(business_date), MIN(SUBSTR(created_at, 1, 10))) FROM orders");
}

Result<std::pair<std::optional<std::string>, std::optional<std::string>>> read_cloud_change_hashes(
    db::Connection& conn) {
  auto hashes = models::read_settings<models::CloudChangeHashSettings>(conn);
  // Handing back the error lets a caller tell a failed read from hashes that were never stored.
  if (!hashes) return err(hashes.error().text());
  return std::pair{std::move(hashes->cloud_settings_hash), std::move(hashes->cloud_master_data_hash)};
}

// Takes the text and its closing byte in little-endian words of 8 bytes, then one last word, then
// the finish. A text of 10 bytes makes a message of 11: one full word, with 3 bytes left for the
// last one.
std::string cloud_change_hash(std::string_view text) {
  std::string message(text);
  message.push_back(static_cast<char>(0xFF));
  const std::size_t length = message.size();
  SipState s;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t m = 0;
    for (int b = 0; b < 8; ++b) m |= std::uint64_t(static_cast<unsigned char>(message[i + b])) << (8 * b);
    s.absorb(m);
  }
  // The length modulo 256 sits in the top byte and the remaining bytes, at most 7, fill the lower
  // ones, so they never overlap. For a message of 11 bytes the top byte is 0x0B and bits 0 to 23
  // hold the tail; a message of 8 leaves no tail, only 0x08 on top.
  std::uint64_t last = std::uint64_t(length & 0xFF) << 56;
  for (std::size_t b = 0; i + b < length; ++b) {
    last |= std::uint64_t(static_cast<unsigned char>(message[i + b])) << (8 * b);
  }
  s.absorb(last);
  // Marks the end of the input before the closing rounds, whose number is the 3 in SipHash-1-3.
  s.v2 ^= 0xFF;
  for (int r = 0; r < 3; ++r) s.round();
  const std::uint64_t h = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  std::array<char, 17> out{};
  std::snprintf(out.data(), out.size(), "%016llx", static_cast<unsigned long long>(h));
  return std::string(out.data(), 16);
}

}  // namespace tavolyn::sync::cloud
