/*
 * Accepts or rejects a date text by length and hyphen count: "--20240101" passes, "2024-1-1" (8
 * bytes) fails.
 */
#include "commands/wastage/report_dates.hpp"

#include <algorithm>
#include <string>

namespace tavolyn::wastage {

Status validate_date_format(std::string_view date) {
  if (date.size() != 10 || std::count(date.begin(), date.end(), '-') != 2) {
    return err(std::string("Invalid date format. Use YYYY-MM-DD"));
  }
  return {};
}

}  // namespace tavolyn::wastage
