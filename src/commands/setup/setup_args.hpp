#pragma once
// Argument records of the commands of Settings and set-up, and the parameters
// of those commands that take them. Each record is declared once; its object
// and array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/kit/params.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {

struct JoinSetupInput {
  std::string primary_address;
  std::string manager_pin;
  std::string terminal_name;
  std::optional<std::string> role;
  // The primary's one-time join code, when its owner issued one.
  std::optional<std::string> join_code{};
};
template <class = void>
constexpr auto json_record(std::type_identity<JoinSetupInput>) {
  using namespace tavolyn::json;
  return record<JoinSetupInput>("JoinSetupInput",
      field("primaryAddress", &JoinSetupInput::primary_address),
      field("managerPin", &JoinSetupInput::manager_pin),
      field("terminalName", &JoinSetupInput::terminal_name),
      field("role", &JoinSetupInput::role),
      field("joinCode", &JoinSetupInput::join_code).defaults_to_empty());
}

struct SetupWizardInput {
  std::string restaurant_name;
  std::optional<std::string> address;
  std::optional<std::string> phone;
  std::optional<std::string> gst_number;
  std::optional<std::string> fssai_number;
  std::string display_name;
  std::string username;
  std::string password;
  std::string pin;
  std::string manager_pin;
  bool keep_sample_data = false;
  std::optional<std::string> terminal_name;
};
template <class = void>
constexpr auto json_record(std::type_identity<SetupWizardInput>) {
  using namespace tavolyn::json;
  return record<SetupWizardInput>("SetupWizardInput",
      field("restaurantName", &SetupWizardInput::restaurant_name),
      field("address", &SetupWizardInput::address),
      field("phone", &SetupWizardInput::phone),
      field("gstNumber", &SetupWizardInput::gst_number),
      field("fssaiNumber", &SetupWizardInput::fssai_number),
      field("displayName", &SetupWizardInput::display_name),
      field("username", &SetupWizardInput::username),
      field("password", &SetupWizardInput::password),
      field("pin", &SetupWizardInput::pin),
      field("managerPin", &SetupWizardInput::manager_pin),
      field("keepSampleData", &SetupWizardInput::keep_sample_data),
      field("terminalName", &SetupWizardInput::terminal_name));
}

// Parameters, in the order in which they are read.

struct CompleteSetupWizardArgs {
  SetupWizardInput input;
  static constexpr auto kParams = std::tuple{param("input", &CompleteSetupWizardArgs::input)};
};

struct JoinExistingSetupArgs {
  JoinSetupInput input;
  static constexpr auto kParams = std::tuple{param("input", &JoinExistingSetupArgs::input)};
};

}  // namespace tavolyn::commands
