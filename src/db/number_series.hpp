#pragma once
// Whose series a drawn number is of. Each terminal draws its credit-note,
// order and KOT numbers from counters of its own, in forms that name it
// (db::next_credit_note_number, orders::next_order_number,
// kots::next_kot_number), so a number read from elsewhere tells which
// terminal's counter it belongs to. Pure functions of the text.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/time.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::db {

// The terminal of a number drawn as `prefix` + terminal id + "-" + digits
// ("K-T2-014" with "K-" is T2's, "T3-007" with "" is T3's), the count after
// a life's mark or not ("T1-A004" is T1's: series_mark); nothing for a
// number of no such form.
std::optional<std::string> numbered_series_terminal(std::string_view number, std::string_view prefix);
// The terminal whose credit-note series holds `number`: "CN-" + digits is
// T1's, "CN-" + T + "-" + digits is T's, either with a life's mark before
// its digits ("CN-A000004", "CN-T2-A000004"); nothing for any other text.
std::optional<std::string> credit_note_series_terminal(std::string_view number);

// One life of a terminal's change numbering (sync/sync_log.hpp begin_epoch).
inline constexpr std::uint64_t kChangeEpochSize = std::uint64_t{1} << 32;

// A terminal restored from a backup where its numbering could not be
// carried (a new machine: sync/sync_log.hpp begin_epoch) does not know how
// far it got after the backup: the orders, tickets and notes it lost hold
// numbers that it must not draw again, and a till that holds them may be
// away for longer than anyone waits. Every number it draws from then on is
// of a series of that life (series_mark), which no earlier life drew: its
// bill reads "T1-A004", its ticket "K-T1-A004", its credit note
// "CN-A000004" ("CN-T2-A000004" on T2), and its token counts on from 1000
// for each life. A primary keeps its life's series for good (the same
// backup restored on two machines, one after the other, begins two lives,
// and the second moves on to a series of its own once a till says it holds
// more of it than its file knew). A client's lost sales all reached its
// primary: once its first catch-up after the restore has brought its own
// orders back (sync::SyncLog::own_sales_back), it numbers on past them in
// its series as before.
//
// The other terminals, which hold what it lost and reconnect within
// seconds, hand it back meanwhile. For kTakeBackWait from when it first
// serves them after the restore (its start, and the tills' finding it
// again, may take longer than that; no till's word moves it), a primary
// draws none of its numbers (orders, tickets, credit notes, tokens) while a
// terminal it knows of has not said how far it holds this one's changes, or
// while some it lost are not taken back yet; a client, from its restore,
// while its own orders are not back: kTakingBackText then, nothing once the
// numbers may be drawn. Alone, or once the wait has passed, it draws at
// once. A failed read draws: the wait guards what the tills hold, and never
// locks the till for good.
inline constexpr std::chrono::seconds kTakeBackWait{60};
inline constexpr std::string_view kTakingBackText =
    "This terminal is taking back its sales from the other terminals after the restore. Try again in a moment.";
std::optional<std::string> numbering_waits(Connection& conn, std::string_view terminal, SystemTime now);
// The letters of `terminal`'s present life after a restore that could not
// carry its numbering ("A" for the first, then "B" ... "Z", "AA" ...), set
// between the series' terminal and its count; "" for a terminal never so
// restored, or once a client's own orders are back. A failed read reads as
// the life's mark would not be known: "".
std::string series_mark(Connection& conn, std::string_view terminal);
// The letters of life `life` of a terminal's numbering: "" for its first
// (0), "A" for 1, ... "Z", "AA" ...
std::string life_letters(std::uint64_t life);
// The first token a life draws on each day: above every token an earlier
// life could have drawn that day (0 without a mark).
std::int32_t token_floor_of(std::string_view mark);
// Whether the wait that began at `noted_at` (unix seconds: an epoch's, or a
// lost range's, SyncLog) is over at `now`: `wait` has passed, or the noted
// time lies ahead of `now` (a clock set back since), which would otherwise
// hold the wait for as long as the clock's error.
bool take_back_waited(std::int64_t noted_at, SystemTime now, std::chrono::seconds wait = kTakeBackWait);

}  // namespace tavolyn::db
