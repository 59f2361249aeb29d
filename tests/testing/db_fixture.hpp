#pragma once
// Databases for tests. A new "pos.db" costs twelve bcrypt hashes; the first
// one a test binary makes is kept as a template and copied for later tests.

#include <filesystem>
#include <memory>

#include "db/database.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::testing {

// Fixed demonstration credentials for tests.
inline constexpr const char* kOwnerPassword = "Owner1234";
inline constexpr const char* kStaffPassword = "Staff1234";
inline constexpr const char* kDemoPins[6] = {"2580", "3691", "4702", "5813", "6924", "7035"};
void set_demo_credentials_env();

// Writes a freshly initialised database to `dir`/pos.db and returns its path.
std::filesystem::path make_fresh_database_file(const std::filesystem::path& dir);

// A fresh database in its own temporary folder, opened through init_database.
struct TestDatabase {
  TempDir dir;
  std::shared_ptr<db::Database> db;
  std::filesystem::path path() const { return db->path(); }
};
std::unique_ptr<TestDatabase> open_fresh_database();

}  // namespace tavolyn::testing
