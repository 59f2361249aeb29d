/*
 * Puts the session and manager PIN checks in front of the functions that do the database work. The
 * two lists and the migration go through with_session; the other changes go through
 * with_manager_pin, which splits the call into three stages so that the slow bcrypt check does not
 * hold up the database. Only the add and migration commands look at their input ahead of these
 * stages.
 */
#include "commands/special_instructions/commands.hpp"

#include "commands/auth/manager_pin.hpp"
#include "commands/kit/run.hpp"
#include "commands/special_instructions/rows.hpp"
#include "commands/special_instructions/special_instructions.hpp"

namespace tavolyn::special_instructions {

using namespace commands;

namespace {

// Runs `change(conn, services, actor)` once the session and the manager PIN
// have passed; the bcrypt check runs with no lock held.
template <class Change>
auto with_manager_pin(CommandContext& ctx, std::string_view token, std::string_view pin, Change&& change) {
  using R = std::invoke_result_t<Change&, db::Connection&, const Services&, const Actor&>;
  // The ManagerPinCheck carries the state between the stages: read creates it under the lock,
  // verify works on it alone, and outcome is asked before the change runs, so a refused PIN leaves
  // the table untouched.
  return run_staged(
      ctx, SignedIn{token},
      [&](db::Connection& conn, const Services& services, const Actor&) {
        return auth::ManagerPinCheck::read(conn, services, pin, auth::kManagerPinNotConfiguredForSettings);
      },
      [](auth::ManagerPinCheck& check) { check.verify(); },
      [&](db::Connection& conn, const Services& services, const Actor& actor, auth::ManagerPinCheck&& check) -> R {
        TRY(check.outcome());
        return change(conn, services, actor);
      });
}

}  // namespace

Result<std::vector<SpecialInstruction>> get_special_instructions_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, list_special_instructions, Listing::Active);
}

Result<std::vector<SpecialInstruction>> get_all_special_instructions_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, list_special_instructions, Listing::All);
}

Result<SpecialInstruction> add_special_instruction_command(CommandContext& ctx, AddSpecialInstructionArgs args) {
  // A bad label is refused here without costing a bcrypt run. The lambda passes on the trimmed
  // label, which add_special_instruction stores as it is.
  auto label = TRY(check_instruction_label(args.input.label));
  return with_manager_pin(ctx, args.token, args.manager_pin,
                          [&](db::Connection& conn, const Services& s, const Actor& actor) {
                            return add_special_instruction(conn, s, actor, label);
                          });
}

Result<SpecialInstruction> update_special_instruction_command(CommandContext& ctx,
                                                              UpdateSpecialInstructionArgs args) {
  // Unlike the add command, the label is checked inside the change, so a wrong PIN sent with a
  // blank label is answered with the PIN's refusal.
  return with_manager_pin(ctx, args.token, args.manager_pin,
                          [&](db::Connection& conn, const Services& s, const Actor& actor) {
                            return update_special_instruction(conn, s, actor, args.id, args.input);
                          });
}

Status delete_special_instruction_command(CommandContext& ctx, DeleteSpecialInstructionArgs args) {
  return with_manager_pin(ctx, args.token, args.manager_pin,
                          [&](db::Connection& conn, const Services& s, const Actor& actor) {
                            return delete_special_instruction(conn, s, actor, args.id);
                          });
}

Result<std::vector<SpecialInstruction>> reorder_special_instructions_command(CommandContext& ctx,
                                                                             ReorderSpecialInstructionsArgs args) {
  return with_manager_pin(ctx, args.token, args.manager_pin,
                          [&](db::Connection& conn, const Services& s, const Actor& actor) {
                            return reorder_special_instructions(conn, s, actor, args.input.ids);
                          });
}

Result<std::vector<SpecialInstruction>> reset_special_instructions_command(CommandContext& ctx,
                                                                           ResetSpecialInstructionsArgs args) {
  // Passed without a lambda: it needs no further argument, so its signature already fits the call
  // in with_manager_pin.
  return with_manager_pin(ctx, args.token, args.manager_pin, reset_special_instructions);
}

Result<std::int64_t> migrate_local_instructions_command(CommandContext& ctx, MigrateLocalInstructionsArgs args) {
  if (args.input.labels.empty()) return std::int64_t{0};
  return with_session(ctx, args.token, migrate_local_instructions, args.input.labels);
}

// The span stays valid after the return because kRows has static lifetime.
std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::special_instructions
