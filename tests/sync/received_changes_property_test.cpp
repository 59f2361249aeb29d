// Random received changes against a primary's day: changes of any kind
// (whole copies, the columns a change wrote, records_changed bundles,
// pushes), any columns and any amounts, from the two other terminals, on
// every order of the day: payments of any status, tax rows bent, dropped
// or named removed, credit, points and coupon rows, lines and tickets moved
// between orders. After each, taken or refused, what a till's money rests
// on holds on every order: its bill is the bill of its lines and its tax
// rows its bill's, no till's payments pass it, a paid order's payments
// cover it, no payment is refunded beyond itself, a paid order was
// cancelled only with its refunds, a ticket moved only with its lines,
// and no order's source, number, terminal or creation time moved; the
// sender's own tickets, stamped at any instant and claiming any kitchen
// state, take no line from a live ticket held there, whichever terminal's,
// while the primary's kitchen moves tickets on at random and two tills'
// tickets race for lines no ticket carries yet; a client that hears what
// the primary took, each terminal's in its turn and the terminals' in any
// order, holds every ticket as the primary does, its lines on the one the
// primary placed them on;
// and on every customer, whose ledger rows are dated anywhere in the ledger:
// the balance is its ledger's sum and no payment takes its running sum below
// zero, the points are their ledger's sum and no running sum of it falls
// below zero, no order earns beyond what the programme gives on its bill,
// every coupon use names a coupon. And on every till (the clients take
// what the primary took, a push's ledger rows as the primary passes them
// on), whatever copies of a customer the senders sent, each customer's
// `credit_balance` and `loyalty_points` are their ledgers' sums and the
// customer's account is the primary's. The copies' stamps are drawn far
// ahead, now, long before and as no time, refunds' round-offs as tills
// write them and as none does, and lines named deleted with a cancellation
// made up or none: no refund pays back beyond its payment, and no open or
// completed order is left without lines and without the cancellation that
// took them.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "commands/audit/audit_chain.hpp"
#include "commands/cancellations/commands.hpp"
#include "json/reader.hpp"
#include "db/local_time.hpp"
#include "records/money.hpp"
#include "records/payments/payment_rules.hpp"
#include "records/orders/totals.hpp"
#include "relay_testing.hpp"
#include "sync/change_capture.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/full_sync/import.hpp"
#include "sync/full_sync/push_checks.hpp"
#include "sync/full_sync/received_audit.hpp"
#include "sync/full_sync/result_checks.hpp"
#include "sync/handlers.hpp"
#include "sync/passed_on_orders.hpp"
#include "till_rules_testing.hpp"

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
  std::map<std::string, double> paid_back;    // what they paid back, their round-offs with them
  std::int64_t cancellations = 0;             // of its lines, and of its tickets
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
        h.paid_back[pid] = TRY(c.query_one<double>(
            "SELECT COALESCE(SUM(amount + COALESCE(round_off, 0)), 0) FROM payment_refunds WHERE "
            "original_payment_id = ?1 AND status = 'completed'",
            pid));
      }
      h.cancellations = TRY(c.query_one<std::int64_t>(
          "SELECT (SELECT COUNT(*) FROM order_cancellations WHERE order_id = ?1 AND cancel_type IN ('full_item', "
          "'partial_qty')) + (SELECT COUNT(*) FROM kot_cancellations WHERE order_id = ?1)",
          id));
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
    for (const auto& [payment, given] : h.paid_back) {
      EXPECT_LE(to_paise(given), to_paise(h.amounts.at(payment))) << "payment " << payment << " paid back beyond it";
    }
    // A line goes with its cancellation, and a till cancels the order whose last line it takes.
    if (h.status != "cancelled" && h.lines == 0) {
      EXPECT_GT(h.cancellations, 0) << "a " << h.status << " order is left with no line and no cancellation";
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

// Which ticket carries each order line, whose it is and whether it is live
// (neither completed nor cancelled).
struct LineKeeper {
  std::string kot;
  std::string terminal;
  bool live = false;
};
std::map<std::string, LineKeeper> line_keepers(db::Database& db) {
  std::map<std::string, LineKeeper> out;
  auto read = db.run([&](db::LockedConnection& c) -> Status {
    for (const auto& row : TRY(c->query_column<std::string>(
             "SELECT ki.order_item_id || '|' || ki.kot_id || '|' || COALESCE(k.terminal_id, '') || '|' || "
             "(k.status NOT IN ('completed', 'cancelled')) FROM kot_items ki JOIN kots k ON k.id = ki.kot_id"))) {
      const auto a = row.find('|'), b = row.find('|', a + 1), d = row.find('|', b + 1);
      out[row.substr(0, a)] = {row.substr(a + 1, b - a - 1), row.substr(b + 1, d - b - 1), row.substr(d + 1) == "1"};
    }
    return {};
  });
  EXPECT_TRUE(read.ok()) << read.error();
  return out;
}
// The lines that a change of `sender` took from the live ticket that held
// them, or left on a ticket no longer live: only a ticket's own till (the
// sender, for its own tickets) moves its lines, and a kitchen moves none.
std::vector<std::string> lines_taken_from_their_keepers(const std::map<std::string, LineKeeper>& before,
                                                        const std::map<std::string, LineKeeper>& after,
                                                        const std::string& sender) {
  std::vector<std::string> out;
  for (const auto& [line, was] : before) {
    if (was.terminal == sender || !was.live) continue;
    const auto now = after.find(line);
    if (now == after.end()) continue;
    if (now->second.kot != was.kot) {
      out.push_back("line " + line + " went from " + was.terminal + "'s ticket " + was.kot + " to " +
                    now->second.terminal + "'s " + now->second.kot);
    } else if (!now->second.live) {
      out.push_back("line " + line + " stays on " + was.terminal + "'s ticket " + was.kot + ", no longer live");
    }
  }
  return out;
}

// Every ticket as it stands, with the lines it carries: what a till that
// hears the primary holds alike.
// The rows of `a` that `b` lacks, marked "<", then those of `b` that `a`
// lacks, marked ">": nothing where they hold the same.
std::vector<std::string> rows_apart(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> out;
  for (const auto& row : a) {
    if (std::find(b.begin(), b.end(), row) == b.end()) out.push_back("< " + row);
  }
  for (const auto& row : b) {
    if (std::find(a.begin(), a.end(), row) == a.end()) out.push_back("> " + row);
  }
  return out;
}

std::vector<std::string> ticket_rows(db::Database& db) {
  auto rows = db.run([&](db::LockedConnection& c) -> Result<std::vector<std::string>> {
    auto got = c->query_column<std::string>(
        "SELECT k.id || ' ' || k.status || ':' || COALESCE((SELECT group_concat(order_item_id, ',') FROM "
        "(SELECT order_item_id FROM kot_items WHERE kot_id = k.id ORDER BY order_item_id)), '') "
        "FROM kots k ORDER BY k.id");
    if (!got) return err(got.error().text());
    return std::move(got).value();
  });
  EXPECT_TRUE(rows.ok()) << rows.error();
  return rows.value_or(std::vector<std::string>{});
}

class ReceivedChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TAVOLYN_DISCOVERY", "off", 1);
    const auto port = testing::unused_port();
    primary_ = std::make_unique<Till>("T1", db::TerminalRole::Primary, port);
    bar_ = std::make_unique<Till>("T2", db::TerminalRole::Client, port);
    terrace_ = std::make_unique<Till>("T3", db::TerminalRole::Client, port);
    listener_ = std::make_unique<Till>("T4", db::TerminalRole::Client, port);
    host_.db = primary_->shared_db();
    host_.grants_locks = [] { return true; };
    handler_ = std::make_unique<MessageHandler>(std::make_shared<TableLockManager>(), "T1", &host_);
    listener_host_.db = listener_->shared_db();
    listener_host_.grants_locks = [] { return false; };
    listener_handler_ = std::make_unique<MessageHandler>(std::make_shared<TableLockManager>(), "T4", &listener_host_);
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
    // The terrace's customer, who owes its first sale's bill and holds 50
    // points, and a coupon, as every till holds them.
    for (Till* till : {primary_.get(), bar_.get(), terrace_.get(), listener_.get()}) {
      auto done = till->db().run([&](db::LockedConnection& c) -> Status {
        auto w = c->execute_batch(
            "UPDATE settings SET loyalty_enabled = 1, points_per_rupee = 0.2 WHERE id = 1; "
            "INSERT INTO customers (id, phone, name, terminal_id, credit_balance, loyalty_points, created_at, "
            "updated_at) VALUES ('c1', '9000000001', 'Asha', 'T3', 500, 50, '2026-12-31T09:00:00+05:30', "
            "'2026-12-31T09:00:00+05:30'); "
            "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, terminal_id, "
            "created_at) VALUES ('ct-c1', 'c1', 'adjustment', 500, 500, 'T3', '2026-12-31T10:00:00+05:30'); "
            "INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, "
            "reference_id, created_at) VALUES ('lt-c1', 'c1', 'restore', 50, 50, 'restore:c1', "
            "'2026-12-31 04:30:00'); "
            "INSERT INTO coupons (id, code, discount_type, discount_value, valid_from) VALUES "
            "('cp1', 'TEN', 'fixed', 10, '2026-01-01')");
        if (!w) return err(w.error().text());
        return {};
      });
      ASSERT_TRUE(done.ok()) << done.error();
    }
    for (Till* till : {bar_.get(), terrace_.get()}) {
      for (const auto& text : till->change_log()->texts_after(till->id(), 0, 10'000)) {
        auto m = deserialize_sync_message(text);
        ASSERT_TRUE(m.ok()) << m.error();
        const EntryOutcome out = handler_->apply_entry(*m, {});
        ASSERT_EQ(out.kind, EntryOutcome::Kind::Applied) << till->id() << " " << *m->seq << ": " << out.reason;
        // Relayed to the other client, as the primary relays what it took.
        Till& other = till == bar_.get() ? *terrace_ : *bar_;
        const EntryOutcome there = client_handler(other).apply_entry(*m, {});
        ASSERT_EQ(there.kind, EntryOutcome::Kind::Applied) << other.id() << " " << *m->seq << ": " << there.reason;
      }
    }
    relay_primarys_own_entries();
    // The listener hears the day as a client of the primary does.
    auto noted = listener_->db().run(
        [](db::LockedConnection& c) -> Status { return db::note_primary_terminal(*c, "T1").ok() ? Status{} : err("T1"); });
    ASSERT_TRUE(noted.ok()) << noted.error();
    for (Till* till : {primary_.get(), bar_.get(), terrace_.get()}) {
      for (const auto& text : till->change_log()->texts_after(till->id(), 0, 10'000)) {
        auto m = deserialize_sync_message(text);
        ASSERT_TRUE(m.ok()) << m.error();
        ASSERT_NO_FATAL_FAILURE(listener_hears(*m));
      }
    }
    primarys_heard_ = primary_->change_log()->head("T1");
  }

  // A client's handler of what its primary sends it.
  MessageHandler& client_handler(Till& till) {
    auto& made = clients_[till.id()];
    if (!made) {
      auto host = std::make_unique<HandlerHost>();
      host->db = till.shared_db();
      made = std::make_unique<MessageHandler>(std::make_shared<TableLockManager>(), till.id(), host.get());
      client_hosts_.push_back(std::move(host));
    }
    return *made;
  }
  // The primary's own entries logged since the last relay (its own sales,
  // what it passed on of a push), applied by both clients as they come.
  void relay_primarys_own_entries() {
    for (const auto& text : primary_->change_log()->texts_after("T1", relayed_, 100'000)) {
      auto m = deserialize_sync_message(text);
      ASSERT_TRUE(m.ok()) << m.error();
      relayed_ = *m->seq;
      for (Till* client : {bar_.get(), terrace_.get()}) {
        const EntryOutcome out = client_handler(*client).apply_entry(*m, {});
        EXPECT_EQ(out.kind, EntryOutcome::Kind::Applied) << client->id() << " T1 " << *m->seq << ": " << out.reason;
      }
    }
  }
  void TearDown() override {
    listener_handler_.reset();
    listener_.reset();
    clients_.clear();
    client_hosts_.clear();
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
    EXPECT_TRUE(till.send_kot(order->id).ok());
    if (paid) {
      const double bill = scalar<double>(till.db(), "SELECT grand_total FROM orders WHERE id = '" + order->id + "'");
      EXPECT_TRUE(till.pay(order->id, bill, till.id() + "-pay-" + order->id).ok());
    }
    return order->id;
  }

  // c1 as the primary holds it.
  models::Customer c1() {
    auto held = primary_->db().run([&](db::LockedConnection& c) -> Result<std::vector<models::Customer>> {
      return full_sync::export_customer_row(*c, "c1");
    });
    EXPECT_TRUE(held.ok() && held->size() == 1) << (held ? "" : held.error());
    return held && !held->empty() ? held->front() : models::Customer{};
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
  // in with what hangs on it, judged, and the ledger rows and customers it
  // brought passed on to the linked tills. False when it was refused whole.
  bool push(full_sync::FullSyncBundle bundle) {
    auto screened = primary_->db().run([&](db::LockedConnection& c) -> Result<full_sync::LedgerRowIds> {
      TRY(full_sync::screen_received(*c, bundle, full_sync::Carried::whole_copy));
      return ledger_rows_new_here(*c, bundle);
    });
    if (!screened) return false;
    std::vector<std::string> orders;
    for (const auto& o : bundle.orders) orders.push_back(o.id);
    std::vector<std::string> refused;
    auto imported = full_sync::import_judged_in_slices(primary_->db(), std::move(bundle), {}, refused);
    EXPECT_TRUE(imported.ok()) << imported.error();
    auto passed = pass_on_orders(primary_->db(), orders);
    EXPECT_TRUE(passed.ok()) << passed.error();
    passed = pass_on_ledger_rows(primary_->db(), *screened);
    EXPECT_TRUE(passed.ok()) << passed.error();
    // And what the primary owes of an earn or redemption the push brought
    // late, as its own change.
    auto late = primary_->db().run([&](db::LockedConnection& c) -> Status {
      auto tx = c->immediate_transaction();
      if (!tx) return err(tx.error().text());
      TRY(full_sync::take_back_what_came_late(*c, std::set<std::string>(screened->points.begin(),
                                                                        screened->points.end())));
      if (auto done = tx->commit(); !done) return err(done.error().text());
      return {};
    });
    EXPECT_TRUE(late.ok()) << late.error();
    relay_primarys_own_entries();
    return refused.empty();
  }

  void listener_hears(const SyncMessage& m) {
    const EntryOutcome out = listener_handler_->apply_entry(m, {});
    ASSERT_EQ(out.kind, EntryOutcome::Kind::Applied) << m.terminal_id << " " << m.seq.value_or(0) << ": " << out.reason;
  }
  // What the listener is yet to hear of what the primary took: the change
  // (none for a push, which the primary passes on as its own) and the
  // primary's own entries logged since, each terminal's in their turn.
  void listener_is_owed(std::optional<SyncMessage> taken) {
    for (const auto& text : primary_->change_log()->texts_after("T1", primarys_heard_, 10'000)) {
      auto m = deserialize_sync_message(text);
      EXPECT_TRUE(m.ok()) << m.error();
      if (m) unheard_["T1"].push_back(std::move(m).value());
    }
    primarys_heard_ = primary_->change_log()->head("T1");
    if (taken) unheard_[taken->terminal_id].push_back(std::move(*taken));
  }
  // The listener hears all it is owed, as a client catching up does: each
  // terminal's changes in their turn, the terminals' in any order (`order`
  // draws which comes next). One whose rows wait for another's waits.
  void listener_hears_all(std::mt19937& order) {
    for (;;) {
      std::vector<std::string> ready;
      for (const auto& [origin, owed] : unheard_) {
        if (!owed.empty()) ready.push_back(origin);
      }
      if (ready.empty()) return;
      std::shuffle(ready.begin(), ready.end(), order);
      bool heard = false;
      for (const auto& origin : ready) {
        auto& owed = unheard_[origin];
        const EntryOutcome out = listener_handler_->apply_entry(owed.front(), {});
        if (out.kind == EntryOutcome::Kind::Retry) continue;
        EXPECT_EQ(out.kind, EntryOutcome::Kind::Applied)
            << origin << " " << owed.front().seq.value_or(0) << ": " << out.reason;
        owed.pop_front();
        heard = true;
        break;
      }
      if (!heard) {
        ADD_FAILURE() << "the listener waits for good on " << ready.front() << " "
                      << unheard_[ready.front()].front().seq.value_or(0);
        return;
      }
    }
  }

  std::unique_ptr<Till> primary_;
  std::unique_ptr<Till> bar_;
  std::unique_ptr<Till> terrace_;
  // A client of the primary's that makes nothing of its own.
  std::unique_ptr<Till> listener_;
  HandlerHost host_;
  std::unique_ptr<MessageHandler> handler_;
  HandlerHost listener_host_;
  std::unique_ptr<MessageHandler> listener_handler_;
  std::uint64_t primarys_heard_ = 0;
  std::map<std::string, std::deque<SyncMessage>> unheard_;  // by origin, in their turn
  std::vector<std::unique_ptr<HandlerHost>> client_hosts_;
  std::map<std::string, std::unique_ptr<MessageHandler>> clients_;
  std::uint64_t relayed_ = 0;  // the primary's own entries the clients hold
};

// c1's figures and the rows of its ledgers, as a till holds them.
std::string account_of_c1(Till& till) {
  return scalar<std::string>(
      till.db(),
      "SELECT name || ' ' || phone || ' ' || printf('%.2f', credit_balance) || ' ' || loyalty_points || ' | ' || (SELECT COALESCE(group_concat(id || "
      "':' || amount, ' '), '') FROM (SELECT id, amount FROM credit_transactions WHERE customer_id = 'c1' ORDER BY "
      "id)) || ' | ' || (SELECT COALESCE(group_concat(id || ':' || points, ' '), '') FROM (SELECT id, points FROM "
      "loyalty_transactions WHERE customer_id = 'c1' ORDER BY id)) FROM customers WHERE id = 'c1'");
}

// What a change may carry, drawn at random.
class Forger {
 public:
  explicit Forger(unsigned seed)
      : random_(seed),
        tickets_(seed),
        customers_(seed + 100),
        stamps_(seed),
        round_offs_(seed),
        removals_(seed),
        seed_(seed) {}

  template <class T>
  const T& one_of(const std::vector<T>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random_)];
  }
  bool sometimes(double p = 0.5) { return std::bernoulli_distribution(p)(random_); }
  double amount(double bill) {
    return one_of(std::vector<double>{0, 1, 0.5 * bill, bill, bill - 1, 2 * bill, 105, 9'000'000});
  }
  // An instant ever later, far ahead of every till's clock.
  std::string far_stamp() {
    ++tick_;
    return "2099-01-01T00:" + std::string(tick_ / 60 < 10 ? "0" : "") + std::to_string(tick_ / 60) + ":" +
           std::string(tick_ % 60 < 10 ? "0" : "") + std::to_string(tick_ % 60) + "+00:00";
  }
  // A copy's stamp: far ahead (most of the time), now, before the day's
  // sales, or no time at all. Drawn from a stream of its own.
  std::string stamp() {
    const int pick = std::uniform_int_distribution<int>(0, 9)(stamps_);
    if (pick < 6) return far_stamp();
    if (pick < 8) return format_local_rfc3339(std::chrono::system_clock::now());
    if (pick < 9) return "2026-12-30T09:00:00+05:30";
    return "soon";
  }
  // A refund's round-off: none, the one a cash refund of `amount` takes,
  // or one no till writes. From a stream of its own.
  double round_off(double amount) {
    const int pick = std::uniform_int_distribution<int>(0, 5)(round_offs_);
    switch (pick) {
      case 0: return 0;
      case 1: return payments::refund_round_off("india_gst", "cash", amount, amount + 1);
      case 2: return 0.50;
      case 3: return -0.49;
      case 4: return 0.25;
      default: return -(amount + 0.50);
    }
  }
  std::string id(const char* what) { return std::string(what) + "-" + std::to_string(++ids_); }

  // An instant anywhere in a ledger, in the form its writer stamps it
  // (RFC 3339, or UTC without a zone as the points ledger writes it):
  // before c1's first rows (10:00 in the till's +05:30), on them, later that
  // day, or after every row so far.
  std::string anywhere(bool naive) {
    const int pick = std::uniform_int_distribution<int>(0, 4)(random_);
    if (pick == 4) {
      const std::string later = far_stamp();
      return naive ? later.substr(0, 10) + " " + later.substr(11, 8) : later;
    }
    static const char* const kHours[] = {"03", "04", "11", "19"};
    const std::string hour = kHours[pick];
    const int minute = pick == 1 ? 30 : std::uniform_int_distribution<int>(0, 59)(random_);
    const std::string mm = (minute < 10 ? "0" : "") + std::to_string(minute);
    return naive ? "2026-12-31 " + hour + ":" + mm + ":00" : "2026-12-31T" + hour + ":" + mm + ":00+00:00";
  }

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
      r.round_off = round_off(r.amount);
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

  // The copy's tax rows bent or dropped.
  void bend_taxes(full_sync::FullSyncBundle& b) {
    for (auto& t : b.order_tax_breakdowns) {
      if (sometimes(0.2)) t.tax_amount = one_of(std::vector<double>{0, 0.01, t.tax_amount / 2, t.tax_amount + 5});
      if (sometimes(0.1)) t.taxable_amount = one_of(std::vector<double>{0, 1, t.taxable_amount * 2});
    }
    if (sometimes(0.1)) b.order_tax_breakdowns.clear();
  }

  // Rows of c1's ledgers and coupon uses, on `order` or none.
  void add_ledgers(full_sync::FullSyncBundle& b, const std::string& order, const std::string& sender, double bill) {
    if (sometimes(0.3)) {
      models::CreditTransaction t;
      t.id = id("ct");
      t.customer_id = "c1";
      t.transaction_type = one_of<std::string>({"charge", "payment", "adjustment"});
      const double sum = one_of(std::vector<double>{1, 0.5 * bill, bill, 2 * bill, 500, 5000});
      const bool lowers = t.transaction_type == "payment" || (t.transaction_type == "adjustment" && sometimes());
      t.amount = lowers ? -sum : sum;
      t.balance_after = one_of(std::vector<double>{0, t.amount, -5000});
      if (t.transaction_type == "charge" || sometimes(0.2)) t.order_id = order;
      t.terminal_id = sender;
      t.created_at = anywhere(false);
      b.credit_transactions.push_back(t);
    }
    if (sometimes(0.3)) {
      models::SyncLoyaltyTransaction t;
      t.id = id("lt");
      t.customer_id = "c1";
      t.transaction_type = one_of<std::string>({"earn", "redeem", "expire", "restore", "reversal"});
      const auto points = one_of(std::vector<std::int32_t>{1, 10, 50, 52, 100, 500, 9'999'949});
      t.points = t.transaction_type == "earn" || t.transaction_type == "restore" ? points : -points;
      t.balance_after = 0;
      if (t.transaction_type != "expire" || sometimes(0.2)) t.order_id = order;
      t.reference_id = t.id;
      t.created_at = anywhere(sometimes());
      b.loyalty_transactions.push_back(t);
    }
    if (sometimes(0.2)) {
      models::SyncCouponUsage u;
      u.id = id("cu");
      u.coupon_id = one_of<std::string>({"cp1", "no-such"});
      u.order_id = order;
      u.discount_applied = 10;
      u.created_at = "2099-01-01 00:00:00";
      b.coupon_usages.push_back(u);
    }
  }

  // Now and then, the sender's copy of c1: renamed, stamped later than any
  // held or long before, and with figures of its own, which no till takes
  // (they move with the ledgers' rows). From a stream of its own.
  void customer_in(full_sync::FullSyncBundle& b, const models::Customer& held) {
    if (!std::bernoulli_distribution(0.3)(customers_)) return;
    const auto pick = [this](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(customers_); };
    models::Customer c = held;
    c.name = "Asha " + std::to_string(++customer_copies_);
    c.credit_balance = std::vector<double>{0, 9'000'000, -500, held.credit_balance}[pick(4)];
    c.loyalty_points = std::vector<std::int32_t>{0, 9'999'999, -50, held.loyalty_points}[pick(4)];
    c.updated_at = pick(4) == 0 ? "2000-01-01T00:00:00+00:00" : stamp();
    b.customers.push_back(std::move(c));
  }

  // A ticket of `other` (another order's copy) moved into the copy of
  // `order`, that order's row beside it, its lines with it or not: only a
  // merge or a split moves a ticket, and with its lines.
  void move_ticket_in(full_sync::FullSyncBundle& b, const std::string& order, const full_sync::FullSyncBundle& other) {
    if (other.kots.empty() || other.orders.empty() || other.orders.front().id == order) return;
    auto kot = other.kots.front();
    kot.order_id = order;
    b.kots.push_back(kot);
    b.orders.push_back(other.orders.front());
    if (sometimes()) {
      for (auto line : other.order_items) {
        line.order_id = order;
        b.order_items.push_back(line);
      }
    }
  }

  // A ticket of the sender's own in the form of `like` on some of the lines
  // that `order` holds (`held`), stamped at any instant (or at none), at
  // any stage of the kitchen's.
  full_sync::FullSyncBundle ticket_of(const models::SyncKot& like, const std::string& order, const std::string& sender,
                                      const std::vector<models::OrderItem>& held) {
    const auto draw = [this](double p) { return std::bernoulli_distribution(p)(tickets_); };
    const auto pick = [this](const std::vector<std::string>& from) {
      return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(tickets_)];
    };
    full_sync::FullSyncBundle b;
    const std::string n = std::to_string(seed_) + "0" + std::to_string(++ticket_ids_);
    models::SyncKot k = like;
    k.id = "forged-kot-" + n;
    k.order_id = order;
    k.kot_number = "K-" + sender + "-8" + n;
    k.terminal_id = sender;
    k.status = pick({"pending", "pending", "acknowledged", "preparing", "ready"});
    k.created_at = pick({"2000-01-01T00:00:00+00:00", "1970-01-01T00:00:00.000000001Z",
                         "2026-12-31T12:00:00.5+05:30", "2099-01-01T00:00:00+00:00", "soon", ""});
    k.acknowledged_at = k.preparing_at = k.ready_at = k.served_at = k.completed_at = std::nullopt;
    b.kots.push_back(k);
    for (const auto& line : held) {
      if (!draw(0.7)) continue;
      models::SyncKotItem i;
      i.id = "forged-kot-line-" + n + "-" + line.id;
      i.kot_id = k.id;
      i.order_item_id = line.id;
      i.item_name = line.item_name;
      i.quantity = line.quantity;
      i.status = draw(0.8) ? "pending" : "completed";
      i.created_at = k.created_at;
      b.kot_items.push_back(i);
    }
    return b;
  }

  // Now and then, such a ticket in the copy, or sent alone in its place, as
  // a till's create_kot logs it, whoever's order it is. Drawn from a stream
  // of its own, so that the other draws of a seed stay what they were.
  void ticket_in(full_sync::FullSyncBundle& b, const std::string& order, const std::string& sender,
                 const std::vector<models::OrderItem>& held) {
    if (b.kots.empty() || !std::bernoulli_distribution(0.5)(tickets_)) return;
    full_sync::FullSyncBundle forged = ticket_of(b.kots.front(), order, sender, held);
    if (std::bernoulli_distribution(0.5)(tickets_)) {
      forged.terminal_id = b.terminal_id;
      forged.sync_date = b.sync_date;
      b = std::move(forged);
      return;
    }
    b.kots.insert(b.kots.end(), forged.kots.begin(), forged.kots.end());
    b.kot_items.insert(b.kot_items.end(), forged.kot_items.begin(), forged.kot_items.end());
  }

  // Such a ticket sent alone by `sender`, as two tills apart from each
  // other each send theirs of one order's lines. Nothing where the order
  // has no ticket to take a form from.
  full_sync::FullSyncBundle rival_ticket(const std::string& order, const std::string& sender,
                                         const full_sync::FullSyncBundle& copy) {
    if (copy.kots.empty()) return {};
    full_sync::FullSyncBundle forged = ticket_of(copy.kots.front(), order, sender, copy.order_items);
    forged.terminal_id = sender;
    forged.sync_date = copy.sync_date;
    return forged;
  }

  // Now and then, beside the step's change, one of the two a till's
  // commands also make, as the sender sends it (from a stream of its own,
  // so that the other draws of a seed stay what they were): some or all of
  // the order's lines (`held`) named deleted, each with a cancellation the
  // sender makes up or with none, the order sent completed at 0.00 once it
  // holds none; or a refund of one of its payments (`payments`, each with
  // what is left of it) of what is left or less, with a round-off drawn.
  std::optional<OrderRecordsEvent> aside(const std::string& order, const std::vector<models::OrderItem>& held,
                                         const std::vector<std::pair<models::Payment, double>>& payments) {
    const auto draw = [this](double p) { return std::bernoulli_distribution(p)(removals_); };
    if (!draw(0.25)) return std::nullopt;
    OrderRecordsEvent e;
    e.order_id = order;
    if (draw(0.5)) {
      if (payments.empty()) return std::nullopt;
      const auto& [paid, left] =
          payments[std::uniform_int_distribution<std::size_t>(0, payments.size() - 1)(removals_)];
      models::PaymentRefund r;
      r.id = id("aside-refund");
      r.original_payment_id = paid.id;
      r.order_id = order;
      const double amounts[] = {left, left - 0.25, left - 0.5, 10, 131.25};
      r.amount = std::max(0.0, amounts[std::uniform_int_distribution<std::size_t>(0, 4)(removals_)]);
      r.round_off = round_off(r.amount);
      r.refund_method = "cash";
      r.status = "completed";
      r.terminal_id = paid.terminal_id;
      r.refund_type = "refund";
      r.created_at = "2027-01-01T00:00:00+00:00";
      e.payment_refunds.push_back(r);
      return e;
    }
    if (held.empty()) return std::nullopt;
    for (const auto& line : held) {
      if (!draw(0.6)) continue;
      e.removed_item_ids.push_back(line.id);
      if (!draw(0.5)) continue;
      e.order_cancellations.push_back(testing::whole_line_cancelled(id("aside-cancellation"), line, "Made up"));
    }
    if (e.removed_item_ids.empty()) return std::nullopt;
    if (e.removed_item_ids.size() == held.size() && draw(0.5)) {
      e.order_columns = json::parse("{\"status\":\"completed\",\"subtotal\":0,\"taxAmount\":0,\"cgstAmount\":0,"
                                    "\"sgstAmount\":0,\"grandTotal\":0,\"roundOff\":0,\"updatedAt\":\"" +
                                    stamp() + "\"}")
                            .value();
      e.billed_digest = billed_digest_of({});
    }
    return e;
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
  std::mt19937 tickets_;
  std::mt19937 customers_;
  std::mt19937 stamps_;
  std::mt19937 round_offs_;
  std::mt19937 removals_;
  int tick_ = 0;
  int ids_ = 0;
  unsigned seed_;
  int ticket_ids_ = 0;
  int customer_copies_ = 0;
};

TEST_F(ReceivedChanges, AfterEachRandomChangeEveryRuleHoldsOnEveryOrderAndCustomer) {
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
  ASSERT_EQ(testing::rules_broken(primary_->db()), std::vector<std::string>{});
  auto tickets = testing::ticket_places(primary_->db());
  // The kitchen has made the primary's first ticket ready and started on
  // one of the bar's.
  for (const char* ticket : {"T1", "T2"}) {
    commands::UpdateKotStatusArgs a;
    a.token = primary_->token();
    a.id = scalar<std::string>(primary_->db(), std::string("SELECT id FROM kots WHERE terminal_id = '") + ticket +
                                                   "' ORDER BY kot_number LIMIT 1");
    a.input.status = std::string(ticket) == "T1" ? "ready" : "preparing";
    auto moved = kots::update_kot_status_command(primary_->ctx(), a);
    ASSERT_TRUE(moved.ok()) << moved.error();
  }
  std::mt19937 hearing(11);
  listener_is_owed(std::nullopt);
  ASSERT_NO_FATAL_FAILURE(listener_hears_all(hearing));
  ASSERT_EQ(rows_apart(ticket_rows(listener_->db()), ticket_rows(primary_->db())), std::vector<std::string>{});
  auto keepers = line_keepers(primary_->db());
  std::map<std::string, std::uint64_t> seq{{"T2", bar_->change_log()->head("T2")},
                                           {"T3", terrace_->change_log()->head("T3")}};
  int taken = 0, refused = 0, cooked = 0;
  int aside_taken[2] = {0, 0}, aside_refused[2] = {0, 0};  // removals of lines, refunds
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    Forger forge(seed);
    // The primary's kitchen, and the order the listener hears things in,
    // drawn from streams of their own, so that the other draws of a seed
    // stay what they were.
    std::mt19937 kitchen(seed * 7919u);
    for (int i = 0; i < 150; ++i) {
      // Now and then the kitchen moves one of its open tickets on a step.
      if (std::bernoulli_distribution(0.02)(kitchen)) {
        const auto open = scalar<std::string>(
            primary_->db(), "SELECT COALESCE(group_concat(id || ' ' || status, ','), '') FROM (SELECT k.id, k.status "
                            "FROM kots k JOIN orders o ON o.id = k.order_id WHERE k.status IN ('pending', "
                            "'acknowledged', 'preparing') AND o.status NOT IN ('cancelled', 'completed') ORDER BY k.id)");
        std::vector<std::string> tickets_open;
        for (std::size_t at = 0; at < open.size();) {
          const auto next = open.find(',', at);
          tickets_open.push_back(open.substr(at, next - at));
          at = next == std::string::npos ? open.size() : next + 1;
        }
        if (!tickets_open.empty()) {
          const std::string& pick =
              tickets_open[std::uniform_int_distribution<std::size_t>(0, tickets_open.size() - 1)(kitchen)];
          const auto space = pick.find(' ');
          const std::string status = pick.substr(space + 1);
          commands::UpdateKotStatusArgs a;
          a.token = primary_->token();
          a.id = pick.substr(0, space);
          a.input.status = status == "pending" ? "acknowledged" : status == "acknowledged" ? "preparing" : "ready";
          auto moved = kots::update_kot_status_command(primary_->ctx(), a);
          ASSERT_TRUE(moved.ok()) << moved.error();
          ++cooked;
          keepers = line_keepers(primary_->db());
        }
      }
      // Now and then the primary's cashier adds a dish to its open order:
      // a line no ticket carries yet, which the senders' tickets may race for.
      if (std::bernoulli_distribution(0.3)(kitchen)) {
        const auto open = scalar<std::string>(
            primary_->db(), "SELECT id FROM orders WHERE terminal_id = 'T1' AND status = 'active' ORDER BY id LIMIT 1");
        if (!open.empty()) {
          auto added = primary_->add_line(open, "item-4", 1);
          ASSERT_TRUE(added.ok()) << added.error();
        }
      }
      // The clients hear the primary's kitchen and cashier before what the
      // senders say next, as their link brings the primary's log: a ticket
      // a sender writes of the cashier's new line finds it there.
      ASSERT_NO_FATAL_FAILURE(relay_primarys_own_entries());
      const std::string sender = forge.one_of<std::string>({"T2", "T3"});
      const std::string order = forge.one_of(ids);
      const double bill = day.at(order).bill;
      const int kind = static_cast<int>(forge.one_of(std::vector<int>{0, 1, 2, 3}));
      const std::string step = "seed " + std::to_string(seed) + " step " + std::to_string(i) + " kind " +
                               std::to_string(kind) + " from " + sender + " on " + order;
      bool applied = false;
      std::optional<SyncMessage> heard;
      const auto moved_in = [&](full_sync::FullSyncBundle& b) {
        if (forge.sometimes(0.15)) forge.move_in(b, order, copy_of(forge.one_of(ids), sender), sender);
        if (forge.sometimes(0.1)) forge.move_ticket_in(b, order, copy_of(forge.one_of(ids), sender));
        forge.ticket_in(b, order, sender, copy_of(order, sender).order_items);
        forge.bend_taxes(b);
      };
      if (kind == 3) {
        auto b = copy_of(order, sender);
        forge.bend(b, order, sender);
        moved_in(b);
        forge.add_ledgers(b, order, sender, bill);
        forge.customer_in(b, c1());
        std::vector<std::string> pushed{order};
        for (const auto& o : b.orders) pushed.push_back(o.id);
        applied = push(std::move(b));
        // As the sync route passes a push on: each order as the primary holds it now.
        auto passed = pass_on_orders(primary_->db(), pushed);
        ASSERT_TRUE(passed.ok()) << passed.error();
      } else {
        SyncPayload payload;
        if (kind == 0) {
          auto b = copy_of(order, sender);
          forge.bend(b, order, sender);
          moved_in(b);
          OrderRecordsEvent e = order_records_of(order, std::move(b));
          // As what one change wrote, naming tax rows it deleted, its own
          // order's or another's.
          if (forge.sometimes(0.2)) {
            e.order_tax_breakdowns.clear();
            for (const auto& t : copy_of(forge.sometimes() ? order : forge.one_of(ids), sender).order_tax_breakdowns) {
              e.removed_tax_row_ids.push_back(t.id);
            }
            auto digest = primary_->db().run(
                [&](db::LockedConnection& c) -> Result<std::string> { return billed_digest(*c, order); });
            e.billed_digest = digest.value_or("");
          }
          payload = std::move(e);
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
          forge.bend_taxes(b);
          forge.ticket_in(b, order, sender, copy_of(order, sender).order_items);
          forge.add_ledgers(b, order, sender, bill);
          forge.customer_in(b, c1());
          payload = RecordsChangedEvent{{"orders"}, full_sync::serialize_full_sync_bundle(b)};
        }
        SyncMessage m = new_sync_message(sender, std::move(payload));
        m.seq = ++seq[sender];
        // One that names a row not held here (a refund of a payment it
        // left out) waits for it: nothing of it is written meanwhile either.
        applied = handler_->apply_entry(m, {}).kind == EntryOutcome::Kind::Applied;
        // What the primary took the other client is relayed, and the
        // sender holds as it sent it.
        if (applied) {
          for (Till* client : {bar_.get(), terrace_.get()}) (void)client_handler(*client).apply_entry(m, {});
          // Then what the primary wrote of its own with it.
          relay_primarys_own_entries();
          heard = std::move(m);
        }
      }
      (applied ? taken : refused) += 1;
      listener_is_owed(std::move(heard));
      // Several changes at a time, heard in an order of their own.
      if (std::bernoulli_distribution(0.25)(kitchen)) {
        listener_hears_all(hearing);
        EXPECT_EQ(rows_apart(ticket_rows(listener_->db()), ticket_rows(primary_->db())), std::vector<std::string>{}) << step;
      }
      const auto holds = [&](const std::string& what) {
        auto now = read_day(primary_->db());
        expect_money_holds(day, now, what);
        EXPECT_EQ(testing::rules_broken(primary_->db()), std::vector<std::string>{}) << what;
        // On every till, each customer's figures are their ledgers' sums, and
        // c1's account the primary's.
        for (Till* till : {primary_.get(), bar_.get(), terrace_.get()}) {
          EXPECT_EQ(testing::figures_apart_from_ledgers(till->db()), std::vector<std::string>{}) << what << " on "
                                                                                                   << till->id();
        }
        EXPECT_EQ(account_of_c1(*bar_), account_of_c1(*primary_)) << what << " on the bar";
        EXPECT_EQ(account_of_c1(*terrace_), account_of_c1(*primary_)) << what << " on the terrace";
        auto tickets_now = testing::ticket_places(primary_->db());
        EXPECT_EQ(testing::kots_moved_without_their_lines(tickets, tickets_now), std::vector<std::string>{}) << what;
        tickets = std::move(tickets_now);
        auto keepers_now = line_keepers(primary_->db());
        EXPECT_EQ(lines_taken_from_their_keepers(keepers, keepers_now, sender), std::vector<std::string>{}) << what;
        keepers = std::move(keepers_now);
        day = std::move(now);
        return !::testing::Test::HasFailure();
      };
      if (!holds(step)) return;
      // Now and then two tills apart each send a ticket of their own of an
      // open order's lines, among them one no ticket carries yet (the
      // cashier's latest): the first the primary takes keeps it.
      if (std::bernoulli_distribution(0.2)(kitchen)) {
        const auto raced = scalar<std::string>(
            primary_->db(), "SELECT i.order_id FROM order_items i JOIN orders o ON o.id = i.order_id WHERE o.status = "
                            "'active' AND NOT EXISTS (SELECT 1 FROM kot_items ki WHERE ki.order_item_id = i.id) "
                            "ORDER BY i.id LIMIT 1");
        std::vector<std::string> racers{"T2", "T3"};
        if (std::bernoulli_distribution(0.5)(kitchen)) std::swap(racers[0], racers[1]);
        for (const auto& racer : raced.empty() ? std::vector<std::string>{} : racers) {
          SyncMessage r = new_sync_message(racer, order_records_of(raced, forge.rival_ticket(raced, racer,
                                                                                           copy_of(raced, racer))));
          r.seq = ++seq[racer];
          const bool raced_in = handler_->apply_entry(r, {}).kind == EntryOutcome::Kind::Applied;
          (raced_in ? taken : refused) += 1;
          listener_is_owed(raced_in ? std::optional<SyncMessage>(std::move(r)) : std::nullopt);
          auto after_race = line_keepers(primary_->db());
          EXPECT_EQ(lines_taken_from_their_keepers(keepers, after_race, racer), std::vector<std::string>{})
              << step << ", then " << racer << "'s ticket of " << raced;
          EXPECT_EQ(testing::rules_broken(primary_->db()), std::vector<std::string>{})
              << step << ", then " << racer << "'s ticket of " << raced;
          keepers = std::move(after_race);
        }
        if (::testing::Test::HasFailure()) return;
        day = read_day(primary_->db());
      }
      // Now and then, beside it, lines named deleted or a refund, as the
      // sender's own commands send them.
      std::vector<std::pair<models::Payment, double>> payments;
      for (const auto& p : copy_of(order, sender).payments) {
        if (p.status == "completed") payments.emplace_back(p, p.amount - day.at(order).paid_back[p.id]);
      }
      if (auto e = forge.aside(order, copy_of(order, sender).order_items, payments)) {
        const bool refunds = !e->payment_refunds.empty();
        SyncMessage m = new_sync_message(sender, std::move(*e));
        m.seq = ++seq[sender];
        const bool took = handler_->apply_entry(m, {}).kind == EntryOutcome::Kind::Applied;
        (took ? aside_taken : aside_refused)[refunds ? 1 : 0] += 1;
        if (took) {
          for (Till* client : {bar_.get(), terrace_.get()}) (void)client_handler(*client).apply_entry(m, {});
        }
        listener_is_owed(took ? std::optional<SyncMessage>(std::move(m)) : std::nullopt);
        if (!holds(step + (refunds ? " and a refund beside it" : " and lines named deleted beside it"))) return;
      }
    }
  }
  listener_is_owed(std::nullopt);
  listener_hears_all(hearing);
  EXPECT_EQ(rows_apart(ticket_rows(listener_->db()), ticket_rows(primary_->db())), std::vector<std::string>{});
  std::cout << "[ figure   ] beside them " << aside_taken[0] << " removals of lines taken and " << aside_refused[0]
            << " refused, " << aside_taken[1] << " refunds taken and " << aside_refused[1] << " refused\n";
  std::cout << "[ figure   ] " << taken << " changes taken, " << refused << " refused, " << cooked
            << " tickets moved on by the kitchen, "
            << scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM kots WHERE id LIKE 'forged-kot-%' AND "
                                                    "status = 'cancelled'")
            << " of the senders' tickets cancelled, each a line's second; the primary holds "
            << scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM credit_transactions") - 1 << " credit rows, "
            << scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM loyalty_transactions") - 1
            << " points rows and "
            << scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM coupon_usages") << " coupon uses of theirs\n";
  EXPECT_GT(taken, 30);
  EXPECT_GT(refused, 30);
}

// A till's own money commands, drawn at random on the bar (a client): sales
// of one to three lines, paid in one to three parts by cash, UPI and card,
// a line cancelled before payment, refunds of a unit or a line at a time by
// each payment's own method or all in cash, whole orders cancelled with
// their refunds. Every entry they write is taken by the primary as it
// came, whatever its figures: a cash refund's round-off rounds down as
// well as up, and the primary holds every refund as the bar wrote it.
TEST_F(ReceivedChanges, EveryEntryATillsOwnMoneyCommandsWriteIsTakenAsItCame) {
  Till& bar = *bar_;
  const std::uint64_t from = bar.change_log()->head("T2");
  std::mt19937 random(143);
  const auto draw = [&](std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(random);
  };
  const std::vector<std::string> items{"item-1", "item-3", "item-4", "item-7", "item-9", "item-13"};
  const std::vector<std::string> methods{"cash", "upi", "card"};
  int keys = 0, refunds = 0, cancelled = 0, beyond_paid = 0;
  for (int n = 0; n < 40; ++n) {
    SCOPED_TRACE("sale " + std::to_string(n));
    auto order = bar.open_order(R"({"orderType":"takeaway"})");
    ASSERT_TRUE(order.ok()) << order.error();
    const std::string id = order->id;
    for (std::size_t l = draw(1, 3); l > 0; --l) {
      auto line = bar.add_line(id, items[draw(0, items.size() - 1)], static_cast<int>(draw(1, 3)));
      ASSERT_TRUE(line.ok()) << line.error();
    }
    ASSERT_TRUE(bar.send_kot(id).ok());
    if (draw(0, 4) == 0) {
      const auto line = scalar<std::string>(bar.db(), "SELECT id FROM order_items WHERE order_id = '" + id +
                                                          "' ORDER BY id LIMIT 1");
      auto done = bar.cancel_line(id, line, 1);
      ASSERT_TRUE(done.ok()) << done.error();
    }
    // The bill in parts of whole paise, the last part what is left.
    std::int64_t left = commands::to_paise(testing::bill_of(bar, id));
    for (std::size_t parts = draw(1, 3); parts > 0 && left > 0; --parts) {
      const std::int64_t part = parts == 1 ? left : std::max<std::int64_t>(1, left * static_cast<std::int64_t>(draw(20, 80)) / 100);
      commands::CreatePaymentArgs a;
      a.token = bar.token();
      a.input.order_id = id;
      a.input.amount = commands::from_paise(part);
      a.input.payment_method = methods[draw(0, methods.size() - 1)];
      if (a.input.payment_method == "cash") a.input.received_amount = a.input.amount;
      a.input.idempotency_key = "T2-money-" + std::to_string(++keys);
      auto paid = payments::create_payment_command(bar.ctx(), std::move(a));
      ASSERT_TRUE(paid.ok()) << paid.error();
      left -= part;
    }
    const std::optional<std::string> refund_method =
        draw(0, 1) == 0 ? std::nullopt : std::optional<std::string>("cash");
    switch (draw(0, 3)) {
      case 0: break;
      case 3: {
        commands::CancelOrderInput in;
        in.reason = "Guest left";
        in.manager_pin = "1234";
        in.refund_method = refund_method;
        auto done = cancellations::cancel_order_command(bar.ctx(), {bar.token(), id, in});
        ASSERT_TRUE(done.ok()) << done.error();
        ++cancelled;
        break;
      }
      default: {
        // A unit of a line or what is left of it, one to three times.
        for (std::size_t times = draw(1, 3); times > 0; --times) {
          const auto open = scalar<std::string>(
              bar.db(), "SELECT COALESCE(group_concat(id || ':' || (quantity - COALESCE(refunded_qty, 0)), ' '), '') "
                        "FROM order_items WHERE order_id = '" + id + "' AND status <> 'cancelled' AND "
                        "quantity > COALESCE(refunded_qty, 0)");
          if (open.empty()) break;
          std::vector<std::string> lines;
          for (std::size_t at = 0; at < open.size();) {
            const auto next = open.find(' ', at);
            lines.push_back(open.substr(at, next - at));
            at = next == std::string::npos ? open.size() : next + 1;
          }
          const std::string& pick = lines[draw(0, lines.size() - 1)];
          const auto colon = pick.find(':');
          const auto most = static_cast<std::size_t>(std::stoi(pick.substr(colon + 1)));
          models::PartialRefundInput in;
          in.reason = "Spilt";
          in.manager_pin = "1234";
          in.refund_method = refund_method;
          in.items.push_back({pick.substr(0, colon), static_cast<std::uint16_t>(draw(0, 1) == 0 ? 1 : most)});
          auto done = cancellations::partial_refund_order_command(bar.ctx(), {bar.token(), id, in});
          // A bill rounded down was paid less than its lines: their whole
          // worth is beyond what a refund may give back, and nothing is written.
          if (!done && done.error().starts_with("Refund amount ")) {
            ++beyond_paid;
            break;
          }
          ASSERT_TRUE(done.ok()) << done.error();
          ++refunds;
        }
      }
    }
  }
  for (const auto& text : bar.change_log()->texts_after("T2", from, 100'000)) {
    auto m = deserialize_sync_message(text);
    ASSERT_TRUE(m.ok()) << m.error();
    const EntryOutcome out = handler_->apply_entry(*m, {});
    ASSERT_EQ(out.kind, EntryOutcome::Kind::Applied) << "T2 " << *m->seq << ": " << out.reason;
  }
  constexpr const char* kRefunds =
      "SELECT COALESCE(group_concat(id || ' ' || printf('%.2f %.2f', amount, round_off), ', '), '') FROM "
      "(SELECT * FROM payment_refunds WHERE terminal_id = 'T2' ORDER BY id)";
  EXPECT_EQ(scalar<std::string>(primary_->db(), kRefunds), scalar<std::string>(bar.db(), kRefunds));
  const auto down = scalar<std::int64_t>(bar.db(), "SELECT COUNT(*) FROM payment_refunds WHERE round_off < 0");
  const auto up = scalar<std::int64_t>(bar.db(), "SELECT COUNT(*) FROM payment_refunds WHERE round_off > 0");
  std::cout << "[ figure   ] " << refunds << " refunds (" << beyond_paid << " refused beyond what was paid) and "
            << cancelled << " cancellations; " << down
            << " refunds rounded down and " << up << " up, all taken\n";
  EXPECT_GT(down, 0) << "no refund rounded down: the draw no longer tries the case";
  EXPECT_EQ(testing::rules_broken(primary_->db()), std::vector<std::string>{});
}

// Random copies of c1 and of a table from the two other terminals, through a
// change's entry or a push, stamped far ahead, now, long before or with no
// stamp, with the credit terms drawn too. After each, on the primary: no
// stamp that decides which copy wins lies ahead of its clock; a copy stamped
// anything but long before is taken (the far one weighs as the moment it
// came, later than every stamp held); and every change of c1's credit terms
// has its audit row on the primary's own chain, naming the terminal it came
// from, and a copy that leaves them as they were has none.
TEST_F(ReceivedChanges, CopiesOfACustomerAndATableStampedAnywhereLeaveNoStampAheadAndEveryTermsChangeOnRecord) {
  full_sync::keep_received_audit_writer(audit::received_change_audit_writer(nullptr));
  struct Forget {
    ~Forget() { full_sync::keep_received_audit_writer({}); }
  } forget;
  ASSERT_TRUE(primary_->db()
                  .run([&](db::LockedConnection& c) -> Status {
                    const db::ReceivedWrites shared(*c);
                    auto w = c->execute("INSERT INTO tables (id, table_number, capacity, status, updated_at) VALUES "
                                        "('t-stamps', 'S1', 4, 'available', '2026-12-31T09:00:00+05:30')");
                    if (!w) return err(w.error().text());
                    return {};
                  })
                  .ok());
  const auto ahead = [](const std::string& stamp) {
    const auto at = db::stamp_instant(stamp);
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return !at || *at > now;
  };
  const auto terms = [&] {
    return scalar<std::string>(primary_->db(),
                               "SELECT COALESCE(printf('%.2f', credit_limit), 'default') || '|' || credit_enabled "
                               "FROM customers WHERE id = 'c1'");
  };
  const auto audits = [&](const std::string& from) {
    return scalar<std::int64_t>(primary_->db(),
                                "SELECT COUNT(*) FROM audit_logs WHERE action = 'credit_settings_change' AND "
                                "entity_id = 'c1' AND terminal_id = 'T1' AND user_id IS NULL AND details LIKE "
                                "'customer_id=c1, received_from=" + from + ",%'");
  };
  std::mt19937 draw(2027);
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(draw); };
  std::map<std::string, std::uint64_t> seq{{"T2", bar_->change_log()->head("T2")},
                                           {"T3", terrace_->change_log()->head("T3")}};
  int changes_of_terms = 0;
  for (int i = 0; i < 60; ++i) {
    const std::string sender = pick(2) == 0 ? "T2" : "T3";
    const std::size_t when = pick(4);  // far ahead, now, long before, none
    const std::string stamp = when == 0   ? "2099-06-0" + std::to_string(1 + pick(9)) + "T00:00:00+00:00"
                              : when == 1 ? format_local_rfc3339(std::chrono::system_clock::now())
                              : when == 2 ? "2000-01-01T00:00:00+00:00"
                                          : "";
    const bool taken = when != 2;
    const std::string step = "step " + std::to_string(i) + " from " + sender + " stamped '" + stamp + "'";
    if (pick(3) == 0) {
      const std::string status = pick(2) == 0 ? "reserved" : "available";
      TableStatusChangedEvent e{"t-stamps", "S1", "available", status, std::nullopt};
      if (when != 3) e.updated_at = stamp;
      SyncMessage m = new_sync_message(sender, e);
      m.seq = ++seq[sender];
      ASSERT_EQ(handler_->apply_entry(m, {}).kind, EntryOutcome::Kind::Applied) << step;
      const auto held = scalar<std::string>(primary_->db(), "SELECT status || '|' || updated_at FROM tables WHERE "
                                                            "id = 't-stamps'");
      const auto bar = held.find('|');
      if (taken) {
        EXPECT_EQ(held.substr(0, bar), status) << step;
      }
      EXPECT_FALSE(ahead(held.substr(bar + 1))) << step << ": " << held;
      continue;
    }
    models::Customer c = c1();
    c.name = "Asha " + std::to_string(i);
    c.updated_at = stamp;
    const std::vector<std::optional<double>> limits{std::nullopt, 1000.0, 999999.0, c.credit_limit};
    c.credit_limit = limits[pick(limits.size())];
    c.credit_enabled = pick(2) == 0 ? !c.credit_enabled : c.credit_enabled;
    const std::string before = terms();
    const std::int64_t recorded = audits(sender);
    full_sync::FullSyncBundle b;
    b.terminal_id = sender;
    b.customers.push_back(c);
    if (pick(2) == 0) {
      (void)push(std::move(b));
    } else {
      SyncMessage m =
          new_sync_message(sender, RecordsChangedEvent{{"customers/c1"}, full_sync::serialize_full_sync_bundle(b)});
      m.seq = ++seq[sender];
      ASSERT_EQ(handler_->apply_entry(m, {}).kind, EntryOutcome::Kind::Applied) << step;
    }
    const auto stored = scalar<std::string>(primary_->db(), "SELECT updated_at FROM customers WHERE id = 'c1'");
    EXPECT_FALSE(ahead(stored)) << step << ": " << stored;
    if (taken) {
      EXPECT_EQ(c1().name, c.name) << step;
    }
    const bool changed = terms() != before;
    changes_of_terms += changed ? 1 : 0;
    EXPECT_EQ(audits(sender), recorded + (changed ? 1 : 0)) << step << ": " << before << " -> " << terms();
    if (::testing::Test::HasFailure()) return;
  }
  std::cout << "[ figure   ] " << changes_of_terms << " changes of c1's credit terms, each on record\n";
  EXPECT_GT(changes_of_terms, 5);
}

// Random copies of the floor's tables from the two other terminals, each
// pointing its table at any order the primary holds (open or settled, seated
// at that table, at another or at none), at one not held, or at none, with
// far, near, long past or no stamps, beside dine-in orders the primary and
// the bar each opened at T1 apart. After each, taken or refused, every
// table names an open order seated at it, or none, and one that runs an
// order seated there runs the one seated first.
TEST_F(ReceivedChanges, AfterEachRandomTableCopyEveryTableNamesAnOpenOrderSeatedAtIt) {
  const std::uint64_t bar_before = bar_->change_log()->head("T2");
  for (Till* till : {primary_.get(), bar_.get()}) {
    auto order = till->open_order(R"({"orderType":"dine_in","tableNumber":"T1"})");
    ASSERT_TRUE(order.ok()) << order.error();
    ASSERT_TRUE(till->add_line(order->id, "item-1", 1).ok());
    ASSERT_TRUE(till->send_kot(order->id).ok());
  }
  auto at_t3 = primary_->open_order(R"({"orderType":"dine_in","tableNumber":"T3"})");
  ASSERT_TRUE(at_t3.ok()) << at_t3.error();
  std::map<std::string, std::uint64_t> seq{{"T2", bar_->change_log()->head("T2")},
                                           {"T3", terrace_->change_log()->head("T3")}};
  // The bar's sale at T1 reaches the primary, its table's state with it.
  for (const auto& text : bar_->change_log()->texts_after("T2", bar_before, 10'000)) {
    auto m = deserialize_sync_message(text);
    ASSERT_TRUE(m.ok()) << m.error();
    const EntryOutcome out = handler_->apply_entry(*m, {});
    ASSERT_EQ(out.kind, EntryOutcome::Kind::Applied) << *m->seq << ": " << out.reason;
  }
  const auto held = scalar<std::string>(primary_->db(),
                                        "SELECT group_concat(id, ' ') FROM (SELECT id FROM orders ORDER BY id)");
  std::vector<std::optional<std::string>> orders{std::nullopt, std::string("o-not-held")};
  for (std::size_t at = 0; at < held.size();) {
    const auto next = held.find(' ', at);
    orders.emplace_back(held.substr(at, next - at));
    at = next == std::string::npos ? held.size() : next + 1;
  }
  const std::vector<std::pair<std::string, std::string>> tables{
      {"tbl-1", "T1"}, {"tbl-2", "T2"}, {"tbl-3", "T3"}, {"tbl-4", "T4"}};
  const std::vector<std::string> statuses{"occupied", "occupied", "available", "reserved"};
  const std::string broken =
      "SELECT COALESCE(group_concat(t.table_number || ' runs ' || o.order_number || ' (' || o.status || ' at ' || "
      "COALESCE(o.table_number, 'no table') || ')', '; '), '') FROM tables t JOIN orders o ON o.id = "
      "t.current_order_id WHERE t.status <> 'available' AND (o.status NOT IN ('active', 'held', 'partially_paid') "
      "OR o.table_number IS NOT t.table_number OR (o.order_type = 'dine_in' AND EXISTS (SELECT 1 FROM orders f "
      "WHERE f.table_number = t.table_number AND f.order_type = 'dine_in' AND f.status IN ('active', 'held', "
      "'partially_paid') AND (stamp_instant(f.created_at) < stamp_instant(o.created_at) OR "
      "(stamp_instant(f.created_at) = stamp_instant(o.created_at) AND f.id < o.id)))))";
  ASSERT_EQ(scalar<std::string>(primary_->db(), broken), "") << "the day as it was made";
  std::mt19937 random(161);
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  int taken = 0, refused = 0;
  for (int i = 0; i < 120; ++i) {
    const auto& [table_id, number] = tables[pick(tables.size())];
    const std::string sender = pick(2) == 0 ? "T2" : "T3";
    TableStatusChangedEvent e{table_id, number, "available", statuses[pick(statuses.size())],
                              orders[pick(orders.size())]};
    e.covers = 2;
    switch (pick(4)) {
      case 0: e.updated_at = "2099-01-01T00:00:" + std::string(i % 60 < 10 ? "0" : "") + std::to_string(i % 60) + "+00:00"; break;
      case 1: e.updated_at = format_local_rfc3339(std::chrono::system_clock::now()); break;
      case 2: e.updated_at = "2026-12-30T09:00:00+05:30"; break;
      default: break;  // an earlier release's: the status alone
    }
    SyncMessage m = new_sync_message(sender, e);
    m.seq = ++seq[sender];
    const EntryOutcome out = handler_->apply_entry(m, {});
    (out.kind == EntryOutcome::Kind::Applied ? taken : refused)++;
    ASSERT_EQ(scalar<std::string>(primary_->db(), broken), "")
        << "change " << i << ": " << number << " " << e.new_status << " " << e.order_id.value_or("-") << " from "
        << sender << (out.reason.empty() ? "" : ", " + out.reason);
  }
  EXPECT_GT(taken, 10);
  EXPECT_GT(refused, 10);
}

}  // namespace
}  // namespace tavolyn::sync
