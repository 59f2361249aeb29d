#include "commands/dispatch/command_table.hpp"

#include <algorithm>
#include <vector>

#include "commands/aggregator/commands.hpp"
#include "commands/audit/commands.hpp"
#include "commands/auth/commands.hpp"
#include "commands/backups/commands.hpp"
#include "commands/bar/commands.hpp"
#include "commands/bar_transfer/commands.hpp"
#include "commands/cancellations/commands.hpp"
#include "commands/coupons/commands.hpp"
#include "commands/credit/commands.hpp"
#include "commands/customers/commands.hpp"
#include "commands/data_retention/commands.hpp"
#include "commands/day_end/commands.hpp"
#include "commands/discounts/commands.hpp"
#include "commands/dispatch/rows/rows.hpp"
#include "commands/kds/commands.hpp"
#include "commands/kots/commands.hpp"
#include "commands/loyalty/commands.hpp"
#include "commands/menu/commands.hpp"
#include "commands/offers/commands.hpp"
#include "commands/orders/commands.hpp"
#include "commands/payments/commands.hpp"
#include "commands/platform_orders/commands.hpp"
#include "commands/printing/commands.hpp"
#include "commands/purchasing/commands.hpp"
#include "commands/rbac/commands.hpp"
#include "commands/reports/export_file.hpp"
#include "commands/reports/food_cost_commands.hpp"
#include "commands/reports/operations_commands.hpp"
#include "commands/reports/sales_commands.hpp"
#include "commands/recipes/commands.hpp"
#include "commands/report_printing/commands.hpp"
#include "commands/reservations/commands.hpp"
#include "commands/settings/commands.hpp"
#include "commands/setup/commands.hpp"
#include "commands/special_instructions/commands.hpp"
#include "commands/stations/commands.hpp"
#include "commands/stock/commands.hpp"
#include "commands/sync/commands.hpp"
#include "commands/tables/commands.hpp"
#include "commands/users/commands.hpp"
#include "commands/waitlist/commands.hpp"
#include "commands/wastage/commands.hpp"

namespace tavolyn::commands {
namespace {

// Every command the front end can call: each family's rows (its rows.hpp),
// and the rows of the areas that have no family yet (rows/). A command whose
// body is not built yet reads its arguments and answers that it is not
// available; each family replaces its rows' not_built<...> with
// command<Args, &body>(...).
constexpr std::span<const CommandRow> (*kGroups[])() = {
    &aggregator::command_rows,
    &audit::command_rows,
    &auth::command_rows,
    &backups::command_rows,
    &bar::command_rows,
    &bar_transfer::command_rows,
    &cancellations::command_rows,
    &coupons::command_rows,
    &credit::command_rows,
    &customers::command_rows,
    &data_retention::command_rows,
    &day_end::command_rows,
    &discounts::command_rows,
    &kds::command_rows,
    &kots::command_rows,
    &loyalty::command_rows,
    &menu::command_rows,
    &offers::command_rows,
    &orders::command_rows,
    &payments::command_rows,
    &platform_orders::command_rows,
    &print_commands::command_rows,
    &purchasing::command_rows,
    &rbac::command_rows,
    &reports::sales_command_rows,
    &reports::export_command_rows,
    &reports::operations_command_rows,
    &reports::food_cost_command_rows,
    &recipes::command_rows,
    &report_printing::command_rows,
    &reservations::command_rows,
    &settings::command_rows,
    &setup::command_rows,
    &special_instructions::command_rows,
    &stations::command_rows,
    &stock::command_rows,
    &sync_commands::command_rows,
    &tables::command_rows,
    &users::command_rows,
    &waitlist::command_rows,
    &wastage::command_rows,
    &rows::startup,
};

// The rows ordered by name length, then by bytes: a lookup compares the
// length first and only then the bytes of names of that length.
struct Index {
  std::vector<const CommandRow*> by_length;
  std::vector<CommandRow> by_name;
};

bool length_then_bytes(std::string_view a, std::string_view b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

const Index& index() {
  static const Index built = [] {
    Index i;
    for (auto group : kGroups) {
      for (const CommandRow& row : group()) {
        i.by_length.push_back(&row);
        i.by_name.push_back(row);
      }
    }
    std::sort(i.by_length.begin(), i.by_length.end(),
              [](const CommandRow* a, const CommandRow* b) { return length_then_bytes(a->name, b->name); });
    std::sort(i.by_name.begin(), i.by_name.end(),
              [](const CommandRow& a, const CommandRow& b) { return a.name < b.name; });
    return i;
  }();
  return built;
}

}  // namespace

std::span<const CommandRow> command_table() { return index().by_name; }

const CommandRow* find_command(std::string_view name) {
  const auto& rows = index().by_length;
  auto it = std::lower_bound(rows.begin(), rows.end(), name, [](const CommandRow* row, std::string_view n) {
    return length_then_bytes(row->name, n);
  });
  if (it == rows.end() || (*it)->name != name) return nullptr;
  return *it;
}

}  // namespace tavolyn::commands
