#pragma once
// Argument records of the database backup commands.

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
