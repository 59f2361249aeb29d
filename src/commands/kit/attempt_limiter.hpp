#pragma once
// Consecutive wrong manager PINs, counted per source (this terminal's own
// window, the joining terminals together, or a network client by its
// address), in memory: after five in a row
// the source is refused for 60 s, twice as long at each further failure, at
// most 15 minutes; a right PIN clears the count; a restart clears every
// count.
//
// Only a check that fails counts. So that checks made side by side can never
// get more tries than the limit, a source runs at most as many checks at once
// as it has wrong PINs left before the hold: a further check waits for a
// running one to end (and is refused once the source is held back
// meanwhile). A right PIN is therefore never refused because others were
// being checked at the same time; at worst it waits for their end.
//
// A check goes: check() under the caller's database lock (refusal only),
// then, without that lock, enter(), the PIN's verification, leave().
//
// Thread safety: every member may be called from any thread. enter() may
// block, but only on other checks' verifications, never on a database lock.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/time.hpp"

namespace tavolyn::commands {

class Clock;

class AttemptLimiter {
 public:
  using TimePoint = SystemTime;  // the commands' clock (Services::now)

  // This terminal's own window, as a source.
  static constexpr std::string_view kThisTerminal{};
  // Every terminal that asks over the network to join, from any address, as
  // one source: many addresses get no more guesses than one, and none of
  // them can hold back the PIN pad of this terminal's own staff.
  static constexpr std::string_view kJoiningTerminals{"joining terminals"};

  // "Too many incorrect PIN attempts. Try again in N seconds." while the
  // source is held back; counts nothing.
  Status check(std::string_view source, TimePoint now);
  // Waits until the source may run one more check, then counts it as
  // running; refused as by check() when the source is (or becomes) held back.
  Status enter(std::string_view source, const Clock& clock);
  // The end of an entered check: a wrong PIN counts toward the hold, a right
  // one starts the source afresh.
  void leave(std::string_view source, bool right, TimePoint now);

 private:
  struct Entry {
    int failures = 0;
    int running = 0;
    TimePoint blocked_until{};
  };
  Status refusal(const Entry& e, TimePoint now) const;  // mutex_ held

  std::mutex mutex_;
  std::condition_variable changed_;                     // a check ended
  std::map<std::string, Entry, std::less<>> entries_;  // guarded by mutex_
};

}  // namespace tavolyn::commands
