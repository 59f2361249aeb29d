#pragma once
// What the sign-in, user and role command bodies need besides the database:
// the clock, the installation's audit key and the sender of user changes to
// the other terminals. Each sits behind a small seam so that tests can supply
// a fixed time, a known key and a recording sender.
//
// An AuthEnv is copied freely; its members are read from any thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/time.hpp"

namespace tavolyn::auth {

// The 32-byte key under which audit chain entries are signed.
using AuditKey = std::array<std::uint8_t, 32>;

// A user change that other terminals must learn of ("user_changed").
struct UserChange {
  std::string user_id;
  std::string username;
  std::string display_name;
  std::string role;
  std::string change_type;  // created, updated, deactivated, pin_changed, password_changed
  bool is_active = false;
  std::string updated_at;
};

// Hands user changes to the terminal sync. An implementation must not block
// the caller (it starts its own task) and never reports failure back: the
// change is already stored when it is announced.
class UserChangeSender {
 public:
  virtual ~UserChangeSender() = default;
  virtual void send_user_changed(UserChange change) = 0;
};

struct AuthEnv {
  // Local wall-clock time stamps are formatted from this clock.
  std::function<SystemTime()> clock = [] { return std::chrono::system_clock::now(); };
  // The installation's audit key, or nothing while it is not yet loaded.
  std::function<std::optional<AuditKey>()> audit_key = [] { return std::optional<AuditKey>{}; };
  // None while this terminal's sync is not set up: nothing is announced.
  UserChangeSender* user_changes = nullptr;

  SystemTime now() const { return clock(); }
  std::string now_text() const { return format_local(clock()); }
  void announce(UserChange change) const {
    if (user_changes != nullptr) user_changes->send_user_changed(std::move(change));
  }
};

}  // namespace tavolyn::auth
