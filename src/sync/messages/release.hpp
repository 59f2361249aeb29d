#pragma once
// Which release of the sync messages a terminal speaks, as it tells the
// other end of its link: a client in its "client_connect", the primary in
// its "log_position" (its first word on every link it admits). The
// envelope's "version" stays 1 for every release, so that an older terminal
// still reads what a newer one sends; what the releases differ in is told
// here.
//
//   release 1: the first change log. Every announcement of a change
//     (order_created ... user_changed) carries the next number of its
//     origin's log, beside a whole copy of each order the change named
//     ("order_records", every row of the order, and each of its lists of
//     rows written even when empty: its reader requires them); it knows
//     the first 37 message types, and tells no release (a handshake
//     without "release" is of release 1).
//   release 2: a change's entry carries the rows it wrote (a list that
//     holds none left out, an order's row or lines as the columns written),
//     numbered in the transaction of the change; announcements carry no
//     number; the primary
//     grants payments ("payment_request", "payment_response") and tells a
//     terminal which of its changes it refused ("change_refused"); a
//     request for changes the log holds no longer is answered "log_gone".
//   release 3: a change that moves lines or KOTs from one order to another
//     (a merge, a split) is one entry, that of an order they moved to,
//     carrying the entries of the orders they left ("movedFrom"), each
//     followed by an entry of its own that names it and carries nothing;
//     a receiver moves the rows. A table's live state travels as a
//     numbered "table_status_changed" entry, written with the change that
//     made it, carrying the whole state and its stamp ("covers", "notes",
//     "occupiedAt", "updatedAt"); none goes live.
//
// A terminal speaks to an older one in the older's release (older_peer.hpp):
// nothing of a type the older does not know, and what the older reads
// otherwise than it is meant: to the first release every order's entry, to
// the second an entry of a move and each of the orders it left, as the
// whole copy the older applies. A table's entry reads alike in every
// release: the older ones take it as a numbered announcement of its status
// and pass over the keys they do not know.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tavolyn::sync {

inline constexpr std::uint32_t kFirstRelease = 1;
// The first release whose entries carry the rows their change wrote, and
// that knows every message type.
inline constexpr std::uint32_t kWrittenRowsRelease = 2;
inline constexpr std::uint32_t kSyncRelease = 3;

// The message types release 1 knows: the first 37 of kSyncTypeNames.
inline constexpr std::size_t kFirstReleaseTypeCount = 37;

// The release a handshake tells: none told is the first.
inline std::uint32_t release_told(const std::optional<std::uint32_t>& told) {
  return told && *told >= kFirstRelease ? *told : kFirstRelease;
}

// The first release whose primary grants payments.
inline constexpr std::uint32_t kGrantingRelease = 2;

}  // namespace tavolyn::sync
