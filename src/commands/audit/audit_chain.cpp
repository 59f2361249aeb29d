#include "commands/audit/audit_chain.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <vector>

#include "common/random.hpp"
#include "common/time.hpp"
#include "models/row.hpp"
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

// The latest hash of the chain an entry of `terminal_id` belongs to.
db::DbResult<std::string> previous_hash_for(db::Connection& conn, const std::optional<std::string>& terminal_id) {
  auto local = db::read_terminal_id(conn);
  std::optional<std::string> found;
  if (!terminal_id || terminal_id == local) {
    found = TRY(conn.query_optional<std::string>(
        "SELECT COALESCE(entry_hash, 'GENESIS') FROM audit_logs WHERE terminal_id = ?1 OR terminal_id IS NULL "
        "ORDER BY rowid DESC LIMIT 1",
        local));
  } else {
    found = TRY(conn.query_optional<std::string>(
        "SELECT COALESCE(entry_hash, 'GENESIS') FROM audit_logs WHERE terminal_id = ?1 ORDER BY rowid DESC LIMIT 1",
        *terminal_id));
  }
  return found.value_or(kGenesisHash);
}

using StoredRow = models::AuditLog;

std::string first8(std::string_view s) { return std::string(s.substr(0, 8)); }

Result<AuditIntegrityReport> walk(const std::vector<StoredRow>& rows, const std::optional<AuditKey>& key) {
  AuditIntegrityReport report;
  report.total_entries = static_cast<std::int32_t>(rows.size());
  std::string expected = kGenesisHash;
  auto broken = [&](const StoredRow& row, std::string reason) {
    report.is_valid = false;
    report.first_invalid_id = row.id;
    report.first_invalid_reason = std::move(reason);
    return report;
  };
  for (const auto& row : rows) {
    if (!row.entry_hash) {
      ++report.legacy_entries;
      continue;
    }
    std::string stored_previous = row.previous_hash.value_or(kGenesisHash);
    if (stored_previous != expected) {
      return broken(row, "Chain broken: expected previous_hash '" + first8(expected) + "...', found '" +
                             first8(stored_previous) + "...'");
    }
    if (!key) return err("HMAC key not initialized");
    auto opt = [](const std::optional<std::string>& s) -> std::optional<std::string_view> {
      if (!s) return std::nullopt;
      return std::string_view(*s);
    };
    std::string computed = compute_audit_entry_hash(
        *key, {stored_previous, row.id, row.action, opt(row.entity_type), opt(row.entity_id), opt(row.details),
               row.created_at, opt(row.user_id), opt(row.username), opt(row.terminal_id)});
    if (computed != *row.entry_hash) return broken(row, "Tampered: entry_hash does not match computed hash");
    ++report.verified_entries;
    expected = *row.entry_hash;
  }
  return report;
}

constexpr const char* kChainColumns =
    "SELECT id, user_id, username, action, entity_type, entity_id, details, terminal_id, created_at, previous_hash, "
    "entry_hash FROM audit_logs ";

}  // namespace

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
  std::string id = new_uuid_v4();
  std::string created_at = format_local_millis(services.now());

  if (auto r = conn.execute_batch("SAVEPOINT audit_chain_insert"); !r) {
    return err("Failed to start audit savepoint: " + r.error().text());
  }
  auto previous = previous_hash_for(conn, e.terminal_id);
  if (!previous) {
    rollback_savepoint(conn);
    return err("Failed to query previous audit hash: " + previous.error().text());
  }

  std::optional<std::string> previous_hash, entry_hash;
  if (auto key = services.audit_key()) {
    auto opt = [](const std::optional<std::string>& s) -> std::optional<std::string_view> {
      if (!s) return std::nullopt;
      return std::string_view(*s);
    };
    entry_hash = compute_audit_entry_hash(*key, {*previous, id, e.action, opt(e.entity_type), opt(e.entity_id),
                                                 opt(e.details), created_at, opt(e.user_id), opt(e.username),
                                                 opt(e.terminal_id)});
    previous_hash = *previous;
  }

  auto inserted = conn.execute(
      "INSERT INTO audit_logs (id, user_id, username, action, entity_type, entity_id, details, terminal_id, "
      "created_at, previous_hash, entry_hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
      id, e.user_id, e.username, e.action, e.entity_type, e.entity_id, e.details, e.terminal_id, created_at,
      previous_hash, entry_hash);
  if (!inserted) {
    rollback_savepoint(conn);
    return err("Failed to create audit log: " + inserted.error().text());
  }
  if (auto r = conn.execute_batch("RELEASE SAVEPOINT audit_chain_insert"); !r) {
    return err("Failed to release audit savepoint: " + r.error().text());
  }
  return {};
}

Result<AuditIntegrityReport> verify_audit_chain(db::Connection& conn, const std::optional<AuditKey>& key) {
  auto local = db::read_terminal_id(conn);
  auto rows = TRY(conn.query_map(
      std::string(kChainColumns) + "WHERE terminal_id = ?1 OR terminal_id IS NULL ORDER BY rowid ASC",
      models::RowReader<StoredRow>{}, local));
  return walk(rows, key);
}

Result<AuditIntegrityReport> verify_terminal_audit_chain(db::Connection& conn, const std::optional<AuditKey>& key,
                                                         std::string_view terminal_id) {
  auto rows = TRY(conn.query_map(std::string(kChainColumns) + "WHERE terminal_id = ?1 ORDER BY rowid ASC",
                                 models::RowReader<StoredRow>{}, terminal_id));
  return walk(rows, key);
}

}  // namespace tavolyn::audit
