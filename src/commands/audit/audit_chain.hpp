#pragma once
// The audit chain: sensitive changes append one row to `audit_logs`, signed
// with HMAC-SHA256 under the installation's audit key and linked to the row
// before it, so that a row changed, inserted or removed behind the program's
// back breaks the chain.
//
// Chains are kept per terminal, because audit rows travel between terminals
// in full sync: an entry links to the latest entry of the same terminal.
// This terminal's chain holds its own rows and the rows without a terminal
// id; a row of another terminal links only to that terminal's rows. The
// writer and the verification below use that one scope.
//
// Hash message (current layout): previous_hash, id, action, entity_type,
// entity_id, details, created_at, user_id, username, terminal_id joined by a
// NUL byte; an absent value is the empty text. Digest: 64 lower-case hex.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/audit/audit.hpp"

namespace tavolyn::audit {

using commands::AuditKey;
using models::AuditIntegrityReport;

inline constexpr const char* kGenesisHash = "GENESIS";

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
// transaction) within its own savepoint. Without an audit key the row is
// written with both hash columns NULL. Errors: "Failed to start audit
// savepoint: ", "Failed to query previous audit hash: ", "Failed to create
// audit log: ", "Failed to release audit savepoint: " + the database error;
// after a failure nothing of the entry remains.
Status record_audit_entry(db::Connection& conn, const commands::Services& services, const AuditEntry& entry);

// Walks this terminal's chain (rows of its own terminal id or none) in rowid
// order and reports the first break. "HMAC key not initialized" when a hashed
// row is reached without a key; a read failure gives the database's text.
Result<AuditIntegrityReport> verify_audit_chain(db::Connection& conn, const std::optional<AuditKey>& key);
// The same walk over the rows of another terminal, as they arrived by sync.
Result<AuditIntegrityReport> verify_terminal_audit_chain(db::Connection& conn, const std::optional<AuditKey>& key,
                                                         std::string_view terminal_id);

}  // namespace tavolyn::audit
