/*
 * Builds the database and the command context that tests run on, with helpers to open sessions and
 * run SQL. SetUp opens the database, completes its schema, sets the clock and then points the
 * context at the fixture's members. The clock service refers to now_, so moving that value is seen
 * by commands at once. Roles and grants are seeded when the roles table is empty; otherwise those
 * found there are kept and merely redated.
 */
#include "auth_fixture.hpp"

#include "commands/auth/sign_in.hpp"

namespace tavolyn::testing {
namespace {

// Adds a column unless it is there already. SQLite has no "if not exists" for ADD COLUMN and
// refuses a duplicate, so a SELECT of the column is prepared first as a probe. A failed assertion
// returns from this helper, and the caller goes on.
void add_column(db::Connection& conn, const std::string& table, const std::string& column, const std::string& decl) {
  if (conn.can_prepare("SELECT " + column + " FROM " + table)) return;
  auto r = conn.execute_batch("ALTER TABLE " + table + " ADD COLUMN " + column + " " + decl);
  ASSERT_TRUE(r.ok()) << r.error().text();
}

struct Perm {
  const char* id;
  const char* code;
  const char* category;
  const char* name;
};

// Grants refer to these entries by `code`, while the rows are linked by `id`.
constexpr Perm kPerms[] = {
    {"perm_screen_billing", "screen:billing", "SCREEN_ACCESS", "Access Billing Screen"},
    {"perm_screen_users", "screen:users", "SCREEN_ACCESS", "Access User Management"},
    {"perm_order_create", "order:create", "ORDER_OPS", "Create Orders"},
    {"perm_payment_process", "payment:process", "PAYMENT_OPS", "Process Payments"},
    {"perm_payment_cash", "payment:process_cash", "PAYMENT_OPS", "Process Cash"},
    {"perm_kot_view", "kot:view", "KOT_OPS", "View KOT"},
    {"perm_menu_view", "menu:view", "MENU_OPS", "View Menu"},
    {"perm_user_view", "user:view", "USER_OPS", "View Users"},
    {"perm_user_create", "user:create", "USER_OPS", "Create Users"},
    {"perm_user_edit", "user:edit", "USER_OPS", "Edit Users"},
    {"perm_user_delete", "user:delete", "USER_OPS", "Delete Users"},
    {"perm_user_reset_password", "user:reset_password", "USER_OPS", "Reset Passwords"},
    {"perm_user_assign_role", "user:assign_role", "USER_OPS", "Assign Roles"},
    {"perm_roles_manage", "roles:manage", "ROLE_OPS", "Manage Roles"},
    {"perm_user_unlock", "user:unlock_account", "USER_OPS", "Unlock User Account"},
    {"perm_settings_security", "settings:edit_security", "SETTINGS_OPS", "Edit Security Settings"},
    {"perm_audit_view", "audit:view", "AUDIT_OPS", "View Audit Logs"},
};

// One role's permissions, given as codes from the catalogue above.
struct Grant {
  const char* role;
  std::vector<const char*> codes;
};

}  // namespace

// Can run on a migrated database as well as on a bare one: present columns are skipped and the
// cashier is inserted with OR IGNORE.
void ensure_auth_schema(db::Connection& conn) {
  add_column(conn, "users", "requires_manager_unlock", "INTEGER DEFAULT 0");
  add_column(conn, "settings", "max_cumulative_login_failures", "INTEGER DEFAULT 20");
  add_column(conn, "settings", "waiter_can_process_payment", "INTEGER DEFAULT 0");
  add_column(conn, "settings", "kitchen_can_view_inventory", "INTEGER DEFAULT 1");
  add_column(conn, "settings", "acknowledged_audit_failure_id", "TEXT");

  // A cashier account: the demonstration data has none.
  ASSERT_TRUE(conn.execute("INSERT OR IGNORE INTO users (id, username, display_name, role, password_hash, is_active, "
                           "created_at, updated_at) VALUES (?1, 'cashier1', 'Cashier', 'cashier', 'x', 1, "
                           "'2025-01-01 00:00:00', '2025-01-01 00:00:00')",
                           kCashierId)
                  .ok());

  // Seeded roles carry the real time of the seed; the tests' clock runs in
  // 2025, so date every role before it.
  ASSERT_TRUE(conn.execute("UPDATE roles SET created_at = '2025-01-01 00:00:00', updated_at = '2025-01-01 00:00:00'").ok());
  auto roles = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM roles");
  ASSERT_TRUE(roles.ok());
  // Roles that are already there keep their own permissions and grants, so a test may then see
  // other rights than those listed below.
  if (*roles > 0) return;
  // The id is 'role_' followed by the name; the grants below build it in the same way.
  for (const char* name : {"owner", "manager", "cashier", "waiter", "kitchen", "bar"}) {
    ASSERT_TRUE(conn.execute("INSERT INTO roles (id, name, description, is_system, created_at, updated_at) "
                             "VALUES ('role_' || ?1, ?1, NULL, 1, '2025-01-01 00:00:00', '2025-01-01 00:00:00')",
                             name)
                    .ok());
  }
  for (const auto& p : kPerms) {
    ASSERT_TRUE(conn.execute("INSERT OR IGNORE INTO permissions (id, code, category, name) VALUES (?1, ?2, ?3, ?4)",
                             p.id, p.code, p.category, p.name)
                    .ok());
  }
  std::vector<const char*> all, manager;
  for (const auto& p : kPerms) {
    all.push_back(p.code);
    std::string c = p.code;
    // The manager gets the catalogue less these nine codes, which leaves 8 of 17. A permission
    // added to the catalogue goes to the manager too unless it is named here.
    if (c != "screen:users" && c != "user:create" && c != "user:edit" && c != "user:delete" &&
        c != "user:reset_password" && c != "user:assign_role" && c != "roles:manage" &&
        c != "settings:edit_security" && c != "audit:view") {
      manager.push_back(p.code);
    }
  }
  const Grant grants[] = {
      {"owner", all},
      {"manager", manager},
      {"cashier", {"screen:billing", "order:create", "payment:process", "payment:process_cash", "menu:view"}},
      {"waiter", {"screen:billing", "order:create", "kot:view", "menu:view"}},
      {"kitchen", {"kot:view", "menu:view"}},
      {"bar", {"kot:view", "menu:view"}},
  };
  for (const auto& g : grants) {
    for (const char* code : g.codes) {
      // The SELECT turns the code into the permission's id. A code missing from the catalogue
      // matches no row, so nothing is granted and no error is raised.
      ASSERT_TRUE(conn.execute("INSERT OR IGNORE INTO role_permissions_v2 (role_id, permission_id) "
                               "SELECT 'role_' || ?1, id FROM permissions WHERE code = ?2",
                               g.role, code)
                      .ok());
    }
  }
}

// A derived fixture calls this before its own preparation, because sessions and SQL need the
// database and the clock.
void AuthTest::SetUp() {
  test_db_ = open_fresh_database();
  {
    // The inner block gives the lock back before SetUp ends; the helpers and commands that follow
    // take it themselves.
    auto c = db().lock();
    ASSERT_TRUE(c.ok());
    ensure_auth_schema(**c);
  }
  set_now("2025-03-14 09:15:00");
  // A fixed pattern, 1, 8, 15 and so on, cut to a byte, so each run has the same key.
  for (std::size_t i = 0; i < key_.size(); ++i) key_[i] = static_cast<std::uint8_t>(i * 7 + 1);
  ctx_.db = test_db_->db;
  // The services point at members of the fixture, which outlive the commands a test runs.
  ctx_.services.clock = &clock_;
  ctx_.services.audit_keys = &audit_keys_;
  ctx_.services.outbox = &sender_;
}

void AuthTest::set_now(const std::string& local_text) {
  // The text is read as local time, so a test that needs a certain zone has to set it before this
  // call. Unreadable text fails the test and leaves the clock as it was.
  auto t = auth::parse_local_time(local_text);
  ASSERT_TRUE(t.has_value()) << local_text;
  now_ = *t;
}

std::string AuthTest::session_for(const std::string& user_id) {
  auto c = db().lock();
  EXPECT_TRUE(c.ok());
  // The role is read from the user's row, so the session carries the role that the account has at
  // this moment.
  auto role = (*c)->query_one<std::string>("SELECT role FROM users WHERE id = ?1", user_id);
  EXPECT_TRUE(role.ok()) << user_id;
  auto s = auth::create_session(**c, services(), user_id, role.value_or(""), std::nullopt);
  EXPECT_TRUE(s.ok());
  // An empty token marks a failure. EXPECT is used here because ASSERT cannot return from a
  // function with a result.
  return s.ok() ? s->token : "";
}

std::int64_t AuthTest::count(const std::string& sql) {
  auto c = db().lock();
  EXPECT_TRUE(c.ok());
  auto n = (*c)->query_one<std::int64_t>(sql);
  EXPECT_TRUE(n.ok()) << sql << ": " << (n.ok() ? "" : n.error().text());
  // No count can be -1, so a broken query is not mistaken for an empty table.
  return n.ok() ? *n : -1;
}

void AuthTest::exec(const std::string& sql) {
  auto c = db().lock();
  ASSERT_TRUE(c.ok());
  // Runs as a batch without bound parameters, so callers write values into the SQL text.
  auto r = (*c)->execute_batch(sql);
  ASSERT_TRUE(r.ok()) << sql << ": " << r.error().text();
}

}  // namespace tavolyn::testing
