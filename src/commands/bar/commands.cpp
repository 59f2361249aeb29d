/*
 * Adapts the bar's command calls to the functions that do the work: a command takes the token out
 * of its argument struct, picks an access helper and hands the remaining arguments on. Changes and
 * the excise reports go through with_permission with a code looked up in kRows, plain lookups
 * through with_session, and the two wastage decisions through behind_manager_pin. The helpers
 * supply the connection, the services and the actor, so nothing here opens a connection itself.
 * Refusals and database errors travel back as the Result or Status of the command.
 */
#include "commands/bar/commands.hpp"

#include "commands/auth/manager_pin.hpp"
#include "commands/bar/bar_wastage.hpp"
#include "commands/bar/bottles.hpp"
#include "commands/bar/drink_recipes.hpp"
#include "commands/bar/excise_register.hpp"
#include "commands/bar/rows.hpp"
#include "commands/kit/run.hpp"

namespace tavolyn::bar {

using namespace commands;

namespace {

// The PIN read under the lock, checked by bcrypt without it, then `work`
// under the lock again, which reads the record's state anew.
template <class Work>
Result<models::BarWastageRecord> behind_manager_pin(CommandContext& ctx, std::string_view token, RowCode code,
                                                    const std::string& pin, Work&& work) {
  // One ManagerPinCheck carries the state through the stages: the first fills it from the
  // database, the second gets no connection and only computes on it, the third takes it over by
  // move. Keep database access out of the second stage, since it runs without the lock.
  return run_staged(
      ctx, Permitted{token, code},
      [&](db::Connection& conn, const Services& s, const Actor&) {
        return auth::ManagerPinCheck::read(conn, s, pin, auth::kManagerPinNotConfiguredForSettings);
      },
      [](auth::ManagerPinCheck& check) { check.verify(); },
      [&](db::Connection& conn, const Services& s, const Actor& actor,
          auth::ManagerPinCheck&& check) -> Result<models::BarWastageRecord> {
        // Must come before `work`: a refused PIN returns here, so the record is neither looked up
        // nor changed, and a wrong PIN is reported even when the record's id is wrong too.
        TRY(check.outcome());
        return work(conn, s, actor);
      });
}

}  // namespace

// The same table supplies the codes passed to with_permission below, so a command's code is kept
// in one place.
std::span<const commands::CommandRow> command_rows() { return kRows; }

// The date goes in unchecked because excise_register_rows validates it as its first step, by then
// inside the permission check.
Result<models::ExciseStockRegister> get_excise_daily_stock_register_command(CommandContext& ctx,
                                                                            GetExciseDailyStockRegisterArgs args) {
  // row_code is given the command's own address to find its row, so a command copied from this one
  // needs the new name here as well as in its signature.
  return with_permission(ctx, args.token, row_code<&get_excise_daily_stock_register_command>(kRows),
                         [&](db::Connection& conn, const Services&, const Actor&) {
                           return excise_register_rows(conn, args.date, args.group_by);
                         });
}

Result<models::ExciseBlReport> get_excise_bl_report_command(CommandContext& ctx, GetExciseBlReportArgs args) {
  TRY(validate_excise_report_date(args.start_date));
  TRY(validate_excise_report_date(args.end_date));
  // Compares the dates as text, which follows the calendar only for zero-padded, year-first dates:
  // a start of 2024-05-01 with an end of 2024-04-30 is refused, while equal dates pass and give a
  // one-day report.
  TRY(validate_excise_range(args.start_date, args.end_date));
  return with_permission(ctx, args.token, row_code<&get_excise_bl_report_command>(kRows),
                         [&](db::Connection& conn, const Services&, const Actor&) {
                           return excise_bl_report(conn, args.start_date, args.end_date, args.group_by);
                         });
}

Result<BarConsumptionResult> deduct_bar_consumption_command(CommandContext& ctx, DeductBarConsumptionArgs args) {
  return with_permission(ctx, args.token, row_code<&deduct_bar_consumption_command>(kRows),
                         [&](db::Connection& conn, const Services& s, const Actor&) {
                           // Of the services only the clock is handed on, and the actor is not
                           // used.
                           return deduct_bar_consumption_in_transaction(conn, args.kot_id, s.clock);
                         });
}

Result<models::OpenBottle> open_new_bottle_command(CommandContext& ctx, OpenNewBottleArgs args) {
  // The function is passed by itself, without a lambda: the helper calls it with connection,
  // services and actor, then the arguments listed after it. This form fits only functions whose
  // parameters begin with those three.
  return with_permission(ctx, args.token, row_code<&open_new_bottle_command>(kRows), open_new_bottle, args.input);
}

Result<models::OpenBottle> close_bottle_command(CommandContext& ctx, CloseBottleArgs args) {
  // These follow the order of close_bottle's own parameters after the actor; a swap of two of the
  // same type would still compile.
  return with_permission(ctx, args.token, row_code<&close_bottle_command>(kRows), close_bottle, args.id, args.reason,
                         args.notes);
}

Result<std::vector<models::OpenBottle>> get_open_bottles_command(CommandContext& ctx, GetOpenBottlesArgs args) {
  // with_session takes no row code, so this call names no permission for the lookup. The same
  // holds for the other with_session commands below.
  return with_session(ctx, args.token, [&](db::Connection& conn, const Services&, const Actor&) {
    return list_open_bottles(conn, args.filter);
  });
}

Result<std::vector<models::SyncBottlePour>> get_bottle_pours_command(CommandContext& ctx, GetBottlePoursArgs args) {
  return with_session(ctx, args.token, [&](db::Connection& conn, const Services&, const Actor&) {
    return list_bottle_pours(conn, args.bottle_id);
  });
}

Result<std::vector<models::StockItem>> get_liquor_stock_items_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, [&](db::Connection& conn, const Services&, const Actor&) {
    return list_liquor_stock_items(conn);
  });
}

Result<std::vector<models::DrinkRecipe>> get_drink_recipes_command(CommandContext& ctx, GetDrinkRecipesArgs args) {
  return with_session(ctx, args.token, [&](db::Connection& conn, const Services&, const Actor&) {
    // Both filters are optional, and an absent variant_id lists recipes of every variant, not just
    // those without one.
    return list_drink_recipes(conn, args.menu_item_id, args.variant_id);
  });
}

Result<models::DrinkRecipe> save_drink_recipe_command(CommandContext& ctx, SaveDrinkRecipeArgs args) {
  return with_permission(ctx, args.token, row_code<&save_drink_recipe_command>(kRows), save_drink_recipe, args.input);
}

Status delete_drink_recipe_command(CommandContext& ctx, TokenIdArgs args) {
  return with_permission(ctx, args.token, row_code<&delete_drink_recipe_command>(kRows), delete_drink_recipe, args.id);
}

Result<std::vector<std::string>> get_liquor_items_with_complete_recipes_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, [&](db::Connection& conn, const Services&, const Actor&) {
    return liquor_items_with_complete_recipes(conn);
  });
}

Result<models::BarWastageRecord> record_bar_wastage_command(CommandContext& ctx, RecordBarWastageArgs args) {
  // Recording asks for the permission but no manager PIN; the PIN comes in only when the record is
  // approved or rejected.
  return with_permission(ctx, args.token, row_code<&record_bar_wastage_command>(kRows), record_bar_wastage,
                         args.input);
}

Result<models::BarWastageRecord> approve_bar_wastage_command(CommandContext& ctx, ApproveBarWastageArgs args) {
  return behind_manager_pin(ctx, args.token, row_code<&approve_bar_wastage_command>(kRows), args.manager_pin,
                            [&](db::Connection& conn, const Services& s, const Actor& actor) {
                              // Runs in the last stage, after the PIN has passed. `args` is
                              // captured by reference, which holds because it is this command's
                              // own parameter and the command returns only after the stages are
                              // done.
                              return approve_bar_wastage(conn, s, actor, args.id);
                            });
}

Result<models::BarWastageRecord> reject_bar_wastage_command(CommandContext& ctx, RejectBarWastageArgs args) {
  return behind_manager_pin(ctx, args.token, row_code<&reject_bar_wastage_command>(kRows), args.manager_pin,
                            [&](db::Connection& conn, const Services& s, const Actor& actor) {
                              // Takes the same path as an approval, with the reason handed on as
                              // well.
                              return reject_bar_wastage(conn, s, actor, args.id, args.reason);
                            });
}

Result<std::vector<models::BarWastageRecord>> get_pending_wastages_command(CommandContext& ctx,
                                                                           GetPendingWastagesArgs args) {
  return with_session(ctx, args.token, [&](db::Connection& conn, const Services&, const Actor&) {
    return list_pending_wastages(conn, args.location_id);
  });
}

Result<std::vector<models::BarWastageRecord>> get_wastage_history_command(CommandContext& ctx,
                                                                          GetWastageHistoryArgs args) {
  return with_session(ctx, args.token, [&](db::Connection& conn, const Services&, const Actor&) {
    return list_wastage_history(conn, args.filter);
  });
}

Result<models::DailyWastageSummary> get_daily_wastage_summary_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, [&](db::Connection& conn, const Services& s, const Actor&) {
    // Unlike the other session lookups here, this one also needs the services.
    return daily_wastage_summary(conn, s);
  });
}

}  // namespace tavolyn::bar
