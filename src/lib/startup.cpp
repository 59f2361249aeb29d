#include "lib/startup.hpp"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>

#include <sqlite3.h>

#include <fmt/format.h>

#include "commands/audit/audit_chain.hpp"
#include "commands/reports/report_figures.hpp"
#include "commands/setup/sync_token_file.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "db/audit_origins.hpp"
#include "db/init.hpp"
#include "db/replace.hpp"
#include "json/value.hpp"
#include "json/write.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "sync/entry_seal.hpp"

namespace tavolyn::app {
namespace {

auto logger() { return log::get("tavolyn_lib"); }

std::string report_json(const audit::AuditIntegrityReport& r) {
  auto opt = [](const std::optional<std::string>& s) { return s ? json::Value(*s) : json::Value(); };
  json::Value v(json::Object{{"isValid", r.is_valid},
                             {"totalEntries", r.total_entries},
                             {"verifiedEntries", r.verified_entries},
                             {"legacyEntries", r.legacy_entries},
                             {"firstInvalidId", opt(r.first_invalid_id)},
                             {"firstInvalidReason", opt(r.first_invalid_reason)}});
  return json::to_string(v);
}

using Emit = std::function<Status(std::string_view, std::string)>;

// Whether this terminal's chain (db/audit_origins.hpp) holds more than `rows`
// rows; reads no more than rows + 1 of them.
db::DbResult<bool> local_chain_longer_than(db::Connection& conn, std::int64_t rows) {
  auto local = db::read_terminal_id(conn);
  auto n = TRY(conn.query_one<std::int64_t>(
      std::string("SELECT COUNT(*) FROM (SELECT 1 FROM audit_logs WHERE ") + db::kLocalAuditChain + " LIMIT ?2)",
      local, rows + 1));
  return n > rows;
}

db::DbResult<bool> local_chain_has_unsigned_rows(db::Connection& conn) {
  auto local = db::read_terminal_id(conn);
  return conn.query_one<bool>(
      std::string("SELECT EXISTS (SELECT 1 FROM audit_logs WHERE entry_hash IS NULL AND ") + db::kLocalAuditChain +
          ")",
      local);
}

// Rows an earlier release took in from other terminals without a note of
// whose they are would count in this terminal's chain, and its repairs would
// hash them anew: each is placed by its hash links first (read on `reader`,
// noted under the shared lock).
void place_unnamed_audit_rows(db::Database& database, db::Connection& reader) {
  auto places = db::place_unnamed_audit_rows(reader);
  if (!places) {
    logger()->warn("Failed to place the audit entries that name no terminal: {}", places.error().text());
    return;
  }
  if (places->empty()) return;
  auto conn = database.lock();
  if (!conn) return;
  auto tx = (*conn)->transaction();
  if (!tx) {
    logger()->warn("Failed to place the audit entries that name no terminal: {}", tx.error().text());
    return;
  }
  if (auto noted = db::note_audit_row_places(**conn, *places); !noted) {
    logger()->warn("Failed to place the audit entries that name no terminal: {}", noted.error().text());
    return;
  }
  if (auto committed = tx->commit(); !committed) {
    logger()->warn("Failed to place the audit entries that name no terminal: {}", committed.error().text());
    return;
  }
  logger()->info("Placed {} audit entries that name no terminal in the chains their hashes continue",
                 places->size());
}

db::DbResult<db::Connection> open_reader(const std::filesystem::path& db_path) {
  auto conn = TRY(db::Connection::open(db_path, db::OpenMode::ReadOnly));
  TRY(conn.set_busy_timeout(5000));
  return conn;
}

// The audit sequence of the start-up: the placement of rows that name no
// terminal, the two repairs, each under the shared lock for its own
// duration, then the walk on `reader`, a connection of its own, so that
// commands keep being served while a long chain is walked.
void check_audit_chain(db::Database& database, db::Connection& reader, const std::optional<commands::AuditKey>& key,
                       const Emit& emit) {
  place_unnamed_audit_rows(database, reader);
  // Without the key nothing can be re-hashed; the walk still counts the
  // unsigned rows, so a fresh installation starts without a false warning.
  if (key) {
    // The backfill counts its rows under the shared lock; on a long chain with
    // nothing to backfill (the usual case) a look on the reader spares that.
    auto unsigned_rows = local_chain_has_unsigned_rows(reader);
    if (!unsigned_rows || *unsigned_rows) {
      if (auto conn = database.lock()) {
        if (auto r = audit::backfill_audit_hashes(**conn, key); !r) {
          logger()->warn("Failed to backfill legacy audit entries: {}", r.error());
        } else if (*r) {
          logger()->info("Backfilled legacy audit log entries with hash chain");
        }
      }
    }
    if (auto conn = database.lock()) {
      const auto legacy_key = audit::legacy_audit_key_from_environment();
      if (auto r = audit::rehash_audit_chain_with_installation_key(**conn, key, legacy_key); !r) {
        logger()->warn("Failed to rehash audit log chain: {}", r.error());
      } else if (*r) {
        logger()->info("Audit log hash chain migrated to per-installation key");
      }
    }
  }
  auto report = audit::verify_audit_chain(reader, key);
  if (!report) {
    logger()->warn("Failed to verify audit log integrity: {}", report.error());
    return;
  }
  std::string legacy = report->legacy_entries >= 1 ? fmt::format(", {} legacy unchecked", report->legacy_entries) : "";
  if (report->is_valid) {
    const std::string earlier = report->earlier_key_note ? "; " + *report->earlier_key_note : "";
    logger()->info("Audit log integrity verified: {}/{} entries valid{}{}", report->verified_entries,
                   report->total_entries, legacy, earlier);
    return;
  }
  logger()->warn("AUDIT LOG INTEGRITY FAILURE: {} (entry: {}). {}/{} entries verified before failure{}.",
                 report->first_invalid_reason.value_or(""), report->first_invalid_id.value_or("unknown"),
                 report->verified_entries, report->total_entries, legacy);
  // Nothing here could be signed yet: the check runs again, and says what
  // it finds, once the installation's key comes from the primary.
  if (!key && report->verified_entries == 0 && report->legacy_entries == report->total_entries) return;
  auto acknowledged = read_acknowledged_audit_failure_id(reader);
  if (acknowledged && report->first_invalid_id && *acknowledged == *report->first_invalid_id) {
    logger()->info("Audit integrity failure already acknowledged (entry: {})", *acknowledged);
    return;
  }
  if (emit) (void)emit("audit:integrity-failure", report_json(*report));
}


// Runs the audit sequence now when the chain is short; a longer one is
// handed to a background task, so that the host answers its first command
// without waiting for the walk. The report reaches the front end the same way
// in both cases.
void start_audit_check(const std::shared_ptr<db::Database>& database, const std::filesystem::path& db_path,
                       const crypto::KeyCustody& keys, const StartupEnv& env,
                       const std::function<void(std::function<void()>)>& spawn) {
  const Emit emit = env.emit_held ? env.emit_held : env.emit;
  const auto key = keys.audit_key();
  auto reader = open_reader(db_path);
  if (!reader) {
    logger()->warn("Failed to verify audit log integrity: {}", reader.error().text());
    return;
  }
  auto longer = local_chain_longer_than(*reader, env.audit_walk_inline_rows);
  if (!longer || !*longer) {
    check_audit_chain(*database, *reader, key, emit);
    return;
  }
  logger()->info("Audit log holds more than {} entries: its integrity check continues in the background",
                 env.audit_walk_inline_rows);
  spawn([database, db_path, key, emit] {
    auto own = open_reader(db_path);
    if (!own) {
      logger()->warn("Failed to verify audit log integrity: {}", own.error().text());
      return;
    }
    check_audit_chain(*database, *own, key, emit);
  });
}

}  // namespace

Status take_installation_audit_key(db::Database& database, crypto::KeyCustody& keys,
                                   const crypto::AuditKeyBackup& offered, const Emit& emit) {
  const auto folder = database.path().has_parent_path() ? database.path().parent_path() : std::filesystem::path(".");
  {
    auto conn = TRY(database.lock());
    if (!TRY(keys.take_audit_key(folder, *conn, offered))) return {};
  }
  logger()->info("Took the installation's audit key from the primary: this terminal signs its audit entries");
  auto reader = open_reader(database.path());
  if (!reader) return err("Failed to verify audit log integrity: " + reader.error().text());
  // What it wrote unsigned meanwhile is signed in its chain, and the chain walked.
  check_audit_chain(database, *reader, keys.audit_key(), emit);
  return {};
}

namespace {

void run_inventory_checks(db::Database& database, StartupEnv& env) {
  if (env.hooks.find_stock_drift) {
    if (auto conn = database.lock()) {
      auto drift = env.hooks.find_stock_drift(**conn);
      if (!drift) {
        std::cerr << "[WARN] Failed to check stock consistency on startup: " << drift.error() << "\n";
      } else if (!drift->empty()) {
        std::cerr << "[WARN] Stock drift detected in " << drift->size()
                  << " item(s) on startup. Open Inventory > Alerts to review.\n";
        if (env.hooks.raise_stock_drift_alert) {
          for (const auto& d : *drift) env.hooks.raise_stock_drift_alert(**conn, d);
        }
      }
    }
  }
  if (env.hooks.check_expiry_alerts_for_items) {
    if (auto conn = database.lock()) {
      std::int64_t days = read_expiry_alert_days(**conn).value_or(7);
      auto created = env.hooks.check_expiry_alerts_for_items(**conn, days);
      if (!created) std::cerr << "[WARN] Failed to check expiry alerts: " << created.error() << "\n";
      else if (*created > 0) std::cerr << "[INFO] Created " << *created << " expiry warning alerts on startup\n";
    }
  }
}

Status open_queue(const std::filesystem::path& db_path, const StartupHooks& hooks) {
  std::filesystem::path dir = db_path.parent_path();
  if (dir.empty()) dir = ".";
  auto path = dir / "queue.db";
  auto opened = hooks.open_offline_queue(path);
  if (opened) {
    logger()->info("Persistent offline queue opened at {}", path.string());
    return {};
  }
  logger()->error("Failed to create persistent queue at {}: {}. Falling back to temp location.", path.string(),
                  opened.error());
  std::error_code ec;
  auto tmp = std::filesystem::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  auto fallback = tmp / ("pos_queue_" + new_uuid_v4() + ".db");
  auto second = hooks.open_offline_queue(fallback);
  if (!second) return err("Failed to create fallback queue in temp directory: " + second.error());
  return {};
}

}  // namespace

std::optional<std::string> read_acknowledged_audit_failure_id(db::Connection& conn) {
  auto r = models::find_settings<models::AuditCheckSettings>(conn);
  if (!r || !r->has_value()) return std::nullopt;
  return (*r)->acknowledged_audit_failure_id;
}

Result<bool> read_setup_completed(db::Connection& conn) {
  auto r = models::find_settings<models::SetupSettings>(conn);
  if (!r) return err(r.error().text());
  return r->has_value() && (*r)->setup_completed.value_or(0) == 1;
}

Result<bool> read_restaurant_name_set(db::Connection& conn) {
  auto r = models::find_settings<models::SetupSettings>(conn);
  if (!r) return err(r.error().text());
  return r->has_value() && (*r)->restaurant_name.has_value() && *(*r)->restaurant_name != "My Restaurant";
}

Result<std::int64_t> read_expiry_alert_days(db::Connection& conn) {
  auto r = models::read_settings<models::ExpiryAlertSettings>(conn);
  if (!r) return err(r.error().text());
  return r->expiry_alert_days.value_or(7);
}

Result<std::string> ensure_sync_token(std::optional<std::string> installation_token, const db::TerminalConfig& config,
                                      const KeepSyncToken& keep) {
  if (installation_token && !installation_token->empty()) return *installation_token;
  if (config.role != db::TerminalRole::Primary) {
    // The primary would refuse a token of this terminal's own making: it
    // takes the installation's when it joins.
    if (config.terminal_id != db::placeholder_terminal_config().terminal_id) {
      logger()->warn("No sync token stored: the primary refuses this terminal until it joins again");
    }
    return std::string();
  }
  auto token = TRY(random_hex_token(32));
  if (!keep) {
    logger()->info("Generated a session-scoped sync token (no installation token available)");
    return token;
  }
  if (auto kept = keep(token); !kept) {
    logger()->warn("Generated a session-scoped sync token (the installation's could not be stored: {})", kept.error());
    return token;
  }
  logger()->info("Generated the installation's sync token and stored it (none was stored)");
  return token;
}

void run_startup_quick_check(const std::filesystem::path& db_path,
                             const std::function<Status(std::string_view, std::string)>& emit) {
  auto conn = db::Connection::open(db_path, db::OpenMode::ReadOnly);
  if (!conn) {
    logger()->warn("Could not open DB for startup quick_check: {}", conn.error().text());
    return;
  }
  auto result = conn->query_one<std::string>("PRAGMA quick_check");
  if (!result) {
    logger()->error("Startup integrity quick_check failed: {}", result.error().text());
    return;
  }
  if (*result == "ok") {
    logger()->info("Startup integrity quick_check: OK");
    return;
  }
  logger()->error("DATABASE CORRUPTION DETECTED at startup: {}", *result);
  if (emit) {
    std::string payload;
    json::write_string(payload, *result);
    (void)emit("db:corruption_detected", payload);
  }
}

void auto_start_print_relay(const std::filesystem::path& db_path, const StartupHooks& hooks) {
  auto conn = db::Connection::open(db_path, db::OpenMode::ReadWriteCreate);
  if (!conn) {
    logger()->warn("Print relay auto-start: failed to open DB: {}", conn.error().text());
    return;
  }
  auto relay = models::read_settings<models::PrintRelaySettings>(*conn);
  if (!relay) {
    logger()->warn("Print relay auto-start: failed to read config: {}", relay.error().text());
    return;
  }
  if (relay->print_relay_enabled.value_or(0) != 1) return;
  const std::int64_t relay_port = relay->print_relay_port.value_or(9100);
  const std::optional<std::string>& printer = relay->printer_bill;
  if (!printer || printer->empty() || printer->find(':') != std::string::npos) {
    logger()->info("Print relay auto-start: no USB bill printer configured, skipping");
    return;
  }
  if (!hooks.start_print_relay) {
    logger()->debug("Print relay auto-start: the print relay is not part of this build");
    return;
  }
  auto port = static_cast<std::uint16_t>(relay_port & 0xffff);
  auto started = hooks.start_print_relay(port, *printer);
  if (!started) {
    logger()->warn("Print relay auto-start failed: {}", started.error());
    return;
  }
  logger()->info("Print relay server auto-started on port {}", relay_port);
}

void start_web_server(const StartupFacts& facts, const StartupHooks& hooks) {
  // The kitchen displays, the handhelds and the platforms' webhooks are
  // served whether or not the sync server could take its port.
  auto database = db::init_database(facts.db_path);
  if (!database) {
    logger()->error("Failed to create database for web server: {}", database.error().text());
    return;
  }
  auto served = hooks.start_web_server(*database, facts);
  if (!served) logger()->error("Failed to start KDS web server: {}", served.error());
}

void start_primary_tasks(const StartupFacts& facts, const StartupHooks& hooks, const Spawn& spawn) {
  const bool primary = facts.config.role == db::TerminalRole::Primary;
  if (facts.setup_completed && primary && hooks.start_web_server) {
    spawn([hooks, facts] { start_web_server(facts, hooks); });
  }

  if (!facts.setup_completed || !primary) {
    logger()->info("Aggregator event processor not started (not primary terminal)");
  } else if (hooks.start_aggregator_event_processor) {
    // Whatever the integration switch says now: the processor idles while it
    // is off, so a platform switched on in Settings is served from the next
    // cycle, not from the next start.
    if (auto processor_db = db::init_database(facts.db_path); !processor_db) {
      logger()->error("Failed to create database for aggregator processor: {}", processor_db.error().text());
    } else if (auto started = hooks.start_aggregator_event_processor(*processor_db); started) {
      logger()->info("Aggregator event processor started (primary terminal)");
    } else {
      logger()->error("Failed to start aggregator event processor: {}", started.error());
    }
  }

  if (facts.setup_completed && primary) {
    if (hooks.run_cloud_sync_loop) {
      spawn([hook = hooks.run_cloud_sync_loop, facts] { hook(facts); });
      logger()->info("Cloud sync background task started (primary terminal)");
    }
    if (hooks.scheduled_backup_loop) {
      spawn([hook = hooks.scheduled_backup_loop, facts] { hook(facts); });
      logger()->info("Scheduled backup background task started (primary terminal)");
    }
  }
}

void start_print_relay_task(const std::filesystem::path& db_path, const StartupHooks& hooks, const Spawn& spawn) {
  spawn([path = db_path, hooks] { auto_start_print_relay(path, hooks); });
}

TasksAfterSetup::TasksAfterSetup(StartupHooks hooks, Spawn spawn, std::shared_ptr<db::Database> database,
                                 std::filesystem::path data_dir, crypto::KeyCustody& keys, bool started_at_startup)
    : hooks_(std::move(hooks)),
      spawn_(std::move(spawn)),
      database_(std::move(database)),
      data_dir_(std::move(data_dir)),
      keys_(keys),
      started_(started_at_startup) {}

void TasksAfterSetup::start_after_setup() const {
  if (started_.load() || !database_) return;
  StartupFacts facts;
  facts.db_path = data_dir_ / "pos.db";
  facts.db = database_;
  {
    auto conn = database_->lock();
    if (!conn) {
      logger()->warn("The till's tasks wait for the next start: {}", conn.error());
      return;
    }
    auto completed = read_setup_completed(**conn);
    if (!completed || !*completed) return;
    facts.config = db::load_terminal_config(**conn);
  }
  // Two calls at once (the wizard's end, then its services) start one set.
  if (started_.exchange(true)) return;
  facts.setup_completed = true;
  facts.sync_token = (hooks_.installation_sync_token ? hooks_.installation_sync_token()
                                                     : setup::load_installation_sync_token(keys_, data_dir_, *database_))
                         .value_or("");
  logger()->info("Set-up completed: starting the till's tasks for {} (role={})", facts.config.terminal_id,
                 db::terminal_role_text(facts.config.role));
  start_primary_tasks(facts, hooks_, spawn_);
  start_print_relay_task(facts.db_path, hooks_, spawn_);
}

Result<StartedApp> setup_application(StartupEnv& env) {
  crypto::KeyCustody& keys = env.keys != nullptr ? *env.keys : crypto::process_key_custody();
  const Spawn spawn = [&env](std::function<void()> task) {
    if (env.spawn) env.spawn(std::move(task));
    else task();
  };

  // 1. Data folder.
  TRY(ensure_data_dir(env.data_dir));
  const auto db_path = env.data_dir / "pos.db";

  // 2. Interrupted replacement.
  db::recover_interrupted_replacement(db_path);

  // 3. Database.
  auto opened = db::init_database(db_path);
  if (!opened) {
    logger()->error("Failed to initialize database: {}", opened.error().text());
    return err(opened.error().text());
  }
  std::shared_ptr<db::Database> database = *opened;
  {
    // Before the first answer, so that an upgrade's first reports read kept figures.
    const auto began = std::chrono::steady_clock::now();
    auto kept = reports::keep_stale_days_at_opening(*database);
    if (!kept) {
      logger()->warn("Failed to keep the report figures the opening left stale: {}", kept.error());
    } else if (!kept->kept.empty()) {
      logger()->info("Kept the report figures of {} days the opening left stale in {} ms", kept->kept.size(),
                     std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
                         .count());
    }
  }

  // 4. Keys.
  {
    auto conn = TRY(database->lock());
    keys.init_encryption_key(*conn, env.data_dir);
    if (!keys.load_audit_hmac_key(env.data_dir, *conn)) {
      // Only a primary creates the audit key; others wait for it by sync.
      if (db::load_terminal_config(*conn).role == db::TerminalRole::Primary) {
        TRY(keys.backup_audit_hmac_key(env.data_dir, *conn));
        // Entries the old key signed are never signed anew: the chain says
        // where the new key takes over, so that they read as the old key's.
        const commands::CustodyAuditKeys signing(keys);
        commands::Services services;
        services.audit_keys = &signing;
        if (auto sealed = audit::record_new_audit_key(*conn, services); !sealed) {
          logger()->warn("Failed to note the new audit key on the audit log: {}", sealed.error());
        } else if (*sealed) {
          logger()->warn("This till's audit key could not be read and was made anew: the entries signed before "
                         "read as signed under the earlier key");
        }
      }
    }
  }

  // 5. Audit chain. What another terminal changes here goes on it too, signed
  // with this installation's key: kept for this file alone.
  {
    auto locked = TRY(database->lock());  // a poisoned lock stops the start-up
    const char* file = sqlite3_db_filename((*locked).raw(), "main");
    auto held = std::make_shared<const commands::CustodyAuditKeys>(keys);
    sync::full_sync::keep_received_audit_writer_for(
        file != nullptr ? file : db_path.string(),
        [held, write = audit::received_change_audit_writer(held.get())](
            db::Connection& conn, const sync::full_sync::ReceivedAudit& entry) { return write(conn, entry); });
  }
  start_audit_check(database, db_path, keys, env, spawn);

  // 6. Inventory checks.
  run_inventory_checks(*database, env);

  // 7. Terminal identity and sync token.
  StartupFacts facts;
  facts.db_path = db_path;
  facts.db = database;
  {
    auto conn = TRY(database->lock());
    facts.config = db::load_terminal_config(*conn);
  }
  facts.sync_token = TRY(ensure_sync_token(
      env.hooks.installation_sync_token ? env.hooks.installation_sync_token()
                                        : setup::load_installation_sync_token(keys, env.data_dir, *database),
      facts.config,
      [&](const std::string& token) { return setup::keep_sync_token(keys, env.data_dir, *database, token); }));
  {
    auto conn = TRY(database->lock());
    auto data_key = keys.current_data_key();
    auto seal = data_key ? sync::load_or_draw_seal_key(*conn, *data_key) : Result<crypto::Key>(err(data_key.error()));
    if (seal) {
      facts.seal_key = *seal;
    } else {
      logger()->warn("Failed to load the change seal key: this terminal's changes go unsealed: {}", seal.error());
    }
  }

  // 8. Set-up flag.
  {
    auto conn = TRY(database->lock());
    auto completed = read_setup_completed(*conn);
    if (completed && *completed) {
      facts.setup_completed = true;
    } else if (auto named = read_restaurant_name_set(*conn); named && *named) {
      (void)conn->execute("UPDATE settings SET setup_completed = 1 WHERE id = 1");
      logger()->info("Auto-detected completed setup, fixed setup_completed flag");
      facts.setup_completed = true;
    }
  }

  // 9. Managed state and tasks.
  const bool primary = facts.config.role == db::TerminalRole::Primary;
  logger()->info("Terminal config loaded: id={}, role={}, ws_port={}", facts.config.terminal_id,
                 db::terminal_role_text(facts.config.role), facts.config.websocket_port);
  if (env.hooks.open_offline_queue) TRY(open_queue(db_path, env.hooks));
  if (env.hooks.new_sync_manager) TRY(env.hooks.new_sync_manager(facts));

  if (facts.setup_completed) {
    if (primary && env.hooks.start_primary_services) {
      spawn([hook = env.hooks.start_primary_services, facts] { hook(facts); });
    } else if (!primary && env.hooks.discover_primary_at_startup) {
      spawn([hook = env.hooks.discover_primary_at_startup, facts] { hook(facts); });
    }
  } else {
    logger()->info("Setup not completed, deferring sync/web server startup");
  }

  start_primary_tasks(facts, env.hooks, spawn);
  spawn([path = db_path, emit = env.emit] { run_startup_quick_check(path, emit); });
  if (facts.setup_completed) start_print_relay_task(db_path, env.hooks, spawn);

  logger()->info("Application initialized successfully");
  return StartedApp{database, facts};
}

}  // namespace tavolyn::app
