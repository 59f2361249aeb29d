/*
 * Declares plain records that carry a command's arguments from the caller to its body. Each Args
 * record lists in kParams the outside name of every parameter beside the member it fills, so a
 * renamed member leaves the callers untouched while a changed string does not. The two Input
 * records are objects nested inside a parameter and describe their fields through json_record
 * instead. Values arrive here as typed; checks on them belong to the command bodies and their
 * helpers.
 */
#pragma once
// Argument records of the sign-in, session, manager PIN and recovery key commands and the parameters of those
// commands that take them. Each record is declared once; its object and array
// forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/kit/params.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {

// The object inside LoginArgs, so a caller sends {"input": {"username": ..., "password": ...}} and
// not two separate parameters.
struct LoginInput {
  std::string username{};
  std::string password{};
};
// The argument carries no data: its type alone selects this overload, which lies in the record's
// own namespace so that argument-dependent lookup finds it.
template <class = void>
constexpr auto json_record(std::type_identity<LoginInput>) {
  using namespace tavolyn::json;
  return record<LoginInput>("LoginInput",
      field("username", &LoginInput::username),
      field("password", &LoginInput::password));
}

// Kept apart from LoginInput because the secret travels under the name "pin"; both end in the same
// sign-in path.
struct PinLoginInput {
  std::string username{};
  std::string pin{};
};
template <class = void>
constexpr auto json_record(std::type_identity<PinLoginInput>) {
  using namespace tavolyn::json;
  return record<PinLoginInput>("PinLoginInput",
      field("username", &PinLoginInput::username),
      field("pin", &PinLoginInput::pin));
}

// The token names who is asking and user_id whose permissions are wanted; the two may be different
// users.
struct GetUserPermissionsArgs {
  std::string token;
  std::string user_id;
  static constexpr auto kParams = std::tuple{param("token", &GetUserPermissionsArgs::token),
                                             param("userId", &GetUserPermissionsArgs::user_id)};
};

struct LoginArgs {
  LoginInput input;
  static constexpr auto kParams = std::tuple{param("input", &LoginArgs::input)};
};

struct PinLoginArgs {
  PinLoginInput input;
  static constexpr auto kParams = std::tuple{param("input", &PinLoginArgs::input)};
};

// Has no token: the command runs without a session, and the recovery key takes its place as proof.
struct RecoverWithKeyArgs {
  std::string recovery_key;
  std::string new_password;
  static constexpr auto kParams = std::tuple{param("recoveryKey", &RecoverWithKeyArgs::recovery_key),
                                             param("newPassword", &RecoverWithKeyArgs::new_password)};
};

struct RegenerateRecoveryKeyArgs {
  std::string token;
  std::string manager_pin;
  static constexpr auto kParams = std::tuple{param("token", &RegenerateRecoveryKeyArgs::token),
                                             param("managerPin", &RegenerateRecoveryKeyArgs::manager_pin)};
};

// Carries the owner's password where UpdateManagerPinArgs carries the current PIN, so a forgotten
// PIN can be replaced.
struct ResetManagerPinArgs {
  std::string token;
  std::string owner_password;
  std::string new_pin;
  static constexpr auto kParams =
      std::tuple{param("token", &ResetManagerPinArgs::token),
                 param("ownerPassword", &ResetManagerPinArgs::owner_password),
                 param("newPin", &ResetManagerPinArgs::new_pin)};
};

struct SaveRecoveryKeyFileArgs {
  std::string file_path;
  std::string recovery_key;
  static constexpr auto kParams = std::tuple{param("filePath", &SaveRecoveryKeyFileArgs::file_path),
                                             param("recoveryKey", &SaveRecoveryKeyFileArgs::recovery_key)};
};

// manager_pin is checked against the stored manager PIN, not against a PIN of the user in user_id.
struct UnlockUserAccountArgs {
  std::string token;
  std::string user_id;
  std::string manager_pin;
  static constexpr auto kParams =
      std::tuple{param("token", &UnlockUserAccountArgs::token), param("userId", &UnlockUserAccountArgs::user_id),
                 param("managerPin", &UnlockUserAccountArgs::manager_pin)};
};

struct UpdateManagerPinArgs {
  std::string token;
  // Optional because the first PIN has no predecessor. Once one is stored,
  // begin_manager_pin_update refuses a call that leaves this out.
  std::optional<std::string> current_pin;
  std::string new_pin;
  static constexpr auto kParams =
      std::tuple{param("token", &UpdateManagerPinArgs::token),
                 param("currentPin", &UpdateManagerPinArgs::current_pin),
                 param("newPin", &UpdateManagerPinArgs::new_pin)};
};

// The session token and a PIN typed on the screen (screen lock, manager PIN).
struct TokenPinArgs {
  std::string token;
  std::string pin;
  static constexpr auto kParams = std::tuple{param("token", &TokenPinArgs::token), param("pin", &TokenPinArgs::pin)};
};

}  // namespace tavolyn::commands
