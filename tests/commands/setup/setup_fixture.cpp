#include "setup/setup_fixture.hpp"

#include "commands/settings/settings_row.hpp"
#include "commands/setup/setup_wizard.hpp"

namespace tavolyn::testing {
namespace {

void add_column(db::Connection& conn, std::string_view table, std::string_view column, const std::string& decl) {
  std::string probe = "SELECT " + std::string(column) + " FROM " + std::string(table);
  if (conn.can_prepare(probe)) return;
  auto r = conn.execute_batch("ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " + decl);
  ASSERT_TRUE(r.ok()) << r.error().text();
}

}  // namespace

commands::SetupWizardInput meeras_wizard(const std::string& manager_pin) {
  commands::SetupWizardInput wizard;
  wizard.restaurant_name = "Spice Garden";
  wizard.display_name = "Meera";
  wizard.username = "meera";
  wizard.password = "Secret123";
  wizard.pin = "4321";
  wizard.manager_pin = manager_pin;
  return wizard;
}

std::unique_ptr<TestDatabase> set_up_primary(const commands::Services& services, const std::string& manager_pin,
                                             bool keep_sample_data) {
  auto primary = open_fresh_database();
  {
    auto c = primary->db->lock();
    EXPECT_TRUE(c.ok());
    ensure_auth_schema(**c);
    ensure_setup_schema(**c);
  }
  commands::CommandContext ctx{primary->db, services, {}};
  commands::SetupWizardInput wizard = meeras_wizard(manager_pin);
  wizard.keep_sample_data = keep_sample_data;
  auto done = setup::complete_setup_wizard(ctx, wizard, {});
  EXPECT_TRUE(done.ok()) << done.error();
  return primary;
}

void ensure_setup_schema(db::Connection& conn) {
  using settings::Kind;
  for (const auto& f : settings::settings_fields()) {
    std::string type = f.kind == Kind::Real ? "REAL" : (f.kind == Kind::Text || f.kind == Kind::OptText) ? "TEXT" : "INTEGER";
    // fssai_number and state_code have no default in the table.
    bool no_default = f.column == "fssai_number" || f.column == "state_code" || f.fallback == nullptr;
    add_column(conn, "settings", f.column, no_default ? type : type + " DEFAULT " + f.fallback);
  }
  add_column(conn, "settings", "restaurant_uid", "TEXT");
  add_column(conn, "settings", "audit_key_seed", "TEXT");
  add_column(conn, "settings", "audit_hmac_key_backup", "TEXT");
  add_column(conn, "users", "role_id", "TEXT");
}

void SetupTest::SetUp() {
  AuthTest::SetUp();
  auto c = db().lock();
  ASSERT_TRUE(c.ok());
  ensure_setup_schema(**c);
}

}  // namespace tavolyn::testing
