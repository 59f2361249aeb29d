/*
 * Holds the arguments of the archive commands, where each kParams pairs a parameter name such as
 * cutoffDate with the member it belongs to, so a new field needs its own entry there.
 */
#pragma once
// Argument records of the data-retention commands.

#include <string>
#include <tuple>

#include "commands/kit/params.hpp"

namespace tavolyn::commands {

// Shared by the preview and the operational archive, so a change here reaches both.
struct ArchiveCutoffArgs {
  std::string token;
  std::string cutoff_date;
  static constexpr auto kParams = std::tuple{param("token", &ArchiveCutoffArgs::token),
                                             param("cutoffDate", &ArchiveCutoffArgs::cutoff_date)};
};

struct ArchiveFinancialDataArgs {
  std::string token;
  std::string cutoff_date;
  std::string export_path;
  static constexpr auto kParams = std::tuple{param("token", &ArchiveFinancialDataArgs::token),
                                             param("cutoffDate", &ArchiveFinancialDataArgs::cutoff_date),
                                             param("exportPath", &ArchiveFinancialDataArgs::export_path)};
};

}  // namespace tavolyn::commands
