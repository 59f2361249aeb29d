#pragma once
// The records of the day-end screens around the Z report: a terminal's cash
// declaration, the cash summary and drawer report, the day-end summary, the
// unsettled business dates, and the consolidated lines of the primary.
// All are only written, with their keys in the order declared here; a
// declaration is also read back from its row by the same declaration.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "models/money/z_report.hpp"

namespace tavolyn::models {

// One terminal's counted drawer for one business date.
struct CashDeclaration {
  std::string id;
  std::string declaration_date;
  std::string denominations;  // JSON text from face value to pieces, carried unparsed
  double declared_total = 0;
  double expected_cash = 0;
  double variance = 0;
  std::optional<std::string> notes;
  std::string created_at;  // local RFC 3339 with offset
};

template <class = void>
constexpr auto json_record(std::type_identity<CashDeclaration>) {
  using namespace tavolyn::json;
  using D = CashDeclaration;
  return record<D>("CashDeclaration", field("id", &D::id).column("id"),
                   field("declarationDate", &D::declaration_date).column("declaration_date"),
                   field("denominations", &D::denominations).column("denominations"),
                   field("declaredTotal", &D::declared_total).column("declared_total"),
                   field("expectedCash", &D::expected_cash).column("expected_cash"),
                   field("variance", &D::variance).column("variance"), field("notes", &D::notes).column("notes"),
                   field("createdAt", &D::created_at).column("created_at"));
}

// The cash of one business date: taken, handed back as change, refunded.
// One terminal's drawer of a business date. `net_cash` is what the cash
// sales alone left in it (received less change less refunds); the drawer
// also holds the float and the cash put in and taken out, and
// `expected_cash` is all of it, the Z's figure.
struct CashSummary {
  double total_cash_received = 0;
  double total_change_given = 0;
  double cash_refunds = 0;
  double net_cash = 0;
  double opening_cash = 0;
  double cash_in = 0;
  double cash_out = 0;
  double expected_cash = 0;
  // Taken before the first shift opened, and in its opening count: the
  // expected cash holds it once (day_end/drawer_cash.hpp).
  double cash_before_first_shift = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<CashSummary>) {
  using namespace tavolyn::json;
  using S = CashSummary;
  return record<S>("CashSummary", field("totalCashReceived", &S::total_cash_received),
                   field("totalChangeGiven", &S::total_change_given), field("cashRefunds", &S::cash_refunds),
                   field("netCash", &S::net_cash), field("openingCash", &S::opening_cash),
                   field("cashIn", &S::cash_in), field("cashOut", &S::cash_out),
                   field("expectedCash", &S::expected_cash),
                   field("cashBeforeFirstShift", &S::cash_before_first_shift).defaults_to_empty());
}

// One declaration inside the drawer report.
struct CashDrawerDay {
  std::string date;
  double expected_cash = 0;
  double declared_total = 0;
  double variance = 0;
  std::optional<std::string> notes;
};

template <class = void>
constexpr auto json_record(std::type_identity<CashDrawerDay>) {
  using namespace tavolyn::json;
  using D = CashDrawerDay;
  return record<D>("CashDrawerDay", field("date", &D::date).column("declaration_date"),
                   field("expectedCash", &D::expected_cash).column("expected_cash"),
                   field("declaredTotal", &D::declared_total).column("declared_total"),
                   field("variance", &D::variance).column("variance"), field("notes", &D::notes).column("notes"));
}

struct CashDrawerReport {
  std::string start_date;
  std::string end_date;
  double total_cash_sales = 0;
  double total_cash_received = 0;
  double total_change_given = 0;
  double expected_cash = 0;
  std::vector<CashDrawerDay> declarations;  // oldest first
  double variance_total = 0;
  // The rest of what expected_cash is made of, so it can be checked by hand:
  // received - change - refunds + opening + in - out.
  double cash_refunds = 0;
  double opening_cash = 0;
  double cash_in = 0;
  double cash_out = 0;
  double cash_before_first_shift = 0;  // as CashSummary's
};

template <class = void>
constexpr auto json_record(std::type_identity<CashDrawerReport>) {
  using namespace tavolyn::json;
  using R = CashDrawerReport;
  return record<R>("CashDrawerReport", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("totalCashSales", &R::total_cash_sales),
                   field("totalCashReceived", &R::total_cash_received),
                   field("totalChangeGiven", &R::total_change_given), field("expectedCash", &R::expected_cash),
                   field("declarations", &R::declarations), field("varianceTotal", &R::variance_total),
                   field("cashRefunds", &R::cash_refunds), field("openingCash", &R::opening_cash),
                   field("cashIn", &R::cash_in), field("cashOut", &R::cash_out),
                   field("cashBeforeFirstShift", &R::cash_before_first_shift).defaults_to_empty());
}

// The quick picture of one business date over every terminal.
struct DayEndSummary {
  std::string date;
  std::int32_t total_orders = 0;
  std::int32_t completed_orders = 0;
  std::int32_t cancelled_orders = 0;
  std::int32_t held_orders = 0;
  // Orders still being taken: like held ones, in no total and no sum.
  std::int32_t active_orders = 0;
  double gross_sales = 0;
  double subtotal = 0;
  double service_charge_collected = 0;
  double packaging_charge_collected = 0;
  double discounts = 0;
  double manual_discounts = 0;
  double offer_discounts = 0;
  double net_sales = 0;
  double tax_collected = 0;
  double cgst = 0;
  double sgst = 0;
  double vat_collected = 0;
  double round_off_total = 0;
  double food_subtotal = 0;
  double liquor_subtotal = 0;
  std::string tax_regime;
  std::vector<TaxComponentTotal> tax_components;
};

template <class = void>
constexpr auto json_record(std::type_identity<DayEndSummary>) {
  using namespace tavolyn::json;
  using S = DayEndSummary;
  return record<S>("DayEndSummary", field("date", &S::date), field("totalOrders", &S::total_orders),
                   field("completedOrders", &S::completed_orders), field("cancelledOrders", &S::cancelled_orders),
                   field("heldOrders", &S::held_orders), field("activeOrders", &S::active_orders),
                   field("grossSales", &S::gross_sales),
                   field("subtotal", &S::subtotal), field("serviceChargeCollected", &S::service_charge_collected),
                   field("packagingChargeCollected", &S::packaging_charge_collected),
                   field("discounts", &S::discounts), field("manualDiscounts", &S::manual_discounts),
                   field("offerDiscounts", &S::offer_discounts), field("netSales", &S::net_sales),
                   field("taxCollected", &S::tax_collected), field("cgst", &S::cgst), field("sgst", &S::sgst),
                   field("vatCollected", &S::vat_collected), field("roundOffTotal", &S::round_off_total),
                   field("foodSubtotal", &S::food_subtotal), field("liquorSubtotal", &S::liquor_subtotal),
                   field("taxRegime", &S::tax_regime), field("taxComponents", &S::tax_components));
}

// A recent business date that this terminal has not closed.
struct UnsettledDate {
  std::string date;
  std::int32_t order_count = 0;  // completed or paid orders of every terminal
  double gross_sales = 0;
  bool has_open_report = false;
};

template <class = void>
constexpr auto json_record(std::type_identity<UnsettledDate>) {
  using namespace tavolyn::json;
  using U = UnsettledDate;
  return record<U>("UnsettledDate", field("date", &U::date).column("date"),
                   field("orderCount", &U::order_count).column("order_count"),
                   field("grossSales", &U::gross_sales).column("gross_sales"),
                   field("hasOpenReport", &U::has_open_report).column("has_open_report"));
}

struct UnsettledOrdersCount {
  std::int32_t active_count = 0;
  std::int32_t held_count = 0;
  std::int32_t total_unsettled = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<UnsettledOrdersCount>) {
  using namespace tavolyn::json;
  using U = UnsettledOrdersCount;
  return record<U>("UnsettledOrdersCount", field("activeCount", &U::active_count),
                   field("heldCount", &U::held_count), field("totalUnsettled", &U::total_unsettled));
}

// One business date of the stored Z reports of every terminal.
struct ConsolidatedZReportHistoryEntry {
  std::string report_date;
  double net_sales = 0;
  double total_cash_variance = 0;
  std::int32_t total_amendment_count = 0;
  std::int32_t terminals_count = 0;
  std::int32_t closed_terminals_count = 0;
  std::int32_t total_terminals = 0;
  bool all_terminals_closed = false;
};

template <class = void>
constexpr auto json_record(std::type_identity<ConsolidatedZReportHistoryEntry>) {
  using namespace tavolyn::json;
  using E = ConsolidatedZReportHistoryEntry;
  return record<E>("ConsolidatedZReportHistoryEntry", field("reportDate", &E::report_date).column("report_date"),
                   field("netSales", &E::net_sales).column("net_sales"),
                   field("totalCashVariance", &E::total_cash_variance).column("total_cash_variance"),
                   field("totalAmendmentCount", &E::total_amendment_count).column("total_amendment_count"),
                   field("terminalsCount", &E::terminals_count).column("terminals_count"),
                   field("closedTerminalsCount", &E::closed_terminals_count).column("closed_terminals_count"),
                   field("totalTerminals", &E::total_terminals), field("allTerminalsClosed", &E::all_terminals_closed));
}

// A recent business date that not enough terminals have closed.
struct ConsolidatedUnsettledDate {
  std::string date;
  std::int32_t order_count = 0;
  double gross_sales = 0;
  std::int32_t closed_terminals = 0;
  std::int32_t total_terminals = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<ConsolidatedUnsettledDate>) {
  using namespace tavolyn::json;
  using U = ConsolidatedUnsettledDate;
  return record<U>("ConsolidatedUnsettledDate", field("date", &U::date).column("date"),
                   field("orderCount", &U::order_count).column("order_count"),
                   field("grossSales", &U::gross_sales).column("gross_sales"),
                   field("closedTerminals", &U::closed_terminals).column("closed_terminals"),
                   field("totalTerminals", &U::total_terminals));
}

}  // namespace tavolyn::models
