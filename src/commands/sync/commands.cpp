/*
 * Carries out the commands of sync between terminals against three shared things: the sync manager
 * behind its slot, the sync services that the same slot hands out, and the database. Plain reads
 * go through read_after_session, which checks the session, enters the slot and returns a value
 * computed from the manager. Commands that start a transport enter the slot directly, since their
 * step can fail by itself. Credential changes commit their database work under with_permission
 * first and only then reach for live links. The order matters throughout: what is stored goes
 * ahead of what the running manager is told.
 */
#include "commands/sync/commands.hpp"

#include <cctype>

#include "commands/audit/audit_chain.hpp"
#include "commands/kit/run.hpp"
#include "commands/kit/table_locks.hpp"
#include "commands/setup/join.hpp"
#include "commands/setup/sync_token_file.hpp"
#include "commands/sync/rows.hpp"
#include "commands/sync/terminal_config.hpp"
#include "common/log.hpp"
#include "sync/discovery_service.hpp"
#include "sync/manager_slot.hpp"
#include "sync/sync_server.hpp"
#include "sync/sync_services.hpp"

namespace tavolyn::sync_commands {
namespace {

// Covers two cases with one text: the run has no manager slot at all, or it has one that holds no
// manager at the moment.
constexpr const char* kNoSyncManager = "Sync manager not initialized";
constexpr const char* kLogTarget = "tavolyn_lib::commands::sync";

// `read(manager)` under a hold of the sync manager slot.
template <class F>
auto with_sync_manager(const commands::Services& services, F&& read)
    -> Result<std::decay_t<decltype(read(std::declval<sync::SyncManager&>()))>> {
  using T = std::decay_t<decltype(read(std::declval<sync::SyncManager&>()))>;
  // T is the decayed return type of `read`, so a reference handed back by the manager becomes a
  // copy and outlives the hold of the slot. `read` has to return a plain value: one that returned
  // a Status would end up nested as a Result of a Status, which is why start_sync_command and its
  // like call with_manager themselves.
  if (services.sync_slot == nullptr) return err(kNoSyncManager);
  return services.sync_slot->with_manager([&](sync::SyncManager* manager) -> Result<T> {
    if (manager == nullptr) return err(kNoSyncManager);
    return read(*manager);
  });
}

// The program's transport options when the run has its sync services, the
// defaults otherwise.
Status start_transport(sync::SyncServices* services, sync::SyncManager& manager) {
  return services != nullptr ? services->start_transport(manager) : sync::start_sync_transport(manager);
}

// The state's name as the log writes it ("Connected").
std::string state_name(sync::ConnectionState state) {
  // The JSON form of the state is a quoted word, so the first and last characters are cut off:
  // "connected" with its quotes is 11 characters, and substr(1, 9) leaves the bare word.
  std::string name = json::to_json(state);
  name = name.substr(1, name.size() - 2);
  // toupper is defined only for values of unsigned char and EOF, hence the inner cast; a plain
  // char may be negative.
  if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name;
}

// The gate for commands that only need a session and the manager. The session is judged first, so
// a caller without one gets the session's error even when there is no manager. R spells out the
// full result type because both return statements of an auto function must agree on it.
template <class F>
auto read_after_session(CommandContext& ctx, std::string_view token, F&& read) {
  using R = decltype(with_sync_manager(ctx.services, read));
  if (auto session = commands::session_check(ctx, token); !session) return R(err(session.error()));
  return with_sync_manager(ctx.services, read);
}

}  // namespace

Result<sync::TerminalConfigRecord> get_terminal_config_command(CommandContext& ctx, commands::TokenArgs args) {
  return read_after_session(ctx, args.token, [](sync::SyncManager& m) {
    // The record is built inside the callable, while the slot is held, and leaves it as a value.
    return sync::TerminalConfigRecord::from(m.get_sync_config());
  });
}

Result<std::string> get_terminal_id_command(CommandContext& ctx, commands::TokenArgs args) {
  return read_after_session(ctx, args.token, [](sync::SyncManager& m) { return m.current_terminal_id(); });
}

Result<bool> is_primary_command(CommandContext& ctx, commands::TokenArgs args) {
  // Judged by the role in the manager's current configuration, not by a fresh read of the database
  // row.
  return read_after_session(ctx, args.token,
                            [](sync::SyncManager& m) { return m.get_sync_config().role == db::TerminalRole::Primary; });
}

Result<sync::SyncState> get_sync_state_command(CommandContext& ctx, commands::TokenArgs args) {
  return read_after_session(ctx, args.token, [](sync::SyncManager& m) { return m.sync_state(); });
}

// Goes from check to row to manager. A refused network check or a missing permission returns
// before anything is written, and a failed write returns before the manager learns of the new
// identity.
Status update_terminal_config_command(CommandContext& ctx, commands::UpdateTerminalConfigArgs args) {
  const db::TerminalConfig next = args.config.to_config();
  // The identity still in force, taken before the change so that the network check can compare it
  // with the wanted one. A missing manager ends the command here, with the row untouched.
  std::string current = TRY(with_sync_manager(ctx.services, [](sync::SyncManager& m) { return m.current_terminal_id(); }));
  // Without discovery there is nothing to compare against, so the network check is left out and
  // the change goes on.
  if (ctx.services.discovery != nullptr) {
    TRY(check_network_for(current, next, ctx.services.discovery->discovered()));
  }
  TRY(commands::with_permission(ctx, args.token, commands::row_code<&update_terminal_config_command>(kRows),
                                persist_terminal_config, next));
  // The row is written; a manager gone meanwhile is reported all the same.
  TRY(with_sync_manager(ctx.services, [&](sync::SyncManager& m) {
    // `true` below is only a filler: with_sync_manager wraps whatever its callable returns, so a
    // step without a result still has to give it a value.
    m.update_sync_config(next);
    return true;
  }));
  return {};
}

Result<sync::ConnectionState> get_sync_status_command(CommandContext& ctx, commands::TokenArgs args) {
  return read_after_session(ctx, args.token, [](sync::SyncManager& m) { return m.get_connection_state(); });
}

Result<std::uint64_t> get_connected_client_count_command(CommandContext& ctx, commands::TokenArgs args) {
  return read_after_session(ctx, args.token, [](sync::SyncManager& m) { return m.connected_client_count(); });
}

Result<std::optional<sync::ClientConnectionState>> get_client_connection_state_command(CommandContext& ctx,
                                                                                       commands::TokenArgs args) {
  return read_after_session(ctx, args.token, [](sync::SyncManager& m) -> std::optional<sync::ClientConnectionState> {
    // The cast gives null both when the manager holds no client and when its client is of another
    // type than SyncClient. Either way the command succeeds with an empty optional; it is not an
    // error.
    auto client = std::dynamic_pointer_cast<sync::SyncClient>(m.get_sync_client());
    if (!client) return std::nullopt;
    return client->state();
  });
}

Result<bool> is_client_connected_command(CommandContext& ctx, commands::TokenArgs args) {
  return read_after_session(ctx, args.token, [](sync::SyncManager& m) {
    // Needs no cast, as is_connected is called on the type the manager hands out. No client counts
    // as not connected.
    auto client = m.get_sync_client();
    return client != nullptr && client->is_connected();
  });
}

Status start_sync_command(CommandContext& ctx, commands::TokenArgs args) {
  if (auto session = commands::session_check(ctx, args.token); !session) return err(session.error());
  if (ctx.services.sync_slot == nullptr) return err(kNoSyncManager);
  // May be null. The callable below borrows this local by reference, which holds because
  // with_manager returns the callable's own result and so has finished with it by then.
  auto services = ctx.services.sync_slot->services();
  return ctx.services.sync_slot->with_manager([&](sync::SyncManager* manager) -> Status {
    if (manager == nullptr) return err(kNoSyncManager);
    // A primary's server is tried until it starts, as at a launch, and the
    // screens say why meanwhile.
    if (services && manager->get_sync_config().role == db::TerminalRole::Primary) {
      // A failure is passed on to the caller, though the services may go on trying by themselves.
      if (Status started = services->start_primary(*manager, sync::StartedBy::SetupWizard); !started) {
        return err("Sync error: " + started.error());
      }
      return {};
    }
    // Reached by every terminal that is not a primary, and also by a primary without sync
    // services; that one gets the bare transport with default options, because services.get() is
    // then null.
    if (Status started = start_transport(services.get(), *manager); !started) return err("Sync error: " + started.error());
    // The handlers and the client's catch-up of the transport that this
    // replaced are bound to it: without new ones a restarted client would
    // apply nothing and stay "connecting".
    if (services) services->follow_transport(*manager);
    return {};
  });
}

Status stop_sync_command(CommandContext& ctx, commands::TokenArgs args) {
  if (auto session = commands::session_check(ctx, args.token); !session) return err(session.error());
  // Checked here although with_sync_manager checks it too: the slot is dereferenced before that
  // call is reached.
  if (ctx.services.sync_slot == nullptr) return err(kNoSyncManager);
  // Stopped by hand: no longer tried (a try under way ends first, and what
  // it started is stopped with the rest), and no longer shown as running.
  if (auto services = ctx.services.sync_slot->services()) services->stop_primary_tries();
  TRY(with_sync_manager(ctx.services, [](sync::SyncManager& m) {
    sync::stop_sync_manager(m);
    return true;
  }));
  // Comes last, after the server is stopped. When there is no manager the TRY above has already
  // returned, and the board's entry stays as it was.
  ctx.services.sync_slot->service_board().forget(sync::kSyncServerService);
  return {};
}

Result<std::vector<sync::ServiceStatus>> get_service_status_command(CommandContext& ctx, commands::NoArgs) {
  // No slot means no network services to tell of, so the answer is an empty list where the other
  // commands would report a missing manager.
  if (ctx.services.sync_slot == nullptr) return std::vector<sync::ServiceStatus>{};
  return ctx.services.sync_slot->service_board().statuses();
}

Status start_post_setup_services_command(CommandContext& ctx, commands::NoArgs) {
  auto logger = log::get(kLogTarget);
  // What runs beside the link starts with it, whatever becomes of the link
  // (started once: the wizard's own end may have started it).
  if (ctx.services.till_tasks != nullptr) ctx.services.till_tasks->start_after_setup();
  // Placed after the till's tasks on purpose: a run without a slot still reports the error, but
  // those tasks have been started by then.
  if (ctx.services.sync_slot == nullptr) return err(kNoSyncManager);
  sync::SyncManagerSlot& slot = *ctx.services.sync_slot;
  auto services = slot.services();
  return slot.with_manager([&](sync::SyncManager* manager) -> Status {
    if (manager == nullptr) return err(kNoSyncManager);
    // Any state but Disconnected counts as running, so a link that is still being made is left
    // alone as well. The command then succeeds without starting a second transport.
    if (auto state = manager->get_connection_state(); state != sync::ConnectionState::Disconnected) {
      logger->info("Sync services already running (status={}), skipping post-setup start", state_name(state));
      return {};
    }
    const db::TerminalConfig config = manager->get_sync_config();
    const bool primary = config.role == db::TerminalRole::Primary;
    logger->info("Starting deferred sync services for {} (role={})", config.terminal_id,
                 db::terminal_role_text(config.role));
    // Both conditions are needed. A primary without services falls through to the transport start
    // further down and ends at the warning that only the transport was started.
    if (primary && services) {
      // The order decides what survives a failure: discovery and the web server are started before
      // start_primary, so the early return on its error leaves them running.
      services->ensure_discovery();
      // The kitchen displays, the handhelds and the platforms' webhooks are
      // served whatever becomes of the sync port.
      services->start_web_server(manager->get_sync_auth_token());
      // A server that cannot start is tried again, and the screens say why.
      if (Status started = services->start_primary(*manager, sync::StartedBy::SetupWizard); !started) {
        return err("Failed to start sync: Sync error: " + started.error());
      }
      logger->info("Primary sync services started (post-setup)");
      return {};
    }
    // Unlike the primary's branch, a failure here is written to the log as well as returned.
    if (Status started = start_transport(services.get(), *manager); !started) {
      logger->error("Failed to start sync: Sync error: {}", started.error());
      return err("Failed to start sync: Sync error: " + started.error());
    }
    if (!services) {
      logger->warn("No sync services in this build: only the transport was started (post-setup)");
      return {};
    }
    // Fetched only after the transport has started, so that it is the client of this start. The
    // catch-up and the handler are both given this same object; fetched earlier, it could be the
    // one the start replaced.
    auto client = std::dynamic_pointer_cast<sync::SyncClient>(manager->get_sync_client());
    // Without a SyncClient the command still succeeds: the transport is up, but no message handler
    // or catch-up is attached to it.
    if (!client) {
      logger->warn("No sync client available for message handler (post-setup)");
      return {};
    }
    services->start_catch_up(client, sync::CatchUp::AfterSetup);
    services->start_client_handler(client, *manager);
    logger->info("Client sync services started (post-setup) with message handler + full sync");
    return {};
  });
}

// Runs in three stages: checks and a copy of the configuration, then the request to the primary,
// then the switch to the new token. The slot is entered once for the first and again for the last,
// and is free while the network is waited on.
Status rejoin_primary_command(CommandContext& ctx, commands::RejoinPrimaryArgs args) {
  TRY(commands::permission_check(ctx, args.token, commands::row_code<&rejoin_primary_command>(kRows)));
  // A copy, so the address, name and id used for the request stay valid after the slot is left,
  // even if the manager is replaced meanwhile.
  const db::TerminalConfig config =
      TRY(with_sync_manager(ctx.services, [](sync::SyncManager& m) { return m.get_sync_config(); }));
  if (config.role == db::TerminalRole::Primary) return err("This terminal is the primary: the others join it");
  // An address that is absent and one that is present but empty are treated alike; the dereference
  // further down relies on this check.
  if (!config.primary_address || config.primary_address->empty()) return err("Primary address not configured");
  // The primary's answer is awaited with no lock held.
  auto bundle = TRY(setup::ask_primary_for_bundle(
      setup::JoinHooks{}, *config.primary_address,
      {args.manager_pin, config.terminal_name, args.join_code, config.terminal_id}));
  // Tested before anything is changed: a bundle without a token leaves the kept token and the
  // running link as they are. The later dereferences of sync_token depend on it.
  if (!bundle.sync_token) return err("The primary holds no sync token");
  // Keeping the token takes both the keys and the data directory. When either is absent this step
  // is left out and only the running manager gets the token.
  if (ctx.services.keys != nullptr && ctx.services.data_dir != nullptr) {
    // Stored before the manager is told. If storing fails, the command returns with the link still
    // running on the token it had, so memory never gets ahead of what was kept.
    if (auto kept = setup::keep_sync_token(*ctx.services.keys, *ctx.services.data_dir, *ctx.db, *bundle.sync_token);
        !kept) {
      return err("Failed to keep the sync token: " + kept.error());
    }
  }
  // The slot needs no null check here, since with_sync_manager above has already failed for a run
  // without one.
  auto services = ctx.services.sync_slot->services();
  return ctx.services.sync_slot->with_manager([&](sync::SyncManager* manager) -> Status {
    // Has to be asked again: the slot was free during the request, so the manager found at the
    // start may be gone. The token may already have been kept by then.
    if (manager == nullptr) return err(kNoSyncManager);
    // Set before the link is stopped and started, because the new link takes its token when it is
    // made. If the start then fails, the link stays down but the manager already holds the new
    // token.
    manager->set_sync_auth_token(*bundle.sync_token);
    // The link holds the token it was made with: a new one presents this.
    sync::stop_sync_manager(*manager);
    if (Status started = start_transport(services.get(), *manager); !started) return err("Sync error: " + started.error());
    if (services) services->follow_transport(*manager);
    log::get(kLogTarget)->info("Took a new credential from {} ({}): this terminal presents it from now on",
                               bundle.primary_terminal_name, bundle.primary_terminal_id);
    return {};
  });
}

namespace {

// The body that with_permission runs for retire_terminal_credential_command: it is given the
// connection, the services and the acting user, with the terminal id passed on as the extra
// argument. The three checks come before the transaction is opened, so a refused call writes
// nothing.
Result<std::int64_t> retire_terminal_credential(db::Connection& conn, const commands::Services& services,
                                                const commands::Actor& actor, const std::string& terminal_id) {
  TRY(db::require_primary_terminal(conn));
  if (terminal_id.empty()) return err("Terminal ID is required");
  if (db::read_terminal_id(conn) == terminal_id) return err("A terminal never retires its own credential");
  auto tx = conn.transaction();
  if (!tx) return err("Failed to retire the terminal's credential: " + tx.error().text());
  // Retirement and audit entry share one transaction. If either fails, TRY returns before the
  // commit, so there is no retirement without its entry and no entry without its retirement. A
  // count of 0 is no error here; it is audited as "0 retired".
  const int retired = TRY(sync::retire_terminal_credentials(conn, terminal_id, services.now_text()));
  TRY(audit::record_audit_entry(conn, services,
                                {.user_id = actor.user_id,
                                 .action = "terminal_credential_retired",
                                 .entity_type = "terminal",
                                 .entity_id = terminal_id,
                                 .details = std::to_string(retired) + " retired",
                                 .terminal_id = db::read_terminal_id(conn)}));
  if (auto committed = tx->commit(); !committed) {
    return err("Failed to retire the terminal's credential: " + committed.error().text());
  }
  // Logged only after the commit, so the line never tells of a retirement that did not take
  // effect.
  log::get(kLogTarget)->info("{} retired the credential of terminal {} ({} live)", actor.username, terminal_id,
                             retired);
  return static_cast<std::int64_t>(retired);
}

}  // namespace

Result<std::vector<sync::TerminalCredential>> get_terminal_credentials_command(CommandContext& ctx,
                                                                               commands::TokenArgs args) {
  return commands::with_permission(
      ctx, args.token, commands::row_code<&get_terminal_credentials_command>(kRows),
      [](db::Connection& conn, const commands::Services&,
         const commands::Actor&) -> Result<std::vector<sync::TerminalCredential>> {
        // Asked inside the permission step, so a caller without the permission gets that error
        // first, whatever the terminal's role is.
        TRY(db::require_primary_terminal(conn));
        return sync::list_terminal_credentials(conn);
      });
}

Result<std::int64_t> retire_terminal_credential_command(CommandContext& ctx,
                                                        commands::RetireTerminalCredentialArgs args) {
  auto retired =
      TRY(commands::with_permission(ctx, args.token, commands::row_code<&retire_terminal_credential_command>(kRows),
                                    retire_terminal_credential, args.terminal_id));
  // Its live link was admitted under the credential just retired.
  if (ctx.services.sync_slot != nullptr) {
    // Follows the commit. Were the link ended first, the terminal could connect again with a
    // credential that was still live. From here on nothing fails the command: without a slot, a
    // manager or a SyncServer there is no link to end, and the retirement stands.
    ctx.services.sync_slot->with_manager([&](sync::SyncManager* manager) {
      if (manager == nullptr) return;
      if (auto server = std::dynamic_pointer_cast<sync::SyncServer>(manager->get_sync_server())) {
        server->end_links_of(args.terminal_id);
      }
    });
  }
  return retired;
}

Result<std::vector<std::string>> get_shared_token_terminals_command(CommandContext& ctx, commands::TokenArgs args) {
  return commands::with_permission(
      ctx, args.token, commands::row_code<&get_shared_token_terminals_command>(kRows),
      [](db::Connection& conn, const commands::Services&, const commands::Actor&) -> Result<std::vector<std::string>> {
        TRY(db::require_primary_terminal(conn));
        return sync::shared_token_terminals(conn);
      });
}

namespace {

// Same shape as retire_terminal_credential, but aimed at the shared token: it returns the ids of
// the terminals that used it, and its caller ends their links by that list.
Result<std::vector<std::string>> retire_shared_sync_token(db::Connection& conn, const commands::Services& services,
                                                         const commands::Actor& actor) {
  TRY(db::require_primary_terminal(conn));
  auto tx = conn.transaction();
  if (!tx) return err("Failed to retire the terminal's credential: " + tx.error().text());
  std::vector<std::string> closed = TRY(sync::retire_shared_token(conn, services.now_text()));
  std::string named;
  // The separator goes before every id but the first: the ids A1 and B2 give "A1, B2", and the
  // audit entry then reads "closed to A1, B2". The parentheses keep the choice of separator apart
  // from the id appended to it.
  for (const auto& id : closed) named += (named.empty() ? "" : ", ") + id;
  // Written even when no terminal used the token, since the retirement itself is what is recorded;
  // only the details differ.
  TRY(audit::record_audit_entry(conn, services,
                                {.user_id = actor.user_id,
                                 .action = "shared_sync_token_retired",
                                 .entity_type = "terminal",
                                 .entity_id = "shared_sync_token",
                                 .details = closed.empty() ? std::string("no terminal used it")
                                                           : "closed to " + named,
                                 .terminal_id = db::read_terminal_id(conn)}));
  if (auto committed = tx->commit(); !committed) {
    return err("Failed to retire the terminal's credential: " + committed.error().text());
  }
  log::get(kLogTarget)->info("{} retired the installation's sync token ({} terminals used it)", actor.username,
                             closed.size());
  return closed;
}

}  // namespace

Result<std::vector<std::string>> retire_shared_sync_token_command(CommandContext& ctx, commands::TokenArgs args) {
  auto closed = TRY(commands::with_permission(
      ctx, args.token, commands::row_code<&retire_shared_sync_token_command>(kRows), retire_shared_sync_token));
  // Their live links were admitted under the token just retired.
  if (ctx.services.sync_slot != nullptr && !closed.empty()) {
    // Entered only when at least one terminal was cut off, and only after the commit, so that none
    // of them can come back on the token. One server object serves the whole list.
    ctx.services.sync_slot->with_manager([&](sync::SyncManager* manager) {
      if (manager == nullptr) return;
      if (auto server = std::dynamic_pointer_cast<sync::SyncServer>(manager->get_sync_server())) {
        for (const auto& id : closed) server->end_links_of(id);
      }
    });
  }
  return closed;
}

DiscoveredService DiscoveredService::from(const sync::DiscoveredTerminal& found) {
  // The properties start out empty and are filled below, because they change shape on the way: a
  // sequence of pairs becomes a map, which orders them by key. An announcement without properties
  // leaves the map empty.
  DiscoveredService out{found.terminal_id, found.fullname, found.addresses, found.port, {}};
  // A key announced twice keeps its first value, as the TXT lookup does.
  for (const auto& [key, value] : found.properties) out.properties.emplace(key, value);
  return out;
}

Result<std::vector<DiscoveredService>> get_discovered_services_command(CommandContext& ctx, commands::TokenArgs args) {
  if (auto session = commands::session_check(ctx, args.token); !session) return err(session.error());
  std::vector<DiscoveredService> out;
  // The session is checked even though the answer without discovery is an empty list, so a caller
  // without a session gets an error and not an empty success.
  if (ctx.services.discovery == nullptr) return out;
  for (const auto& found : ctx.services.discovery->discovered()) out.push_back(DiscoveredService::from(found));
  return out;
}

Result<std::optional<std::string>> find_primary_server_command(CommandContext& ctx, commands::TokenArgs args) {
  if (auto session = commands::session_check(ctx, args.token); !session) return err(session.error());
  // The empty optional is spelled out so that the result is a success holding null: no primary
  // known, as opposed to a failed command.
  if (ctx.services.discovery == nullptr) return std::optional<std::string>();
  return sync::find_primary_in(ctx.services.discovery->discovered());
}

Result<std::vector<commands::TableLockView>> get_all_table_locks_command(CommandContext& ctx,
                                                                        commands::TokenArgs args) {
  // Used purely as a gate: the value is dropped, but a bad session or a missing manager ends the
  // command here. The slot is free again before the locks are read together with their names.
  TRY(read_after_session(ctx, args.token, [](sync::SyncManager&) { return true; }));
  return commands::table_locks_with_names(*ctx.db, ctx.services);
}

// A table named by its id is locked under its number, as every other door
// keys the map: a lock taken here then stops an order on that table.
Result<std::optional<sync::TableLock>> get_table_lock_command(CommandContext& ctx, commands::TableLockArgs args) {
  // The key is worked out in the capture, while the argument is being built, so the database
  // lookup is over before the slot is entered. The callable carries its own copy of the key and
  // borrows the rest by reference. The other three lock commands below do the same.
  return read_after_session(ctx, args.token, [&, key = commands::table_lock_key(*ctx.db, args.table_id)](
                                                 sync::SyncManager& m) { return m.lookup_table_lock(key); });
}

Result<sync::TableLockResult> acquire_table_lock_command(CommandContext& ctx, commands::TableLockArgs args) {
  return read_after_session(ctx, args.token, [&, key = commands::table_lock_key(*ctx.db, args.table_id)](
                                                 sync::SyncManager& m) {
    // A table that is already taken is not turned into an error here: whatever TableLockResult the
    // manager gives is handed on as the command's success value.
    return m.lock_table_for_this_terminal(key, std::nullopt);
  });
}

Result<bool> release_table_lock_command(CommandContext& ctx, commands::TableLockArgs args) {
  return read_after_session(ctx, args.token, [&, key = commands::table_lock_key(*ctx.db, args.table_id)](
                                                 sync::SyncManager& m) {
    return m.unlock_table_for_this_terminal(key, std::nullopt, false);
  });
}

Result<bool> set_table_lock_order_command(CommandContext& ctx, commands::TableLockOrderArgs args) {
  return read_after_session(ctx, args.token, [&, key = commands::table_lock_key(*ctx.db, args.table_id)](
                                                 sync::SyncManager& m) {
    // Goes straight to the lock map, not through one of the manager's own calls for this terminal
    // as taking and releasing do. It uses the same key, so it finds the lock that
    // acquire_table_lock_command took for that table.
    return m.table_locks()->attach_order_to_table_lock(key, args.order_id);
  });
}

// The same rows that row_code searches for the permission of a command, so the codes checked in
// this code and the rows handed out come from one table. The span owns nothing; it only points at
// kRows.
std::span<const commands::CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::sync_commands
