#pragma once
// Small readers of a database's contents for the db tests.

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "common/log.hpp"
#include "testing/log_capture.hpp"

#include "db/init.hpp"
#include "db/sqlite.hpp"
#include "testing/db_fixture.hpp"

namespace tavolyn::db::test {

inline std::int64_t count(Connection& c, const std::string& sql) {
  auto n = c.query_one<std::int64_t>(sql);
  EXPECT_TRUE(n.ok()) << sql << ": " << (n.ok() ? "" : n.error().text());
  return n.ok() ? *n : -1;
}

inline std::string text(Connection& c, const std::string& sql) {
  auto s = c.query_one<std::string>(sql);
  EXPECT_TRUE(s.ok()) << sql << ": " << (s.ok() ? "" : s.error().text());
  return s.ok() ? *s : "<error>";
}

// The first column of every row, as text.
inline std::set<std::string> names(Connection& c, const std::string& sql) {
  auto rows = c.query_map(sql, [](const Row& r) { return r.get<std::string>(0); });
  EXPECT_TRUE(rows.ok()) << sql << ": " << (rows.ok() ? "" : rows.error().text());
  return rows.ok() ? std::set<std::string>(rows->begin(), rows->end()) : std::set<std::string>{};
}

inline std::set<std::string> columns(Connection& c, const std::string& table) {
  return names(c, "SELECT name FROM pragma_table_info('" + table + "')");
}

// Every row of every table, in a stable order, then the schema, as text.
inline std::string dump(Connection& c) {
  std::string out;
  for (const auto& t : names(c, "SELECT name FROM sqlite_master WHERE type = 'table'")) {
    out += "## " + t + "\n";
    auto stmt = c.prepare("SELECT * FROM \"" + t + "\" ORDER BY 1");
    EXPECT_TRUE(stmt.ok());
    while (*stmt->step()) {
      auto row = stmt->row();
      for (int i = 0; i < row.column_count(); ++i) {
        auto v = row.value(i);
        if (auto s = std::get_if<std::string>(&v)) out += *s;
        else if (auto n = std::get_if<std::int64_t>(&v)) out += std::to_string(*n);
        else if (auto d = std::get_if<double>(&v)) out += std::to_string(*d);
        else out += "NULL";
        out += "|";
      }
      out += "\n";
    }
  }
  for (const auto& s : names(c, "SELECT type || ' ' || name || ' ' || IFNULL(sql, '') FROM sqlite_master")) out += s + "\n";
  return out;
}

// A fresh database that `change` has edited, opened again through
// init_database (null `db` on failure, with a test failure recorded).
struct Reopened {
  std::unique_ptr<testing::TestDatabase> file;
  std::shared_ptr<Database> db;
};

inline Reopened reopen_after(const std::string& change) {
  Reopened out{testing::open_fresh_database(), nullptr};
  {
    auto conn = out.file->db->lock();
    auto changed = (*conn)->execute_batch(change);
    EXPECT_TRUE(changed.ok()) << change << ": " << (changed.ok() ? "" : changed.error().text());
  }
  auto again = init_database(out.file->path());
  EXPECT_TRUE(again.ok()) << (again.ok() ? "" : again.error().text());
  if (again.ok()) out.db = *again;
  return out;
}

// Captures what the start-up's and the database's loggers write while it lives.
class LogCapture : public tavolyn::testing::LogCapture {
 public:
  LogCapture() : tavolyn::testing::LogCapture({"tavolyn_lib", "tavolyn_lib::db"}, std::nullopt) {}
};

}  // namespace tavolyn::db::test
