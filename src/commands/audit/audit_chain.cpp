#include "commands/audit/audit_chain.hpp"

#include <optional>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "common/log.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "json/json.hpp"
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

// Whether a row's stored hash is its own under `key` in one of the layouts
// the chain has been written in (the current one only where `current`), or
// in the seven-value one under `legacy_key`: a row that is not was changed,
// or signed under another key.
bool signed_in_a_layout(const StoredRow& row, const AuditKey& key, std::optional<std::string_view> legacy_key,
                        bool current = true) {
  if (!row.entry_hash) return false;
  const std::string stored_previous = row.previous_hash.value_or(kGenesisHash);
  const AuditHashInput in = hash_input(row, stored_previous);
  const std::string& stored = *row.entry_hash;
  const std::string_view key_text(reinterpret_cast<const char*>(key.data()), key.size());
  return (current && compute_audit_entry_hash(key, in) == stored) ||
         compute_legacy_audit_hash_extended(key_text, in) == stored || compute_legacy_audit_hash(key_text, in) == stored ||
         (legacy_key && compute_legacy_audit_hash(*legacy_key, in) == stored);
}

constexpr const char* kChainColumns =
    "SELECT id, user_id, username, action, entity_type, entity_id, details, terminal_id, created_at, previous_hash, "
    "entry_hash FROM audit_logs ";

// A running SHA-256 of rows as stored, every value with its presence and
// length before it, so that no two different rows read alike.
class RowSeal {
 public:
  RowSeal() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }
  ~RowSeal() { EVP_MD_CTX_free(ctx_); }
  RowSeal(const RowSeal&) = delete;
  RowSeal& operator=(const RowSeal&) = delete;

  void add(const StoredRow& row) {
    for (const std::optional<std::string>* value :
         {&row.user_id, &row.username, &row.entity_type, &row.entity_id, &row.details, &row.terminal_id,
          &row.previous_hash, &row.entry_hash}) {
      add_value(*value ? std::optional<std::string_view>(**value) : std::nullopt);
    }
    add_value(row.id);
    add_value(row.action);
    add_value(row.created_at);
  }
  // What a row says, without its links: the repairs of a chain (signing
  // unsigned rows, a new layout's hashes) change only those.
  void add_content(const StoredRow& row) {
    for (const std::optional<std::string>* value :
         {&row.user_id, &row.username, &row.entity_type, &row.entity_id, &row.details, &row.terminal_id}) {
      add_value(*value ? std::optional<std::string_view>(**value) : std::nullopt);
    }
    add_value(row.id);
    add_value(row.action);
    add_value(row.created_at);
  }
  std::array<std::uint8_t, 32> digest() const {
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    EVP_MD_CTX_copy_ex(copy, ctx_);
    std::array<std::uint8_t, 32> out{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(copy, out.data(), &len);
    EVP_MD_CTX_free(copy);
    return out;
  }
  // The seal of the rows added so far; more may be added afterwards.
  std::string hex() const {
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    EVP_MD_CTX_copy_ex(copy, ctx_);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(copy, out, &len);
    EVP_MD_CTX_free(copy);
    return to_hex(std::span<const std::uint8_t>(out, len));
  }

 private:
  void add_value(std::optional<std::string_view> value) {
    unsigned char head[9] = {value ? std::uint8_t{1} : std::uint8_t{0}};
    const std::uint64_t size = value ? value->size() : 0;
    for (int i = 0; i < 8; ++i) head[1 + i] = static_cast<unsigned char>(size >> (56 - 8 * i));
    EVP_DigestUpdate(ctx_, head, sizeof head);
    if (value) EVP_DigestUpdate(ctx_, value->data(), value->size());
  }
  EVP_MD_CTX* ctx_;
};

// What the entry that seals the chain (a restore, a key made anew) records
// of the chain it follows.
struct SealRecord {
  std::optional<std::string> backup;
  std::string at;
  std::optional<std::string> follows;
  std::int64_t entries_before = 0;
  std::string seal_of_entries_before;
  // A restore under the key the restored rows were signed with: they were
  // checked under it then, so none of them reads as an earlier key's; the
  // first that did not verify, and why, when one did not.
  std::optional<bool> signatures_checked;
  std::optional<std::string> broken_at;
  std::optional<std::string> broken_because;
  // The first entry before it that no key here signed and that was this
  // installation's all the same (what the till held shows it): from it on,
  // the entries were held to this till's key and read as tampered.
  std::optional<std::string> own_from;
};

constexpr auto json_record(std::type_identity<SealRecord>) {
  using namespace json;
  using R = SealRecord;
  return record<R>("SealRecord", field("backup", &R::backup).skip_if_absent(), field("at", &R::at),
                   field("follows", &R::follows), field("entriesBefore", &R::entries_before),
                   field("sealOfEntriesBefore", &R::seal_of_entries_before),
                   field("signaturesChecked", &R::signatures_checked).skip_if_absent(),
                   field("brokenAt", &R::broken_at).skip_if_absent(),
                   field("brokenBecause", &R::broken_because).skip_if_absent(),
                   field("ownFrom", &R::own_from).skip_if_absent());
}

bool seals_the_chain(std::string_view action) { return action == kRestoreAction || action == kNewAuditKeyAction; }

// "the restore of 2026-03-14 10:05", from the entry's own time.
std::string sealed_by(const StoredRow& row) {
  const std::string at = row.created_at.substr(0, std::min<std::size_t>(row.created_at.size(), 16));
  return row.action == kRestoreAction ? "the restore of " + at : "its audit key was made anew on " + at;
}

// Steps through the rows of `stmt` once. After a break the remaining rows
// are only counted, so `totalEntries` is the whole chain's length. A chain
// of which no row could be verified is not called valid: nothing in it
// would show a row changed, added or removed.
//
// Rows signed under another key than `key` cannot be told from rows
// changed by hand by their hashes alone, so a stretch of them is held
// until a row this key signs: when that is an entry that seals the chain
// (a restore, a key made anew) whose record of the chain before it matches
// the rows as they stand, they are the earlier key's entries (their links
// checked as they were read), and otherwise the stretch's first row is
// reported as tampered, as it would have been at once.
Result<AuditIntegrityReport> walk(db::Statement& stmt, const std::optional<AuditKey>& key) {
  AuditIntegrityReport report;
  std::optional<std::string> first_unsigned;
  std::string expected = kGenesisHash;
  models::RowReader<StoredRow> read;
  bool stopped = false;
  RowSeal seal;
  std::int64_t rows_before = 0;
  struct Stretch {
    std::string first_id;
    std::int32_t rows = 0;
    std::int32_t verified_before = 0;
    std::int32_t legacy_before = 0;
  };
  std::optional<Stretch> unverified;
  // The first stretch no key here can check, and what it reads as.
  std::optional<std::pair<std::string, std::string>> unverifiable;
  const auto entries = [](std::int32_t n) { return std::to_string(n) + (n == 1 ? " entry" : " entries"); };
  std::int32_t earlier = 0;
  std::vector<std::string> restores;
  auto broken = [&](std::string id, std::string reason) {
    report.is_valid = false;
    report.first_invalid_id = std::move(id);
    report.first_invalid_reason = std::move(reason);
    stopped = true;
  };
  auto tampered_stretch = [&] {
    report.verified_entries = unverified->verified_before;
    report.legacy_entries = unverified->legacy_before;
    broken(unverified->first_id, "Tampered: entry_hash does not match computed hash");
  };
  while (TRY(stmt.step())) {
    ++report.total_entries;
    if (stopped) continue;
    StoredRow row = TRY(read(stmt.row()));
    const std::optional<std::string> sealed_before =
        seals_the_chain(row.action) ? std::optional<std::string>(seal.hex()) : std::nullopt;
    seal.add(row);
    ++rows_before;
    if (!row.entry_hash) {
      ++report.legacy_entries;
      if (!first_unsigned) first_unsigned = row.id;
      continue;
    }
    std::string stored_previous = row.previous_hash.value_or(kGenesisHash);
    if (stored_previous != expected) {
      broken(row.id, "Chain broken: expected previous_hash '" + first8(expected) + "...', found '" +
                         first8(stored_previous) + "...'");
      continue;
    }
    if (!key) return err("HMAC key not initialized");
    if (compute_audit_entry_hash(*key, hash_input(row, stored_previous)) != *row.entry_hash) {
      if (!unverified) unverified = Stretch{row.id, 0, report.verified_entries, report.legacy_entries};
      ++unverified->rows;
      expected = *row.entry_hash;
      continue;
    }
    if (sealed_before) {
      auto record = row.details ? json::from_json<SealRecord>(*row.details) : Result<SealRecord>(err(""));
      if (!record || record->seal_of_entries_before != *sealed_before || record->entries_before != rows_before - 1) {
        broken(row.id, "Tampered: an entry from before " + sealed_by(row) + " has been changed, added or removed since");
        continue;
      }
      // Checked under this key at the restore: what did not verify then is
      // reported as it would have been before the restore.
      if (record->broken_at) {
        if (unverified && unverified->first_id == *record->broken_at) {
          tampered_stretch();
        } else {
          broken(*record->broken_at, record->broken_because.value_or("Tampered: entry_hash does not match computed hash"));
        }
        continue;
      }
      if (unverified && record->signatures_checked.value_or(false)) {
        tampered_stretch();
        continue;
      }
      // A key made anew vouches for nothing before it: whoever could not
      // read the old key may have changed those rows first.
      if (unverified && row.action == kNewAuditKeyAction) {
        if (!unverifiable) {
          unverifiable = std::pair(unverified->first_id,
                                   "Unverified: " + entries(unverified->rows) + " signed before " + sealed_by(row) +
                                       " cannot be checked: no key this till holds signed them");
        }
        unverified.reset();
      }
      if (unverified) {
        earlier += unverified->rows;
        restores.push_back(entries(unverified->rows) + " signed on the till before " + sealed_by(row));
        unverified.reset();
      }
    } else if (unverified) {
      tampered_stretch();
      continue;
    }
    ++report.verified_entries;
    expected = *row.entry_hash;
  }
  if (!stopped && unverified) tampered_stretch();
  if (report.is_valid && unverifiable) {
    report.is_valid = false;
    report.first_invalid_id = std::move(unverifiable->first);
    report.first_invalid_reason = std::move(unverifiable->second);
  }
  if (earlier > 0 && report.is_valid) {
    report.earlier_key_entries = earlier;
    std::string note;
    for (const auto& r : restores) note += (note.empty() ? "" : "; ") + r;
    report.earlier_key_note = note + ": their links hold";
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

// Visits this terminal's chain in rowid order from after `after`, a page at
// a time, so that a repair holds one page in memory and never reads a row
// it has just updated; until a visit answers false.
template <class Visit>
Status for_each_local_row(db::Connection& conn, const std::optional<std::string>& local, std::int64_t after,
                          Visit&& visit) {
  constexpr int kPage = 500;
  const std::string sql = "SELECT rowid AS chain_rowid, id, user_id, username, action, entity_type, entity_id, "
                          "details, terminal_id, created_at, previous_hash, entry_hash FROM audit_logs WHERE " +
                          std::string(db::kLocalAuditChain) + " AND rowid > ?2 ORDER BY rowid ASC LIMIT " +
                          std::to_string(kPage);
  while (true) {
    models::RowReader<ChainPlace> place;
    models::RowReader<StoredRow> read;
    auto map = [&place, &read](const db::Row& r) -> db::DbResult<ChainRow> {
      auto rowid = TRY(place(r)).rowid;
      auto row = TRY(read(r));
      return ChainRow{rowid, std::move(row)};
    };
    auto page = TRY(conn.query_map(sql, map, local, after));
    for (const auto& row : page) {
      if (!TRY(visit(row))) return {};
    }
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
  // Only what follows the chain's last signed row joins it: a row before
  // that is passed over by every walk as it is, and signing it in place
  // would mean signing every row after it anew, which would hide whatever
  // was changed in them.
  struct Last {
    std::int64_t rowid = std::numeric_limits<std::int64_t>::min();
    std::string hash = kGenesisHash;
  } last;
  auto signed_last = conn.query_optional<std::string>(
      std::string("SELECT CAST(rowid AS TEXT) || ' ' || entry_hash FROM audit_logs WHERE entry_hash IS NOT NULL AND ") +
          db::kLocalAuditChain + " ORDER BY rowid DESC LIMIT 1",
      local);
  if (!signed_last) return err("Failed to count legacy audit entries: " + signed_last.error().text());
  if (*signed_last) {
    const std::size_t space = (*signed_last)->find(' ');
    last.rowid = std::stoll((*signed_last)->substr(0, space));
    last.hash = (*signed_last)->substr(space + 1);
  }
  auto legacy = conn.query_one<std::int64_t>(
      std::string("SELECT COUNT(*) FROM audit_logs WHERE entry_hash IS NULL AND rowid > ?2 AND ") +
          db::kLocalAuditChain,
      local, last.rowid);
  if (!legacy) return err("Failed to count legacy audit entries: " + legacy.error().text());
  if (*legacy == 0) return false;

  auto tx = conn.transaction();
  if (!tx) return err("Failed to begin backfill transaction: " + tx.error().text());
  std::string previous = last.hash;
  std::int64_t signed_now = 0;
  TRY(for_each_local_row(conn, local, last.rowid, [&](const ChainRow& r) -> Result<bool> {
    std::string next = compute_audit_entry_hash(*key, hash_input(r.row, previous));
    if (auto u = conn.execute(kRelinkRow, previous, next, r.rowid); !u) {
      return err("Failed to update audit entry during backfill: " + u.error().text());
    }
    previous = std::move(next);
    ++signed_now;
    return true;
  }));
  if (auto c = tx->commit(); !c) return err("Failed to commit backfill transaction: " + c.error().text());
  audit_logger()->info("Backfilled {} legacy audit entries (rehashed {} total)", *legacy, signed_now);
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
  // A row whose stored hash is not its own is never signed anew.
  const auto own_hash = [&](const StoredRow& row, bool current) {
    return signed_in_a_layout(row, *key, legacy_key, current);
  };
  {
    const std::string first_previous = first->previous_hash.value_or(kGenesisHash);
    const AuditHashInput in = hash_input(*first, first_previous);
    if (compute_audit_entry_hash(*key, in) == *first->entry_hash) return false;
    if (!own_hash(*first, false)) return false;
  }

  // Each row is taken into the current layout only while the chain holds as
  // it was made: up to the first row whose hash or link is not its own,
  // which stays as it is for the walk to report.
  auto tx = conn.transaction();
  if (!tx) return err("Failed to begin rehash transaction: " + tx.error().text());
  std::string previous = kGenesisHash;
  std::string stored_before = kGenesisHash;
  TRY(for_each_local_row(conn, local, std::numeric_limits<std::int64_t>::min(), [&](const ChainRow& r) -> Result<bool> {
    if (!r.row.entry_hash) return true;
    if (r.row.previous_hash.value_or(kGenesisHash) != stored_before || !own_hash(r.row, true)) return false;
    std::string next = compute_audit_entry_hash(*key, hash_input(r.row, previous));
    if (auto u = conn.execute(kRelinkRow, previous, next, r.rowid); !u) {
      return err("Failed to update audit entry during rehash: " + u.error().text());
    }
    stored_before = *r.row.entry_hash;
    previous = std::move(next);
    return true;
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

namespace {

// Hands each row of this terminal's chain to `take`, oldest first, until it
// answers false.
template <class Take>
db::DbResult<void> each_local_row(db::Connection& conn, Take&& take) {
  const auto local = db::read_terminal_id(conn);
  auto stmt = TRY(conn.prepare(std::string(kChainColumns) + "WHERE " + db::kLocalAuditChain + " ORDER BY rowid ASC"));
  TRY(stmt.bind_all(local));
  models::RowReader<StoredRow> read;
  while (TRY(stmt.step())) {
    if (!take(TRY(read(stmt.row())))) break;
  }
  return {};
}

std::array<std::uint8_t, 32> content_of(const StoredRow& row) {
  RowSeal one;
  one.add_content(row);
  return one.digest();
}

std::array<std::uint8_t, 32> digest_of(std::string_view text) {
  std::array<std::uint8_t, 32> out{};
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), out.data(), &len, EVP_sha256(), nullptr);
  return out;
}

// Holds the rows of the chain, one after the other, to what the till held
// of them: the first that the till held otherwise, or out of its place
// (one before it removed, another put in), and why. A row a key held here
// signed is as it was signed, whatever the till held under its id.
class HeldCheck {
 public:
  explicit HeldCheck(const HeldChain* held) : held_(held) {}
  void add(const StoredRow& row, bool signed_here) {
    if (held_ == nullptr || broken_) return;
    auto it = held_->at.find(row.id);
    if (it == held_->at.end() || it->second >= held_->vouched) {
      past_held_ = true;
      return;
    }
    if (past_held_ || it->second != next_) {
      broken_ = {row.id, "Tampered: entries the till held before the restore are missing before this one, or out of "
                         "their order"};
    } else if (!signed_here && content_of(row) != held_->contents[it->second]) {
      broken_ = {row.id, "Tampered: this entry is not as the till held it before the restore"};
    }
    next_ = it->second + 1;
  }
  const std::optional<std::pair<std::string, std::string>>& broken() const { return broken_; }

 private:
  const HeldChain* held_;
  std::size_t next_ = 0;
  bool past_held_ = false;
  std::optional<std::pair<std::string, std::string>> broken_;
};

// The signed rows at the chain's end that no key held here signed, which
// the seal would vouch for as an earlier key's, and the first of them that
// shows it was this installation's all the same: it bears the id or the
// stored hash (a signature its key made) of an entry the till held as its
// own, or the till's chain was only ever this key's, so that no row of it
// can be another's. What the rows say, their ids and their hashes are the
// file's to choose; what the till held is not.
class OwnTail {
 public:
  explicit OwnTail(const HeldChain* held) : held_(held) {}
  void add(const StoredRow& row, bool signed_here) {
    if (!row.entry_hash) return;
    if (signed_here) {
      shown_.reset();
      return;
    }
    if (held_ == nullptr || shown_) return;
    if (held_->only_this_key || held_own(row)) shown_ = row.id;
  }
  const std::optional<std::string>& shown() const { return shown_; }

 private:
  bool held_own(const StoredRow& row) const {
    auto it = held_->at.find(row.id);
    if (it != held_->at.end() && held_->own[it->second]) return true;
    return std::binary_search(held_->own_hashes.begin(), held_->own_hashes.end(), digest_of(*row.entry_hash));
  }
  const HeldChain* held_;
  std::optional<std::string> shown_;
};

// Appends `entry` after sealing this terminal's chain as it stands: both in
// one transaction, so that no row comes between what the seal saw and the
// entry that keeps it.
Result<models::AuditLog> seal_chain(db::Connection& conn, const commands::Services& services, AuditEntry entry,
                                    std::optional<std::string> backup, const std::optional<AuditKey>& rows_key,
                                    const HeldChain* held = nullptr) {
  std::optional<db::Transaction> own;
  if (!conn.in_transaction()) {
    auto begun = conn.immediate_transaction();
    if (!begun) return err("Failed to seal the audit chain: " + begun.error().text());
    own.emplace(std::move(begun).value());
  }
  SealRecord record;
  record.backup = std::move(backup);
  record.at = services.now_stamp();
  // Rows signed under the key that goes on signing are checked now: sealed
  // as they stand, a row changed by hand would read as an earlier key's.
  const std::optional<AuditKey> key = services.audit_key();
  const auto note_break = [&](const AuditIntegrityReport& checked) {
    const std::string reason = checked.first_invalid_reason.value_or("");
    if (!checked.is_valid && !reason.starts_with("Unverified")) {
      record.broken_at = checked.first_invalid_id;
      record.broken_because = checked.first_invalid_reason;
    }
  };
  // Another key this installation holds (the file's own backup of it opens
  // under this till's data key) checks what it signed: those rows are an
  // earlier key's only as they were signed.
  bool checked_under_rows_key = false;
  if (key) {
    auto checked = verify_audit_chain(conn, key);
    if (!checked) return err("Failed to seal the audit chain: " + checked.error());
    if ((rows_key && *rows_key == *key) || checked->verified_entries > 0) {
      record.signatures_checked = true;
      note_break(*checked);
    } else if (rows_key) {
      auto under = verify_audit_chain(conn, rows_key);
      if (!under) return err("Failed to seal the audit chain: " + under.error());
      if (under->verified_entries > 0) {
        checked_under_rows_key = true;
        note_break(*under);
      }
    }
  }
  {
    RowSeal seal;
    HeldCheck as_held(held);
    OwnTail own_tail(held);
    const auto legacy_key = legacy_audit_key_from_environment();
    auto walked = each_local_row(conn, [&](const StoredRow& row) {
      const bool signed_here = held != nullptr && key && signed_in_a_layout(row, *key, legacy_key);
      seal.add(row);
      as_held.add(row, signed_here);
      own_tail.add(row, signed_here);
      record.follows = row.id;
      ++record.entries_before;
      return true;
    });
    if (!walked) return err("Failed to seal the audit chain: " + walked.error().text());
    record.seal_of_entries_before = seal.hex();
    // What its signatures could not show, the till's own copy does: the
    // rows it held are held to it, whichever key signed them.
    if (as_held.broken() && !record.broken_at) {
      record.broken_at = as_held.broken()->first;
      record.broken_because = as_held.broken()->second;
    }
    // Rows no key here signs read as an earlier key's only where nothing
    // shows they were this installation's: those that were are its key's,
    // and fail under it.
    if (own_tail.shown() && !record.signatures_checked && !checked_under_rows_key) {
      record.own_from = own_tail.shown();
      if (!record.broken_at) {
        record.broken_at = own_tail.shown();
        record.broken_because = "Tampered: entry_hash does not match computed hash";
      }
    }
  }
  entry.details = json::to_json(record);
  auto written = append_audit_entry(conn, services, entry);
  if (!written) return err(std::move(written).error());
  if (own) {
    if (auto done = own->commit(); !done) return err("Failed to seal the audit chain: " + done.error().text());
  }
  return written;
}

}  // namespace

Result<HeldChain> read_held_chain(db::Connection& conn, const std::optional<AuditKey>& key) {
  HeldChain held;
  if (!key) return held;
  // What its own check vouches for: the rows before the first it reports.
  auto checked = verify_audit_chain(conn, key);
  if (!checked) return err("Failed to read this till's audit chain: " + checked.error());
  const std::optional<std::string> stop_at = checked->is_valid ? std::nullopt : checked->first_invalid_id;
  bool vouching = true;
  // Whose each row was. This installation's: the rows this key signed, and
  // of those it did not, the ones a restore held to it, those before a row
  // it signed that seals nothing and those after the last it signed (all
  // read as tampered). Not: the rows a seal vouched for as an earlier key's,
  // or that a key made anew left unchecked.
  const auto legacy_key = legacy_audit_key_from_environment();
  std::vector<std::pair<std::size_t, std::array<std::uint8_t, 32>>> unsigned_here;  // since the last row it signed
  bool signed_any = false;
  bool elsewhere = false;
  const auto own = [&](std::size_t place, const std::array<std::uint8_t, 32>& hash) {
    held.own[place] = true;
    held.own_hashes.push_back(hash);
  };
  auto walked = each_local_row(conn, [&](const StoredRow& row) {
    if (stop_at && row.id == *stop_at) vouching = false;
    const std::size_t place = held.contents.size();
    held.at.emplace(row.id, place);
    held.contents.push_back(content_of(row));
    held.own.push_back(false);
    if (vouching) held.vouched = place + 1;
    if (!row.entry_hash) return true;
    const auto hash = digest_of(*row.entry_hash);
    if (!signed_in_a_layout(row, *key, legacy_key)) {
      unsigned_here.emplace_back(place, hash);
      return true;
    }
    own(place, hash);
    if (!unsigned_here.empty()) {
      std::size_t from = 0;
      if (seals_the_chain(row.action)) {
        auto record = row.details ? json::from_json<SealRecord>(*row.details) : Result<SealRecord>(err(""));
        if (!record || !record->signatures_checked.value_or(false)) {
          from = unsigned_here.size();
          if (record && record->own_from) {
            auto it = held.at.find(*record->own_from);
            if (it != held.at.end()) {
              from = static_cast<std::size_t>(
                  std::lower_bound(unsigned_here.begin(), unsigned_here.end(), it->second,
                                   [](const auto& entry, std::size_t at) { return entry.first < at; }) -
                  unsigned_here.begin());
            }
          }
        }
      }
      if (from > 0) elsewhere = true;
      for (std::size_t i = from; i < unsigned_here.size(); ++i) own(unsigned_here[i].first, unsigned_here[i].second);
      unsigned_here.clear();
    }
    signed_any = true;
    return true;
  });
  if (!walked) return err("Failed to read this till's audit chain: " + walked.error().text());
  if (!unsigned_here.empty() && signed_any) {
    for (const auto& [place, hash] : unsigned_here) own(place, hash);
  } else if (!unsigned_here.empty()) {
    elsewhere = true;
  }
  held.only_this_key = signed_any && !elsewhere;
  std::sort(held.own_hashes.begin(), held.own_hashes.end());
  return held;
}

Result<models::AuditLog> record_restore(db::Connection& conn, const commands::Services& services,
                                        const RestoredBy& by, const std::optional<AuditKey>& file_key,
                                        const HeldChain* held) {
  // Whoever restored signed in to the file that was replaced: the restored
  // one names them only where it holds them too.
  std::optional<std::string> user_id;
  if (by.user_id) {
    auto present = conn.query_one<std::int64_t>("SELECT EXISTS (SELECT 1 FROM users WHERE id = ?1)", *by.user_id);
    if (present && *present == 1) user_id = by.user_id;
  }
  return seal_chain(conn, services,
                    {.user_id = user_id, .username = by.username, .action = kRestoreAction, .entity_type = "database",
                     .entity_id = by.backup},
                    by.backup, file_key, held);
}

Result<std::optional<models::AuditLog>> record_new_audit_key(db::Connection& conn, const commands::Services& services) {
  const auto local = db::read_terminal_id(conn);
  auto signed_before = conn.query_one<std::int64_t>(
      std::string("SELECT EXISTS (SELECT 1 FROM audit_logs WHERE entry_hash IS NOT NULL AND ") + db::kLocalAuditChain +
          ")",
      local);
  if (!signed_before) return err("Failed to seal the audit chain: " + signed_before.error().text());
  if (*signed_before == 0) return std::optional<models::AuditLog>();
  auto entry = TRY(
      seal_chain(conn, services, {.action = kNewAuditKeyAction, .entity_type = "audit_log"}, std::nullopt, std::nullopt));
  return std::optional<models::AuditLog>(std::move(entry));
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
