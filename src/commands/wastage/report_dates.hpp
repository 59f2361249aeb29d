#pragma once
// The date check every inventory report runs on its range before it takes
// the lock or looks at the session.

#include <string_view>

#include "common/result.hpp"

namespace tavolyn::wastage {

// A text of exactly 10 bytes holding exactly two '-'. Nothing else is
// checked (not where the hyphens stand, not the digits, not the calendar):
// the reports compare their dates as text, whatever they hold.
// Otherwise "Invalid date format. Use YYYY-MM-DD".
Status validate_date_format(std::string_view date);

}  // namespace tavolyn::wastage
