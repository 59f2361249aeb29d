#include <gtest/gtest.h>

#include "models/record_checks.hpp"
#include "models/users/user.hpp"
#include "models/row.hpp"

namespace tavolyn::models::testing {
namespace {

UserProfile profile() {
  UserProfile p;
  p.id = "u1";
  p.username = "asha";
  p.display_name = "Asha";
  p.role = "cashier";
  p.phone = "98";
  p.is_active = true;
  p.created_at = "2026-01-01 09:00:00";
  p.updated_at = "2026-01-02 09:00:00";
  p.must_change_password = false;
  p.alert_sound_enabled = true;
  return p;
}

constexpr const char* kSyncUser =
    R"({"id":"u1","username":"asha","displayName":"Asha","role":"cashier","passwordHash":"$2b$12$hash","pin":null,)"
    R"("email":null,"phone":"98","isActive":true,"lastLoginAt":null,"createdBy":null,)"
    R"("createdAt":"2026-01-01 09:00:00","updatedAt":"2026-01-02 09:00:00","mustChangePassword":false,)"
    R"("roleId":"role_cashier","alertSoundEnabled":true})";

SyncUser sync_user() {
  SyncUser u;
  static_cast<UserProfile&>(u) = profile();
  u.password_hash = "$2b$12$hash";
  u.role_id = "role_cashier";
  return u;
}

TEST(SyncUserRecord, WrittenAndReadBackWithoutAPin) { expect_written_and_read_back(sync_user(), kSyncUser); }

TEST(SyncUserRecord, ReadingRulesAndTheTwoDefaults) {
  SyncUser flipped = sync_user();
  flipped.must_change_password = true;
  flipped.alert_sound_enabled = false;
  std::string text = json::to_json(flipped);
  expect_read_rules<SyncUser>(
      text, {.required = {"id", "username", "displayName", "role", "passwordHash", "isActive", "createdAt",
                          "updatedAt"},
             .values = {{"mustChangePassword", "null", "invalid type: null, expected a boolean"},
                        {"pin", "\"$2b$12$pin\"", "(read)"}},
             .lengths = {{16, "(read)"},
                         {15, "(read)"},
                         {14, "invalid length 14, expected struct SyncUser with 16 elements"},
                         {13, "invalid length 14, expected struct SyncUser with 16 elements"},
                         {17, "trailing characters"}}});
  auto defaults = json::from_json<SyncUser>(without_key(without_key(text, "mustChangePassword"), "alertSoundEnabled"));
  ASSERT_TRUE(defaults.ok()) << defaults.error();
  EXPECT_FALSE(defaults->must_change_password);
  EXPECT_TRUE(defaults->alert_sound_enabled);
  auto short_array = json::from_json<SyncUser>(array_form<SyncUser>(text, 15));
  ASSERT_TRUE(short_array.ok());
  EXPECT_TRUE(short_array->must_change_password);
  EXPECT_TRUE(short_array->alert_sound_enabled);
}

TEST(UserViews, NeverCarryHashesAndPlaceHasPinByRecord) {
  User u;
  static_cast<UserProfile&>(u) = profile();
  u.has_pin = true;
  const std::string user = R"({"id":"u1","username":"asha","displayName":"Asha","role":"cashier","email":null,)"
                           R"("phone":"98","isActive":true,"lastLoginAt":null,"createdBy":null,)"
                           R"("createdAt":"2026-01-01 09:00:00","updatedAt":"2026-01-02 09:00:00",)"
                           R"("mustChangePassword":false,"hasPin":true,"alertSoundEnabled":true})";
  expect_written(u, user);

  UserWithPermissions w;
  static_cast<User&>(w) = u;
  w.permissions = {"billing.full", "menu.view"};
  expect_written(w, R"({"id":"u1","username":"asha","displayName":"Asha","role":"cashier","email":null,)"
                    R"("phone":"98","isActive":true,"hasPin":true,"lastLoginAt":null,"createdBy":null,)"
                    R"("createdAt":"2026-01-01 09:00:00","updatedAt":"2026-01-02 09:00:00",)"
                    R"("mustChangePassword":false,"alertSoundEnabled":true,"permissions":["billing.full","menu.view"]})");

  LoginResult login{u, std::string(64, 'a'), "2026-01-02 21:00:00", {"order:create"}};
  expect_written(login, R"({"user":)" + user + R"(,"token":")" + std::string(64, 'a') +
                            R"(","expiresAt":"2026-01-02 21:00:00","permissions":["order:create"]})");
  for (const std::string& text : {json::to_json(u), json::to_json(w), json::to_json(login)}) {
    for (const char* key : {"passwordHash", "\"pin\"", "roleId"}) EXPECT_EQ(text.find(key), std::string::npos) << key;
  }

  expect_written(LoginUser{"u1", "asha", "Asha", "cashier"},
                 R"({"id":"u1","username":"asha","displayName":"Asha","role":"cashier"})");
}

TEST(RoleRecords, RolePermissionAndGrants) {
  Role r{"role_custom", "Host", std::nullopt, false, "2026-01-01 09:00:00", "2026-01-01 09:00:00"};
  const std::string role = R"({"id":"role_custom","name":"Host","description":null,"isSystem":false,)"
                           R"("createdAt":"2026-01-01 09:00:00","updatedAt":"2026-01-01 09:00:00"})";
  expect_written(r, role);
  expect_written(RoleWithPermissions{r, {}}, R"({"role":)" + role + R"(,"permissions":[]})");
  PermissionRow p{"perm_roles_manage", "roles:manage", "ADMIN", "Manage Roles", std::nullopt};
  expect_written(RoleWithPermissions{r, {p}},
                 R"({"role":)" + role + R"(,"permissions":[{"id":"perm_roles_manage","code":"roles:manage",)"
                 R"("category":"ADMIN","name":"Manage Roles","description":null}]})");

  SyncRolePermission g{"role_custom", "perm_roles_manage", "2026-01-01 09:00:00"};
  const std::string grant = R"({"roleId":"role_custom","permissionId":"perm_roles_manage",)"
                            R"("createdAt":"2026-01-01 09:00:00"})";
  expect_written_and_read_back(g, grant);
  expect_read_rules<SyncRolePermission>(
      grant, {.required = {"roleId", "permissionId"},
              .lengths = strict_lengths<SyncRolePermission>(
                  "invalid length 2, expected struct SyncRolePermission with 3 elements")});
}

TEST(CreateUserInputRecord, ReadOnlyInput) {
  auto minimal = json::from_json<CreateUserInput>(
      R"({"username":"ravi","password":"Secret123","displayName":"Ravi","role":"waiter"})");
  ASSERT_TRUE(minimal.ok()) << minimal.error();
  EXPECT_EQ(minimal->password, "Secret123");
  EXPECT_FALSE(minimal->pin || minimal->email || minimal->phone);
  expect_read_rules<CreateUserInput>(
      R"({"username":"ravi","password":"Secret123","displayName":"Ravi","role":"waiter","pin":"2580",)"
      R"("email":null,"phone":"98"})",
      {.required = {"username", "password", "displayName", "role"},
       .values = {{"pin", "2580", "invalid type: integer `2580`, expected a string"}},
       .lengths = strict_lengths<CreateUserInput>("invalid length 6, expected struct CreateUserInput with 7 elements")});
}

using UserRows = RowTest;

TEST_F(UserRows, SeededUsersRolesAndPermissionsReadFromTheirRows) {
  auto users = conn().query_map("SELECT *, pin IS NOT NULL AS has_pin FROM users ORDER BY username",
                                  models::RowReader<User>{});
  ASSERT_TRUE(users.ok()) << users.error().text();
  ASSERT_FALSE(users->empty());
  auto login = rows_as_json<LoginUser>(conn(), "SELECT * FROM users ORDER BY username");
  ASSERT_EQ(login.size(), users->size());
  for (std::size_t i = 0; i < users->size(); ++i) {
    const User& u = (*users)[i];
    EXPECT_EQ(login[i], json::to_json(LoginUser{u.id, u.username, u.display_name, u.role}));
  }
  auto listed = conn().query_map("SELECT *, pin IS NOT NULL AS has_pin FROM users ORDER BY username",
                                   models::RowReader<UserWithPermissions>{});
  ASSERT_TRUE(listed.ok()) << listed.error().text();
  EXPECT_TRUE(listed->front().permissions.empty());
  // Without the computed flag a user is not read with a silent false.
  auto no_flag = conn().query_map("SELECT * FROM users", models::RowReader<User>{});
  ASSERT_FALSE(no_flag.ok());
  EXPECT_EQ(no_flag.error().text(), "Invalid column name: has_pin");

  exec("INSERT INTO roles (id, name, description, is_system, created_at, updated_at) "
                               "VALUES ('role_custom', 'Host', NULL, 0, '2026-01-01 09:00:00', '2026-01-01 09:00:00')");
  exec("INSERT INTO permissions (id, code, category, name) VALUES "
                               "('perm_x', 'x:y', 'X', 'Do X')");
  exec("INSERT INTO role_permissions_v2 (role_id, permission_id, created_at) VALUES "
                               "('role_custom', 'perm_x', '2026-01-01 09:00:00')");
  EXPECT_EQ(rows_as_json<Role>(conn(), "SELECT * FROM roles WHERE id = 'role_custom'"),
            std::vector<std::string>{R"({"id":"role_custom","name":"Host","description":null,"isSystem":false,)"
                                     R"("createdAt":"2026-01-01 09:00:00","updatedAt":"2026-01-01 09:00:00"})"});
  EXPECT_EQ(rows_as_json<PermissionRow>(conn(), "SELECT * FROM permissions WHERE id = 'perm_x'"),
            std::vector<std::string>{R"({"id":"perm_x","code":"x:y","category":"X","name":"Do X","description":null})"});
  EXPECT_EQ(rows_as_json<SyncRolePermission>(conn(), "SELECT * FROM role_permissions_v2 WHERE role_id = 'role_custom'"),
            std::vector<std::string>{R"({"roleId":"role_custom","permissionId":"perm_x",)"
                                     R"("createdAt":"2026-01-01 09:00:00"})"});
}

TEST_F(UserRows, SyncUserFromItsRowWithBothHashes) {
  if (!has_columns("SELECT role_id FROM users")) {
    GTEST_SKIP() << "users.role_id arrives with the migrations";
  }
  exec(
      "INSERT INTO users (id, username, display_name, role, password_hash, phone, created_at, updated_at, role_id) "
      "VALUES ('u1', 'asha', 'Asha', 'cashier', '$2b$12$hash', '98', '2026-01-01 09:00:00', '2026-01-02 09:00:00', "
      "'role_cashier')");
  EXPECT_EQ(rows_as_json<SyncUser>(conn(), "SELECT * FROM users WHERE id = 'u1'"), std::vector<std::string>{kSyncUser});
}

}  // namespace
}  // namespace tavolyn::models::testing
