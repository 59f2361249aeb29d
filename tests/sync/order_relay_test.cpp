// What one terminal's committed change of an order leaves on the others
// while the links are up: the whole bill, row for row, not only its top.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <thread>

#include "commands/cancellations/commands.hpp"
#include "commands/coupons/commands.hpp"
#include "commands/discounts/commands.hpp"
#include "commands/offers/commands.hpp"
#include "commands/tables/commands.hpp"
#include "relay_testing.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::scalar;
using testing::Till;

// A state no command makes, written straight into one till's database.
void exec(Till& till, const std::string& sql) {
  auto done = till.db().run([&](db::LockedConnection& c) -> Status {
    if (auto w = c->execute(sql); !w) return err(w.error().text());
    return {};
  });
  ASSERT_TRUE(done.ok()) << sql << ": " << done.error();
}

class OrderRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TAVOLYN_DISCOVERY", "off", 1);
    port_ = testing::unused_port();
    primary_ = std::make_unique<Till>("T1", db::TerminalRole::Primary, port_);
    client_ = std::make_unique<Till>("T2", db::TerminalRole::Client, port_);
    primary_->start();
    client_->start();
    ASSERT_TRUE(eventually([&] { return primary_->manager().connected_client_count() == 1; }));
    ASSERT_TRUE(eventually([&] { return client_->manager().has_live_link(); }));
    ASSERT_TRUE(testing::catch_ups_done(log_, 1));
  }
  void TearDown() override {
    client_.reset();
    primary_.reset();
    ::unsetenv("TAVOLYN_DISCOVERY");
  }
  // True once both terminals hold the same rows of the order, with lines.
  bool agree(const std::string& order_id, std::chrono::milliseconds within = tavolyn::testing::kPatience) {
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
  // Named as the other till knows the holder: the primary by the joined
  // till's name, the client by its terminal id alone.
  const std::string held = "T3 is open on " + std::string(holder == "T1" ? "terminal T1" : "Till T2") +
                           ": ask its cashier to close it, or take it over with the manager PIN";
  auto blocked = other.open_order(R"({"orderType":"dine_in","tableNumber":"T3"})");
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), held);
  auto own = owner.open_order(R"({"orderType":"dine_in","tableNumber":"T3"})");
  ASSERT_TRUE(own.ok()) << own.error();
  ASSERT_TRUE(eventually([&] { return other.order_rows(own->id).size() == 1; }));
  auto edit = other.add_line(own->id, "item-1", 1);
  ASSERT_FALSE(edit.ok());
  EXPECT_EQ(edit.error(), held);

  // Let go by its holder: free everywhere, and the other may take it.
  ASSERT_TRUE(owner.manager().unlock_table_for_this_terminal("T3", std::nullopt, false));
  ASSERT_TRUE(eventually([&] { return holder_on(*primary_) == "none" && holder_on(*client_) == "none"; }));
  EXPECT_TRUE(other.manager().lock_table_for_this_terminal("T3", std::nullopt).success);
  EXPECT_TRUE(eventually([&] { return holder_on(owner) == other.id(); }));
}

// A till that stopped waiting for the primary's answer holds nothing, and
// neither does the primary once the grant arrives: it is let go, so that no
// terminal is refused the table for the two hours of a lock nobody uses.
TEST_F(OrderRelayTest, AGrantThatComesAfterTheTillStoppedWaitingIsLetGo) {
  testing::LogCapture handlers({"tavolyn_lib::sync::handlers"});
  auto seen = [&](const std::string& line) {
    auto lines = handlers.lines();
    return std::count(lines.begin(), lines.end(), line);
  };
  const std::string granted = "info Lock of table T3 for T2: granted";
  const std::string released = "info Table T3 released by T2";
  client_->manager().set_lock_answer_timeout(0ms);
  TableLockResult late;
  std::ptrdiff_t grants = 0, releases = 0;
  // The answer can beat a wait of no time at all: that lock is let go by
  // hand, and the till asks again.
  for (int round = 0; round < 20; ++round) {
    grants = seen(granted);
    releases = seen(released);
    late = client_->manager().lock_table_for_this_terminal("T3", std::nullopt);
    if (!late.success) break;
    ASSERT_TRUE(client_->manager().unlock_table_for_this_terminal("T3", std::nullopt, false));
    ASSERT_TRUE(eventually([&] { return seen(released) == releases + 1; }));
  }
  client_->manager().set_lock_answer_timeout(kLockAnswerTimeout);
  ASSERT_FALSE(late.success);
  EXPECT_EQ(late.reason, kNoLockAnswer);

  // Granted at the primary after the till stopped waiting, then let go.
  ASSERT_TRUE(eventually([&] { return seen(granted) == grants + 1; }));
  ASSERT_TRUE(eventually([&] { return seen(released) == releases + 1; }));
  ASSERT_TRUE(eventually([&] {
    return !primary_->manager().lookup_table_lock("T3") && !client_->manager().lookup_table_lock("T3");
  }));
  EXPECT_TRUE(primary_->manager().lock_table_for_this_terminal("T3", std::nullopt).success);
}

// Whatever a till does to an order on a table another terminal holds, its
// payment among it, it is refused with who holds the table and what to do,
// and nothing of the order changes.
TEST_F(OrderRelayTest, EveryEditOfAnOrderOnATableAnotherTerminalHoldsIsRefused) {
  ASSERT_TRUE(primary_->manager().lock_table_for_this_terminal("T3", std::nullopt).success);
  auto order = primary_->open_order(R"({"orderType":"dine_in","tableNumber":"T3"})");
  ASSERT_TRUE(order.ok()) << order.error();
  auto line = primary_->add_line(order->id, "item-1", 2);
  ASSERT_TRUE(line.ok()) << line.error();
  ASSERT_TRUE(primary_->add_line(order->id, "item-4", 1).ok());
  auto kots = primary_->send_kot(order->id);
  ASSERT_TRUE(kots.ok() && !kots->empty()) << (kots.ok() ? "no KOT" : kots.error());
  ASSERT_TRUE(primary_->add_line(order->id, "item-7", 1).ok());  // not yet sent to the kitchen
  ASSERT_TRUE(agree(order->id));
  ASSERT_TRUE(eventually([&] {
    auto lock = client_->manager().lookup_table_lock("T3");
    return lock && lock->terminal_id == "T1";
  }));

  auto& ctx = client_->ctx();
  const std::string token = client_->token();
  const std::string id = order->id;
  auto outcome = [](auto&& result) { return result.ok() ? std::string("ok") : std::string(result.error()); };
  struct Edit {
    const char* name;
    std::function<std::string()> run;
  };
  const std::vector<Edit> edits = {
      {"add a line", [&] { return outcome(client_->add_line(id, "item-9", 1)); }},
      {"notes",
       [&] {
         commands::UpdateOrderArgs a{id, {}, token};
         a.input.notes = "no onions";
         return outcome(orders::update_order_command(ctx, a));
       }},
      {"hold",
       [&] {
         commands::UpdateOrderArgs a{id, {}, token};
         a.input.status = "held";
         return outcome(orders::update_order_command(ctx, a));
       }},
      {"bill discount",
       [&] {
         commands::ApplyBillDiscountInput in;
         in.discount_type = "percentage";
         in.discount_value = 10;
         return outcome(discounts::apply_bill_discount_command(ctx, {token, id, in}));
       }},
      {"remove bill discount", [&] { return outcome(discounts::remove_bill_discount_command(ctx, {token, id})); }},
      {"line discount",
       [&] {
         commands::ApplyItemDiscountInput in;
         in.discount_type = "percentage";
         in.discount_value = 10;
         in.reason_id = "r1";
         return outcome(discounts::apply_item_discount_command(ctx, {token, line->id, in}));
       }},
      {"comp",
       [&] {
         commands::CompItemInput in;
         in.reason = "Birthday";
         return outcome(discounts::comp_item_command(ctx, {token, line->id, in}));
       }},
      {"coupon",
       [&] {
         commands::ApplyCouponInput in;
         in.coupon_code = "SAVE10";
         return outcome(coupons::apply_coupon_command(ctx, {token, id, in}));
       }},
      {"offer", [&] { return outcome(offers::apply_offer_command(ctx, {token, id, "offer-1"})); }},
      {"charge",
       [&] {
         commands::OverrideChargeInput in;
         in.charge_type = "service_charge";
         return outcome(cancellations::override_order_charge_command(ctx, {token, id, in}));
       }},
      {"quantity down",
       [&] {
         commands::CancelOrderItemInput in;
         in.reason = "Guest changed mind";
         in.cancel_qty = 1;
         return outcome(cancellations::cancel_order_item_command(ctx, {token, id, line->id, in}));
       }},
      {"send to kitchen", [&] { return outcome(client_->send_kot(id)); }},
      {"pay", [&] { return outcome(client_->pay(id, 100.0, "pay-held")); }},
      {"cancel the KOT",
       [&] {
         commands::CancelKotInput in;
         in.reason = "Wrong table";
         return outcome(kots::cancel_kot_command(ctx, {token, kots->front().id, in}));
       }},
      {"cancel the order",
       [&] {
         commands::CancelOrderInput in;
         in.reason = "Guest left";
         return outcome(cancellations::cancel_order_command(ctx, {token, id, in}));
       }},
      {"transfer", [&] { return outcome(tables::transfer_table_command(ctx, {token, "tbl-3", "tbl-4"})); }},
      {"split",
       [&] {
         commands::SplitTableInput in;
         in.table_id = "tbl-3";
         in.order_item_ids = {line->id};
         return outcome(tables::split_table_command(ctx, {token, in}));
       }},
  };
  const auto before = client_->order_rows(id);
  for (const auto& edit : edits) {
    EXPECT_EQ(edit.run(), "T3 is open on terminal T1: ask its cashier to close it, or take it over with the manager PIN")
        << edit.name;
  }
  EXPECT_EQ(client_->order_rows(id), before);
  EXPECT_EQ(primary_->order_rows(id), before);

  // Let go by its holder, the same till's edit goes through.
  ASSERT_TRUE(primary_->manager().unlock_table_for_this_terminal("T3", std::nullopt, false));
  ASSERT_TRUE(eventually([&] { return !client_->manager().lookup_table_lock("T3"); }));
  EXPECT_EQ(edits[1].run(), "ok");
}

// A line cancelled on one till, alone or with its KOT, is gone from every
// till, while a line added elsewhere at the same moment stays; the bills
// agree and nothing is paid above them.
TEST_F(OrderRelayTest, LinesRemovedOnOneTerminalAreGoneEverywhereAndALineAddedMeanwhileStays) {
  auto order = client_->open_order(R"({"orderType":"takeaway"})");
  ASSERT_TRUE(order.ok()) << order.error();
  auto soup = client_->add_line(order->id, "item-1", 2);
  auto bread = client_->add_line(order->id, "item-4", 1);
  ASSERT_TRUE(soup.ok() && bread.ok());
  ASSERT_TRUE(client_->send_kot(order->id).ok());
  ASSERT_TRUE(agree(order->id));

  auto cancel_line = [&](Till& till, const std::string& line) {
    commands::CancelOrderItemInput in;
    in.reason = "Guest changed mind";
    auto done = cancellations::cancel_order_item_command(till.ctx(), {till.token(), order->id, line, in});
    return done.ok() ? std::string("ok") : done.error();
  };
  // The client cancels a line while the primary adds one, neither having heard of the other.
  std::string cancelled;
  std::thread on_client([&] { cancelled = cancel_line(*client_, bread->id); });
  std::thread on_primary([&] { EXPECT_TRUE(primary_->add_line(order->id, "item-7", 1).ok()); });
  on_client.join();
  on_primary.join();
  ASSERT_EQ(cancelled, "ok");
  const std::string lines_of = "SELECT group_concat(item_id, ',') FROM (SELECT item_id FROM order_items WHERE "
                               "order_id = '" + order->id + "' ORDER BY item_id)";
  ASSERT_TRUE(eventually([&] {
    return scalar<std::string>(primary_->db(), lines_of) == "item-1,item-7" &&
           primary_->order_rows(order->id) == client_->order_rows(order->id);
  })) << ::testing::PrintToString(primary_->order_rows(order->id)) << "\nvs\n"
      << ::testing::PrintToString(client_->order_rows(order->id));

  // A KOT cancelled on the primary takes its lines with it everywhere.
  ASSERT_TRUE(primary_->add_line(order->id, "item-9", 1).ok());
  auto second = primary_->send_kot(order->id);
  ASSERT_TRUE(second.ok() && second->size() == 1) << (second.ok() ? "KOTs" : second.error());
  ASSERT_TRUE(agree(order->id));
  commands::CancelKotInput why;
  why.reason = "Kitchen out of stock";
  auto withdrawn = kots::cancel_kot_command(primary_->ctx(), {primary_->token(), second->front().id, why});
  ASSERT_TRUE(withdrawn.ok()) << withdrawn.error();
  ASSERT_TRUE(eventually([&] {
    return scalar<std::string>(client_->db(), lines_of) == "item-1" &&
           primary_->order_rows(order->id) == client_->order_rows(order->id);
  })) << ::testing::PrintToString(primary_->order_rows(order->id)) << "\nvs\n"
      << ::testing::PrintToString(client_->order_rows(order->id));
  for (Till* till : {primary_.get(), client_.get()}) {
    EXPECT_EQ(scalar<std::int64_t>(till->db(), "SELECT COUNT(*) FROM kot_items ki JOIN kots k ON k.id = ki.kot_id "
                                               "WHERE k.order_id = '" + order->id + "' AND ki.order_item_id NOT IN "
                                               "(SELECT id FROM order_items)"),
              0)
        << till->id();
  }

  // Paid in full on the primary: the bill both hold, and never more.
  const std::string bill_sql = "SELECT grand_total FROM orders WHERE id = '" + order->id + "'";
  const double bill = scalar<double>(primary_->db(), bill_sql);
  EXPECT_DOUBLE_EQ(bill, scalar<double>(client_->db(), bill_sql));
  ASSERT_TRUE(primary_->pay(order->id, bill, "removed-lines-pay").ok());
  ASSERT_TRUE(eventually([&] { return primary_->order_rows(order->id) == client_->order_rows(order->id); }));
  for (Till* till : {primary_.get(), client_.get()}) {
    EXPECT_EQ(scalar<std::int64_t>(till->db(), "SELECT COALESCE(SUM(p.amount), 0) <= o.grand_total + 0.005 FROM "
                                               "orders o LEFT JOIN payments p ON p.order_id = o.id AND p.status = "
                                               "'completed' WHERE o.id = '" + order->id + "'"),
              1)
        << till->id();
  }
}

// Tables freed as a side effect of an order's end show free on the other
// terminal too: a KOT cancelled with the order's last lines, a bill paid in
// full while its kitchen still cooks, a stale order swept away.
TEST_F(OrderRelayTest, TablesFreedByAnOrdersEndAreFreeOnTheOtherTerminal) {
  auto table_on = [](Till& till, const std::string& number) {
    return scalar<std::string>(till.db(), "SELECT status || '/' || COALESCE(current_order_id, '-') FROM tables "
                                          "WHERE table_number = '" + number + "'");
  };
  auto seat = [&](const std::string& number) {
    auto order = client_->open_order(R"({"orderType":"dine_in","tableNumber":")" + number + "\"}");
    EXPECT_TRUE(order.ok()) << order.error();
    EXPECT_TRUE(client_->add_line(order->id, "item-1", 1).ok());
    auto kots = client_->send_kot(order->id);
    EXPECT_TRUE(kots.ok() && kots->size() == 1);
    EXPECT_TRUE(eventually([&] { return table_on(*primary_, number) == "occupied/" + order->id; })) << number;
    return std::make_pair(order->id, kots.ok() && !kots->empty() ? kots->front().id : std::string());
  };

  // T4: its only KOT cancelled, and the order with it.
  auto [cancelled_order, cancelled_kot] = seat("T4");
  commands::CancelKotInput why;
  why.reason = "Guest left";
  auto withdrawn = kots::cancel_kot_command(client_->ctx(), {client_->token(), cancelled_kot, why});
  ASSERT_TRUE(withdrawn.ok()) << withdrawn.error();
  ASSERT_TRUE(withdrawn->order_cancelled);
  EXPECT_TRUE(eventually([&] { return table_on(*primary_, "T4") == "available/-"; })) << table_on(*primary_, "T4");

  // T2: paid in full while its dish is still cooking: the guests are done
  // with the table. The order completes later, by the clean-up of KOTs left
  // at the pass too long.
  auto [paid_order, paid_kot] = seat("T2");
  const double bill = scalar<double>(client_->db(), "SELECT grand_total FROM orders WHERE id = '" + paid_order + "'");
  ASSERT_TRUE(client_->pay(paid_order, bill, "freed-pay").ok());
  ASSERT_EQ(table_on(*client_, "T2"), "available/-");
  EXPECT_TRUE(eventually([&] { return table_on(*primary_, "T2") == "available/-"; })) << table_on(*primary_, "T2");
  auto ready = kots::update_kot_status_command(client_->ctx(), {client_->token(), paid_kot, {"ready"}});
  ASSERT_TRUE(ready.ok()) << ready.error();
  exec(*client_, "UPDATE kots SET ready_at = '2000-01-01 00:00:00' WHERE id = '" + paid_kot + "'");

  // T3: an order taken hours ago that never reached the kitchen.
  auto stale = client_->open_order(R"({"orderType":"dine_in","tableNumber":"T3"})");
  ASSERT_TRUE(stale.ok()) << stale.error();
  ASSERT_TRUE(eventually([&] { return primary_->order_rows(stale->id).size() == 1; }));
  for (Till* till : {primary_.get(), client_.get()}) {
    exec(*till, "UPDATE tables SET status = 'occupied', current_order_id = '" + stale->id +
                    "' WHERE table_number = 'T3'");
  }
  exec(*client_, "UPDATE orders SET created_at = '2000-01-01 00:00:00' WHERE id = '" + stale->id + "'");
  exec(*client_, "UPDATE settings SET stale_active_order_hours = 1");

  auto swept = kots::auto_complete_stale_kots_command(client_->ctx(), {client_->token()});
  ASSERT_TRUE(swept.ok()) << swept.error();
  EXPECT_EQ(scalar<std::string>(client_->db(), "SELECT status FROM orders WHERE id = '" + paid_order + "'"),
            "completed");
  ASSERT_EQ(table_on(*client_, "T2"), "available/-");
  ASSERT_EQ(table_on(*client_, "T3"), "available/-");
  EXPECT_TRUE(eventually([&] { return table_on(*primary_, "T2") == "available/-"; })) << table_on(*primary_, "T2");
  EXPECT_TRUE(eventually([&] { return table_on(*primary_, "T3") == "available/-"; })) << table_on(*primary_, "T3");
}

// Two tills, each changing one order before it has heard of the other's
// change, swap their copies by hand: the client cancels a line, the primary
// adds one. Whichever top each keeps (its own, the other's, or both when the
// stamps fall on one tick), both end with the same lines and a bill made
// from exactly those lines.
// A copy read before the order's ticket went to the kitchen carries the
// same stamp (a KOT leaves the order's stamp as it was) and lines still
// "pending": applied after the ticket, it must not send them back.
TEST(StaleCopies, NeverSendALineBackToPendingOnceItsTicketWent) {
  Till till("T2", db::TerminalRole::Client, testing::unused_port());
  auto order = till.open_order(R"({"orderType":"takeaway"})");
  ASSERT_TRUE(order.ok()) << order.error();
  ASSERT_TRUE(till.add_line(order->id, "item-1", 1).ok());
  auto before_ticket = till.db().run([&](db::LockedConnection& c) -> Result<OrderRecordsEvent> {
    return read_order_records(*c, "T2", order->id);
  });
  ASSERT_TRUE(before_ticket.ok()) << before_ticket.error();
  ASSERT_TRUE(till.send_kot(order->id).ok());
  const std::string line_status = "SELECT status FROM order_items WHERE order_id = '" + order->id + "'";
  ASSERT_EQ(scalar<std::string>(till.db(), line_status), "sent_to_kitchen");

  auto applied = till.db().run([&](db::LockedConnection& c) -> Result<RelayOutcome> {
    return apply_order_records(*c, *before_ticket, "T2", std::chrono::system_clock::now());
  });
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_EQ(scalar<std::string>(till.db(), line_status), "sent_to_kitchen");
}

// The same change come again (after a catch-up's pull brought its rows, a
// till meets every change of the cut a second time): the copy stands as
// taken, and nothing is written, neither the order, its tax rows nor what
// hangs on them, so that no index of the orders moves and no day's report
// figures go stale for it.
TEST(SameCopies, ACopyHeldAlreadyIsTakenAgainAndWritesNothing) {
  const std::uint16_t port = testing::unused_port();
  Till primary("T1", db::TerminalRole::Primary, port);
  Till client("T2", db::TerminalRole::Client, port);
  const std::string order = testing::sell_takeaway(primary, 2);
  ASSERT_FALSE(order.empty());
  ASSERT_TRUE(primary.send_kot(order).ok());
  ASSERT_TRUE(primary.pay(order, testing::bill_of(primary, order), "same-pay").ok());
  auto copy = primary.db().run([&](db::LockedConnection& c) { return read_order_records(*c, "T1", order); });
  ASSERT_TRUE(copy.ok()) << copy.error();
  auto apply = [&] {
    return client.db().run(
        [&](db::LockedConnection& c) { return apply_order_records(*c, *copy, "T1", std::chrono::system_clock::now()); });
  };
  auto first = apply();
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first->top_taken);
  ASSERT_EQ(client.order_rows(order), primary.order_rows(order));
  const auto written = [&] { return scalar<std::int64_t>(client.db(), "SELECT total_changes()", -1); };
  const std::int64_t before = written();
  auto again = apply();
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(again->top_taken);
  EXPECT_EQ(written(), before);
  EXPECT_EQ(client.order_rows(order), primary.order_rows(order));
}

TEST(CrossedCopies, EndWithTheSameLinesAndTheirBillWhicheverStampIsNewer) {
  ::setenv("TAVOLYN_DISCOVERY", "off", 1);
  struct Case {
    const char* name;
    const char* client_stamp;
    const char* primary_stamp;
  };
  const Case cases[] = {
      {"the client's change is newer", "2026-03-01T12:00:02.000+00:00", "2026-03-01T12:00:01.000+00:00"},
      {"the primary's change is newer", "2026-03-01T12:00:01.000+00:00", "2026-03-01T12:00:02.000+00:00"},
      {"both on one tick", "2026-03-01T12:00:01.000+00:00", "2026-03-01T12:00:01.000+00:00"},
  };
  auto copy_of = [](Till& till, const std::string& order_id) {
    return till.db().run([&](db::LockedConnection& c) { return read_order_records(*c, till.id(), order_id); });
  };
  auto apply = [](Till& till, const OrderRecordsEvent& copy) {
    return till.db().run(
        [&](db::LockedConnection& c) { return apply_order_records(*c, copy, "T2", std::chrono::system_clock::now()); });
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Never linked: the copies go only where this test carries them.
    const std::uint16_t port = testing::unused_port();
    Till primary("T1", db::TerminalRole::Primary, port);
    Till client("T2", db::TerminalRole::Client, port);
    auto order = client.open_order(R"({"orderType":"takeaway"})");
    ASSERT_TRUE(order.ok()) << order.error();
    ASSERT_TRUE(client.add_line(order->id, "item-1", 2).ok());
    auto bread = client.add_line(order->id, "item-4", 1);
    ASSERT_TRUE(bread.ok()) << bread.error();
    auto first = copy_of(client, order->id);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(apply(primary, *first).ok());
    ASSERT_EQ(primary.order_rows(order->id), client.order_rows(order->id));

    commands::CancelOrderItemInput why;
    why.reason = "Guest changed mind";
    auto cancelled = cancellations::cancel_order_item_command(client.ctx(),
                                                              {client.token(), order->id, bread->id, why});
    ASSERT_TRUE(cancelled.ok()) << cancelled.error();
    ASSERT_TRUE(primary.add_line(order->id, "item-7", 1).ok());
    exec(client, "UPDATE orders SET updated_at = '" + std::string(c.client_stamp) + "'");
    exec(primary, "UPDATE orders SET updated_at = '" + std::string(c.primary_stamp) + "'");

    auto from_client = copy_of(client, order->id);
    auto from_primary = copy_of(primary, order->id);
    ASSERT_TRUE(from_client.ok() && from_primary.ok());
    from_client->removed_item_ids = {bread->id};
    auto on_client = apply(client, *from_primary);
    auto on_primary = apply(primary, *from_client);
    ASSERT_TRUE(on_client.ok()) << on_client.error();
    ASSERT_TRUE(on_primary.ok()) << on_primary.error();

    const std::string lines = "SELECT group_concat(item_id, ',') FROM (SELECT item_id FROM order_items WHERE "
                              "order_id = '" + order->id + "' ORDER BY item_id)";
    const std::string billed = "SELECT printf('%.2f/%.2f', o.subtotal, (SELECT SUM(total_price) FROM order_items "
                               "WHERE order_id = o.id)) FROM orders o WHERE o.id = '" + order->id + "'";
    for (Till* till : {&primary, &client}) {
      EXPECT_EQ(scalar<std::string>(till->db(), lines), "item-1,item-7") << till->id();
      EXPECT_EQ(scalar<std::string>(till->db(), billed), "600.00/600.00") << till->id();
    }
    EXPECT_EQ(primary.order_rows(order->id), client.order_rows(order->id));
  }
  ::unsetenv("TAVOLYN_DISCOVERY");
}

// A terminal whose token the primary refuses is never linked: no catch-up
// runs against the primary, and its sales wait in its own change log.
TEST(RefusedTerminal, IsNeverCountedConnectedAndRunsNoCatchUp) {
  ::setenv("TAVOLYN_DISCOVERY", "off", 1);
  testing::LogCapture log({"tavolyn_lib", "tavolyn_lib::sync::server"});
  const std::uint16_t port = testing::unused_port();
  Till primary("T1", db::TerminalRole::Primary, port);
  Till stranger("T9", db::TerminalRole::Client, port,
                "0badc0de0badc0de0badc0de0badc0de0badc0de0badc0de0badc0de0badc0de");
  primary.start();
  stranger.start();
  auto refusals = [&] {
    std::size_t n = 0;
    for (const auto& line : log.lines()) n += line.find("Auth FAILED for T9") != std::string::npos;
    return n;
  };
  // Refused, and refused again when it retries.
  ASSERT_TRUE(eventually([&] { return refusals() >= 2; }));
  auto client = std::dynamic_pointer_cast<SyncClient>(stranger.manager().get_sync_client());
  ASSERT_TRUE(client);
  EXPECT_EQ(client->connections(), 0u);
  EXPECT_FALSE(client->is_connected());
  EXPECT_FALSE(stranger.manager().has_live_link());
  EXPECT_NE(stranger.manager().get_connection_state(), ConnectionState::Connected);
  EXPECT_EQ(primary.manager().connected_client_count(), 0u);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find("Full sync"), std::string::npos) << line;
  }

  auto order = stranger.open_order(R"({"orderType":"takeaway"})");
  ASSERT_TRUE(order.ok()) << order.error();
  EXPECT_GE(stranger.manager().sync_log()->head("T9"), 1u);
  EXPECT_EQ(scalar<std::int64_t>(primary.db(), "SELECT COUNT(*) FROM orders WHERE id = '" + order->id + "'"), 0);
  ::unsetenv("TAVOLYN_DISCOVERY");
}

// A restaurant of three tills selling at once.
TEST(ThreeTerminalRoad, OrdersSoldAtOnceOnEveryTillAreHeldAlikeRowForRowEverywhere) {
  ::setenv("TAVOLYN_DISCOVERY", "off", 1);
  testing::LogCapture log({"tavolyn_lib"});
  const std::uint16_t port = testing::unused_port();
  std::vector<std::unique_ptr<Till>> tills;
  tills.push_back(std::make_unique<Till>("T1", db::TerminalRole::Primary, port));
  tills.push_back(std::make_unique<Till>("T2", db::TerminalRole::Client, port));
  tills.push_back(std::make_unique<Till>("T3", db::TerminalRole::Client, port));
  for (auto& t : tills) t->start();
  ASSERT_TRUE(eventually([&] { return tills[0]->manager().connected_client_count() == 2; }));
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
    EXPECT_EQ(t->orders_paid_beyond_their_bill(), 0) << t->id();
  }
  tills.clear();
  ::unsetenv("TAVOLYN_DISCOVERY");
}

}  // namespace
}  // namespace tavolyn::sync
