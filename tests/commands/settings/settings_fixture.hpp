#pragma once
// The set-up fixture with what the settings tests add: users of roles made
// for a test, the update command called with an input written as JSON, and
// the stored value of a column.

#include <initializer_list>
#include <string>
#include <string_view>

#include "commands/settings/commands.hpp"
#include "setup/setup_fixture.hpp"

namespace tavolyn::testing {

class SettingsTest : public SetupTest {
 protected:
  // A session of a user whose role holds exactly `codes`.
  std::string session_holding(std::initializer_list<std::string_view> codes);
  // `input_json` is the object (or other value) sent as `input`.
  Result<models::Settings> update(const std::string& token, std::string_view input_json);
  // The column of settings row 1 as SQLite renders it as text ("" for NULL).
  std::string stored(std::string_view column);
  void set_manager_pin(std::string_view pin);

  int roles_made_ = 0;
};

}  // namespace tavolyn::testing
