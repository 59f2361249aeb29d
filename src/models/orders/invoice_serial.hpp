#pragma once
// The serial number and the date of an order's tax invoice.
//
// Order numbers run per terminal and business day ("T1-001" is the first
// order of every day on T1), which is what the screens and the kitchen call
// an order by. A tax invoice is dated the day it is issued and its serial
// must be unique within the financial year and at most 16 characters long,
// so an order's invoice is numbered and dated once, when the order is
// opened, and both are stored with it (`invoice_serial`, `invoice_date`):
//
//   serial  = series date "-" count      e.g. "T1-270331-018"
//   series  = the order number up to its count, "T1-"
//   date    = the invoice's date as YYMMDD: the local calendar date at the
//             moment the order was opened
//   count   = the terminal's invoices of that date so far, one more, at least
//             three digits wide, so that a day's serials sort in their order
//
// The invoice's date is the calendar date even where the business date is
// another (a sale rung up after the day's Z was closed, or after midnight
// before the business day's start hour): the Z of the business date counts
// the sale, the return of the invoice's month files it. On the usual day the
// two agree and the count is the order number's.
//
// A stored serial is never numbered again, whatever later happens to its
// order's business date. Orders from before serials were stored, and those a
// terminal of an older release sends, have none: their serial is the one
// their bills printed, made from the order number and the business date
// (invoice_serial below), and their date the business date.
// TAVOLYN_INVOICE_SERIAL and TAVOLYN_INVOICE_DATE give both in SQL for an
// orders row (`o` is the prefix of its columns, "o." or ""), and
// TAVOLYN_INVOICE_SERIES the series, by which the returns group their
// documents.

#include <cstdio>
#include <string>
#include <string_view>

#include "common/time.hpp"
#include "db/business_date.hpp"
#include "db/invoice_serials.hpp"

namespace tavolyn::models {

// The order number up to its trailing digits ("T1-" of "T1-001").
inline std::string_view invoice_series(std::string_view order_number) {
  std::size_t end = order_number.size();
  while (end > 0 && order_number[end - 1] >= '0' && order_number[end - 1] <= '9') --end;
  return order_number.substr(0, end);
}

// The date an invoice issued at `now` bears: the local calendar date.
inline std::string invoice_date_at(SystemTime now) { return db::business_date_at(now, 0); }

// What every serial of `series` dated `date` ("YYYY-MM-DD") starts with,
// "T1-270331-"; empty when the date is not in that form.
inline std::string invoice_serial_prefix(std::string_view series, std::string_view date) {
  if (date.size() != 10) return {};
  std::string out(series);
  out.append(date.substr(2, 2)).append(date.substr(5, 2)).append(date.substr(8, 2));
  return out + "-";
}

// The serial of an order without a stored one: its order number with the
// business date between the terminal and the count, as its bill printed it.
inline std::string invoice_serial(std::string_view order_number, std::string_view business_date) {
  const std::string_view series = invoice_series(order_number);
  const std::string_view digits = order_number.substr(series.size());
  if (digits.empty() || digits.size() > 9 || business_date.size() != 10) return std::string(order_number);
  long count = 0;
  for (char c : digits) count = count * 10 + (c - '0');
  char tail[16];
  std::snprintf(tail, sizeof tail, "%03ld", count);
  return invoice_serial_prefix(series, business_date) + tail;
}

}  // namespace tavolyn::models
