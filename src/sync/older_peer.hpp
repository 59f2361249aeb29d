#pragma once
// Speaking to a terminal of an older release (messages/release.hpp) in the
// messages it reads and applies: what a newer primary writes on an older
// client's link, and what a newer client writes to an older primary.
//
//   - A message of a type the older release does not know is never sent:
//     it would refuse the text ("unknown variant ...") and learn nothing.
//   - An order's entry that the older release reads otherwise than it is
//     meant goes as the whole copy of the order as this terminal holds it
//     now (every row of it, read at the moment it is sent), under the
//     entry's own envelope and number. To the first release that is every
//     order's entry: it passes over the rows a change wrote unless the
//     order's own row is among them, and that row as a whole. To the second
//     it is a move's (merge, split): the entry of each order the move left,
//     which names the order and the one its rows moved to ("movedTo") and
//     carries nothing, and then the moved-to order's entry, which that
//     release reads without the orders left ("movedFrom"). That release
//     keeps a stored row under its order whatever a copy says, and bills an
//     order on the rows it holds: so each order left goes as its whole copy
//     naming the rows that moved as removed from it (they go there, with
//     their add-ons and ticket lines), and the moved-to order's whole copy,
//     which follows, brings them anew under it. Every order a move touched
//     thus reaches it whole, its rows where they are here, each bill, its
//     status and its tax rows as they are here. The copy read now holds the
//     change, since what is sent was committed here before it (this
//     terminal's own change, or another's it applied and stored).
//   - Everything else goes as it is.
//   - Each goes in the text that release reads (text_in_release): an
//     order's copy with every list that release requires, written even when
//     empty, and every row whole, as it wrote its own copies.
//
// A newer terminal reads an older one's messages as they come: its
// announcements carry the numbers of its log (is_logged_change), and its
// copies are whole.
//
// Thread safety: reads through db::Database::read, from any thread but
// inside database work.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "sync/messages/sync_message.hpp"
#include "sync/transport.hpp"

namespace tavolyn::sync {

// `message` as a terminal of `release` is to be sent it; none when it is not
// to be sent at all. An order whose rows cannot be read here goes as it
// came, with a warning (target "tavolyn_lib::sync").
std::optional<SyncMessage> for_older_release(db::Database& db, std::uint32_t release, SyncMessage message);

// The text of `message` that a terminal of `release` reads. This release
// leaves out of an order's entry the lists that hold no row, and of a row
// the values it lacks; the first release requires the order's eight lists
// of rows ("orders" ... "kotItems") in every copy and refuses a copy short
// of one, so for it each of them is written, empty or not, and each row
// whole (a value it lacks as null), as that release wrote its own copies.
// Any other message reads alike in every release, and is written as it is.
std::string text_in_release(std::uint32_t release, const SyncMessage& message);

// Both: the text to send a terminal of `release` in place of `message`.
std::optional<std::string> older_release_text(db::Database& db, std::uint32_t release, SyncMessage message);

// The same for the texts of change log entries, read in one pass: each
// order is read once however many of its entries there are. Texts that
// cannot be read go as they are.
std::vector<std::string> entries_for_older_release(db::Database& db, std::uint32_t release,
                                                   std::vector<std::string> texts);

// Both, on `db`, for a transport to hold (the database outlives it).
OlderReleaseSpeaker older_release_speaker(std::shared_ptr<db::Database> db);

}  // namespace tavolyn::sync
