/*
 * Puts access checks in front of the kitchen-display operations and gives the command table their
 * rows. Reads ask for a session, the threshold update for its row's permission, and the two
 * revocations for a permission and the manager PIN. The operations themselves receive a connection
 * from the kit's helpers and never see the token or the PIN.
 */
#include "commands/kds/commands.hpp"

#include "commands/auth/manager_pin.hpp"
#include "commands/kds/kds.hpp"
#include "commands/kds/local_address.hpp"
#include "commands/kds/rows.hpp"
#include "commands/kit/run.hpp"
#include "common/web_port.hpp"

namespace tavolyn::kds {

using namespace commands;

namespace {

// The permission (`code`, the revocation's row's) and the PIN under the lock
// (wrong PINs of this terminal are limited), the bcrypt check without it, then
// `revoke` under the lock again (the permission checked once more).
template <class Revoke>
auto with_manager_pin(CommandContext& ctx, RowCode code, std::string_view token, std::string_view pin,
                      Revoke revoke) {
  return run_staged(
      ctx, Permitted{token, code},
      [&](db::Connection& conn, const Services& services, const Actor&) {
        // The check carries the PIN's state from stage to stage: it is read here with the
        // connection, verified in place without one, then moved into the last stage.
        return auth::ManagerPinCheck::read(conn, services, pin, auth::kManagerPinNotConfiguredForSettings);
      },
      [](auth::ManagerPinCheck& check) { check.verify(); },
      [&](db::Connection& conn, const Services&, const Actor&,
          auth::ManagerPinCheck&& check) -> decltype(revoke(conn)) {
        // A failed PIN returns here, before revoke has touched a session.
        TRY(check.outcome());
        return revoke(conn);
      });
}

}  // namespace

Result<KdsThresholds> get_kds_settings_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, get_kds_settings);
}

Result<KdsThresholds> update_kds_settings_command(CommandContext& ctx, UpdateKdsSettingsArgs args) {
  // The permission is looked up in kRows by the handler's address, so the row stays the one place
  // that names it.
  return with_permission(ctx, args.token, row_code<&update_kds_settings_command>(kRows), update_kds_settings,
                         args.warning_threshold, args.overdue_threshold);
}

Result<std::vector<KdsSessionInfo>> get_kds_sessions_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, get_kds_sessions);
}

Result<bool> revoke_kds_session_command(CommandContext& ctx, RevokeKdsSessionArgs args) {
  return with_manager_pin(ctx, row_code<&revoke_kds_session_command>(kRows), args.token, args.manager_pin,
                          [&](db::Connection& conn) { return revoke_kds_session(conn, args.session_id); });
}

Result<std::int64_t> revoke_all_kds_sessions_command(CommandContext& ctx, RevokeAllKdsSessionsArgs args) {
  return with_manager_pin(ctx, row_code<&revoke_all_kds_sessions_command>(kRows), args.token, args.manager_pin,
                          [](db::Connection& conn) { return revoke_all_kds_sessions(conn); });
}

Result<KdsAccessInfo> get_kds_access_info_command(CommandContext& ctx, TokenArgs args) {
  // Comes first, so a refused token ends the call before the route is looked up.
  TRY(session_check(ctx, args.token));
  std::string ip = TRY(default_route_ipv4());
  const std::uint16_t port = primary_web_port();
  // Built before the return moves ip away; the other order would read a moved-from string.
  std::string url = "http://" + ip + ":" + std::to_string(port);
  return KdsAccessInfo{.local_ip = std::move(ip), .port = port, .full_url = std::move(url)};
}

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::kds
