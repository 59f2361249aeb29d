#pragma once
// The audit chain: sensitive changes append one row to `audit_logs`, signed
// with HMAC-SHA256 under the installation's audit key and linked to the row
// before it, so that a row changed, inserted or removed behind the program's
// back breaks the chain.
//
// Chains are kept per terminal, because audit rows travel between terminals
// in full sync: an entry links to the latest entry of the same terminal.
// Every new entry names its terminal (this one's when the caller names
// none). This terminal's chain holds its own rows and the rows without a
// terminal id that no other terminal sent (its own from before entries were
// named); a row of another terminal links only to that terminal's rows
// (db/audit_origins.hpp). The writer, the repairs and the verification
// below use that one scope.
//
// Hash message (current layout): previous_hash, id, action, entity_type,
// entity_id, details, created_at, user_id, username, terminal_id joined by a
// NUL byte; an absent value is the empty text. Digest: 64 lower-case hex.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/audit/audit.hpp"
#include "sync/full_sync/received_audit.hpp"

namespace tavolyn::audit {

using commands::AuditKey;
using models::AuditIntegrityReport;

inline constexpr const char* kGenesisHash = "GENESIS";
// What a check names as the key it verified by (`verifiedWith`): every
// terminal signs under the one key the primary drew at set-up and handed on.
inline constexpr const char* kInstallationKey = "the installation's audit key";

struct AuditEntry {
  std::optional<std::string> user_id = std::nullopt;
  std::optional<std::string> username = std::nullopt;
  std::string action = {};
  std::optional<std::string> entity_type = std::nullopt;
  std::optional<std::string> entity_id = std::nullopt;
  std::optional<std::string> details = std::nullopt;
  std::optional<std::string> terminal_id = std::nullopt;
};

// The stored values of one row, as the hash reads them.
struct AuditHashInput {
  std::string_view previous_hash;
  std::string_view id;
  std::string_view action;
  std::optional<std::string_view> entity_type;
  std::optional<std::string_view> entity_id;
  std::optional<std::string_view> details;
  std::string_view created_at;
  std::optional<std::string_view> user_id;
  std::optional<std::string_view> username;
  std::optional<std::string_view> terminal_id;
};

// Pure; never fails.
std::string compute_audit_entry_hash(const AuditKey& key, const AuditHashInput& in);
// Older layouts, recognised only when deciding whether a chain is re-hashed:
// the ten values joined by "|", and the first seven joined by "|".
std::string compute_legacy_audit_hash_extended(std::string_view key, const AuditHashInput& in);
std::string compute_legacy_audit_hash(std::string_view key, const AuditHashInput& in);

// Appends one entry on the caller's connection (inside or outside the caller's
// transaction) within its own savepoint, under `entry.terminal_id` or, when
// that is none, this terminal's id. Without an audit key the row is
// written with both hash columns NULL. Errors: "Failed to start audit
// savepoint: ", "Failed to query previous audit hash: ", "Failed to create
// audit log: ", "Failed to release audit savepoint: " + the database error;
// after a failure nothing of the entry remains.
Status record_audit_entry(db::Connection& conn, const commands::Services& services, const AuditEntry& entry);
// The same append, giving back the row as stored (its id, time and hashes).
Result<models::AuditLog> append_audit_entry(db::Connection& conn, const commands::Services& services,
                                            const AuditEntry& entry);

// The actions of the entries that seal the chain where its key may change:
// the first a restore of a backup writes into the restored file, under the
// key the restored till signs with from then on, and the first a till writes
// once it has had to make its audit key anew (the old one unreadable).
inline constexpr const char* kRestoreAction = "database_restored";
inline constexpr const char* kNewAuditKeyAction = "audit_key_made_anew";

// Who restored which backup; no user where nobody was signed in (the set-up).
// The entry names the user's id only where the restored file holds that user.
struct RestoredBy {
  std::string backup;
  std::optional<std::string> user_id = std::nullopt;
  std::optional<std::string> username = std::nullopt;
};

// Appends the entry of a restore to this terminal's chain of the restored
// file (entity "database", the backup's name): its details record the
// restore's time, the last entry of the chain it follows, how many entries
// precede it and a seal (SHA-256) of them as they stand now, every value of
// each row with its length. The walk holds the entries signed under an
// earlier till's key, which it cannot check, to that seal: they read as that
// till's, and one changed, added or removed since is reported.
// Where the key that signs from now on is the one the restored rows were
// signed with (`file_key`, what the file's own key backup opens to here,
// is it, or a row of the chain verifies under it), the chain is checked
// under it first and the seal records that, with the first row that did not
// verify: the walk then reports that row as tampered, and no row before the
// seal reads as an earlier key's. Where `file_key` is another key, which
// signs rows of the chain, the chain is checked under it and its first row
// that did not verify recorded likewise. Runs in its own transaction unless
// the caller has one. Errors: "Failed to seal the audit chain: " + cause, and
// those of append_audit_entry.
//
// `held`, when given, is this terminal's chain as the till held it before
// the restore (read_held_chain): what the restored file holds of those very
// entries must be them, in their order, whatever key signed them and
// whatever key the file's own columns name, which are the file's word. The
// first that is otherwise (changed, one before it removed, another put in
// among them) is recorded as where the chain broke, as a signature that
// did not verify is, and the walk reports it as tampered. A row a key held
// here signs is as it was signed, whatever the till held under its id.
//
// Rows at the chain's end that no key held here signs (the till's key, the
// file's own key where it opens here and is another) are an earlier key's
// only where nothing shows they were this installation's: the first that
// bears the id or the stored hash of an entry the till held as its own, or
// any, where the till's chain was only ever its key's (`only_this_key`),
// is recorded as where the chain broke, with "Tampered: entry_hash does not
// match computed hash", and as where its own entries begin (`ownFrom`), so
// that the next restore holds them to the key as well. A rewritten history
// of this till never reads as an earlier key's. Entries of another machine
// on a till that has sold nothing (a new machine) are held to the seal
// alone, as before.
struct HeldChain {
  // Every entry of the chain, oldest first: what it says, links aside, and
  // where it is.
  std::vector<std::array<std::uint8_t, 32>> contents;
  std::unordered_map<std::string, std::size_t> at;  // entry id -> its place
  // How many of them, from the first, the till's own check vouches for.
  std::size_t vouched = 0;
  // Which were this installation's: signed under its key, or, signed
  // otherwise, held to it by a restore, or lying before a row it signed
  // that seals nothing or after the last it signed (tampered, all of them);
  // and the digests (SHA-256) of their stored hashes, sorted.
  std::vector<bool> own;
  std::vector<std::array<std::uint8_t, 32>> own_hashes;
  // Every signed entry was this installation's, and one at least: the chain
  // began here, under this key, and no entry of it is another key's. The
  // caller clears it for a till that becomes the backup's till rather than
  // taking back its own.
  bool only_this_key = false;
};
// This terminal's chain on `conn` as the till holds it, judged under `key`
// (the key the till signs with). Nothing without a key. Errors: "Failed to
// read this till's audit chain: " + cause.
Result<HeldChain> read_held_chain(db::Connection& conn, const std::optional<AuditKey>& key);
Result<models::AuditLog> record_restore(db::Connection& conn, const commands::Services& services,
                                        const RestoredBy& by, const std::optional<AuditKey>& file_key,
                                        const HeldChain* held = nullptr);

// The same seal, under the action kNewAuditKeyAction (entity "audit_log"),
// for a till that had to make its audit key anew while its chain holds
// entries signed under the old one; nothing where it holds none.
Result<std::optional<models::AuditLog>> record_new_audit_key(db::Connection& conn,
                                                             const commands::Services& services);

// The writer of what a received change leaves on this terminal's audit log
// (sync/full_sync/received_audit.hpp): a row of this terminal's chain,
// signed under `keys` (none: unsigned), naming no user, since the receiver
// cannot check who at the sender made the change. `keys` outlives the writer.
sync::full_sync::ReceivedAuditWriter received_change_audit_writer(const commands::AuditKeySource* keys);

// Walks this terminal's chain (the scope above) in rowid
// order and reports the first break. Rows signed under another key than
// `key` are taken as an earlier till's only where the entry of a restore,
// signed under `key`, follows them and its seal matches the rows before it
// as they stand (`earlierKeyEntries`, `earlierKeyNote`: "N entries signed on
// the till before the restore of <date>: their links hold"); a seal that no
// longer matches: "Tampered: an entry from before the restore of <date> has
// been changed, added or removed since", at the sealing entry. A restore's
// seal that checked the rows under `key` lets none count as an earlier
// key's: the row it found broken, or the stretch's first, is reported as
// tampered. Rows before the seal of a key made anew, which no key here can
// check, leave the chain not valid (unless a break is found): "Unverified:
// N entries signed before its audit key was made anew on <date> cannot be
// checked: no key this till holds signed them", at the stretch's first row.
// Other rows that do not verify: "Tampered: entry_hash does not match
// computed hash", at the first of them. Rows are streamed, one at a time, so
// memory stays flat however long the log grows. "HMAC key not initialized" when a hashed
// row is reached without a key; a read failure gives the database's text.
// Rows without a hash are counted (`legacyEntries`) and passed over; a
// chain that holds some and of which no row verified is not valid: its
// first unsigned row is named, with unverified_reason.
Result<AuditIntegrityReport> verify_audit_chain(db::Connection& conn, const std::optional<AuditKey>& key);
// Why a chain of which no row verified does not read as valid:
// "Unverified: no entry carries a hash (N unsigned)", and without the key
// "; this terminal holds no audit key yet, and takes the installation's
// from its primary".
std::string unverified_reason(std::int32_t unsigned_entries, bool key_held);

// The same walk over the rows of another terminal, as they arrived by sync
// (with the rows without a terminal id that it sent).
Result<AuditIntegrityReport> verify_terminal_audit_chain(db::Connection& conn, const std::optional<AuditKey>& key,
                                                         std::string_view terminal_id);

// Start-up repairs of this terminal's chain (the rows the walk reads; rows of
// other terminals keep the hashes their own terminal gave them). Each runs in
// one transaction on the caller's connection and reads its rows in pages, so
// on any failure the table is left as it was. Both need the audit key ("HMAC
// key not initialized").
//
// backfill_audit_hashes: signs, once, the rows without a hash that follow
// the chain's last signed row (all of them when none is signed), linked on
// from it; true when it did. A row that carries a hash is never signed anew,
// so a row without one before or among signed rows stays as it is (the walk
// counts it unchecked). Logs "Backfilled N legacy audit entries (rehashed N
// total)". Errors: "Failed to count legacy audit entries: ",
// "Failed to begin backfill transaction: ", "Failed to update audit entry
// during backfill: ", "Failed to commit backfill transaction: " + cause.
Result<bool> backfill_audit_hashes(db::Connection& conn, const std::optional<AuditKey>& key);

// rehash_audit_chain_with_installation_key: when the chain's first hashed row
// is in an older layout (ten values joined by "|" under the installation key,
// or seven values under the installation key or `legacy_key`), re-hashes the
// hashed rows of the chain in the current layout, in order, each only while
// its stored hash is its own in one of the layouts and its link holds: from
// the first row that is not, every row stays as it is for the walk to report
// (a row changed by hand is never signed anew). True when it re-hashed. A
// first row that matches no layout is left for the walk to report. Errors: "Failed
// to begin rehash transaction: ", "Failed to update audit entry during rehash: ",
// "Failed to commit rehash transaction: " + cause.
Result<bool> rehash_audit_chain_with_installation_key(db::Connection& conn, const std::optional<AuditKey>& key,
                                                      std::optional<std::string_view> legacy_key);

// The key of chains of the seven-value layout, when the installation supplies
// one (TAVOLYN_LEGACY_AUDIT_KEY); none otherwise.
std::optional<std::string> legacy_audit_key_from_environment();

}  // namespace tavolyn::audit
