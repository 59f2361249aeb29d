#include "commands/audit/audit_chain.hpp"

#include <optional>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "common/log.hpp"

#include "common/random.hpp"
#include "common/time.hpp"
#include "models/row.hpp"
#include "db/audit_origins.hpp"
#include "db/terminal.hpp"

namespace tavolyn::audit {
namespace {

std::string hmac_sha256_hex(const void* key, std::size_t key_len, std::string_view message) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int out_len = 0;
  HMAC(EVP_sha256(), key, static_cast<int>(key_len), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), out, &out_len);
  return to_hex(std::span<const std::uint8_t>(out, out_len));
}

std::string join_fields(const AuditHashInput& in, char sep, bool ten_fields) {
  auto v = [](std::optional<std::string_view> s) { return s.value_or(std::string_view{}); };
  std::string m;
  auto add = [&](std::string_view part, bool first = false) {
    if (!first) m.push_back(sep);
    m.append(part);
  };
  add(in.previous_hash, true);
  add(in.id);
  add(in.action);
  add(v(in.entity_type));
  add(v(in.entity_id));
  add(v(in.details));
  add(in.created_at);
  if (ten_fields) {
    add(v(in.user_id));
    add(v(in.username));
    add(v(in.terminal_id));
  }
  return m;
}

void rollback_savepoint(db::Connection& conn) {
  (void)conn.execute_batch("ROLLBACK TO SAVEPOINT audit_chain_insert");
  (void)conn.execute_batch("RELEASE SAVEPOINT audit_chain_insert");
}

// The latest hash of the chain an entry of `terminal_id` belongs to: that of
// its latest hashed row, as the walk reads it (an unsigned row is passed
// over there, so chaining after it from "GENESIS" would read as a break).
// `local` is this terminal's id as the append read it.
db::DbResult<std::string> previous_hash_for(db::Connection& conn, const std::optional<std::string>& terminal_id,
                                            const std::optional<std::string>& local) {
  const bool own = !terminal_id || terminal_id == local;
  auto found = TRY(conn.query_optional<std::string>(
      std::string("SELECT entry_hash FROM audit_logs WHERE entry_hash IS NOT NULL AND ") +
          (own ? db::kLocalAuditChain : db::kTerminalAuditChain) + " ORDER BY rowid DESC LIMIT 1",
      own ? local : terminal_id));
  return found.value_or(kGenesisHash);
}

using StoredRow = models::AuditLog;

std::optional<std::string_view> view(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

AuditHashInput hash_input(const StoredRow& row, std::string_view previous) {
  return {previous,      row.id,           row.action,    view(row.entity_type), view(row.entity_id),
          view(row.details), row.created_at, view(row.user_id), view(row.username), view(row.terminal_id)};
}

std::string first8(std::string_view s) { return std::string(s.substr(0, 8)); }

constexpr const char* kChainColumns =
    "SELECT id, user_id, username, action, entity_type, entity_id, details, terminal_id, created_at, previous_hash, "
    "entry_hash FROM audit_logs ";

// Steps through the rows of `stmt` once. After a break the remaining rows
// are only counted, so `totalEntries` is the whole chain's length. A chain
// of which no row could be verified is not called valid: nothing in it
// would show a row changed, added or removed.
Result<AuditIntegrityReport> walk(db::Statement& stmt, const std::optional<AuditKey>& key) {
  AuditIntegrityReport report;
  std::optional<std::string> first_unsigned;
  std::string expected = kGenesisHash;
  models::RowReader<StoredRow> read;
  bool stopped = false;
  auto broken = [&](const StoredRow& row, std::string reason) {
    report.is_valid = false;
    report.first_invalid_id = row.id;
    report.first_invalid_reason = std::move(reason);
    stopped = true;
  };
  while (TRY(stmt.step())) {
    ++report.total_entries;
    if (stopped) continue;
    StoredRow row = TRY(read(stmt.row()));
    if (!row.entry_hash) {
      ++report.legacy_entries;
      if (!first_unsigned) first_unsigned = row.id;
      continue;
    }
    std::string stored_previous = row.previous_hash.value_or(kGenesisHash);
    if (stored_previous != expected) {
      broken(row, "Chain broken: expected previous_hash '" + first8(expected) + "...', found '" +
                      first8(stored_previous) + "...'");
      continue;
    }
    if (!key) return err("HMAC key not initialized");
    if (compute_audit_entry_hash(*key, hash_input(row, stored_previous)) != *row.entry_hash) {
      broken(row, "Tampered: entry_hash does not match computed hash");
      continue;
    }
    ++report.verified_entries;
    expected = *row.entry_hash;
  }
  if (report.is_valid && report.verified_entries == 0 && first_unsigned) {
    report.is_valid = false;
    report.first_invalid_id = std::move(first_unsigned);
    report.first_invalid_reason = unverified_reason(report.legacy_entries, key.has_value());
  }
  return report;
}

struct ChainRow {
  std::int64_t rowid = 0;
  StoredRow row;
};

// Where a row sits in the chain.
struct ChainPlace {
  std::int64_t rowid = 0;
};
constexpr auto json_record(std::type_identity<ChainPlace>) {
  return json::record<ChainPlace>("ChainPlace", models::column("chain_rowid", &ChainPlace::rowid));
}

// Visits this terminal's chain in rowid order, a page at a time, so that a
// repair holds one page in memory and never reads a row it has just updated.
template <class Visit>
Status for_each_local_row(db::Connection& conn, const std::optional<std::string>& local, Visit&& visit) {
  constexpr int kPage = 500;
  const std::string sql = "SELECT rowid AS chain_rowid, id, user_id, username, action, entity_type, entity_id, "
                          "details, terminal_id, created_at, previous_hash, entry_hash FROM audit_logs WHERE " +
                          std::string(db::kLocalAuditChain) + " AND rowid > ?2 ORDER BY rowid ASC LIMIT " +
                          std::to_string(kPage);
  std::int64_t after = std::numeric_limits<std::int64_t>::min();
  while (true) {
    models::RowReader<ChainPlace> place;
    models::RowReader<StoredRow> read;
    auto map = [&place, &read](const db::Row& r) -> db::DbResult<ChainRow> {
      auto rowid = TRY(place(r)).rowid;
      auto row = TRY(read(r));
      return ChainRow{rowid, std::move(row)};
    };
    auto page = TRY(conn.query_map(sql, map, local, after));
    for (const auto& row : page) TRY(visit(row));
    if (page.size() < static_cast<std::size_t>(kPage)) return {};
    after = page.back().rowid;
  }
}

constexpr const char* kRelinkRow = "UPDATE audit_logs SET previous_hash = ?1, entry_hash = ?2 WHERE rowid = ?3";

auto audit_logger() { return log::get("tavolyn_lib::commands::audit"); }

}  // namespace

std::string unverified_reason(std::int32_t unsigned_entries, bool key_held) {
  std::string reason = "Unverified: no entry carries a hash (" + std::to_string(unsigned_entries) + " unsigned)";
  if (!key_held) reason += "; this terminal holds no audit key yet, and takes the installation's from its primary";
  return reason;
}

std::optional<std::string> legacy_audit_key_from_environment() {
  const char* value = std::getenv("TAVOLYN_LEGACY_AUDIT_KEY");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

Result<bool> backfill_audit_hashes(db::Connection& conn, const std::optional<AuditKey>& key) {
  if (!key) return err("HMAC key not initialized");
  auto local = db::read_terminal_id(conn);
  auto legacy = conn.query_one<std::int64_t>(
      std::string("SELECT COUNT(*) FROM audit_logs WHERE entry_hash IS NULL AND ") + db::kLocalAuditChain, local);
  if (!legacy) return err("Failed to count legacy audit entries: " + legacy.error().text());
  if (*legacy == 0) return false;

  auto tx = conn.transaction();
  if (!tx) return err("Failed to begin backfill transaction: " + tx.error().text());
  std::string previous = kGenesisHash;
  std::int64_t rehashed = 0;
  TRY(for_each_local_row(conn, local, [&](const ChainRow& r) -> Status {
    std::string next = compute_audit_entry_hash(*key, hash_input(r.row, previous));
    if (auto u = conn.execute(kRelinkRow, previous, next, r.rowid); !u) {
      return err("Failed to update audit entry during backfill: " + u.error().text());
    }
    previous = std::move(next);
    ++rehashed;
    return {};
  }));
  if (auto c = tx->commit(); !c) return err("Failed to commit backfill transaction: " + c.error().text());
  audit_logger()->info("Backfilled {} legacy audit entries (rehashed {} total)", *legacy, rehashed);
  return true;
}

Result<bool> rehash_audit_chain_with_installation_key(db::Connection& conn, const std::optional<AuditKey>& key,
                                                      std::optional<std::string_view> legacy_key) {
  if (!key) return err("HMAC key not initialized");
  auto local = db::read_terminal_id(conn);
  models::RowReader<StoredRow> read;
  auto first = conn.query_row(std::string(kChainColumns) + "WHERE entry_hash IS NOT NULL AND " + db::kLocalAuditChain +
                                  " ORDER BY rowid ASC LIMIT 1",
                              read, local);
  if (!first) return false;
  const std::string first_previous = first->previous_hash.value_or(kGenesisHash);
  const AuditHashInput in = hash_input(*first, first_previous);
  const std::string& stored = *first->entry_hash;
  if (compute_audit_entry_hash(*key, in) == stored) return false;
  std::string_view key_text(reinterpret_cast<const char*>(key->data()), key->size());
  bool older = compute_legacy_audit_hash_extended(key_text, in) == stored ||
               compute_legacy_audit_hash(key_text, in) == stored ||
               (legacy_key && compute_legacy_audit_hash(*legacy_key, in) == stored);
  if (!older) return false;

  auto tx = conn.transaction();
  if (!tx) return err("Failed to begin rehash transaction: " + tx.error().text());
  std::string previous = kGenesisHash;
  TRY(for_each_local_row(conn, local, [&](const ChainRow& r) -> Status {
    if (!r.row.entry_hash) return {};
    std::string next = compute_audit_entry_hash(*key, hash_input(r.row, previous));
    if (auto u = conn.execute(kRelinkRow, previous, next, r.rowid); !u) {
      return err("Failed to update audit entry during rehash: " + u.error().text());
    }
    previous = std::move(next);
    return {};
  }));
  if (auto c = tx->commit(); !c) return err("Failed to commit rehash transaction: " + c.error().text());
  return true;
}

std::string compute_audit_entry_hash(const AuditKey& key, const AuditHashInput& in) {
  return hmac_sha256_hex(key.data(), key.size(), join_fields(in, '\0', true));
}

std::string compute_legacy_audit_hash_extended(std::string_view key, const AuditHashInput& in) {
  return hmac_sha256_hex(key.data(), key.size(), join_fields(in, '|', true));
}

std::string compute_legacy_audit_hash(std::string_view key, const AuditHashInput& in) {
  return hmac_sha256_hex(key.data(), key.size(), join_fields(in, '|', false));
}

Status record_audit_entry(db::Connection& conn, const commands::Services& services, const AuditEntry& e) {
  TRY(append_audit_entry(conn, services, e));
  return {};
}

sync::full_sync::ReceivedAuditWriter received_change_audit_writer(const commands::AuditKeySource* keys) {
  return [keys](db::Connection& conn, const sync::full_sync::ReceivedAudit& e) -> Status {
    commands::Services services;
    services.audit_keys = keys;
    return record_audit_entry(conn, services,
                              {.action = e.action, .entity_type = e.entity_type, .entity_id = e.entity_id,
                               .details = e.details});
  };
}

Result<models::AuditLog> append_audit_entry(db::Connection& conn, const commands::Services& services,
                                            const AuditEntry& e) {
  std::string id = new_uuid_v4();
  std::string created_at = format_local_millis(services.now());

  // The entry reads the chain's last hash and then writes after it. Begun as a
  // read, the write fails at once ("database is locked") whenever another
  // connection is writing meanwhile, since SQLite does not wait to turn a read
  // into a write; so, outside a caller's transaction, the write lock is taken
  // first, which waits its turn like any other write.
  std::optional<db::Transaction> own;
  if (!conn.in_transaction()) {
    auto begun = conn.immediate_transaction();
    if (!begun) return err("Failed to start audit savepoint: " + begun.error().text());
    own.emplace(std::move(begun).value());
  }
  if (auto r = conn.execute_batch("SAVEPOINT audit_chain_insert"); !r) {
    return err("Failed to start audit savepoint: " + r.error().text());
  }
  // Named as stored, so that the row never reads as another's chain's once it travels.
  const std::optional<std::string> local = db::read_terminal_id(conn);
  const std::optional<std::string> terminal_id = e.terminal_id ? e.terminal_id : local;
  auto previous = previous_hash_for(conn, terminal_id, local);
  if (!previous) {
    rollback_savepoint(conn);
    return err("Failed to query previous audit hash: " + previous.error().text());
  }

  std::optional<std::string> previous_hash, entry_hash;
  if (auto key = services.audit_key()) {
    entry_hash = compute_audit_entry_hash(*key, {*previous, id, e.action, view(e.entity_type), view(e.entity_id),
                                                 view(e.details), created_at, view(e.user_id), view(e.username),
                                                 view(terminal_id)});
    previous_hash = *previous;
  }

  auto inserted = conn.execute(
      "INSERT INTO audit_logs (id, user_id, username, action, entity_type, entity_id, details, terminal_id, "
      "created_at, previous_hash, entry_hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
      id, e.user_id, e.username, e.action, e.entity_type, e.entity_id, e.details, terminal_id, created_at,
      previous_hash, entry_hash);
  if (!inserted) {
    rollback_savepoint(conn);
    return err("Failed to create audit log: " + inserted.error().text());
  }
  if (auto r = conn.execute_batch("RELEASE SAVEPOINT audit_chain_insert"); !r) {
    return err("Failed to release audit savepoint: " + r.error().text());
  }
  if (own) {
    if (auto r = own->commit(); !r) return err("Failed to create audit log: " + r.error().text());
  }
  return models::AuditLog{std::move(id),      e.user_id,    e.username,           e.action,
                          e.entity_type,      e.entity_id,  e.details,            terminal_id,
                          std::move(created_at), std::move(previous_hash), std::move(entry_hash)};
}

Result<AuditIntegrityReport> verify_audit_chain(db::Connection& conn, const std::optional<AuditKey>& key) {
  auto local = db::read_terminal_id(conn);
  auto stmt = TRY(conn.prepare(std::string(kChainColumns) + "WHERE " + db::kLocalAuditChain + " ORDER BY rowid ASC"));
  TRY(stmt.bind_all(local));
  return walk(stmt, key);
}

Result<AuditIntegrityReport> verify_terminal_audit_chain(db::Connection& conn, const std::optional<AuditKey>& key,
                                                         std::string_view terminal_id) {
  auto stmt = TRY(conn.prepare(std::string(kChainColumns) + "WHERE " + db::kTerminalAuditChain + " ORDER BY rowid ASC"));
  TRY(stmt.bind_all(terminal_id));
  return walk(stmt, key);
}

}  // namespace tavolyn::audit
