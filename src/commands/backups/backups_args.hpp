#pragma once
// Argument records of the database backup commands.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "commands/kit/params.hpp"

namespace tavolyn::commands {

struct CreateDatabaseBackupArgs {
  std::string token;
  std::optional<std::string> export_path;
  static constexpr auto kParams = std::tuple{param("token", &CreateDatabaseBackupArgs::token),
                                             param("exportPath", &CreateDatabaseBackupArgs::export_path)};
};

}  // namespace tavolyn::commands

namespace tavolyn::commands {

struct RestoreDatabaseBackupArgs {
  std::string token;
  std::string manager_pin;
  std::string backup_filename;
  static constexpr auto kParams = std::tuple{param("token", &RestoreDatabaseBackupArgs::token),
                                             param("managerPin", &RestoreDatabaseBackupArgs::manager_pin),
                                             param("backupFilename", &RestoreDatabaseBackupArgs::backup_filename)};
};

}  // namespace tavolyn::commands

namespace tavolyn::commands {

// One part of a backup file that the browser uploads for the set-up's
// restore: its bytes in Base64, written at `offset` (0 starts the file anew).
struct StageBackupUploadArgs {
  std::uint64_t offset = 0;
  std::string bytes;
  static constexpr auto kParams =
      std::tuple{param("offset", &StageBackupUploadArgs::offset), param("bytes", &StageBackupUploadArgs::bytes)};
};

// The set-up's restore: the backup's manager PIN, and the file the desktop's
// dialog chose (absent: the file uploaded with stage_backup_upload).
struct RestoreBackupAtSetupArgs {
  std::string manager_pin;
  std::optional<std::string> backup_path;
  static constexpr auto kParams = std::tuple{param("managerPin", &RestoreBackupAtSetupArgs::manager_pin),
                                             param("backupPath", &RestoreBackupAtSetupArgs::backup_path)};
};

}  // namespace tavolyn::commands
