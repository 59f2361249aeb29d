#pragma once
// The seal of a terminal's own change log entries: a keyed digest that only
// the terminal which wrote an entry can make, so that an entry handed back to
// it by another terminal (a primary restored from an older file takes back
// the changes of its own the file lost, from the copies its clients keep) is
// known to be its own, unaltered, under the number it had. Only the primary
// seals what it writes (SyncLog::write_own_entry): it alone takes its own
// changes back.
//
//   seal    = 64 lower-case hex digits of HMAC-SHA256(key, sealed)
//   sealed  = "tavolyn change seal 1" LF origin LF seq LF payload
//   payload = the entry's payload in its compact JSON text (sync_message.hpp)
//
// The envelope's message id and time are left out: an entry sent again keeps
// what it carries, not when it was sent. The key is 32 random bytes that a
// terminal draws once and keeps in its database, encrypted under the data
// key (the one row of `change_seal_key`), so that a backup of "pos.db"
// carries it and a restore on the same machine finds it again, while
// neither a copy of the file elsewhere nor any other terminal can read it.
// It is never sent, exported or logged.
//
// Thread safety: pure functions; the reads and writes run on the caller's
// connection, inside its transaction when there is one.

#include <optional>
#include <string>

#include "common/result.hpp"
#include "crypto/secrets.hpp"
#include "db/sqlite.hpp"
#include "sync/messages/sync_message.hpp"

namespace tavolyn::sync {

// The seal of `message` (its origin, number and payload) under `key`; a
// message without its number has none to take, and gets the seal of 0.
std::string entry_seal(const crypto::Key& key, const SyncMessage& message);
// The same with the payload's compact text given (serialize_sync_payload of
// the message's payload), for a writer that writes that text anyway.
std::string entry_seal(const crypto::Key& key, const SyncMessage& message, std::string_view payload_text);

// Whether `message` carries the seal `key` gives it; false when it carries none.
bool entry_seal_holds(const crypto::Key& key, const SyncMessage& message);

// The key kept in the database, when there is one and it reads under
// `data_key`. Errors: the database's text.
Result<std::optional<crypto::Key>> read_seal_key(db::Connection& conn, const crypto::Key& data_key);

// Keeps `key` in the database under `data_key`, replacing what was there.
// Errors: "Encryption failed: " + cause, "Failed to keep the change seal key:
// " + the database's text.
Status store_seal_key(db::Connection& conn, const crypto::Key& data_key, const crypto::Key& key);

// The key kept in the database; a new one, drawn and kept, when there is
// none or what is kept does not read under `data_key` (a file brought from
// another machine: the entries sealed there cannot be told apart from
// forgeries here any more, which a warning says). Errors: the random
// source's, store_seal_key's, the database's.
Result<crypto::Key> load_or_draw_seal_key(db::Connection& conn, const crypto::Key& data_key);

}  // namespace tavolyn::sync
