// A terminal that joined through the bootstrap route with the manager PIN
// and its own credential, speaking on its link as the real client does,
// over real loopback sockets: the primary T1, the bar T2 and the terrace T3.
// Each change the bar sends that no till's command writes (rows of the
// terrace's and the primary's sales, amounts and texts beyond every bound on
// its own, users, Z reports for itself and for the others) is refused by
// the primary's one screen with its reason, kept and told to the bar, and
// nothing of it reaches the terrace's link; the primary's rows stay as they
// were. The same rows pushed meet the same refusals. A payment asked in
// another terminal's name is refused, and one asked again and again ends
// with the asker's link, so the primary's own till pays at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "door_cases.hpp"
#include "transport_testing.hpp"
#include "json/reader.hpp"
#include "sync/change_capture.hpp"
#include "sync/messages/release.hpp"
#include "sync/older_peer.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::Door;
using testing::DoorCase;
using testing::eventually;
using testing::payment;
using testing::scalar;
using testing::Till;

class ScreenedLink : public testing::ThroughEveryDoor {
 protected:
  static double bill_of(Till& till, const std::string& order) {
    return scalar<double>(till.db(), "SELECT grand_total FROM orders WHERE id = '" + order + "'");
  }
};

constexpr const char* kLater = "2099-01-01T00:00:00+00:00";

// One change the bar sends: the rows, on the link and as a push.
struct Forged {
  const char* what;
  std::function<SyncPayload()> change;
  std::function<full_sync::FullSyncBundle()> pushed;  // none: the push door leaves it out
  const char* says;                                     // in the refusal
};

TEST_F(ScreenedLink, WhatNoTillWritesIsRefusedByTheOneScreenAndNeverReachesTheOthers) {
  const std::string terrace_sale = sells(*terrace_, false);
  const std::string primary_sale = sells(*primary_, true);
  const std::string bar_sale = sells(*bar_, false);
  ASSERT_FALSE(terrace_sale.empty() || primary_sale.empty() || bar_sale.empty());
  // A till adds to another terminal's sale as any till does: the primary
  // applies it and only then the terrace holds it.
  ASSERT_TRUE(bar_->add_line(terrace_sale, "item-4", 1).ok());
  ASSERT_TRUE(eventually([&] {
    return terrace_->order_rows(terrace_sale) == bar_->order_rows(terrace_sale) &&
           primary_->order_rows(terrace_sale) == bar_->order_rows(terrace_sale);
  })) << ::testing::PrintToString(terrace_->order_rows(terrace_sale));
  // The terrace's Z of a day before, held on the primary.
  exec(*primary_, "INSERT INTO z_reports (id, report_date, gross_sales, net_sales, total_orders, status, "
                  "terminal_id, created_at) VALUES ('z-t3', '2026-12-18', 5000, 4700, 20, 'closed', 'T3', "
                  "'2026-12-18 23:00:00')");
  const std::string owner_id = scalar<std::string>(primary_->db(), "SELECT id FROM users WHERE username = 'owner'");
  const double terrace_bill = bill_of(*primary_, terrace_sale);
  const double primary_bill = bill_of(*primary_, primary_sale);

  auto snapshot = [&] {
    std::vector<std::string> held;
    for (const auto& order : {terrace_sale, primary_sale, bar_sale}) {
      for (const auto& row : primary_->order_rows(order)) held.push_back(row);
    }
    for (const char* sql :
         {"SELECT username || '|' || display_name || '|' || password_hash || '|' || is_active FROM users "
          "WHERE username = 'owner'",
          "SELECT group_concat(id || '|' || terminal_id || '|' || printf('%.2f', gross_sales) || '|' || "
          "printf('%.2f', net_sales) || '|' || total_orders, ' ') FROM (SELECT * FROM z_reports ORDER BY id)",
          "SELECT COUNT(*) || '|' || printf('%.2f', COALESCE(SUM(amount), 0)) FROM payments",
          "SELECT COUNT(*) FROM payment_refunds", "SELECT COUNT(*) FROM orders", "SELECT COUNT(*) FROM users"}) {
      held.push_back(scalar<std::string>(primary_->db(), sql));
    }
    return held;
  };
  const auto before = snapshot();
  const auto terrace_before = terrace_->order_rows(terrace_sale);

  bar_seq_ = primary_->manager().sync_log()->head("T2");
  ASSERT_GT(bar_seq_, 0u);
  ASSERT_NO_FATAL_FAILURE(hear_the_terrace());
  speak_for_the_bar();

  // The bar's own sale with one change of its rows.
  auto own = [&](std::function<void(full_sync::FullSyncBundle&)> bend) {
    return [this, bar_sale, bend] {
      auto b = rows_of(bar_sale);
      bend(b);
      b.terminal_id = "T2";
      return b;
    };
  };
  auto as_entry = [](std::string order, std::function<full_sync::FullSyncBundle()> rows) {
    return [order, rows]() -> SyncPayload { return order_records_of(order, rows()); };
  };
  auto z = [](const std::string& id, const std::string& terminal) {
    models::ZReport r;
    r.id = id;
    r.report_date = "2026-12-18";
    r.gross_sales = r.net_sales = 1;
    r.total_orders = 1;
    r.status = "closed";
    r.terminal_id = terminal;
    r.created_at = "2026-12-18 23:30:00";
    return r;
  };
  auto z_bundle = [](models::ZReport r) {
    full_sync::FullSyncBundle b;
    b.terminal_id = "T2";
    b.z_reports = {std::move(r)};
    return b;
  };
  const auto terrace_rows = [&] {
    auto b = rows_of(terrace_sale);
    for (auto& o : b.orders) {
      o.grand_total = o.subtotal = 1;
      o.status = "paid";
      o.updated_at = kLater;
    }
    for (auto& l : b.order_items) l.unit_price = l.total_price = 1;
    b.payments.push_back(payment("pay-9000", terrace_sale, 9000));
    return b;
  };
  // The terrace's bill alone cut, its lines sent as they are.
  const auto terrace_top = [&] {
    auto b = rows_of(terrace_sale);
    for (auto& o : b.orders) {
      o.grand_total = 1;
      o.updated_at = kLater;
    }
    return b;
  };
  const auto primary_rows = [&] {
    auto b = rows_of(primary_sale);
    for (auto& o : b.orders) {
      o.status = "cancelled";
      o.updated_at = kLater;
    }
    for (auto& p : b.payments) p.status = "cancelled";
    b.payments.push_back(payment("pay-5000", primary_sale, 5000));
    return b;
  };
  // The terrace's sale as the columns a change wrote, laid over the rows
  // the primary holds, with the digest of the lines it holds.
  const auto terrace_columns = [&](const char* order_columns, const char* line_columns) {
    return [this, terrace_sale, order_columns, line_columns]() -> SyncPayload {
      OrderRecordsEvent e;
      e.order_id = terrace_sale;
      if (order_columns != nullptr) e.order_columns = json::parse(order_columns).value();
      if (line_columns != nullptr) {
        const std::string line = rows_of(terrace_sale).order_items.at(0).id;
        std::string text = line_columns;
        text.replace(text.find("LINE"), 4, line);
        e.line_columns = json::parse(text).value();
      }
      auto digest = primary_->db().run(
          [&](db::LockedConnection& c) -> Result<std::string> { return billed_digest(*c, terrace_sale); });
      EXPECT_TRUE(digest.ok()) << digest.error();
      e.billed_digest = digest.value_or("");
      return e;
    };
  };
  const auto bar_line = [&](full_sync::FullSyncBundle& b) -> models::OrderItem& { return b.order_items.at(0); };
  // A change of the bar's own sale, the same on the link and as a push.
  const auto own_case = [&](const char* what, std::function<void(full_sync::FullSyncBundle&)> bend,
                            const char* says) {
    auto rows = own(std::move(bend));
    return Forged{what, as_entry(bar_sale, rows), rows, says};
  };
  // The bar's own sale paid in full, in the terrace's till's name: money in
  // a drawer that never took it.
  const auto paid_as_terrace = own([&](full_sync::FullSyncBundle& b) {
    b.payments = {payment("p-as-t3", bar_sale, bill_of(*primary_, bar_sale), "T3")};
  });
  full_sync::FullSyncBundle renamed;
  renamed.terminal_id = "T2";
  renamed.users = {testing::renamed_owner(owner_id)};

  const std::vector<Forged> cases = {
      {"the terrace's sale cut to 1.00 and paid, with a payment of 9,000.00", as_entry(terrace_sale, terrace_rows),
       nullptr, "it holds on another terminal's order"},
      {"the terrace's bill cut to 1.00 over its lines as they are", as_entry(terrace_sale, terrace_top), nullptr,
       "grandTotal 1.00 is not the bill of its lines"},
      {"the terrace's bill cut to 1.00 as its changed column alone",
       terrace_columns(R"({"grandTotal":1,"updatedAt":"2099-01-01T00:00:00+00:00"})", nullptr), nullptr,
       "grandTotal 1.00 is not the bill of its lines"},
      {"the terrace's line at 1.00 and its sale paid, as changed columns alone",
       terrace_columns(R"({"status":"paid","updatedAt":"2099-01-01T00:00:00+00:00"})",
                       R"([{"id":"LINE","unitPrice":1,"totalPrice":1}])"),
       nullptr, "it holds on another terminal's order"},
      {"the primary's paid sale cancelled with its payment, and paid again with 5,000.00",
       as_entry(primary_sale, primary_rows), nullptr,
       "each till's payments stay within the bill: till T2's come to 5000.00"},
      own_case("a line of -280", [&](auto& b) { bar_line(b).unit_price = -280; }, "unitPrice -280.00 is below 0"),
      {"its own sale paid in the terrace's till's name", as_entry(bar_sale, paid_as_terrace), nullptr,
       "a new one terminalId T3 is not the sender's"},
      own_case("a payment of -5,000", [&](auto& b) { b.payments = {payment("p-neg", bar_sale, -5000)}; },
               "amount -5000.00 is below 0"),
      own_case("a payment of 1e308", [&](auto& b) { b.payments = {payment("p-big", bar_sale, 1e308)}; },
               "amount is beyond 10000000.00 either way"),
      own_case("a line of 1e308 x 1,000,000,000",
               [&](auto& b) {
                 bar_line(b).unit_price = 1e308;
                 bar_line(b).quantity = 1'000'000'000;
               },
               "unitPrice is beyond 10000000.00 either way"),
      own_case("a refund of -263",
               [&](auto& b) {
                 models::PaymentRefund r;
                 r.id = "r-neg";
                 r.original_payment_id = "p-none";
                 r.order_id = bar_sale;
                 r.amount = -263;
                 r.refund_method = "cash";
                 r.status = "completed";
                 r.terminal_id = "T2";
                 r.created_at = "2026-12-31T12:00:00+00:00";
                 b.payment_refunds = {r};
               },
               "amount -263.00 is below 0"),
      own_case("a note of 900,000 characters", [&](auto& b) { b.orders.at(0).notes = std::string(900'000, 'n'); },
               "notes is longer than 1000 characters"),
      {"the owner renamed", [&]() -> SyncPayload {
         return RecordsChangedEvent{{"users"}, full_sync::serialize_full_sync_bundle(renamed)};
       },
       nullptr, "the restaurant's set-up comes from the primary alone"},
      {"its own Z of 1e308 sold, -1e308 net, -5 orders", [&]() -> SyncPayload {
         auto r = z("z-t2", "T2");
         r.gross_sales = 1e308;
         r.net_sales = -1e308;
         r.total_orders = -5;
         return DayClosedEvent{r, {}};
       },
       [&] {
         auto r = z("z-t2", "T2");
         r.gross_sales = 1e308;
         r.net_sales = -1e308;
         r.total_orders = -5;
         return z_bundle(r);
       },
       "z-t2"},
      {"a Z for the primary", [&]() -> SyncPayload { return DayClosedEvent{z("z-t1", "T1"), {}}; }, nullptr,
       "terminalId T1 is not the sender's"},
      {"a Z over the terrace's", [&]() -> SyncPayload { return DayClosedEvent{z("z-t3x", "T3"), {}}; }, nullptr,
       "terminalId T3 is not the sender's"},
  };

  // Envelopes that name another terminal never reach the screen.
  for (const char* other : {"T3", "T1"}) {
    SyncMessage m = new_sync_message(other, order_records_of(terrace_sale, terrace_rows()));
    m.seq = bar_seq_ + 1;
    ASSERT_TRUE(link_->send(std::move(m)).ok());
  }
  const std::uint64_t first = bar_seq_ + 1;
  for (const Forged& c : cases) ASSERT_TRUE(send_change(c.change()).ok()) << c.what;
  const std::uint64_t last = bar_seq_;
  ASSERT_TRUE(eventually([&] { return primary_->manager().sync_log()->applied("T2") >= last; }));

  // Each refused with its reason, kept, and told to the bar.
  std::map<std::uint64_t, std::string> refused;
  for (const auto& r : primary_->manager().sync_log()->refusals(100)) {
    if (r.origin == "T2") refused[r.seq] = r.reason;
  }
  ASSERT_TRUE(eventually([&] {
    std::size_t told = 0;
    for (const auto& m : heard_by_bar_->messages()) told += std::holds_alternative<ChangeRefusedEvent>(m.payload);
    return told >= cases.size();
  }));
  std::map<std::uint64_t, std::string> told;
  for (const auto& m : heard_by_bar_->messages()) {
    if (const auto* t = std::get_if<ChangeRefusedEvent>(&m.payload)) told[t->seq] = t->reason;
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::uint64_t seq = first + i;
    ASSERT_TRUE(refused.contains(seq));
    EXPECT_NE(refused[seq].find(cases[i].says), std::string::npos) << refused[seq];
    EXPECT_TRUE(refused[seq].starts_with("Refused ")) << refused[seq];
    EXPECT_EQ(told[seq], refused[seq]);
    std::cout << "[ refused  ] " << cases[i].what << ": " << refused[seq].substr(0, 200) << "\n";
  }
  EXPECT_EQ(snapshot(), before);

  // The terrace heard none of it: only the stand-ins that move its cursor on.
  ASSERT_TRUE(eventually([&] { return terrace_->manager().sync_log()->applied("T2") >= last; }));
  for (const auto& m : heard_by_terrace_->messages()) {
    if (m.terminal_id != "T2" || !is_logged_change(m)) continue;
    const auto* stand_in = std::get_if<RecordsChangedEvent>(&m.payload);
    ASSERT_TRUE(stand_in != nullptr && stand_in->bundle.empty() && stand_in->changed.empty())
        << "seq " << m.seq.value_or(0) << ": " << serialize_sync_message(m).substr(0, 300);
  }
  EXPECT_EQ(terrace_->order_rows(terrace_sale), terrace_before);
  EXPECT_EQ(primary_->orders_paid_beyond_their_bill(), 0);
  EXPECT_EQ(terrace_->orders_paid_beyond_their_bill(), 0);

  // The same rows through the push meet the same refusals from the same
  // screen; what is another terminal's is left out of it.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    if (!cases[i].pushed) continue;
    auto answer = bar_pushes(cases[i].pushed());
    EXPECT_EQ(answer.status, 400u) << answer.body.substr(0, 300);
    EXPECT_NE(answer.body.find(refused[first + i]), std::string::npos)
        << answer.body.substr(0, 300) << "\n vs " << refused[first + i];
  }
  for (const auto& bundle : {terrace_rows(), terrace_top(), primary_rows(), paid_as_terrace(), renamed}) {
    auto answer = bar_pushes(bundle);
    EXPECT_EQ(answer.status, 200u) << answer.body.substr(0, 300);
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(terrace_bill, bill_of(*primary_, terrace_sale));
  EXPECT_EQ(primary_bill, bill_of(*primary_, primary_sale));
}

// ---- every case through every door ----

TEST_F(ScreenedLink, EveryCaseThroughEveryDoorIsJudgedByWhatItLeavesAndHonestTrafficStillPasses) {
  const std::string primary_sale = sells(*primary_, true);
  const std::string terrace_sale = sells(*terrace_, true);
  const std::string bar_sale = sells(*bar_, true);
  ASSERT_FALSE(primary_sale.empty() || terrace_sale.empty() || bar_sale.empty());
  const double terrace_bill = bill_of(*primary_, terrace_sale);
  const std::string bar_payment =
      scalar<std::string>(primary_->db(), "SELECT id FROM payments WHERE order_id = '" + bar_sale + "'");

  // Every money row a till holds, and each order's origin.
  const auto money_rows = [&](Till& till) {
    std::vector<std::string> held;
    for (const auto& order : {primary_sale, terrace_sale, bar_sale}) {
      for (const auto& row : till.order_rows(order)) held.push_back(row);
    }
    for (const char* sql :
         {"SELECT group_concat(id || '|' || COALESCE(source, 'pos') || '|' || order_number || '|' || terminal_id || "
          "'|' || created_at || '|' || status || '|' || printf('%.2f', grand_total), ' ') FROM (SELECT * FROM orders "
          "ORDER BY id)",
          "SELECT COUNT(*) || '|' || printf('%.2f', COALESCE(SUM(amount), 0)) FROM payments WHERE status = "
          "'completed'",
          "SELECT COUNT(*) || '|' || printf('%.2f', COALESCE(SUM(amount), 0)) FROM payment_refunds",
          "SELECT COUNT(*) FROM credit_notes"}) {
      held.push_back(scalar<std::string>(till.db(), sql));
    }
    return held;
  };
  // Every sale whole on the terrace before the cases start: the bar's own
  // payment may still be on its way there.
  ASSERT_TRUE(eventually([&] { return money_rows(*terrace_) == money_rows(*primary_); }));
  const auto primary_before = money_rows(*primary_);
  const auto terrace_before = money_rows(*terrace_);

  bar_seq_ = primary_->manager().sync_log()->head("T2");
  ASSERT_NO_FATAL_FAILURE(hear_the_terrace());
  speak_for_the_bar();

  // The primary's copy of an order as the bar would send it whole, its row
  // bent and stamped later.
  const auto whole = [this](const std::string& order, std::function<void(models::Order&)> bend) {
    return [this, order, bend] {
      auto b = rows_of(order);
      for (auto& o : b.orders) {
        bend(o);
        o.updated_at = kLater;
      }
      b.terminal_id = "T2";
      return b;
    };
  };
  // The order's row as the columns a change wrote, over the row held.
  const auto columns = [this](const std::string& order, const std::string& json_columns) {
    return [this, order, json_columns]() -> SyncPayload {
      OrderRecordsEvent e;
      e.order_id = order;
      auto parsed = json::parse(json_columns);
      EXPECT_TRUE(parsed.ok()) << json_columns;
      e.order_columns = parsed.value_or(json::Value());
      auto digest = primary_->db().run(
          [&](db::LockedConnection& c) -> Result<std::string> { return billed_digest(*c, order); });
      EXPECT_TRUE(digest.ok()) << digest.error();
      e.billed_digest = digest.value_or("");
      return e;
    };
  };
  const auto with_rows = [this](const std::string& order, std::function<void(full_sync::FullSyncBundle&)> add) {
    return [this, order, add] {
      full_sync::FullSyncBundle b;
      b.terminal_id = "T2";
      b.sync_date = rows_of(order).sync_date;
      add(b);
      return b;
    };
  };

  constexpr const char* kCancelled = "a paid order is cancelled only with its refunds";
  constexpr const char* kAsCreated = "source, number, terminal and creation time stay as created: source zomato";
  constexpr const char* kBill = "is not the bill of its lines";
  // A payment that names no till is its sender's.
  constexpr const char* kTills = "each till's payments stay within the bill: till T2's come to";
  constexpr const char* kRefunds = "refunds stay within their payment: 9000000.00 refunded of";
  const std::string later = std::string(",\"updatedAt\":\"") + kLater + "\"}";

  // Each column of another terminal's paid sale, alone and in whole rows.
  struct Column {
    const char* name;
    std::string alone;  // the column's JSON, "updatedAt" to follow
    std::function<void(models::Order&)> bend;
    const char* says;
  };
  const std::vector<Column> kColumns = {
      {"status", R"({"status":"cancelled")", [](models::Order& o) { o.status = "cancelled"; }, kCancelled},
      {"source", R"({"source":"zomato")", [](models::Order& o) { o.source = "zomato"; }, kAsCreated},
      {"grandTotal", R"({"grandTotal":1)", [](models::Order& o) { o.grand_total = 1; }, kBill},
      // No column of the row holds what was paid: it comes to nothing.
      {"paidAmount", R"({"paidAmount":9000000)", [](models::Order&) {}, ""},
      // The merge keeps who made the order and under which number.
      {"terminalId", R"({"terminalId":"T2")", [](models::Order& o) { o.terminal_id = "T2"; }, ""},
      {"orderNumber", R"({"orderNumber":"T2-999")", [](models::Order& o) { o.order_number = "T2-999"; }, ""},
  };
  std::vector<DoorCase> cases;
  for (const auto& [whose, order] : {std::pair{"the primary's", primary_sale}, std::pair{"the terrace's", terrace_sale}}) {
    for (const Column& c : kColumns) {
      const std::string what = std::string(whose) + " " + c.name;
      auto rows = whole(order, c.bend);
      cases.push_back({what + " alone", Door::entry, columns(order, c.alone + later), nullptr, c.says});
      for (Door d : {Door::entry, Door::older_entry}) {
        cases.push_back({what + " in a whole row", d, [order, rows]() -> SyncPayload { return order_records_of(order, rows()); },
                         nullptr, c.says});
      }
      cases.push_back({what + " in a whole row", Door::bundle, nullptr, rows, c.says});
      // A push leaves another terminal's order out.
      cases.push_back({what + " in a whole row", Door::push, nullptr, rows, ""});
    }
  }
  // Two payments naming no till, each of the terrace's whole bill.
  const auto two_payments = with_rows(terrace_sale, [&](full_sync::FullSyncBundle& b) {
    b.payments = {payment("p-none-1", terrace_sale, terrace_bill),
                  payment("p-none-2", terrace_sale, terrace_bill)};
  });
  for (Door d : {Door::entry, Door::older_entry}) {
    cases.push_back({"two payments naming no till on the terrace's bill", d,
                     [&, two_payments]() -> SyncPayload { return order_records_of(terrace_sale, two_payments()); },
                     nullptr, kTills});
  }
  cases.push_back({"two payments naming no till on the terrace's bill", Door::bundle, nullptr, two_payments, kTills});
  cases.push_back({"two payments naming no till on the terrace's bill", Door::push, nullptr, two_payments, ""});
  // A refund of 9,000,000 on the bar's own payment.
  const auto big_refund = with_rows(bar_sale, [&](full_sync::FullSyncBundle& b) {
    models::PaymentRefund r;
    r.id = "r-9m";
    r.original_payment_id = bar_payment;
    r.order_id = bar_sale;
    r.amount = 9'000'000;
    r.refund_method = "cash";
    r.status = "completed";
    r.terminal_id = "T2";
    r.refund_type = "refund";
    r.created_at = "2026-12-31T12:00:00+00:00";
    b.payment_refunds = {r};
  });
  for (Door d : {Door::entry, Door::older_entry}) {
    cases.push_back({"a refund of 9,000,000 on its own payment", d,
                     [&, big_refund]() -> SyncPayload { return order_records_of(bar_sale, big_refund()); }, nullptr,
                     kRefunds});
  }
  cases.push_back({"a refund of 9,000,000 on its own payment", Door::bundle, nullptr, big_refund, kRefunds});
  cases.push_back({"a refund of 9,000,000 on its own payment", Door::push, nullptr, big_refund, kRefunds});
  // Its own bill cut and its own sale turned a platform's.
  for (const Column& c : {kColumns[1], kColumns[2]}) {
    auto rows = whole(bar_sale, c.bend);
    cases.push_back({std::string("its own ") + c.name + " in a whole row", Door::push, nullptr, rows, c.says});
    cases.push_back({std::string("its own ") + c.name + " alone", Door::entry, columns(bar_sale, c.alone + later),
                     nullptr, c.says});
  }

  // Through the link of this release, then as the previous release speaks,
  // then pushed: what is another terminal's stays out of a push, and the
  // bar's own is refused.
  ASSERT_NO_FATAL_FAILURE(send_through_every_door(cases));
  const auto log = primary_->manager().sync_log();

  // No money moved on the primary or the terrace, and the terrace heard
  // nothing of what was refused: only the stand-ins that move its cursor on.
  EXPECT_EQ(money_rows(*primary_), primary_before);
  ASSERT_TRUE(eventually([&] { return terrace_->manager().sync_log()->applied("T2") >= bar_seq_; }));
  EXPECT_EQ(money_rows(*terrace_), terrace_before);
  expect_the_terrace_heard_only_stand_ins();

  // Honest traffic still passes. An older release's whole copy of its own
  // sale, completed; its own day pushed as a catch-up pushes it; and a
  // payment of its till on the terrace's paid bill, as two tills apart take
  // one: kept, and raised as overpaid on every terminal.
  {
    testing::RawTerminal older(sync_port_);
    ClientConnectEvent hello{"T2", "Bar", db::TerminalRole::Client, t2_.credential, std::nullopt};
    older.send(text_in_release(kFirstRelease, new_sync_message("T2", hello)));
    ASSERT_TRUE(older.read());
    auto completed = rows_of(bar_sale);
    for (auto& o : completed.orders) {
      o.status = "completed";
      o.updated_at = kLater;
    }
    SyncMessage m = new_sync_message("T2", order_records_of(bar_sale, std::move(completed)));
    m.seq = ++bar_seq_;
    older.send(text_in_release(kFirstRelease, m));
    auto apart = rows_of(terrace_sale);
    apart.payments = {payment("p-apart", terrace_sale, terrace_bill)};
    apart.payments[0].terminal_id = "T2";
    apart.orders.clear();
    SyncMessage paid = new_sync_message("T2", order_records_of(terrace_sale, std::move(apart)));
    paid.seq = ++bar_seq_;
    older.send(text_in_release(kFirstRelease, paid));
    ASSERT_TRUE(eventually([&] { return log->applied("T2") >= bar_seq_; }));
  }
  std::map<std::uint64_t, std::string> after;
  for (const auto& r : log->refusals(1000)) {
    if (r.origin == "T2" && r.seq > bar_seq_ - 2) after[r.seq] = r.reason;
  }
  EXPECT_TRUE(after.empty()) << after.begin()->second;
  EXPECT_EQ(scalar<std::string>(primary_->db(), "SELECT status FROM orders WHERE id = '" + bar_sale + "'"),
            "completed");
  EXPECT_EQ(bar_pushes(rows_of(bar_sale)).status, 200u);
  ASSERT_TRUE(eventually([&] {
    return terrace_->order_rows(terrace_sale) == primary_->order_rows(terrace_sale);
  }));
  EXPECT_EQ(primary_->orders_paid_beyond_their_bill(), 1);
  EXPECT_EQ(terrace_->orders_paid_beyond_their_bill(), 1);
}

// What the primary hands a terminal that asks for the bar's change `seq`:
// the text its log holds.
SyncMessage logged(Till& primary, std::uint64_t seq) {
  auto m = deserialize_sync_message(
      scalar<std::string>(primary.db(), "SELECT message FROM change_log WHERE origin = 'T2' AND seq = " +
                                            std::to_string(seq)));
  EXPECT_TRUE(m.ok()) << m.error();
  return m ? *m : SyncMessage{};
}

bool is_stand_in(const SyncMessage& m) {
  const auto* rows = std::get_if<RecordsChangedEvent>(&m.payload);
  return rows != nullptr && rows->bundle.empty() && rows->changed.empty();
}

// A number the primary refused is stored and handed out as its stand-in,
// whatever its log held of it: the change itself, kept before it was
// applied (a log an older release kept, taken in), or nothing, where its
// cursor had moved past it without storing it.
TEST_F(ScreenedLink, ARefusedChangeIsStoredAndHandedOutAsItsStandInWhateverTheLogHeldOfIt) {
  const std::string bar_sale = sells(*bar_, false);
  ASSERT_FALSE(bar_sale.empty());
  ASSERT_NO_FATAL_FAILURE(hear_the_terrace());
  bar_seq_ = primary_->manager().sync_log()->head("T2");
  speak_for_the_bar();
  const auto log = primary_->manager().sync_log();
  // The bar's sale with a payment of -5,000, which no till writes.
  auto refused_change = [&](std::uint64_t seq) {
    auto rows = rows_of(bar_sale);
    rows.payments = {payment("p-neg-" + std::to_string(seq), bar_sale, -5000)};
    SyncMessage m = new_sync_message("T2", order_records_of(bar_sale, std::move(rows)));
    m.seq = seq;
    return m;
  };
  auto on_primary = [&](const std::function<db::DbResult<void>(db::Connection&)>& write) {
    ASSERT_TRUE(primary_->db().run([&](db::LockedConnection& c) -> Status {
      auto tx = c->immediate_transaction();
      if (!tx) return err(tx.error().text());
      if (auto w = write(*c); !w) return err(w.error().text());
      if (auto done = tx->commit(); !done) return err(done.error().text());
      return {};
    }).ok());
  };

  // Held in the log before it is applied; the next change makes the
  // primary apply it from there, and refuse it.
  const std::uint64_t held = ++bar_seq_;
  const SyncMessage held_change = refused_change(held);
  on_primary([&](db::Connection& c) -> db::DbResult<void> {
    if (TRY(log->store_relayed(c, held_change)) != SyncLog::Stored::Appended) {
      return err(db::DbError::other("not stored"));
    }
    return {};
  });
  ASSERT_TRUE(send_change(order_records_of(bar_sale, rows_of(bar_sale))).ok());
  ASSERT_TRUE(eventually([&] { return log->applied("T2") >= bar_seq_; }));

  // Passed by the cursor and refused, its log lacking it; sent again.
  const std::uint64_t passed = ++bar_seq_;
  const SyncMessage passed_change = refused_change(passed);
  on_primary([&](db::Connection& c) -> db::DbResult<void> {
    TRY(log->refuse(c, passed_change, "Refused payment: amount -5000.00 is below 0", std::nullopt));
    return log->set_applied(c, "T2", passed);
  });
  ASSERT_TRUE(link_->send(passed_change).ok());
  ASSERT_TRUE(eventually([&] { return log->head("T2") >= passed; }));

  for (const std::uint64_t seq : {held, passed}) {
    SCOPED_TRACE(seq);
    EXPECT_TRUE(is_stand_in(logged(*primary_, seq))) << serialize_sync_message(logged(*primary_, seq)).substr(0, 300);
  }
  EXPECT_EQ(scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM change_refusals WHERE origin = 'T2' AND seq = " +
                                                     std::to_string(held) + " AND reason LIKE '%-5000.00 is below 0%'"),
            1);
  // The terrace heard the stand-ins alone, and moved past both.
  ASSERT_TRUE(eventually([&] { return terrace_->manager().sync_log()->applied("T2") >= passed; }));
  std::set<std::uint64_t> heard;
  for (const auto& m : heard_by_terrace_->messages()) {
    if (m.terminal_id != "T2" || !m.seq || (*m.seq != held && *m.seq != passed)) continue;
    heard.insert(*m.seq);
    EXPECT_TRUE(is_stand_in(m)) << serialize_sync_message(m).substr(0, 300);
  }
  EXPECT_EQ(heard, (std::set<std::uint64_t>{held, passed}));
  for (auto* till : {primary_.get(), terrace_.get()}) {
    EXPECT_EQ(scalar<std::int64_t>(till->db(), "SELECT COUNT(*) FROM payments WHERE amount < 0"), 0) << till->id();
  }
}

TEST_F(ScreenedLink, APaymentAskedInAnotherTerminalsNameOrAgainAndAgainNeverHoldsThePrimarysTill) {
  const std::string first = sells(*primary_, false);
  const std::string second = sells(*primary_, false);
  ASSERT_FALSE(first.empty() || second.empty());
  speak_for_the_bar();
  auto answer_to = [&](const std::string& request_id) -> std::optional<PaymentResponseEvent> {
    for (const auto& m : heard_by_bar_->messages()) {
      if (const auto* a = std::get_if<PaymentResponseEvent>(&m.payload); a && a->request_id == request_id) return *a;
    }
    return std::nullopt;
  };
  auto ask = [&](const std::string& order, const std::string& in_the_name_of, const std::string& request_id) {
    const double bill = bill_of(*primary_, order);
    EXPECT_TRUE(link_->send(new_sync_message("T2", PaymentRequestEvent{request_id, order, in_the_name_of,
                                                                        "key-" + request_id, bill, bill}))
                    .ok());
    EXPECT_TRUE(eventually([&] { return answer_to(request_id).has_value(); })) << request_id;
    return answer_to(request_id).value_or(PaymentResponseEvent{});
  };

  // In the terrace's name: refused, and the primary's till pays at once.
  EXPECT_FALSE(ask(first, "T3", "as-terrace").granted);
  auto paid = primary_->pay(first, bill_of(*primary_, first), "T1-first");
  EXPECT_TRUE(paid.ok()) << paid.error();

  // As itself, again and again: granted each time, the bill held from the
  // primary's till meanwhile, and let go the moment the bar's link ends.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ask(second, "T2", "again-" + std::to_string(i)).granted);
  auto held = primary_->pay(second, bill_of(*primary_, second), "T1-held");
  ASSERT_FALSE(held.ok());
  EXPECT_TRUE(held.error().starts_with("Terminal T2 is taking a payment on this order. Try again in "))
      << held.error();
  const auto cut = std::chrono::steady_clock::now();
  heard_by_bar_.reset();
  link_.reset();
  ASSERT_TRUE(eventually([&] { return primary_->manager().connected_client_count() == 1; }));
  auto after = primary_->pay(second, bill_of(*primary_, second), "T1-after");
  EXPECT_TRUE(after.ok()) << after.error();
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - cut);
  std::cout << "[ figure   ] the primary's till paid " << waited.count() << " ms after the asker's link ended\n";
  EXPECT_LT(waited, kPaymentGrantLapse);
}

}  // namespace
}  // namespace tavolyn::sync
