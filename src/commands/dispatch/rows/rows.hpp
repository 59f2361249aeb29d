#pragma once
// The command table's rows, one file per subsystem, so that a feature changes its own
// file and no single unit instantiates every handler.

#include <span>

#include "commands/dispatch/command_table.hpp"

namespace tavolyn::commands::rows {

std::span<const CommandRow> startup();
std::span<const CommandRow> users();
std::span<const CommandRow> menu();
std::span<const CommandRow> orders();
std::span<const CommandRow> cancellations();
std::span<const CommandRow> kots();
std::span<const CommandRow> tables();
std::span<const CommandRow> payments();
std::span<const CommandRow> printing();
std::span<const CommandRow> setup();
std::span<const CommandRow> settings();
std::span<const CommandRow> customers();
std::span<const CommandRow> offers();
std::span<const CommandRow> stock();
std::span<const CommandRow> recipes();
std::span<const CommandRow> purchasing();
std::span<const CommandRow> wastage();
std::span<const CommandRow> bar();
std::span<const CommandRow> bar_transfer();
std::span<const CommandRow> day_end();
std::span<const CommandRow> reports();
std::span<const CommandRow> report_printing();
std::span<const CommandRow> audit();
std::span<const CommandRow> sync();
std::span<const CommandRow> aggregator();

}  // namespace tavolyn::commands::rows
