/*
 * Wraps the transfer link's operations as commands that take a caller's token and answer with a
 * Result or Status. Commands that need only the tables mostly run as one step through with_session
 * or with_permission. Those that talk to the warehouse system go through run_staged: settings are
 * read under the lock, the request is sent without it, and a last locked step books or hands on
 * the answer. The sync repeats this round page by page and keeps its state in one SyncRun. kRows
 * supplies the codes for the permission checks.
 */
#include "commands/bar_transfer/commands.hpp"

#include "commands/bar_transfer/bar_transfer.hpp"
#include "commands/bar_transfer/rows.hpp"
#include "commands/bar_transfer/warehouse_api.hpp"
#include "commands/kit/run.hpp"
#include "net/http_client.hpp"

namespace tavolyn::bar_transfer {

using namespace commands;

namespace {

// A request to the warehouse system between the settings read under the
// lock and a last locked step that hands on its answer.
template <class Reply, class Send>
Result<Reply> ask_warehouse(CommandContext& ctx, Permitted who, Send send) {
  // Carries the link from the first step to the request, and the answer from there to the last
  // step. The answer starts as an empty error because there is no Reply yet; the request step
  // overwrites it before it is read.
  struct Asked {
    WarehouseLink link;
    Result<Reply> answer = err(std::string());
  };
  return run_staged(
      ctx, who,
      [&](db::Connection& conn, const Services& s, const Actor&) -> Result<Asked> {
        // A missing URL or key, or a URL that breaks the rule, leaves the step here with
        // stored_link's refusal. No Asked exists then, so there is nothing to send a request with.
        auto link = TRY(stored_link(conn, s));
        return Asked{std::move(link)};
      },
      [&](Asked& asked) { asked.answer = send(net::system_http_client(), asked.link); },
      [](db::Connection&, const Services&, const Actor&, Asked&& asked) -> Result<Reply> {
        // A failed request arrives as an error inside the answer and is handed on unchanged, so
        // this step need not tell success from failure.
        return std::move(asked.answer);
      });
}

}  // namespace

Result<models::BarTransferConfig> get_bar_transfer_config_command(CommandContext& ctx, TokenArgs args) {
  // A session is enough for this read; no code from kRows is asked for, unlike the update below.
  return with_session(ctx, args.token, get_bar_transfer_config);
}

Result<models::BarTransferConfig> update_bar_transfer_config_command(CommandContext& ctx,
                                                                     UpdateBarTransferConfigArgs args) {
  // The answer is read after the write's lock is given up, so a change made
  // in between shows in it.
  return run_staged(
      ctx, Permitted{args.token, row_code<&update_bar_transfer_config_command>(kRows)},
      [&](db::Connection& conn, const Services& s, const Actor& actor) -> Result<bool> {
        // A refused update returns its error here, before the true below. The bool holds no
        // information of its own: it is only the value that run_staged passes between the steps,
        // and the middle step has nothing to do.
        TRY(update_bar_transfer_config(conn, s, actor, args.input));
        return true;
      },
      [](bool&) {},
      [](db::Connection& conn, const Services& s, const Actor& actor, bool&&) {
        return get_bar_transfer_config(conn, s, actor);
      });
}

Result<std::string> test_bar_transfer_connection_command(CommandContext& ctx, TokenArgs args) {
  return ask_warehouse<std::string>(
      ctx, Permitted{args.token, row_code<&test_bar_transfer_connection_command>(kRows)},
      [](const net::HttpClient& http, const WarehouseLink& link) -> Result<std::string> {
        // Only the outcome of the probe counts: its error goes back to the caller, and success
        // becomes the fixed text below.
        TRY(probe_warehouse(http, link));
        return std::string("Connection successful");
      });
}

Result<models::BarTransferSummary> get_bar_transfer_summary_command(CommandContext& ctx, TokenArgs args) {
  return ask_warehouse<models::BarTransferSummary>(
      ctx, Permitted{args.token, row_code<&get_bar_transfer_summary_command>(kRows)},
      [](const net::HttpClient& http, const WarehouseLink& link) -> Result<models::BarTransferSummary> {
        auto s = TRY(fetch_transfer_summary(http, link));
        // The values are matched by position, so their order must follow the members of
        // BarTransferSummary.
        return models::BarTransferSummary{s.total_transfers, s.oldest_date, s.newest_date, s.max_id};
      });
}

Result<std::int64_t> get_bar_transfer_cursor_for_date_command(CommandContext& ctx,
                                                              BarTransferCursorForDateArgs args) {
  return ask_warehouse<std::int64_t>(
      ctx, Permitted{args.token, row_code<&get_bar_transfer_cursor_for_date_command>(kRows)},
      [&](const net::HttpClient& http, const WarehouseLink& link) -> Result<std::int64_t> {
        // The cursor is only returned. This step has no connection, so the stored cursor stays as
        // it was until set_bar_transfer_cursor_command is called.
        return TRY(fetch_cursor_for_date(http, link, args.date)).cursor_id;
      });
}

// With three pages, start_sync runs in the first round only, each round fetches from the cursor
// that run then holds, and book_transfer_page answers true, true, false. An error in the second
// round ends the command with that error alone: run.result is dropped, yet transfers booked from
// the first page stay, since each had its own transaction.
Result<models::BarTransferSyncResult> sync_bar_transfers_command(CommandContext& ctx, SyncBarTransfersArgs args) {
  const Permitted who{args.token, row_code<&sync_bar_transfers_command>(kRows)};
  const net::HttpClient& http = net::system_http_client();
  struct Page {
    Result<models::PhpBarTransferResponse> answer = err(std::string());
  };
  // Declared outside the loop and captured by reference, so the link, cursor, blocked flag and
  // result last from page to page. A fresh SyncRun in each round would start at cursor 0 with no
  // link.
  SyncRun run;
  bool first = true;
  for (bool more = true; more; first = false) {
    // Each page: fetched with the lock released, then booked whole under it.
    auto booked = run_staged(
        ctx, who,
        [&](db::Connection& conn, const Services& s, const Actor&) -> Result<Page> {
          // Runs once per sync, so the 60 second limit is tested before the first page and later
          // pages are not held to it.
          if (first) run = TRY(start_sync(conn, s, args.force.value_or(false)));
          return Page{};
        },
        [&](Page& page) { page.answer = fetch_transfer_page(http, run.link, run.cursor); },
        [&](db::Connection& conn, const Services& s, const Actor&, Page&& page) -> Result<bool> {
          // The error is wrapped anew because the page's answer and this step hold different value
          // types. Leaving before book_transfer_page also keeps the stored cursor where the last
          // booked page left it.
          if (!page.answer) return err(std::move(page.answer).error());
          return book_transfer_page(conn, s, run, *page.answer);
        });
    if (!booked) return err(std::move(booked).error());
    more = *booked;
  }
  return std::move(run.result);
}

Status set_bar_transfer_cursor_command(CommandContext& ctx, SetBarTransferCursorArgs args) {
  // row_code finds the code by the address of the command function, so each wrapper must name
  // itself; naming another command would check that one's code instead. The input follows the
  // connection, services and actor in the operation's parameters.
  return with_permission(ctx, args.token, row_code<&set_bar_transfer_cursor_command>(kRows), set_bar_transfer_cursor,
                         args.input);
}

Result<std::int64_t> reset_bar_transfer_sync_cursor_command(CommandContext& ctx, TokenArgs args) {
  return with_permission(ctx, args.token, row_code<&reset_bar_transfer_sync_cursor_command>(kRows),
                         reset_bar_transfer_sync_cursor);
}

Result<std::vector<models::BarTransferSyncLog>> get_bar_transfer_sync_logs_command(CommandContext& ctx,
                                                                                   BarTransferSyncLogsArgs args) {
  return with_session(ctx, args.token, get_bar_transfer_sync_logs, args.limit);
}

Result<std::vector<models::BarTransferSyncLogItem>> get_bar_transfer_sync_log_items_command(
    CommandContext& ctx, BarTransferSyncLogItemsArgs args) {
  return with_session(ctx, args.token, get_bar_transfer_sync_log_items, args.php_transfer_id);
}

Result<std::vector<models::BarTransferItemMapping>> get_bar_transfer_item_mappings_command(CommandContext& ctx,
                                                                                         TokenArgs args) {
  return with_session(ctx, args.token, get_bar_transfer_item_mappings);
}

Result<std::vector<models::BarTransferItemMapping>> get_pending_bar_transfer_mappings_command(CommandContext& ctx,
                                                                                            TokenArgs args) {
  return with_session(ctx, args.token, get_pending_bar_transfer_mappings);
}

Result<models::BarTransferItemMapping> create_bar_transfer_item_mapping_command(
    CommandContext& ctx, CreateBarTransferItemMappingArgs args) {
  return with_permission(ctx, args.token, row_code<&create_bar_transfer_item_mapping_command>(kRows),
                         create_bar_transfer_item_mapping, args.input);
}

Status delete_bar_transfer_item_mapping_command(CommandContext& ctx, TokenIdArgs args) {
  return with_permission(ctx, args.token, row_code<&delete_bar_transfer_item_mapping_command>(kRows),
                         delete_bar_transfer_item_mapping, args.id);
}

Result<models::StockItemCreationResult> create_stock_items_from_bar_mappings_command(
    CommandContext& ctx, CreateStockItemsFromBarMappingsArgs args) {
  // A successful Result does not mean that every item was made: rows that could not be done are
  // listed inside it, so the caller has to look there too.
  return with_permission(ctx, args.token, row_code<&create_stock_items_from_bar_mappings_command>(kRows),
                         create_stock_items_from_bar_mappings, args.input);
}

// The span views kRows itself and copies nothing.
std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::bar_transfer
