#pragma once
// The seal of a terminal's own change log entries: a signature that only
// the terminal which wrote an entry can make and any holder of its file can
// check, so that an entry handed back to it by another terminal (a primary
// restored from an older file takes back the changes of its own the file
// lost, from the copies its clients keep) is known to be its own, unaltered,
// under the number it had, whichever machine the file was restored on. Only
// the primary seals what it writes (SyncLog::write_own_entry): it alone
// takes its own changes back.
//
//   seal    = 128 lower-case hex digits of the Ed25519 signature
//             (crypto/signatures.hpp) of `sealed` under the seal key
//   sealed  = "tavolyn change seal 2" LF origin LF seq LF payload
//   payload = the entry's payload in its compact JSON text (sync_message.hpp)
//
// The envelope's message id and time are left out: an entry sent again keeps
// what it carries, not when it was sent. The key is 32 random bytes (the
// signature's seed) that a terminal draws once and keeps in its database,
// encrypted under the data key (the one row of `change_seal_key`): neither a
// copy of the file elsewhere nor any other terminal can seal with it. Its
// public key, and that of every key the file sealed with before (another
// machine's, before a restore), is kept in the open in
// `change_seal_public_keys`, so that a backup restored on a new machine,
// which draws a key of its own there, still knows the entries its first
// machine sealed. The key is never sent, exported or logged.
//
// An entry sealed by an earlier release carries 64 hex digits of
// HMAC-SHA256(key, "tavolyn change seal 1" LF origin LF seq LF payload),
// which only the same key checks: on the machine that sealed it.
//
// Thread safety: pure functions; the reads and writes run on the caller's
// connection, inside its transaction when there is one.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "crypto/secrets.hpp"
#include "crypto/signatures.hpp"
#include "db/sqlite.hpp"
#include "sync/messages/sync_message.hpp"

namespace tavolyn::sync {

// The seal of `message` (its origin, number and payload) by `signer`; a
// message without its number has none to take, and gets the seal of 0.
std::string entry_seal(const crypto::Signer& signer, const SyncMessage& message, std::string_view payload_text);
// The same under the key `key`, its payload written here.
std::string entry_seal(const crypto::Key& key, const SyncMessage& message);

// Whether `message` carries a seal one of `keys` made, or one `earlier`
// made as an earlier release sealed; false when it carries none.
bool entry_seal_holds(std::span<const crypto::PublicKey> keys, const std::optional<crypto::Key>& earlier,
                      const SyncMessage& message);
// The same for the one key `key`, in either form.
bool entry_seal_holds(const crypto::Key& key, const SyncMessage& message);

// The key kept in the database, when there is one and it reads under
// `data_key`. Errors: the database's text.
Result<std::optional<crypto::Key>> read_seal_key(db::Connection& conn, const crypto::Key& data_key);

// Keeps `key` in the database under `data_key`, replacing what was there,
// and its public key beside the others. Errors: "Encryption failed: " +
// cause, "Failed to keep the change seal key: " + the database's text.
Status store_seal_key(db::Connection& conn, const crypto::Key& data_key, const crypto::Key& key);

// The key kept in the database, its public key kept beside the others; a
// new one, drawn and kept, when there is none or what is kept does not read
// under `data_key` (a file brought from another machine: the entries sealed
// there are still known by the public key it kept). Errors: the random
// source's, store_seal_key's, the database's.
Result<crypto::Key> load_or_draw_seal_key(db::Connection& conn, const crypto::Key& data_key);

// The public keys of every key this file sealed its own entries with.
// Errors: the database's text.
Result<std::vector<crypto::PublicKey>> read_seal_public_keys(db::Connection& conn);

}  // namespace tavolyn::sync
