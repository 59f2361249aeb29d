#pragma once
// Which terminal's audit chain a row of `audit_logs` belongs to. A row names
// the terminal that wrote it; rows of earlier releases often name none, and
// on the terminal that wrote them they stay in its own chain. Received from
// another terminal, such a row is that terminal's: it is noted in
// `audit_log_origins` under its sender, so that it never reads as one of
// the receiver's own and the row itself stays as its writer hashed it.
//
// A row's chain is thus its terminal id, else its noted sender, else this
// terminal. The conditions below bind the terminal id (this one's, or the
// one asked for) as ?1; this one's may be none.

#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"

namespace tavolyn::db {

// This terminal's chain: its own rows, and the rows without a terminal id
// that no other terminal sent.
inline constexpr const char* kLocalAuditChain =
    "(terminal_id = ?1 OR (terminal_id IS NULL AND NOT EXISTS (SELECT 1 FROM audit_log_origins o "
    "WHERE o.audit_log_id = audit_logs.id AND o.terminal_id IS NOT ?1)))";

// Another terminal's chain as it arrived here: the rows naming it, and the
// rows without a terminal id that it sent.
inline constexpr const char* kTerminalAuditChain =
    "(terminal_id = ?1 OR (terminal_id IS NULL AND EXISTS (SELECT 1 FROM audit_log_origins o "
    "WHERE o.audit_log_id = audit_logs.id AND o.terminal_id = ?1)))";

// Makes the table (a migration, and a copy of another terminal's file that
// may predate it).
DbResult<void> create_audit_log_origins(Connection& conn);

// Before a received row without a terminal id is stored: notes `sender` as
// its origin, unless a row of that id is stored already (then it is not the
// sender's to place: a row this terminal already holds keeps its chain).
DbResult<void> note_audit_row_sender(Connection& conn, std::string_view audit_log_id, std::string_view sender);

// After the store: drops the note when the row was not taken after all.
DbResult<void> drop_untaken_audit_row_sender(Connection& conn, std::string_view audit_log_id);

// A copy of `writer`'s whole file taken in as this terminal's: every row of
// it without a terminal id and not yet noted is `writer`'s.
DbResult<void> note_unnamed_audit_rows_of(Connection& conn, std::string_view writer);

// Rows that name no terminal and were stored without a note (an earlier
// release took them in from other terminals as its own) are placed by their
// hash links, each in the chain its writer hashed it into. Walked in rowid
// order as the chain walk reads them, a row stays in this terminal's chain
// when its previous hash is that chain's latest; it is another terminal's
// when its previous hash is a row of that terminal's chain, or when a row
// of that chain names it as its previous (a stretch whose first row's
// predecessor never came here). A second beginning ("GENESIS" after this
// terminal's chain began), and what continues it, is surely another's: on a
// client its primary's, the one terminal it takes rows in from, as the
// import notes such a row under its sender. Every other row stays where it
// is, so that a row whose predecessor is simply gone still breaks this
// terminal's chain. Only rows with a hash are placed, and none changes.
// What each row is to be noted as (its id, the terminal whose chain it
// joins); nothing is written. Reads every row once a pass, in order.
struct AuditRowPlace {
  std::string audit_log_id;
  std::string terminal_id;
};
DbResult<std::vector<AuditRowPlace>> place_unnamed_audit_rows(Connection& conn);
// Notes each row of `places` under its terminal. No row changes.
DbResult<void> note_audit_row_places(Connection& conn, const std::vector<AuditRowPlace>& places);
// Both on one connection, the notes in one transaction (the caller's when it
// has one): how many rows were placed.
DbResult<std::size_t> place_and_note_unnamed_audit_rows(Connection& conn);

}  // namespace tavolyn::db
