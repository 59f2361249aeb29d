#include "setup/setup_fixture.hpp"

#include "commands/settings/settings_row.hpp"

namespace tavolyn::testing {
namespace {

void add_column(db::Connection& conn, std::string_view table, std::string_view column, const std::string& decl) {
  std::string probe = "SELECT " + std::string(column) + " FROM " + std::string(table);
  if (conn.can_prepare(probe)) return;
  auto r = conn.execute_batch("ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " + decl);
  ASSERT_TRUE(r.ok()) << r.error().text();
}

}  // namespace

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
