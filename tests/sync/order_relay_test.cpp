// What one terminal's committed change of an order leaves on the others
// while the links are up: the whole bill, row for row, not only its top.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "relay_testing.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::scalar;
using testing::Till;

class OrderRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TAVOLYN_DISCOVERY", "off", 1);
    port_ = testing::free_loopback_port();
    primary_ = std::make_unique<Till>("T1", db::TerminalRole::Primary, port_);
    client_ = std::make_unique<Till>("T2", db::TerminalRole::Client, port_);
    primary_->start();
    client_->start();
    ASSERT_TRUE(eventually([&] { return primary_->manager().connected_client_count() == 1; }, 10s));
    ASSERT_TRUE(eventually([&] { return client_->manager().has_live_link(); }, 10s));
    ASSERT_TRUE(testing::catch_ups_done(log_, 1));
  }
  void TearDown() override {
    client_.reset();
    primary_.reset();
    ::unsetenv("TAVOLYN_DISCOVERY");
  }
  // True once both terminals hold the same rows of the order, with lines.
  bool agree(const std::string& order_id, std::chrono::milliseconds within = 5s) {
    return eventually(
        [&] {
          auto mine = primary_->order_rows(order_id);
          return mine.size() > 1 && mine == client_->order_rows(order_id);
        },
        within);
  }

  testing::LogCapture log_{{"tavolyn_lib"}};
  std::uint16_t port_ = 0;
  std::unique_ptr<Till> primary_;
  std::unique_ptr<Till> client_;
};

TEST_F(OrderRelayTest, AClientsOrderReachesThePrimaryWithItsLinesKotsPaymentAndBusinessDate) {
  auto order = client_->open_order(R"({"orderType":"dine_in","tableNumber":"T2"})");
  ASSERT_TRUE(order.ok()) << order.error();
  auto first = client_->add_line(order->id, "item-1", 2);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(client_->add_line(order->id, "item-4", 1).ok());
  ASSERT_TRUE(client_->add_line(order->id, "item-1", 1).ok());  // the same dish again: a quantity change or a line
  auto kots = client_->send_kot(order->id);
  ASSERT_TRUE(kots.ok()) << kots.error();
  ASSERT_TRUE(agree(order->id)) << ::testing::PrintToString(client_->order_rows(order->id)) << "\nvs\n"
                                << ::testing::PrintToString(primary_->order_rows(order->id));

  const std::string where = " FROM orders WHERE id = '" + order->id + "'";
  EXPECT_GT(scalar<double>(primary_->db(), "SELECT grand_total" + where), 0.0);
  EXPECT_EQ(scalar<std::string>(primary_->db(), "SELECT terminal_id" + where), "T2");
  EXPECT_EQ(scalar<std::string>(primary_->db(), "SELECT COALESCE(business_date, 'none')" + where),
            scalar<std::string>(client_->db(), "SELECT business_date" + where));
  // The table the client's KOT occupied is occupied on the primary too.
  EXPECT_TRUE(eventually([&] {
    return scalar<std::string>(primary_->db(), "SELECT status || '/' || COALESCE(current_order_id, '-') FROM tables "
                                               "WHERE table_number = 'T2'") == "occupied/" + order->id;
  }));

  const double bill = scalar<double>(client_->db(), "SELECT grand_total" + where);
  auto paid = client_->pay(order->id, bill, "relay-pay-1");
  ASSERT_TRUE(paid.ok()) << paid.error();
  ASSERT_TRUE(eventually([&] {
    return primary_->order_rows(order->id) == client_->order_rows(order->id) &&
           scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM payments WHERE order_id = '" + order->id + "'") ==
               1;
  }));
  EXPECT_EQ(scalar<std::string>(primary_->db(), "SELECT status" + where),
            scalar<std::string>(client_->db(), "SELECT status" + where));
  EXPECT_TRUE(eventually([&] {
    return scalar<std::string>(primary_->db(), "SELECT status FROM tables WHERE table_number = 'T2'") ==
           scalar<std::string>(client_->db(), "SELECT status FROM tables WHERE table_number = 'T2'");
  }));
}

TEST_F(OrderRelayTest, AnOrderEditedOnBothTerminalsAtOnceEndsWithTheUnionOfItsLinesAndOneBill) {
  auto order = primary_->open_order(R"({"orderType":"takeaway"})");
  ASSERT_TRUE(order.ok()) << order.error();
  ASSERT_TRUE(primary_->add_line(order->id, "item-2", 1).ok());
  ASSERT_TRUE(agree(order->id));

  // Both tills add dishes at the same moment, each before it has heard of the other's.
  std::thread on_primary([&] {
    for (const char* item : {"item-5", "item-7"}) EXPECT_TRUE(primary_->add_line(order->id, item, 2).ok());
  });
  std::thread on_client([&] {
    for (const char* item : {"item-9", "item-3"}) EXPECT_TRUE(client_->add_line(order->id, item, 1).ok());
  });
  on_primary.join();
  on_client.join();

  ASSERT_TRUE(eventually([&] {
    return scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM order_items WHERE order_id = '" + order->id +
                                                    "'") == 5 &&
           primary_->order_rows(order->id) == client_->order_rows(order->id);
  })) << ::testing::PrintToString(primary_->order_rows(order->id)) << "\nvs\n"
      << ::testing::PrintToString(client_->order_rows(order->id));
  // The bill is the union's, as this system computes it from those lines.
  const std::string lines = "SELECT ROUND(SUM(total_price), 2) FROM order_items WHERE order_id = '" + order->id + "'";
  const std::string subtotal = "SELECT ROUND(subtotal, 2) FROM orders WHERE id = '" + order->id + "'";
  EXPECT_DOUBLE_EQ(scalar<double>(primary_->db(), subtotal), scalar<double>(primary_->db(), lines));
  EXPECT_DOUBLE_EQ(scalar<double>(client_->db(), subtotal), scalar<double>(client_->db(), lines));

  // Paid in full on the client: never more than the bill on either terminal.
  const double bill = scalar<double>(client_->db(), "SELECT grand_total FROM orders WHERE id = '" + order->id + "'");
  ASSERT_TRUE(client_->pay(order->id, bill, "union-pay").ok());
  const std::string paid = "SELECT COALESCE(SUM(p.amount), 0) <= o.grand_total + 0.005 FROM orders o LEFT JOIN "
                           "payments p ON p.order_id = o.id AND p.status = 'completed' WHERE o.id = '" +
                           order->id + "'";
  ASSERT_TRUE(eventually([&] { return primary_->order_rows(order->id) == client_->order_rows(order->id); }));
  EXPECT_EQ(scalar<std::int64_t>(primary_->db(), paid), 1);
  EXPECT_EQ(scalar<std::int64_t>(client_->db(), paid), 1);
}

TEST_F(OrderRelayTest, TheStatusOfACutLinkIsTheSameInBothStatusReads) {
  ASSERT_EQ(client_->manager().get_connection_state(), ConnectionState::Connected);
  primary_->manager().set_sync_server(nullptr);  // the primary goes away, and the link with it
  ASSERT_TRUE(eventually([&] { return !client_->manager().get_sync_client()->is_connected(); }));
  auto client = std::dynamic_pointer_cast<SyncClient>(client_->manager().get_sync_client());
  ASSERT_TRUE(client);
  // Both reads name one state, whichever step of its retries the link is at.
  EXPECT_TRUE(eventually([&] {
    const std::string link = client_connection_state_text(client->state());
    const ConnectionState status = client_->manager().get_connection_state();
    return link != "connected" && json::to_json(status) == "\"" + link + "\"" &&
           client_->manager().sync_state().status == status;
  }));
}

TEST_F(OrderRelayTest, ThePrimaryGrantsEachTableToOneTerminalAndAHeldTableTakesNoOrderElsewhere) {
  // Both ask for table T3 at the same instant: one lock, the same on both.
  TableLockResult on_primary, on_client;
  std::thread a([&] { on_primary = primary_->manager().lock_table_for_this_terminal("T3", std::nullopt); });
  std::thread b([&] { on_client = client_->manager().lock_table_for_this_terminal("T3", std::nullopt); });
  a.join();
  b.join();
  ASSERT_NE(on_primary.success, on_client.success)
      << on_primary.reason.value_or("-") << " / " << on_client.reason.value_or("-");
  const std::string holder = on_primary.success ? "T1" : "T2";
  const TableLockResult& refused = on_primary.success ? on_client : on_primary;
  EXPECT_EQ(refused.reason, "Table is locked by terminal " + holder);
  auto holder_on = [&](Till& till) {
    auto lock = till.manager().lookup_table_lock("T3");
    return lock ? lock->terminal_id : std::string("none");
  };
  ASSERT_TRUE(eventually([&] { return holder_on(*primary_) == holder && holder_on(*client_) == holder; }));

  // The other terminal opens no dine-in order on the held table.
  Till& other = holder == "T1" ? *client_ : *primary_;
  Till& owner = holder == "T1" ? *primary_ : *client_;
  auto blocked = other.open_order(R"({"orderType":"dine_in","tableNumber":"T3"})");
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "Table is locked by terminal " + holder);
  auto own = owner.open_order(R"({"orderType":"dine_in","tableNumber":"T3"})");
  ASSERT_TRUE(own.ok()) << own.error();
  ASSERT_TRUE(eventually([&] { return other.order_rows(own->id).size() == 1; }));
  auto edit = other.add_line(own->id, "item-1", 1);
  ASSERT_FALSE(edit.ok());
  EXPECT_EQ(edit.error(), "Table is locked by terminal " + holder);

  // Let go by its holder: free everywhere, and the other may take it.
  ASSERT_TRUE(owner.manager().unlock_table_for_this_terminal("T3", std::nullopt, false));
  ASSERT_TRUE(eventually([&] { return holder_on(*primary_) == "none" && holder_on(*client_) == "none"; }));
  EXPECT_TRUE(other.manager().lock_table_for_this_terminal("T3", std::nullopt).success);
  EXPECT_TRUE(eventually([&] { return holder_on(owner) == other.id(); }));
}

// A restaurant of three tills selling at once.
TEST(ThreeTerminalRoad, OrdersSoldAtOnceOnEveryTillAreHeldAlikeRowForRowEverywhere) {
  ::setenv("TAVOLYN_DISCOVERY", "off", 1);
  testing::LogCapture log({"tavolyn_lib"});
  const std::uint16_t port = testing::free_loopback_port();
  std::vector<std::unique_ptr<Till>> tills;
  tills.push_back(std::make_unique<Till>("T1", db::TerminalRole::Primary, port));
  tills.push_back(std::make_unique<Till>("T2", db::TerminalRole::Client, port));
  tills.push_back(std::make_unique<Till>("T3", db::TerminalRole::Client, port));
  for (auto& t : tills) t->start();
  ASSERT_TRUE(eventually([&] { return tills[0]->manager().connected_client_count() == 2; }, 10s));
  ASSERT_TRUE(eventually([&] { return tills[1]->manager().has_live_link() && tills[2]->manager().has_live_link(); }));
  ASSERT_TRUE(testing::catch_ups_done(log, 2));

  constexpr int kOrdersPerTill = 30;
  std::vector<std::vector<std::string>> sold(tills.size());
  std::vector<std::thread> selling;
  for (std::size_t i = 0; i < tills.size(); ++i) {
    selling.emplace_back([&, i] {
      Till& till = *tills[i];
      for (int n = 0; n < kOrdersPerTill; ++n) {
        auto order = till.open_order(R"({"orderType":"takeaway"})");
        if (!order.ok()) {
          ADD_FAILURE() << till.id() << ": " << order.error();
          return;
        }
        const char* dishes[] = {"item-1", "item-4", "item-7"};
        for (int d = 0; d <= n % 3; ++d) EXPECT_TRUE(till.add_line(order->id, dishes[d], 1 + n % 2).ok());
        EXPECT_TRUE(till.send_kot(order->id).ok());
        if (n % 2 == 0) {
          const double bill =
              scalar<double>(till.db(), "SELECT grand_total FROM orders WHERE id = '" + order->id + "'");
          EXPECT_TRUE(till.pay(order->id, bill, till.id() + "-pay-" + std::to_string(n)).ok());
        }
        sold[i].push_back(order->id);
      }
    });
  }
  for (auto& t : selling) t.join();
  ASSERT_FALSE(::testing::Test::HasFailure());

  // One order edited on two tills at once.
  const std::string shared = sold[1][1];  // two lines, not paid yet
  std::thread edit_a([&] { EXPECT_TRUE(tills[1]->add_line(shared, "item-9", 1).ok()); });
  std::thread edit_b([&] { EXPECT_TRUE(tills[2]->add_line(shared, "item-3", 2).ok()); });
  edit_a.join();
  edit_b.join();

  // Every till holds every order as the others do, and the day's figures match.
  const std::string day =
      "SELECT COUNT(*) || '|' || printf('%.2f', SUM(grand_total)) || '|' || "
      "(SELECT COUNT(*) FROM order_items) || '|' || (SELECT COUNT(*) FROM kots) || '|' || "
      "(SELECT COUNT(*) FROM kot_items) || '|' || (SELECT printf('%.2f', COALESCE(SUM(amount), 0)) FROM payments) || "
      "'|' || (SELECT COUNT(*) FROM orders WHERE business_date IS NULL) FROM orders";
  const bool converged = eventually(
      [&] {
        const std::string first = scalar<std::string>(tills[0]->db(), day);
        for (auto& t : tills)
          if (scalar<std::string>(t->db(), day) != first) return false;
        for (const auto& list : sold)
          for (const auto& id : list) {
            auto rows = tills[0]->order_rows(id);
            if (rows != tills[1]->order_rows(id) || rows != tills[2]->order_rows(id)) return false;
          }
        return true;
      },
      20s);
  for (const auto& list : sold)
    for (const auto& id : list) {
      auto rows = tills[0]->order_rows(id);
      for (std::size_t t = 1; t < tills.size() && !converged; ++t) {
        if (rows != tills[t]->order_rows(id)) {
          ADD_FAILURE() << "order " << id << " on T1: " << ::testing::PrintToString(rows) << "\non " << tills[t]->id()
                        << ": " << ::testing::PrintToString(tills[t]->order_rows(id));
        }
      }
    }
  EXPECT_TRUE(converged) << scalar<std::string>(tills[0]->db(), day) << " / " << scalar<std::string>(tills[1]->db(), day)
                         << " / " << scalar<std::string>(tills[2]->db(), day);
  EXPECT_EQ(scalar<std::int64_t>(tills[0]->db(), "SELECT COUNT(*) FROM orders"), 3 * kOrdersPerTill);
  EXPECT_EQ(scalar<std::int64_t>(tills[0]->db(), "SELECT COUNT(*) FROM order_items WHERE order_id = '" + shared + "'"),
            4);
  EXPECT_EQ(scalar<std::int64_t>(tills[0]->db(), "SELECT COUNT(DISTINCT order_number) FROM orders"), 3 * kOrdersPerTill);
  EXPECT_EQ(scalar<std::int64_t>(tills[0]->db(), "SELECT COUNT(*) - COUNT(DISTINCT kot_number) FROM kots"), 0);
  // Money holds on every till: nothing paid beyond its bill.
  for (auto& t : tills) {
    EXPECT_EQ(scalar<std::int64_t>(t->db(), "SELECT COUNT(*) FROM orders o WHERE (SELECT COALESCE(SUM(amount), 0) "
                                            "FROM payments p WHERE p.order_id = o.id AND p.status = 'completed') > "
                                            "o.grand_total + 0.005"),
              0)
        << t->id();
  }
  tills.clear();
  ::unsetenv("TAVOLYN_DISCOVERY");
}

}  // namespace
}  // namespace tavolyn::sync
