#include "commands/backups/scheduled.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <thread>

#include "commands/backups/backup_files.hpp"
#include "common/log.hpp"
#include "db/init.hpp"
#include "db/terminal.hpp"

namespace tavolyn::backups {
namespace {

auto logger() { return log::get("tavolyn_lib::commands::backups"); }

struct LoopSettings {
  std::int64_t enabled = 0;
  std::optional<std::string> folder;
  std::int32_t interval_hours = 4;
};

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
  auto row = conn->query_row(
      "SELECT COALESCE(backup_enabled, 0), backup_folder_path, COALESCE(backup_interval_hours, 4) FROM settings "
      "WHERE id = 1",
      [](const db::Row& r) -> db::DbResult<LoopSettings> {
        LoopSettings s;
        s.enabled = TRY(r.get<std::int64_t>(0));
        s.folder = TRY(r.get<std::optional<std::string>>(1));
        s.interval_hours = TRY(r.get<std::int32_t>(2));
        return s;
      });
  if (!row) return err(row.error().text());
  return *row;
}

void back_up(const std::filesystem::path& db_path, const BackupLoopEnv& env, const std::string& folder) {
  auto handle = env.open(db_path);
  if (!handle) {
    logger()->warn("Scheduled backup: failed to open DB for backup — {}", handle.error());
    return;
  }
  db::Database& database = **handle;
  auto made = create_backup_file(database, folder, kScheduledSuffix, env.now());
  if (!made) {
    logger()->warn("Scheduled backup failed (non-fatal): {}", made.error());
    record_backup_health(database, false, made.error(), env.now());
    return;
  }
  logger()->info("Scheduled backup created: {}", made->filename);
  record_backup_health(database, true, std::nullopt, env.now());
  if (auto pruned = prune_old_backups(database, folder); !pruned) {
    logger()->warn("Scheduled backup cleanup failed (non-fatal): {}", pruned.error());
  }
}

// Backups off when the row cannot be read or the lock is broken.
std::optional<std::string> day_close_folder(db::Database& database) {
  auto conn = database.lock();
  if (!conn) return std::nullopt;
  auto row = (*conn)->query_row(
      "SELECT COALESCE(backup_enabled, 0), backup_folder_path FROM settings WHERE id = 1",
      [](const db::Row& r) -> db::DbResult<std::optional<std::string>> {
        if (TRY(r.get<std::int64_t>(0)) != 1) return std::optional<std::string>();
        return TRY(r.get<std::optional<std::string>>(1));
      });
  if (!row || !*row || (*row)->empty()) return std::nullopt;
  return **row;
}

}  // namespace

std::optional<BackupInfo> back_up_at_day_close(db::Database& database, SystemTime now, const SpaceQuery& space) {
  auto folder = day_close_folder(database);
  if (!folder) return std::nullopt;
  auto reports = log::get("tavolyn_lib::commands::reports");
  auto made = create_backup_file(database, *folder, kSettlementSuffix, now, space);
  if (!made) {
    reports->warn("Auto-backup on Z-report close failed (non-fatal): {}", made.error());
    record_backup_health(database, false, made.error(), now);
    return std::nullopt;
  }
  reports->info("Auto-backup on Z-report close: {}", made->filename);
  record_backup_health(database, true, std::nullopt, now);
  if (auto pruned = prune_old_backups(database, *folder); !pruned) {
    reports->warn("Backup cleanup failed (non-fatal): {}", pruned.error());
  }
  return std::move(made).value();
}

BackupLoopEnv system_backup_loop_env() {
  return {
      .open = [](const std::filesystem::path& path) -> Result<std::shared_ptr<db::Database>> {
        auto opened = db::init_database(path);
        if (!opened) return err(opened.error().text());
        return *opened;
      },
      .wait = [](std::chrono::seconds s) { std::this_thread::sleep_for(s); },
      .now = [] { return std::chrono::system_clock::now(); },
  };
}

void scheduled_backup_loop(const std::filesystem::path& db_path, const BackupLoopEnv& env) {
  env.wait(std::chrono::seconds(60));
  while (true) {
    if (!still_primary(db_path, env)) {
      logger()->warn("Terminal role changed from Primary — stopping backup loop");
      return;
    }
    auto settings = read_settings(db_path, env);
    if (!settings) {
      logger()->debug("Scheduled backup: failed to read settings — {}", settings.error());
      env.wait(std::chrono::seconds(300));
      continue;
    }
    if (settings->enabled == 1 && settings->folder && !settings->folder->empty()) {
      back_up(db_path, env, *settings->folder);
    }
    env.wait(std::chrono::hours(std::max<std::int32_t>(settings->interval_hours, 1)));
  }
}

}  // namespace tavolyn::backups
