/*
 * Holds the compiled command table against a text file that lists the same commands, and checks
 * that find_command returns a row for its exact name and nothing else. The text file is the
 * reference: names, subsystems, modes and decoding place must agree in both directions. A command
 * added, removed or changed therefore needs the same edit in the file, and the fixed counts here
 * must follow. Permission codes are also looked up in the database catalogue.
 */
#include "commands/dispatch/command_table.hpp"

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "db/permissions.hpp"

namespace tavolyn::commands {
namespace {

// The columns after the name: mode is "async" or "sync", handler is "dispatcher" or "handler".
struct Expected {
  int subsystem;
  std::string mode;
  std::string handler;
};

// The table as the product defines it, one row per line.
std::map<std::string, Expected> expected_rows() {
  // Without the variable the path is relative, so the test has to run from the source root.
  const char* root = std::getenv("TAVOLYN_TEST_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/tests/commands/data/command_table.txt");
  EXPECT_TRUE(in) << "command_table.txt not found";
  std::map<std::string, Expected> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    Expected e;
    fields >> name >> e.subsystem >> e.mode >> e.handler;
    // A name listed twice keeps its later row, which shows up as a count that is too low.
    rows[name] = e;
  }
  return rows;
}

TEST(CommandTable, HoldsExactlyTheProductsCommands) {
  auto expected = expected_rows();
  // Stops here when the file is absent or incomplete, instead of reporting each command as
  // unknown.
  ASSERT_EQ(expected.size(), 548u);
  std::set<std::string> actual;
  for (const auto& row : command_table()) {
    EXPECT_TRUE(actual.insert(std::string(row.name)).second) << "twice: " << row.name;
    auto it = expected.find(std::string(row.name));
    if (it == expected.end()) {
      ADD_FAILURE() << "not a command of the product: " << row.name;
      continue;
    }
    EXPECT_EQ(row.subsystem, it->second.subsystem) << row.name;
    EXPECT_EQ(row.mode == Mode::task ? "async" : "sync", it->second.mode) << row.name;
    EXPECT_EQ(row.decoded_by_dispatcher ? "dispatcher" : "handler", it->second.handler) << row.name;
  }
  // The loop above sees only names that are in the table; this one finds those that are in the
  // file alone.
  for (const auto& [name, e] : expected) EXPECT_TRUE(actual.count(name)) << "missing: " << name;

  std::size_t tasks = 0;
  for (const auto& row : command_table()) tasks += row.mode == Mode::task;
  EXPECT_EQ(tasks, 124u);
}

TEST(CommandTable, EveryRowIsFoundByItsOwnName) {
  for (const auto& row : command_table()) {
    const CommandRow* found = find_command(row.name);
    ASSERT_NE(found, nullptr) << row.name;
    EXPECT_EQ(found->name, row.name);
  }
}

TEST(CommandTable, NamesMatchOnlyInFull) {
  // Many of these differ from a neighbour by a final s, so a match on a prefix would return the
  // wrong row.
  for (const char* name : {"login", "get_consolidated_previous_business_date", "get_credit_note", "get_credit_notes",
                           "get_offer", "get_offers", "get_role", "get_roles", "get_table", "get_tables", "get_user",
                           "get_users", "verify_stock_consistency", "get_gstr1_data"}) {
    const CommandRow* row = find_command(name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(row->name, name);
  }
  for (const char* name : {"Login", "LOGIN", "login ", " login", "logi", "logins", "get_credit_notess", "get_role_",
                           "plugin:store|set", "plugin:event|listen", "", "a", "abcd", "abcdefg",
                           "get_consolidated_previous_business_dat", "get_consolidated_previous_business_date_"}) {
    EXPECT_EQ(find_command(name), nullptr) << name;
  }
  // The explicit length keeps the NUL as a sixth character; a comparison that stopped at the NUL
  // would find login.
  EXPECT_EQ(find_command(std::string_view("login\0", 6)), nullptr);
  // No command has 37 characters, and 64 is beyond the longest name of 39, so lookups by length
  // must cope with both.
  EXPECT_EQ(find_command(std::string(37, 'a')), nullptr);
  EXPECT_EQ(find_command(std::string(64, 'g')), nullptr);
}

// A row's code that the catalogue lacks is one no role can be granted: the
// command would refuse everyone.
TEST(CommandTable, EveryCodeARowNamesIsInTheCatalogue) {
  // Counts the rows that name a code, so that the test cannot pass by checking none.
  std::size_t named = 0;
  for (const auto& row : command_table()) {
    if (!row.permission.code.empty()) {
      ++named;
      EXPECT_NE(db::find_permission(row.permission.code), nullptr) << row.name << ": " << row.permission.code;
    }
    for (std::string_view code : row.permission.in_body) {
      EXPECT_NE(db::find_permission(code), nullptr) << row.name << " (in its body): " << code;
    }
    // A row not yet built must name no code at all.
    if (!row.built) {
      EXPECT_TRUE(row.permission.code.empty() && row.permission.in_body.empty()) << row.name;
    }
  }
  EXPECT_GT(named, 0u);
}

TEST(CommandTable, NameLengths) {
  std::map<std::size_t, int> by_length;
  for (const auto& row : command_table()) ++by_length[row.name.size()];
  // The map is ordered by length, so its first and last keys are the shortest and longest names.
  EXPECT_EQ(by_length.begin()->first, 5u);
  EXPECT_EQ(by_length.rbegin()->first, 39u);
  for (std::size_t absent : {7u, 37u}) EXPECT_EQ(by_length.count(absent), 0u) << absent;
  EXPECT_EQ(by_length[21], 42);
}

}  // namespace
}  // namespace tavolyn::commands
