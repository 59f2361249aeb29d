#include "commands/report_printing/excise_register_data.hpp"

#include <vector>

#include "commands/bar/excise_register.hpp"
#include "commands/report_printing/register_prints.hpp"
#include "commands/report_printing/report_frame.hpp"

namespace tavolyn::report_printing {

Result<printing::report::ExciseRegisterPrintData> fetch_excise_register_print_data(db::Connection& conn,
                                                                                   const std::string& date) {
  auto header = read_report_header(conn);
  const auto reg = TRY(bar::excise_register_rows(conn, date, std::nullopt));
  std::vector<ExciseRegisterRow> rows;
  rows.reserve(reg.items.size());
  for (const auto& r : reg.items) {
    rows.push_back({r.brand_name, r.size_ml, r.opening_bl, r.receipt_bl, r.sales_bl, r.wastage_bl, r.closing_bl});
  }
  return excise_register_print_data(std::move(header.restaurant_name), date, rows);
}

}  // namespace tavolyn::report_printing
