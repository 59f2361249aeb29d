/*
 * Signs in the three users of the menu tests, after the base set-up has run, and gives the tests
 * helpers that work on the database directly.
 */
#include "menu/menu_fixture.hpp"

#include <cstdio>
#include <stdexcept>

namespace tavolyn::testing {

void MenuTest::SetUp() {
  AuthTest::SetUp();
  owner_ = session_for(kOwnerId);
  manager_ = session_for(kManagerId);
  waiter_ = session_for(kWaiterId);
}

void MenuTest::clear_menu() {
  // Children go before their parents, so no step leaves a row pointing at a deleted one.
  exec("DELETE FROM item_addons; DELETE FROM item_variants; DELETE FROM menu_items; DELETE FROM categories;");
}

std::string MenuTest::text(const std::string& sql) {
  auto c = db().lock();
  EXPECT_TRUE(c.ok());
  auto v = (*c)->query_row(sql, [](const db::Row& r) -> db::DbResult<db::Value> { return r.value(0); });
  EXPECT_TRUE(v.ok()) << sql << ": " << (v.ok() ? "" : v.error().text());
  if (!v.ok()) return "<error>";
  if (auto* i = std::get_if<std::int64_t>(&*v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&*v)) {
    char buf[32];
    // %g drops trailing zeros: a stored 120.0 reads as "120".
    std::snprintf(buf, sizeof buf, "%g", *d);
    return buf;
  }
  if (auto* t = std::get_if<std::string>(&*v)) return *t;
  return "NULL";
}

void MenuTest::poison_lock() {
  try {
    auto c = db().lock();
    // The throw comes while c is still held, so unwinding releases it.
    throw std::runtime_error("a holder fails");
  } catch (const std::runtime_error&) {
  }
}

std::string devanagari(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += "\xE0\xA4\x95";  // U+0915
  return out;
}

}  // namespace tavolyn::testing
