/*
 * Reads and edits a user's contact details and changes a PIN or password. The credential change is
 * split into steps so that the bcrypt work needs no connection: read the stored hash, compare the
 * current credential with it, check and hash the new one, then store it. credential_type_refusal
 * has to pass first, because the helpers take whatever is not "pin" for a password. Database and
 * hashing errors go to the log in full, while the caller gets a fixed text and code.
 */
#include "web_server/captain_profile.hpp"

#include <algorithm>

#include "commands/users/user_store.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "crypto/password_hash.hpp"

namespace tavolyn::web {

namespace {

auto logger() { return log::get("tavolyn_lib::web_server::captain_routes"); }

ApiError invalid_input(std::string text) { return ApiError{400, std::move(text), "INVALID_INPUT"}; }

// Looks only at the fields that were sent and reports the first one that fails, in the order name,
// email, phone.
std::optional<ApiError> profile_refusal(const CaptainProfileInput& in) {
  if (in.display_name) {
    // Counts code points, not bytes, so "René" is 4 long although it takes 5 bytes in UTF-8.
    auto n = count_code_points(*in.display_name);
    if (n < 1 || n > 100) return invalid_input("Display name must be between 1 and 100 characters");
  }
  if (in.email && (in.email->find('@') == std::string::npos || count_code_points(*in.email) > 255)) {
    return invalid_input("Email must contain '@' and be at most 255 characters");
  }
  if (in.phone) {
    // An empty phone passes, since all_of holds when there are no characters. The allowed
    // characters are all ASCII, so the byte length tested below equals the character count of any
    // phone that gets through.
    bool plain = std::all_of(in.phone->begin(), in.phone->end(), [](char c) {
      return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == ' ';
    });
    if (in.phone->size() > 20 || !plain) {
      return invalid_input("Phone must be at most 20 characters and contain only digits, +, -, or spaces");
    }
  }
  return std::nullopt;
}

// bcrypt hashes begin with "$2". Anything else, an empty text included, is treated as no
// credential being set.
bool is_bcrypt_text(std::string_view stored) { return stored.size() >= 2 && stored.starts_with("$2"); }

}  // namespace

db::DbResult<CaptainProfile> read_captain_profile(db::Connection& conn, std::string_view user_id) {
  return users::read_handheld_profile(conn, user_id);
}

Result<CaptainProfile, ApiError> update_captain_profile(db::Connection& conn, std::string_view user_id,
                                                        const CaptainProfileInput& input) {
  if (auto refusal = profile_refusal(input)) return err(*refusal);
  // Needed on its own, because an input with no fields passes the checks above: each of them skips
  // what is absent.
  if (!input.display_name && !input.email && !input.phone) return err(invalid_input("No fields to update"));
  auto updated = users::update_contact_fields(conn, user_id, {input.display_name, input.email, input.phone});
  if (!updated) {
    logger()->error("Failed to update user profile: {}", updated.error().text());
    return err(ApiError{500, "Failed to update profile", "DB_ERROR"});
  }
  logger()->info("Profile updated for user {}", user_id);
  // Read back so that the answer also holds the fields this request did not send. A failure here
  // is reported although the update has already run.
  auto profile = read_captain_profile(conn, user_id);
  if (!profile) {
    logger()->error("Failed to query updated user profile: {}", profile.error().text());
    return err(ApiError{500, "Failed to get updated profile", "DB_ERROR"});
  }
  return std::move(profile).value();
}

std::optional<ApiError> credential_type_refusal(const ChangeCredentialInput& input) {
  if (input.credential_type == "pin" || input.credential_type == "password") return std::nullopt;
  return invalid_input("credential_type must be 'pin' or 'password'");
}

namespace {

bool is_pin(const ChangeCredentialInput& input) { return input.credential_type == "pin"; }
users::Secret secret_of(const ChangeCredentialInput& input) {
  return is_pin(input) ? users::Secret::pin : users::Secret::password;
}
std::string label_of(const ChangeCredentialInput& input) { return is_pin(input) ? "PIN" : "password"; }

}  // namespace

Result<std::string, ApiError> read_current_credential(db::Connection& conn, std::string_view user_id,
                                                      const ChangeCredentialInput& input) {
  const std::string label = label_of(input);
  auto stored = users::stored_secret(conn, user_id, secret_of(input));
  if (!stored) {
    logger()->error("Failed to fetch {} hash for user {}: {}", label, user_id, stored.error().text());
    return err(ApiError{500, "Failed to verify current " + label, "DB_ERROR"});
  }
  // Turned away as 400 here, so that the account's lack of a credential is neither reported as a
  // wrong one nor passed on to verification.
  if (!is_bcrypt_text(*stored)) {
    return err(ApiError{400, "No " + label + " is set for this account. Please contact your manager.",
                        "NO_CREDENTIAL"});
  }
  // Keep this exact text: it is what the current credential is compared with, and
  // store_new_credential needs it again as `verified`.
  return std::move(stored).value();
}

// Has three outcomes: an error when the comparison itself fails, false for a wrong credential and
// true for a match. False is a value and not an error, so the caller must test it and can answer
// with wrong_current_credential.
Result<bool, ApiError> current_credential_matches(std::string_view user_id, const ChangeCredentialInput& input,
                                                  const std::string& stored) {
  const std::string label = label_of(input);
  auto matches = crypto::bcrypt_verify(input.current_credential, stored);
  if (!matches) {
    logger()->error("bcrypt verify error for user {}: {}", user_id, matches.error());
    return err(ApiError{500, "Failed to verify current " + label, "INTERNAL_ERROR"});
  }
  if (!*matches) logger()->warn("{} change failed: incorrect current {} for user {}", label, label, user_id);
  return *matches;
}

ApiError wrong_current_credential(const ChangeCredentialInput& input) {
  return ApiError{401, "Current " + label_of(input) + " is incorrect", "INVALID_CREDENTIAL"};
}

Result<std::string, ApiError> hash_new_credential(std::string_view user_id, const ChangeCredentialInput& input) {
  const std::string label = label_of(input);
  const std::string& next = input.new_credential;
  const auto length = count_code_points(next);
  // The PIN's length is judged before its digits, so "12a" hears about the length and "12ab" about
  // the digits. A password is checked for length only.
  if (is_pin(input)) {
    if (length < 4 || length > 8) return err(invalid_input("New PIN must be between 4 and 8 digits"));
    if (!std::all_of(next.begin(), next.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return err(invalid_input("PIN must contain only digits"));
    }
  } else if (length < 4 || length > 128) {
    return err(invalid_input("New password must be between 4 and 128 characters"));
  }
  auto hashed = crypto::bcrypt_hash(next);
  if (!hashed) {
    logger()->error("Failed to hash new {} for user {}: {}", label, user_id, hashed.error());
    return err(ApiError{500, "Failed to update " + label, "INTERNAL_ERROR"});
  }
  return std::move(hashed).value();
}

Result<CredentialChanged, ApiError> store_new_credential(db::Connection& conn, std::string_view user_id,
                                                         const ChangeCredentialInput& input,
                                                         const std::string& verified, const std::string& hashed) {
  const std::string label = label_of(input);
  // Writes only while the stored hash is still the one that was verified. If two changes both
  // verify hash A and the first stores B, the second finds B instead of A, updates 0 rows and is
  // refused.
  auto written = users::replace_secret_if_unchanged(conn, user_id, secret_of(input), hashed, verified);
  if (!written) {
    logger()->error("Failed to update {} for user {}: {}", label, user_id, written.error().text());
    return err(ApiError{500, "Failed to update " + label, "DB_ERROR"});
  }
  if (*written == 0) {
    logger()->warn("{} change for user {} refused: the {} changed while it was checked", label, user_id, label);
    // The same 401 as for a wrong entry, because the credential the user proved is no longer the
    // current one.
    return err(wrong_current_credential(input));
  }
  logger()->info("{} changed successfully for user {}", label, user_id);
  return CredentialChanged{label + " changed successfully", true};
}

}  // namespace tavolyn::web
