/*
 * Runs each data retention command by handing with_session the token, one operation of
 * retention.hpp and the arguments that operation takes after its connection, services and actor.
 * The role and cutoff checks sit in the operations, not here.
 */
#include "commands/data_retention/commands.hpp"

#include "commands/data_retention/retention.hpp"
#include "commands/data_retention/rows.hpp"
#include "commands/kit/run.hpp"

namespace tavolyn::data_retention {

using namespace commands;

Result<models::ArchivePreview> preview_archive_command(CommandContext& ctx, ArchiveCutoffArgs args) {
  return with_session(ctx, args.token, preview_archive, args.cutoff_date);
}

// The export path goes on just as it was sent; archive_financial_data settles whether it may be
// written.
Result<models::ArchiveLog> archive_financial_data_command(CommandContext& ctx, ArchiveFinancialDataArgs args) {
  return with_session(ctx, args.token, archive_financial_data, args.cutoff_date, args.export_path);
}

Result<models::ArchiveLog> archive_operational_data_command(CommandContext& ctx, ArchiveCutoffArgs args) {
  return with_session(ctx, args.token, archive_operational_data, args.cutoff_date);
}

Result<std::vector<models::ArchiveLog>> get_archive_logs_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, get_archive_logs);
}

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::data_retention
