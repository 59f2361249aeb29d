#pragma once
// The floor's commands as the command table calls them: each is one call of
// a helper of commands/kit/run.hpp, after the input checks that need no session.

#include <span>
#include <vector>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "commands/tables/tables.hpp"
#include "commands/tables/tables_args.hpp"
#include "common/result.hpp"
#include "models/floor/table.hpp"
#include "sync/table_locks.hpp"

namespace tavolyn::tables {

using commands::CommandContext;

Result<std::vector<models::TableStatusView>> get_tables_command(CommandContext& ctx, commands::GetTablesArgs args);
Result<models::TableStatusView> get_table_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<models::TableStatusView> get_table_by_number_command(CommandContext& ctx, commands::GetTableByNumberArgs args);
Result<std::vector<SectionSummary>> get_sections_command(CommandContext& ctx, commands::TokenArgs args);
Result<models::Table> create_table_command(CommandContext& ctx, commands::CreateTableArgs args);
Result<models::TableStatusView> update_table_command(CommandContext& ctx, commands::UpdateTableArgs args);
Status delete_table_command(CommandContext& ctx, commands::TokenIdArgs args);

Result<models::TableStatusView> update_table_status_command(CommandContext& ctx, commands::UpdateTableStatusArgs args);
Result<models::TableStatusView> update_table_notes_command(CommandContext& ctx, commands::UpdateTableNotesArgs args);
Result<models::TableStatusView> update_covers_command(CommandContext& ctx, commands::UpdateCoversArgs args);
Result<std::vector<models::SyncTableOperationsAudit>> get_table_operations_audit_command(
    CommandContext& ctx, commands::GetTableOperationsAuditArgs args);

Result<models::TableStatusView> transfer_table_command(CommandContext& ctx, commands::TransferTableArgs args);
Result<models::TableStatusView> merge_tables_command(CommandContext& ctx, commands::MergeTablesArgs args);
Result<models::SplitTableResult> split_table_command(CommandContext& ctx, commands::SplitTableArgs args);

// The table (by its id, or its number) taken from whoever holds its lock for
// this till, once the manager PIN matched, with the other tables named
// beside it (all or none: one that cannot be taken gives the others back):
// the refusals of the PIN check (commands/kit/manager_pin.hpp), then those
// of kit's take_table_over. Taken for an act (`act`), or several together,
// each stands only with the act that follows (commands/kit/take_overs.hpp).
// The table operations log records each as "take_over" with the holder it
// had and the act. The answer is the first table's lock, with its order.
Result<sync::TableLock> take_over_table_command(CommandContext& ctx, commands::TakeOverTableArgs args);

// The rows of tables (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::tables
