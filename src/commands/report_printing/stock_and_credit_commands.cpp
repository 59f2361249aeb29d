// The print and preview commands of the stock, wastage, bar sync, delivery
// platform, purchase order and customer credit reports.
#include "commands/kit/run.hpp"
#include "commands/printing/print_store.hpp"
#include "commands/report_printing/excise_register_data.hpp"
#include "commands/report_printing/commands.hpp"
#include "commands/report_printing/liquor_stock_data.hpp"
#include "commands/report_printing/orders_reports_data.hpp"
#include "commands/report_printing/print_road.hpp"
#include "commands/report_printing/rows.hpp"
#include "commands/report_printing/stock_reports_data.hpp"

namespace tavolyn::report_printing {

using namespace commands;
namespace layout = printing::report;

namespace {

using Document = printing::Document;

std::string item_type_of(const std::optional<std::string>& item_type) { return item_type.value_or("all"); }

constexpr std::string_view kCreditPrintFailed = "Print failed: ";

}  // namespace

Result<printing::PrintResult> print_stock_overview_command(CommandContext& ctx, StockOverviewPrintArgs args) {
  return print_report(ctx, Permitted{args.token, row_code<&print_stock_overview_command>(kRows)},
                      "Stock overview report print failed: ",
                      [&](db::Connection& conn, const Services& s, const Actor&, std::uint8_t width) -> Result<Document> {
                        auto data = TRY(fetch_stock_overview_print_data(conn, item_type_of(args.item_type)));
                        return layout::build_stock_overview_print(data, width, s.now());
                      });
}

Result<std::string> preview_stock_overview_command(CommandContext& ctx, StockOverviewPreviewArgs args) {
  return with_permission(ctx, args.token, row_code<&preview_stock_overview_command>(kRows),
                         [&](db::Connection& conn, const Services& s, const Actor&) -> Result<std::string> {
                           auto data = TRY(fetch_stock_overview_print_data(conn, item_type_of(args.item_type)));
                           return layout::build_stock_overview_preview(data, layout::preview_width(args.paper_width),
                                                                       s.now());
                         });
}

Result<printing::PrintResult> print_wastage_report_command(CommandContext& ctx, ReportRangePrintArgs args) {
  return print_report(ctx, Permitted{args.token, row_code<&print_wastage_report_command>(kRows)},
                      "Wastage report print failed: ",
                      [&](db::Connection& conn, const Services& s, const Actor&, std::uint8_t width) -> Result<Document> {
                        auto data = TRY(fetch_wastage_print_data(conn, args.start_date, args.end_date));
                        return layout::build_wastage_report_print(data, width, s.now());
                      });
}

Result<std::string> preview_wastage_report_command(CommandContext& ctx, ReportRangePreviewArgs args) {
  return with_permission(ctx, args.token, row_code<&preview_wastage_report_command>(kRows),
                         [&](db::Connection& conn, const Services& s, const Actor&) -> Result<std::string> {
                           auto data = TRY(fetch_wastage_print_data(conn, args.start_date, args.end_date));
                           return layout::build_wastage_report_preview(data, layout::preview_width(args.paper_width),
                                                                       s.now());
                         });
}

Result<printing::PrintResult> print_bar_sync_history_command(CommandContext& ctx, ReportRangePrintArgs args) {
  return print_report(ctx, Permitted{args.token, row_code<&print_bar_sync_history_command>(kRows)},
                      "Bar sync history report print failed: ",
                      [&](db::Connection& conn, const Services& s, const Actor&, std::uint8_t width) -> Result<Document> {
                        auto data = TRY(fetch_bar_sync_history_print_data(conn, args.start_date, args.end_date));
                        return layout::build_bar_sync_history_print(data, width, s.now());
                      });
}

Result<std::string> preview_bar_sync_history_command(CommandContext& ctx, ReportRangePreviewArgs args) {
  return with_permission(ctx, args.token, row_code<&preview_bar_sync_history_command>(kRows),
                         [&](db::Connection& conn, const Services& s, const Actor&) -> Result<std::string> {
                           auto data = TRY(fetch_bar_sync_history_print_data(conn, args.start_date, args.end_date));
                           return layout::build_bar_sync_history_preview(
                               data, layout::preview_width(args.paper_width), s.now());
                         });
}

Result<printing::PrintResult> print_excise_register_command(CommandContext& ctx, ReportPrintDateArgs args) {
  return print_report(ctx, Permitted{args.token, row_code<&print_excise_register_command>(kRows)},
                      "Excise register report print failed: ",
                      [&](db::Connection& conn, const Services& s, const Actor&, std::uint8_t width) -> Result<Document> {
                        auto data = TRY(fetch_excise_register_print_data(conn, args.date));
                        return layout::build_excise_register_print(data, width, s.now());
                      });
}

Result<std::string> preview_excise_register_command(CommandContext& ctx, ReportPreviewDateArgs args) {
  return with_permission(ctx, args.token, row_code<&preview_excise_register_command>(kRows),
                         [&](db::Connection& conn, const Services& s, const Actor&) -> Result<std::string> {
                           auto data = TRY(fetch_excise_register_print_data(conn, args.date));
                           return layout::build_excise_register_preview(
                               data, layout::preview_width(args.paper_width), s.now());
                         });
}

Result<printing::PrintResult> print_aggregator_report_command(CommandContext& ctx, ReportRangePrintArgs args) {
  return print_report(ctx, Permitted{args.token, row_code<&print_aggregator_report_command>(kRows)},
                      "Aggregator report print failed: ",
                      [&](db::Connection& conn, const Services& s, const Actor& actor, std::uint8_t width) -> Result<Document> {
                        auto data =
                            TRY(fetch_aggregator_report_print_data(conn, s, actor, args.start_date, args.end_date));
                        return layout::build_aggregator_report_print(data, width, s.now());
                      });
}

Result<std::string> preview_aggregator_report_command(CommandContext& ctx, ReportRangePreviewArgs args) {
  return with_permission(ctx, args.token, row_code<&preview_aggregator_report_command>(kRows),
                         [&](db::Connection& conn, const Services& s, const Actor& actor) -> Result<std::string> {
                           auto data =
                               TRY(fetch_aggregator_report_print_data(conn, s, actor, args.start_date, args.end_date));
                           return layout::build_aggregator_report_preview(
                               data, layout::preview_width(args.paper_width), s.now());
                         });
}

Result<printing::PrintResult> print_liquor_stock_report_command(CommandContext& ctx, ReportRangePrintArgs args) {
  return print_report(ctx, Permitted{args.token, row_code<&print_liquor_stock_report_command>(kRows)},
                      "Liquor stock report print failed: ",
                      [&](db::Connection& conn, const Services& s, const Actor&, std::uint8_t width) -> Result<Document> {
                        auto data = TRY(fetch_liquor_stock_print_data(conn, args.start_date, args.end_date));
                        return layout::build_liquor_stock_report_print(data, width, s.now());
                      });
}

Result<std::string> preview_liquor_stock_report_command(CommandContext& ctx, ReportRangePreviewArgs args) {
  return with_permission(ctx, args.token, row_code<&preview_liquor_stock_report_command>(kRows),
                         [&](db::Connection& conn, const Services& s, const Actor&) -> Result<std::string> {
                           auto data = TRY(fetch_liquor_stock_print_data(conn, args.start_date, args.end_date));
                           return layout::build_liquor_stock_report_preview(
                               data, layout::preview_width(args.paper_width), s.now());
                         });
}

// The order is read and found printable before the printer is looked at, so
// a cancelled order is refused even where no printer is set up.
Result<printing::PrintResult> print_purchase_order_command(CommandContext& ctx, PurchaseOrderPrintArgs args) {
  std::optional<layout::PurchaseOrderPrintData> order;
  return print_report(
      ctx, Permitted{args.token, row_code<&print_purchase_order_command>(kRows)}, "Purchase order print failed: ",
      [&](db::Connection&, const Services& s, const Actor&, std::uint8_t width) -> Result<Document> {
        return layout::build_purchase_order_print(*order, width, s.now());
      },
      [&](db::Connection& conn) -> Status {
        order = TRY(fetch_purchase_order_print_data(conn, args.po_id));
        if (order->status == "cancelled") return err(std::string("Cannot print a cancelled purchase order"));
        return {};
      });
}

Result<std::string> preview_purchase_order_command(CommandContext& ctx, PurchaseOrderPreviewArgs args) {
  return with_permission(ctx, args.token, row_code<&preview_purchase_order_command>(kRows),
                         [&](db::Connection& conn, const Services& s, const Actor&) -> Result<std::string> {
                           auto data = TRY(fetch_purchase_order_print_data(conn, args.po_id));
                           return layout::build_purchase_order_preview(data, layout::preview_width(args.paper_width),
                                                                       s.now());
                         });
}

Result<printing::PrintResult> print_credit_report_command(CommandContext& ctx, ReportRangePrintArgs args) {
  return print_report(
      ctx, SignedIn{args.token}, kCreditPrintFailed,
      [&](db::Connection& conn, const Services& s, const Actor& actor, std::uint8_t width) -> Result<Document> {
        auto data = TRY(fetch_credit_report_print_data(conn, s, actor, args.start_date, args.end_date));
        return layout::build_credit_report_print(data, width, s.now());
      },
      no_further_check, SendFailure::prefixed);
}

Result<std::string> preview_credit_report_command(CommandContext& ctx, ReportRangePrintArgs args) {
  return with_session(ctx, args.token, [&](db::Connection& conn, const Services& s, const Actor& actor) -> Result<std::string> {
    const auto target = TRY(resolve_report_target(conn));
    auto data = TRY(fetch_credit_report_print_data(conn, s, actor, args.start_date, args.end_date));
    return layout::build_credit_report_preview(data, target.width_code == 0 ? 32 : 48, s.now());
  });
}

Result<printing::PrintResult> print_credit_statement_command(CommandContext& ctx, CreditStatementPrintArgs args) {
  return print_report(
      ctx, SignedIn{args.token}, kCreditPrintFailed,
      [&](db::Connection& conn, const Services& s, const Actor&, std::uint8_t width) -> Result<Document> {
        auto data = TRY(fetch_credit_statement_print_data(conn, args.customer_id, args.start_date, args.end_date));
        return layout::build_credit_statement_print(data, width, s.now());
      },
      no_further_check, SendFailure::prefixed);
}

}  // namespace tavolyn::report_printing
