#pragma once
// The serial number of an order's tax invoice.
//
// Order numbers run per terminal and business day ("T1-001" is the first
// order of every day on T1), which is what the screens and the kitchen call
// an order by. A tax invoice's serial must be unique within the financial
// year and at most 16 characters long, so the bill and the returns number it
// with its business date between the terminal and the day's count:
//
//   serial  = series date "-" count      e.g. "T1-270102-001"
//   series  = the order number up to its count, "T1-"
//   date    = the business date as YYMMDD
//   count   = the order number's trailing digits as a number, at least three
//             digits wide, so that a day's serials sort in their order
//
// An order number without trailing digits, or an order without a business
// date, keeps its order number as its serial. TAVOLYN_INVOICE_SERIAL gives
// the same text in SQL for an orders row (`o` is the prefix of its columns,
// "o." or ""), and TAVOLYN_INVOICE_SERIES the series, by which the returns
// group their documents.

#include <cstdio>
#include <string>
#include <string_view>

namespace tavolyn::models {

// The order number up to its trailing digits ("T1-" of "T1-001").
inline std::string_view invoice_series(std::string_view order_number) {
  std::size_t end = order_number.size();
  while (end > 0 && order_number[end - 1] >= '0' && order_number[end - 1] <= '9') --end;
  return order_number.substr(0, end);
}

inline std::string invoice_serial(std::string_view order_number, std::string_view business_date) {
  const std::string_view series = invoice_series(order_number);
  const std::string_view digits = order_number.substr(series.size());
  if (digits.empty() || digits.size() > 9 || business_date.size() != 10) return std::string(order_number);
  long count = 0;
  for (char c : digits) count = count * 10 + (c - '0');
  char tail[16];
  std::snprintf(tail, sizeof tail, "-%03ld", count);
  std::string out(series);
  out.append(business_date.substr(2, 2)).append(business_date.substr(5, 2)).append(business_date.substr(8, 2));
  return out + tail;
}

}  // namespace tavolyn::models

#define TAVOLYN_INVOICE_SERIES(o) "rtrim(" o "order_number, '0123456789')"
#define TAVOLYN_INVOICE_SERIAL(o)                                                                              \
  "(CASE WHEN length(" TAVOLYN_INVOICE_SERIES(o) ") = length(" o "order_number) OR length(" o                  \
  "order_number) - length(" TAVOLYN_INVOICE_SERIES(o) ") > 9 OR " o "business_date IS NULL OR length(" o        \
  "business_date) <> 10 THEN " o "order_number ELSE " TAVOLYN_INVOICE_SERIES(o) " || substr(" o                 \
  "business_date, 3, 2) || substr(" o "business_date, 6, 2) || substr(" o "business_date, 9, 2) || "           \
  "printf('-%03d', CAST(substr(" o "order_number, length(" TAVOLYN_INVOICE_SERIES(o) ") + 1) AS INTEGER)) END)"
