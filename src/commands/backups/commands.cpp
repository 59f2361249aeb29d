/*
 * Makes a backup on request and lists the existing ones, both starting from the folder path in the
 * settings row. Making one runs in a fixed order: permission and folder, then the copy, then the
 * health record, then the prune. A refusal before the copy leaves the health record untouched,
 * whereas a failed copy is written to it.
 */
#include "commands/backups/commands.hpp"

#include "commands/backups/backup_files.hpp"
#include "commands/backups/rows.hpp"
#include "commands/kit/run.hpp"
#include "common/log.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::backups {

using namespace commands;

namespace {

constexpr const char* kNoFolder = "No backup folder configured. Please set a backup folder in Settings → Backup.";

// An absent settings row and a row without a path both come back as an empty optional; only a
// failed read is an error.
Result<std::optional<std::string>> read_backup_folder(db::Connection& conn) {
  auto backups = models::find_settings<models::BackupSettings>(conn);
  if (!backups) return err("Failed to read backup settings: " + backups.error().text());
  if (!backups->has_value()) return std::optional<std::string>{};
  return (*backups)->backup_folder_path;
}

}  // namespace

Result<models::BackupInfo> create_database_backup_command(CommandContext& ctx, CreateDatabaseBackupArgs args) {
  auto folder_of = [&](db::Connection& conn, const Services&, const Actor&) -> Result<std::string> {
    // Returns before the settings are read, so an export works even with no folder configured.
    if (args.export_path) return *args.export_path;
    auto configured = TRY(read_backup_folder(conn));
    if (!configured) return err(kNoFolder);
    return *configured;
  };
  // A backup by hand prunes the folder beyond its retention, so only those
  // who may see the backup screen may make one; scheduled and day-close
  // backups do not come through here.
  auto folder = run_locked(ctx, Permitted{args.token, row_code<&create_database_backup_command>(kRows)}, folder_of);
  if (!folder) return err(std::move(folder).error());

  db::Database& database = *ctx.db;
  auto made = create_backup_file(database, *folder, kManualSuffix, ctx.services.now());
  if (!made) {
    // Must come before the return below, which moves the error's text away.
    record_backup_health(database, false, made.error(), ctx.services.now());
    return err(std::move(made).error());
  }
  record_backup_health(database, true, std::nullopt, ctx.services.now());
  if (!args.export_path) {
    // The copy already exists and is recorded as a success, so a failed prune is only logged.
    if (auto pruned = prune_old_backups(database, *folder); !pruned) {
      log::get("tavolyn_lib::commands::backups")->warn("Backup cleanup failed (non-fatal): {}", pruned.error());
    }
  }
  return made;
}

Result<std::vector<models::BackupInfo>> get_backup_list_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token,
                      [](db::Connection& conn, const Services&, const Actor&) -> Result<std::vector<models::BackupInfo>> {
                        auto folder = TRY(read_backup_folder(conn));
                        // No folder yet gives an empty list here, where making a backup answers
                        // with kNoFolder.
                        if (!folder || folder->empty()) return std::vector<models::BackupInfo>{};
                        return list_backups(*folder);
                      });
}

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::backups
