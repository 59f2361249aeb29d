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
constexpr auto json_record(std::type_identity<DayOrderTotals>) {
  using P = DayOrderTotals;
  return json::record<P>("DayOrderTotals", models::column("orders", &P::orders), models::column("sales", &P::sales));
}

// A shift overlapping the day; an open one ends now.
struct ShiftSpan {
  std::string user_name;
  std::string start_at;
  std::string shift_end;
  double cash_variance = 0;
};
constexpr auto json_record(std::type_identity<ShiftSpan>) {
  using P = ShiftSpan;
  return json::record<P>("ShiftSpan", models::column("user_name", &P::user_name),
                         models::column("start_at", &P::start_at), models::column("shift_end", &P::shift_end),
                         models::column("cash_variance", &P::cash_variance));
}

// Whether a day's Z report is closed, and when.
struct ZReportClosing {
  std::string status;
  std::optional<std::string> closed_at;
};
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
constexpr auto json_record(std::type_identity<ZReportToAmend>) {
  using P = ZReportToAmend;
  return json::record<P>("ZReportToAmend", models::column("id", &P::id),
                         models::column("expected_cash", &P::expected_cash),
                         models::column("declared_cash", &P::declared_cash), models::column("status", &P::status));
}

}  // namespace tavolyn::day_end
