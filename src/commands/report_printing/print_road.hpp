#pragma once
// The print road every report print takes (commands/kit/run.hpp run_staged):
// under the lock a check of its own, the bill printer (its refusal before
// any report data is read), then the read and the layout; the send without
// the lock (report_frame.hpp).

#include <cstdint>
#include <string_view>

#include "commands/kit/context.hpp"
#include "commands/kit/run.hpp"
#include "commands/report_printing/report_frame.hpp"

namespace tavolyn::report_printing {

inline Status no_further_check(db::Connection&) { return {}; }

// Under the lock: `check(conn)`, the printer, then the document `lay_out(conn,
// services, actor, width_code)` reads and lays out; the send without it.
template <commands::Access Who, class LayOut, class Check = Status (*)(db::Connection&)>
Result<printing::PrintResult> print_report(commands::CommandContext& ctx, const Who& who,
                                           std::string_view failure_prefix, LayOut&& lay_out,
                                           Check&& check = no_further_check,
                                           SendFailure failure = SendFailure::logged) {
  using commands::Actor;
  using commands::Services;
  const printing::Printers& printers = ctx.services.printer_driver();
  return commands::run_staged(
      ctx, who,
      [&](db::Connection& conn, const Services& s, const Actor& actor) -> Result<ReportPrint> {
        TRY(check(conn));
        auto target = TRY(resolve_report_target(conn));
        auto document = TRY(lay_out(conn, s, actor, target.width_code));
        return ReportPrint{failure_prefix, std::move(target.printer), std::move(document), {}, failure};
      },
      [&](ReportPrint& print) { send_report_print(printers, print); },
      [](db::Connection&, const Services&, const Actor&, ReportPrint&& print) {
        return Result<printing::PrintResult>(std::move(print.outcome));
      });
}

}  // namespace tavolyn::report_printing
