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

// Absent, null or empty `orderType` means every order type.
struct SalesReportArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  std::optional<std::string> order_type;
  static constexpr auto kParams =
      std::tuple{param("token", &SalesReportArgs::token), param("startDate", &SalesReportArgs::start_date),
                 param("endDate", &SalesReportArgs::end_date), param("orderType", &SalesReportArgs::order_type)};
};

// Absent or null `section` takes every table; a text, even the empty one,
// only its section's.
struct TableReportArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  std::optional<std::string> section;
  static constexpr auto kParams =
      std::tuple{param("token", &TableReportArgs::token), param("startDate", &TableReportArgs::start_date),
                 param("endDate", &TableReportArgs::end_date), param("section", &TableReportArgs::section)};
};

// Absent or empty `categoryId` and `searchQuery` filter nothing; `limit`
// absent is 20, else 1 to 500.
struct ItemSalesReportArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  std::optional<std::string> category_id;
  std::optional<std::int32_t> limit;
  std::optional<std::string> search_query;
  std::optional<std::string> sort_by;
  std::optional<std::string> sort_order;
  static constexpr auto kParams = std::tuple{
      param("token", &ItemSalesReportArgs::token),          param("startDate", &ItemSalesReportArgs::start_date),
      param("endDate", &ItemSalesReportArgs::end_date),     param("categoryId", &ItemSalesReportArgs::category_id),
      param("limit", &ItemSalesReportArgs::limit),          param("searchQuery", &ItemSalesReportArgs::search_query),
      param("sortBy", &ItemSalesReportArgs::sort_by),       param("sortOrder", &ItemSalesReportArgs::sort_order)};
};

// `limit` absent is 50, else 1 to 500.
struct ItemProfitabilityArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  std::optional<std::string> category_id;
  std::optional<std::string> sort_by;
  std::optional<std::string> sort_order;
  std::optional<std::int32_t> limit;
  static constexpr auto kParams = std::tuple{
      param("token", &ItemProfitabilityArgs::token),        param("startDate", &ItemProfitabilityArgs::start_date),
      param("endDate", &ItemProfitabilityArgs::end_date),   param("categoryId", &ItemProfitabilityArgs::category_id),
      param("sortBy", &ItemProfitabilityArgs::sort_by),     param("sortOrder", &ItemProfitabilityArgs::sort_order),
      param("limit", &ItemProfitabilityArgs::limit)};
};

// operations reports

}  // namespace tavolyn::commands
