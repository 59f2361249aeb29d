#pragma once
// What this terminal keeps about its link to the cloud service and about the
// progress of its pushes: nine cloud_ columns of settings row 1, read and
// written only here.
//
//   cloud_api_url                  the service's base URL, as saved
//   cloud_api_key                  the terminal's API key, encrypt_secret text only
//   cloud_last_sync_at / _status   the last recorded attempt (local time, status text)
//   cloud_full_sync_done           1 once the whole history reached the service
//   cloud_backfill_watermark       first business date of the next history chunk
//   cloud_settings_hash, cloud_master_data_hash
//                                  change hashes of what was last pushed
//   cloud_last_successful_sync_at  the last accepted push (local time)
//
// Locking: operations given a Database take its lock for their one statement
// (load_cloud_config also decrypts under it) and release it before they
// return; a broken lock is "poisoned lock: another task failed inside", and
// the writes that ignore failures then write nothing. Operations given a
// Connection run inside a section the caller holds. Nothing spans two
// statements, so callers on other tasks (commands, the loop, the triggers)
// may interleave freely.
//
// The plain API key exists only in the CloudConfig a caller loads for one
// request; it is never returned to the front end, logged or written back.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.hpp"
#include "db/database.hpp"
#include "json/record.hpp"

namespace tavolyn::crypto {
class KeyCustody;
}

namespace tavolyn::sync::cloud {

// The configuration of a configured terminal.
struct CloudConfig {
  std::string api_url;  // as stored
  std::string api_key;  // decrypted
};

// The state the Cloud Sync panel shows; keys always written in this order.
struct CloudSyncStatus {
  bool configured = false;
  std::optional<std::string> api_url;
  bool key_configured = false;
  // A key is stored that this machine cannot read (saved on another, as a
  // restored backup brings): the panel asks for it again.
  bool key_unreadable = false;
  std::optional<std::string> last_sync_at;
  std::optional<std::string> last_sync_status;
  bool backfill_done = false;
};
template <class = void>
constexpr auto json_record(std::type_identity<CloudSyncStatus>) {
  using namespace tavolyn::json;
  using S = CloudSyncStatus;
  return record<S>("CloudSyncStatus", field("configured", &S::configured), field("apiUrl", &S::api_url),
                   field("keyConfigured", &S::key_configured), field("keyUnreadable", &S::key_unreadable),
                   field("lastSyncAt", &S::last_sync_at),
                   field("lastSyncStatus", &S::last_sync_status), field("backfillDone", &S::backfill_done));
}

// Plain http reaches only this machine: a URL must be https, or http whose
// host is exactly "localhost" or "127.0.0.1" with no user-info, so that a
// host such as "localhost.example.org" never receives the key in clear.
// Blanks around the URL are ignored. Errors: "Cloud API URL cannot be
// empty", "Cloud API URL must use HTTPS for security. Only localhost URLs
// may use HTTP."
Status validate_cloud_url(std::string_view url);

// Checks the URL, encrypts the key under the data key of `keys` (before the
// lock) and stores both, the URL exactly as given. The sync progress stays.
// Errors: validate_cloud_url's, "Failed to encrypt API key: " + cause
// ("Encryption not initialized" without a data key), the lock's, "Failed to
// save cloud config: " + cause. A failed save leaves the previous values.
Status save_cloud_config(db::Database& database, const crypto::KeyCustody* keys, std::string_view url,
                         std::string_view api_key);

// None while the URL or the key is NULL or empty (nothing is decrypted then).
// Errors: the lock's, "Failed to read cloud config: " + cause, "Failed to
// decrypt cloud API key: " + cause (a key that does not decrypt is an error).
Result<std::optional<CloudConfig>> load_cloud_config(db::Database& database, const crypto::KeyCustody* keys);

// Errors: the lock's, "Failed to read cloud status: " + cause. Decrypts
// nothing but tries the stored key under the data key of `keys` (after the
// lock) to say whether it reads here (crypto::secret_unreadable_here).
Result<CloudSyncStatus> read_cloud_status(db::Database& database, const crypto::KeyCustody* keys = nullptr);

// The history counts as not yet pushed. Errors: the lock's, "Failed to reset
// backfill flag: " + cause.
Status reset_cloud_backfill(db::Database& database);

// Writes whose failures are dropped: the cycle's outcome stands either way.
void mark_cloud_full_sync_done(db::Database& database);
void record_cloud_sync_result(db::Database& database, std::string_view status);
// A hash given as none is stored as NULL.
void store_cloud_change_hashes(db::Database& database, const std::optional<std::string>& settings_hash,
                               const std::optional<std::string>& master_data_hash);
void mark_cloud_sync_successful(db::Database& database);
void set_cloud_backfill_watermark(db::Database& database, std::string_view date);

// Reads on a connection the caller holds; a failed read is false or none.
bool read_cloud_full_sync_done(db::Connection& conn);
std::optional<std::string> read_cloud_last_successful_sync_at(db::Connection& conn);
std::optional<std::string> read_cloud_backfill_watermark(db::Connection& conn);
// The earliest business date of any order (the earliest creation day when
// none has one); none without orders.
std::optional<std::string> read_earliest_order_date(db::Connection& conn);
// The stored settings and master-data hashes; the database error is handed back.
Result<std::pair<std::optional<std::string>, std::optional<std::string>>> read_cloud_change_hashes(
    db::Connection& conn);

// SipHash-1-3 with both keys 0 over the text's bytes and one byte 0xFF, as
// 16 lower-case hexadecimal digits: the same on every terminal and run.
std::string cloud_change_hash(std::string_view text);

}  // namespace tavolyn::sync::cloud
