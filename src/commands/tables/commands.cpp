#include "commands/tables/commands.hpp"

#include "commands/kit/manager_pin.hpp"
#include "commands/kit/run.hpp"
#include "commands/kit/table_locks.hpp"
#include "commands/kit/take_overs.hpp"
#include "common/log.hpp"
#include "commands/tables/rows.hpp"
#include "commands/tables/table_store.hpp"
#include "json/json.hpp"
#include "records/orders/order_store.hpp"

namespace tavolyn::tables {

using namespace commands;

Result<std::vector<models::TableStatusView>> get_tables_command(CommandContext& ctx, GetTablesArgs args) {
  return with_session(ctx, args.token, get_tables, args.section, args.status);
}

Result<models::TableStatusView> get_table_command(CommandContext& ctx, TokenIdArgs args) {
  return with_session(ctx, args.token, get_table, args.id);
}

Result<models::TableStatusView> get_table_by_number_command(CommandContext& ctx, GetTableByNumberArgs args) {
  return with_session(ctx, args.token, get_table_by_number, args.table_number);
}

Result<std::vector<SectionSummary>> get_sections_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, get_sections);
}

Result<models::Table> create_table_command(CommandContext& ctx, CreateTableArgs args) {
  TRY(check_new_table_capacity(args.capacity));
  return with_permission(ctx, args.token, row_code<&create_table_command>(kRows), create_table, args.table_number,
                         args.section, args.capacity);
}

Result<models::TableStatusView> update_table_command(CommandContext& ctx, UpdateTableArgs args) {
  return with_permission(ctx, args.token, row_code<&update_table_command>(kRows), update_table, args.id, args.input);
}

Status delete_table_command(CommandContext& ctx, TokenIdArgs args) {
  return with_permission(ctx, args.token, row_code<&delete_table_command>(kRows), delete_table, args.id);
}

Result<models::TableStatusView> update_table_status_command(CommandContext& ctx, UpdateTableStatusArgs args) {
  return with_permission(ctx, args.token, row_code<&update_table_status_command>(kRows), update_table_status, args.id,
                         args.input);
}

Result<models::TableStatusView> update_table_notes_command(CommandContext& ctx, UpdateTableNotesArgs args) {
  TRY(check_table_notes(args.notes));
  return with_permission(ctx, args.token, row_code<&update_table_notes_command>(kRows), update_table_notes, args.id,
                         args.notes);
}

Result<models::TableStatusView> update_covers_command(CommandContext& ctx, UpdateCoversArgs args) {
  return with_permission(ctx, args.token, row_code<&update_covers_command>(kRows), update_covers, args.id, args.covers);
}

Result<std::vector<models::SyncTableOperationsAudit>> get_table_operations_audit_command(
    CommandContext& ctx, GetTableOperationsAuditArgs args) {
  return with_session(ctx, args.token, get_table_operations_audit, args);
}

// The reprints go to the printers once the lock is released; the reply waits for them.
Result<models::TableStatusView> transfer_table_command(CommandContext& ctx, TransferTableArgs args) {
  TRY(refuse_edit_on_held_table(ctx, EditOf::table, args.from_table_id));
  TRY(refuse_edit_on_held_table(ctx, EditOf::table, args.to_table_id));
  auto moved = with_permission(ctx, args.token, row_code<&transfer_table_command>(kRows), transfer_table,
                               args.from_table_id, args.to_table_id);
  settle_take_overs(*ctx.db, ctx.services, {args.from_table_id, args.to_table_id},
                    moved ? ActOutcome::stood : ActOutcome::refused);
  auto transferred = TRY(std::move(moved));
  // The lock moves with the order, whoever held the old table's.
  release_table_lock(ctx.services, transferred.from_table_number, true);
  if (auto taken = take_table_lock(ctx.services, transferred.to_table_number); taken && !taken->success) {
    log::get("tavolyn_lib::commands::tables")
        ->warn("Failed to acquire lock on destination table {}: {}", transferred.to_table_number,
               taken->reason.value_or("Unknown error"));
  }
  send_transfer_reprints(ctx.services.printer_driver(), transferred);
  return std::move(transferred.table);
}

Result<models::TableStatusView> merge_tables_command(CommandContext& ctx, MergeTablesArgs args) {
  for (const auto& table : args.input.source_table_ids) TRY(refuse_edit_on_held_table(ctx, EditOf::table, table));
  TRY(refuse_edit_on_held_table(ctx, EditOf::table, args.input.target_table_id));
  auto merged = with_permission(ctx, args.token, row_code<&merge_tables_command>(kRows), merge_tables, args.input);
  std::vector<std::string> tables = args.input.source_table_ids;
  tables.push_back(args.input.target_table_id);
  settle_take_overs(*ctx.db, ctx.services, tables, merged ? ActOutcome::stood : ActOutcome::refused);
  return merged;
}

Result<models::SplitTableResult> split_table_command(CommandContext& ctx, SplitTableArgs args) {
  TRY(refuse_edit_on_held_table(ctx, EditOf::table, args.input.table_id));
  if (args.input.target_table_id) TRY(refuse_edit_on_held_table(ctx, EditOf::table, *args.input.target_table_id));
  auto split = with_permission(ctx, args.token, row_code<&split_table_command>(kRows), split_table, args.input);
  std::vector<std::string> tables{args.input.table_id};
  if (args.input.target_table_id) tables.push_back(*args.input.target_table_id);
  settle_take_overs(*ctx.db, ctx.services, tables, split ? ActOutcome::stood : ActOutcome::refused);
  return split;
}

Result<sync::TableLock> take_over_table_command(CommandContext& ctx, TakeOverTableArgs args) {
  const std::string key = table_lock_key(*ctx.db, args.table_id);
  // Who held it, as the log keeps it: read before the PIN's work, since the
  // lock map is never taken under the database lock.
  const std::optional<sync::TableLock> held = table_lock_of(ctx.services, key);
  TRY(with_manager_pin(ctx, args.token, args.manager_pin,
                       [&](db::Connection& conn, const Services& services, const Actor& actor) -> Status {
                         json::Object details{{"tableNumber", json::Value(key)}};
                         if (held) {
                           details.push_back({"heldByTerminal", json::Value(held->terminal_id)});
                           if (held->captain_user_id) {
                             details.push_back({"heldByUserId", json::Value(*held->captain_user_id)});
                           }
                         }
                         write_table_operation(conn, services, actor, "take_over", json::Value(std::move(details)));
                         return {};
                       }));
  auto taken = TRY(take_table_over(ctx.services, key));
  if (!taken.success || !taken.lock) {
    return err(taken.reason.value_or("Table is locked by terminal " + taken.held_by.value_or("")));
  }
  log::get("tavolyn_lib::commands::tables")->info("Table {} taken over for this till with the manager PIN", key);
  // The till goes on where the holder was: the table's order comes with
  // its lock, for the till to open.
  auto order = ctx.db->run([&](db::LockedConnection& conn) -> Result<std::optional<orders::TableOrder>> {
    auto found = orders::order_at_table(*conn, key);
    if (!found) return err(found.error().text());
    return *found;
  });
  if (order && *order) {
    attach_order_to_table(ctx.services, key, (*order)->id);
    taken.lock->order_id = (*order)->id;
  }
  return std::move(*taken.lock);
}

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::tables
