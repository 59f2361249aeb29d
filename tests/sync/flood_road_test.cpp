// One terminal never holds up another, over real loopback sockets: the
// primary T1, the bar T2 and the terrace T3, joined through the bootstrap
// route with their own credentials, the test speaking on the bar's link with
// its credential. The bar floods the primary with ten thousand changes the
// screen refuses, and two hundred of 900 KB each, while the terrace sells:
// the terrace's changes reach the primary at once, the refusals stay a small
// table and the primary's file does not grow by the flood. A change naming
// an order the primary never gets waits for it a while, is then refused,
// and the bar's later changes apply. And the bar asking for the primary's
// bill every 14 s holds the primary's till only while an honest till would
// be writing its payment.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "joined_terminals.hpp"
#include "sync/change_capture.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::payment;
using testing::Heard;
using testing::scalar;
using testing::Till;

constexpr auto kOwnerWaitHere = 1500ms;

class FloodRoad : public testing::JoinedTerminals {
 protected:
  ServiceTimings primary_timings() const override {
    ServiceTimings t = testing::quick_timings();
    t.owner_wait = kOwnerWaitHere;
    return t;
  }
  std::size_t refusals_told_to_the_bar() {
    std::size_t told = 0;
    for (const auto& m : heard_by_bar_->messages()) told += std::holds_alternative<ChangeRefusedEvent>(m.payload);
    return told;
  }
  // The primary's file, or its WAL beside it.
  std::uintmax_t primary_file_bytes(const char* side) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(primary_->db().path().string() + side, ec);
    return ec ? 0 : size;
  }
  std::uintmax_t primary_file_bytes() { return primary_file_bytes("") + primary_file_bytes("-wal"); }

};

std::chrono::milliseconds percentile(std::vector<std::chrono::milliseconds> v, double p) {
  if (v.empty()) return 0ms;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

TEST_F(FloodRoad, TenThousandRefusedChangesCostLittleAndNeverHoldTheTerraceUp) {
  const std::string bar_sale = sells(*bar_);
  const std::string terrace_sale = sells(*terrace_);
  const std::string primary_sale = sells(*primary_);
  ASSERT_FALSE(bar_sale.empty() || terrace_sale.empty() || primary_sale.empty());
  bar_seq_ = primary_->manager().sync_log()->head("T2");
  speak_for_the_bar();

  // The bar's own sale with a payment of -5,000, and with a note of 900,000
  // characters: no till writes either, and the screen refuses both.
  auto negative = rows_of(bar_sale);
  negative.payments = {payment("p-neg", bar_sale, -5000)};
  const SyncPayload small = order_records_of(bar_sale, std::move(negative));
  auto long_note = rows_of(bar_sale);
  long_note.orders.at(0).notes = std::string(900'000, 'n');
  const SyncPayload large = order_records_of(bar_sale, std::move(long_note));
  constexpr int kSmall = 10'000;
  constexpr int kLarge = 200;
  const auto bar_rows_before = primary_->order_rows(bar_sale);
  const std::int64_t refusals_before = scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM change_refusals");
  const std::uintmax_t file_before = primary_file_bytes();
  const std::uintmax_t main_before = primary_file_bytes("");

  const std::uint64_t first = bar_seq_ + 1;
  const std::uint64_t last = bar_seq_ + kSmall + kLarge;
  std::atomic<std::uint64_t> flood_bytes{0};
  std::thread flood([&] {
    for (int i = 0; i < kSmall + kLarge; ++i) {
      const bool big = i % ((kSmall + kLarge) / kLarge) == 0;
      if (!send_change(big ? large : small).ok()) return;
      flood_bytes += big ? 900'000 : 1'000;
    }
  });
  const auto log = primary_->manager().sync_log();

  // Meanwhile the terrace sells: each line it adds while the bar's flood is
  // still going in, timed from its command to the primary's applying it.
  // And the primary's own sales reach the terrace, between the stand-ins of
  // the bar's refused changes that the primary relays to it.
  std::vector<std::chrono::milliseconds> during;
  std::vector<std::chrono::milliseconds> relayed;
  // Polled closely: the figures are the point.
  auto time_until = [](const std::function<bool()>& arrived, std::chrono::steady_clock::time_point sent) {
    while (!arrived()) {
      if (std::chrono::steady_clock::now() - sent > 30s) return std::chrono::milliseconds::max();
      std::this_thread::sleep_for(1ms);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
  };
  const auto flood_began = std::chrono::steady_clock::now();
  while (log->applied("T2") < last && std::chrono::steady_clock::now() - flood_began < 300s && during.size() < 200) {
    auto line = terrace_->add_line(terrace_sale, "item-4", 1);
    ASSERT_TRUE(line.ok()) << line.error();
    auto sent = std::chrono::steady_clock::now();
    const std::uint64_t seq = terrace_->manager().sync_log()->head("T3");
    bool flooding = log->applied("T2") < last;
    const auto took = time_until([&] { return log->applied("T3") >= seq; }, sent);
    ASSERT_NE(took, std::chrono::milliseconds::max()) << "the terrace's change never reached the primary";
    if (flooding) during.push_back(took);

    auto own = primary_->add_line(primary_sale, "item-7", 1);
    ASSERT_TRUE(own.ok()) << own.error();
    sent = std::chrono::steady_clock::now();
    const std::uint64_t own_seq = log->head("T1");
    flooding = log->applied("T2") < last;
    const auto reached = time_until([&] { return terrace_->manager().sync_log()->applied("T1") >= own_seq; }, sent);
    ASSERT_NE(reached, std::chrono::milliseconds::max()) << "the primary's change never reached the terrace";
    if (flooding) relayed.push_back(reached);
  }
  flood.join();
  ASSERT_TRUE(eventually([&] { return log->applied("T2") >= last; }, 300s)) << log->applied("T2") << " of " << last;
  const auto flood_took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - flood_began);

  // The terrace's changes went in at once, however much of the bar's waited.
  ASSERT_GE(during.size(), 5u) << "the terrace sold too little during the flood to tell";
  const auto p50 = percentile(during, 0.5);
  const auto p95 = percentile(during, 0.95);
  const auto most = percentile(during, 1.0);
  std::cout << "[ figure   ] the bar's flood of " << kSmall + kLarge << " refused changes (" << flood_bytes / 1'000'000
            << " MB) took the primary " << flood_took.count() << " ms; the terrace's " << during.size()
            << " changes meanwhile reached it in p50 " << p50.count() << " ms, p95 " << p95.count() << " ms, max "
            << most.count() << " ms\n";
  std::cout << "[ figure   ] the primary's " << relayed.size() << " changes meanwhile reached the terrace in p50 "
            << percentile(relayed, 0.5).count() << " ms, p95 " << percentile(relayed, 0.95).count() << " ms, max "
            << percentile(relayed, 1.0).count() << " ms\n";
  // Measured against the flood's own length, so that a loaded or
  // instrumented machine slows both sides alike: a change that queued behind
  // the flood would take a good part of it, one taken in turn a sliver.
  EXPECT_LT(p50, flood_took / 50) << "the terrace's changes waited on the bar's in turn";
  EXPECT_LT(most, flood_took / 4) << "one of the terrace's changes waited behind much of the flood";
  EXPECT_LT(percentile(relayed, 0.5), flood_took / 50) << "the primary's own changes waited behind the stand-ins";

  // Every one refused, told to the bar, and kept as a digest: the table
  // stays bounded, and the file does not grow by the flood's size.
  ASSERT_TRUE(eventually([&] { return refusals_told_to_the_bar() >= static_cast<std::size_t>(kSmall + kLarge); }, 60s));
  const std::int64_t kept = scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM change_refusals WHERE origin = 'T2'");
  EXPECT_LE(kept, static_cast<std::int64_t>(kRefusalsKeptPerOrigin));
  EXPECT_GT(kept, 0);
  EXPECT_EQ(scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM change_refusals WHERE origin = 'T2' AND "
                                                 "length(digest) + length(reason) > 1200"),
            0);
  EXPECT_EQ(scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM change_refusals WHERE origin = 'T2' AND "
                                                 "seq = " + std::to_string(last)),
            1);
  const std::string newest_large = scalar<std::string>(
      primary_->db(), "SELECT digest || ' | ' || reason FROM change_refusals WHERE origin = 'T2' AND digest LIKE "
                      "'order_records of 9_____ bytes, SHA-256 %' ORDER BY seq DESC LIMIT 1");
  EXPECT_NE(newest_large.find("notes is longer than 1000 characters"), std::string::npos) << newest_large;
  // The log's file is cut back only as the log starts afresh, at the first
  // commit that finds it wholly copied; under load the copier trails the
  // flood's last commits, and a till's next sales would bring that copy.
  // Here one copy and a sale of the primary's own stand in for them.
  ASSERT_TRUE(eventually([&] {
    primary_->db().copy_log();
    const int frames = primary_->db().log_frames();
    if (!primary_->add_line(primary_sale, "item-7", 1).ok()) return false;
    return primary_->db().log_frames() <= frames;
  })) << "the primary's log never started afresh";
  const std::uintmax_t file_after = primary_file_bytes();
  const double grew_mb = (static_cast<double>(file_after) - static_cast<double>(file_before)) / 1e6;
  std::cout << "[ figure   ] change_refusals: " << refusals_before << " rows before, " << kept
            << " of the bar's after; pos.db and its WAL grew by " << grew_mb << " MB ("
            << (static_cast<double>(primary_file_bytes("")) - static_cast<double>(main_before)) / 1e6
            << " MB of it pos.db, the refused changes' stand-ins in the log taking "
            << scalar<std::int64_t>(primary_->db(), "SELECT SUM(length(message)) FROM change_log WHERE origin = 'T2'") /
                   1000
            << " KB) for a flood of " << flood_bytes / 1'000'000 << " MB\n";
  EXPECT_LT(file_after, file_before + flood_bytes / 10);

  // Nothing of it reached the terrace or stayed on the primary: the bar's
  // sale as it was, the terrace past every stand-in.
  EXPECT_EQ(primary_->order_rows(bar_sale), bar_rows_before);
  ASSERT_TRUE(eventually([&] { return terrace_->manager().sync_log()->applied("T2") >= last; }, 120s));
  EXPECT_EQ(terrace_->order_rows(bar_sale), bar_rows_before);
  EXPECT_EQ(primary_->order_rows(terrace_sale), terrace_->order_rows(terrace_sale));
  // The oldest of the flood's refusals went to keep the table bounded.
  EXPECT_EQ(scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM change_refusals WHERE origin = 'T2' AND seq = " +
                                                     std::to_string(first)),
            0);
}

// The bar's change names an order the primary never gets (its rows went
// astray): it waits for the order a while, is then refused with a reason
// that says so, and the bar's next change applies behind it.
TEST_F(FloodRoad, AChangeNamingAnOrderThePrimaryNeverGetsIsRefusedAfterItsWaitAndTheLaterOnesApply) {
  const std::string bar_sale = sells(*bar_);
  ASSERT_FALSE(bar_sale.empty());
  bar_seq_ = primary_->manager().sync_log()->head("T2");
  speak_for_the_bar();
  const auto log = primary_->manager().sync_log();

  // The bar's sale as if it were another order whose own row never came.
  auto astray = rows_of(bar_sale);
  astray.orders.clear();
  astray.kots.clear();
  astray.kot_items.clear();
  for (auto& line : astray.order_items) {
    line.id = "never-" + line.id;
    line.order_id = "o-never";
  }
  astray.order_tax_breakdowns.clear();
  ASSERT_FALSE(astray.order_items.empty());
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(send_change(order_records_of("o-never", std::move(astray))).ok());
  const std::uint64_t astray_seq = bar_seq_;
  // Behind it, an honest change of the bar's own sale: its note.
  auto noted = rows_of(bar_sale);
  noted.orders.at(0).notes = "Window seat";
  noted.orders.at(0).updated_at = "2099-01-01T00:00:00+00:00";
  SyncMessage honest = new_sync_message("T2", order_records_of(bar_sale, std::move(noted)));
  honest.seq = ++bar_seq_;
  ASSERT_TRUE(link_->send(honest).ok());
  const std::uint64_t honest_seq = bar_seq_;

  // Held while the one before it waited, it applies once that one is
  // refused, without being sent again.
  ASSERT_TRUE(eventually([&] { return log->applied("T2") >= honest_seq; }, 60s));
  const auto waited = std::chrono::steady_clock::now() - sent;
  EXPECT_GE(waited, kOwnerWaitHere) << "refused before its wait";

  std::string reason;
  for (const auto& r : log->refusals(10)) {
    if (r.origin == "T2" && r.seq == astray_seq) reason = r.reason;
  }
  EXPECT_NE(reason.find("names a record the primary does not hold (order o-never), and none came within 1 s"),
            std::string::npos)
      << reason;
  EXPECT_NE(reason.find("T2's full sync brings the record"), std::string::npos) << reason;
  ASSERT_TRUE(eventually([&] { return refusals_told_to_the_bar() >= 1; }));
  EXPECT_EQ(scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM order_items WHERE order_id = 'o-never'"), 0);

  // The change behind it applied, and reached the terrace.
  EXPECT_EQ(scalar<std::string>(primary_->db(), "SELECT notes FROM orders WHERE id = '" + bar_sale + "'"),
            "Window seat");
  EXPECT_TRUE(eventually([&] {
    return scalar<std::string>(terrace_->db(), "SELECT notes FROM orders WHERE id = '" + bar_sale + "'") ==
           "Window seat";
  }));
}

// The bar asks in its own name for the whole of the primary's open bill
// every 14 s and never pays, on the primary's clock, which the test moves.
// The primary's till is refused only at the moment of the bar's ask, while
// an honest till would be writing its payment, and pays a lapse later.
TEST_F(FloodRoad, TheBarAskingForThePrimarysBillEvery14SecondsHoldsThePrimarysTillOnlyWhileATillWritesItsPayment) {
  // The clock outlives the test's body: the book reads it as the links end.
  auto moved = std::make_shared<std::atomic<std::int64_t>>(0);
  std::atomic<std::int64_t>& moved_ms = *moved;
  const auto epoch = std::chrono::steady_clock::now();
  primary_->manager().payment_grants()->set_clock(
      [moved, epoch] { return epoch + std::chrono::milliseconds(moved->load()); });
  const std::string sale = sells(*primary_);
  ASSERT_FALSE(sale.empty());
  const double bill = testing::bill_of(*primary_, sale);
  bar_seq_ = primary_->manager().sync_log()->head("T2");
  speak_for_the_bar();

  int asked = 0;
  auto bar_asks = [&] {
    const std::string id = "bar-" + std::to_string(++asked);
    EXPECT_TRUE(link_->send(new_sync_message("T2", PaymentRequestEvent{id, sale, "T2", "key-" + id, bill, bill})).ok());
    std::optional<PaymentResponseEvent> answer;
    EXPECT_TRUE(eventually([&] {
      for (const auto& m : heard_by_bar_->messages()) {
        if (const auto* a = std::get_if<PaymentResponseEvent>(&m.payload); a && a->request_id == id) answer = *a;
      }
      return answer.has_value();
    }));
    return answer.value_or(PaymentResponseEvent{});
  };
  auto primary_pays = [&](double amount) { return primary_->pay(sale, amount, "T1-" + std::to_string(moved_ms)); };
  const double half = std::round(bill * 50) / 100;

  // 0 s: the bar is granted the whole bill, and the primary's till is told
  // to wait for the payment the bar may be writing.
  EXPECT_TRUE(bar_asks().granted);
  auto at_once = primary_pays(half);
  ASSERT_FALSE(at_once.ok());
  EXPECT_EQ(at_once.error(), "Terminal T2 is taking a payment on this order. Try again in 5 seconds.");
  // 5 s and 10 s: the bar's grant lapsed with nothing paid; the till takes the bill.
  moved_ms = std::chrono::duration_cast<std::chrono::milliseconds>(kPaymentGrantLapse).count();
  auto at_five = primary_pays(half);
  EXPECT_TRUE(at_five.ok()) << at_five.error();
  moved_ms = 10'000;
  auto at_ten = primary_pays(bill - half);
  EXPECT_TRUE(at_ten.ok()) << at_ten.error();
  // 14 s: the bar asks again and finds nothing owed.
  moved_ms = 14'000;
  const PaymentResponseEvent again = bar_asks();
  EXPECT_FALSE(again.granted);
  EXPECT_EQ(again.remaining, 0);
  EXPECT_EQ(primary_->orders_paid_beyond_their_bill(), 0);
}

}  // namespace
}  // namespace tavolyn::sync
