#pragma once
// One-time join codes: the owner's way, on the primary itself, to let a
// terminal join while wrong PINs from the network hold the joining
// terminals' shared limit back (D8 counts every joining terminal as one
// source, so any device on the network can keep that source held).
//
// A code is issued on the primary by a command that needs the security
// settings' permission, shown to the owner there and typed on the joining
// terminal beside the manager PIN. It opens no door by itself: a request
// with the live code still needs the right manager PIN, checked as ever,
// only its wrong PINs count for the code's own source of the limiter
// instead of the shared one. The code is spent by the join it lets through
// and lapses after kJoinCodeLifetime; issuing a new one voids the old. It
// lives in memory only: a restart forgets it.
//
// A code is 12 characters of an alphabet without look-alikes (60 random
// bits), shown as three groups of four; it is read back ignoring case,
// blanks and hyphens, and compared without a shortcut.
//
// The program keeps one, shared by the command that issues codes and the
// web server's bootstrap route (program_join_codes()).
//
// Thread safety: every member may be called from any thread.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/time.hpp"

namespace tavolyn::commands {

inline constexpr std::chrono::minutes kJoinCodeLifetime{10};

class JoinCodes {
 public:
  struct Issued {
    std::string code;  // "ABCD-EFGH-JKMN"
    SystemTime expires_at;
  };
  // A new code, valid until now + kJoinCodeLifetime; the earlier one is void.
  // "Failed to issue a join code: " + cause when no random bytes are had.
  Result<Issued> issue(SystemTime now);
  // The limiter source of the live code `typed`, or nothing when it is no
  // live code (unknown, spent, lapsed).
  std::optional<std::string> source_of(std::string_view typed, SystemTime now) const;
  // Spends the code that `source_of` named `source`; false when it was
  // spent (or replaced) meanwhile.
  bool spend(std::string_view source);

 private:
  struct Live {
    std::string code;  // normalized: 12 upper-case characters
    std::string source;
    SystemTime expires_at;
  };
  mutable std::mutex mutex_;
  std::optional<Live> live_;     // guarded by mutex_
  std::uint64_t issued_ = 0;     // guarded by mutex_
};

// The program's one.
JoinCodes& program_join_codes();

}  // namespace tavolyn::commands
