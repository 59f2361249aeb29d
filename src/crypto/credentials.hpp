#pragma once
// Rules for new PINs and passwords, and their hashing for storage. Pure
// functions: nothing here touches the database or logs. Thread safe.

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tavolyn::crypto {

// Success, or the text of the first rule that fails.
Status validate_pin_strength(std::string_view pin);
Status validate_password_strength(std::string_view password);

// bcrypt "$2b$" text at cost 12, or "Failed to hash password: " / "Failed to hash PIN: " + cause.
Result<std::string> hash_password(std::string_view password);
Result<std::string> hash_pin(std::string_view pin);

}  // namespace tavolyn::crypto
