#include "commands/day_end/z_report_commands.hpp"

#include "commands/backups/scheduled.hpp"
#include "commands/day_end/amendments.hpp"
#include "commands/day_end/rows.hpp"
#include "commands/kit/run.hpp"

namespace tavolyn::day_end {

using namespace commands;

Result<models::ZReport> generate_z_report_command(CommandContext& ctx, ReportDateArgs args) {
  return with_permission(ctx, args.token, row_code<&generate_z_report_command>(kRows), generate_z_report,
                         args.date);
}

Result<std::optional<models::ZReport>> get_z_report_command(CommandContext& ctx, ReportDateArgs args) {
  return with_session(ctx, args.token, get_z_report, args.date);
}

Result<ZReportClosedStatus> check_z_report_closed_command(CommandContext& ctx, ReportDateArgs args) {
  return with_session(ctx, args.token, check_z_report_closed, args.date);
}

// The backup reads the database through a handle of its own and takes the
// lock itself for its settings and health, so it runs once the close has
// committed and let the lock go; it never fails the close.
Result<models::ZReport> close_z_report_command(CommandContext& ctx, CloseZReportArgs args) {
  auto closed = with_permission(ctx, args.token, row_code<&close_z_report_command>(kRows), close_z_report,
                                args.date, args.input);
  if (closed) backups::back_up_at_day_close(*ctx.db, ctx.services.now());
  return closed;
}

Result<models::ZReport> amend_z_report_command(CommandContext& ctx, AmendZReportArgs args) {
  return with_permission(ctx, args.token, row_code<&amend_z_report_command>(kRows), amend_z_report, args.date,
                         args.input);
}

Result<std::vector<models::ZReportAmendment>> get_z_report_amendments_command(CommandContext& ctx,
                                                                              ReportDateArgs args) {
  return with_session(ctx, args.token, get_z_report_amendments, args.date);
}

Result<std::vector<models::ZReport>> get_z_report_history_command(CommandContext& ctx, ZReportHistoryArgs args) {
  return with_session(ctx, args.token, get_z_report_history, args.limit, args.start_date, args.end_date);
}

}  // namespace tavolyn::day_end
