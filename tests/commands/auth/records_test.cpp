/*
 * Pins the exact JSON text that the account records turn into, including key order, escaping and
 * nulls. One sample user is serialised alone, inside a login result and with a permission list,
 * and whole strings are compared, so a moved, renamed or dropped key fails the test.
 */
#include "models/users/user.hpp"

#include <gtest/gtest.h>

#include "json/json.hpp"

namespace tavolyn::models {
namespace {

// Phone, last login, creator and the flags other than has_pin are left unset, so the expected
// strings also pin the defaults: null for the first three, true for isActive and
// alertSoundEnabled, false for mustChangePassword.
User sample_user() {
  User u;
  u.id = "u1";
  u.username = "owner";
  u.display_name = "Owner \"One\"";
  u.role = "owner";
  u.email = "o@x.in";
  u.created_at = "2025-01-01 00:00:00";
  u.updated_at = "2025-01-02 00:00:00";
  u.has_pin = true;
  return u;
}

TEST(AuthRecords, JsonFormsKeepKeyOrderAndWriteNull) {
  EXPECT_EQ(json::to_json(sample_user()),
            R"({"id":"u1","username":"owner","displayName":"Owner \"One\"","role":"owner","email":"o@x.in",)"
            R"("phone":null,"isActive":true,"lastLoginAt":null,"createdBy":null,"createdAt":"2025-01-01 00:00:00",)"
            R"("updatedAt":"2025-01-02 00:00:00","mustChangePassword":false,"hasPin":true,"alertSoundEnabled":true})");

  LoginResult result{sample_user(), "t0k", "2025-01-01 08:00:00", {"a:b"}};
  EXPECT_EQ(json::to_json(result), R"({"user":)" + json::to_json(sample_user()) +
                                      R"(,"token":"t0k","expiresAt":"2025-01-01 08:00:00","permissions":["a:b"]})");

  UserWithPermissions listed;
  static_cast<User&>(listed) = sample_user();
  listed.permissions = {"billing.full"};
  // Here hasPin follows isActive, while in the plain user it follows mustChangePassword; the two
  // orders are separate and neither can stand in for the other.
  EXPECT_EQ(json::to_json(listed),
            R"({"id":"u1","username":"owner","displayName":"Owner \"One\"","role":"owner","email":"o@x.in",)"
            R"("phone":null,"isActive":true,"hasPin":true,"lastLoginAt":null,"createdBy":null,)"
            R"("createdAt":"2025-01-01 00:00:00","updatedAt":"2025-01-02 00:00:00","mustChangePassword":false,)"
            R"("alertSoundEnabled":true,"permissions":["billing.full"]})");

  EXPECT_EQ(json::to_json(LoginUser{"u1", "owner", "Owner", "owner"}),
            R"({"id":"u1","username":"owner","displayName":"Owner","role":"owner"})");

  RoleWithPermissions role{{"r1", "Lead", std::nullopt, false, "c", "u"},
                                 {{"p1", "user:view", "USER_OPS", "View Users", std::nullopt}}};
  EXPECT_EQ(json::to_json(role),
            R"({"role":{"id":"r1","name":"Lead","description":null,"isSystem":false,"createdAt":"c","updatedAt":"u"},)"
            R"("permissions":[{"id":"p1","code":"user:view","category":"USER_OPS","name":"View Users",)"
            R"("description":null}]})");
}

}  // namespace
}  // namespace tavolyn::models
