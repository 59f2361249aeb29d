/*
 * Makes the automatic backup copies, on a timer in scheduled_backup_loop and once per call in
 * back_up_at_day_close. Both read the same settings row, let go of its lock, and pass the folder
 * to copy_and_prune, which copies, records the outcome and then prunes. The loop reopens the
 * database through its BackupLoopEnv for each step, so no handle is held across a wait. Failures
 * become log lines and do not reach the caller as errors.
 */
#include "commands/backups/scheduled.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <thread>

#include "commands/backups/backup_files.hpp"
#include "common/log.hpp"
#include "db/init.hpp"
#include "db/terminal.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::backups {
namespace {

auto logger() { return log::get("tavolyn_lib::commands::backups"); }

struct LoopSettings {
  std::int64_t enabled = 0;
  std::optional<std::string> folder;
  std::int32_t interval_hours = 4;

  // The folder to copy into: none while backups are off or no folder is set.
  std::optional<std::string> target() const {
    // Only the exact value 1 switches backups on; enabled 1 with the folder "" still gives none.
    if (enabled != 1 || !folder || folder->empty()) return std::nullopt;
    return folder;
  }
};

db::DbResult<LoopSettings> read_backup_settings(db::Connection& conn) {
  auto backups = TRY(models::read_settings<models::BackupSettings>(conn));
  LoopSettings s;
  // Null columns fall back to the struct's own defaults: backups off, every 4 hours.
  s.enabled = backups.backup_enabled.value_or(0);
  s.folder = std::move(backups.backup_folder_path);
  s.interval_hours = backups.backup_interval_hours.value_or(4);
  return s;
}

// What one kind of automatic backup logs, each text followed by its detail.
struct BackupTexts {
  std::shared_ptr<spdlog::logger> log;
  const char* failed;
  const char* made;
  const char* prune_failed;
};

// The copy, its health and the prune, alike for every automatic backup; none
// of it fails the caller. `now` stamps the health once the copy is done.
std::optional<BackupInfo> copy_and_prune(db::Database& database, const std::string& folder, std::string_view suffix,
                                         SystemTime started, const std::function<SystemTime()>& now,
                                         const SpaceQuery& space, const BackupTexts& texts) {
  auto made = create_backup_file(database, folder, suffix, started, space);
  if (!made) {
    texts.log->warn("{}{}", texts.failed, made.error());
    // Returning here skips the prune, so a failed copy never costs an older backup.
    record_backup_health(database, false, made.error(), now());
    return std::nullopt;
  }
  texts.log->info("{}{}", texts.made, made->filename);
  record_backup_health(database, true, std::nullopt, now());
  // A failed prune is only logged: the new copy exists, so its info is still returned and its
  // health stays good.
  if (auto pruned = prune_old_backups(database, folder); !pruned) {
    texts.log->warn("{}{}", texts.prune_failed, pruned.error());
  }
  return std::move(made).value();
}

// Answers true when the database cannot be opened or locked, because a false ends the loop for
// good and a passing failure must not do that.
bool still_primary(const std::filesystem::path& db_path, const BackupLoopEnv& env) {
  auto handle = env.open(db_path);
  if (!handle) return true;
  auto conn = (*handle)->lock();
  if (!conn) return true;
  return db::load_terminal_config(**conn).role == db::TerminalRole::Primary;
}

Result<LoopSettings> read_settings(const std::filesystem::path& db_path, const BackupLoopEnv& env) {
  auto handle = TRY(env.open(db_path));
  auto conn = TRY(handle->lock());
  auto row = read_backup_settings(*conn);
  if (!row) return err(row.error().text());
  return *row;
}

void back_up(const std::filesystem::path& db_path, const BackupLoopEnv& env, const std::string& folder) {
  auto handle = env.open(db_path);
  if (!handle) {
    logger()->warn("Scheduled backup: failed to open DB for backup — {}", handle.error());
    return;
  }
  // The clock is read again after the copy: one begun at 10:00 that takes two minutes has its
  // health stamped 10:02.
  copy_and_prune(**handle, folder, kScheduledSuffix, env.now(), env.now, available_space,
                 {logger(), "Scheduled backup failed (non-fatal): ", "Scheduled backup created: ",
                  "Scheduled backup cleanup failed (non-fatal): "});
}

// Backups off when the row cannot be read or the lock is broken.
std::optional<std::string> day_close_folder(db::Database& database) {
  auto conn = database.lock();
  if (!conn) return std::nullopt;
  auto settings = read_backup_settings(**conn);
  if (!settings) return std::nullopt;
  return settings->target();
}

}  // namespace

// Ignores the interval. An empty answer means either that backups are off or that the copy failed;
// the log tells them apart.
std::optional<BackupInfo> back_up_at_day_close(db::Database& database, SystemTime now, const SpaceQuery& space) {
  auto folder = day_close_folder(database);
  if (!folder) return std::nullopt;
  return copy_and_prune(database, *folder, kSettlementSuffix, now, [now] { return now; }, space,
                        {log::get("tavolyn_lib::commands::reports"), "Auto-backup on Z-report close failed (non-fatal): ",
                         "Auto-backup on Z-report close: ", "Backup cleanup failed (non-fatal): "});
}

BackupLoopEnv system_backup_loop_env() {
  return {
      .open = [](const std::filesystem::path& path) -> Result<std::shared_ptr<db::Database>> {
        auto opened = db::init_database(path);
        if (!opened) return err(opened.error().text());
        return *opened;
      },
      .wait =
          [](std::chrono::seconds s) {
            // Never asks to stop, so under this environment only a role change ends the loop;
            // another environment can end it by returning false.
            std::this_thread::sleep_for(s);
            return true;
          },
      .now = [] { return std::chrono::system_clock::now(); },
  };
}

void scheduled_backup_loop(const std::filesystem::path& db_path, const BackupLoopEnv& env) {
  if (!env.wait(std::chrono::seconds(60))) return;
  while (true) {
    if (!still_primary(db_path, env)) {
      logger()->warn("Terminal role changed from Primary — stopping backup loop");
      return;
    }
    // Read afresh each round, so a changed folder or interval counts only once the current wait is
    // over.
    auto settings = read_settings(db_path, env);
    if (!settings) {
      logger()->debug("Scheduled backup: failed to read settings — {}", settings.error());
      if (!env.wait(std::chrono::seconds(300))) return;
      continue;
    }
    if (auto folder = settings->target()) back_up(db_path, env, *folder);
    // At least one hour, as an interval of 0 or -3 would otherwise loop without pause. The wait
    // starts after the copy: 4 hours plus a ten-minute copy makes rounds 4 h 10 min apart.
    if (!env.wait(std::chrono::hours(std::max<std::int32_t>(settings->interval_hours, 1)))) return;
  }
}

}  // namespace tavolyn::backups
