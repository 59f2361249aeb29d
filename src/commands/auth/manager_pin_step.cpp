// The manager PIN step of the kit (commands/kit/manager_pin.hpp), on the PIN
// check of this family.

#include "commands/kit/manager_pin.hpp"

#include <utility>

#include "commands/auth/manager_pin.hpp"
#include "commands/kit/run.hpp"

namespace tavolyn::commands {

// Success needs a live session, a right PIN and a `work` that succeeds; the first one to fail
// gives the error that comes back.
Status with_manager_pin(CommandContext& ctx, std::string_view token, std::string_view pin,
                        const ManagerPinWork& work) {
  auto done = run_staged(
      ctx, SignedIn{token},
      [&](db::Connection& conn, const Services& s, const Actor&) {
        return auth::ManagerPinCheck::read(conn, s, pin, auth::kManagerPinNotConfigured);
      },
      [](auth::ManagerPinCheck& check) { check.verify(); },
      [&](db::Connection& conn, const Services& s, const Actor& actor, auth::ManagerPinCheck&& check) -> Result<bool> {
        // The PIN's outcome is read before `work` runs, so a wrong PIN or a held-back source
        // leaves the database untouched by `work`. An error from `work` itself is passed on as it
        // is.
        TRY(check.outcome());
        TRY(work(conn, s, actor));
        return true;
      });
  if (!done) return err(std::move(done).error());
  return {};
}

}  // namespace tavolyn::commands
