#pragma once
// The cash that should be in one terminal's drawer over a run of business
// dates, and what it is made of. The Z report, the cash summary and the cash
// drawer report all take their cash figures from here, so the drawer the
// cashier counts, the Z that closes the day and the reports agree.
//
// Runs on the caller's locked connection and only reads. A figure whose
// query fails counts 0.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "records/money.hpp"

namespace tavolyn::day_end {

struct DrawerCash {
  // Over the cash payments that count (compute_drawer_cash): their amounts,
  // the cash the guests handed over (the amount where none was recorded) and
  // the change.
  double cash_sales = 0;
  double cash_received = 0;
  double change_given = 0;
  // Cash refunds, each on the business date and terminal of its credit note
  // (a refund without a note on its order's date, at the terminal that paid
  // it back).
  double cash_refunds = 0;
  // Each date's first shift's opening float, summed over the dates. On a
  // first date that no shift opened in but one still open from before ran
  // into (a day may close with a shift open), what that drawer held at the
  // previous day's close instead (cash_carried_into).
  double opening_cash = 0;
  // That first date was held by a shift opened before it.
  bool shift_carried_in = false;
  double cash_in = 0;
  double cash_out = 0;
  // What crossed the drawer on each date before its first shift opened
  // (cash sales less change, less cash refunds, plus cash in, less cash
  // out, all as counted above): the opening count of that shift already
  // holds it, so the drawer expects it once, in the float. Sales taken
  // before any count are still the day's sales.
  double before_first_shift = 0;

  // What the sales left in the drawer once the change went back. Each is
  // whole paise, as its parts are.
  double net_cash_sales() const { return commands::whole_paise(cash_received - change_given); }
  // What the sales left after the refunds took theirs out again.
  double net_cash() const { return commands::whole_paise(net_cash_sales() - cash_refunds); }
  double expected_cash() const {
    return commands::whole_paise(opening_cash + net_cash() + cash_in - cash_out - before_first_shift);
  }
};

// One payment method over a run of business dates: what was taken by it
// (payments of sales, and those a refund gave back, on their orders' dates)
// and what was paid back by it (refunds dated as the drawer dates a cash
// refund). The Z, the day end and the sales reports show each method so, and
// the nets add up to what the day kept. A payment belongs to the terminal
// that took it, whichever terminal's order it paid (one stored before
// payments named their till, to its order's), and a refund to the terminal
// that paid it back: so one terminal's are the money its own drawer holds.
struct MethodMoney {
  std::string method;
  std::int64_t payments = 0;
  double taken = 0;
  double refunded = 0;
  // What the guests handed over for those taken (the amount where none was
  // recorded) and the change given back: the drawer's make-up of its cash.
  double received = 0;
  double change = 0;
  double net() const { return commands::whole_paise(taken - refunded); }
};

// By method in byte order; one terminal's, or every terminal's when
// `terminal` is empty. A failed query gives none.
std::vector<MethodMoney> money_by_method(db::Connection& conn, std::string_view start_date,
                                         std::string_view end_date, std::optional<std::string_view> terminal);

// As a Z stores them: a compact JSON object from each method, in byte order,
// to what it took, or to what it paid back, leaving out the methods where
// that is 0 (so the refunds' object names only methods refunded); a
// non-finite amount is null.
std::string taken_by_method(const std::vector<MethodMoney>& methods);
std::string refunded_by_method(const std::vector<MethodMoney>& methods);

// The drawer of `terminal` from `start_date` to `end_date` ("YYYY-MM-DD",
// both included): its cash as money_by_method counts it (a cash payment
// counts when it is completed on a completed or paid order, and also when a
// completed refund cancelled it: that cash did come in, and the refund is
// what took it out again, otherwise a void would come off the drawer twice),
// with the terminal's floats and cash entries.
DrawerCash compute_drawer_cash(db::Connection& conn, std::string_view start_date, std::string_view end_date,
                               std::string_view terminal);
// The same from `methods`, money_by_method of the same run and terminal
// already read, so that a caller that shows both reads the payments once.
DrawerCash drawer_cash_of(db::Connection& conn, std::string_view start_date, std::string_view end_date,
                          std::string_view terminal, const std::vector<MethodMoney>& methods);

// What the drawer of `terminal` held as the business day `date` began, when
// no shift opened in the day and a shift opened before it was still open at
// its start: the drawer's expected cash from the last day a shift was opened
// in to the day before (compute_drawer_cash of that run: the float counted
// then and every rupee that crossed the drawer since). None when a shift
// opened in the day, whose count is the day's opening, or when no shift ran
// into it. Only reads.
std::optional<double> cash_carried_into(db::Connection& conn, std::string_view date, std::string_view terminal);

// The refunds alone, as money_by_method counts them (methods without any
// left out), for reports whose takings come from kept figures.
std::vector<MethodMoney> refunds_by_method(db::Connection& conn, std::string_view start_date,
                                           std::string_view end_date, std::optional<std::string> order_type);

}  // namespace tavolyn::day_end
