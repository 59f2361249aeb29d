#pragma once
// The rule that a till's commands keep on a ticket's order, stated once
// here, beside the ticket records: merge_tables and split_table ask it of
// each ticket they move before they commit, and the judge of a received
// change (src/sync/full_sync/result_checks.hpp) of each ticket the change
// leaves under another order than the one it was under.
//
// Pure; safe from any thread.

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

}  // namespace tavolyn::kots
