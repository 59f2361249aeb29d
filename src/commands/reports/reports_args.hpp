#pragma once
// Argument records of the sales, tax, item and operations report commands,
// and the parameters of those commands. Each record is declared once; its
// object and array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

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

// Absent or null `limit`: 10 orders.
struct RecentOrdersArgs {
  std::string token;
  std::optional<std::int32_t> limit;
  static constexpr auto kParams =
      std::tuple{param("token", &RecentOrdersArgs::token), param("limit", &RecentOrdersArgs::limit)};
};

// Absent or null `waiterId`: every waiter.
struct WaiterSalesArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  std::optional<std::string> waiter_id;
  static constexpr auto kParams =
      std::tuple{param("token", &WaiterSalesArgs::token), param("startDate", &WaiterSalesArgs::start_date),
                 param("endDate", &WaiterSalesArgs::end_date), param("waiterId", &WaiterSalesArgs::waiter_id)};
};

// Absent or null `staffId`: every staff member.
struct WaiterPerformanceArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  std::optional<std::string> staff_id;
  static constexpr auto kParams = std::tuple{
      param("token", &WaiterPerformanceArgs::token), param("startDate", &WaiterPerformanceArgs::start_date),
      param("endDate", &WaiterPerformanceArgs::end_date), param("staffId", &WaiterPerformanceArgs::staff_id)};
};

// Absent or null `station`: every station; a text is compared exactly.
struct KotTimingArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  std::optional<std::string> station;
  static constexpr auto kParams =
      std::tuple{param("token", &KotTimingArgs::token), param("startDate", &KotTimingArgs::start_date),
                 param("endDate", &KotTimingArgs::end_date), param("station", &KotTimingArgs::station)};
};

// Absent, null or empty `platform`: every platform.
struct AggregatorReportArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  std::optional<std::string> platform;
  static constexpr auto kParams =
      std::tuple{param("token", &AggregatorReportArgs::token), param("startDate", &AggregatorReportArgs::start_date),
                 param("endDate", &AggregatorReportArgs::end_date), param("platform", &AggregatorReportArgs::platform)};
};

// Absent or null `actionFilter`: every authorization action; `limit` 500.
struct AuthorizationLogArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  std::optional<std::string> action_filter;
  std::optional<std::int32_t> limit;
  static constexpr auto kParams = std::tuple{
      param("token", &AuthorizationLogArgs::token), param("startDate", &AuthorizationLogArgs::start_date),
      param("endDate", &AuthorizationLogArgs::end_date), param("actionFilter", &AuthorizationLogArgs::action_filter),
      param("limit", &AuthorizationLogArgs::limit)};
};

// A finished report file: the folder to write into, the file's name and its
// bytes (a JSON array of byte values).
struct SaveExportFileArgs {
  std::string token;
  std::string folder_path;
  std::string filename;
  std::vector<std::uint8_t> data;
  static constexpr auto kParams =
      std::tuple{param("token", &SaveExportFileArgs::token), param("folderPath", &SaveExportFileArgs::folder_path),
                 param("filename", &SaveExportFileArgs::filename), param("data", &SaveExportFileArgs::data)};
};

// The food cost reports over an inclusive range of business dates.
struct GetFoodCostReportArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  std::optional<double> target_percentage;
  std::optional<std::string> cost_mode;
  static constexpr auto kParams = std::tuple{
      param("token", &GetFoodCostReportArgs::token), param("startDate", &GetFoodCostReportArgs::start_date),
      param("endDate", &GetFoodCostReportArgs::end_date),
      param("targetPercentage", &GetFoodCostReportArgs::target_percentage),
      param("costMode", &GetFoodCostReportArgs::cost_mode)};
};

struct GetFoodCostByCategoryReportArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  std::optional<std::string> cost_mode;
  static constexpr auto kParams = std::tuple{param("token", &GetFoodCostByCategoryReportArgs::token),
                                             param("startDate", &GetFoodCostByCategoryReportArgs::start_date),
                                             param("endDate", &GetFoodCostByCategoryReportArgs::end_date),
                                             param("costMode", &GetFoodCostByCategoryReportArgs::cost_mode)};
};

}  // namespace tavolyn::commands
