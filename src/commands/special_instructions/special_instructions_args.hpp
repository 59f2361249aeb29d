/*
 * Carries the arguments of the chip commands from the caller's JSON to the operations. A command's
 * Args struct lists its own members in kParams, and its input member is read in turn through the
 * json_record overload for that type. Those overloads are found by argument-dependent lookup
 * through std::type_identity, so each has to stay in the namespace of its record. The records
 * check no values: labels and ids arrive here as they were sent.
 */
#pragma once
// Argument records of the special instruction commands and the parameters
// of those commands. Each record is declared once; its object and array
// forms are read from that declaration (json/record.hpp).

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/kit/params.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {

// The label is still raw here: "  No Onion " keeps its spaces until check_instruction_label trims
// it and applies the length limit.
struct CreateSpecialInstructionInput {
  std::string label{};
};
// Being a template, the body is instantiated only where a record is actually read or written.
template <class = void>
constexpr auto json_record(std::type_identity<CreateSpecialInstructionInput>) {
  using namespace tavolyn::json;
  return record<CreateSpecialInstructionInput>("CreateSpecialInstructionInput",
      field("label", &CreateSpecialInstructionInput::label));
}

// Null counts as absent.
struct UpdateSpecialInstructionInput {
  // Absent leaves the stored label alone. When both fields are absent, the update is refused with
  // "No updates provided".
  std::optional<std::string> label{};
  // Optional rather than a plain bool, so that false (switch the chip off) stays distinct from a
  // call that only renames.
  std::optional<bool> is_active{};
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateSpecialInstructionInput>) {
  using namespace tavolyn::json;
  return record<UpdateSpecialInstructionInput>("UpdateSpecialInstructionInput",
      field("label", &UpdateSpecialInstructionInput::label),
      field("isActive", &UpdateSpecialInstructionInput::is_active));
}

struct ReorderSpecialInstructionsInput {
  // The order is the data: the place in the list becomes the position. With "si_3", "si_1", "si_3"
  // the chip si_1 ends at 2 and si_3 at 3.
  std::vector<std::string> ids{};
};
template <class = void>
constexpr auto json_record(std::type_identity<ReorderSpecialInstructionsInput>) {
  using namespace tavolyn::json;
  return record<ReorderSpecialInstructionsInput>("ReorderSpecialInstructionsInput",
      field("ids", &ReorderSpecialInstructionsInput::ids));
}

// Labels the front end once kept in its own storage.
struct MigrateInstructionsInput {
  // May hold invalid or repeated labels; the migration passes over those instead of refusing the
  // whole list.
  std::vector<std::string> labels{};
};
template <class = void>
constexpr auto json_record(std::type_identity<MigrateInstructionsInput>) {
  using namespace tavolyn::json;
  return record<MigrateInstructionsInput>("MigrateInstructionsInput",
      field("labels", &MigrateInstructionsInput::labels));
}

// Parameters, in the order in which they are read. Every writer but the
// migration takes the manager PIN.

struct AddSpecialInstructionArgs {
  std::string token{};
  CreateSpecialInstructionInput input{};
  std::string manager_pin{};
  // Stands after the members because its initializer takes their addresses while the class is
  // still incomplete.
  static constexpr auto kParams =
      std::tuple{param("token", &AddSpecialInstructionArgs::token), param("input", &AddSpecialInstructionArgs::input),
                 param("managerPin", &AddSpecialInstructionArgs::manager_pin)};
};

struct UpdateSpecialInstructionArgs {
  std::string token{};
  std::string id{};
  UpdateSpecialInstructionInput input{};
  std::string manager_pin{};
  static constexpr auto kParams =
      std::tuple{param("token", &UpdateSpecialInstructionArgs::token), param("id", &UpdateSpecialInstructionArgs::id),
                 param("input", &UpdateSpecialInstructionArgs::input),
                 param("managerPin", &UpdateSpecialInstructionArgs::manager_pin)};
};

struct DeleteSpecialInstructionArgs {
  std::string token{};
  std::string id{};
  std::string manager_pin{};
  static constexpr auto kParams =
      std::tuple{param("token", &DeleteSpecialInstructionArgs::token), param("id", &DeleteSpecialInstructionArgs::id),
                 param("managerPin", &DeleteSpecialInstructionArgs::manager_pin)};
};

struct ReorderSpecialInstructionsArgs {
  std::string token{};
  ReorderSpecialInstructionsInput input{};
  std::string manager_pin{};
  static constexpr auto kParams = std::tuple{param("token", &ReorderSpecialInstructionsArgs::token),
                                             param("input", &ReorderSpecialInstructionsArgs::input),
                                             param("managerPin", &ReorderSpecialInstructionsArgs::manager_pin)};
};

// Has no input record, since a reset covers the whole list and there is nothing to choose.
struct ResetSpecialInstructionsArgs {
  std::string token{};
  std::string manager_pin{};
  static constexpr auto kParams = std::tuple{param("token", &ResetSpecialInstructionsArgs::token),
                                             param("managerPin", &ResetSpecialInstructionsArgs::manager_pin)};
};

using MigrateLocalInstructionsArgs = TokenInputArgs<MigrateInstructionsInput>;

}  // namespace tavolyn::commands
