// A payment grant is bounded however it is asked, over real loopback
// sockets: the primary T1, the bar T2 and the terrace T3, joined through the
// bootstrap route with their own credentials, the test speaking on the bar's
// link with its credential and moving the primary's clock of grants. The
// bar asks for the whole of an open bill of the primary's and pays a paisa
// of it just before each lapse under the key it was granted, or asks again
// and again on one bill, or on several in turn. The primary's till pays
// within one lapse each time, and every refusal meanwhile, on the primary
// and on the terrace, names the bar and the seconds to wait.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "joined_terminals.hpp"
#include "sync/change_capture.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::scalar;

class GrantRoad : public testing::JoinedTerminals {
 protected:
  double owed_on_primary(const std::string& order) {
    return scalar<double>(primary_->db(),
                          "SELECT grand_total - COALESCE((SELECT SUM(amount) FROM payments WHERE order_id = o.id AND "
                          "status = 'completed'), 0) FROM orders o WHERE id = '" + order + "'");
  }
};

constexpr const char* kGranted = "granted";
constexpr const char* kPaid = "paid";

TEST_F(GrantRoad, NoAskerKeepsThePrimarysTillFromAPaymentLongerThanOneLapse) {
  // The clock outlives the test's body: the book reads it as the links end.
  auto moved = std::make_shared<std::atomic<std::int64_t>>(0);
  std::atomic<std::int64_t>& moved_ms = *moved;
  const auto epoch = std::chrono::steady_clock::now();
  primary_->manager().payment_grants()->set_clock(
      [moved, epoch] { return epoch + std::chrono::milliseconds(moved->load()); });
  std::vector<std::string> sales;
  for (int i = 0; i < 6; ++i) sales.push_back(sells(*primary_, false));
  for (const auto& s : sales) ASSERT_FALSE(s.empty());
  // The terrace holds the first sale too, and so pays it as any till does.
  ASSERT_TRUE(eventually([&] { return terrace_->order_rows(sales[0]) == primary_->order_rows(sales[0]); }));
  bar_seq_ = primary_->manager().sync_log()->head("T2");
  speak_for_the_bar();

  int asked = 0;
  std::string bar_key;  // the key of the bar's last ask
  auto bar_asks = [&](const std::string& order) -> PaymentResponseEvent {
    const std::string id = "bar-" + std::to_string(++asked);
    bar_key = "key-" + id;
    const double owed = owed_on_primary(order);
    EXPECT_TRUE(link_->send(new_sync_message("T2", PaymentRequestEvent{id, order, "T2", bar_key, owed, owed})).ok());
    std::optional<PaymentResponseEvent> answer;
    EXPECT_TRUE(eventually([&] {
      for (const auto& m : heard_by_bar_->messages()) {
        if (const auto* a = std::get_if<PaymentResponseEvent>(&m.payload); a && a->request_id == id) answer = *a;
      }
      return answer.has_value();
    })) << id;
    return answer.value_or(PaymentResponseEvent{});
  };
  // A paisa of the bill, written as the bar's till writes a payment under
  // the key it was granted, its rows on the bar's link as its change.
  auto bar_pays_a_paisa = [&](const std::string& order) {
    full_sync::FullSyncBundle rows = rows_of(order);
    models::Payment p;
    p.id = "paisa-" + bar_key;
    p.order_id = order;
    p.amount = 0.01;
    p.payment_method = "cash";
    p.status = "completed";
    p.idempotency_key = bar_key;
    p.terminal_id = "T2";
    p.created_at = "2026-12-31T12:00:00+00:00";
    rows.payments.push_back(p);
    ASSERT_TRUE(send_change(order_records_of(order, std::move(rows))).ok());
    ASSERT_TRUE(eventually([&] { return primary_->manager().sync_log()->applied("T2") >= bar_seq_; }));
    ASSERT_EQ(scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM payments WHERE id = '" + p.id + "'"), 1)
        << "the bar's paisa was refused";
  };
  int pressed = 0;
  auto pays = [&](testing::Till& till, const std::string& order) -> std::string {
    auto paid = till.pay(order, owed_on_primary(order), till.id() + "-press-" + std::to_string(++pressed));
    return paid ? kPaid : paid.error();
  };

  enum class Act { asks, pays_a_paisa, primary_pays, terrace_pays };
  struct Step {
    const char* what;
    std::int64_t at_ms;
    Act act;
    int sale;
    const char* says;  // the answer: granted, paid, or the refusal
  };
  const char* const five = "Terminal T2 is taking a payment on this order. Try again in 5 seconds.";
  const char* const three = "Terminal T2 is taking a payment on this order. Try again in 3 seconds.";
  const char* const two = "Terminal T2 is taking a payment on this order. Try again in 2 seconds.";
  const char* const one = "Terminal T2 is taking a payment on this order. Try again in 1 second.";
  const Step steps[] = {
      // A paisa just before each lapse, under the key granted, and ask again.
      {"the bar is granted the whole bill", 0, Act::asks, 0, kGranted},
      {"the primary's till is told who holds it and for how long", 0, Act::primary_pays, 0, five},
      {"and so is the terrace's", 1'000, Act::terrace_pays, 0,
       "Terminal T2 is taking a payment on this order. Try again in 4 seconds."},
      {"the bar pays a paisa just before its lapse", 4'900, Act::pays_a_paisa, 0, ""},
      {"and is granted the rest", 4'900, Act::asks, 0, kGranted},
      {"which holds for what is left of its lapse", 4'900, Act::primary_pays, 0, one},
      {"one lapse after its first press the primary's till pays", 5'000, Act::primary_pays, 0, kPaid},
      {"the bar, granted on the next bill within the minute, holds nothing", 6'000, Act::asks, 1, kGranted},
      {"so the primary's till pays it at once", 6'000, Act::primary_pays, 1, kPaid},

      // A minute later: asked again and again on one bill.
      {"the bar asks", 70'000, Act::asks, 2, kGranted},
      {"and asks again", 71'000, Act::asks, 2, kGranted},
      {"and again", 73'000, Act::asks, 2, kGranted},
      {"the primary's till waits for the first ask's lapse", 73'000, Act::primary_pays, 2, two},
      {"the bar asks once more", 74'500, Act::asks, 2, kGranted},
      {"the primary's till pays one lapse after the first ask", 75'000, Act::primary_pays, 2, kPaid},

      // A minute later: on several bills in turn.
      {"the bar asks on one bill", 140'000, Act::asks, 3, kGranted},
      {"then on a second", 142'000, Act::asks, 4, kGranted},
      {"which holds what is left of its lapse", 142'000, Act::primary_pays, 4, three},
      {"then on a third", 143'000, Act::asks, 5, kGranted},
      {"the second is free", 143'000, Act::primary_pays, 4, kPaid},
      {"the third is held for what is left", 143'000, Act::primary_pays, 5, two},
      {"back on the first", 144'500, Act::asks, 3, kGranted},
      {"the third is free", 144'500, Act::primary_pays, 5, kPaid},
      {"the first is held until the lapse of its asks, all told", 144'500, Act::primary_pays, 3, one},
      {"after it the primary's till pays", 145'000, Act::primary_pays, 3, kPaid},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    moved_ms = s.at_ms;
    const std::string& sale = sales[s.sale];
    switch (s.act) {
      case Act::asks:
        EXPECT_TRUE(bar_asks(sale).granted);
        break;
      case Act::pays_a_paisa:
        bar_pays_a_paisa(sale);
        break;
      case Act::primary_pays:
        EXPECT_EQ(pays(*primary_, sale), s.says);
        break;
      case Act::terrace_pays:
        EXPECT_EQ(pays(*terrace_, sale), s.says);
        break;
    }
  }
  // The bar's paisa stands beside the primary's payment of the rest, and no
  // bill holds more than it owes.
  EXPECT_EQ(scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM payments WHERE amount = 0.01"), 1);
  EXPECT_EQ(primary_->orders_paid_beyond_their_bill(), 0);
  for (int paid = 0; paid < 6; ++paid) EXPECT_NEAR(owed_on_primary(sales[paid]), 0, 0.001) << paid;
}

}  // namespace
}  // namespace tavolyn::sync
