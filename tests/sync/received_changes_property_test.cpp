// Random received changes against a primary's day: changes of any kind
// (whole copies, the columns a change wrote, records_changed bundles,
// pushes), any columns and any amounts, from the two other terminals, on
// every order of the day. After each, taken or refused, what a till's money
// rests on holds on every order: its bill is the bill of its lines, no
// till's payments pass it, no payment is refunded beyond itself, a paid
// order was cancelled only with its refunds, and no order's source, number,
// terminal or creation time moved.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "commands/cancellations/commands.hpp"
#include "json/reader.hpp"
#include "records/money.hpp"
#include "records/orders/totals.hpp"
#include "relay_testing.hpp"
#include "sync/change_capture.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/full_sync/import.hpp"
#include "sync/full_sync/push_checks.hpp"
#include "sync/handlers.hpp"

namespace tavolyn::sync {
namespace {

using testing::scalar;
using testing::Till;

// An order as the invariants read it on the primary.
struct Held {
  std::string origin;  // source | number | terminal | creation time
  std::string status;
  double bill = 0;
  double billed = 0;  // what the orders' own billing makes of its lines
  std::int64_t lines = 0;
  std::map<std::string, double> tills;        // completed payments by till ("" for none named)
  std::map<std::string, double> completed;    // completed payments by id
  std::map<std::string, double> amounts;      // every payment by id
  std::map<std::string, double> refunded;     // completed refunds by payment
};

std::map<std::string, Held> read_day(db::Database& db) {
  std::map<std::string, Held> out;
  auto done = db.run([&](db::LockedConnection& locked) -> Status {
    db::Connection& c = *locked;
    const auto ids = TRY(c.query_column<std::string>("SELECT id FROM orders ORDER BY id"));
    for (const auto& id : ids) {
      Held& h = out[id];
      h.origin = TRY(c.query_one<std::string>(
          "SELECT COALESCE(source, 'pos') || '|' || COALESCE(order_number, '') || '|' || COALESCE(terminal_id, '') "
          "|| '|' || COALESCE(created_at, '') FROM orders WHERE id = ?1",
          id));
      h.status = TRY(c.query_one<std::string>("SELECT status FROM orders WHERE id = ?1", id));
      h.bill = TRY(c.query_one<double>("SELECT grand_total FROM orders WHERE id = ?1", id));
      h.lines = TRY(c.query_one<std::int64_t>("SELECT COUNT(*) FROM order_items WHERE order_id = ?1", id));
      {
        auto trial = TRY(c.savepoint("billed"));
        TRY(orders::recalculate_order_totals_in_tx(c, id, std::chrono::system_clock::now()));
        h.billed = TRY(c.query_one<double>("SELECT grand_total FROM orders WHERE id = ?1", id));
        TRY(trial.rollback());
      }
      const auto payments = TRY(c.query_column<std::string>(
          "SELECT id || '|' || COALESCE(terminal_id, '') || '|' || status || '|' || amount FROM payments "
          "WHERE order_id = ?1",
          id));
      for (const auto& p : payments) {
        const auto a = p.find('|'), b = p.find('|', a + 1), d = p.find('|', b + 1);
        const std::string pid = p.substr(0, a), till = p.substr(a + 1, b - a - 1), status = p.substr(b + 1, d - b - 1);
        const double amount = std::stod(p.substr(d + 1));
        h.amounts[pid] = amount;
        if (status == "completed") {
          h.tills[till] += amount;
          h.completed[pid] = amount;
        }
        h.refunded[pid] = TRY(c.query_one<double>(
            "SELECT COALESCE(SUM(amount), 0) FROM payment_refunds WHERE original_payment_id = ?1 AND "
            "status = 'completed'",
            pid));
      }
    }
    return {};
  });
  EXPECT_TRUE(done.ok()) << done.error();
  return out;
}

// The invariants on every order after one change, against the day before it.
void expect_money_holds(const std::map<std::string, Held>& before, const std::map<std::string, Held>& after,
                        const std::string& step) {
  using commands::to_paise;
  for (const auto& [id, h] : after) {
    SCOPED_TRACE(step + " / order " + id);
    const auto was = before.find(id);
    // An order merged away keeps the bill it was closed at, its lines gone
    // to another.
    const bool merged_away = h.status == "cancelled" && h.lines == 0 && was != before.end() &&
                             to_paise(was->second.bill) == to_paise(h.bill);
    if (!merged_away) {
      EXPECT_EQ(to_paise(h.bill), to_paise(h.billed)) << "the bill is not the bill of its lines";
    }
    for (const auto& [till, paid] : h.tills) {
      EXPECT_LE(to_paise(paid), to_paise(h.bill)) << "till '" << till << "' is paid beyond the bill";
    }
    for (const auto& [payment, given] : h.refunded) {
      EXPECT_LE(to_paise(given), to_paise(h.amounts.at(payment))) << "payment " << payment << " refunded beyond it";
    }
    if (h.status == "cancelled") {
      EXPECT_TRUE(h.completed.empty()) << "a cancelled order holds a completed payment";
    }
    if (was == before.end()) continue;
    EXPECT_EQ(h.origin, was->second.origin) << "the order's origin moved";
    if (h.status == "cancelled" && was->second.status != "cancelled") {
      for (const auto& [payment, amount] : was->second.completed) {
        EXPECT_GE(to_paise(h.refunded.at(payment)), to_paise(amount))
            << "cancelled without the refund of payment " << payment;
      }
    }
  }
}

class ReceivedChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TAVOLYN_DISCOVERY", "off", 1);
    const auto port = testing::unused_port();
    primary_ = std::make_unique<Till>("T1", db::TerminalRole::Primary, port);
    bar_ = std::make_unique<Till>("T2", db::TerminalRole::Client, port);
    terrace_ = std::make_unique<Till>("T3", db::TerminalRole::Client, port);
    host_.db = primary_->shared_db();
    host_.grants_locks = [] { return true; };
    handler_ = std::make_unique<MessageHandler>(std::make_shared<TableLockManager>(), "T1", &host_);
    for (Till* till : {primary_.get(), bar_.get(), terrace_.get()}) till->set_manager_pin("1234");

    // The day: each till's sales, open, paid, refunded in part and cancelled
    // with their refunds, the others' taken in by the primary as they came.
    for (Till* till : {primary_.get(), bar_.get(), terrace_.get()}) {
      sell(*till, false);
      const std::string paid = sell(*till, true);
      ASSERT_TRUE(till->refund_unit(paid).ok());
      const std::string cancelled = sell(*till, true);
      commands::CancelOrderInput in;
      in.reason = "Guest left";
      in.manager_pin = "1234";
      auto done = cancellations::cancel_order_command(till->ctx(), {till->token(), cancelled, in});
      ASSERT_TRUE(done.ok()) << done.error();
    }
    for (Till* till : {bar_.get(), terrace_.get()}) {
      for (const auto& text : till->change_log()->texts_after(till->id(), 0, 10'000)) {
        auto m = deserialize_sync_message(text);
        ASSERT_TRUE(m.ok()) << m.error();
        const EntryOutcome out = handler_->apply_entry(*m, {});
        ASSERT_EQ(out.kind, EntryOutcome::Kind::Applied) << till->id() << " " << *m->seq << ": " << out.reason;
      }
    }
  }
  void TearDown() override {
    handler_.reset();
    terrace_.reset();
    bar_.reset();
    primary_.reset();
    ::unsetenv("TAVOLYN_DISCOVERY");
  }

  std::string sell(Till& till, bool paid) {
    auto order = till.open_order(R"({"orderType":"takeaway"})");
    EXPECT_TRUE(order.ok()) << order.error();
    if (!order) return {};
    EXPECT_TRUE(till.add_line(order->id, "item-1", 2).ok());
    EXPECT_TRUE(till.add_line(order->id, "item-4", 1).ok());
    if (paid) {
      const double bill = scalar<double>(till.db(), "SELECT grand_total FROM orders WHERE id = '" + order->id + "'");
      EXPECT_TRUE(till.pay(order->id, bill, till.id() + "-pay-" + order->id).ok());
    }
    return order->id;
  }

  full_sync::FullSyncBundle copy_of(const std::string& order, const std::string& sender) {
    auto rows = primary_->db().run([&](db::LockedConnection& c) -> Result<full_sync::FullSyncBundle> {
      return full_sync::export_order_records(*c, sender, order);
    });
    EXPECT_TRUE(rows.ok()) << rows.error();
    auto b = rows.value_or(full_sync::FullSyncBundle{});
    b.terminal_id = sender;
    return b;
  }

  // A push as the route takes it: screened as a whole copy, then each order
  // in with what hangs on it, judged. False when it was refused whole.
  bool push(full_sync::FullSyncBundle bundle) {
    auto screened = primary_->db().run([&](db::LockedConnection& c) -> Status {
      return full_sync::screen_received(*c, bundle, full_sync::Carried::whole_copy);
    });
    if (!screened) return false;
    std::vector<std::string> refused;
    auto imported = full_sync::import_judged_in_slices(primary_->db(), std::move(bundle), {}, refused);
    EXPECT_TRUE(imported.ok()) << imported.error();
    return refused.empty();
  }

  std::unique_ptr<Till> primary_;
  std::unique_ptr<Till> bar_;
  std::unique_ptr<Till> terrace_;
  HandlerHost host_;
  std::unique_ptr<MessageHandler> handler_;
};

// What a change may carry, drawn at random.
class Forger {
 public:
  explicit Forger(unsigned seed) : random_(seed) {}

  template <class T>
  const T& one_of(const std::vector<T>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random_)];
  }
  bool sometimes(double p = 0.5) { return std::bernoulli_distribution(p)(random_); }
  double amount(double bill) {
    return one_of(std::vector<double>{0, 1, 0.5 * bill, bill, bill - 1, 2 * bill, 105, 9'000'000});
  }
  std::string stamp() {
    ++tick_;
    return "2099-01-01T00:" + std::string(tick_ / 60 < 10 ? "0" : "") + std::to_string(tick_ / 60) + ":" +
           std::string(tick_ % 60 < 10 ? "0" : "") + std::to_string(tick_ % 60) + "+00:00";
  }
  std::string id(const char* what) { return std::string(what) + "-" + std::to_string(++ids_); }

  // Any of the order row's columns, bent.
  void bend_order(models::Order& o, const std::string& sender) {
    if (sometimes()) o.status = one_of<std::string>({"active", "partially_paid", "paid", "completed", "cancelled"});
    if (sometimes(0.2)) o.source = one_of<std::string>({"pos", "zomato", "swiggy"});
    if (sometimes(0.4)) o.grand_total = amount(o.grand_total);
    if (sometimes(0.2)) o.subtotal = amount(o.subtotal);
    if (sometimes(0.2)) o.discount_amount = amount(o.grand_total);
    if (sometimes(0.2)) o.terminal_id = one_of<std::string>({"T1", "T2", "T3", sender});
    if (sometimes(0.2)) o.order_number = sender + "-9" + std::to_string(ids_);
    if (sometimes(0.1)) o.created_at = "2099-01-01T00:00:00+00:00";
    o.updated_at = stamp();
  }

  // Any of the copy's rows bent, added or left out.
  void bend(full_sync::FullSyncBundle& b, const std::string& order, const std::string& sender) {
    const double bill = b.orders.empty() ? 500 : b.orders.front().grand_total;
    for (auto& o : b.orders) bend_order(o, sender);
    if (sometimes(0.2)) b.orders.clear();
    for (auto& l : b.order_items) {
      if (sometimes(0.2)) l.unit_price = amount(l.unit_price);
      if (sometimes(0.2)) l.total_price = amount(l.total_price);
      if (sometimes(0.1)) l.quantity = static_cast<std::int32_t>(one_of(std::vector<int>{1, 2, 5}));
    }
    if (sometimes(0.2) && !b.order_items.empty()) {
      auto extra = b.order_items.front();
      extra.id = id("line");
      extra.total_price = amount(extra.total_price);
      b.order_items.push_back(extra);
    }
    for (auto& p : b.payments) {
      if (sometimes(0.3)) p.status = one_of<std::string>({"completed", "cancelled"});
      if (sometimes(0.2)) p.amount = amount(p.amount);
    }
    if (sometimes(0.4)) {
      models::Payment p;
      p.id = id("pay");
      p.order_id = order;
      p.amount = amount(bill);
      p.payment_method = "cash";
      p.status = sometimes(0.8) ? "completed" : "cancelled";
      p.created_at = "2099-01-01T00:00:00+00:00";
      if (sometimes(0.6)) p.terminal_id = one_of<std::string>({sender, sender, "T1", "T3"});
      b.payments.push_back(p);
    }
    if (sometimes(0.3) && !b.payments.empty()) {
      const models::Payment paid = one_of(std::vector<models::Payment>(b.payments.begin(), b.payments.end()));
      models::PaymentRefund r;
      r.id = id("refund");
      r.original_payment_id = paid.id;
      r.order_id = order;
      r.amount = amount(paid.amount);
      r.refund_method = "cash";
      r.status = "completed";
      r.terminal_id = sender;
      r.refund_type = "refund";
      r.created_at = "2099-01-01T00:00:00+00:00";
      b.payment_refunds.push_back(r);
    }
    if (sometimes(0.1)) b.payments.clear();
    if (sometimes(0.1)) b.payment_refunds.clear();
  }

  // A line of `other` (another order's copy) moved into the copy of
  // `order`, that order's row beside it or not, its bill bent or not: a
  // move only the act that billed both orders may make.
  void move_in(full_sync::FullSyncBundle& b, const std::string& order, const full_sync::FullSyncBundle& other,
               const std::string& sender) {
    if (other.order_items.empty() || other.orders.empty() || other.orders.front().id == order) return;
    auto line = one_of(std::vector<models::OrderItem>(other.order_items.begin(), other.order_items.end()));
    line.order_id = order;
    b.order_items.push_back(line);
    if (sometimes(0.7)) {
      auto top = other.orders.front();
      if (sometimes()) bend_order(top, sender);
      top.updated_at = stamp();
      b.orders.push_back(top);
    }
  }

  // The order row as the columns of a change alone.
  std::string columns(double bill, const std::string& sender) {
    std::string out = "{\"updatedAt\":\"" + stamp() + "\"";
    if (sometimes()) out += ",\"status\":\"" + one_of<std::string>({"active", "paid", "completed", "cancelled"}) + "\"";
    if (sometimes(0.3)) out += ",\"source\":\"" + one_of<std::string>({"pos", "zomato"}) + "\"";
    if (sometimes(0.4)) out += ",\"grandTotal\":" + std::to_string(amount(bill));
    if (sometimes(0.2)) out += ",\"discountAmount\":" + std::to_string(amount(bill));
    if (sometimes(0.2)) out += ",\"terminalId\":\"" + one_of<std::string>({"T1", "T2", "T3", sender}) + "\"";
    if (sometimes(0.2)) out += ",\"orderNumber\":\"" + sender + "-77\"";
    return out + "}";
  }

 private:
  std::mt19937 random_;
  int tick_ = 0;
  int ids_ = 0;
};

TEST_F(ReceivedChanges, AfterEachRandomChangeTheMoneyRulesHoldOnEveryOrder) {
  // In an order the seeds see alike on every run.
  const auto orders = scalar<std::string>(
      primary_->db(), "SELECT group_concat(id, ' ') FROM (SELECT id FROM orders ORDER BY terminal_id, order_number)");
  std::vector<std::string> ids;
  for (std::size_t at = 0; at < orders.size();) {
    const auto next = orders.find(' ', at);
    ids.push_back(orders.substr(at, next - at));
    at = next == std::string::npos ? orders.size() : next + 1;
  }
  ASSERT_EQ(ids.size(), 9u);
  auto day = read_day(primary_->db());
  expect_money_holds(day, day, "the day as it was made");
  std::map<std::string, std::uint64_t> seq{{"T2", bar_->change_log()->head("T2")},
                                           {"T3", terrace_->change_log()->head("T3")}};
  int taken = 0, refused = 0;
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    Forger forge(seed);
    for (int i = 0; i < 150; ++i) {
      const std::string sender = forge.one_of<std::string>({"T2", "T3"});
      const std::string order = forge.one_of(ids);
      const double bill = day.at(order).bill;
      const int kind = static_cast<int>(forge.one_of(std::vector<int>{0, 1, 2, 3}));
      const std::string step = "seed " + std::to_string(seed) + " step " + std::to_string(i) + " kind " +
                               std::to_string(kind) + " from " + sender + " on " + order;
      bool applied = false;
      const auto moved_in = [&](full_sync::FullSyncBundle& b) {
        if (forge.sometimes(0.15)) forge.move_in(b, order, copy_of(forge.one_of(ids), sender), sender);
      };
      if (kind == 3) {
        auto b = copy_of(order, sender);
        forge.bend(b, order, sender);
        moved_in(b);
        applied = push(std::move(b));
      } else {
        SyncPayload payload;
        if (kind == 0) {
          auto b = copy_of(order, sender);
          forge.bend(b, order, sender);
          moved_in(b);
          payload = order_records_of(order, std::move(b));
        } else if (kind == 1) {
          OrderRecordsEvent e;
          e.order_id = order;
          e.order_columns = json::parse(forge.columns(bill, sender)).value();
          auto digest = primary_->db().run(
              [&](db::LockedConnection& c) -> Result<std::string> { return billed_digest(*c, order); });
          e.billed_digest = digest.value_or("");
          payload = e;
        } else {
          auto b = copy_of(order, sender);
          forge.bend(b, order, sender);
          payload = RecordsChangedEvent{{"orders"}, full_sync::serialize_full_sync_bundle(b)};
        }
        SyncMessage m = new_sync_message(sender, std::move(payload));
        m.seq = ++seq[sender];
        // One that names a row not held here (a refund of a payment it
        // left out) waits for it: nothing of it is written meanwhile either.
        applied = handler_->apply_entry(m, {}).kind == EntryOutcome::Kind::Applied;
      }
      (applied ? taken : refused) += 1;
      auto now = read_day(primary_->db());
      expect_money_holds(day, now, step);
      if (::testing::Test::HasFailure()) return;
      day = std::move(now);
    }
  }
  std::cout << "[ figure   ] " << taken << " changes taken, " << refused << " refused\n";
  EXPECT_GT(taken, 30);
  EXPECT_GT(refused, 30);
}

}  // namespace
}  // namespace tavolyn::sync
