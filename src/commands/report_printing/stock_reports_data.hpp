#pragma once
// The records that the stock overview, the wastage report and the bar sync
// history print from. Each runs on the caller's locked connection, only
// reads, and fails with the database's own text (no prefix) when a query
// cannot run or one of its rows does not read; the header never fails.

#include <string>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "printing/report/bar_sync_history.hpp"
#include "printing/report/stock_overview.hpp"
#include "printing/report/wastage_report.hpp"

namespace tavolyn::report_printing {

// The active stock items by name (byte order): "liquor" keeps is_liquor = 1,
// "non_liquor" keeps is_liquor 0 or NULL, any other type keeps all.
Result<printing::report::StockOverviewPrintData> fetch_stock_overview_print_data(db::Connection& conn,
                                                                                 const std::string& item_type);

// Wastage stock movements and approved or pending food wastage records whose
// business date lies in the range (both bound as text, both ends included);
// rejected records count nowhere. Items: the twenty of highest value over
// both sources, merged by name, split by the liquor flag afterwards.
Result<printing::report::WastageReportPrintData> fetch_wastage_print_data(db::Connection& conn,
                                                                          const std::string& start_date,
                                                                          const std::string& end_date);

// The sync log rows whose DATE(synced_at) lies in the range, newest first
// (compared as instants, whatever the text form),
// each with the stock it booked (reference "PHP-T" + transfer id), looked up
// only when it processed at least one item.
Result<printing::report::BarSyncHistoryPrintData> fetch_bar_sync_history_print_data(db::Connection& conn,
                                                                                    const std::string& start_date,
                                                                                    const std::string& end_date);

}  // namespace tavolyn::report_printing
