#pragma once
// The command bodies of this terminal's Z report: generation, reading, the
// closed check, closing, amendments and history. Each is one call of the
// kit's locking helpers (commands/kit/run.hpp); closing then takes the
// day-close backup with the lock let go.

#include <optional>
#include <vector>

#include "commands/day_end/day_end_args.hpp"
#include "commands/day_end/z_reports.hpp"
#include "commands/kit/context.hpp"
#include "common/result.hpp"
#include "models/money/z_report.hpp"

namespace tavolyn::day_end {

Result<models::ZReport> generate_z_report_command(commands::CommandContext& ctx, commands::ReportDateArgs args);
Result<std::optional<models::ZReport>> get_z_report_command(commands::CommandContext& ctx,
                                                            commands::ReportDateArgs args);
Result<ZReportClosedStatus> check_z_report_closed_command(commands::CommandContext& ctx,
                                                          commands::ReportDateArgs args);
Result<models::ZReport> close_z_report_command(commands::CommandContext& ctx, commands::CloseZReportArgs args);
Result<models::ZReport> amend_z_report_command(commands::CommandContext& ctx, commands::AmendZReportArgs args);
Result<std::vector<models::ZReportAmendment>> get_z_report_amendments_command(commands::CommandContext& ctx,
                                                                              commands::ReportDateArgs args);
Result<std::vector<models::ZReport>> get_z_report_history_command(commands::CommandContext& ctx,
                                                                  commands::ZReportHistoryArgs args);

}  // namespace tavolyn::day_end
