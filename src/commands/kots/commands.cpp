/*
 * Checks the arguments of KOT commands and hands them, with the token, to the function that does
 * the work. with_permission also takes the code that row_code finds for the command in kRows;
 * with_session takes none. Creating a KOT, cancelling one and sending to an existing order run
 * inside run_table_act, where a held table is refused before the work begins. The two expo window
 * commands use no token and talk to the host's windows alone.
 */
#include "commands/kots/commands.hpp"

#include <string>

#include "commands/kit/run.hpp"
#include "commands/kit/table_locks.hpp"
#include "commands/kit/take_overs.hpp"
#include "commands/kots/kots.hpp"
#include "commands/kots/rows.hpp"
#include "commands/orders/commands.hpp"
#include "commands/orders/orders.hpp"
#include "common/log.hpp"

namespace tavolyn::kots {

using namespace commands;

Result<std::vector<models::Kot>> create_kot_command(CommandContext& ctx, CreateKotArgs args) {
  return run_table_act(ctx, EditOf::order, args.input.order_id, [&]() -> Result<std::vector<models::Kot>> {
    // Comes before with_permission, so an edit on a held table is refused without looking at the
    // token.
    TRY(refuse_edit_on_held_table(ctx, EditOf::order, args.input.order_id));
    return with_permission(ctx, args.token, row_code<&create_kot_command>(kRows), create_kot, args.input);
  });
}

// A cart with an order edits that order; one without opens it at its table
// with the table's lock, as create_order does.
Result<models::KitchenSend> send_to_kitchen_command(CommandContext& ctx, SendToKitchenArgs args) {
  // Shared by all three ways below, so the cart's lines are checked before the token is looked at.
  // One bad line refuses the whole cart, while nothing of it has been sent yet.
  auto send = [&]() -> Result<models::KitchenSend> {
    for (const auto& item : args.input.items) TRY(orders::check_order_item_input(item));
    return with_permission(ctx, args.token, row_code<&send_to_kitchen_command>(kRows), send_to_kitchen, args.input);
  };
  if (args.input.order_id) {
    return run_table_act(ctx, EditOf::order, *args.input.order_id, [&]() -> Result<models::KitchenSend> {
      TRY(refuse_edit_on_held_table(ctx, EditOf::order, *args.input.order_id));
      return send();
    });
  }
  if (!args.input.order) return send();
  // The new order's id is known only once the send has succeeded, so opening_at_table gets a
  // function that takes it from the result.
  return orders::opening_at_table(ctx, *args.input.order, send,
                                  [](const models::KitchenSend& sent) { return sent.order.id; });
}

// The PIN's bcrypt check and the slip's printing run with no lock held.
Result<models::CancelKotResult> cancel_kot_command(CommandContext& ctx, CancelKotArgs args) {
  // Three stages hand one KotCancellation along: it is prepared with the connection, its PIN is
  // checked without one, and it is finished with the connection again. The PIN stage returns
  // nothing, so what it finds can reach the last stage only inside that object.
  auto cancelled = run_table_act(ctx, EditOf::kot, args.id, [&]() -> Result<CancelledKot> {
    TRY(check_cancel_reason(args.input.reason));
    TRY(refuse_edit_on_held_table(ctx, EditOf::kot, args.id));
    return run_staged(
        ctx, Permitted{args.token, row_code<&cancel_kot_command>(kRows)},
        [&](db::Connection& conn, const Services& s, const Actor& actor) {
          return prepare_kot_cancellation(conn, s, actor, args.id, args.input);
        },
        [](KotCancellation& c) { verify_cancellation_pin(c); },
        [](db::Connection& conn, const Services& s, const Actor& actor, KotCancellation&& c) {
          return finish_kot_cancellation(conn, s, actor, std::move(c));
        });
  });
  if (!cancelled) return err(std::move(cancelled).error());
  // Reached only once the cancellation has succeeded; print is empty when there is no slip. What
  // the printing call returns is not used, so it has no part in the answer.
  if (cancelled->print) print_commands::print_kot_cancellation_slip(ctx.services.printer_driver(), *cancelled->print);
  return std::move(cancelled->result);
}

// The check sees the new status alone and refuses a bad one before the token is used. Whether the
// KOT may move to it from its present status cannot be judged here.
Result<models::Kot> update_kot_status_command(CommandContext& ctx, UpdateKotStatusArgs args) {
  TRY(check_kot_status(args.input.status));
  return with_permission(ctx, args.token, row_code<&update_kot_status_command>(kRows), update_kot_status, args.id,
                         args.input.status);
}

Result<models::KotItem> update_kot_item_status_command(CommandContext& ctx, UpdateKotItemStatusArgs args) {
  TRY(check_kot_item_status(args.input.status));
  return with_permission(ctx, args.token, row_code<&update_kot_item_status_command>(kRows), update_kot_item_status,
                         args.kot_id, args.item_id, args.input.status);
}

Result<models::Kot> update_kot_priority_command(CommandContext& ctx, UpdateKotPriorityArgs args) {
  TRY(check_kot_priority(args.input.priority));
  return with_permission(ctx, args.token, row_code<&update_kot_priority_command>(kRows), update_kot_priority, args.id,
                         args.input.priority);
}

Result<models::Kot> mark_kot_printed_command(CommandContext& ctx, TokenIdArgs args) {
  return with_permission(ctx, args.token, row_code<&mark_kot_printed_command>(kRows), mark_kot_printed, args.id);
}

// No permission code is passed from here: a session is enough for this call, unlike the status
// changes above.
Result<models::Kot> pickup_kot_from_terminal_command(CommandContext& ctx, KotIdArgs args) {
  return with_session(ctx, args.token, pickup_kot_from_terminal, args.kot_id);
}

Result<models::StaleKotCompletion> auto_complete_stale_kots_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, auto_complete_stale_kots);
}

Result<std::vector<models::Kot>> get_kots_command(CommandContext& ctx, GetKotsArgs args) {
  return with_session(ctx, args.token, get_kots, args.order_id, args.station, args.status);
}

Result<std::vector<models::Kot>> get_board_kots_command(CommandContext& ctx, GetBoardKotsArgs args) {
  return with_session(ctx, args.token, get_board_kots, args.station);
}

Result<std::vector<models::SyncKotStatusChange>> get_kot_status_history_command(CommandContext& ctx, KotIdArgs args) {
  return with_session(ctx, args.token, get_kot_status_history, args.kot_id);
}

// The one read here that asks for a permission; the other lists and the metrics pass only the
// session's token.
Result<std::vector<models::SyncKotCancellation>> get_kot_cancellations_command(CommandContext& ctx,
                                                                               GetKotCancellationsArgs args) {
  return with_permission(ctx, args.token, row_code<&get_kot_cancellations_command>(kRows), get_kot_cancellations,
                         args.start_date, args.end_date);
}

Result<models::KdsMetrics> get_kds_metrics_command(CommandContext& ctx, GetKdsMetricsArgs args) {
  return with_session(ctx, args.token, get_kds_metrics, args.station);
}

namespace {
constexpr std::string_view kExpoWindow = "kds-expo";
constexpr const char* kWindowLog = "tavolyn_lib::commands::kot";
}  // namespace

Status open_expo_window_command(CommandContext& ctx, commands::NoArgs) {
  // Can be null, so the pointer is tested before exists is called.
  const commands::WindowControl* windows = ctx.app.windows();
  if (windows == nullptr || !windows->exists(kExpoWindow)) {
    return err(std::string("Expo window not found. Restart the application."));
  }
  if (auto shown = windows->show(kExpoWindow); !shown) {
    return err("Failed to show expo window: " + shown.error());
  }
  // If focusing fails, the window stays shown although the command answers an error.
  if (auto focused = windows->focus(kExpoWindow); !focused) {
    return err("Failed to focus expo window: " + focused.error());
  }
  log::get(kWindowLog)->info("Expo window opened");
  return {};
}

// The window is hidden, not destroyed: open_expo_window_command can only show a window that still
// exists, it does not create one.
Status close_expo_window_command(CommandContext& ctx, commands::NoArgs) {
  const commands::WindowControl* windows = ctx.app.windows();
  if (windows == nullptr || !windows->exists(kExpoWindow)) return {};
  if (auto hidden = windows->hide(kExpoWindow); !hidden) {
    return err("Failed to hide expo window: " + hidden.error());
  }
  log::get(kWindowLog)->info("Expo window closed (hidden)");
  return {};
}

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::kots
