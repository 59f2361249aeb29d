#pragma once
// The reads behind bills, token slips and counter copies, on the caller's
// locked connection. Column kinds follow print_store.hpp: a text refuses
// NULL, an optional text is absent for NULL, a real takes REAL or INTEGER,
// an integer only an INTEGER within 32 bits; flags are true only for 1
// unless a reader says otherwise. Single-row reads fail with "Query returned
// no rows" when there is none. Nothing here writes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/money/credit_note.hpp"
#include "models/orders/order.hpp"
#include "models/orders/order_item.hpp"
#include "models/printing/projections.hpp"
#include "printing/bill.hpp"

namespace tavolyn::print_commands {

// Settings row 1 as bills read it: the whole bill settings column list is
// read and type-checked (a NULL restaurant name, an out-of-range KDS timeout
// fail the read), the bill's own fields are kept. FSSAI, state, SAC and
// footer stored as '' are absent; NULL SAC is "996331", NULL footer
// "Authorized Signatory". `tax_inclusive` is true for any non-zero value.
db::DbResult<printing::BillSettings> query_bill_settings(db::Connection& conn);

// The order as bills, token slips and counter copies print it: the bill
// column list plus the order's own tax regime, business date and whether
// its prices include tax (both absent when the order kept no snapshot).
struct BillOrder {
  models::Order order;
  std::optional<bool> tax_inclusive;
};
db::DbResult<BillOrder> query_bill_order(db::Connection& conn, std::string_view order_id);

// The delivery platform's name and number of an order.
db::DbResult<models::OrderPlatformReference> query_aggregator_platform(db::Connection& conn, std::string_view order_id);

// The order's lines in storage order; a line that does not read is left
// out, a failing step ends the list. Only preparing or binding fails.
db::DbResult<std::vector<models::OrderItem>> collect_order_items(db::Connection& conn, std::string_view order_id);

// Lines with the kitchen station of their menu item ("kitchen" when the item
// has none or is gone); same rules as collect_order_items.
struct StationItem {
  models::OrderItem item;
  std::string station;
};
db::DbResult<std::vector<StationItem>> collect_station_items(db::Connection& conn, std::string_view order_id);

db::DbResult<std::int32_t> query_loyalty_points(db::Connection& conn, std::string_view customer_id);
db::DbResult<double> query_customer_credit_balance(db::Connection& conn, std::string_view customer_id);

// The newest credit note of an order that stands, by creation time (of two
// in one second, the one written last).
db::DbResult<models::CreditNote> query_latest_credit_note(db::Connection& conn, std::string_view order_id);

// Tax lines by display order, the eight columns read by name (id,
// parent id, code, name as texts; rate, taxable, tax as reals; display
// order as a 32-bit integer). Every row must read, else the first failing
// row's error (never a partial list).
db::DbResult<std::vector<models::OrderTaxBreakdown>> collect_order_tax_lines(db::Connection& conn,
                                                                            std::string_view order_id);
// The round-off of the note's completed refunds (payment_refunds.round_off); 0 when unreadable.
double query_credit_note_round_off(db::Connection& conn, std::string_view note_id);

db::DbResult<std::vector<models::CreditNoteTaxBreakdown>> collect_credit_note_tax_lines(db::Connection& conn,
                                                                                       std::string_view note_id);

// Active station printers with a counter printer of their own; any failure
// reads as none.
bool any_station_counter_printer(db::Connection& conn);

// Lower-cased kitchen station name to its display name; empty on failure.
std::vector<std::pair<std::string, std::string>> query_station_display_names(db::Connection& conn);

}  // namespace tavolyn::print_commands
