#pragma once
// One terminal's own database for the screen's tests: a fresh file, foreign
// keys on, seeded with the rows the test needs, and a reader of one text.

#include <gtest/gtest.h>

#include <string>

#include "db/sqlite.hpp"
#include "testing/db_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::sync::full_sync::testing {

struct SeededTerminal {
  tavolyn::testing::TempDir dir;
  db::Connection conn;

  explicit SeededTerminal(const std::string& seed)
      : conn(db::Connection::open(tavolyn::testing::make_fresh_database_file(dir.path())).value()) {
    auto made = conn.execute_batch("PRAGMA foreign_keys = ON; " + seed);
    EXPECT_TRUE(made.ok()) << made.error().text();
  }

  // The one text `sql` selects, or what kept it from one.
  std::string text(const std::string& sql) {
    auto got = conn.query_one<std::string>(sql);
    return got ? *got : "<no text: " + got.error().text() + ">";
  }
};

}  // namespace tavolyn::sync::full_sync::testing
