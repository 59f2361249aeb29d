#pragma once
// Argument records of the sales, tax, item and operations report commands,
// and the parameters of those commands. Each record is declared once; its
// object and array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "commands/kit/params.hpp"

namespace tavolyn::commands {

// A report over an inclusive range of business dates "YYYY-MM-DD".
struct ReportRangeArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  static constexpr auto kParams = std::tuple{param("token", &ReportRangeArgs::token),
                                             param("startDate", &ReportRangeArgs::start_date),
                                             param("endDate", &ReportRangeArgs::end_date)};
};

// operations reports

// Absent or null `limit`: 10 orders.
struct RecentOrdersArgs {
  std::string token;
  std::optional<std::int32_t> limit;
  static constexpr auto kParams =
      std::tuple{param("token", &RecentOrdersArgs::token), param("limit", &RecentOrdersArgs::limit)};
};

}  // namespace tavolyn::commands
