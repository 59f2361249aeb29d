/*
 * Records, lists and deletes cash put into or taken out of the drawer outside of sales. Adding
 * checks and cleans the input first, then writes the entry and its audit line in one transaction.
 * Deleting reads the entry before it opens the transaction, since the business-day check and the
 * audit text both need it. Both announce the changed day figures after the commit, so listeners
 * that read again find the stored state.
 */
#include <cstdio>
#include <string>

#include "commands/audit/audit_chain.hpp"
#include "commands/kit/day_figures.hpp"
#include "commands/payments/drawer.hpp"
#include "common/random.hpp"
#include "db/business_date.hpp"
#include "db/terminal.hpp"
#include "models/money/projections.hpp"
#include "models/row.hpp"
#include "printing/escpos.hpp"
#include "records/money.hpp"
#include "records/payments/drawer_shift.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::payments {
namespace {

// Shared by the queries that read entries, so they fill CashEntry from the same columns. The
// trailing space lets callers append their WHERE directly.
constexpr const char* kColumns =
    "SELECT id, entry_type, amount, reason, notes, user_id, user_name, terminal_id, created_at, business_date "
    "FROM cash_entries ";

// Unicode white space of one and more bytes around the text.
std::string trim(std::string_view s) {
  // Returns a length and not a flag because these characters take one to three bytes in UTF-8, and
  // the loops below must step over whole characters. substr stops at the end of the text, so a
  // cut-off sequence does not match.
  auto space_at = [&](std::size_t i) -> std::size_t {  // length of a white-space character at i, or 0
    static constexpr std::string_view kMulti[] = {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80",
                                                  "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
                                                  "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
                                                  "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
                                                  "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    char c = s[i];
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    for (auto m : kMulti) {
      if (s.substr(i, m.size()) == m) return m.size();
    }
    return 0;
  };
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t n = space_at(begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Going backwards, the last byte may be the tail of a longer character. The loop below steps
    // back over continuation bytes (10xxxxxx) to its first byte: for C2 A0 it moves from A0 to C2,
    // where space_at gives 2.
    std::size_t back = end - 1;
    while (back > begin && (static_cast<unsigned char>(s[back]) & 0xC0) == 0x80) --back;
    std::size_t n = space_at(back);
    // The length must reach exactly to end. A space followed by a stray continuation byte gives 1
    // where 2 bytes are left, so trimming stops and the text stays as it is.
    if (n == 0 || back + n != end) break;
    end = back;
  }
  return std::string(s.substr(begin, end - begin));
}

std::string terminal_or_empty(db::Connection& conn) {
  auto id = conn.query_one<std::string>("SELECT terminal_id FROM terminal_config WHERE id = 1");
  return id ? *id : std::string();
}

// "Cash In: Rs.500.00 — Safe Drop"
std::string describe(db::Connection& conn, const std::string& type, double amount, const std::string& reason) {
  char figure[48];
  std::snprintf(figure, sizeof figure, "%.2f", amount);
  // Any type other than "cash_in" reads as "Cash Out"; add_cash_entry lets just the two known
  // types through.
  return std::string(type == "cash_in" ? "Cash In" : "Cash Out") + ": " + printing::read_currency_symbol(conn) +
         figure + " \xE2\x80\x94 " + reason;
}

// Writes on the caller's connection, inside the transaction it has open. The result is dropped, so
// a failed audit entry is not reported to the caller.
void audit_quietly(db::Connection& conn, const Services& services, const Actor& actor, const char* action,
                   const std::string& id, std::string details, const std::string& terminal) {
  audit::AuditEntry entry;
  entry.user_id = actor.user_id;
  entry.username = actor.username;
  entry.action = action;
  entry.entity_type = "cash_entry";
  entry.entity_id = id;
  entry.details = std::move(details);
  entry.terminal_id = terminal;
  (void)audit::record_audit_entry(conn, services, entry);
}

}  // namespace

Result<CashEntry> add_cash_entry(db::Connection& conn, const Services& services, const Actor& actor,
                                 const CashEntryInput& in) {
  if (in.entry_type != "cash_in" && in.entry_type != "cash_out") {
    return err("Invalid entry_type. Must be 'cash_in' or 'cash_out'.");
  }
  // Written as a negation so that NaN, for which every ordering comparison is false, is refused
  // too.
  if (!(in.amount > 0)) return err("Amount must be greater than zero.");
  // Whole paise within the bound, so that no sum of entries can overflow the drawer's figures.
  const double amount = TRY(commands::money_input(in.amount, "Cash entry amount"));
  // Checked again on the converted amount, since a tiny positive input may come out as zero once
  // it is in whole paise.
  if (!(amount > 0)) return err("Amount must be greater than zero.");
  std::string reason = trim(in.reason);
  if (reason.empty()) return err("Reason is required.");
  std::string id = new_uuid_v4();
  std::string now = services.now_text();
  // The Z report selects a terminal's entries by this id: one written without
  // it would be missing from every drawer count.
  std::string terminal = db::get_terminal_id_or_default(conn);
  // Notes of white space alone are stored as NULL, while a reason of that kind is refused.
  std::optional<std::string> notes;
  if (in.notes) {
    std::string n = trim(*in.notes);
    if (!n.empty()) notes = std::move(n);
  }
  std::string business_date = db::current_business_date(conn, services.now());
  // The entry and its audit line land together: one commit.
  auto tx = conn.transaction();
  if (!tx) return err("Failed to insert cash entry: " + tx.error().text());
  // The drawer shift is worked out by SQL inside the INSERT itself, from the terminal bound as ?8.
  // Changing the order of the parameters means changing that "?8" as well.
  auto inserted = conn.execute(
      "INSERT INTO cash_entries (id, entry_type, amount, reason, notes, user_id, user_name, terminal_id, created_at, "
      "business_date, drawer_shift_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
      TAVOLYN_OPEN_DRAWER_SHIFT("?8") ")",
      id, in.entry_type, amount, reason, notes, actor.user_id, actor.username, terminal, now, business_date);
  if (!inserted) return err("Failed to insert cash entry: " + inserted.error().text());
  audit_quietly(conn, services, actor, "cash_entry_added", id, describe(conn, in.entry_type, amount, reason),
                terminal_or_empty(conn));
  if (auto committed = tx->commit(); !committed) return err("Failed to insert cash entry: " + committed.error().text());
  auto entry = conn.query_row(std::string(kColumns) + "WHERE id = ?1", models::RowReader<CashEntry>{}, id);
  if (!entry) return err("Failed to read cash entry: " + entry.error().text());
  commands::emit_day_figures_changed(services, "cash_entry");
  sync::announce_records(services.sync(), {"cash_entries/" + id});
  return std::move(entry).value();
}

// Newest first; a day without entries gives an empty list, not an error.
Result<std::vector<CashEntry>> get_cash_entries(db::Connection& conn, const Services&, const Actor&,
                                                const std::string& business_date) {
  auto rows = conn.query_map(std::string(kColumns) + "WHERE business_date = ?1 ORDER BY created_at DESC",
                             models::RowReader<CashEntry>{}, business_date);
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

Result<std::string> delete_cash_entry(db::Connection& conn, const Services& services, const Actor& actor,
                                      const std::string& entry_id) {
  auto entry = conn.query_row(std::string(kColumns) + "WHERE id = ?1", models::RowReader<CashEntry>{}, entry_id);
  if (!entry) return err("Cash entry not found.");
  // Compares business dates, not the calendar day in created_at, with the same function that dated
  // the entry when it was added.
  if (entry->business_date != db::current_business_date(conn, services.now())) {
    return err("Cannot delete historical cash entries. Only today's entries can be deleted.");
  }
  auto tx = conn.transaction();
  if (!tx) return err("Failed to delete cash entry: " + tx.error().text());
  auto deleted = conn.execute("DELETE FROM cash_entries WHERE id = ?1", entry_id);
  if (!deleted) return err("Failed to delete cash entry: " + deleted.error().text());
  // The row is already gone here, so the text is built from the copy read at the start.
  audit_quietly(conn, services, actor, "cash_entry_deleted", entry_id,
                "Deleted " + describe(conn, entry->entry_type, entry->amount, entry->reason), terminal_or_empty(conn));
  if (auto committed = tx->commit(); !committed) return err("Failed to delete cash entry: " + committed.error().text());
  commands::emit_day_figures_changed(services, "cash_entry");
  return entry_id;
}

}  // namespace tavolyn::payments
