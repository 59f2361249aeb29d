#pragma once
// A handheld user's own profile: the read, the correction of display name,
// e-mail and phone, and the change of the own PIN or password. Each acts on
// the user of the calling session and on no other row.
//
// The writes touch only the columns they name (not `updated_at`, not
// `must_change_password`), end no session, send nothing to the other
// terminals and write no audit entry. A credential change checks the
// current value (bcrypt, cost-12 hashes) before it looks at the new one and
// stores the new value as a cost-12 bcrypt hash; the caller holds the
// server's database lock through both bcrypt steps.
//
// The rows are read and written through the users family's store; every
// function runs on the connection the caller holds (locked for a write, or
// one of the read pool's for the read). Refusals are ApiError values with the texts and codes the
// handheld shows; database texts only reach the log (target
// "tavolyn_lib::web_server::captain_routes").

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "json/record.hpp"
#include "models/users/user.hpp"
#include "web_server/http.hpp"

namespace tavolyn::web {

// The profile as the handheld shows it (declared with the users' records).
using CaptainProfile = models::HandheldProfile;

// The handheld's profile edit (the till's UpdateProfileInput also sets the
// alert sound). Absent and null keys leave their column as it is.
struct CaptainProfileInput {
  std::optional<std::string> display_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
};
template <class = void>
constexpr auto json_record(std::type_identity<CaptainProfileInput>) {
  using namespace tavolyn::json;
  using U = CaptainProfileInput;
  return record<U>("UpdateProfileInput", field("displayName", &U::display_name), field("email", &U::email),
                   field("phone", &U::phone));
}

struct ChangeCredentialInput {
  std::string credential_type;  // "pin" or "password"
  std::string current_credential;
  std::string new_credential;
};
template <class = void>
constexpr auto json_record(std::type_identity<ChangeCredentialInput>) {
  using namespace tavolyn::json;
  using C = ChangeCredentialInput;
  return record<C>("ChangeCredentialInput", field("credentialType", &C::credential_type),
                   field("currentCredential", &C::current_credential), field("newCredential", &C::new_credential));
}

struct CredentialChanged {
  std::string message;
  bool success = true;
};
template <class = void>
constexpr auto json_record(std::type_identity<CredentialChanged>) {
  using namespace tavolyn::json;
  return record<CredentialChanged>("CredentialChanged", field("message", &CredentialChanged::message),
                                   field("success", &CredentialChanged::success));
}

// The database's error when the row is missing or does not read.
db::DbResult<CaptainProfile> read_captain_profile(db::Connection& conn, std::string_view user_id);

// 400 INVALID_INPUT: "Display name must be between 1 and 100 characters",
// "Email must contain '@' and be at most 255 characters", "Phone must be at
// most 20 characters and contain only digits, +, -, or spaces", "No fields
// to update"; 500 DB_ERROR "Failed to update profile", "Failed to get
// updated profile" (the update then stands). Gives the profile as stored.
Result<CaptainProfile, ApiError> update_captain_profile(db::Connection& conn, std::string_view user_id,
                                                        const CaptainProfileInput& input);

// The check made before the session is looked at: 400 INVALID_INPUT
// "credential_type must be 'pin' or 'password'".
std::optional<ApiError> credential_type_refusal(const ChangeCredentialInput& input);

// A change of PIN or password, in three steps so that neither bcrypt runs
// under the database lock. The label of the texts is "PIN" or "password".
//
// Under the lock: the stored hash; 400 NO_CREDENTIAL "No <label> is set for
// this account. Please contact your manager.", 500 DB_ERROR "Failed to
// verify current <label>".
Result<std::string, ApiError> read_current_credential(db::Connection& conn, std::string_view user_id,
                                                      const ChangeCredentialInput& input);
// Outside the lock: whether the current value matches (a mismatch is
// logged); 500 INTERNAL_ERROR when bcrypt fails.
Result<bool, ApiError> current_credential_matches(std::string_view user_id, const ChangeCredentialInput& input,
                                                  const std::string& stored);
// 401 INVALID_CREDENTIAL "Current <label> is incorrect".
ApiError wrong_current_credential(const ChangeCredentialInput& input);
// Outside the lock: the new value's rule (400 INVALID_INPUT), then its hash
// (500 INTERNAL_ERROR "Failed to update <label>").
Result<std::string, ApiError> hash_new_credential(std::string_view user_id, const ChangeCredentialInput& input);
// Under the lock: writes `hashed` only while the stored value is still
// `verified` (else INVALID_CREDENTIAL); 500 DB_ERROR "Failed to update <label>".
Result<CredentialChanged, ApiError> store_new_credential(db::Connection& conn, std::string_view user_id,
                                                         const ChangeCredentialInput& input,
                                                         const std::string& verified, const std::string& hashed);

}  // namespace tavolyn::web
