#pragma once
// The rows day end reads from the orders, payments, shifts, tax breakdowns
// and its own Z-report rows, each read by its columns' names through
// models::RowReader. The queries name their computed columns with the names
// declared here.

#include <cstdint>
#include <optional>
#include <string>

#include "models/row.hpp"

namespace tavolyn::day_end {

// How many of a day's orders there were and what they came to.
struct DayOrderTotals {
  std::int64_t orders = 0;
  double sales = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<DayOrderTotals>) {
  using P = DayOrderTotals;
  return json::record<P>("DayOrderTotals", models::column("orders", &P::orders), models::column("sales", &P::sales));
}

// A shift overlapping the day; an open one ends now.
struct ShiftSpan {
  std::string id;
  std::string user_name;
  std::string start_at;
  std::string shift_end;
  double cash_variance = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<ShiftSpan>) {
  using P = ShiftSpan;
  return json::record<P>("ShiftSpan", models::column("id", &P::id), models::column("user_name", &P::user_name),
                         models::column("start_at", &P::start_at), models::column("shift_end", &P::shift_end),
                         models::column("cash_variance", &P::cash_variance));
}

// Whether a day's Z report is closed, and when.
struct ZReportClosing {
  std::string status;
  std::optional<std::string> closed_at;
};
template <class = void>
constexpr auto json_record(std::type_identity<ZReportClosing>) {
  using P = ZReportClosing;
  return json::record<P>("ZReportClosing", models::column("status", &P::status),
                         models::column("closed_at", &P::closed_at));
}

// The stored Z report a close starts from.
struct ZReportToClose {
  std::string id;
  double expected_cash = 0;
  std::string status;
};
template <class = void>
constexpr auto json_record(std::type_identity<ZReportToClose>) {
  using P = ZReportToClose;
  return json::record<P>("ZReportToClose", models::column("id", &P::id),
                         models::column("expected_cash", &P::expected_cash), models::column("status", &P::status));
}

// The stored Z report an amendment starts from; the declared cash is 0 until
// one is declared.
struct ZReportToAmend {
  std::string id;
  double expected_cash = 0;
  double declared_cash = 0;
  std::string status;
};
template <class = void>
constexpr auto json_record(std::type_identity<ZReportToAmend>) {
  using P = ZReportToAmend;
  return json::record<P>("ZReportToAmend", models::column("id", &P::id),
                         models::column("expected_cash", &P::expected_cash),
                         models::column("declared_cash", &P::declared_cash), models::column("status", &P::status));
}


// ---- The Z report's figure queries: one row each, a NULL read as a failure ----

// How the day's orders ended: every finished one, the settled, the cancelled.
struct DayOrderCounts {
  std::int64_t finished = 0;
  std::int64_t settled = 0;
  std::int64_t cancelled = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<DayOrderCounts>) {
  using P = DayOrderCounts;
  return json::record<P>("DayOrderCounts", models::column("finished", &P::finished),
                         models::column("settled", &P::settled), models::column("cancelled", &P::cancelled));
}

// The day's credit notes, split by whether their invoice was of the same day.
struct DayCreditNoteFigures {
  std::int64_t notes = 0;
  double amount = 0;
  std::int64_t same_day_notes = 0;
  double same_day_amount = 0;
  std::int64_t prior_period_notes = 0;
  double prior_period_amount = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<DayCreditNoteFigures>) {
  using P = DayCreditNoteFigures;
  return json::record<P>("DayCreditNoteFigures", models::column("notes", &P::notes),
                         models::column("amount", &P::amount), models::column("same_day_notes", &P::same_day_notes),
                         models::column("same_day_amount", &P::same_day_amount),
                         models::column("prior_period_notes", &P::prior_period_notes),
                         models::column("prior_period_amount", &P::prior_period_amount));
}

// What the day's credit notes still to come off its sales gave back.
struct RefundsOffSales {
  std::int64_t notes = 0;
  double amount = 0;
  double tax = 0;
  double round_off = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<RefundsOffSales>) {
  using P = RefundsOffSales;
  return json::record<P>("RefundsOffSales", models::column("notes", &P::notes), models::column("amount", &P::amount),
                         models::column("tax", &P::tax), models::column("round_off", &P::round_off));
}

// The day's orders still open.
struct DayOpenOrders {
  std::int64_t active = 0;
  std::int64_t held = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<DayOpenOrders>) {
  using P = DayOpenOrders;
  return json::record<P>("DayOpenOrders", models::column("active", &P::active), models::column("held", &P::held));
}

// What the day's settled orders came to.
struct DaySettledSums {
  double gross = 0, subtotal = 0, service_charge = 0, packaging_charge = 0, discount = 0, manual_discount = 0,
         offer_discount = 0, tax = 0, cgst = 0, sgst = 0, vat = 0, round_off = 0, food_subtotal = 0,
         liquor_subtotal = 0, loyalty_redemption = 0, gst_taxable = 0, vat_taxable = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<DaySettledSums>) {
  using P = DaySettledSums;
  using models::column;
  return json::record<P>(
      "DaySettledSums", column("gross", &P::gross), column("subtotal", &P::subtotal),
      column("service_charge", &P::service_charge), column("packaging_charge", &P::packaging_charge),
      column("discount", &P::discount), column("manual_discount", &P::manual_discount),
      column("offer_discount", &P::offer_discount), column("tax", &P::tax), column("cgst", &P::cgst),
      column("sgst", &P::sgst), column("vat", &P::vat), column("round_off", &P::round_off),
      column("food_subtotal", &P::food_subtotal), column("liquor_subtotal", &P::liquor_subtotal),
      column("loyalty_redemption", &P::loyalty_redemption), column("gst_taxable", &P::gst_taxable),
      column("vat_taxable", &P::vat_taxable));
}

// The settled orders' tax split between direct and aggregator orders, and
// the aggregator orders that carried none.
struct DayTaxSplit {
  double direct_tax = 0;
  double aggregator_tax = 0;
  std::int64_t exempt_orders = 0;
  double exempt_amount = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<DayTaxSplit>) {
  using P = DayTaxSplit;
  return json::record<P>("DayTaxSplit", models::column("direct_tax", &P::direct_tax),
                         models::column("aggregator_tax", &P::aggregator_tax),
                         models::column("exempt_orders", &P::exempt_orders),
                         models::column("exempt_amount", &P::exempt_amount));
}

}  // namespace tavolyn::day_end
