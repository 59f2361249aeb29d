/*
 * Gives the settings tests users with chosen permissions, updates sent as JSON text, and direct
 * access to settings row 1. Updates pass through the argument reader before the command, so a
 * refusal from either comes back as the same kind of error. The PIN and column helpers go straight
 * to the database, past the commands under test.
 */
#include "settings/settings_fixture.hpp"

#include "command_runtime_fixture.hpp"
#include "crypto/credentials.hpp"

namespace tavolyn::testing {

std::string SettingsTest::session_holding(std::initializer_list<std::string_view> codes) {
  // The counter keeps role and user names distinct when a test makes several.
  const std::string role = "tester" + std::to_string(++roles_made_);
  const std::string user = "user-" + role;
  {
    auto c = db().lock();
    EXPECT_TRUE(c.ok());
    auto& conn = **c;
    EXPECT_TRUE(conn.execute("INSERT INTO roles (id, name, description, is_system, created_at, updated_at) "
                             "VALUES ('role_' || ?1, ?1, NULL, 0, '2025-01-01 00:00:00', '2025-01-01 00:00:00')",
                             role)
                    .ok());
    for (auto code : codes) {
      EXPECT_TRUE(conn.execute("INSERT INTO role_permissions_v2 (role_id, permission_id) "
                               "SELECT 'role_' || ?1, id FROM permissions WHERE code = ?2",
                               role, code)
                      .ok());
      // An INSERT from a SELECT succeeds even when it finds no permission, so the row count is
      // what catches a misspelled code.
      EXPECT_EQ(conn.changes(), 1) << code;
    }
    EXPECT_TRUE(conn.execute("INSERT INTO users (id, username, display_name, role, role_id, password_hash, "
                             "is_active, created_at, updated_at) VALUES (?1, ?2, ?2, ?2, 'role_' || ?2, 'x', 1, "
                             "'2025-01-01 00:00:00', '2025-01-01 00:00:00')",
                             user, role)
                    .ok());
  }
  return session_for(user);
}

Result<models::Settings> SettingsTest::update(const std::string& token, std::string_view input_json) {
  // The input is pasted in unescaped, so values of the wrong type can reach the reader.
  std::string body = R"({"token":")" + token + R"(","input":)" + std::string(input_json) + "}";
  auto args = commands::read_arguments<commands::UpdateSettingsArgs>("update_settings",
                                                                     commands::testing::body_from_text(body));
  if (!args) return err(args.error());
  return settings::update_settings_command(ctx_, std::move(*args));
}

std::string SettingsTest::stored(std::string_view column) {
  auto c = db().lock();
  EXPECT_TRUE(c.ok());
  // A column name cannot be a bound parameter, so it is joined into the text.
  auto v = (*c)->query_one<std::string>("SELECT COALESCE(CAST(" + std::string(column) +
                                        " AS TEXT), '') FROM settings WHERE id = 1");
  EXPECT_TRUE(v.ok()) << column;
  return v.ok() ? *v : "";
}

void SettingsTest::set_manager_pin(std::string_view pin) {
  auto hash = crypto::hash_pin(pin);
  ASSERT_TRUE(hash.ok());
  exec("UPDATE settings SET manager_pin = '" + *hash + "' WHERE id = 1");
}

}  // namespace tavolyn::testing
