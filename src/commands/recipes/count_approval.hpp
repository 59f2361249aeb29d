#pragma once
// The manager's approval of a count's completion, in the three steps of
// run_staged: the stored PIN read under the lock, the bcrypt check without
// it, its outcome taken under the lock again before anything is written.

#include <optional>
#include <string>
#include <string_view>

#include "commands/auth/manager_pin.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::recipes {

struct CountApproval {
  std::string count_id;
  std::optional<auth::ManagerPinCheck> pin;
};

// The refusals of auth::ManagerPinCheck::read (the limiter's included).
inline Result<CountApproval> read_count_approval(db::Connection& conn, const commands::Services& services,
                                                 std::string_view count_id, std::string_view manager_pin) {
  CountApproval approval{std::string(count_id), std::nullopt};
  approval.pin =
      TRY(auth::ManagerPinCheck::read(conn, services, manager_pin, auth::kManagerPinNotConfiguredForSettings));
  return approval;
}

inline void check_count_approval(CountApproval& approval) {
  if (approval.pin) approval.pin->verify();
}

// "Invalid manager PIN", the limiter's text, or nothing.
inline Status count_approval_outcome(const CountApproval& approval) {
  return approval.pin ? approval.pin->outcome() : Status{};
}

}  // namespace tavolyn::recipes
