#pragma once
// The records that the purchase order, the delivery platforms' report and
// the customer credit prints are made from, on the caller's locked
// connection; they only read.

#include <string>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "printing/report/aggregator_report.hpp"
#include "printing/report/credit_report.hpp"
#include "printing/report/purchase_order.hpp"

namespace tavolyn::report_printing {

// One purchase order with its supplier and lines (by line id, as text).
// "Purchase order not found" when no order has the id; the database's own
// text when the order or its lines cannot be read. The restaurant's address
// and phone fall back to empty texts, the supplier to "Unknown Supplier".
Result<printing::report::PurchaseOrderPrintData> fetch_purchase_order_print_data(db::Connection& conn,
                                                                                 const std::string& po_id);

// The delivery platforms' report of the range as the reports screen reads it,
// its ten best sellers kept. A range that holds no business date gives the
// report of no orders.
Result<printing::report::AggregatorReportPrintData> fetch_aggregator_report_print_data(
    db::Connection& conn, const commands::Services& services, const commands::Actor& actor,
    const std::string& start_date, const std::string& end_date);

// The credit report of the range as the credit ledger computes it.
Result<printing::report::CreditReportPrintData> fetch_credit_report_print_data(db::Connection& conn,
                                                                               const commands::Services& services,
                                                                               const commands::Actor& actor,
                                                                               const std::string& start_date,
                                                                               const std::string& end_date);

// A customer's statement of the range with the customer's limit (its own,
// else the settings' default, else 5000) and what it leaves. "Customer not
// found: <cause>" when the customer's row cannot be read.
Result<printing::report::CreditStatementPrintData> fetch_credit_statement_print_data(db::Connection& conn,
                                                                                     const std::string& customer_id,
                                                                                     const std::string& start_date,
                                                                                     const std::string& end_date);

}  // namespace tavolyn::report_printing
