#pragma once
// The rules that a till's commands keep on a ticket, stated once here,
// beside the ticket records: on its order (merge_tables and split_table ask
// it of each ticket they move before they commit, and the judge of a
// received change, src/sync/full_sync/result_checks.hpp, of each ticket the
// change leaves under another order than the one it was under), and on the
// ticket that carries an order line (create_kot keeps it by passing over a
// line already sent, the store of received tickets where two tickets meet).
//
// Pure; safe from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::kots {

// A live line of a moved ticket: the order line it names, and the order that
// line is under now (none when no such line is held).
struct MovedKotLine {
  std::string order_item_id;
  std::optional<std::string> order_now;
};

// A ticket moves to another order only with its lines, as a merge or a
// split moves them: every line it still holds for the kitchen is under the
// order it moved to, and a ticket that holds none moves only beside lines
// its order moved there in the same change (`lines_moved_with_it`): "a KOT
// moves only with its lines: line L is under order O1, not O2", "a KOT moves
// only with its lines: no line moved with it to order O2".
inline constexpr std::string_view kKotMoveRule = "a KOT moves only with its lines";
std::optional<std::string> moved_kot_fault(std::string_view to_order, std::span<const MovedKotLine> live_lines,
                                           bool lines_moved_with_it);

// moved_kot_fault of the stored ticket `kot_id`, now under the order it
// moved to, which held `from_lines` (the lines of the order it left, as they
// were before the move) on the caller's connection: the fault, none when it
// holds, or the database's error.
Result<std::optional<std::string>> check_moved_kot(db::Connection& conn, std::string_view kot_id,
                                                   const std::vector<std::string>& from_lines);

// A ticket is there to cook what it holds: a till's create_kot makes one of
// the lines it sends, and cancels one whose last line goes (cancel_order_item,
// cancel_kot), so no ticket still open for the kitchen holds no line: "a
// ticket holds what it is to cook: K-T3-011 is ready with no line".
inline constexpr std::string_view kKotLinesRule = "a ticket holds what it is to cook";
std::optional<std::string> empty_kot_fault(std::string_view kot_number, std::string_view status,
                                           std::int64_t live_lines);

// One order line is on one ticket: a till's create_kot passes over a line a
// ticket already carries. Two tills that were apart may each have sent the
// same line on a ticket of their own, and once both tickets meet, one keeps
// the line. Which one is decided by what the receiver holds and no sender
// can choose, never by what a sender wrote on its ticket: not the creation
// it stamped (a ticket dated years back would take the line of one the
// kitchen has cooked), nor the kitchen state it claims (a ticket sent
// "preparing" would take a line from one the kitchen here is cooking; a
// ticket is started only by what a kitchen or its own till did to it after
// it was held, and then it is held already).
// The tickets are ordered as the primary took them, as it orders payments:
//   1. on a client, the ticket a copy of the primary's own hands over with
//      the line (`primarys`: an entry the primary wrote, its pull) keeps it,
//      whatever the client held: the primary's store keeps the order they
//      were taken in, and a client may hear the terminals' tickets in
//      another;
//   2. the primary's ticket keeps the line over any other terminal's: it
//      takes its own tickets as it makes them, and it never makes one of a
//      line that a ticket it holds carries, so wherever its ticket meets
//      another's, it had its own first;
//   3. the ticket that carried the line here before the change that brings
//      the other (`held`) keeps it: the primary takes tickets as they reach
//      it, and a client holds the first it heard of until the primary's
//      copy says otherwise;
//   4. of two tickets a change brings at once, the ticket of the till whose
//      order it is, over another's;
//   5. then the ticket of the lower terminal id (a terminal's id is its
//      credential's, not the ticket's to say);
//   6. two tickets of one terminal a change brings at once: the one created
//      first (a stamp that names no instant after every one that does), then
//      by the ticket's id, then by the line's.
// So every terminal ends with the ticket the primary kept, whichever of the
// two reached it first: the primary decides as they reached it and passes
// its placement on as its own copy, which settles every client.
struct TicketLine {
  std::string_view kot_id;
  std::string_view terminal;  // the terminal that made the ticket; empty when it names none
  std::string_view kot_created_at;
  std::string_view line_id;
  bool held = false;      // carried the line here before the change that brings the other ticket
  bool primarys = false;  // brought with the line by a copy of the primary's own, on a client
};
// Where two tickets meet: the primary (empty when this terminal has not yet
// heard which terminal it is) and the till whose order the line is of.
struct LineMeeting {
  std::string_view primary;
  std::string_view order_till;
};
// Whether `a` keeps the order line that `b` carries too.
bool keeps_line_over(const TicketLine& a, const TicketLine& b, const LineMeeting& meeting);

}  // namespace tavolyn::kots
