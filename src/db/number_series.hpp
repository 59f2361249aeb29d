#pragma once
// Whose series a drawn number is of. Each terminal draws its credit-note,
// order and KOT numbers from counters of its own, in forms that name it
// (db::next_credit_note_number, orders::next_order_number,
// kots::next_kot_number), so a number read from elsewhere tells which
// terminal's counter it belongs to. Pure functions of the text.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/time.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::db {

// The terminal of a number drawn as `prefix` + terminal id + "-" + digits
// ("K-T2-014" with "K-" is T2's, "T3-007" with "" is T3's); nothing for a
// number of no such form.
std::optional<std::string> numbered_series_terminal(std::string_view number, std::string_view prefix);
// The terminal whose credit-note series holds `number`: "CN-" + digits is
// T1's, "CN-" + T + "-" + digits is T's; nothing for any other text.
std::optional<std::string> credit_note_series_terminal(std::string_view number);

// A primary restored from a backup where its numbering could not be
// carried (a new machine: sync/sync_log.hpp begin_epoch) does not know how
// far it got after the backup: the orders, tickets and notes it lost hold
// numbers that it must not draw again, and the other terminals, which hold
// them and reconnect within seconds, hand them back. For kTakeBackWait from
// when it first serves them after the restore (its start, and the tills'
// finding it again, may take longer than that) it draws none of its numbers (orders, tickets, credit notes,
// tokens) while a terminal it knows of has not said how far it holds this
// one's changes, or while some it lost are not taken back yet:
// kTakingBackText then, nothing once the numbers may be drawn. Alone, or
// once the wait has passed, it draws at once. A failed read draws: the wait
// guards what the tills hold, and never locks the till for good.
inline constexpr std::chrono::seconds kTakeBackWait{60};
inline constexpr std::string_view kTakingBackText =
    "This terminal is taking back its sales from the other terminals after the restore. Try again in a moment.";
std::optional<std::string> numbering_waits(Connection& conn, std::string_view terminal, SystemTime now);
// Whether the wait that began at `noted_at` (unix seconds: an epoch's, or a
// lost range's, SyncLog) is over at `now`: `wait` has passed, or the noted
// time lies ahead of `now` (a clock set back since), which would otherwise
// hold the wait for as long as the clock's error.
bool take_back_waited(std::int64_t noted_at, SystemTime now, std::chrono::seconds wait = kTakeBackWait);

}  // namespace tavolyn::db
