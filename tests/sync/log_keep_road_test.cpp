// The change log between terminals while they trade: what each client says
// it has applied reaches the primary on its answers to the heartbeat, and
// the primary drops what every terminal has, while it keeps for a client
// away what that client lacks; a client keeps its own and the primary's
// changes for a primary that may be restored.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "relay_testing.hpp"
#include "sync/sync_log.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::scalar;
using testing::sell_takeaway;
using testing::Till;

std::string held(Till& till) {
  return scalar<std::string>(till.db(),
                             "SELECT COALESCE(group_concat(origin || ':' || n, ' '), '') FROM (SELECT origin, COUNT(*) "
                             "AS n FROM change_log GROUP BY origin ORDER BY origin)");
}

std::int64_t held_of(Till& till, const std::string& origin) {
  return scalar<std::int64_t>(till.db(), "SELECT COUNT(*) FROM change_log WHERE origin = '" + origin + "'");
}

// The client says what it has applied (as its keeper reads it), and the
// primary prunes by it.
void prune_after_word(Till& client, Till& primary) {
  client.manager().sync_log()->refresh_applied();
  (void)primary.manager().sync_log()->prune();
}

TEST(LogKeepRoad, ThePrimaryDropsWhatBothHaveAppliedAndKeepsForAClientAwayWhatItLacks) {
  ::setenv("TAVOLYN_DISCOVERY", "off", 1);
  testing::LogCapture log({"tavolyn_lib"});
  const std::uint16_t port = testing::unused_port();
  Till primary("T1", db::TerminalRole::Primary, port);
  Till client("T2", db::TerminalRole::Client, port);
  primary.start();
  client.start();
  ASSERT_TRUE(eventually([&] { return primary.manager().connected_client_count() == 1; }));
  ASSERT_TRUE(testing::catch_ups_done(log, 1));

  std::vector<std::string> sold;
  for (int n = 0; n < 4; ++n) {
    sold.push_back(sell_takeaway(primary, n));
    sold.push_back(sell_takeaway(client, n));
  }
  ASSERT_FALSE(::testing::Test::HasFailure());
  const auto count = "SELECT COUNT(*) FROM order_items";
  ASSERT_TRUE(eventually([&] { return scalar<std::int64_t>(primary.db(), count) == scalar<std::int64_t>(client.db(), count); }));
  const std::int64_t primarys_own = held_of(primary, "T1");
  const std::int64_t clients_own = held_of(client, "T2");
  ASSERT_GT(primarys_own, 4);

  // Each origin's last entry stays on the primary; the client keeps all of its
  // own and a copy of each of the primary's.
  ASSERT_TRUE(eventually([&] {
    prune_after_word(client, primary);
    return held(primary) == "T1:1 T2:1";
  }));
  EXPECT_EQ(held_of(client, "T2"), clients_own);
  EXPECT_EQ(held_of(client, "T1"), primarys_own);

  // Away, the client says nothing more: what the primary sells meanwhile stays.
  client.vanish();
  ASSERT_TRUE(eventually([&] { return primary.manager().connected_client_count() == 0; }, 15s));
  std::vector<std::string> while_away;
  for (int n = 0; n < 3; ++n) while_away.push_back(sell_takeaway(primary, n));
  (void)primary.manager().sync_log()->prune();
  EXPECT_GT(held_of(primary, "T1"), 3);

  // Back, it catches up from what was kept, and then it too is dropped.
  client.restart();
  for (const auto& id : while_away) {
    EXPECT_TRUE(eventually([&] { return client.order_rows(id) == primary.order_rows(id); }, 15s)) << id;
  }
  EXPECT_TRUE(eventually([&] {
    prune_after_word(client, primary);
    return held(primary) == "T1:1 T2:1";
  }));
  for (const auto& id : sold) EXPECT_EQ(client.order_rows(id), primary.order_rows(id)) << id;
  ::unsetenv("TAVOLYN_DISCOVERY");
}

}  // namespace
}  // namespace tavolyn::sync
