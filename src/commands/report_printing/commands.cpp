/*
 * Runs the report commands in pairs, one that prints and one that returns the same report as text.
 * A print hands print_report the access it needs, the opening of its failure message and a
 * callback that builds the document for the width it is given. A preview runs a similar callback
 * under with_permission or with_session and takes its width from the caller or from the bill
 * printer's paper. In both, the callback reads the data through the connection first and then
 * passes it to a layout builder with the current time. The permission comes from the command's own
 * row in kRows, so the table and the check cannot drift apart.
 */
#include "commands/report_printing/commands.hpp"

#include "commands/day_end/consolidated.hpp"
#include "commands/kit/run.hpp"
#include "commands/printing/print_store.hpp"
#include "commands/report_printing/day_end_data.hpp"
#include "commands/report_printing/drawer_data.hpp"
#include "commands/report_printing/range_reports_data.hpp"
#include "commands/report_printing/print_road.hpp"
#include "commands/report_printing/report_frame.hpp"
#include "commands/report_printing/rows.hpp"
#include "commands/report_printing/z_report_data.hpp"
#include "db/terminal.hpp"
#include "printing/report/cash_declaration.hpp"
#include "printing/report/consolidated_z_report.hpp"
#include "printing/report/day_end_report.hpp"
#include "printing/report/items_report.hpp"
#include "printing/report/sales_report.hpp"
#include "printing/report/shift_close.hpp"
#include "printing/report/shift_report.hpp"
#include "printing/report/z_report.hpp"

namespace tavolyn::report_printing {

using namespace commands;
namespace layout = printing::report;

namespace {

// Used by the print and the preview alike, so both lay out the same figures for a date. The time
// text put into the data is taken here; the builders get a separate reading of the clock.
Result<layout::ZReportPrintData> z_report_data(db::Connection& conn, const Services& s, const std::string& date) {
  return fetch_z_report_print_data(conn, date, format_local(s.now()));
}

}  // namespace

// row_code finds the row by the address of this very function, so a copied command must name
// itself here or it would be checked against the permission of another. The callback captures args
// by reference and so has to run before this function returns.
Result<printing::PrintResult> print_z_report_command(CommandContext& ctx, ReportPrintDateArgs args) {
  return print_report(ctx, Permitted{args.token, row_code<&print_z_report_command>(kRows)}, "Z-report print failed: ",
                      [&](db::Connection& conn, const Services& s, const Actor&,
                          std::uint8_t width) -> Result<printing::Document> {
                        // On an error TRY leaves the callback with that error, so no document is
                        // built. The callback spells out its return type because an error and a
                        // document could not be deduced to one type.
                        auto data = TRY(z_report_data(conn, s, args.date));
                        return layout::build_z_report_print(data, width, s.now());
                      });
}

Result<std::string> preview_z_report_command(CommandContext& ctx, ReportPreviewDateArgs args) {
  return with_permission(ctx, args.token, row_code<&preview_z_report_command>(kRows),
                         [&](db::Connection& conn, const Services& s, const Actor&) -> Result<std::string> {
                           auto data = TRY(z_report_data(conn, s, args.date));
                           // The print is given its width by print_report; here it comes from the
                           // caller's paper_width, which preview_width turns into the width of the
                           // text. A preview therefore need not match the printer in use.
                           return layout::build_z_report_preview(data, layout::preview_width(args.paper_width),
                                                                 s.now());
                         });
}

Result<printing::PrintResult> print_day_end_report_command(CommandContext& ctx, ReportPrintDateArgs args) {
  return print_report(ctx, Permitted{args.token, row_code<&print_day_end_report_command>(kRows)},
                      "Day-end report print failed: ",
                      [&](db::Connection& conn, const Services& s, const Actor&,
                          std::uint8_t width) -> Result<printing::Document> {
                        // The fetch goes straight into the builder without TRY, so unlike the
                        // Z-report this callback has no early way out between reading and layout.
                        return layout::build_day_end_report_print(fetch_day_end_report_print_data(conn, args.date),
                                                                  width, s.now());
                      });
}

Result<std::string> preview_day_end_report_command(CommandContext& ctx, ReportPreviewDateArgs args) {
  return with_permission(ctx, args.token, row_code<&preview_day_end_report_command>(kRows),
                         [&](db::Connection& conn, const Services& s, const Actor&) -> Result<std::string> {
                           // The same fetch as in the print with the same date, so the two differ
                           // only in the builder and in where the width comes from.
                           return layout::build_day_end_report_preview(
                               fetch_day_end_report_print_data(conn, args.date),
                               layout::preview_width(args.paper_width), s.now());
                         });
}

// Follows the day-end report: one date, a fetch without TRY, and the width that print_report
// supplies.
Result<printing::PrintResult> print_cash_declaration_command(CommandContext& ctx, ReportPrintDateArgs args) {
  return print_report(ctx, Permitted{args.token, row_code<&print_cash_declaration_command>(kRows)},
                      "Cash declaration print failed: ",
                      [&](db::Connection& conn, const Services& s, const Actor&,
                          std::uint8_t width) -> Result<printing::Document> {
                        return layout::build_cash_declaration_print(fetch_cash_declaration_print_data(conn, args.date),
                                                                    width, s.now());
                      });
}

// Its width is the bill printer's paper, as the paper it previews.
Result<std::string> preview_cash_declaration_command(CommandContext& ctx, ReportPrintDateArgs args) {
  return with_permission(ctx, args.token, row_code<&preview_cash_declaration_command>(kRows),
                         [&](db::Connection& conn, const Services& s, const Actor&) -> Result<std::string> {
                           auto paper = print_commands::query_bill_paper_width(conn);
                           // Two cases fall together here: a lookup that failed and a lookup that
                           // found no width both become nullopt, and preview_width settles the
                           // width for it. A failed lookup thus does not stop the preview, whereas
                           // returning its error would.
                           const std::size_t width = layout::preview_width(paper ? *paper : std::nullopt);
                           return layout::build_cash_declaration_preview(
                               fetch_cash_declaration_print_data(conn, args.date), width, s.now());
                         });
}

// SignedIn in place of Permitted: a valid session is enough, and no permission is looked up in
// kRows. The report is chosen by shift id, not by date.
Result<printing::PrintResult> print_shift_close_report_command(CommandContext& ctx, ShiftClosePrintArgs args) {
  return print_report(ctx, SignedIn{args.token}, "Shift close report print failed: ",
                      [&](db::Connection& conn, const Services& s, const Actor&,
                          std::uint8_t width) -> Result<printing::Document> {
                        // The formatted time is an input of the fetch, as for the Z-report, and
                        // the builder below gets the clock again as a time value. An error from
                        // the fetch ends the callback before any layout.
                        auto data = TRY(fetch_shift_close_print_data(conn, args.shift_id, format_local(s.now())));
                        return layout::build_shift_close_report_print(data, width, s.now());
                      });
}

Result<std::string> preview_shift_close_report_command(CommandContext& ctx, ShiftClosePreviewArgs args) {
  // with_session is the preview's match for SignedIn in the print; changing the access of one
  // without the other would let the same figures be seen under two different rules.
  return with_session(ctx, args.token, [&](db::Connection& conn, const Services& s, const Actor&) -> Result<std::string> {
    auto data = TRY(fetch_shift_close_print_data(conn, args.shift_id, format_local(s.now())));
    return layout::build_shift_close_report_preview(data, layout::preview_width(args.paper_width), s.now());
  });
}

// The primary is checked before the printer, the date after it (by the
// report itself).
Result<printing::PrintResult> print_consolidated_z_report_command(CommandContext& ctx, ReportPrintDateArgs args) {
  // Besides the usual arguments this call passes a last one, the check for the primary terminal,
  // which print_report runs ahead of its search for a printer. Moved into the callback, the check
  // would come only after the printer had been resolved.
  return print_report(
      ctx, Permitted{args.token, row_code<&print_consolidated_z_report_command>(kRows)},
      "Consolidated Z-report print failed: ",
      [&](db::Connection& conn, const Services& s, const Actor& actor,
          std::uint8_t width) -> Result<printing::Document> {
        const auto header = read_report_header(conn);
        // The actor is passed on here, while the other reports in these callbacks leave it
        // unnamed. The date is judged inside this call, and its error ends the callback.
        auto report = TRY(day_end::get_consolidated_z_report(conn, s, actor, args.date));
        // Laid out at the paper's own columns, as every other report.
        const std::size_t columns = width == 0 ? 30 : 46;
        // The text comes from the builder that the preview also uses, and
        // consolidated_z_report_print turns it into a document. The width is used twice: as
        // columns for the text, where 0 gives 30 and any other value gives 46, and unchanged for
        // the document.
        return layout::consolidated_z_report_print(
            layout::build_consolidated_z_report(header.restaurant_name, report, columns, s.now()), width);
      },
      [](db::Connection& conn) { return db::require_primary_terminal(conn); });
}

Result<std::string> preview_consolidated_z_report_command(CommandContext& ctx, ReportPreviewDateArgs args) {
  return with_permission(ctx, args.token, row_code<&preview_consolidated_z_report_command>(kRows),
                         [&](db::Connection& conn, const Services& s, const Actor& actor) -> Result<std::string> {
                           // with_permission is given no separate check, so the test stands first
                           // in the callback. A terminal that is not the primary leaves here with
                           // the error, before the header or the report is read.
                           TRY(db::require_primary_terminal(conn));
                           const auto header = read_report_header(conn);
                           auto report = TRY(day_end::get_consolidated_z_report(conn, s, actor, args.date));
                           return layout::build_consolidated_z_report(header.restaurant_name, report,
                                                                      layout::preview_width(args.paper_width),
                                                                      s.now());
                         });
}

Result<printing::PrintResult> print_sales_report_command(CommandContext& ctx, ReportRangePrintArgs args) {
  return print_report(ctx, Permitted{args.token, row_code<&print_sales_report_command>(kRows)},
                      "Sales report print failed: ",
                      [&](db::Connection& conn, const Services& s, const Actor&,
                          std::uint8_t width) -> Result<printing::Document> {
                        // Both ends of the range go to the fetch as they were received; whatever
                        // it refuses comes back through TRY and no layout is made.
                        auto data = TRY(fetch_sales_report_print_data(conn, args.start_date, args.end_date));
                        return layout::build_sales_report_print(data, width, s.now());
                      });
}

Result<std::string> preview_sales_report_command(CommandContext& ctx, ReportRangePreviewArgs args) {
  return with_permission(ctx, args.token, row_code<&preview_sales_report_command>(kRows),
                         [&](db::Connection& conn, const Services& s, const Actor&) -> Result<std::string> {
                           // Calls the same fetch as the print, so a range that fails there fails
                           // here with the same error.
                           auto data = TRY(fetch_sales_report_print_data(conn, args.start_date, args.end_date));
                           return layout::build_sales_report_preview(data, layout::preview_width(args.paper_width),
                                                                     s.now());
                         });
}

Result<printing::PrintResult> print_items_report_command(CommandContext& ctx, ReportRangePrintArgs args) {
  return print_report(ctx, Permitted{args.token, row_code<&print_items_report_command>(kRows)},
                      "Items report print failed: ",
                      [&](db::Connection& conn, const Services& s, const Actor&,
                          std::uint8_t width) -> Result<printing::Document> {
                        // Differs from the sales report only in its fetch and its builder; the
                        // range is handed over in the same order, start before end.
                        auto data = TRY(fetch_items_report_print_data(conn, args.start_date, args.end_date));
                        return layout::build_items_report_print(data, width, s.now());
                      });
}

Result<std::string> preview_items_report_command(CommandContext& ctx, ReportRangePreviewArgs args) {
  return with_permission(ctx, args.token, row_code<&preview_items_report_command>(kRows),
                         [&](db::Connection& conn, const Services& s, const Actor&) -> Result<std::string> {
                           auto data = TRY(fetch_items_report_print_data(conn, args.start_date, args.end_date));
                           return layout::build_items_report_preview(data, layout::preview_width(args.paper_width),
                                                                     s.now());
                         });
}

Result<printing::PrintResult> print_shift_report_command(CommandContext& ctx, ShiftReportArgs args) {
  return print_report(ctx, Permitted{args.token, row_code<&print_shift_report_command>(kRows)},
                      "Shift report print failed: ",
                      [&](db::Connection& conn, const Services& s, const Actor&,
                          std::uint8_t width) -> Result<printing::Document> {
                        // The staff id goes to the fetch together with the range, so any narrowing
                        // to one person happens while reading, not in the layout.
                        return layout::build_shift_report_print(
                            fetch_shift_report_print_data(conn, args.start_date, args.end_date, args.staff_id), width,
                            s.now());
                      });
}

// Its width is the bill printer's paper, as the paper it previews.
Result<std::string> preview_shift_report_command(CommandContext& ctx, ShiftReportArgs args) {
  return with_permission(ctx, args.token, row_code<&preview_shift_report_command>(kRows),
                         [&](db::Connection& conn, const Services& s, const Actor&) -> Result<std::string> {
                           // Read inside the callback because the connection exists only there. As
                           // in the cash declaration preview, a failed lookup counts as no known
                           // width and the preview goes on.
                           auto paper = print_commands::query_bill_paper_width(conn);
                           const std::size_t width = layout::preview_width(paper ? *paper : std::nullopt);
                           return layout::build_shift_report_preview(
                               fetch_shift_report_print_data(conn, args.start_date, args.end_date, args.staff_id),
                               width, s.now());
                         });
}

// The span owns nothing: it points into kRows, which lives as long as the program, so callers may
// keep it. Through it the command table can read the rows without including rows.hpp.
std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::report_printing
