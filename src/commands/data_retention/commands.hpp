#pragma once
// Command bodies of data retention. Each holds the database lock for its
// whole body, the financial export file's writing included.

#include <span>
#include <vector>

#include "commands/data_retention/retention_args.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "common/result.hpp"
#include "models/audit/audit.hpp"

namespace tavolyn::data_retention {

// Any session, then the owner's role, then the cutoff; see retention.hpp.
Result<models::ArchivePreview> preview_archive_command(commands::CommandContext& ctx,
                                                       commands::ArchiveCutoffArgs args);
Result<models::ArchiveLog> archive_financial_data_command(commands::CommandContext& ctx,
                                                          commands::ArchiveFinancialDataArgs args);
Result<models::ArchiveLog> archive_operational_data_command(commands::CommandContext& ctx,
                                                            commands::ArchiveCutoffArgs args);
Result<std::vector<models::ArchiveLog>> get_archive_logs_command(commands::CommandContext& ctx,
                                                                 commands::TokenArgs args);

// The rows of data retention (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::data_retention
