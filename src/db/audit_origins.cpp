#include "db/audit_origins.hpp"

#include <map>
#include <optional>
#include <unordered_map>

#include "db/terminal.hpp"

namespace tavolyn::db {

DbResult<void> create_audit_log_origins(Connection& conn) {
  return conn.execute_batch(
      "CREATE TABLE IF NOT EXISTS audit_log_origins (audit_log_id TEXT PRIMARY KEY, terminal_id TEXT NOT NULL) "
      "WITHOUT ROWID");
}

DbResult<void> note_audit_row_sender(Connection& conn, std::string_view audit_log_id, std::string_view sender) {
  // A note left by a row that was refused earlier gives way to this sender's.
  TRY(conn.execute("INSERT INTO audit_log_origins (audit_log_id, terminal_id) SELECT ?1, ?2 "
                   "WHERE NOT EXISTS (SELECT 1 FROM audit_logs WHERE id = ?1) "
                   "ON CONFLICT(audit_log_id) DO UPDATE SET terminal_id = excluded.terminal_id",
                   audit_log_id, sender));
  return {};
}

DbResult<void> drop_untaken_audit_row_sender(Connection& conn, std::string_view audit_log_id) {
  TRY(conn.execute("DELETE FROM audit_log_origins WHERE audit_log_id = ?1 AND "
                   "NOT EXISTS (SELECT 1 FROM audit_logs WHERE id = ?1)",
                   audit_log_id));
  return {};
}

DbResult<void> note_unnamed_audit_rows_of(Connection& conn, std::string_view writer) {
  TRY(conn.execute("INSERT INTO audit_log_origins (audit_log_id, terminal_id) SELECT id, ?1 FROM audit_logs "
                   "WHERE terminal_id IS NULL ON CONFLICT(audit_log_id) DO NOTHING",
                   writer));
  return {};
}

namespace {

// One row as the placement reads it.
struct ChainRow {
  std::string id;
  std::optional<std::string> terminal_id;
  std::optional<std::string> noted;
  std::optional<std::string> previous_hash;
  std::optional<std::string> entry_hash;
};

constexpr std::string_view kGenesis = "GENESIS";

}  // namespace

DbResult<std::vector<AuditRowPlace>> place_unnamed_audit_rows(Connection& conn) {
  const std::optional<std::string> local = read_terminal_id(conn);
  // A client takes in other terminals' rows from its primary alone: a row
  // that is surely not its own and names no writer is its primary's, as the
  // import notes such a row under the terminal that sent it.
  const auto sender = TRY(conn.query_optional<std::optional<std::string>>(
      "SELECT primary_terminal_id FROM terminal_config WHERE id = 1 AND role <> 'primary'"));
  auto read = [](const Row& r) -> DbResult<ChainRow> {
    ChainRow row;
    row.id = TRY(r.get<std::string>(0));
    row.terminal_id = TRY(r.get<std::optional<std::string>>(1));
    row.noted = TRY(r.get<std::optional<std::string>>(2));
    row.previous_hash = TRY(r.get<std::optional<std::string>>(3));
    row.entry_hash = TRY(r.get<std::optional<std::string>>(4));
    return row;
  };
  auto rows = TRY(conn.query_map(
      "SELECT a.id, a.terminal_id, o.terminal_id, a.previous_hash, a.entry_hash FROM audit_logs a "
      "LEFT JOIN audit_log_origins o ON o.audit_log_id = a.id ORDER BY a.rowid",
      read));
  // This terminal's chain is the empty key: its own rows, and those that
  // name none and are noted as no other's (kLocalAuditChain). A row that is
  // surely another's, whoever wrote it, goes to kForeign.
  const std::string kLocal;
  const std::string kForeign(1, '\0');
  auto fixed_chain = [&](const ChainRow& r) -> std::optional<std::string> {
    const std::optional<std::string>& named = r.terminal_id ? r.terminal_id : r.noted;
    if (!named) return std::nullopt;
    return local && *named == *local ? kLocal : *named;
  };
  auto free = [&](const ChainRow& r) { return !r.terminal_id && !r.noted && r.entry_hash.has_value(); };
  // Rows placed because a row of another terminal's chain continues them:
  // kept from one pass to the next.
  std::vector<std::optional<std::string>> continued(rows.size());
  std::vector<std::string> chain(rows.size());
  for (int pass = 0; pass < 16; ++pass) {
    std::map<std::string, std::string> tip;                   // chain -> its latest hash
    std::unordered_map<std::string, std::string> hash_chain;  // hash -> the chain its row is in
    // Free rows that continue no terminal's named chain: those that begin
    // with a break of this terminal's chain, each one continuing them (a
    // stretch that came in after a row that is not here), and those surely
    // another's.
    std::vector<std::size_t> unplaced;
    std::vector<bool> after_break(rows.size(), false);
    std::optional<std::size_t> local_last;  // the latest hashed row of this terminal's chain
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const ChainRow& r = rows[i];
      if (auto known = fixed_chain(r)) {
        chain[i] = *known;
      } else if (!free(r)) {
        chain[i] = kLocal;
      } else if (continued[i]) {
        chain[i] = *continued[i];
      } else {
        const std::string previous = r.previous_hash.value_or(std::string(kGenesis));
        auto local_tip = tip.find(kLocal);
        const bool local_began = local_tip != tip.end();
        auto linked = hash_chain.find(previous);
        if (previous == (local_began ? local_tip->second : std::string(kGenesis))) {
          chain[i] = kLocal;  // it continues this terminal's chain as it stands
          if (local_last && after_break[*local_last]) {
            after_break[i] = true;
            unplaced.push_back(i);
          }
        } else if (linked != hash_chain.end() && linked->second != kLocal) {
          chain[i] = linked->second;  // another's, or a stretch surely another's
          if (chain[i] == kForeign) unplaced.push_back(i);
        } else if (previous == kGenesis) {
          chain[i] = kForeign;  // a second beginning: this terminal's chain began before it
          unplaced.push_back(i);
        } else {
          chain[i] = kLocal;  // its predecessor is not here: the break shows
          after_break[i] = true;
          unplaced.push_back(i);
        }
      }
      if (chain[i] == kLocal && r.entry_hash) local_last = i;
      // The walk compares each row with the latest hashed row before it.
      if (r.entry_hash) {
        tip[chain[i]] = *r.entry_hash;
        hash_chain[*r.entry_hash] = chain[i];
      }
    }
    // A row that continues no terminal's chain here (its predecessor never
    // came, or its writer's rows name none) but that a row of a terminal's
    // chain continues is that terminal's.
    std::unordered_map<std::string, std::string> continued_by;  // previous hash -> chain of a row naming it
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (chain[i] == kLocal || chain[i] == kForeign || !rows[i].previous_hash) continue;
      continued_by.try_emplace(*rows[i].previous_hash, chain[i]);
    }
    // Latest first, so that a stretch is placed back to its first row at once.
    bool moved = false;
    for (auto at = unplaced.rbegin(); at != unplaced.rend(); ++at) {
      const std::size_t i = *at;
      auto next = continued_by.find(*rows[i].entry_hash);
      if (next == continued_by.end()) continue;
      continued[i] = next->second;
      if (rows[i].previous_hash) continued_by.try_emplace(*rows[i].previous_hash, next->second);
      moved = true;
    }
    if (!moved) break;
  }
  std::vector<AuditRowPlace> places;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!free(rows[i]) || chain[i] == kLocal) continue;
    if (chain[i] == kForeign) {
      if (sender && *sender) places.push_back({rows[i].id, **sender});
      continue;
    }
    places.push_back({rows[i].id, chain[i]});
  }
  return places;
}

DbResult<void> note_audit_row_places(Connection& conn, const std::vector<AuditRowPlace>& places) {
  for (const auto& place : places) {
    TRY(conn.execute("INSERT INTO audit_log_origins (audit_log_id, terminal_id) VALUES (?1, ?2) "
                     "ON CONFLICT(audit_log_id) DO NOTHING",
                     place.audit_log_id, place.terminal_id));
  }
  return {};
}

DbResult<std::size_t> place_and_note_unnamed_audit_rows(Connection& conn) {
  auto places = TRY(place_unnamed_audit_rows(conn));
  if (places.empty()) return std::size_t{0};
  std::optional<Transaction> own;
  if (!conn.in_transaction()) own.emplace(TRY(conn.transaction()));
  TRY(note_audit_row_places(conn, places));
  if (own) TRY(own->commit());
  return places.size();
}

}  // namespace tavolyn::db
