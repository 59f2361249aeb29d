// Token numbers run per business date and terminal: the orders that another
// terminal numbered on the same date, brought in by a sync, neither raise
// this terminal's next number nor clash with it.

#include <gtest/gtest.h>

#include "commands/payments/tokens.hpp"
#include "day_end_reports_fixture.hpp"

namespace tavolyn::day_end {
namespace {

using testing::DayEndReportsTest;

TEST_F(DayEndReportsTest, TokenNumbersRunPerTerminalOnOneDate) {
  exec("UPDATE settings SET token_slip_enabled = 1, token_slip_for_dine_in = 1");
  terminal("T1");
  order({.id = "t2-a", .date = "2025-03-14", .terminal = "T2"});
  order({.id = "t2-b", .date = "2025-03-14", .terminal = "T2"});
  exec("UPDATE orders SET token_number = CASE id WHEN 't2-a' THEN 1 ELSE 2 END WHERE terminal_id = 'T2'");
  order({.id = "t1-a", .date = "2025-03-14"});
  order({.id = "t1-b", .date = "2025-03-14"});
  auto assign = [&](const std::string& id) {
    return with_conn([&](db::Connection& c) {
      auto r = payments::assign_token_number(c, now_, "dine_in", id);
      EXPECT_TRUE(r.ok()) << id << ": " << (r.ok() ? "" : r.error());
      return r.ok() ? r->value_or(-1) : -1;
    });
  };
  EXPECT_EQ(assign("t1-a"), 1);
  EXPECT_EQ(assign("t1-b"), 2);
  EXPECT_EQ(text("SELECT group_concat(id || '=' || token_number, ',') FROM (SELECT * FROM orders ORDER BY id)"),
            "t1-a=1,t1-b=2,t2-a=1,t2-b=2");

  // A number this terminal already holds on the date still raises its floor.
  exec("UPDATE counters SET current_value = 0 WHERE id = 'token_number'");
  order({.id = "t1-c", .date = "2025-03-14"});
  EXPECT_EQ(assign("t1-c"), 3);
}

}  // namespace
}  // namespace tavolyn::day_end
