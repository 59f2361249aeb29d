#pragma once
// The manager PIN step for a family that the auth family itself builds on
// (the audit log, which every family writes, auth included): declared here
// so that such a family asks for the PIN without including auth, and defined
// once by the auth family (auth/manager_pin_step.cpp) on its own PIN check
// (auth/manager_pin.hpp), linked with it in the same tier. Families above
// auth use auth::ManagerPinCheck directly.

#include <functional>
#include <string_view>

#include "commands/kit/access.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::commands {

using ManagerPinWork = std::function<Status(db::Connection&, const Services&, const Actor&)>;

// A command of any live session behind the manager PIN, in the three steps
// of run_staged: the session and the stored PIN read under the lock, the
// bcrypt check with no lock held, then `work` under the lock again once the
// PIN matched. Refusals in that order: the session check's, those of
// auth::ManagerPinCheck::read with auth::kManagerPinNotConfigured, the
// session check's again, "Invalid manager PIN" or "PIN verification failed",
// then `work`'s own.
Status with_manager_pin(CommandContext& ctx, std::string_view token, std::string_view pin,
                        const ManagerPinWork& work);

}  // namespace tavolyn::commands
