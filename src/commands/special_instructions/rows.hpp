#pragma once
// The rows of special instructions in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/special_instructions/commands.hpp"
#include "commands/special_instructions/special_instructions_args.hpp"

namespace tavolyn::special_instructions {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 8 Menu, kitchen stations and special instructions
      command<AddSpecialInstructionArgs, &add_special_instruction_command>("add_special_instruction", 8, Mode::task),
      command<DeleteSpecialInstructionArgs, &delete_special_instruction_command>("delete_special_instruction", 8, Mode::task),
      read_command<TokenArgs, &get_all_special_instructions_command>("get_all_special_instructions", 8, Mode::sync),
      read_command<TokenArgs, &get_special_instructions_command>("get_special_instructions", 8, Mode::sync),
      command<MigrateLocalInstructionsArgs, &migrate_local_instructions_command>("migrate_local_instructions", 8, Mode::task),
      command<ReorderSpecialInstructionsArgs, &reorder_special_instructions_command>("reorder_special_instructions", 8, Mode::task),
      command<ResetSpecialInstructionsArgs, &reset_special_instructions_command>("reset_special_instructions", 8, Mode::task),
      command<UpdateSpecialInstructionArgs, &update_special_instruction_command>("update_special_instruction", 8, Mode::task),
  };
}();

}  // namespace tavolyn::special_instructions
