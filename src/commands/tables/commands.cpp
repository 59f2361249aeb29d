#include "commands/tables/commands.hpp"

#include <algorithm>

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
  const std::vector<std::string> tables{args.from_table_id, args.to_table_id};
  TRY(refuse_move_on_held_tables(*ctx.db, ctx.services, tables));
  auto moved = with_permission(ctx, args.token, row_code<&transfer_table_command>(kRows), transfer_table,
                               args.from_table_id, args.to_table_id);
  settle_take_overs(*ctx.db, ctx.services, tables, moved ? ActOutcome::stood : ActOutcome::refused);
  auto transferred = TRY(std::move(moved));
  // The till's lock moves with the order; a table no one held (a waiter's
  // order the waiter let go) arrives free, so the waiter goes on with her
  // guests at once rather than meeting the till there until the bill is paid.
  const auto holder = table_holder(ctx.services, transferred.from_table_number);
  const bool tills = holder && holder->lock.terminal_id == holder->me && !holder->lock.captain_user_id;
  release_table_lock(ctx.services, transferred.from_table_number, true);
  if (tills) {
    if (auto taken = take_table_lock(ctx.services, transferred.to_table_number); taken && !taken->success) {
      log::get("tavolyn_lib::commands::tables")
          ->warn("Failed to acquire lock on destination table {}: {}", transferred.to_table_number,
                 taken->reason.value_or("Unknown error"));
    }
  }
  send_transfer_reprints(ctx.services.printer_driver(), transferred);
  return std::move(transferred.table);
}

Result<models::TableStatusView> merge_tables_command(CommandContext& ctx, MergeTablesArgs args) {
  std::vector<std::string> tables = args.input.source_table_ids;
  tables.push_back(args.input.target_table_id);
  TRY(refuse_move_on_held_tables(*ctx.db, ctx.services, tables));
  auto merged = with_permission(ctx, args.token, row_code<&merge_tables_command>(kRows), merge_tables, args.input);
  settle_take_overs(*ctx.db, ctx.services, tables, merged ? ActOutcome::stood : ActOutcome::refused);
  return merged;
}

Result<models::SplitTableResult> split_table_command(CommandContext& ctx, SplitTableArgs args) {
  std::vector<std::string> tables{args.input.table_id};
  if (args.input.target_table_id) tables.push_back(*args.input.target_table_id);
  TRY(refuse_move_on_held_tables(*ctx.db, ctx.services, tables));
  auto split = with_permission(ctx, args.token, row_code<&split_table_command>(kRows), split_table, args.input);
  settle_take_overs(*ctx.db, ctx.services, tables, split ? ActOutcome::stood : ActOutcome::refused);
  return split;
}

Result<sync::TableLock> take_over_table_command(CommandContext& ctx, TakeOverTableArgs args) {
  // The table whose lock and order the till is handed first, then the others of the move.
  std::vector<std::string> keys{table_lock_key(*ctx.db, args.table_id)};
  for (const auto& other : args.other_table_ids.value_or(std::vector<std::string>{})) {
    std::string key = table_lock_key(*ctx.db, other);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
  }
  const std::string& key = keys.front();
  // Who held each, as the log keeps it: read before the PIN's work, since
  // the lock map is never taken under the database lock.
  std::vector<std::optional<sync::TableLock>> held;
  for (const auto& k : keys) held.push_back(table_lock_of(ctx.services, k));
  TRY(with_manager_pin(ctx, args.token, args.manager_pin,
                       [&](db::Connection& conn, const Services& services, const Actor& actor) -> Status {
                         for (std::size_t i = 0; i < keys.size(); ++i) {
                           json::Object details{{"tableNumber", json::Value(keys[i])}};
                           if (held[i]) {
                             details.push_back({"heldByTerminal", json::Value(held[i]->terminal_id)});
                             if (held[i]->captain_user_id) {
                               details.push_back({"heldByUserId", json::Value(*held[i]->captain_user_id)});
                             }
                           }
                           if (args.act) details.push_back({"act", json::Value(*args.act)});
                           write_table_operation(conn, services, actor, "take_over", json::Value(std::move(details)));
                         }
                         return {};
                       }));
  // Several tables are taken for one act; each waits for it, so that one
  // that could not be taken gives the others back.
  const bool for_an_act = args.act.has_value() || keys.size() > 1;
  std::optional<sync::TableLock> first;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto taken = take_table_over(ctx.services, keys[i], for_an_act);
    const bool ok = taken && taken->success && taken->lock;
    if (!ok) {
      std::vector<std::string> done(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(i));
      settle_take_overs(*ctx.db, ctx.services, done, ActOutcome::refused);
      if (!taken) return err(std::move(taken).error());
      return err(taken->reason.value_or("Table is locked by terminal " + taken->held_by.value_or("")));
    }
    log::get("tavolyn_lib::commands::tables")
        ->info("Table {} taken over for this till with the manager PIN{}", keys[i],
               args.act ? " for " + log::clip(*args.act) : std::string());
    if (i == 0) first = std::move(taken->lock);
  }
  // The till goes on where the holder was: the table's order comes with
  // its lock, for the till to open.
  auto order = ctx.db->run([&](db::LockedConnection& conn) -> Result<std::optional<orders::TableOrder>> {
    auto found = orders::order_at_table(*conn, key);
    if (!found) return err(found.error().text());
    return *found;
  });
  if (order && *order) {
    attach_order_to_table(ctx.services, key, (*order)->id);
    first->order_id = (*order)->id;
  }
  return std::move(*first);
}

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::tables
