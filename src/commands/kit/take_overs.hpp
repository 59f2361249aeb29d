#pragma once
// A take-over stands only with the act it was made for. The till takes a
// table over with the manager PIN (table_locks.hpp, take_table_over) to go
// on at once with what the holder's lock refused it; when that act is then
// refused for a reason of its own (the table it moves to holds an order),
// the take-over was for nothing and the holder has the table back at once,
// whether or not the till's window is still open to say so.
//
// Thread safety: any command thread; the kept take-overs are guarded by a
// mutex of their own, never held with the lock map or the database.

#include <chrono>
#include <string>
#include <vector>

#include "commands/kit/services.hpp"
#include "db/database.hpp"

namespace tavolyn::commands {

// How long a take-over waits for its act: the till goes on with it on the
// take-over's answer, so a lease covers a slow till many times over.
inline constexpr std::chrono::seconds kTakeOverForAct{60};

// What became of the act a take-over was made for.
enum class ActOutcome { stood, refused };

// Settles the take-overs that wait for their act on the tables `tables`
// (ids or numbers). Refused: each such table still held by the lock its
// take-over gave the till goes back to its holder: the till lets it go and,
// where the holder was of this terminal (one of its waiters), the holder has
// it again, with its order; another terminal's holder takes it back itself.
// Stood: the take-overs stand. A refusal that asks for one more take-over (a
// second table held elsewhere) is no outcome: do not settle on it. Reads the
// tables' numbers from `db` only while a take-over waits; never call it under
// the database lock or the lock map.
void settle_take_overs(db::Database& db, const Services& services, const std::vector<std::string>& tables,
                       ActOutcome outcome);

}  // namespace tavolyn::commands
