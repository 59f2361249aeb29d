#pragma once
// Writing a finished report file. The front end builds the bytes; the back
// end only checks who asks and where it may write, then writes them.
//
// The page names the folder, so the folder is never trusted as sent: a file
// is written only where the owner chose it in this run's save dialog, or
// inside the automatic export folder of the settings; never into the
// application's data folder and never through "..".
//
// Errors, in the order they are checked:
//   the session and permission refusals;
//   "Invalid filename" (no last component, not UTF-8, empty, ".", "..",
//   or holding ".."); "File extension '<ext>' not allowed. Allowed: csv,
//   pdf, json, xlsx"; "Failed to write export file: choose the folder in
//   the save dialog" for any other folder, before any folder is made;
//   "Failed to create export directory: ", "Failed to resolve export
//   directory: ", "Invalid file path", "File path escapes export directory"
//   and "Failed to write export file: ", each with the system's cause.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/services.hpp"
#include "commands/reports/reports_args.hpp"
#include "common/result.hpp"

namespace tavolyn::reports {

// Writes `data` as `filename` into `folder` (created with its parents when
// missing), replacing a file of that name whole. `auto_export_path` is the
// settings' automatic export folder, absent or empty when none is set. Gives
// the canonical folder joined with the file name. Takes no lock and reads
// no database.
Result<std::string> write_report_file(const commands::Services& services,
                                      const std::optional<std::string>& auto_export_path, std::string_view folder,
                                      std::string_view filename, std::span<const std::uint8_t> data);

// The command: the session holding "report:export" is checked under the
// lock, together with the settings' export folder; the file is written
// after the lock is released, so a large file holds up no other command.
Result<std::string> save_export_file_command(commands::CommandContext& ctx, commands::SaveExportFileArgs args);

std::span<const commands::CommandRow> export_command_rows();

}  // namespace tavolyn::reports
