#include "commands/dispatch/command_table.hpp"

#include <algorithm>
#include <vector>

#include "commands/dispatch/rows/rows.hpp"

// Each family's rows, as its commands.hpp declares them. Declared here again
// rather than included: the families' headers bring every argument and
// result record of the program with them, which made this one unit the
// longest and largest of the build (a minute and 3.6 GB) for the sake of
// forty-odd functions that take nothing and return a span.
namespace tavolyn {
namespace aggregator {
std::span<const commands::CommandRow> command_rows();
}
namespace audit {
std::span<const commands::CommandRow> command_rows();
}
namespace auth {
std::span<const commands::CommandRow> command_rows();
}
namespace backups {
std::span<const commands::CommandRow> command_rows();
}
namespace bar {
std::span<const commands::CommandRow> command_rows();
}
namespace bar_transfer {
std::span<const commands::CommandRow> command_rows();
}
namespace cancellations {
std::span<const commands::CommandRow> command_rows();
}
namespace coupons {
std::span<const commands::CommandRow> command_rows();
}
namespace credit {
std::span<const commands::CommandRow> command_rows();
}
namespace customers {
std::span<const commands::CommandRow> command_rows();
}
namespace data_retention {
std::span<const commands::CommandRow> command_rows();
}
namespace day_end {
std::span<const commands::CommandRow> command_rows();
}
namespace discounts {
std::span<const commands::CommandRow> command_rows();
}
namespace kds {
std::span<const commands::CommandRow> command_rows();
}
namespace kots {
std::span<const commands::CommandRow> command_rows();
}
namespace loyalty {
std::span<const commands::CommandRow> command_rows();
}
namespace menu {
std::span<const commands::CommandRow> command_rows();
}
namespace offers {
std::span<const commands::CommandRow> command_rows();
}
namespace orders {
std::span<const commands::CommandRow> command_rows();
}
namespace payments {
std::span<const commands::CommandRow> command_rows();
}
namespace platform_orders {
std::span<const commands::CommandRow> command_rows();
}
namespace print_commands {
std::span<const commands::CommandRow> command_rows();
}
namespace purchasing {
std::span<const commands::CommandRow> command_rows();
}
namespace rbac {
std::span<const commands::CommandRow> command_rows();
}
namespace recipes {
std::span<const commands::CommandRow> command_rows();
}
namespace report_printing {
std::span<const commands::CommandRow> command_rows();
}
namespace reservations {
std::span<const commands::CommandRow> command_rows();
}
namespace settings {
std::span<const commands::CommandRow> command_rows();
}
namespace setup {
std::span<const commands::CommandRow> command_rows();
}
namespace special_instructions {
std::span<const commands::CommandRow> command_rows();
}
namespace stations {
std::span<const commands::CommandRow> command_rows();
}
namespace stock {
std::span<const commands::CommandRow> command_rows();
}
namespace sync_commands {
std::span<const commands::CommandRow> command_rows();
}
namespace tables {
std::span<const commands::CommandRow> command_rows();
}
namespace users {
std::span<const commands::CommandRow> command_rows();
}
namespace waitlist {
std::span<const commands::CommandRow> command_rows();
}
namespace wastage {
std::span<const commands::CommandRow> command_rows();
}
namespace reports {
std::span<const commands::CommandRow> sales_command_rows();
std::span<const commands::CommandRow> export_command_rows();
std::span<const commands::CommandRow> operations_command_rows();
std::span<const commands::CommandRow> food_cost_command_rows();
}  // namespace reports
}  // namespace tavolyn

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
