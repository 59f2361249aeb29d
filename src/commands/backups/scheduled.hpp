#pragma once
// The primary terminal's backups every few hours. The loop owns no lock of
// the commands' shared connection: each step opens its own handle on
// "pos.db" and closes it again, so the loop cannot stall a till.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "commands/backups/backup_files.hpp"
#include "common/result.hpp"
#include "common/time.hpp"
#include "db/database.hpp"

namespace tavolyn::backups {

// What the loop needs of the world; tests give it a fake clock and waits.
struct BackupLoopEnv {
  std::function<Result<std::shared_ptr<db::Database>>(const std::filesystem::path&)> open;
  // Waits; false once the loop is to end (its owner stops).
  std::function<bool(std::chrono::seconds)> wait;
  std::function<SystemTime()> now;
};
// The opener of start-up, real sleeps, the system clock.
BackupLoopEnv system_backup_loop_env();

// Waits 60 s, then cycles: ends (with a warning) when this terminal is no
// longer primary; reads the settings (a failed read waits 300 s and cycles
// again); when backups are on and a folder is set, makes a "_scheduled"
// backup, records its health and prunes; then waits the interval (hours,
// at least 1). Never ends on an error; ends when a wait says so. Blocks its
// thread: run it on one of its own.
void scheduled_backup_loop(const std::filesystem::path& db_path, const BackupLoopEnv& env);

// The copy a day close makes once its Z report is closed, before the close
// answers, on the commands' shared handle, which the caller must have let go:
// it is locked here only for the settings read and the health and prune
// statements, never for the copy. Backups off, no folder, an unreadable
// settings row or a broken lock make none. It never fails the close: the
// outcome is logged under the Z report's target
// "tavolyn_lib::commands::reports" and stored as the backup health. Returns
// the file made, when one was.
std::optional<BackupInfo> back_up_at_day_close(db::Database& database, SystemTime now,
                                               const SpaceQuery& space = available_space);

}  // namespace tavolyn::backups
