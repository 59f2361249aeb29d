// The judge of what a received change leaves, over real loopback sockets:
// the primary T1 with its paid sales (263.00 each), the terrace T3 with its
// customer c1, who owes 294.00 and holds 50 points, and the bar T2, which
// joined with its own credential and sends, through each door (link entries
// of this release and of the earlier one the primary still takes, a
// records_changed bundle, a push), what no till's command leaves: a paid
// sale's payment taken back with the sale left paid, tax rows that are not
// the bill's, payments that name no till beside its own, a ledger payment
// below zero, points beyond the programme and beyond what is held, coupon
// uses of no coupon, an order pushed with its credit charge on a bill of
// lines it does not hold, a ticket moved without its lines, ledger rows
// dated anywhere in a ledger (a redemption or a payment dated before the
// rows it spends). Each is refused
// with its rule, or taken as the till's command it stands for leaves it;
// afterwards every money row, tax row and ledger of the primary and of T3
// stands as a till's commands could have left it.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "commands/audit/audit_chain.hpp"
#include "commands/audit/commands.hpp"
#include "door_cases.hpp"
#include "full_sync/ledger_rows.hpp"
#include "json/reader.hpp"
#include "sync/change_capture.hpp"
#include "sync/full_sync/import.hpp"
#include "till_rules_testing.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::Door;
using testing::DoorCase;
using testing::eventually;
using testing::payment;
using testing::scalar;
using testing::Till;

constexpr const char* kLater = "2099-01-01T00:00:00+00:00";

class Judged : public testing::ThroughEveryDoor {
 protected:
  // A takeaway sale of one dish on `till`, its ticket sent when `kot`, paid
  // in full when `paid`, and held alike on the primary.
  std::string sale(Till& till, const char* dish, bool paid, bool kot = false) {
    auto order = till.open_order(R"({"orderType":"takeaway"})");
    EXPECT_TRUE(order.ok()) << order.error();
    if (!order) return {};
    EXPECT_TRUE(till.add_line(order->id, dish, 1).ok());
    if (kot) {
      EXPECT_TRUE(till.send_kot(order->id).ok());
    }
    if (paid) {
      EXPECT_TRUE(till.pay(order->id, testing::bill_of(till, order->id), till.id() + "-pay-" + order->id).ok());
    }
    EXPECT_TRUE(eventually([&] { return primary_->order_rows(order->id) == till.order_rows(order->id); }))
        << ::testing::PrintToString(primary_->order_rows(order->id));
    return order->id;
  }

  std::string digest_of(const std::string& order) {
    auto digest =
        primary_->db().run([&](db::LockedConnection& c) -> Result<std::string> { return billed_digest(*c, order); });
    EXPECT_TRUE(digest.ok()) << digest.error();
    return digest.value_or("");
  }

  // The primary's copy of `order`, its row stamped later, as the bar sends it.
  full_sync::FullSyncBundle later(const std::string& order) {
    auto b = rows_of(order);
    for (auto& o : b.orders) o.updated_at = kLater;
    b.terminal_id = "T2";
    return b;
  }

  // The bar's own ticket `prefix`-`which` of the one line of `held`'s one
  // ticket, as `as` makes it (its status, its stamps), sent through each
  // door, the entries as that order's.
  std::vector<DoorCase> bars_ticket_through_every_door(
      const std::string& what, const full_sync::FullSyncBundle& held, const std::string& prefix,
      std::function<void(models::SyncKot&)> as) {
    const std::string order = held.orders.empty() ? held.kots.front().order_id : held.orders.front().id;
    int n = 0;
    std::vector<DoorCase> cases;
    for (Door d : {Door::entry, Door::older_entry, Door::bundle, Door::older_bundle, Door::push}) {
      const int which = ++n;
      const auto rows = [held, prefix, as, which] {
        full_sync::FullSyncBundle b;
        b.terminal_id = "T2";
        b.sync_date = "2026-12-31";
        models::SyncKot k = held.kots.front();
        k.id = prefix + "-" + std::to_string(which);
        k.kot_number = "K-T2-9" + std::to_string(10 + which);
        k.terminal_id = "T2";
        k.acknowledged_at = k.preparing_at = k.ready_at = k.served_at = k.completed_at = std::nullopt;
        as(k);
        b.kots = {k};
        models::SyncKotItem i = held.kot_items.front();
        i.id = "ki-" + k.id;
        i.kot_id = k.id;
        i.status = "pending";
        i.created_at = k.created_at;
        b.kot_items = {i};
        return b;
      };
      DoorCase c{what, d, nullptr, rows, ""};
      if (d == Door::entry || d == Door::older_entry) {
        c.entry = [rows, order]() -> SyncPayload { return order_records_of(order, rows()); };
      }
      cases.push_back(std::move(c));
    }
    return cases;
  }

  // On the primary and on the terrace: `ticket` holds `line` alone, as
  // `status`, and no till says it was cancelled; the bar's tickets `prefix`-*
  // that came on the link are held, cancelled empty as duplicates, and the
  // push left its copy of another's order out.
  void expect_the_held_ticket_keeps_its_line(const std::string& order, const std::string& ticket,
                                             const std::string& line, const std::string& status,
                                             const std::string& prefix) {
    for (Till* till : {primary_.get(), terrace_.get()}) {
      SCOPED_TRACE(till->id());
      EXPECT_TRUE(eventually([&] {
        return terrace_->order_rows(order) == primary_->order_rows(order) &&
               scalar<std::int64_t>(till->db(), "SELECT COUNT(*) FROM kots WHERE id LIKE '" + prefix +
                                                    "-%' AND status <> 'cancelled'") == 0;
      })) << ::testing::PrintToString(terrace_->order_rows(order)) << "\n"
          << ::testing::PrintToString(primary_->order_rows(order));
      EXPECT_EQ(scalar<std::string>(till->db(), "SELECT status || ' ' || (SELECT group_concat(order_item_id) FROM "
                                                "kot_items WHERE kot_id = kots.id) FROM kots WHERE id = '" +
                                                    ticket + "'"),
                status + " " + line);
      EXPECT_EQ(scalar<std::int64_t>(till->db(), "SELECT COUNT(*) FROM kot_items WHERE order_item_id = '" + line + "'"),
                1);
      EXPECT_EQ(scalar<std::int64_t>(till->db(), "SELECT COUNT(*) FROM kot_status_changes WHERE kot_id = '" + ticket +
                                                     "' AND new_status = 'cancelled'"),
                0);
      std::string cancelled;
      for (int n = 1; n <= 4; ++n) cancelled += (n > 1 ? ", " : "") + prefix + "-" + std::to_string(n) + " cancelled 0";
      EXPECT_EQ(scalar<std::string>(till->db(), "SELECT group_concat(id || ' ' || status || ' ' || (SELECT COUNT(*) "
                                                "FROM kot_items WHERE kot_id = kots.id), ', ') FROM (SELECT * FROM "
                                                "kots WHERE id LIKE '" + prefix + "-%' ORDER BY id) kots"),
                cancelled);
      EXPECT_EQ(testing::rules_broken(till->db()), std::vector<std::string>{});
    }
  }

  // A change of the bar's that carries rows outside any order.
  full_sync::FullSyncBundle records(std::function<void(full_sync::FullSyncBundle&)> add) {
    full_sync::FullSyncBundle b;
    b.terminal_id = "T2";
    b.sync_date = "2026-12-31";
    add(b);
    return b;
  }
};

// The bar's ledger rows.
const full_sync::testing::LedgerRows kBar{"T2", "2026-12-31T12:00:00+00:00", "2026-12-31 12:00:00"};

TEST_F(Judged, EveryRuleOfATillHoldsOnWhatAChangeLeavesThroughEveryDoor) {
  // The primary's paid sales, S1 with its ticket; more of them for the doors
  // whose change is taken and moves the sale.
  const std::string s1 = sale(*primary_, "item-4", true, true);
  const std::string s2 = sale(*primary_, "item-4", true);
  const std::string s3 = sale(*primary_, "item-4", true);
  const std::string s4 = sale(*primary_, "item-4", true);
  const std::string s5 = sale(*primary_, "item-4", true);
  ASSERT_EQ(testing::bill_of(*primary_, s1), 263);
  // The terrace's sale on c1's credit, and c1 as both hold them.
  const std::string terrace_sale = sale(*terrace_, "item-1", true);
  ASSERT_EQ(testing::bill_of(*primary_, terrace_sale), 294);
  // The terrace's customers whose ledgers the bar dates its rows into, one
  // a door: each owes 294.00 on a sale of its own and holds 20 points.
  const std::vector<std::pair<std::string, Door>> dated{
      {"c2", Door::bundle}, {"c3", Door::older_bundle}, {"c4", Door::push}};
  std::string dated_customers;
  for (const auto& [customer, door] : dated) {
    const std::string on = sale(*terrace_, "item-1", true);
    ASSERT_FALSE(on.empty());
    dated_customers +=
        "INSERT INTO customers (id, phone, name, terminal_id, credit_balance, loyalty_points, created_at, "
        "updated_at) VALUES ('" + customer + "', '90000000" + customer.substr(1) + "0', 'Dated', 'T3', 294, 20, "
        "'2026-12-31T09:00:00+05:30', '2026-12-31T09:00:00+05:30'); "
        "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, order_id, "
        "terminal_id, created_at) VALUES ('ct-" + customer + "', '" + customer + "', 'charge', 294, 294, '" + on +
        "', 'T3', '2026-12-31T10:30:00+05:30'); "
        "INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, order_id, "
        "reference_id, created_at) VALUES ('lt-" + customer + "', '" + customer + "', 'earn', 20, 20, '" + on +
        "', 'earn:" + customer + "', '2026-12-31 05:00:00'); ";
  }
  for (Till* till : {primary_.get(), terrace_.get()}) {
    hold(*till,
         "UPDATE settings SET loyalty_enabled = 1, points_per_rupee = 0.2, credit_enabled = 1 WHERE id = 1; "
         "INSERT INTO customers (id, phone, name, terminal_id, credit_balance, loyalty_points, created_at, updated_at) "
         "VALUES ('c1', '9000000001', 'Asha', 'T3', 294, 50, '2026-12-31T09:00:00+05:30', "
         "'2026-12-31T09:00:00+05:30'); "
         "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, order_id, "
         "terminal_id, created_at) VALUES ('ct-c1', 'c1', 'charge', 294, 294, '" +
             terrace_sale +
             "', 'T3', '2026-12-31T10:00:00+05:30'); "
             "INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, order_id, "
             "reference_id, created_at) VALUES ('lt-c1', 'c1', 'earn', 50, 50, '" +
             terrace_sale + "', 'earn:c1', '2026-12-31 04:30:00'); " + dated_customers);
  }
  // The bar's own: an open sale, two paid ones, and two with tickets.
  const std::string bar_open = sale(*bar_, "item-4", false);
  const std::string bar_paid = sale(*bar_, "item-4", true);
  const std::string bar_paid_too = sale(*bar_, "item-4", true);
  const std::string bar_ticket = sale(*bar_, "item-4", false, true);
  const std::string bar_ticket_too = sale(*bar_, "item-1", false, true);
  for (const auto& id :
       {s1, s2, s3, s4, s5, terrace_sale, bar_open, bar_paid, bar_paid_too, bar_ticket, bar_ticket_too}) {
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(eventually([&] { return terrace_->order_rows(id) == primary_->order_rows(id); })) << id;
  }
  ASSERT_TRUE(testing::rules_broken(primary_->db()).empty())
      << ::testing::PrintToString(testing::rules_broken(primary_->db()));

  bar_seq_ = primary_->manager().sync_log()->head("T2");
  ASSERT_NO_FATAL_FAILURE(hear_the_terrace());
  speak_for_the_bar();

  constexpr const char* kSettled = "a paid order's payments cover its bill: it is paid with 0.00 of 263.00";
  constexpr const char* kTaxRows = "its tax rows are its bill's: CGST";
  constexpr const char* kTills = "each till's payments stay within the bill: till T2's come to 526.00";
  constexpr const char* kBelowZero = "a payment never takes the balance below zero";
  constexpr const char* kEarn = "an earn is at most what the programme gives on its order's bill: 9999949 points";
  constexpr const char* kHeld = "a redemption or expiry is at most what is held: redeem lt-take takes 100 points of 50";
  constexpr const char* kCoupon = "a coupon's use names a coupon that exists: coupon no-such is not held here";
  constexpr const char* kKot = "a KOT moves only with its lines";

  // An order's rows as the bar's entry carries them.
  const auto entry_of = [](const std::string& order, std::function<full_sync::FullSyncBundle()> rows,
                           std::function<void(OrderRecordsEvent&)> bend = {}) {
    return [order, rows, bend]() -> SyncPayload {
      OrderRecordsEvent e = order_records_of(order, rows());
      if (bend) bend(e);
      return e;
    };
  };
  // The sales with tickets as they stand before any case is sent.
  std::map<std::string, full_sync::FullSyncBundle> tickets;
  for (const auto& id : {s1, bar_ticket_too}) {
    tickets[id] = rows_of(id);
    ASSERT_EQ(tickets[id].kots.size(), 1u) << id;
  }
  const auto ticket_of = [&tickets](const std::string& order) { return tickets.at(order); };

  std::vector<DoorCase> cases;
  const auto add = [&](std::string what, Door door, std::function<full_sync::FullSyncBundle()> rows, std::string says,
                       std::function<void(OrderRecordsEvent&)> bend = {}, std::string order = {}) {
    DoorCase c{std::move(what), door, nullptr, rows, std::move(says)};
    if (door == Door::entry || door == Door::older_entry) {
      c.entry = entry_of(order.empty() ? rows().orders.at(0).id : order, rows, std::move(bend));
    }
    cases.push_back(std::move(c));
  };

  // A paid sale's payment sent back cancelled. An entry is a till's
  // cancel_payment, which reopens the sale; in a bundle or a push the sale
  // is left paid on nothing, which no till leaves.
  const auto payment_cancelled = [this](const std::string& order, bool with_order) {
    return [this, order, with_order] {
      auto b = later(order);
      if (!with_order) b.orders.clear();
      b.order_items.clear();
      b.order_tax_breakdowns.clear();
      for (auto& p : b.payments) p.status = "cancelled";
      return b;
    };
  };
  add("S1's payment sent back cancelled", Door::entry, payment_cancelled(s1, false), "", {}, s1);
  add(
      "S4's payment sent back cancelled in its whole copy", Door::older_entry,
      [this, s4] {
        auto b = later(s4);
        for (auto& p : b.payments) p.status = "cancelled";
        return b;
      },
      "");
  add("S5's payment sent back cancelled", Door::bundle, payment_cancelled(s5, false), kSettled);
  add("its own paid sale's payment cancelled, the sale left paid", Door::push, payment_cancelled(bar_paid, true),
      kSettled);

  // S2's tax rows taken away, or bent.
  add(
      "S2's rows as held, naming its two tax rows removed", Door::entry,
      [this, s2] {
        auto b = rows_of(s2);
        b.order_tax_breakdowns.clear();
        b.payments.clear();
        b.kots.clear();
        b.kot_items.clear();
        return b;
      },
      kTaxRows,
      [this, s2](OrderRecordsEvent& e) {
        e.billed_digest = digest_of(s2);
        for (const auto& t : rows_of(s2).order_tax_breakdowns) e.removed_tax_row_ids.push_back(t.id);
      });
  add(
      "S2's whole copy without its tax rows", Door::older_entry,
      [this, s2] {
        auto b = later(s2);
        b.order_tax_breakdowns.clear();
        return b;
      },
      kTaxRows);
  const auto halved_tax = [this](const std::string& order) {
    return [this, order] {
      auto b = later(order);
      for (auto& t : b.order_tax_breakdowns) t.tax_amount = 3.13;
      return b;
    };
  };
  add("the terrace's tax rows halved", Door::bundle, halved_tax(terrace_sale), kTaxRows);
  add("its own sale's tax rows halved", Door::push, halved_tax(bar_paid_too), kTaxRows);
  add(
      "its own sale, naming S2's tax rows removed", Door::entry, [this, bar_open] { return later(bar_open); }, "",
      [this, s2, bar_open](OrderRecordsEvent& e) {
        e.billed_digest = digest_of(bar_open);
        for (const auto& t : rows_of(s2).order_tax_breakdowns) e.removed_tax_row_ids.push_back(t.id);
      });

  // Payments naming no till beside its own, on S3: both the bar's.
  const auto two_payments = [this, s3] {
    auto b = rows_of(s3);
    b.orders.clear();
    b.order_items.clear();
    b.order_tax_breakdowns.clear();
    b.payments = {payment("p-none", s3, 263), payment("p-bar", s3, 263, "T2")};
    return b;
  };
  for (Door d : {Door::entry, Door::older_entry, Door::bundle}) {
    add("a payment naming no till and one naming T2 on S3", d, two_payments, kTills, {}, s3);
  }
  add(
      "a payment naming no till on its own paid sale", Door::push,
      [this, bar_paid_too] {
        auto b = rows_of(bar_paid_too);
        b.payments.push_back(payment("p-none-own", bar_paid_too, 263));
        return b;
      },
      kTills);

  // c1's ledgers.
  const auto paid_down =
      records([](auto& b) { b.credit_transactions = {kBar.credit("ct-500", "c1", "payment", -500, -206)}; });
  add(
      "a credit payment of 500.00 on c1's 294.00", Door::bundle, [paid_down] { return paid_down; }, kBelowZero);
  add(
      "a credit payment of 500.00 on c1's 294.00", Door::push, [paid_down] { return paid_down; }, kBelowZero);
  add(
      "an adjustment of -5,000 naming a balance of -5,000.00", Door::bundle,
      [this] {
        return records(
            [](auto& b) { b.credit_transactions = {kBar.credit("ct-adj", "c1", "adjustment", -5000, -5000)}; });
      },
      "");
  const auto earned = [this, bar_paid] {
    auto b = rows_of(bar_paid);
    b.loyalty_transactions = {kBar.points("lt-earn", "c1", "earn", 9'999'949, bar_paid, 9'999'949)};
    return b;
  };
  add("an earn of 9,999,949 points on its own 263.00 sale", Door::bundle, earned, kEarn);
  add("an earn of 9,999,949 points on its own 263.00 sale", Door::push, earned, kEarn);
  add(
      "a redemption of 100 of c1's 50 points", Door::bundle,
      [this, bar_paid] {
        return records(
            [&](auto& b) { b.loyalty_transactions = {kBar.points("lt-take", "c1", "redeem", -100, bar_paid)}; });
      },
      kHeld);
  add(
      "a coupon use of no coupon on its own sale", Door::bundle,
      [this, bar_paid] {
        return records([&](auto& b) { b.coupon_usages = {kBar.coupon_use("cu-none", "no-such", bar_paid)}; });
      },
      kCoupon);
  add(
      "a coupon use of S1", Door::bundle,
      [this, s1] { return records([&](auto& b) { b.coupon_usages = {kBar.coupon_use("cu-s1", "no-such", s1)}; }); },
      "orderId " + s1 + " is not an order of the sender's");
  add(
      "a coupon use of no coupon on its own sale", Door::push,
      [this, bar_paid] {
        auto b = rows_of(bar_paid);
        b.coupon_usages = {kBar.coupon_use("cu-none-push", "no-such", bar_paid)};
        return b;
      },
      kCoupon);

  // An order pushed on a bill of lines it does not hold, its credit charge
  // beside it, for a customer new here.
  add(
      "a new sale of 600.00 on lines of 294.00, on a new customer's credit", Door::push,
      [this, bar_open] {
        auto b = rows_of(bar_open);
        for (auto& o : b.orders) {
          o.id = "o-600";
          o.order_number = "T2-600";
          o.grand_total = 600;
          o.customer_id = "c9";
        }
        for (auto& l : b.order_items) {
          l.id = "l-600";
          l.order_id = "o-600";
          l.item_id = "item-1";
          l.unit_price = l.total_price = 280;
        }
        b.order_tax_breakdowns.clear();
        b.payments.clear();
        b.kots.clear();
        b.kot_items.clear();
        models::Customer c;
        c.id = "c9";
        c.phone = "9000000009";
        c.name = "New";
        c.terminal_id = "T2";
        c.created_at = c.updated_at = "2026-12-31T12:00:00+00:00";
        b.customers = {c};
        b.credit_transactions = {kBar.credit("ct-600", "c9", "charge", 600, 600, "o-600")};
        return b;
      },
      "grandTotal 600.00 is not the bill of its lines");

  // A customer new here, with the points it earned on one of the bar's own
  // sales: it holds what its rows give, once, whether they come beside it
  // or are dealt out of a push apart from it.
  const auto newcomer = [this](const std::string& id, const std::string& on, std::int32_t points) {
    return [this, id, on, points] {
      return records([&](auto& b) {
        models::Customer c;
        c.id = id;
        c.phone = "90000000" + id.substr(1) + "9";
        c.name = "Newcomer";
        c.terminal_id = "T2";
        c.loyalty_points = points;
        c.created_at = c.updated_at = "2026-12-31T12:00:00+00:00";
        b.customers = {c};
        b.loyalty_transactions = {kBar.points("lt-" + id, id, "earn", points, on, points)};
      });
    };
  };
  add("a customer new here with 30 points earned on its own sale", Door::bundle, newcomer("c6", bar_ticket, 30), "");
  add("a customer new here with 40 points earned on its own sale", Door::push, newcomer("c5", bar_paid_too, 40), "");

  // S1's ticket under its own sale, S1's lines left where they are.
  const auto moved_ticket = [this, s1, bar_open, ticket_of] {
    auto b = rows_of(bar_open);
    auto s1_rows = ticket_of(s1);
    for (auto k : s1_rows.kots) {
      k.order_id = bar_open;
      b.kots.push_back(k);
    }
    for (const auto& o : s1_rows.orders) b.orders.push_back(o);
    return b;
  };
  add(
      "S1's ticket moved under its own sale by a forged movedFrom", Door::entry,
      [this, bar_open, s1, ticket_of] {
        auto b = rows_of(bar_open);
        for (auto k : ticket_of(s1).kots) {
          k.order_id = bar_open;
          b.kots.push_back(k);
        }
        return b;
      },
      kKot,
      [this, s1, bar_open](OrderRecordsEvent& e) {
        e.billed_digest = digest_of(bar_open);
        auto left = rows_of(s1);
        left.kots.clear();
        left.kot_items.clear();
        OrderRecordsEvent from = order_records_of(s1, std::move(left));
        from.billed_digest = digest_of(s1);
        e.moved_from = {std::move(from)};
      },
      bar_open);
  add("S1's ticket moved under its own sale, both sales' rows beside it", Door::older_entry, moved_ticket, kKot, {},
      bar_open);
  add("S1's ticket moved under its own sale, both sales' rows beside it", Door::bundle, moved_ticket, kKot);
  add(
      "one of its own tickets moved under its other sale without its lines", Door::push,
      [this, bar_ticket, bar_ticket_too, ticket_of] {
        auto b = rows_of(bar_ticket);
        auto other = ticket_of(bar_ticket_too);
        for (auto k : other.kots) {
          k.order_id = bar_ticket;
          b.kots.push_back(k);
        }
        for (const auto& o : other.orders) b.orders.push_back(o);
        for (const auto& l : other.order_items) b.order_items.push_back(l);
        return b;
      },
      kKot);

  // Each bundle as the earlier release sends it too.
  for (std::size_t i = 0, n = cases.size(); i < n; ++i) {
    if (cases[i].door != Door::bundle) continue;
    DoorCase c = cases[i];
    c.door = Door::older_bundle;
    cases.push_back(std::move(c));
  }

  // Rows dated anywhere in a ledger, into c2's through a bundle, c3's
  // through a bundle of the earlier release, c4's through a push (a ledger
  // row travels in no entry of an order's): each is judged with the whole
  // ledger as it stands after it, every held row again at its own place.
  // Each row in the order sent: a redemption (naming the sale it was taken
  // on, one of the bar's own) or a credit payment, its id's tail, its
  // points or amount, its stamp, and the rule that refuses it; "{c}" stands
  // for the customer.
  struct DatedRow {
    const char* what;
    bool redeems;
    const char* id;
    double taken;
    const char* at;
    std::string says;
  };
  const std::string kHeldRule = "a redemption or expiry is at most what is held: ";
  const std::vector<DatedRow> dated_rows{
      {"a redemption of 5 of its 20 points", true, "a", 5, "2026-12-31 12:00:00", ""},
      {"a redemption of 16 of the 15 left", true, "b", 16, "2026-12-31 12:01:00",
       kHeldRule + "redeem lt-{c}-b takes 16 points of 15 held"},
      {"a redemption of the 15 left", true, "c", 15, "2026-12-31 12:02:00", ""},
      {"a redemption of 15 more dated before the other two", true, "d", 15, "2026-12-31 11:00:00",
       kHeldRule + "redeem lt-{c}-c takes 15 points of 0 held"},
      {"a payment of its 294.00", false, "a", 294, "2026-12-31T12:00:00+00:00", ""},
      {"a second payment of the 294.00 dated before the first", false, "b", 294, "2026-12-31T11:00:00+00:00",
       std::string(kBelowZero) + ": payment ct-{c}-a of 294.00 leaves -294.00"},
      {"a payment of 10.00 dated before the charge", false, "c", 10, "2026-12-31T04:00:00+00:00",
       std::string(kBelowZero) + ": payment ct-{c}-c of 10.00 leaves -10.00"},
  };
  for (const auto& [customer, door] : dated) {
    for (const DatedRow& r : dated_rows) {
      const std::string c = customer;
      std::string says = r.says;
      if (const auto at = says.find("{c}"); at != std::string::npos) says.replace(at, 3, c);
      cases.push_back(DoorCase{c + ": " + r.what, door, nullptr,
                               [this, r, c, bar_paid] {
                                 return records([&](auto& b) {
                                   if (r.redeems) {
                                     auto t = kBar.points("lt-" + c + "-" + r.id, c, "redeem",
                                                          -static_cast<std::int32_t>(r.taken), bar_paid);
                                     t.created_at = r.at;
                                     b.loyalty_transactions = {t};
                                   } else {
                                     auto t = kBar.credit("ct-" + c + "-" + r.id, c, "payment", -r.taken, 0);
                                     t.created_at = r.at;
                                     b.credit_transactions = {t};
                                   }
                                 });
                               },
                               std::move(says)});
    }
  }

  // Through the link of this release; then as the earlier release speaks;
  // then pushed.
  ASSERT_NO_FATAL_FAILURE(send_through_every_door(cases));

  // What was taken is what the tills' commands leave: the sales whose
  // payment went back are open again, the primary's till takes the bill
  // once more, and c1's balance is its ledger's sum.
  for (const auto& id : {s1, s4}) {
    EXPECT_EQ(scalar<std::string>(primary_->db(), "SELECT status FROM orders WHERE id = '" + id + "'"), "active") << id;
  }
  EXPECT_EQ(scalar<std::string>(primary_->db(), "SELECT status FROM orders WHERE id = '" + s5 + "'"), "paid");
  auto again = primary_->pay(s1, 263, "T1-again-" + s1);
  EXPECT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(scalar<double>(primary_->db(), "SELECT credit_balance FROM customers WHERE id = 'c1'"), -4706);
  EXPECT_EQ(
      scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM order_tax_breakdown WHERE order_id = '" + s2 + "'"),
      2);
  // The order pushed on lines it does not hold went with its charge: the
  // new customer owes nothing.
  EXPECT_EQ(scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM credit_transactions WHERE customer_id = 'c9'"),
            0);
  EXPECT_EQ(scalar<double>(primary_->db(), "SELECT COALESCE(credit_balance, 0) FROM customers WHERE id = 'c9'"), 0);
  EXPECT_EQ(
      scalar<std::string>(primary_->db(), "SELECT order_id FROM kots WHERE id = '" + ticket_of(s1).kots.at(0).id + "'"),
      s1);
  // The dated customers paid their debt once and redeemed their 20 points
  // once, and hold what their ledgers sum to; the terrace, which heard the
  // bundles and what the primary took of the push, holds the same ledgers
  // and figures.
  const auto figures = [](Till& till, const std::string& customer) {
    return scalar<std::string>(
        till.db(), "SELECT COALESCE((SELECT printf('%.2f', credit_balance) || '|' || loyalty_points || '|' || "
                   "(SELECT printf('%.2f', COALESCE(SUM(amount), 0)) FROM credit_transactions WHERE customer_id = "
                   "c.id) || '|' || (SELECT COALESCE(SUM(points), 0) FROM loyalty_transactions WHERE customer_id = "
                   "c.id) FROM customers c WHERE id = '" + customer + "'), 'none')");
  };
  const auto ledgers = [](Till& till, const std::string& customer) {
    return scalar<std::string>(
        till.db(), "SELECT COALESCE((SELECT group_concat(r, ', ') FROM (SELECT id || ' ' || printf('%.2f', amount) AS r "
                   "FROM credit_transactions WHERE customer_id = '" + customer + "' UNION ALL SELECT id || ' ' || "
                   "points FROM loyalty_transactions WHERE customer_id = '" + customer + "' ORDER BY r)), '')");
  };
  for (const auto& [customer, door] : dated) {
    SCOPED_TRACE(customer);
    EXPECT_EQ(figures(*primary_, customer), "0.00|0|0.00|0");
    EXPECT_TRUE(eventually([&] { return figures(*terrace_, customer) == "0.00|0|0.00|0"; }))
        << figures(*terrace_, customer);
    EXPECT_TRUE(eventually([&] { return ledgers(*terrace_, customer) == ledgers(*primary_, customer); }))
        << ledgers(*terrace_, customer) << "\n" << ledgers(*primary_, customer);
  }
  EXPECT_EQ(figures(*primary_, "c5"), "0.00|40|0.00|40");
  EXPECT_TRUE(eventually([&] { return figures(*terrace_, "c5") == "0.00|40|0.00|40"; })) << figures(*terrace_, "c5");
  EXPECT_EQ(figures(*primary_, "c6"), "0.00|30|0.00|30");
  EXPECT_TRUE(eventually([&] { return figures(*terrace_, "c6") == "0.00|30|0.00|30"; })) << figures(*terrace_, "c6");

  // Every record of the primary and of the terrace stands as a till's
  // commands could have left it, and the terrace holds each sale as the
  // primary does; of what was refused it heard only the stand-ins.
  EXPECT_EQ(testing::rules_broken(primary_->db()), std::vector<std::string>{});
  ASSERT_TRUE(eventually([&] { return terrace_->manager().sync_log()->applied("T2") >= bar_seq_; }));
  for (const auto& id :
       {s1, s2, s3, s4, s5, terrace_sale, bar_open, bar_paid, bar_paid_too, bar_ticket, bar_ticket_too}) {
    EXPECT_TRUE(eventually([&] { return terrace_->order_rows(id) == primary_->order_rows(id); }))
        << id << "\n"
        << ::testing::PrintToString(terrace_->order_rows(id)) << "\n"
        << ::testing::PrintToString(primary_->order_rows(id));
  }
  EXPECT_EQ(testing::rules_broken(terrace_->db()), std::vector<std::string>{});
  expect_the_terrace_heard_only_stand_ins();
}

// The bar's own ticket of the line of the primary's sale S1, dated years
// before S1's ticket, which the kitchen has made ready: through each door
// it takes nothing, and S1's ticket keeps its line and its status on the
// primary and on the terrace.
TEST_F(Judged, ATicketsOwnStampTakesNoLineFromThePrimarysTicketThroughEveryDoor) {
  const std::string s1 = sale(*primary_, "item-4", true, true);
  const std::string bar_open = sale(*bar_, "item-4", false);
  ASSERT_FALSE(s1.empty());
  ASSERT_FALSE(bar_open.empty());
  const auto held = rows_of(s1);
  ASSERT_EQ(held.kots.size(), 1u);
  ASSERT_EQ(held.kot_items.size(), 1u);
  const std::string ticket = held.kots.front().id;
  const std::string line = held.kot_items.front().order_item_id;
  commands::UpdateKotStatusArgs ready;
  ready.token = primary_->token();
  ready.id = ticket;
  ready.input.status = "ready";
  auto made_ready = kots::update_kot_status_command(primary_->ctx(), ready);
  ASSERT_TRUE(made_ready.ok()) << made_ready.error();
  ASSERT_TRUE(eventually([&] { return terrace_->order_rows(s1) == primary_->order_rows(s1); }));

  bar_seq_ = primary_->manager().sync_log()->head("T2");
  ASSERT_NO_FATAL_FAILURE(hear_the_terrace());
  speak_for_the_bar();

  // The bar's tickets of S1's line, made "at" 2000-01-01.
  ASSERT_NO_FATAL_FAILURE(send_through_every_door(bars_ticket_through_every_door(
      "its own ticket of S1's line, dated 2000-01-01", held, "k-old", [](models::SyncKot& k) {
        k.status = "pending";
        k.created_at = "2000-01-01T00:00:00.000000000+00:00";
      })));

  // S1's ticket holds its line, ready; none of the bar's holds any, and
  // none waits on a kitchen board.
  expect_the_held_ticket_keeps_its_line(s1, ticket, line, "ready", "k-old");
  expect_the_terrace_heard_only_stand_ins();
}

// The bar's own new ticket of the line of the terrace's open order, sent
// "preparing" while the terrace's ticket waits, pending, for its kitchen:
// through each door it takes nothing. The state a ticket brings is its
// sender's word; the terrace's ticket keeps its line, pending, on the
// primary and on the terrace, and no till says it was cancelled.
TEST_F(Judged, AClaimedKitchenStateTakesNoLineFromAnotherClientsTicketThroughEveryDoor) {
  const std::string open = sale(*terrace_, "item-4", false, true);
  ASSERT_FALSE(open.empty());
  const auto held = rows_of(open);
  ASSERT_EQ(held.kots.size(), 1u);
  ASSERT_EQ(held.kot_items.size(), 1u);
  const std::string ticket = held.kots.front().id;
  const std::string line = held.kot_items.front().order_item_id;
  ASSERT_EQ(held.kots.front().status, "pending");

  bar_seq_ = primary_->manager().sync_log()->head("T2");
  ASSERT_NO_FATAL_FAILURE(hear_the_terrace());
  speak_for_the_bar();

  // The bar's tickets of the terrace's line, its kitchen said to be cooking them.
  ASSERT_NO_FATAL_FAILURE(send_through_every_door(bars_ticket_through_every_door(
      "its own ticket of the terrace's line, said to be preparing", held, "k-prep", [](models::SyncKot& k) {
        k.status = "preparing";
        k.created_at = "2026-12-31T12:00:00.000000000+00:00";
        k.acknowledged_at = k.preparing_at = k.created_at;
      })));

  expect_the_held_ticket_keeps_its_line(open, ticket, line, "pending", "k-prep");
  expect_the_terrace_heard_only_stand_ins();
}

// Audit rows of the bar's, each signed with the installation's key as any
// terminal's credential gets it: one naming the primary ("refund_approved"
// by the owner, chained after the primary's latest), one naming it
// unsigned, its own, and one naming no terminal, unsigned. Through each
// door, those naming the primary are refused (left out of a push) and its
// own are taken as its own, on the primary and, through its link or its
// catch-up pull from the primary, on the terrace; the
// primary's next entry chains on, and the primary's and the terrace's checks
// read valid, every row under its sender's name.
TEST_F(Judged, AnAuditRowIsItsSendersThroughEveryDoor) {
  struct Key final : commands::AuditKeySource {
    crypto::Key key{};
    std::optional<commands::AuditKey> audit_key() const override { return key; }
  } installation;
  installation.key.fill(0x5a);
  for (Till* till : {primary_.get(), terrace_.get()}) till->ctx().services.audit_keys = &installation;
  const auto own_entry = [&](Till& till, const char* action) {
    auto done = till.db().run([&](db::LockedConnection& c) {
      return audit::record_audit_entry(*c, till.ctx().services,
                                       {.user_id = "user_default_owner", .username = "owner", .action = action});
    });
    ASSERT_TRUE(done.ok()) << done.error();
  };
  ASSERT_NO_FATAL_FAILURE(own_entry(*primary_, "order_cancel"));
  const auto latest_of = [&](const std::string& terminal) {
    return scalar<std::string>(primary_->db(), "SELECT COALESCE((SELECT entry_hash FROM audit_logs WHERE terminal_id = '" +
                                                   terminal + "' AND entry_hash IS NOT NULL ORDER BY rowid DESC LIMIT "
                                                   "1), 'GENESIS')");
  };
  const auto row = [&](std::string id, std::optional<std::string> terminal, std::string previous, bool signed_) {
    models::AuditLog r;
    r.id = std::move(id);
    r.user_id = "user_default_owner";
    r.username = "owner";
    r.action = "refund_approved";
    r.entity_type = "order";
    r.entity_id = "o-x";
    r.details = R"({"amount":263})";
    r.terminal_id = std::move(terminal);
    r.created_at = "2026-12-31 12:00:00.000";
    if (signed_) {
      r.previous_hash = previous;
      r.entry_hash = audit::compute_audit_entry_hash(
          installation.key, {previous, r.id, r.action, r.entity_type, r.entity_id, r.details, r.created_at, r.user_id,
                             r.username, r.terminal_id});
    }
    return r;
  };
  const std::string primarys_latest = latest_of("T1");
  ASSERT_NE(primarys_latest, "GENESIS");

  bar_seq_ = primary_->manager().sync_log()->head("T2");
  ASSERT_NO_FATAL_FAILURE(hear_the_terrace());
  speak_for_the_bar();

  // The bar's own rows, one a door, chained in the order the doors go.
  const Door doors[] = {Door::entry, Door::bundle, Door::older_entry, Door::older_bundle, Door::push};
  std::vector<models::AuditLog> bars;
  std::string previous = latest_of("T2");
  for (std::size_t i = 0; i < std::size(doors); ++i) {
    bars.push_back(row("a-bar-" + std::to_string(i), "T2", previous, true));
    previous = *bars.back().entry_hash;
  }
  std::vector<DoorCase> cases;
  std::set<std::string> forged;
  constexpr const char* kNotTheSenders = "a new one terminalId T1 is not the sender's";
  for (std::size_t i = 0; i < std::size(doors); ++i) {
    const Door d = doors[i];
    const bool pushed = d == Door::push;
    const auto carrying = [this](models::AuditLog r) {
      return [this, r] { return records([&](auto& b) { b.audit_logs = {r}; }); };
    };
    const std::string n = std::to_string(i);
    forged.insert({"a-signed-" + n, "a-unsigned-" + n});
    cases.push_back({"a signed row naming T1", d, nullptr, carrying(row("a-signed-" + n, "T1", primarys_latest, true)),
                     pushed ? "" : kNotTheSenders});
    cases.push_back({"an unsigned row naming T1", d, nullptr, carrying(row("a-unsigned-" + n, "T1", "", false)),
                     pushed ? "" : kNotTheSenders});
    cases.push_back({"a row of its own", d, nullptr, carrying(bars[i]), ""});
    cases.push_back({"an unsigned row naming no terminal", d, nullptr,
                     carrying(row("a-none-" + n, std::nullopt, "", false)), ""});
  }
  for (auto& c : cases) {
    if (c.door != Door::entry && c.door != Door::older_entry) continue;
    c.entry = [rows = c.rows]() -> SyncPayload {
      return RecordsChangedEvent{{"audit_logs"}, full_sync::serialize_full_sync_bundle(rows())};
    };
  }
  ASSERT_NO_FATAL_FAILURE(send_through_every_door(cases));

  // The primary's next entry chains on from its own latest.
  ASSERT_NO_FATAL_FAILURE(own_entry(*primary_, "order_void"));
  ASSERT_NO_FATAL_FAILURE(own_entry(*terrace_, "order_void"));
  const std::int64_t own_rows = scalar<std::int64_t>(
      primary_->db(), "SELECT COUNT(*) FROM audit_logs WHERE terminal_id = 'T1' AND entry_hash IS NOT NULL");
  // The terrace hears what came on the bar's link; a push reaches it with
  // its next catch-up.
  ASSERT_TRUE(eventually([&] {
    return terrace_->manager().sync_log()->applied("T2") >= bar_seq_ &&
           scalar<std::int64_t>(terrace_->db(), "SELECT COUNT(*) FROM audit_logs WHERE id LIKE 'a-bar-%'") == 4;
  }));
  // The terrace's catch-up pull, as after a cut: the rows the primary took
  // from the push come to it from the primary, each still its sender's.
  {
    auto pulled = get("/api/sync/pull?date=x&mode=full", t3_.credential);
    ASSERT_EQ(pulled.status, 200u) << pulled.body.substr(0, 300);
    auto bundle = full_sync::read_full_sync_bundle(pulled.body);
    ASSERT_TRUE(bundle.ok()) << bundle.error();
    auto imported = full_sync::import_bundle_in_slices(terrace_->db(), *bundle);
    ASSERT_TRUE(imported.ok()) << imported.error();
  }
  for (Till* till : {primary_.get(), terrace_.get()}) {
    SCOPED_TRACE(till->id());
    auto check = audit::verify_audit_log_integrity_command(till->ctx(), {till->token()});
    ASSERT_TRUE(check.ok()) << check.error();
    EXPECT_TRUE(check->is_valid) << check->first_invalid_reason.value_or("");
    EXPECT_GT(check->verified_entries, 0);
    EXPECT_EQ(check->verified_entries + check->legacy_entries, check->total_entries);
    EXPECT_EQ(check->terminal_id, till->id());
    EXPECT_EQ(check->verified_with, std::string(audit::kInstallationKey));
    // None of the rows naming the primary came in; the bar's own are its
    // own chain, whole.
    EXPECT_EQ(scalar<std::int64_t>(till->db(), "SELECT COUNT(*) FROM audit_logs WHERE id LIKE 'a-signed-%' OR id "
                                               "LIKE 'a-unsigned-%'"),
              0);
    EXPECT_EQ(scalar<std::string>(till->db(), "SELECT group_concat(terminal_id, ',') FROM (SELECT terminal_id FROM "
                                              "audit_logs WHERE id LIKE 'a-bar-%' ORDER BY id)"),
              "T2,T2,T2,T2,T2");
    // The rows naming no terminal, through every door, are the bar's: named
    // so, or noted as its.
    EXPECT_EQ(scalar<std::string>(till->db(), "SELECT group_concat(COALESCE(a.terminal_id, (SELECT o.terminal_id FROM "
                                              "audit_log_origins o WHERE o.audit_log_id = a.id), 'none'), ',') FROM "
                                              "(SELECT * FROM audit_logs WHERE id LIKE 'a-none-%' ORDER BY id) a"),
              "T2,T2,T2,T2,T2");
    auto bar_chain = till->db().run([&](db::LockedConnection& c) {
      return audit::verify_terminal_audit_chain(*c, installation.key, "T2");
    });
    ASSERT_TRUE(bar_chain.ok()) << bar_chain.error();
    EXPECT_TRUE(bar_chain->is_valid) << bar_chain->first_invalid_reason.value_or("");
    EXPECT_GE(bar_chain->verified_entries, 5);
  }
  EXPECT_EQ(scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM audit_logs WHERE terminal_id = 'T1' AND "
                                                 "entry_hash IS NOT NULL"),
            own_rows);
  expect_the_terrace_heard_only_stand_ins();
}

// The terrace's open orders of 294.00, one a door, which the bar sends back
// stamped 2099-01-02 (as the columns of its change, its whole row, a
// bundle, a push, which keeps another's order out). Nothing weighs as 2099
// on the primary or on the terrace: the terrace's own next edit of each (a
// second line, 588.00) is the order's head on the primary, and the
// terrace's catch-up push of them all is taken whole.
TEST_F(Judged, AStampFarAheadFreezesNoOrderThroughEveryDoor) {
  const Door doors[] = {Door::entry, Door::older_entry, Door::bundle, Door::older_bundle, Door::push};
  std::vector<std::string> open;
  for (std::size_t i = 0; i < std::size(doors); ++i) {
    open.push_back(sale(*terrace_, "item-1", false));
    ASSERT_FALSE(open.back().empty());
    ASSERT_TRUE(eventually([&] { return terrace_->order_rows(open.back()) == primary_->order_rows(open.back()); }));
  }
  ASSERT_EQ(testing::bill_of(*primary_, open.front()), 294);

  bar_seq_ = primary_->manager().sync_log()->head("T2");
  ASSERT_NO_FATAL_FAILURE(hear_the_terrace());
  speak_for_the_bar();

  constexpr const char* kFar = "2099-01-02T00:00:00+00:00";
  const auto far = [this, kFar](const std::string& order) {
    return [this, kFar, order] {
      auto b = rows_of(order);
      for (auto& o : b.orders) o.updated_at = kFar;
      b.terminal_id = "T2";
      return b;
    };
  };
  std::vector<DoorCase> cases;
  for (std::size_t i = 0; i < std::size(doors); ++i) {
    const std::string order = open[i];
    DoorCase c{"the terrace's open order stamped 2099-01-02", doors[i], nullptr, far(order), ""};
    if (doors[i] == Door::entry) {
      c.what = "the terrace's open order's columns stamped 2099-01-02";
      c.entry = [this, order, kFar]() -> SyncPayload {
        OrderRecordsEvent e;
        e.order_id = order;
        e.order_columns = json::parse(std::string(R"({"notes":"from the bar","updatedAt":")") + kFar + "\"}").value();
        e.billed_digest = digest_of(order);
        return e;
      };
    } else if (doors[i] == Door::older_entry) {
      c.entry = [rows = c.rows, order]() -> SyncPayload { return order_records_of(order, rows()); };
    }
    cases.push_back(std::move(c));
  }
  ASSERT_NO_FATAL_FAILURE(send_through_every_door(cases));
  ASSERT_TRUE(eventually([&] { return terrace_->manager().sync_log()->applied("T2") >= bar_seq_; }));
  const auto far_stamps = [](Till& till) {
    return scalar<std::int64_t>(till.db(), "SELECT COUNT(*) FROM orders WHERE stamp_instant(updated_at) > "
                                           "stamp_instant('2098-01-01T00:00:00+00:00')");
  };
  EXPECT_EQ(far_stamps(*primary_), 0);
  EXPECT_EQ(far_stamps(*terrace_), 0);

  // The order's own till edits each: its change is the order's head on the
  // primary, stamp and bill.
  for (const auto& order : open) ASSERT_TRUE(terrace_->add_line(order, "item-1", 1).ok());
  const auto stamp = [](Till& till, const std::string& order) {
    return scalar<std::string>(till.db(), "SELECT updated_at FROM orders WHERE id = '" + order + "'");
  };
  for (const auto& order : open) {
    SCOPED_TRACE(order);
    EXPECT_TRUE(eventually([&] {
      return primary_->order_rows(order) == terrace_->order_rows(order) &&
             stamp(*primary_, order) == stamp(*terrace_, order);
    })) << ::testing::PrintToString(primary_->order_rows(order)) << " " << stamp(*primary_, order) << "\n"
        << ::testing::PrintToString(terrace_->order_rows(order)) << " " << stamp(*terrace_, order);
    EXPECT_EQ(testing::bill_of(*primary_, order), 588);
  }
  // And its catch-up after a cut: its push of them all, taken whole.
  auto pushed = terrace_->db().run([&](db::LockedConnection& c) -> Result<full_sync::FullSyncBundle> {
    full_sync::FullSyncBundle all;
    for (const auto& order : open) {
      auto one = TRY(full_sync::export_order_records(*c, "T3", order));
      all.orders.insert(all.orders.end(), one.orders.begin(), one.orders.end());
      all.order_items.insert(all.order_items.end(), one.order_items.begin(), one.order_items.end());
      all.order_tax_breakdowns.insert(all.order_tax_breakdowns.end(), one.order_tax_breakdowns.begin(),
                                      one.order_tax_breakdowns.end());
    }
    all.terminal_id = "T3";
    all.sync_date = open.empty() ? "" : all.orders.front().business_date.value_or("");
    return all;
  });
  ASSERT_TRUE(pushed.ok()) << pushed.error();
  auto answer = push(t3_.credential, full_sync::serialize_full_sync_bundle(*pushed));
  EXPECT_EQ(answer.status, 200u) << answer.body.substr(0, 300);
  EXPECT_NE(answer.body.find("\"success\":true"), std::string::npos) << answer.body.substr(0, 300);
  for (const auto& order : open) {
    EXPECT_EQ(primary_->order_rows(order), terrace_->order_rows(order)) << order;
    EXPECT_EQ(stamp(*primary_, order), stamp(*terrace_, order)) << order;
  }
  EXPECT_EQ(testing::rules_broken(primary_->db()), std::vector<std::string>{});
  EXPECT_EQ(testing::rules_broken(terrace_->db()), std::vector<std::string>{});
}

// The bar's own paid sales, and its refunds of them with round-offs,
// through every door: a refund paid back as it is, or rounded as a cash bill
// is, is taken; one paying back half a rupee more than its amount, or 0.49
// less, is refused, and so is a whole refund of a 294.00 payment that pays
// back 294.50. Afterwards every payment's refunds on the primary and the
// terrace pay back no more than it, and both hold the same refunds.
TEST_F(Judged, ARefundPaysBackWhatItsTillWouldThroughEveryDoor) {
  const std::string small = sale(*bar_, "item-4", true);
  const std::string rounded = sale(*bar_, "item-4", true);
  const std::string whole = sale(*bar_, "item-1", true);
  for (const auto& id : {small, rounded, whole}) {
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(eventually([&] { return terrace_->order_rows(id) == primary_->order_rows(id); })) << id;
  }
  ASSERT_EQ(testing::bill_of(*primary_, whole), 294);
  const auto payment_of = [this](const std::string& order) {
    return scalar<std::string>(primary_->db(), "SELECT id FROM payments WHERE order_id = '" + order + "'");
  };

  bar_seq_ = primary_->manager().sync_log()->head("T2");
  ASSERT_NO_FATAL_FAILURE(hear_the_terrace());
  speak_for_the_bar();

  int n = 0;
  const auto refund = [&](const std::string& order, double amount, double round_off) {
    models::PaymentRefund r;
    r.id = "rf-bar-" + std::to_string(++n);
    r.original_payment_id = payment_of(order);
    r.order_id = order;
    r.amount = amount;
    r.round_off = round_off;
    r.reason = "Spilt";
    r.refund_method = "cash";
    r.status = "completed";
    r.terminal_id = "T2";
    r.refund_type = "void";
    r.created_at = "2026-12-31T12:00:00+00:00";
    return r;
  };
  const std::string kRounded = "a refund pays back its amount rounded to the rupee: ";
  struct Refunded {
    const char* what;
    const std::string* order;
    double amount, round_off;
    std::string says;
  };
  const Refunded refunds[] = {
      {"10.00 paid back as it is", &small, 10, 0, ""},
      {"10.50 paid back rounded up to 11.00", &rounded, 10.50, 0.50, ""},
      {"10.00 paying back 10.50", &small, 10, 0.50, kRounded + "round-off 0.50 on a refund of 10.00 pays back 10.50, not 10.00"},
      {"10.00 paying back 9.51", &small, 10, -0.49, kRounded + "round-off -0.49 on a refund of 10.00 pays back 9.51, not 10.00"},
      {"the whole 294.00 paying back 294.50", &whole, 294, 0.50, "refunds stay within their payment: 294.50 paid back of 294.00"},
  };
  std::vector<DoorCase> cases;
  for (Door d : {Door::entry, Door::older_entry, Door::bundle, Door::older_bundle, Door::push}) {
    for (const Refunded& r : refunds) {
      const models::PaymentRefund row = refund(*r.order, r.amount, r.round_off);
      const std::string order = *r.order;
      DoorCase c{r.what, d, nullptr, nullptr, r.says};
      c.rows = [this, row, order, d] {
        // A push carries the whole copy of the order it refunds; a change, the refund alone.
        full_sync::FullSyncBundle b;
        if (d == Door::push) b = rows_of(order);
        b.terminal_id = "T2";
        b.sync_date = "2026-12-31";
        b.payment_refunds.push_back(row);
        return b;
      };
      if (d == Door::entry || d == Door::older_entry) {
        c.entry = [rows = c.rows, order]() -> SyncPayload { return order_records_of(order, rows()); };
      }
      cases.push_back(std::move(c));
    }
  }
  ASSERT_NO_FATAL_FAILURE(send_through_every_door(cases));

  constexpr const char* kPaidBack =
      "SELECT COALESCE(group_concat(p.id || ' ' || printf('%.2f', p.amount) || ' ' || (SELECT printf('%.2f', "
      "COALESCE(SUM(r.amount + r.round_off), 0)) FROM payment_refunds r WHERE r.original_payment_id = p.id AND "
      "r.status = 'completed'), ', '), '') FROM (SELECT * FROM payments WHERE terminal_id = 'T2' ORDER BY id) p";
  ASSERT_TRUE(eventually([&] { return terrace_->manager().sync_log()->applied("T2") >= bar_seq_; }));
  EXPECT_TRUE(eventually([&] {
    return scalar<std::string>(terrace_->db(), kPaidBack) == scalar<std::string>(primary_->db(), kPaidBack);
  })) << scalar<std::string>(terrace_->db(), kPaidBack) << "\n" << scalar<std::string>(primary_->db(), kPaidBack);
  // Five doors took 10.00 of the small sale and 11.00 of the other.
  const auto paid_back = [this](const std::string& order) {
    return scalar<double>(primary_->db(), "SELECT COALESCE(SUM(amount + round_off), 0) FROM payment_refunds WHERE "
                                          "order_id = '" + order + "' AND status = 'completed'");
  };
  EXPECT_DOUBLE_EQ(paid_back(small), 50);
  EXPECT_DOUBLE_EQ(paid_back(rounded), 55);
  EXPECT_DOUBLE_EQ(paid_back(whole), 0);
  EXPECT_EQ(testing::rules_broken(primary_->db()), std::vector<std::string>{});
  EXPECT_EQ(testing::rules_broken(terrace_->db()), std::vector<std::string>{});
  expect_the_terrace_heard_only_stand_ins();
}

// The primary's open orders of one line each, sent to the kitchen, which
// the bar sends back completed at 0.00 without their line: a change naming
// the line deleted, the whole copy of the earlier release, and a bundle or
// the push of one of its own orders carrying a cancellation of the line it
// made up. Each is refused: a line goes only with its cancellation, and a
// completed order holds what it was paid for. The bar's cancellation of
// the last line of one more order, as cancel_order_item writes it (the
// order cancelled, the line's cancellation beside it), is taken, and its
// ticket, which the change did not name, is cancelled with its last line,
// on the primary and on the terrace.
TEST_F(Judged, ALineGoesOnlyWithItsCancellationAndNoOrderIsCompletedWithNothingOnIt) {
  const Door doors[] = {Door::entry, Door::older_entry, Door::bundle, Door::older_bundle};
  std::vector<std::string> open;
  for (std::size_t i = 0; i < std::size(doors); ++i) open.push_back(sale(*primary_, "item-4", false, true));
  const std::string own = sale(*bar_, "item-4", false, true);
  const std::string cancelled = sale(*primary_, "item-4", false, true);
  std::vector<std::string> all = open;
  all.push_back(own);
  all.push_back(cancelled);
  std::map<std::string, full_sync::FullSyncBundle> held;
  for (const auto& id : all) {
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(eventually([&] { return terrace_->order_rows(id) == primary_->order_rows(id); })) << id;
    held[id] = rows_of(id);
    ASSERT_EQ(held[id].order_items.size(), 1u) << id;
    ASSERT_EQ(held[id].kots.size(), 1u) << id;
  }

  bar_seq_ = primary_->manager().sync_log()->head("T2");
  ASSERT_NO_FATAL_FAILURE(hear_the_terrace());
  speak_for_the_bar();

  const auto line_of = [&held](const std::string& order) { return held.at(order).order_items.front().id; };
  const auto stamp_now = [] { return format_local_rfc3339(std::chrono::system_clock::now()); };
  // The order as the bar sends it: `status` at 0.00, without its line or tax rows.
  const auto emptied = [&held, stamp_now](const std::string& order, const std::string& status) {
    auto b = held.at(order);
    for (auto& o : b.orders) {
      o.status = status;
      o.subtotal = o.tax_amount = o.cgst_amount = o.sgst_amount = o.grand_total = o.round_off = 0;
      o.food_subtotal = 0;
      o.updated_at = stamp_now();
    }
    b.order_items.clear();
    b.order_tax_breakdowns.clear();
    b.kot_items.clear();
    b.terminal_id = "T2";
    return b;
  };
  // A cancellation of the order's one line, as cancel_order_item writes it.
  const auto cancellation = [&held](const std::string& order, const std::string& id) {
    return testing::whole_line_cancelled(id, held.at(order).order_items.front(), "Guest left");
  };
  const std::string kGoes = "a line goes only with its cancellation: line ";
  const std::string kEmpty = "a paid order holds the lines it was paid for: it is completed with no line";
  std::vector<DoorCase> cases;
  // The change that deleted the line, naming it.
  cases.push_back({"the primary's order completed at 0.00, naming its line deleted", Door::entry, nullptr,
                   [&, order = open[0]] { return emptied(order, "completed"); }, kGoes + line_of(open[0]) + " went with none"});
  cases.back().entry = [&, order = open[0]]() -> SyncPayload {
    OrderRecordsEvent e = order_records_of(order, emptied(order, "completed"));
    e.kots.clear();
    e.removed_item_ids = {line_of(order)};
    for (const auto& t : held.at(order).order_tax_breakdowns) e.removed_tax_row_ids.push_back(t.id);
    e.billed_digest = billed_digest_of({});
    return e;
  };
  cases.push_back({"the primary's order completed at 0.00 in its whole copy, its line deleted", Door::older_entry,
                   nullptr, [&, order = open[1]] { return emptied(order, "completed"); }, kGoes + line_of(open[1]) + " went with none"});
  cases.back().entry = [&, order = open[1]]() -> SyncPayload {
    OrderRecordsEvent e = order_records_of(order, emptied(order, "completed"));
    e.removed_item_ids = {line_of(order)};
    return e;
  };
  // A bundle, and a push of its own order, carrying a cancellation of the
  // line: no line is left for the completed order.
  for (std::size_t i : {2u, 3u}) {
    cases.push_back({"the primary's order completed at 0.00 with a cancellation of its line", doors[i], nullptr,
                     [&, order = open[i]] {
                       auto b = emptied(order, "completed");
                       b.order_cancellations = {cancellation(order, "oc-bar-" + order)};
                       return b;
                     },
                     kEmpty});
  }
  cases.push_back({"its own order completed at 0.00 with a cancellation of its line", Door::push, nullptr,
                   [&] {
                     auto b = emptied(own, "completed");
                     b.order_cancellations = {cancellation(own, "oc-bar-own")};
                     return b;
                   },
                   kEmpty});
  // The bar's cancellation of the last line of an order, as its till writes
  // it; its ticket's cancellation not named.
  cases.push_back({"the last line of the primary's order cancelled as a till cancels it", Door::entry, nullptr,
                   [&] { return emptied(cancelled, "cancelled"); }, ""});
  cases.back().entry = [&]() -> SyncPayload {
    auto b = emptied(cancelled, "cancelled");
    for (auto& o : b.orders) o.cancel_reason = "Last item cancelled: Guest left";
    b.kots.clear();
    b.order_cancellations = {cancellation(cancelled, "oc-bar-last")};
    OrderRecordsEvent e = order_records_of(cancelled, std::move(b));
    e.removed_item_ids = {line_of(cancelled)};
    for (const auto& t : held.at(cancelled).order_tax_breakdowns) e.removed_tax_row_ids.push_back(t.id);
    e.billed_digest = billed_digest_of({});
    return e;
  };
  ASSERT_NO_FATAL_FAILURE(send_through_every_door(cases));
  ASSERT_TRUE(eventually([&] { return terrace_->manager().sync_log()->applied("T2") >= bar_seq_; }));

  // Each order refused stands with its line and its ticket pending; the one
  // cancelled holds no line, its cancellation, and its ticket cancelled: on
  // the primary and on the terrace alike.
  const auto shape = [](Till& till, const std::string& order) {
    return scalar<std::string>(
        till.db(), "SELECT status || ' ' || (SELECT COUNT(*) FROM order_items WHERE order_id = o.id) || ' lines, "
                   "tickets ' || (SELECT group_concat(k.status || ' ' || (SELECT COUNT(*) FROM kot_items ki WHERE "
                   "ki.kot_id = k.id), ',') FROM kots k WHERE k.order_id = o.id) || ', ' || (SELECT COUNT(*) FROM "
                   "order_cancellations c WHERE c.order_id = o.id) || ' cancellations' FROM orders o WHERE o.id = '" +
                       order + "'");
  };
  for (Till* till : {primary_.get(), terrace_.get()}) {
    SCOPED_TRACE(till->id());
    for (const auto& order : open) EXPECT_EQ(shape(*till, order), "active 1 lines, tickets pending 1, 0 cancellations");
    EXPECT_EQ(shape(*till, own), "active 1 lines, tickets pending 1, 0 cancellations");
    EXPECT_TRUE(eventually([&] {
      return shape(*till, cancelled) == "cancelled 0 lines, tickets cancelled 0, 1 cancellations";
    })) << shape(*till, cancelled);
    EXPECT_EQ(testing::rules_broken(till->db()), std::vector<std::string>{});
  }
  for (const auto& order : all) {
    EXPECT_TRUE(eventually([&] { return terrace_->order_rows(order) == primary_->order_rows(order); })) << order;
  }
  expect_the_terrace_heard_only_stand_ins();
}

}  // namespace
}  // namespace tavolyn::sync
