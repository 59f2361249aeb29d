#pragma once
// The start-up hook: what runs once, on the event loop's thread, after the
// windows exist and before any command is served. In a fixed order it repairs
// an interrupted replacement of "pos.db", opens the database, sets up the two
// keys, checks the audit chain, runs the inventory checks, loads this
// terminal's identity, settles the set-up flag and starts the background
// tasks that fit the terminal's role. Log target "tavolyn_lib".
//
// Subsystems that join the start-up later (sync, discovery, the web server,
// the aggregator processor, cloud sync, backups, the print relay, the audit
// log's maintenance and the inventory checks) plug in through StartupHooks.
// A hook left empty means that subsystem is not part of this build: its step
// is skipped and nothing claims that it ran.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "keys/keys.hpp"
#include "db/database.hpp"
#include "db/terminal.hpp"

namespace tavolyn::app {

// One stock item whose stock differs from the sum of its locations.
struct StockDrift {
  std::string item_id;
  std::string name;
  double item_stock = 0;
  double location_sum = 0;
  double difference = 0;
};

// What the background tasks are given (each task gets its own copy).
struct StartupFacts {
  std::filesystem::path db_path;
  std::shared_ptr<db::Database> db;  // the shared pos.db, for the sync handlers
  db::TerminalConfig config;
  bool setup_completed = false;
  std::string sync_token;
  // What this terminal seals its own change log entries with (none when the
  // data key could not be had: its entries then go unsealed).
  std::optional<crypto::Key> seal_key;
};

struct StartupHooks {
  // Inventory checks.
  std::function<Result<std::vector<StockDrift>>(db::Connection&)> find_stock_drift;
  std::function<Result<int>(db::Connection&, std::int64_t days)> check_expiry_alerts_for_items;
  // Raises the inbox's "stock_drift" alert for one drifting item (at most
  // one stays unresolved per item); the stock family owns the alert rows.
  std::function<void(db::Connection&, const StockDrift&)> raise_stock_drift_alert;

  // Stands in for the sync token kept in the data folder (tests).
  std::function<std::optional<std::string>()> installation_sync_token;

  // Sync: the offline queue at a path, then the sync manager over it.
  std::function<Status(const std::filesystem::path&)> open_offline_queue;
  std::function<Status(const StartupFacts&)> new_sync_manager;

  // Tasks of a configured terminal.
  std::function<void(const StartupFacts&)> start_primary_services;
  std::function<void(const StartupFacts&)> discover_primary_at_startup;

  // The web server (serves until the program ends; a start that fails is
  // tried again by the server's owner, lib/web_server_slot.hpp).
  std::function<Status(std::shared_ptr<db::Database>, const StartupFacts&)> start_web_server;

  // The aggregators' event processor, started on a connection of its own on
  // a set-up primary (it idles while the integration is switched off).
  std::function<Status(std::shared_ptr<db::Database>)> start_aggregator_event_processor;

  std::function<void(const StartupFacts&)> run_cloud_sync_loop;
  std::function<void(const StartupFacts&)> scheduled_backup_loop;

  // The print relay server of the printer layer, on a port for a printer.
  std::function<Status(std::uint16_t port, const std::string& printer)> start_print_relay;
};

struct StartupEnv {
  std::filesystem::path data_dir;
  crypto::KeyCustody* keys = nullptr;  // the program's custody when null
  // Emits an event to every window; the payload is JSON text.
  std::function<Status(std::string_view event, std::string payload_json)> emit;
  // The same for an event that a front end which starts listening later must
  // still receive (EventBus::emit_held); `emit` when empty.
  std::function<Status(std::string_view event, std::string payload_json)> emit_held;
  // Up to this many rows of this terminal's audit chain are walked within the
  // start-up; a longer chain is walked by a background task after it.
  std::int64_t audit_walk_inline_rows = 4000;
  // Runs a background task on the asynchronous runtime; never waits for it.
  std::function<void(std::function<void()>)> spawn;
  StartupHooks hooks;
};

struct StartedApp {
  std::shared_ptr<db::Database> db;
  StartupFacts facts;
};

// The set-up hook. An error stops the program with "Failed to setup app: " + error.
Result<StartedApp> setup_application(StartupEnv& env);

// A terminal that holds no audit key takes the installation's, as its
// primary handed it over (KeyCustody::take_audit_key), then runs the
// start-up's audit sequence again: the entries it wrote unsigned are
// signed in its chain, the chain is walked and a break is raised through
// `emit` as at a start. Nothing when a key is held already. Errors: the
// lock's text, take_audit_key's, "Failed to verify audit log integrity: " +
// cause (the key is taken then).
Status take_installation_audit_key(db::Database& database, crypto::KeyCustody& keys,
                                   const crypto::AuditKeyBackup& offered,
                                   const std::function<Status(std::string_view event, std::string payload_json)>& emit);

// Settings reads of the start-up; each treats a NULL as its default.
std::optional<std::string> read_acknowledged_audit_failure_id(db::Connection& conn);
Result<bool> read_setup_completed(db::Connection& conn);
Result<bool> read_restaurant_name_set(db::Connection& conn);
Result<std::int64_t> read_expiry_alert_days(db::Connection& conn);

// The sync token that the start-up hands on (empty for none): the given
// one unchanged. A primary that has none draws the installation's (64 hex
// characters) and keeps it through `keep`; only when that fails (no data key
// could be set up, the data folder takes no file), or without `keep`, is the
// token session-scoped, holding for this run alone. Any other terminal that
// has none gets none: it takes the installation's when it joins.
using KeepSyncToken = std::function<Status(const std::string&)>;
Result<std::string> ensure_sync_token(std::optional<std::string> installation_token, const db::TerminalConfig& config,
                                      const KeepSyncToken& keep);

// Start-up tasks that open connections of their own.
void run_startup_quick_check(const std::filesystem::path& db_path,
                             const std::function<Status(std::string_view, std::string)>& emit);
void auto_start_print_relay(const std::filesystem::path& db_path, const StartupHooks& hooks);
// On a set-up primary, beside the sync server and without waiting for it.
void start_web_server(const StartupFacts& facts, const StartupHooks& hooks);

using Spawn = std::function<void(std::function<void()>)>;

// What a set-up terminal runs beside its link to the others, as the start-up
// starts it: on a primary the web server, the platforms' event processor,
// cloud sync and scheduled backups (else the log line that the processor is
// not started); on every terminal the print relay's auto-start.
void start_primary_tasks(const StartupFacts& facts, const StartupHooks& hooks, const Spawn& spawn);
void start_print_relay_task(const std::filesystem::path& db_path, const StartupHooks& hooks, const Spawn& spawn);

// The same tasks for a terminal whose set-up is finished while the program
// runs, with the identity and the sync token the set-up stored (the link
// itself comes up through start_post_setup_services). Made by the host once
// the start-up has run, `started_at_startup` when the start-up started them
// already; it must outlive the commands that reach it and live no longer than
// what its hooks and `spawn` reach (the run's loops, slots and runtime), which
// stop what it started. Thread safety: start_after_setup from any thread.
class TasksAfterSetup final : public commands::TillTasks {
 public:
  TasksAfterSetup(StartupHooks hooks, Spawn spawn, std::shared_ptr<db::Database> database,
                  std::filesystem::path data_dir, crypto::KeyCustody& keys, bool started_at_startup);
  void start_after_setup() const override;

 private:
  StartupHooks hooks_;
  Spawn spawn_;
  std::shared_ptr<db::Database> database_;
  std::filesystem::path data_dir_;
  crypto::KeyCustody& keys_;
  mutable std::atomic<bool> started_;
};

}  // namespace tavolyn::app
