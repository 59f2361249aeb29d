#pragma once
// The rows of the food cost reports in the command table: each command's
// name, the subsystem that owns it, how it runs and the permission it needs.

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/reports/food_cost_commands.hpp"

namespace tavolyn::reports {

inline constexpr auto kFoodCostRows = [] {
  using namespace commands;
  return std::array{
      // 25 Food wastage and inventory reports
      read_command<GetFoodCostByCategoryReportArgs, &get_food_cost_by_category_report_command>("get_food_cost_by_category_report", 25, Mode::sync, needs("report:view")),
      read_command<GetFoodCostReportArgs, &get_food_cost_report_command>("get_food_cost_report", 25, Mode::sync, needs("report:inventory")),
  };
}();

}  // namespace tavolyn::reports
