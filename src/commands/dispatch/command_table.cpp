#include "commands/dispatch/command_table.hpp"

#include <algorithm>
#include <vector>

#include "commands/dispatch/rows/rows.hpp"

namespace tavolyn::commands {
namespace {

// Every command the front end can call, grouped by the subsystem that owns
// its work, each group in its own file under rows/. A command whose body is
// not built yet reads its arguments and answers that it is not available;
// each feature replaces its rows' not_built<...> with command<Args, &body>(...).
constexpr std::span<const CommandRow> (*kGroups[])() = {
    &rows::startup,
    &rows::users,
    &rows::menu,
    &rows::orders,
    &rows::cancellations,
    &rows::kots,
    &rows::tables,
    &rows::payments,
    &rows::printing,
    &rows::setup,
    &rows::settings,
    &rows::customers,
    &rows::offers,
    &rows::stock,
    &rows::recipes,
    &rows::purchasing,
    &rows::wastage,
    &rows::bar,
    &rows::bar_transfer,
    &rows::day_end,
    &rows::reports,
    &rows::report_printing,
    &rows::audit,
    &rows::sync,
    &rows::aggregator,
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
