// A till that sold while cut off pushes its day to the primary as its link
// comes back: the terminals that stayed linked hold those sales as soon as
// the push is in, over real loopback, whether or not the pusher's own
// changes ever follow (here none does: the terrace's link stays down).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "joined_terminals.hpp"
#include "testing/log_capture.hpp"
#include "sync/full_sync/export.hpp"

namespace tavolyn::sync {
namespace {

using testing::eventually;
using testing::JoinedTerminals;
using testing::Till;

// A till whose link is gone sells `orders` orders and pushes its day as
// its catch-up does: the orders sold, once the push is answered.
std::vector<std::string> sold_apart_and_pushed(Till& terrace, int orders,
                                               const std::function<net::HttpResponse(const std::string&)>& push) {
  std::vector<std::string> sold;
  for (int i = 0; i < orders; ++i) {
    auto order = terrace.open_order(R"({"orderType":"takeaway"})");
    EXPECT_TRUE(order.ok()) << order.error();
    if (!order) return {};
    EXPECT_TRUE(terrace.add_line(order->id, "item-1", 1 + i).ok());
    EXPECT_TRUE(terrace.send_kot(order->id).ok());
    EXPECT_TRUE(terrace.pay(order->id, testing::bill_of(terrace, order->id), "T3-pay-" + order->id).ok());
    sold.push_back(order->id);
  }
  auto bundle = terrace.db().run([&](db::LockedConnection& c) -> Result<full_sync::FullSyncBundle> {
    return full_sync::export_full_sync_bundle(*c, "T3", false, std::nullopt);
  });
  EXPECT_TRUE(bundle.ok()) << bundle.error();
  if (!bundle) return {};
  auto pushed = push(full_sync::serialize_full_sync_bundle(*bundle));
  EXPECT_EQ(pushed.status, 200u) << pushed.body;
  return sold;
}

TEST_F(JoinedTerminals, APushedSaleReachesTheTerminalsThatStayedLinkedWithoutThePushersChanges) {
  terrace_->vanish();
  ASSERT_TRUE(eventually([&] { return primary_->manager().connected_client_count() == 1; }));
  const std::vector<std::string> sold = sold_apart_and_pushed(
      *terrace_, 3, [&](const std::string& bundle) { return push(t3_.credential, bundle); });
  ASSERT_EQ(sold.size(), 3u);

  for (const auto& id : sold) {
    EXPECT_TRUE(eventually([&] { return bar_->order_rows(id) == terrace_->order_rows(id); }))
        << id << "\nbar: " << ::testing::PrintToString(bar_->order_rows(id))
        << "\nterrace: " << ::testing::PrintToString(terrace_->order_rows(id));
  }
  EXPECT_EQ(bar_->orders_paid_beyond_their_bill(), 0);

  // Its link back, the terrace's own changes follow: each finds its rows
  // held and leaves every order, and its stamp, as the push left it. The
  // orders passed on are the terrace's version, not the primary's: none is
  // answered as a copy older than the primary's own.
  auto stamps = [&](Till& till) {
    std::vector<std::string> out;
    for (const auto& id : sold) {
      out.push_back(testing::scalar<std::string>(till.db(), "SELECT updated_at FROM orders WHERE id = '" + id + "'"));
    }
    return out;
  };
  const auto pushed_stamps = stamps(*terrace_);
  tavolyn::testing::LogCapture relays({"tavolyn_lib::sync::log"}, spdlog::level::info);
  terrace_->restart();
  const std::uint64_t made = terrace_->change_log()->head("T3");
  ASSERT_GT(made, 0u);
  ASSERT_TRUE(eventually([&] {
    primary_->change_log()->refresh_applied();
    return primary_->change_log()->applied("T3") >= made;
  }));
  EXPECT_EQ(stamps(*primary_), pushed_stamps);
  EXPECT_FALSE(relays.has("was changed here after the copy")) << relays.text();
  for (const auto& id : sold) EXPECT_EQ(primary_->order_rows(id), terrace_->order_rows(id)) << id;
}

// The push is answered before its orders are passed on, so that the
// pusher's pull runs beside that: a web server that goes right after its
// answer still passes them on whole.
TEST_F(JoinedTerminals, APushAnsweredAsThePrimarysWebServerGoesIsStillPassedOn) {
  terrace_->vanish();
  ASSERT_TRUE(eventually([&] { return primary_->manager().connected_client_count() == 1; }));
  const std::vector<std::string> sold = sold_apart_and_pushed(
      *terrace_, 40, [&](const std::string& bundle) { return push(t3_.credential, bundle); });
  ASSERT_EQ(sold.size(), 40u);
  web_.reset();
  for (const auto& id : sold) {
    EXPECT_TRUE(eventually([&] { return bar_->order_rows(id) == terrace_->order_rows(id); })) << id;
  }
}

}  // namespace
}  // namespace tavolyn::sync
