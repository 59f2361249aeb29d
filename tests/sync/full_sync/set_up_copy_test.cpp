// A catch-up's copy of the primary's set-up against what the till held when
// it asked for it and holds now: the copy is the primary's word, whatever
// the stamps, but for a row written here since it was asked (by the live
// entry of a change the copy was read before) that is newer than the copy,
// and a row deleted here since, which the copy does not bring back; what the
// copy lacks is deleted only where it stands as it stood when asked. The
// same rule holds the roles' grants, which have no stamp.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sync/full_sync/import.hpp"
#include "testing/db_fixture.hpp"

namespace tavolyn::sync::full_sync {
namespace {

constexpr const char* kT1 = "2026-03-01T10:00:00.000000+05:30";
constexpr const char* kT2 = "2026-03-01T10:00:01.000000+05:30";
constexpr const char* kT3 = "2026-03-01T10:00:02.000000+05:30";

class SetUpCopy : public ::testing::Test {
 protected:
  void SetUp() override { file_ = tavolyn::testing::open_fresh_database(); }

  void exec(const std::string& sql) {
    auto r = file_->db->run([&](db::LockedConnection& c) -> Status {
      auto w = c->execute_batch(sql);
      if (!w) return err(w.error().text());
      return {};
    });
    ASSERT_TRUE(r.ok()) << r.error();
  }
  std::vector<std::string> rows(const std::string& sql) {
    auto r = file_->db->run([&](db::LockedConnection& c) -> Result<std::vector<std::string>> {
      auto got = c->query_column<std::string>(sql);
      if (!got) return err(got.error().text());
      return std::move(*got);
    });
    EXPECT_TRUE(r.ok()) << (r ? "" : r.error());
    return r ? *r : std::vector<std::string>{};
  }
  HeldWhenAsked asked() {
    auto r = file_->db->run([](db::LockedConnection& c) { return read_held_when_asked(*c); });
    EXPECT_TRUE(r.ok()) << (r ? "" : r.error());
    return r ? *r : HeldWhenAsked{};
  }
  void take(const std::map<std::string, std::string>& copy, const HeldWhenAsked* when) {
    std::map<std::string, SortedJson> master;
    for (const auto& [table, text] : copy) {
      auto parsed = json::parse(text);
      ASSERT_TRUE(parsed.ok()) << text;
      master.emplace(table, SortedJson{std::move(*parsed)});
    }
    auto r = file_->db->run([&](db::LockedConnection& c) -> Status {
      (void)apply_master_tables(*c, master, when);
      return {};
    });
    ASSERT_TRUE(r.ok()) << r.error();
  }

  std::unique_ptr<tavolyn::testing::TestDatabase> file_;
};

std::string category(const char* id, const char* name, const char* stamp) {
  return "INSERT INTO categories (id, name, updated_at) VALUES ('" + std::string(id) + "', '" + name + "', '" +
         stamp + "');";
}
std::string category_copy(const char* name, const char* stamp) {
  return R"([{"id":"c1","name":")" + std::string(name) + R"(","updated_at":")" + stamp + R"("}])";
}

TEST_F(SetUpCopy, ARowIsTheCopysUnlessWrittenHereSinceAndNewerOrDeletedSince) {
  struct Case {
    const char* what;
    std::optional<std::string> held_then;  // the row as held when the catch-up was asked for
    std::optional<std::string> since;      // what the live link did to it after
    std::string copy;                      // the copy's row, read before that
    std::vector<std::string> after;
  };
  const std::vector<Case> cases{
      {"as it stood, the copy newer", category("c1", "Starters", kT1), std::nullopt, category_copy("Soups", kT2),
       {"c1|Soups"}},
      {"as it stood, the copy older: still the primary's word", category("c1", "Starters", kT2), std::nullopt,
       category_copy("Soups", kT1), {"c1|Soups"}},
      {"written since, newer than the copy", category("c1", "Starters", kT1),
       std::string("UPDATE categories SET name = 'Mains', updated_at = '") + kT3 + "' WHERE id = 'c1';",
       category_copy("Soups", kT2), {"c1|Mains"}},
      {"written since, older than the copy", category("c1", "Starters", kT1),
       std::string("UPDATE categories SET name = 'Mains', updated_at = '") + kT2 + "' WHERE id = 'c1';",
       category_copy("Soups", kT3), {"c1|Soups"}},
      {"made since", std::nullopt, category("c1", "Mains", kT3), category_copy("Soups", kT2), {"c1|Mains"}},
      {"deleted since", category("c1", "Starters", kT1), std::string("DELETE FROM categories WHERE id = 'c1';"),
       category_copy("Starters", kT1), {}},
      {"new in the copy", std::nullopt, std::nullopt, category_copy("Soups", kT1), {"c1|Soups"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM categories WHERE id = 'c1'");
    if (c.held_then) exec(*c.held_then);
    const HeldWhenAsked when = asked();
    if (c.since) exec(*c.since);
    take({{"categories", c.copy}}, &when);
    EXPECT_EQ(rows("SELECT id || '|' || name FROM categories WHERE id = 'c1'"), c.after);
  }
}

TEST_F(SetUpCopy, WhatTheCopyLacksGoesOnlyWhereItStandsAsItStoodWhenAsked) {
  exec(std::string("INSERT INTO tables (id, table_number, updated_at) VALUES ('t1', 'L1', '") + kT1 +
       "'), ('t2', 'L2', '" + kT1 + "'), ('t3', 'L3', '" + kT1 + "');"
       "INSERT INTO roles (id, name) VALUES ('r1', 'Host'), ('r2', 'Valet');"
       "INSERT INTO role_permissions_v2 (role_id, permission_id) SELECT 'r1', id FROM permissions ORDER BY id "
       "LIMIT 2;");
  const auto granted = rows("SELECT permission_id FROM role_permissions_v2 WHERE role_id = 'r1' ORDER BY permission_id");
  ASSERT_EQ(granted.size(), 2u);
  const auto another = rows("SELECT id FROM permissions ORDER BY id LIMIT 1 OFFSET 2");
  ASSERT_EQ(another.size(), 1u);
  const HeldWhenAsked when = asked();
  // The copy, read after that and before what follows: the floor plan and
  // the roles as they stood, less t3 and r2, which the primary had deleted.
  const auto tables_copy = rows(
      "SELECT json_group_array(json_object('id', id, 'table_number', table_number, 'updated_at', updated_at)) FROM "
      "tables WHERE id <> 't3'");
  const auto roles_copy =
      rows("SELECT json_group_array(json_object('id', id, 'name', name)) FROM roles WHERE id <> 'r2'");
  ASSERT_EQ(tables_copy.size(), 1u);
  ASSERT_EQ(roles_copy.size(), 1u);
  // After it was asked for: a table made, one's state moved, a role made
  // with a grant, and a grant taken away.
  exec(std::string("INSERT INTO tables (id, table_number, updated_at) VALUES ('t4', 'L4', '") + kT2 + "');" +
       "UPDATE tables SET notes = 'window', updated_at = '" + kT2 + "' WHERE id = 't2';"
       "INSERT INTO roles (id, name) VALUES ('r3', 'Sommelier');"
       "INSERT INTO role_permissions_v2 (role_id, permission_id) VALUES ('r3', '" + another[0] + "');"
       "DELETE FROM role_permissions_v2 WHERE role_id = 'r1' AND permission_id = '" + granted[1] + "';");
  take({{"tables", tables_copy[0]}, {"roles", roles_copy[0]}}, &when);
  EXPECT_EQ(rows("SELECT id FROM tables WHERE id LIKE 't_' ORDER BY id"), (std::vector<std::string>{"t1", "t2", "t4"}));
  EXPECT_EQ(rows("SELECT id FROM roles WHERE id LIKE 'r_' ORDER BY id"), (std::vector<std::string>{"r1", "r3"}));

  // Its grants: r1's both.
  FullSyncBundle grants;
  for (const auto& p : granted) grants.role_permissions.push_back({"r1", p, kT1});
  SlicedImport options;
  options.held_when_asked = when;
  auto done = import_bundle_in_slices(*file_->db, grants, options);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(rows("SELECT role_id || '|' || permission_id FROM role_permissions_v2 WHERE role_id LIKE 'r_' ORDER BY "
                 "role_id, permission_id"),
            (std::vector<std::string>{"r1|" + granted[0], "r3|" + another[0]}));
}

}  // namespace
}  // namespace tavolyn::sync::full_sync
