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
