#include "testing/db_fixture.hpp"

#include <stdlib.h>

#include <mutex>
#include <stdexcept>

#include "db/init.hpp"

namespace tavolyn::testing {
namespace {

std::once_flag g_template_once;
std::unique_ptr<TempDir> g_template_dir;

void build_template() {
  set_demo_credentials_env();
  g_template_dir = std::make_unique<TempDir>();
  auto path = g_template_dir->path() / "pos.db";
  auto db = db::init_database(path);
  if (!db) throw std::runtime_error("template database: " + db.error().text());
  auto conn = (*db)->lock();
  // Fold the write-ahead log into the file so a plain copy is complete.
  if (!(*conn)->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)").ok()) throw std::runtime_error("checkpoint");
}

}  // namespace

void set_demo_credentials_env() {
  ::setenv("TAVOLYN_DEMO_OWNER_PASSWORD", kOwnerPassword, 1);
  ::setenv("TAVOLYN_DEMO_STAFF_PASSWORD", kStaffPassword, 1);
  ::setenv("TAVOLYN_DEMO_PINS", "2580,3691,4702,5813,6924,7035", 1);
}

std::filesystem::path make_fresh_database_file(const std::filesystem::path& dir) {
  std::call_once(g_template_once, build_template);
  auto target = dir / "pos.db";
  std::filesystem::copy_file(g_template_dir->path() / "pos.db", target,
                             std::filesystem::copy_options::overwrite_existing);
  return target;
}

std::unique_ptr<TestDatabase> open_fresh_database() {
  auto t = std::make_unique<TestDatabase>();
  auto path = make_fresh_database_file(t->dir.path());
  auto db = db::init_database(path);
  if (!db) throw std::runtime_error("open_fresh_database: " + db.error().text());
  t->db = *db;
  return t;
}

}  // namespace tavolyn::testing
