// Two tills that were apart both sending the kitchen the same lines of one
// order (a held takeaway bill each pays and sends, or a table's lines each
// sends unpaid), over real loopback links that the test cuts, caught up by
// the change log alone or by the full sync too. Once the link is back, every
// terminal holds the same rows: both payments, the bill overpaid and raised
// as such; one ticket of the lines, the primary's, which it took first
// whichever till sent its ticket first (no ticket's own stamp decides), and
// the other cancelled empty, as a till leaves a ticket whose last line went;
// nothing refused, and what the apart till did after the clash heard
// everywhere. Two joined tills' tickets that kitchens started while apart
// end alike: the one the primary took first keeps the lines on every till.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "cut_link.hpp"
#include "order_acts_testing.hpp"
#include "sync/full_sync/lan_client.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::CuttableLink;
using testing::eventually;
using testing::PrimaryWeb;
using testing::reply_value;
using testing::scalar;
using testing::Till;
const auto text = testing::json_text;

enum class CatchUp { log_only, full_sync };

// The primary T1 and two joined tills, T2 and T3, each behind a link of its
// own that the test can cut, caught up after a cut by the change log alone
// or by the full sync as well; commands called by name, as a window calls
// them.
struct ApartRestaurant {
  explicit ApartRestaurant(CatchUp catch_up)
      : log({"tavolyn_lib", "tavolyn_lib::sync::full_sync", "tavolyn_lib::sync::handlers", "tavolyn_lib::sync::log"},
            spdlog::level::info),
        sync_port(testing::unused_port()),
        to_t2(sync_port),
        to_t3(sync_port),
        full(catch_up == CatchUp::full_sync) {
    ::setenv("TAVOLYN_DISCOVERY", "off", 1);
    tills.push_back(std::make_unique<Till>("T1", db::TerminalRole::Primary, sync_port));
    tills.push_back(std::make_unique<Till>("T2", db::TerminalRole::Client, to_t2.port()));
    tills.push_back(std::make_unique<Till>("T3", db::TerminalRole::Client, to_t3.port()));
    for (auto& t : tills) t->set_manager_pin(testing::kActsPin);
    TransportOptions transport = testing::loopback_transport();
    transport.client.max_backoff = 400ms;
    tills[0]->start();
    if (full) {
      web = std::make_unique<PrimaryWeb>(*tills[0]);
      full_sync::LanSyncOptions lan;
      lan.primary_port = web->server->port();
      tills[1]->start(full_sync::lan_full_sync(lan), transport);
      tills[2]->start(full_sync::lan_full_sync(lan), transport);
    } else {
      tills[1]->start(lan_full_sync_not_built, transport);
      tills[2]->start(lan_full_sync_not_built, transport);
    }
    for (auto& t : tills) runtimes.push_back(std::make_unique<commands::CommandRuntime>(io, t->ctx(), 2));
    io_thread = std::thread([this] { io.run(); });
  }
  ~ApartRestaurant() {
    runtimes.clear();
    work.reset();
    io.stop();
    io_thread.join();
    // The primary's web server answers pulls with its till's manager: it goes first.
    web.reset();
    tills.clear();
    ::unsetenv("TAVOLYN_DISCOVERY");
  }

  std::size_t catch_ups() {
    std::size_t n = 0;
    for (const auto& line : log.lines()) {
      n += line.find(full ? "Full sync pull: imported" : "Full sync failed") != std::string::npos;
    }
    return n;
  }
  bool linked() {
    return eventually([&] { return tills[0]->manager().connected_client_count() == 2; }) &&
           eventually([&] { return catch_ups() >= 2; });
  }
  CuttableLink& link_of(std::size_t n) { return n == 1 ? to_t2 : to_t3; }
  void cut(std::size_t n) {
    link_of(n).cut();
    apart[n] = true;
    ASSERT_TRUE(eventually([&] { return !tills[n]->manager().has_live_link(); }));
    ASSERT_TRUE(eventually([&] { return tills[0]->manager().connected_client_count() == linked_count(); }));
  }
  void heal(std::size_t n) {
    link_of(n).heal();
    apart[n] = false;
    ASSERT_TRUE(eventually([&] {
      return tills[n]->manager().has_live_link() && tills[0]->manager().connected_client_count() == linked_count();
    }));
  }
  std::size_t linked_count() const { return static_cast<std::size_t>(!apart[1]) + !apart[2]; }

  commands::testing::Reply call(std::size_t n, const std::string& command, const std::string& args) {
    return commands::testing::call_with_token(*runtimes[n], tills[n]->token(), command, args);
  }

  // A takeaway of item-1 and item-4 opened on the primary; `lines`, the ids
  // of its lines, sorted.
  void open_takeaway(std::string& order, std::vector<std::string>& lines) {
    auto opened = call(0, "create_order", R"("input":{"orderType":"takeaway"})");
    ASSERT_TRUE(opened.ok) << opened.json;
    order = reply_value(opened, "id");
    for (const char* item : {"item-1", "item-4"}) {
      auto added = call(0, "add_order_item",
                        R"("orderId":)" + text(order) + R"(,"input":{"itemId":")" + item +
                            R"(","quantity":1,"idempotencyKey":")" + order + item + "\"}");
      ASSERT_TRUE(added.ok) << added.json;
      lines.push_back(reply_value(added, "id"));
    }
    std::sort(lines.begin(), lines.end());
  }
  // The kitchen of till `kitchen` starts `ticket` once it holds it, and
  // finishes its line of the order's line `line`.
  void start_and_finish(std::size_t kitchen, const std::string& ticket, const std::string& line) {
    std::string ticket_line;
    ASSERT_TRUE(eventually([&] {
      ticket_line = scalar<std::string>(tills[kitchen]->db(), "SELECT id FROM kot_items WHERE kot_id = '" + ticket +
                                                                  "' AND order_item_id = '" + line + "'");
      return !ticket_line.empty();
    }));
    auto started = call(kitchen, "update_kot_status", R"("id":)" + text(ticket) + R"(,"input":{"status":"preparing"})");
    ASSERT_TRUE(started.ok) << started.json;
    auto done = call(kitchen, "update_kot_item_status",
                     R"("kotId":)" + text(ticket) + R"(,"itemId":)" + text(ticket_line) +
                         R"(,"input":{"status":"completed"})");
    ASSERT_TRUE(done.ok) << done.json;
  }

  // Whether every other till has applied every change till `n` has logged.
  bool heard(std::size_t n) {
    const std::string origin = tills[n]->id();
    const std::uint64_t head = tills[n]->change_log()->head(origin);
    for (auto& t : tills) {
      if (t != tills[n] && t->change_log()->applied(origin) < head) return false;
    }
    return true;
  }
  bool alike(const std::string& order_id) {
    const auto held = testing::whole_order(tills[0]->db(), order_id);
    for (auto& t : tills) {
      if (testing::whole_order(t->db(), order_id) != held) return false;
    }
    return true;
  }
  std::string rows_text(const std::string& order_id) {
    std::string out;
    for (auto& t : tills) {
      out += t->id() + ":\n";
      for (const auto& row : testing::whole_order(t->db(), order_id)) out += "  " + row + "\n";
    }
    return out;
  }

  testing::LogCapture log;
  std::array<bool, 3> apart{};
  std::uint16_t sync_port;
  CuttableLink to_t2;
  CuttableLink to_t3;
  bool full;
  std::vector<std::unique_ptr<Till>> tills;
  std::unique_ptr<PrimaryWeb> web;
  boost::asio::io_context io;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work{io.get_executor()};
  std::vector<std::unique_ptr<commands::CommandRuntime>> runtimes;
  std::thread io_thread;
};

struct Case {
  const char* name;
  CatchUp catch_up;
  bool dine_in;       // the lines of table T1's order, sent unpaid; else a held takeaway bill paid, then sent
  std::size_t first;  // the till whose ticket is sent first: 0 the primary, 1 the joined till
  // The kitchen of the till that sent second starts on its ticket while
  // apart, and finishes its first line: marks that go with the joined
  // till's ticket as it gives its lines up, and stay on the primary's.
  bool kitchen_apart = false;
  std::size_t owner = 0;  // the till that opened the order: 0 the primary, 1 the joined till
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ApartKotsRoad : public ::testing::TestWithParam<Case> {};

std::string kot_of(Till& till, const std::string& order_id, const std::string& terminal) {
  return scalar<std::string>(till.db(), "SELECT id FROM kots WHERE order_id = '" + order_id +
                                            "' AND terminal_id = '" + terminal + "'");
}

TEST_P(ApartKotsRoad, BothActsAreKeptAndTheLinesStayOnThePrimarysTicket) {
  const Case& c = GetParam();
  ApartRestaurant r(c.catch_up);
  ASSERT_TRUE(r.linked());
  auto opened = r.call(c.owner, "create_order", c.dine_in ? R"("input":{"orderType":"dine_in","tableNumber":"T1"})"
                                                          : R"("input":{"orderType":"takeaway"})");
  ASSERT_TRUE(opened.ok) << opened.json;
  const std::string order = reply_value(opened, "id");
  std::vector<std::string> lines;
  for (const char* item : {"item-1", "item-4"}) {
    auto added = r.call(c.owner, "add_order_item",
                        R"("orderId":)" + text(order) + R"(,"input":{"itemId":")" + item +
                            R"(","quantity":1,"idempotencyKey":")" + order + item + "\"}");
    ASSERT_TRUE(added.ok) << added.json;
    lines.push_back(reply_value(added, "id"));
  }
  std::sort(lines.begin(), lines.end());
  if (!c.dine_in) {
    ASSERT_TRUE(r.call(c.owner, "update_order", R"("id":)" + text(order) + R"(,"input":{"status":"held"})").ok);
  }
  ASSERT_TRUE(eventually([&] { return r.alike(order); })) << r.rows_text(order);
  const double bill = testing::bill_of(*r.tills[c.owner], order);

  // Apart, each till takes the order up on its own copy: the cashier's
  // recall and payment of the held bill, then the kitchen's ticket.
  r.cut(1);
  std::vector<std::string> payments;
  for (std::size_t n : {c.first, 1 - c.first}) {
    if (!c.dine_in) {
      auto recalled = r.call(n, "update_order", R"("id":)" + text(order) + R"(,"input":{"status":"active"})");
      ASSERT_TRUE(recalled.ok) << recalled.json;
      auto paid = r.tills[n]->pay(order, bill, "pay-" + r.tills[n]->id());
      ASSERT_TRUE(paid.ok()) << paid.error();
      payments.push_back(paid->id);
    }
    if (c.dine_in && n != c.owner) {
      // The table is the other till's: this till's cashier takes it over
      // with the manager PIN, on its own copy of the locks.
      auto taken = r.call(n, "take_over_table", R"("tableId":"T1","managerPin":")" + std::string(testing::kActsPin) + "\"");
      ASSERT_TRUE(taken.ok) << taken.json;
    }
    auto sent = r.call(n, "create_kot",
                       R"("input":{"orderId":)" + text(order) + R"(,"orderItemIds":)" + json::to_json(lines) + "}");
    ASSERT_TRUE(sent.ok) << sent.json;
    if (c.kitchen_apart && n != c.first) {
      const std::string ticket = kot_of(*r.tills[n], order, r.tills[n]->id());
      const std::string line = scalar<std::string>(r.tills[n]->db(), "SELECT id FROM kot_items WHERE kot_id = '" +
                                                                         ticket + "' AND order_item_id = '" + lines[0] + "'");
      auto started = r.call(n, "update_kot_status", R"("id":)" + text(ticket) + R"(,"input":{"status":"preparing"})");
      ASSERT_TRUE(started.ok) << started.json;
      auto done = r.call(n, "update_kot_item_status",
                         R"("kotId":)" + text(ticket) + R"(,"itemId":)" + text(line) + R"(,"input":{"status":"completed"})");
      ASSERT_TRUE(done.ok) << done.json;
    }
  }
  // What the apart till does after the clash goes on to every till.
  auto next = r.tills[1]->open_order(R"({"orderType":"takeaway"})");
  ASSERT_TRUE(next.ok()) << next.error();
  ASSERT_TRUE(r.tills[1]->add_line(next->id, "item-4", 2).ok());
  ASSERT_TRUE(r.tills[1]->send_kot(next->id).ok());
  // The primary took its own ticket as it made it, the joined till's only
  // once the link was back.
  const std::string kept = kot_of(*r.tills[0], order, r.tills[0]->id());
  const std::string duplicate = kot_of(*r.tills[1], order, r.tills[1]->id());
  // The primary's kitchen started on its ticket where it sent second.
  const bool kept_started = c.kitchen_apart && c.first == 1;
  ASSERT_FALSE(kept.empty());
  ASSERT_FALSE(duplicate.empty());

  r.heal(1);
  ASSERT_TRUE(eventually([&] { return r.heard(0) && r.heard(1) && r.alike(order) && r.alike(next->id); }))
      << "T1's changes heard everywhere: " << r.heard(0) << ", T2's: " << r.heard(1)
      << ", T2's next order alike: " << r.alike(next->id) << "\n"
      << r.rows_text(order);
  for (auto& t : r.tills) {
    SCOPED_TRACE(t->id());
    EXPECT_EQ(scalar<std::int64_t>(t->db(), "SELECT COUNT(*) FROM change_refusals", -1), 0);
    // The kitchen: the primary's ticket carries every line once, with its
    // own kitchen's marks, and the other waits on no board.
    EXPECT_EQ(scalar<std::string>(t->db(), "SELECT group_concat(order_item_id || ' ' || status) FROM (SELECT * FROM "
                                           "kot_items WHERE kot_id = '" + kept + "' ORDER BY order_item_id)"),
              lines[0] + (kept_started ? " completed," : " pending,") + lines[1] + " pending");
    EXPECT_EQ(scalar<std::string>(t->db(), "SELECT status FROM kots WHERE id = '" + kept + "'"),
              kept_started ? "preparing" : "pending");
    EXPECT_EQ(scalar<std::string>(t->db(), "SELECT status || ' ' || (SELECT COUNT(*) FROM kot_items WHERE kot_id = "
                                           "kots.id) FROM kots WHERE id = '" + duplicate + "'"),
              "cancelled 0");
    EXPECT_EQ(scalar<std::int64_t>(t->db(), "SELECT COUNT(*) FROM kots WHERE order_id = '" + next->id +
                                                "' AND status = 'pending'"),
              1);
    // The bill: both payments kept and the excess raised.
    if (c.dine_in) {
      EXPECT_EQ(scalar<std::int64_t>(t->db(), "SELECT COUNT(*) FROM payments WHERE order_id = '" + order + "'", -1), 0);
      continue;
    }
    auto summary = payments::get_payment_summary_command(t->ctx(), {t->token(), order});
    ASSERT_TRUE(summary.ok()) << summary.error();
    EXPECT_DOUBLE_EQ(summary->total_paid, 2 * bill);
    EXPECT_DOUBLE_EQ(summary->overpaid, bill);
    auto overpaid = payments::get_overpaid_orders_command(t->ctx(), {t->token()});
    ASSERT_TRUE(overpaid.ok()) << overpaid.error();
    ASSERT_EQ(overpaid->size(), 1u);
    EXPECT_EQ(overpaid->front().order_id, order);
    EXPECT_DOUBLE_EQ(overpaid->front().overpaid, bill);
  }
  if (c.dine_in) return;

  // The payment taken twice is given back from the primary: paid once, on
  // every till, and the kitchen's ticket stays as it is.
  auto back = payments::cancel_payment_command(r.tills[0]->ctx(), {r.tills[0]->token(), payments[1], "Duplicate payment"});
  ASSERT_TRUE(back.ok()) << back.error();
  ASSERT_TRUE(eventually([&] { return r.heard(0) && r.alike(order); })) << r.rows_text(order);
  for (auto& t : r.tills) {
    SCOPED_TRACE(t->id());
    auto overpaid = payments::get_overpaid_orders_command(t->ctx(), {t->token()});
    ASSERT_TRUE(overpaid.ok()) << overpaid.error();
    EXPECT_TRUE(overpaid->empty());
    EXPECT_EQ(scalar<std::string>(t->db(), "SELECT status FROM orders WHERE id = '" + order + "'"), "paid");
    EXPECT_EQ(scalar<std::string>(t->db(), "SELECT status FROM kots WHERE id = '" + kept + "'"), "pending");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clashes, ApartKotsRoad,
    ::testing::Values(Case{"TakeawayPaidPrimaryFirstByLog", CatchUp::log_only, false, 0},
                      Case{"TakeawayPaidJoinedFirstByLog", CatchUp::log_only, false, 1},
                      Case{"TakeawayPaidPrimaryFirstByFullSync", CatchUp::full_sync, false, 0},
                      Case{"TakeawayPaidJoinedFirstByFullSync", CatchUp::full_sync, false, 1},
                      Case{"TableUnpaidPrimaryFirstByLog", CatchUp::log_only, true, 0},
                      Case{"TableUnpaidJoinedFirstByFullSync", CatchUp::full_sync, true, 1},
                      Case{"TakeawayPaidKitchenStartedApartByLog", CatchUp::log_only, false, 0, true},
                      Case{"TableUnpaidKitchenStartedApartByFullSync", CatchUp::full_sync, true, 1, true},
                      Case{"TakeawayOfTheJoinedTillPaidPrimaryFirstByFullSync", CatchUp::full_sync, false, 0, false, 1},
                      Case{"TakeawayOfTheJoinedTillPaidJoinedFirstByLog", CatchUp::log_only, false, 1, false, 1},
                      Case{"TableOfTheJoinedTillUnpaidPrimaryFirstByFullSync", CatchUp::full_sync, true, 0, true, 1}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// Two joined tills' tickets of one held bill, each recalled, paid and sent
// on its own till, and each started by a kitchen while the two were apart:
// T3 cut, and T2's ticket started on the primary's kitchen display; or both
// cut, each ticket started on its own till's display, and T3 back first.
// Every till ends with the ticket the primary took first (whatever either
// kitchen did, and whichever till heard which first), its kitchen's marks
// kept, the other cancelled empty, and its own till's history saying why.
struct TwoClients {
  const char* name;
  CatchUp catch_up;
  bool both_apart;
};

void PrintTo(const TwoClients& c, std::ostream* os) { *os << c.name; }

class TwoClientsApart : public ::testing::TestWithParam<TwoClients> {};

TEST_P(TwoClientsApart, TheTicketThePrimaryTookFirstKeepsTheLinesOnEveryTill) {
  const TwoClients& c = GetParam();
  ApartRestaurant r(c.catch_up);
  ASSERT_TRUE(r.linked());
  std::string order;
  std::vector<std::string> lines;
  ASSERT_NO_FATAL_FAILURE(r.open_takeaway(order, lines));
  ASSERT_TRUE(r.call(0, "update_order", R"("id":)" + text(order) + R"(,"input":{"status":"held"})").ok);
  ASSERT_TRUE(eventually([&] { return r.alike(order); })) << r.rows_text(order);
  const double bill = testing::bill_of(*r.tills[0], order);

  ASSERT_NO_FATAL_FAILURE(r.cut(2));
  if (c.both_apart) {
    ASSERT_NO_FATAL_FAILURE(r.cut(1));
  }
  std::array<std::string, 3> tickets;
  for (std::size_t n : {std::size_t{1}, std::size_t{2}}) {
    auto recalled = r.call(n, "update_order", R"("id":)" + text(order) + R"(,"input":{"status":"active"})");
    ASSERT_TRUE(recalled.ok) << recalled.json;
    auto paid = r.tills[n]->pay(order, bill, "pay-" + r.tills[n]->id());
    ASSERT_TRUE(paid.ok()) << paid.error();
    auto sent = r.call(n, "create_kot",
                       R"("input":{"orderId":)" + text(order) + R"(,"orderItemIds":)" + json::to_json(lines) + "}");
    ASSERT_TRUE(sent.ok) << sent.json;
    tickets[n] = kot_of(*r.tills[n], order, r.tills[n]->id());
    ASSERT_FALSE(tickets[n].empty());
    // The kitchen that sees it starts it and finishes its first line: the
    // primary's while the till is linked, else the till's own.
    ASSERT_NO_FATAL_FAILURE(r.start_and_finish(r.apart[n] ? n : 0, tickets[n], lines[0]));
  }
  // What the terrace does after the clash goes on to every till.
  auto next = r.tills[2]->open_order(R"({"orderType":"takeaway"})");
  ASSERT_TRUE(next.ok()) << next.error();
  ASSERT_TRUE(r.tills[2]->add_line(next->id, "item-4", 2).ok());
  ASSERT_TRUE(r.tills[2]->send_kot(next->id).ok());

  // The primary takes T2's ticket as T2 sends it while linked; with both
  // apart, T3's, which it hears of first.
  std::size_t first = 1;
  ASSERT_NO_FATAL_FAILURE(r.heal(2));
  if (c.both_apart) {
    first = 2;
    const std::string awaited = tickets[2];
    ASSERT_TRUE(eventually([&] {
      return scalar<std::int64_t>(r.tills[0]->db(), "SELECT COUNT(*) FROM kot_items WHERE kot_id = '" + awaited + "'") == 2;
    }));
    ASSERT_NO_FATAL_FAILURE(r.heal(1));
  }
  const std::string kept = tickets[first];
  const std::string duplicate = tickets[3 - first];
  const std::string kept_number = scalar<std::string>(r.tills[first]->db(), "SELECT kot_number FROM kots WHERE id = '" + kept + "'");
  ASSERT_TRUE(eventually([&] {
    return r.heard(0) && r.heard(1) && r.heard(2) && r.alike(order) && r.alike(next->id);
  })) << r.rows_text(order);
  for (auto& t : r.tills) {
    SCOPED_TRACE(t->id());
    EXPECT_EQ(scalar<std::int64_t>(t->db(), "SELECT COUNT(*) FROM change_refusals", -1), 0);
    EXPECT_EQ(scalar<std::string>(t->db(), "SELECT status || ': ' || group_concat(order_item_id || ' ' || ki_status) "
                                           "FROM (SELECT k.status, ki.order_item_id, ki.status AS ki_status FROM kots k "
                                           "JOIN kot_items ki ON ki.kot_id = k.id WHERE k.id = '" + kept +
                                           "' ORDER BY ki.order_item_id)"),
              "preparing: " + lines[0] + " completed," + lines[1] + " pending");
    EXPECT_EQ(scalar<std::string>(t->db(), "SELECT status || ' ' || (SELECT COUNT(*) FROM kot_items WHERE kot_id = "
                                           "kots.id) FROM kots WHERE id = '" + duplicate + "'"),
              "cancelled 0");
    // No till's word cancelled the kept ticket; the duplicate's own till
    // says why its ticket went.
    EXPECT_EQ(scalar<std::int64_t>(t->db(), "SELECT COUNT(*) FROM kot_status_changes WHERE kot_id = '" + kept +
                                                "' AND new_status = 'cancelled'", -1),
              0);
    if (t == r.tills[3 - first]) {
      EXPECT_EQ(scalar<std::string>(t->db(), "SELECT group_concat(old_status || ' ' || reason) FROM kot_status_changes "
                                             "WHERE kot_id = '" + duplicate + "' AND new_status = 'cancelled'"),
                "preparing Duplicate of " + kept_number + ", which carries its lines");
    }
    EXPECT_EQ(scalar<std::int64_t>(t->db(), "SELECT COUNT(*) FROM kots WHERE order_id = '" + next->id +
                                                "' AND status = 'pending'"),
              1);
    auto summary = payments::get_payment_summary_command(t->ctx(), {t->token(), order});
    ASSERT_TRUE(summary.ok()) << summary.error();
    EXPECT_DOUBLE_EQ(summary->total_paid, 2 * bill);
    EXPECT_DOUBLE_EQ(summary->overpaid, bill);
  }
}

INSTANTIATE_TEST_SUITE_P(
    KitchensStartedApart, TwoClientsApart,
    ::testing::Values(TwoClients{"OneCutByLog", CatchUp::log_only, false},
                      TwoClients{"OneCutByFullSync", CatchUp::full_sync, false},
                      TwoClients{"BothCutByLog", CatchUp::log_only, true},
                      TwoClients{"BothCutByFullSync", CatchUp::full_sync, true}),
    [](const ::testing::TestParamInfo<TwoClients>& p) { return std::string(p.param.name); });

// A till cut while another sends a ticket that the primary's kitchen starts
// and marks. Back, it hears the primary's changes before the other till's
// (each origin's after another's, behind a catch-up's copy or not), so the
// ticket's sending reaches it after the marks made on it: it holds them as
// every till does.
class CutWhileTheKitchenMarks : public ::testing::TestWithParam<CatchUp> {};

TEST_P(CutWhileTheKitchenMarks, TheTillBackHoldsTheMarksOfATicketSentMeanwhile) {
  ApartRestaurant r(GetParam());
  ASSERT_TRUE(r.linked());
  std::string order;
  std::vector<std::string> lines;
  ASSERT_NO_FATAL_FAILURE(r.open_takeaway(order, lines));
  ASSERT_TRUE(eventually([&] { return r.alike(order); })) << r.rows_text(order);

  ASSERT_NO_FATAL_FAILURE(r.cut(2));
  auto sent = r.call(1, "create_kot",
                     R"("input":{"orderId":)" + text(order) + R"(,"orderItemIds":)" + json::to_json(lines) + "}");
  ASSERT_TRUE(sent.ok) << sent.json;
  const std::string ticket = kot_of(*r.tills[1], order, r.tills[1]->id());
  ASSERT_FALSE(ticket.empty());
  ASSERT_NO_FATAL_FAILURE(r.start_and_finish(0, ticket, lines[0]));

  ASSERT_NO_FATAL_FAILURE(r.heal(2));
  ASSERT_TRUE(eventually([&] { return r.heard(0) && r.heard(1) && r.alike(order); })) << r.rows_text(order);
  for (auto& t : r.tills) {
    SCOPED_TRACE(t->id());
    EXPECT_EQ(scalar<std::string>(t->db(), "SELECT status || ': ' || group_concat(order_item_id || ' ' || ki_status) "
                                           "FROM (SELECT k.status, ki.order_item_id, ki.status AS ki_status FROM kots k "
                                           "JOIN kot_items ki ON ki.kot_id = k.id WHERE k.id = '" + ticket +
                                           "' ORDER BY ki.order_item_id)"),
              "preparing: " + lines[0] + " completed," + lines[1] + " pending");
  }
}

INSTANTIATE_TEST_SUITE_P(Catch, CutWhileTheKitchenMarks, ::testing::Values(CatchUp::log_only, CatchUp::full_sync),
                         [](const ::testing::TestParamInfo<CatchUp>& p) {
                           return std::string(p.param == CatchUp::log_only ? "ByLog" : "ByFullSync");
                         });

}  // namespace
}  // namespace tavolyn::sync
