#pragma once
// Shifts, cash entries and cash declarations. `Shift` and `CashEntry` are the
// command forms (only written); `SyncShift`, `SyncCashEntry` and
// `SyncCashDeclaration` are the rows of full sync. The two forms of one table
// differ: `SyncShift.updatedAt` and `SyncShift.businessDate` are nullable; `SyncCashEntry` puts a nullable
// `businessDate` before `createdAt`.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "json/json.hpp"

namespace tavolyn::models {

struct Shift {
  std::string id;
  std::string user_id;
  std::string user_name;
  std::string start_at;
  std::optional<std::string> end_at;  // null while open, like the three cash figures
  double opening_cash = 0;
  std::optional<double> closing_cash;
  std::optional<double> expected_cash;
  std::optional<double> cash_variance;
  std::string status;  // "open" or "closed"
  std::optional<std::string> notes;
  std::optional<std::string> terminal_id;
  std::string created_at;
  std::string updated_at;
  // The business day open when the shift began, whose Z counts its float.
  std::string business_date;
};

template <class = void>
constexpr auto json_record(std::type_identity<Shift>) {
  using namespace tavolyn::json;
  using S = Shift;
  return record<S>("Shift", field("id", &S::id).column("id"), field("userId", &S::user_id).column("user_id"),
                   field("userName", &S::user_name).column("user_name"),
                   field("startAt", &S::start_at).column("start_at"), field("endAt", &S::end_at).column("end_at"),
                   field("openingCash", &S::opening_cash).column("opening_cash"),
                   field("closingCash", &S::closing_cash).column("closing_cash"),
                   field("expectedCash", &S::expected_cash).column("expected_cash"),
                   field("cashVariance", &S::cash_variance).column("cash_variance"),
                   field("status", &S::status).column("status"), field("notes", &S::notes).column("notes"),
                   field("terminalId", &S::terminal_id).column("terminal_id"),
                   field("createdAt", &S::created_at).column("created_at"),
                   field("updatedAt", &S::updated_at).column("updated_at"),
                   field("businessDate", &S::business_date).column("business_date"));
}

struct SyncShift {
  std::string id;
  std::string user_id;
  std::string user_name;
  std::string start_at;
  std::optional<std::string> end_at;
  double opening_cash = 0;
  std::optional<double> closing_cash;
  std::optional<double> expected_cash;
  std::optional<double> cash_variance;
  std::string status;
  std::optional<std::string> notes;
  std::optional<std::string> terminal_id;
  std::string created_at;
  std::optional<std::string> updated_at;
  // Absent from a terminal of an earlier release: the receiver places the
  // shift by its start (db::fill_shift_business_dates).
  std::optional<std::string> business_date;
  // The figures it closed with (ShiftFigures as JSON text), which its slip
  // and summary keep; absent while open and from a terminal that kept none.
  std::optional<std::string> closed_figures{};
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncShift>) {
  using namespace tavolyn::json;
  using S = SyncShift;
  return record<S>("SyncShift", field("id", &S::id).column("id"), field("userId", &S::user_id).column("user_id"),
                   field("userName", &S::user_name).column("user_name"),
                   field("startAt", &S::start_at).column("start_at"), field("endAt", &S::end_at).column("end_at"),
                   field("openingCash", &S::opening_cash).column("opening_cash"),
                   field("closingCash", &S::closing_cash).column("closing_cash"),
                   field("expectedCash", &S::expected_cash).column("expected_cash"),
                   field("cashVariance", &S::cash_variance).column("cash_variance"),
                   field("status", &S::status).column("status"), field("notes", &S::notes).column("notes"),
                   field("terminalId", &S::terminal_id).column("terminal_id"),
                   field("createdAt", &S::created_at).column("created_at"),
                   field("updatedAt", &S::updated_at).column("updated_at"),
                   field("businessDate", &S::business_date).column("business_date"),
                   field("closedFigures", &S::closed_figures).column("closed_figures").skip_if_absent().defaults_to_empty());
}

// The result of `get_shift_summary`.
struct ShiftSummary {
  Shift shift;
  std::int32_t total_orders = 0;
  double total_sales = 0;
  double cash_sales = 0;
  double card_sales = 0;
  double upi_sales = 0;
  double other_sales = 0;
  double discount_total = 0;
  double refund_total = 0;
  double cash_in_total = 0;
  double cash_out_total = 0;
  double cash_refund_total = 0;
  // Every method as the drawer took it and as its refunds paid back by it,
  // so that each is read beside its own refunds (the close's slip prints them so).
  std::map<std::string, double> taken_by_method;
  std::map<std::string, double> refunded_by_method;
};

template <class = void>
constexpr auto json_record(std::type_identity<ShiftSummary>) {
  using namespace tavolyn::json;
  using S = ShiftSummary;
  return record<S>("ShiftSummary", field("shift", &S::shift), field("totalOrders", &S::total_orders),
                   field("totalSales", &S::total_sales), field("cashSales", &S::cash_sales),
                   field("cardSales", &S::card_sales), field("upiSales", &S::upi_sales),
                   field("otherSales", &S::other_sales), field("discountTotal", &S::discount_total),
                   field("refundTotal", &S::refund_total), field("cashInTotal", &S::cash_in_total),
                   field("cashOutTotal", &S::cash_out_total), field("cashRefundTotal", &S::cash_refund_total),
                   field("takenByMethod", &S::taken_by_method), field("refundedByMethod", &S::refunded_by_method));
}

// What one shift's orders came to: all of the shift's, the settled ones,
// the cancelled ones; the settled ones' sales (grand totals), their bill
// and offer discounts, and as the Z counts a day's, their gross (lines'
// discounts put back), all discounts and tax. Read by column, kept as JSON.
struct ShiftOrderFigures {
  std::int32_t total_orders = 0;
  std::int32_t completed_orders = 0;
  std::int32_t cancelled_orders = 0;
  double total_sales = 0;
  double discount_total = 0;
  double gross_sales = 0;
  double discounts = 0;
  double tax_collected = 0;
  double cgst = 0;
  double sgst = 0;
  double vat_collected = 0;
  // What points paid of its sales: a payment, not a discount, so that its
  // gross less discounts is its sales once this is off it too.
  double loyalty_redemption = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<ShiftOrderFigures>) {
  using namespace tavolyn::json;
  using F = ShiftOrderFigures;
  return record<F>("ShiftOrderFigures", field("totalOrders", &F::total_orders).column("total_orders"),
                   field("completedOrders", &F::completed_orders).column("completed_orders"),
                   field("cancelledOrders", &F::cancelled_orders).column("cancelled_orders"),
                   field("totalSales", &F::total_sales).column("total_sales"),
                   field("discountTotal", &F::discount_total).column("discount_total"),
                   field("grossSales", &F::gross_sales).column("gross_sales"),
                   field("discounts", &F::discounts).column("discounts"),
                   field("taxCollected", &F::tax_collected).column("tax_collected"),
                   field("cgst", &F::cgst).column("cgst"), field("sgst", &F::sgst).column("sgst"),
                   field("vatCollected", &F::vat_collected).column("vat_collected"),
                   // A shift closed before it was kept holds none.
                   field("loyaltyRedemption", &F::loyalty_redemption).column("loyalty_redemption").defaults_to_empty());
}

// What one shift's drawer and orders came to, as its summary and its slip
// give them: worked out afresh while it is open, kept as it closed after
// (`shifts.closed_figures`, this record as JSON). Money: what it took by
// method, what its refunds paid back (every method), and its drawer's cash:
// taken less change, paid back, put in, taken out.
struct ShiftFigures {
  ShiftOrderFigures orders;
  std::map<std::string, double> taken;
  // What its refunds paid back, by the method each paid back by.
  std::map<std::string, double> refunded;
  double refund_total = 0;
  double cash_taken = 0;
  double cash_refunds = 0;
  double cash_in = 0;
  double cash_out = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<ShiftFigures>) {
  using namespace tavolyn::json;
  using F = ShiftFigures;
  // A shift closed before it was kept by method holds none (shift_figures_as_closed).
  return record<F>("ShiftFigures", field("orders", &F::orders), field("taken", &F::taken).defaults_to_empty(),
                   field("refunded", &F::refunded).defaults_to_empty(),
                   field("refundTotal", &F::refund_total), field("cashTaken", &F::cash_taken),
                   field("cashRefunds", &F::cash_refunds), field("cashIn", &F::cash_in),
                   field("cashOut", &F::cash_out));
}

// The input of `open_shift`.
struct OpenShiftInput {
  double opening_cash = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<OpenShiftInput>) {
  using namespace tavolyn::json;
  return record<OpenShiftInput>("OpenShiftInput", field("openingCash", &OpenShiftInput::opening_cash));
}

struct CashEntry {
  std::string id;
  std::string entry_type;  // "cash_in" or "cash_out"
  double amount = 0;
  std::string reason;
  std::optional<std::string> notes;
  std::string user_id;
  std::string user_name;
  std::optional<std::string> terminal_id;
  std::string created_at;
  std::string business_date;
};

template <class = void>
constexpr auto json_record(std::type_identity<CashEntry>) {
  using namespace tavolyn::json;
  using E = CashEntry;
  return record<E>("CashEntry", field("id", &E::id).column("id"),
                   field("entryType", &E::entry_type).column("entry_type"),
                   field("amount", &E::amount).column("amount"), field("reason", &E::reason).column("reason"),
                   field("notes", &E::notes).column("notes"), field("userId", &E::user_id).column("user_id"),
                   field("userName", &E::user_name).column("user_name"),
                   field("terminalId", &E::terminal_id).column("terminal_id"),
                   field("createdAt", &E::created_at).column("created_at"),
                   field("businessDate", &E::business_date).column("business_date"));
}

struct SyncCashEntry {
  std::string id;
  std::string entry_type;
  double amount = 0;
  std::string reason;
  std::optional<std::string> notes;
  std::string user_id;
  std::string user_name;
  std::optional<std::string> terminal_id;
  std::optional<std::string> business_date;
  std::string created_at;
  // The shift open on its drawer when it was made (records/payments/drawer_shift.hpp).
  std::optional<std::string> drawer_shift_id{};
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncCashEntry>) {
  using namespace tavolyn::json;
  using E = SyncCashEntry;
  return record<E>("SyncCashEntry", field("id", &E::id).column("id"),
                   field("entryType", &E::entry_type).column("entry_type"),
                   field("amount", &E::amount).column("amount"), field("reason", &E::reason).column("reason"),
                   field("notes", &E::notes).column("notes"), field("userId", &E::user_id).column("user_id"),
                   field("userName", &E::user_name).column("user_name"),
                   field("terminalId", &E::terminal_id).column("terminal_id"),
                   field("businessDate", &E::business_date).column("business_date"),
                   field("createdAt", &E::created_at).column("created_at"),
                   field("drawerShiftId", &E::drawer_shift_id).column("drawer_shift_id").skip_if_absent().defaults_to_empty());
}

struct SyncCashDeclaration {
  std::string id;
  std::string declaration_date;
  std::string denominations;  // JSON text from face value to pieces, carried unparsed
  double declared_total = 0;
  double expected_cash = 0;
  double variance = 0;
  std::optional<std::string> notes;
  std::optional<std::string> created_by;
  std::string created_at;
  // The drawer's terminal: each terminal declares its own cash for a date, and
  // the declarations of all terminals travel side by side.
  std::optional<std::string> terminal_id;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncCashDeclaration>) {
  using namespace tavolyn::json;
  using D = SyncCashDeclaration;
  return record<D>("SyncCashDeclaration", field("id", &D::id).column("id"),
                   field("declarationDate", &D::declaration_date).column("declaration_date"),
                   field("denominations", &D::denominations).column("denominations"),
                   field("declaredTotal", &D::declared_total).column("declared_total"),
                   field("expectedCash", &D::expected_cash).column("expected_cash"),
                   field("variance", &D::variance).column("variance"), field("notes", &D::notes).column("notes"),
                   field("createdBy", &D::created_by).column("created_by"),
                   field("createdAt", &D::created_at).column("created_at"),
                   field("terminalId", &D::terminal_id).column("terminal_id"));
}

}  // namespace tavolyn::models
