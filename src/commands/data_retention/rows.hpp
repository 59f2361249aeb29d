#pragma once
// The rows of data retention in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/data_retention/commands.hpp"
#include "commands/data_retention/retention_args.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::data_retention {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 32 Audit log, backups and data retention
      command<ArchiveFinancialDataArgs, &archive_financial_data_command>("archive_financial_data", 32, Mode::sync),
      command<ArchiveCutoffArgs, &archive_operational_data_command>("archive_operational_data", 32, Mode::sync),
      command<TokenArgs, &get_archive_logs_command>("get_archive_logs", 32, Mode::sync),
      command<ArchiveCutoffArgs, &preview_archive_command>("preview_archive", 32, Mode::sync),
  };
}();

}  // namespace tavolyn::data_retention
