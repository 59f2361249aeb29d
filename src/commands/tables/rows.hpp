#pragma once
// The rows of tables in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/tables/commands.hpp"
#include "commands/tables/tables_args.hpp"

namespace tavolyn::tables {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 12 Tables, reservations and wait-list
      command<CreateTableArgs, &create_table_command>("create_table", 12, Mode::sync, needs("table:manage")),
      command<TokenIdArgs, &delete_table_command>("delete_table", 12, Mode::sync, needs("table:manage")),
      read_command<TokenArgs, &get_sections_command>("get_sections", 12, Mode::sync),
      read_command<TokenIdArgs, &get_table_command>("get_table", 12, Mode::sync),
      read_command<GetTableByNumberArgs, &get_table_by_number_command>("get_table_by_number", 12, Mode::sync),
      command<GetTableOperationsAuditArgs, &get_table_operations_audit_command>("get_table_operations_audit", 12, Mode::sync),
      read_command<GetTablesArgs, &get_tables_command>("get_tables", 12, Mode::sync),
      command<MergeTablesArgs, &merge_tables_command>("merge_tables", 12, Mode::sync, needs("table:merge")),
      command<SplitTableArgs, &split_table_command>("split_table", 12, Mode::task, needs("table:split")),
      command<TakeOverTableArgs, &take_over_table_command>("take_over_table", 12, Mode::task),
      command<TransferTableArgs, &transfer_table_command>("transfer_table", 12, Mode::task, needs("table:transfer")),
      command<UpdateCoversArgs, &update_covers_command>("update_covers", 12, Mode::task, needs("table:update_status")),
      command<UpdateTableArgs, &update_table_command>("update_table", 12, Mode::sync, needs("table:manage")),
      command<UpdateTableNotesArgs, &update_table_notes_command>("update_table_notes", 12, Mode::task, needs("table:update_status")),
      command<UpdateTableStatusArgs, &update_table_status_command>("update_table_status", 12, Mode::task, needs("table:update_status")),
  };
}();

}  // namespace tavolyn::tables
