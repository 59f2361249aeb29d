#pragma once
// The primary's messages from its clients taken in turns, one terminal after
// another: each terminal's in the order it sent them, and no terminal's
// waiting behind all of another's. A till that floods the primary (ten
// thousand refused changes, a backlog after a long cut) holds up another's
// change by the one of its own being applied at that moment, never by all
// it sent.
//
// Only across terminals: a client applies what its primary relays in the
// primary's order, which is the order the primary applied them in, and
// keeps it.
//
// A payment's question goes before every turn: a cashier waits for its
// answer, which the primary gives from the bill it holds and the asking
// till's (payment_grants.hpp), so it need not wait for the changes its
// terminal sent before it, thousands after a long cut. The questions go
// in the order they came.
//
// Nothing is dropped: what waits here is what the handler's channel held
// before, by sender; waiting(terminal) says how much of a terminal's waits
// (the sync server reads a terminal's link no further while much does).
//
// Thread safety: push and next from the handler's task; waiting from any
// thread.

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "sync/messages/sync_message.hpp"

namespace tavolyn::sync {

class OriginTurns {
 public:
  void push(SyncMessage message);
  // The next message in turn: the oldest of the terminal after the one
  // last served that has any; nothing when none waits.
  std::optional<SyncMessage> next();
  bool empty() const;
  std::size_t waiting(std::string_view terminal_id) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<SyncMessage>, std::less<>> queues_;  // guarded by mutex_; none empty
  std::deque<SyncMessage> asks_;                                        // guarded by mutex_
  std::string last_;  // guarded by mutex_: the terminal served last
};

}  // namespace tavolyn::sync
