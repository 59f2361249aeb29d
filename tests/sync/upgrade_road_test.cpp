// Three terminals of one restaurant as the programs it runs, on this
// machine's loopback: all three start on the previous release (built from
// its commit, cmake/PreviousRelease.cmake), a client of it makes a split
// that its primary cannot take, and then the primary is upgraded in place
// beside the two clients still on the previous release, its clients linking
// to it one at a time. On it a merge and a split of tables opened on the
// clients answer as on any till, and every till's bills, lines and floor
// agree within 10 s, the client's split among them: what the older tills
// cannot apply of a move reaches them as the whole copies of the orders it
// touched. Then the
// clients are upgraded in turn: within 10 s of the last, every till holds
// the same orders with their lines under the same orders, each order
// billed as the lines it holds and its tax rows its bill's, and the split
// the older primary refused stands on every till. The tickets of the
// upgraded primary's moves: the older tills hold every one, but the
// previous release moves no ticket it holds, so the merged-away order keeps
// its tickets there until the upgrade, which puts each with its lines.
//
// All three on the previous release, a client's split and merges of other
// tills' orders, which that release's primary refuses, one merge followed
// by a transfer of the merged table: once every till is upgraded, whichever
// till first and whether that client's first push reaches the primary of
// the previous release or the upgraded one, every move stands on every
// till as the client made it, with its tickets and the floor, and no
// cancelled order holds food.
//
// Three programs of this release alike: a merge, a split and a transfer of
// tables opened on other tills reach every till's floor within a second,
// a cash refund rounded down on a client reaches every till with its
// credit note, and a customer's credit sale, its refund and her payment,
// each on another till, are on every till with her ledgers within a second.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "floor_views.hpp"
#include "program_terminals.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::ProgramTerminal;
using tavolyn::testing::eventually;

constexpr auto kAgreeWithin = 10s;

std::string this_release() { return TAVOLYN_THIS_RELEASE_PROGRAM; }
std::string previous_release() { return TAVOLYN_PREVIOUS_RELEASE_PROGRAM; }

// Every order's bill as every till must hold it: status, subtotal, tax, total.
constexpr const char* kBills =
    "SELECT id || '|' || status || '|' || printf('%.2f|%.2f|%.2f', subtotal, tax_amount, grand_total) FROM orders "
    "ORDER BY id";
// Every line under its order.
constexpr const char* kPlaced = "SELECT id || '|' || order_id FROM order_items ORDER BY id";
// Orders not billed as the lines they hold, or whose tax rows are not their bill's.
constexpr const char* kApart =
    "SELECT o.id || ' (' || o.order_number || '): ' || printf('%.2f', o.subtotal) || ' of ' || "
    "printf('%.2f', (SELECT COALESCE(SUM(i.total_price), 0) FROM order_items i WHERE i.order_id = o.id)) || "
    "' of lines, tax ' || printf('%.2f', o.tax_amount + COALESCE(o.vat_amount, 0)) || ' against rows of ' || "
    "printf('%.2f', (SELECT COALESCE(SUM(t.tax_amount), 0) FROM order_tax_breakdown t WHERE t.order_id = o.id)) "
    "FROM orders o WHERE o.status <> 'cancelled' AND (ABS(o.subtotal - (SELECT COALESCE(SUM(i.total_price), 0) "
    "FROM order_items i WHERE i.order_id = o.id)) > 0.005 OR ABS((SELECT COALESCE(SUM(t.tax_amount), 0) FROM "
    "order_tax_breakdown t WHERE t.order_id = o.id) - o.tax_amount - COALESCE(o.vat_amount, 0)) > 0.015) "
    "ORDER BY o.id";

// Every ticket under its order, with its status.
constexpr const char* kTickets = "SELECT id || '|' || order_id || '|' || status FROM kots ORDER BY id";
// A cancelled order that still holds a line or a ticket the kitchen works
// on: food on no payable bill.
constexpr const char* kFoodOnNoBill =
    "SELECT o.id || ': ' || (SELECT COUNT(*) FROM order_items i WHERE i.order_id = o.id) || ' lines, ' || "
    "(SELECT COUNT(*) FROM kots k WHERE k.order_id = o.id AND k.status NOT IN ('cancelled', 'completed', "
    "'served')) || ' live tickets' FROM orders o WHERE o.status = 'cancelled' AND (EXISTS (SELECT 1 FROM "
    "order_items i WHERE i.order_id = o.id) OR EXISTS (SELECT 1 FROM kots k WHERE k.order_id = o.id AND "
    "k.status NOT IN ('cancelled', 'completed', 'served'))) ORDER BY o.id";
// Tickets whose every line another order holds: a ticket left behind under
// the order all its lines moved from (a split of some of a ticket's lines
// leaves it with the rest).
constexpr const char* kTicketsLeftBehind =
    "SELECT k.id || ' under ' || k.order_id FROM kots k WHERE EXISTS (SELECT 1 FROM kot_items ki JOIN order_items i "
    "ON i.id = ki.order_item_id WHERE ki.kot_id = k.id) AND NOT EXISTS (SELECT 1 FROM kot_items ki JOIN order_items "
    "i ON i.id = ki.order_item_id WHERE ki.kot_id = k.id AND i.order_id = k.order_id) ORDER BY k.id";

struct OlderMerge;

class UpgradeRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    web_port_ = tavolyn::testing::unused_port();
    sync_port_ = tavolyn::testing::unused_port();
    for (const char* name : {"primary", "bar", "terrace"}) {
      tills_.push_back(std::make_unique<ProgramTerminal>(name, folder_.path(), web_port_));
    }
  }
  void TearDown() override {
    for (auto it = tills_.rbegin(); it != tills_.rend(); ++it) (*it)->stop();
    if (!HasFailure()) return;
    // The programs' logs of a failed run, for a look afterwards: one folder
    // a failure, so that a later one (a repeated run) keeps this one's too.
    static int failures = 0;
    const auto kept = std::filesystem::temp_directory_path() /
                      ("upgrade-road-" + std::to_string(::getpid()) + "-" + std::to_string(++failures) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(kept);
    for (auto& t : tills_) {
      std::error_code ec;
      std::filesystem::copy_file(t->log_path(), kept / t->log_path().filename(),
                                 std::filesystem::copy_options::overwrite_existing, ec);
      // Its database as the till left it (the programs have stopped).
      for (const char* file : {"pos.db", "pos.db-wal"}) {
        std::filesystem::copy_file(t->data_dir() / file, kept / (t->name() + "-" + file),
                                   std::filesystem::copy_options::overwrite_existing, ec);
      }
    }
    ADD_FAILURE() << "the terminals' logs and databases are kept in " << kept;
  }

  ProgramTerminal& primary() { return *tills_[0]; }
  ProgramTerminal& bar() { return *tills_[1]; }
  ProgramTerminal& terrace() { return *tills_[2]; }

  // The primary, the bar (T2) and the terrace (T3) on `program`, the
  // primary set up with the lawn's `tables`, which the others then hold.
  void open_lawn(const std::string& program, const std::vector<std::string>& tables) {
    primary().start(program);
    primary().set_up_primary(sync_port_);
    for (const auto& table : tables) {
      primary().call("create_table", {{"tableNumber", json::Value(table)},
                                      {"section", json::Value("lawn")},
                                      {"capacity", json::Value(std::int64_t{4})}});
    }
    bar().start(program);
    ASSERT_EQ(bar().join(sync_port_, "Bar"), "T2");
    terrace().start(program);
    ASSERT_EQ(terrace().join(sync_port_, "Terrace"), "T3");
    const std::string count = std::to_string(tables.size());
    ASSERT_TRUE(eventually([&] { return bar().text("SELECT COUNT(*) FROM tables WHERE section = 'lawn'") == count &&
                                        terrace().text("SELECT COUNT(*) FROM tables WHERE section = 'lawn'") == count; },
                           30s));
  }

  // A party seated at table `number` on `till`: its order, the lines
  // (item, quantity) and a KOT; the order's id.
  std::string seat(ProgramTerminal& till, const std::string& number,
                   const std::vector<std::pair<std::string, int>>& lines) {
    const json::Value order = till.call(
        "create_order",
        {{"input", json::Object{{"orderType", json::Value("dine_in")}, {"tableNumber", json::Value(number)}}}});
    const json::Value* id = order.find("id");
    if (id == nullptr || !id->is_string()) return {};
    int n = 0;
    for (const auto& [item, quantity] : lines) {
      till.call("add_order_item",
                {{"orderId", *id},
                 {"input", json::Object{{"itemId", json::Value(item)},
                                        {"quantity", json::Value(std::int64_t{quantity})},
                                        {"idempotencyKey", json::Value(id->as_string() + "-" + std::to_string(++n))}}}});
    }
    till.call("create_kot", {{"input", json::Object{{"orderId", *id}}}});
    // Its cashier closes the table's screen: the table is let go.
    till.call("release_table_lock", {{"tableId", json::Value(table_id(number))}});
    return id->as_string();
  }
  // `command` on `till`, answered 200 once the tables it names are let go
  // everywhere (a lock's release reaches the primary a moment later).
  json::Value act(ProgramTerminal& till, const std::string& command, json::Object args) {
    ProgramTerminal::Answer answer;
    (void)eventually(
        [&] {
          json::Object signed_in = args;
          signed_in.push_back({"token", json::Value(till.token())});
          answer = till.invoke(command, json::Value(std::move(signed_in)));
          return answer.status == 200 || answer.body.find(" is open on ") == std::string::npos;
        },
        10s);
    EXPECT_EQ(answer.status, 200u) << till.name() << " " << command << ": " << answer.body;
    return answer.value();
  }
  // `lines` split off the order at table `from` on `till` to table `to`;
  // the split-off order's id (none when the split failed).
  std::string split_off(ProgramTerminal& till, const std::string& from, const std::vector<std::string>& lines,
                        const std::string& to) {
    json::Array ids;
    for (const auto& line : lines) ids.push_back(json::Value(line));
    const json::Value split = act(till, "split_table",
                                  {{"input", json::Object{{"tableId", json::Value(table_id(from))},
                                                          {"orderItemIds", json::Value(std::move(ids))},
                                                          {"targetTableId", json::Value(table_id(to))}}}});
    const json::Value* made = split.find("newOrder");
    const json::Value* id = made != nullptr ? made->find("id") : nullptr;
    EXPECT_TRUE(id != nullptr && id->is_string()) << json::to_json(split);
    return id != nullptr && id->is_string() ? id->as_string() : std::string();
  }
  // The ids of an order's tickets on `till`.
  std::vector<std::string> tickets_of(ProgramTerminal& till, const std::string& order) {
    return till.rows("SELECT id FROM kots WHERE order_id = '" + order + "' ORDER BY id");
  }
  // The ids of an order's lines on `till`, in their order.
  std::vector<std::string> lines_of(ProgramTerminal& till, const std::string& order) {
    return till.rows("SELECT id FROM order_items WHERE order_id = '" + order + "' ORDER BY created_at, id");
  }
  std::string table_id(const std::string& number) {
    return primary().text("SELECT id FROM tables WHERE table_number = '" + number + "'");
  }

  // A takeaway of two Dal Makhani at 262.50 on `till`, for `customer` when
  // one is named, sent to the kitchen and paid 262.50 by each of `methods`.
  struct Sale {
    std::string order;
    std::string line;
  };
  Sale sell_two_dal(ProgramTerminal& till, const std::vector<std::string>& methods, const std::string& customer = "") {
    json::Object input{{"orderType", json::Value("takeaway")}};
    if (!customer.empty()) input.push_back({"customerId", json::Value(customer)});
    const json::Value order = till.call("create_order", {{"input", json::Value(std::move(input))}});
    const json::Value* id = order.find("id");
    EXPECT_TRUE(id != nullptr && id->is_string()) << json::to_json(order);
    if (id == nullptr || !id->is_string()) return {};
    const json::Value line = till.call(
        "add_order_item", {{"orderId", *id},
                           {"input", json::Object{{"itemId", json::Value("item-4")},
                                                  {"quantity", json::Value(std::int64_t{2})},
                                                  {"idempotencyKey", json::Value(id->as_string() + "-dal")}}}});
    const json::Value* line_id = line.find("id");
    EXPECT_TRUE(line_id != nullptr && line_id->is_string()) << json::to_json(line);
    till.call("create_kot", {{"input", json::Object{{"orderId", *id}}}});
    EXPECT_EQ(till.text("SELECT printf('%.2f', grand_total) FROM orders WHERE id = '" + id->as_string() + "'"),
              "525.00");
    for (const auto& method : methods) {
      json::Object paid{{"orderId", *id},
                        {"amount", json::Value(262.5)},
                        {"paymentMethod", json::Value(method)},
                        {"idempotencyKey", json::Value(id->as_string() + "-" + method)}};
      if (method == "cash") paid.push_back({"receivedAmount", json::Value(262.5)});
      till.call("create_payment", {{"input", json::Value(std::move(paid))}});
    }
    return {id->as_string(), line_id != nullptr && line_id->is_string() ? line_id->as_string() : ""};
  }
  // Credit and loyalty switched on at the primary (points at 0.1 a rupee),
  // and held so by the clients.
  void switch_on_credit_and_points() {
    primary().call("update_settings", {{"input", json::Object{{"creditEnabled", json::Value(true)},
                                                              {"loyaltyEnabled", json::Value(true)},
                                                              {"pointsPerRupee", json::Value(0.1)}}}});
    constexpr const char* kSwitches = "SELECT credit_enabled || '/' || loyalty_enabled FROM settings WHERE id = 1";
    ASSERT_TRUE(
        eventually([&] { return bar().text(kSwitches) == "1/1" && terrace().text(kSwitches) == "1/1"; }, 30s));
  }
  // A new customer made on `till`: her id.
  std::string new_customer(ProgramTerminal& till, const std::string& phone, const std::string& name) {
    const json::Value made = till.call(
        "create_customer", {{"input", json::Object{{"phone", json::Value(phone)}, {"name", json::Value(name)}}}});
    const json::Value* id = made.find("id");
    EXPECT_TRUE(id != nullptr && id->is_string()) << json::to_json(made);
    return id != nullptr && id->is_string() ? id->as_string() : std::string();
  }
  // One of the sale's two units refunded on `till`.
  void refund_one_dal(ProgramTerminal& till, const Sale& sale) {
    till.call("partial_refund_order",
              {{"id", json::Value(sale.order)},
               {"input", json::Object{{"reason", json::Value("Spilt")},
                                      {"managerPin", json::Value(testing::kProgramManagerPin)},
                                      {"items", json::Array{json::Value(json::Object{
                                                    {"orderItemId", json::Value(sale.line)},
                                                    {"quantity", json::Value(std::int64_t{1})}})}}}}});
  }

  // Every till holds what `sql` reads as the primary does, within `limit`.
  ::testing::AssertionResult agree(const char* sql, std::chrono::milliseconds limit) {
    std::string why;
    if (eventually(
            [&] {
              const auto held = primary().rows(sql);
              for (std::size_t n = 1; n < tills_.size(); ++n) {
                const auto other = tills_[n]->rows(sql);
                if (other != held) {
                  why = tills_[n]->name() + ": " + ::testing::PrintToString(other) + "\nprimary: " +
                        ::testing::PrintToString(held);
                  return false;
                }
              }
              return true;
            },
            limit)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << why;
  }

  // How every till is upgraded: in `order` (0 the primary, 1 the bar, 2 the
  // terrace), each held until the catch-ups its start brings have ended;
  // with `primary_away`, the primary is stopped before the first till's
  // restart and started again on this release in its turn, so that what the
  // tills upgraded before it push reaches it only then.
  struct Upgrade {
    std::vector<std::size_t> order;
    bool primary_away = false;
  };
  // All three on the previous release, the bar splits the primary's table,
  // merges the primary's table into the terrace's, and merges another of the
  // primary's into the terrace's and moves the merged table on; then every
  // till is upgraded as `upgrade` says.
  void older_moves_settle(const Upgrade& upgrade);
  // Merges of the primary's orders into the terrace's that the bar makes on
  // the previous release (below).
  void seat_merges(std::vector<OlderMerge>& merges);
  void merge_on_bar(const std::vector<OlderMerge>& merges);
  void merges_stand(const std::vector<OlderMerge>& merges);

  void start_signed_in(ProgramTerminal& till, const std::string& program) {
    till.start(program);
    till.sign_in();
  }
  // Holds the test until `client`, linked anew since its log ran to `mark`,
  // has ended the catch-up (a push, then a pull) of that link, as its log
  // tells in either release: its push then has reached the primary it is
  // linked to now, and what comes next meets what that push left.
  ::testing::AssertionResult caught_up(ProgramTerminal& client, std::uintmax_t mark) {
    if (eventually(
            [&] {
              // The catch-up of the latest link, which began after it.
              bool ended = false;
              for (const auto& line : client.log_lines("", mark)) {
                if (line.find("Connected to sync server as") != std::string::npos) {
                  ended = false;
                } else if (line.find("Cleared stale queue messages after client full sync pull") != std::string::npos) {
                  ended = true;
                }
              }
              return ended;
            },
            60s)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << client.name() << " linked again and ended no catch-up since: "
                                         << ::testing::PrintToString(client.log_lines("sync", mark));
  }
  // The client `n` started again on `program`, held until its catch-up ended.
  void restart_client(std::size_t n, const std::string& program) {
    ProgramTerminal& client = *tills_[n];
    client.stop();
    const std::uintmax_t mark = client.log_size();
    start_signed_in(client, program);
    ASSERT_TRUE(caught_up(client, mark));
  }
  // The primary (stopped, or stopped here) started on `program`. Its clients
  // link to it one at a time, each once the one before has ended its
  // catch-up: the bar, if it runs, links again of its own accord; the
  // terrace is stopped for the primary's start and started again on its own
  // program once the bar's push is in. A till of the previous release moves
  // a line by taking it off one order and adding it to the other, two
  // entries apart, and a pull it imports read before another's move would
  // put the line back where it was between the two: such a till's bills of
  // a move passed on to it while its own catch-up runs may differ from the
  // others' until it runs this release. Here no catch-up runs beside
  // another's push.
  void start_primary(const std::string& program) {
    primary().stop();
    const bool terrace_ran = terrace().running();
    const std::string terrace_program = terrace().program();
    terrace().stop();
    const std::uintmax_t bar_mark = bar().log_size();
    start_signed_in(primary(), program);
    if (bar().running()) {
      ASSERT_TRUE(caught_up(bar(), bar_mark));
    }
    if (terrace_ran) restart_client(2, terrace_program);
  }
  // The till `n` upgraded in place: the primary as start_primary starts it,
  // a client as restart_client does.
  void upgrade(std::size_t n) {
    if (n == 0) {
      start_primary(this_release());
    } else {
      restart_client(n, this_release());
    }
  }

  tavolyn::testing::TempDir folder_;
  std::uint16_t web_port_ = 0;
  std::uint16_t sync_port_ = 0;
  std::vector<std::unique_ptr<ProgramTerminal>> tills_;
};

TEST_F(UpgradeRoad, APrimaryUpgradedInPlaceBesideOlderTillsMovesTablesAndEveryTillsBillsAgree) {
  ASSERT_FALSE(previous_release().empty())
      << "the previous release could not be built: " << TAVOLYN_PREVIOUS_RELEASE_MISSING;
  // All three on the previous release.
  open_lawn(previous_release(), {"M1", "M2", "M3", "M4", "R1", "R2"});
  ASSERT_FALSE(HasFailure());

  // The parties the upgraded primary moves, seated on the older clients,
  // and one the bar splits while its primary runs the previous release.
  const std::string merged_away = seat(bar(), "M1", {{"item-4", 1}, {"item-7", 1}});
  const std::string merged_into = seat(terrace(), "M2", {{"item-2", 1}});
  const std::string split_from = seat(bar(), "M3", {{"item-4", 1}, {"item-7", 1}, {"item-9", 1}});
  const std::string refused_source = seat(bar(), "R1", {{"item-4", 1}, {"item-7", 2}, {"item-9", 1}});
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(agree(kBills, 20s)) << "sold on the previous release";
  const auto r1_lines = lines_of(bar(), refused_source);
  ASSERT_EQ(r1_lines.size(), 3u);
  const std::string refused_order = split_off(bar(), "R1", {r1_lines[2]}, "R2");
  ASSERT_FALSE(refused_order.empty());
  const auto away_tickets = tickets_of(bar(), merged_away);
  ASSERT_FALSE(away_tickets.empty());
  // That release's primary cannot move the line: the split-off bill holds
  // none there. Its restart waits for the split's order and table there.
  ASSERT_TRUE(eventually(
      [&] {
        return primary().text("SELECT COUNT(*) FROM orders WHERE id = '" + refused_order + "'") == "1" &&
               primary().text("SELECT status FROM tables WHERE table_number = 'R2'") == "occupied";
      },
      20s));
  EXPECT_EQ(primary().text("SELECT COUNT(*) FROM order_items WHERE order_id = '" + refused_order + "'"), "0");

  SCOPED_TRACE("the primary upgraded in place beside the older clients");
  // The moves wait for the older clients' pushes to the upgraded primary.
  upgrade(0);
  ASSERT_FALSE(HasFailure());
  act(primary(), "merge_tables", {{"input", json::Object{{"sourceTableIds", json::Array{json::Value(table_id("M1"))}},
                                                         {"targetTableId", json::Value(table_id("M2"))}}}});
  const auto m3_lines = lines_of(primary(), split_from);
  ASSERT_EQ(m3_lines.size(), 3u);
  ASSERT_FALSE(split_off(primary(), "M3", {m3_lines[0], m3_lines[1]}, "M4").empty());
  ASSERT_FALSE(HasFailure());
  // Every bill and line, the bar's split among them: the upgraded primary
  // took the bar's own bills from its push, and passed the move on.
  EXPECT_TRUE(agree(kBills, kAgreeWithin)) << "after the moves on the upgraded primary";
  EXPECT_TRUE(agree(kPlaced, kAgreeWithin)) << "each line under one order, the clients still older";
  for (auto& t : tills_) EXPECT_EQ(t->rows(kApart), std::vector<std::string>{}) << t->name();
  EXPECT_EQ(bar().text("SELECT status FROM orders WHERE id = '" + merged_away + "'"), "cancelled");
  EXPECT_EQ(terrace().text("SELECT status FROM orders WHERE id = '" + merged_away + "'"), "cancelled");
  const std::string floor = "SELECT id || '|' || status || '|' || COALESCE(current_order_id, '-') FROM tables "
                            "WHERE section = 'lawn' ORDER BY id";
  EXPECT_TRUE(agree(floor.c_str(), kAgreeWithin)) << "the floor";
  // The tickets of the moves: on the upgraded primary each under the order
  // holding its lines. The previous release moves no ticket it holds (a
  // received ticket keeps its order, and nothing it applies moves or
  // removes one), so on the older tills every ticket is there once, but the
  // merged-away order keeps its tickets until they run this release.
  const std::string ticket_ids = "SELECT id FROM kots ORDER BY id";
  EXPECT_TRUE(agree(ticket_ids.c_str(), kAgreeWithin)) << "every ticket once on every till";
  EXPECT_EQ(primary().rows(kTicketsLeftBehind), std::vector<std::string>{});
  EXPECT_EQ(tickets_of(primary(), merged_away), std::vector<std::string>{});
  for (ProgramTerminal* older : {&bar(), &terrace()}) {
    EXPECT_EQ(tickets_of(*older, merged_away), away_tickets)
        << older->name() << ": the previous release's tickets stay where they were";
  }

  SCOPED_TRACE("every till upgraded");
  upgrade(1);
  upgrade(2);
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(agree(kPlaced, kAgreeWithin)) << "each line under one order on every till";
  EXPECT_TRUE(agree(kBills, kAgreeWithin)) << "after every till is upgraded";
  EXPECT_TRUE(agree(kTickets, kAgreeWithin)) << "every ticket under one order on every till";
  for (auto& t : tills_) {
    SCOPED_TRACE(t->name());
    EXPECT_EQ(t->rows(kApart), std::vector<std::string>{});
    EXPECT_EQ(t->rows(kTicketsLeftBehind), std::vector<std::string>{}) << "the upgrade moves each ticket to its lines";
    EXPECT_EQ(t->rows(kFoodOnNoBill), std::vector<std::string>{});
  }
  for (auto& t : tills_) {
    EXPECT_EQ(t->text("SELECT COUNT(*) FROM order_items WHERE order_id = '" + refused_order + "'"), "1")
        << t->name() << ": the split the older primary refused";
  }
  (void)merged_into;
}

// All three on the previous release, the bar splits the primary's table,
// merges the primary's table into the terrace's, and merges another of the
// primary's tables into the terrace's and then moves the merged table to a
// free one; every till is then upgraded as given, each start held until the
// catch-ups it brings have ended, so that each push lands where the order
// says (a till upgraded before its primary pushes to the primary of the
// previous release, which takes the moved-to orders' rows without the lines
// the moves put there). Each move stands on every till as the bar made it:
// the split-off order holds its line, each merged-away order is cancelled
// and empty, its lines and tickets under the order it joined, the moved
// table runs the merged order, and every till holds the same bills, lines,
// tickets and floor.
void UpgradeRoad::older_moves_settle(const Upgrade& upgrade) {
  ASSERT_FALSE(previous_release().empty())
      << "the previous release could not be built: " << TAVOLYN_PREVIOUS_RELEASE_MISSING;
  open_lawn(previous_release(), {"S1", "S2", "G1", "G2", "H1", "H2", "H3"});
  ASSERT_FALSE(HasFailure());
  const std::string split_source = seat(primary(), "S1", {{"item-4", 1}, {"item-7", 1}, {"item-9", 1}});
  struct Merge {
    std::string away, into;  // the orders
    std::string moved_on;    // the table the merged one moves to after, if any
    std::vector<std::string> away_lines = {};  // the lines that leave
    std::vector<std::string> tickets = {};     // the tickets the joined order ends with
  };
  Merge merges[] = {{seat(primary(), "G1", {{"item-4", 1}, {"item-7", 1}}), seat(terrace(), "G2", {{"item-2", 1}}), ""},
                    {seat(primary(), "H1", {{"item-4", 1}, {"item-9", 1}}), seat(terrace(), "H2", {{"item-7", 1}}),
                     "H3"}};
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(agree(kPlaced, 20s)) << "sold on the previous release";
  // The tickets are read from the bar's copy: each goes after its order's
  // lines, so they are waited for as well.
  ASSERT_TRUE(agree(kTickets, 20s)) << "the tickets of what was sold";
  const auto source_lines = lines_of(bar(), split_source);
  ASSERT_EQ(source_lines.size(), 3u);
  for (Merge& m : merges) {
    m.away_lines = lines_of(bar(), m.away);
    ASSERT_EQ(m.away_lines.size(), 2u);
    m.tickets = tickets_of(bar(), m.into);
    const auto away_tickets = tickets_of(bar(), m.away);
    ASSERT_FALSE(away_tickets.empty());
    m.tickets.insert(m.tickets.end(), away_tickets.begin(), away_tickets.end());
    std::sort(m.tickets.begin(), m.tickets.end());
  }

  SCOPED_TRACE("the bar's moves of other tills' orders on the previous release");
  const std::string split_order = split_off(bar(), "S1", {source_lines[2]}, "S2");
  ASSERT_FALSE(split_order.empty());
  act(bar(), "merge_tables", {{"input", json::Object{{"sourceTableIds", json::Array{json::Value(table_id("G1"))}},
                                                     {"targetTableId", json::Value(table_id("G2"))}}}});
  act(bar(), "merge_tables", {{"input", json::Object{{"sourceTableIds", json::Array{json::Value(table_id("H1"))}},
                                                     {"targetTableId", json::Value(table_id("H2"))}}}});
  (void)bar().call("release_table_lock", {{"tableId", json::Value(table_id("H2"))}});
  act(bar(), "transfer_table",
      {{"fromTableId", json::Value(table_id("H2"))}, {"toTableId", json::Value(table_id("H3"))}});
  ASSERT_FALSE(HasFailure());
  // That release's primary refuses the entries that name a line under
  // another order than it holds it: the split-off order and the merged-into
  // bills stay on the bar alone, the merged-away orders are cancelled there,
  // and the transfer's row of the merged order is taken.
  ASSERT_TRUE(eventually(
      [&] {
        return primary().text("SELECT group_concat(status, ' ') FROM (SELECT status FROM orders WHERE id IN ('" +
                              merges[0].away + "', '" + merges[1].away + "'))") == "cancelled cancelled" &&
               primary().text("SELECT table_number FROM orders WHERE id = '" + merges[1].into + "'") == "H3";
      },
      20s))
      << "the moves reach the older primary";

  std::string upgraded;
  for (std::size_t n : upgrade.order) upgraded += (upgraded.empty() ? "" : ", ") + tills_[n]->name();
  if (upgrade.primary_away) upgraded += ", the primary stopped meanwhile";
  SCOPED_TRACE("every till upgraded in turn: " + upgraded);
  if (upgrade.primary_away) primary().stop();
  std::set<std::size_t> on_this_release;
  for (std::size_t n : upgrade.order) {
    if (n != 0 && !primary().running()) {
      // Its catch-up waits for the primary.
      tills_[n]->stop();
      start_signed_in(*tills_[n], this_release());
    } else {
      this->upgrade(n);
    }
    ASSERT_FALSE(HasFailure());
    on_this_release.insert(n);
    // Once the primary and the bar run this release, the bar's moves reach
    // a till still on the previous one as whole copies it applies: its
    // lines and bills as on the others (its tickets wait for its upgrade).
    if (on_this_release.size() == 2 && on_this_release.contains(0) && on_this_release.contains(1)) {
      EXPECT_TRUE(agree(kPlaced, kAgreeWithin)) << "each line under one order, the terrace still older";
      EXPECT_TRUE(agree(kBills, kAgreeWithin)) << "every bill, the terrace still older";
    }
  }
  EXPECT_TRUE(agree(kPlaced, kAgreeWithin)) << "each line under one order on every till";
  EXPECT_TRUE(agree(kBills, kAgreeWithin)) << "every bill";
  EXPECT_TRUE(agree(kTickets, kAgreeWithin)) << "every ticket";
  const std::string floor = "SELECT table_number || '|' || status || '|' || COALESCE(current_order_id, '-') FROM "
                            "tables WHERE section = 'lawn' ORDER BY table_number";
  EXPECT_TRUE(agree(floor.c_str(), kAgreeWithin)) << "the floor";
  const std::vector<std::string> seated = {
      "G1|available|-", "G2|occupied|" + merges[0].into, "H1|available|-", "H2|available|-",
      "H3|occupied|" + merges[1].into, "S1|occupied|" + split_source, "S2|occupied|" + split_order};
  for (auto& t : tills_) {
    SCOPED_TRACE(t->name());
    EXPECT_EQ(t->rows(kApart), std::vector<std::string>{});
    EXPECT_EQ(t->rows(kFoodOnNoBill), std::vector<std::string>{});
    EXPECT_EQ(t->rows(kTicketsLeftBehind), std::vector<std::string>{});
    EXPECT_EQ(t->rows("SELECT id FROM order_items WHERE order_id = '" + split_order + "'"),
              std::vector<std::string>{source_lines[2]})
        << "the split stands";
    for (const Merge& m : merges) {
      SCOPED_TRACE(m.moved_on.empty() ? "the merge" : "the merge whose table moved on");
      EXPECT_EQ(t->text("SELECT status FROM orders WHERE id = '" + m.away + "'"), "cancelled");
      EXPECT_EQ(t->text("SELECT COUNT(*) FROM order_items WHERE order_id = '" + m.into + "' AND id IN ('" +
                        m.away_lines[0] + "', '" + m.away_lines[1] + "')"),
                "2")
          << "the merge stands";
      EXPECT_EQ(tickets_of(*t, m.into), m.tickets) << "the merged-away tickets follow their lines";
    }
    EXPECT_EQ(t->rows(floor), seated);
  }
  // Nothing of the moves is refused once the bar runs this release.
  EXPECT_EQ(primary().log_lines("Push from T2: Refused"), std::vector<std::string>{});
  EXPECT_EQ(primary().log_lines("Push from T3: Refused"), std::vector<std::string>{});
}

TEST_F(UpgradeRoad, MovesAnOlderTillMadeOfOtherTillsOrdersStandOnEveryTillOnceAllAreUpgraded) {
  // The primary first, then the till that moved, then the one whose orders
  // took the merges.
  older_moves_settle({{0, 1, 2}});
}

TEST_F(UpgradeRoad, MovesAnOlderTillMadeStandWhenTheTillWhoseOrderTheyJoinedIsUpgradedBeforeIt) {
  older_moves_settle({{0, 2, 1}});
}

TEST_F(UpgradeRoad, MovesAnOlderTillMadeStandWhenItRunsThisReleaseBeforeItsPrimaryDoes) {
  // Its catch-up meets the older primary, which takes the rows of the orders
  // the moves joined and keeps their lines where they were; the push after
  // the primary's upgrade carries the moves.
  older_moves_settle({{1, 0, 2}});
}

TEST_F(UpgradeRoad, MovesAnOlderTillMadeStandWhenItRunsThisReleaseWhileItsPrimaryIsDown) {
  // Its first push reaches its primary once that runs this release.
  older_moves_settle({{1, 0, 2}, true});
}

// Each lawn table whose state on a till is not what that till's open orders
// say (taken by the open order seated at it, else free), with what they say.
constexpr const char* kFloorApartFromOrders =
    "WITH said AS (SELECT t.table_number AS number, t.status || '|' || COALESCE(t.current_order_id, '-') AS held, "
    "COALESCE((SELECT 'occupied|' || o.id FROM orders o WHERE o.table_number = t.table_number AND o.status IN "
    "('active', 'held', 'partially_paid') ORDER BY o.created_at, o.id LIMIT 1), 'available|-') AS open FROM tables t "
    "WHERE t.section = 'lawn') SELECT number || ' ' || held || ', its open orders say ' || open FROM said WHERE "
    "held <> open ORDER BY number";

// Every till's floor is what its own open orders say within `limit`.
::testing::AssertionResult floors_follow_open_orders(std::vector<std::unique_ptr<ProgramTerminal>>& tills,
                                                     std::chrono::milliseconds limit) {
  std::string why;
  if (eventually(
          [&] {
            for (auto& t : tills) {
              const auto apart = t->rows(kFloorApartFromOrders);
              if (!apart.empty()) {
                why = t->name() + ": " + ::testing::PrintToString(apart);
                return false;
              }
            }
            return true;
          },
          limit)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << why;
}

// A merge an older till made of the primary's order at `away_table` into the
// terrace's at `into_table`, and the table the merged one moved to after
// (none when it stayed).
struct OlderMerge {
  std::string away_table, into_table, moved_to;
  std::string away = {}, into = {};
  std::vector<std::string> lines = {};  // the joined order's, once merged
};

// Seats each merge's two parties: the primary's of two lines, the
// terrace's of one.
void UpgradeRoad::seat_merges(std::vector<OlderMerge>& merges) {
  for (OlderMerge& m : merges) {
    m.away = seat(primary(), m.away_table, {{"item-4", 1}, {"item-7", 1}});
    m.into = seat(terrace(), m.into_table, {{"item-2", 1}});
  }
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(agree(kPlaced, 20s)) << "sold on the previous release";
  for (OlderMerge& m : merges) {
    m.lines = lines_of(bar(), m.away);
    const auto joined = lines_of(bar(), m.into);
    m.lines.insert(m.lines.end(), joined.begin(), joined.end());
    std::sort(m.lines.begin(), m.lines.end());
    ASSERT_EQ(m.lines.size(), 3u);
  }
}

// The bar merges each, and moves the merged table on where one is named.
void UpgradeRoad::merge_on_bar(const std::vector<OlderMerge>& merges) {
  for (const OlderMerge& m : merges) {
    act(bar(), "merge_tables",
        {{"input", json::Object{{"sourceTableIds", json::Array{json::Value(table_id(m.away_table))}},
                                {"targetTableId", json::Value(table_id(m.into_table))}}}});
    if (m.moved_to.empty()) continue;
    (void)bar().call("release_table_lock", {{"tableId", json::Value(table_id(m.into_table))}});
    act(bar(), "transfer_table", {{"fromTableId", json::Value(table_id(m.into_table))},
                                  {"toTableId", json::Value(table_id(m.moved_to))}});
  }
}

// Every till, all upgraded, holds one bill of each merge, the merged one,
// with all the lines, at the table it ended at, and the floor to match.
void UpgradeRoad::merges_stand(const std::vector<OlderMerge>& merges) {
  EXPECT_TRUE(agree(kPlaced, kAgreeWithin)) << "each line under one order on every till";
  EXPECT_TRUE(agree(kBills, kAgreeWithin)) << "every bill";
  const std::string floor = "SELECT table_number || '|' || status || '|' || COALESCE(current_order_id, '-') FROM "
                            "tables WHERE section = 'lawn' ORDER BY table_number";
  EXPECT_TRUE(agree(floor.c_str(), kAgreeWithin)) << "the floor";
  EXPECT_TRUE(floors_follow_open_orders(tills_, kAgreeWithin));
  for (auto& t : tills_) {
    SCOPED_TRACE(t->name());
    EXPECT_EQ(t->rows(kApart), std::vector<std::string>{});
    EXPECT_EQ(t->rows(kFoodOnNoBill), std::vector<std::string>{});
    for (const OlderMerge& m : merges) {
      SCOPED_TRACE("the merge of " + m.away_table + " into " + m.into_table);
      EXPECT_EQ(t->text("SELECT status FROM orders WHERE id = '" + m.away + "'"), "cancelled");
      EXPECT_EQ(t->rows("SELECT id FROM order_items WHERE order_id = '" + m.into + "' ORDER BY id"), m.lines);
      const std::string at = m.moved_to.empty() ? m.into_table : m.moved_to;
      EXPECT_EQ(t->text("SELECT table_number || '|' || status FROM orders WHERE id = '" + m.into + "'"),
                at + "|active");
      EXPECT_EQ(t->text("SELECT status || '|' || COALESCE(current_order_id, '-') FROM tables WHERE table_number = '" +
                        at + "'"),
                "occupied|" + m.into);
      for (const std::string& left : {m.away_table, m.into_table}) {
        if (left == at) continue;
        EXPECT_EQ(t->text("SELECT status || '|' || COALESCE(current_order_id, '-') FROM tables WHERE "
                          "table_number = '" + left + "'"),
                  "available|-")
            << left;
      }
    }
  }
}

// The primary upgraded, and the bar, still on the previous release, merges
// three pairs of other tills' orders, each merged table then moved on to a
// free one, as a step-by-step upgrade meets them. The upgraded primary
// refuses that release's entries of a merge of lines it holds under another
// order, so the merge comes in the bar's push once it runs this release,
// its copies of both orders stamped later than the primary's. Once every
// till runs this release, every till holds one bill of each merge, the
// merged one, at the table it moved to, and the floor to match.
TEST_F(UpgradeRoad, MergesAnOlderTillMadeBesideAnUpgradedPrimaryEndAsOneBillOnEveryTill) {
  ASSERT_FALSE(previous_release().empty())
      << "the previous release could not be built: " << TAVOLYN_PREVIOUS_RELEASE_MISSING;
  open_lawn(previous_release(), {"A1", "A2", "A3", "B1", "B2", "B3", "C1", "C2", "C3"});
  ASSERT_FALSE(HasFailure());
  std::vector<OlderMerge> merges = {{"A1", "A2", "A3"}, {"B1", "B2", "B3"}, {"C1", "C2", "C3"}};
  seat_merges(merges);
  ASSERT_FALSE(HasFailure());

  SCOPED_TRACE("the primary upgraded, then the bar's merges on the previous release");
  upgrade(0);
  ASSERT_FALSE(HasFailure());
  merge_on_bar(merges);
  ASSERT_FALSE(HasFailure());
  // Its restart waits for the last transfer's row at the primary.
  ASSERT_TRUE(eventually(
      [&] { return primary().text("SELECT table_number FROM orders WHERE id = '" + merges.back().into + "'") == "C3"; },
      20s))
      << "the bar's moves reach the primary";

  SCOPED_TRACE("the bar and the terrace upgraded");
  upgrade(1);
  upgrade(2);
  ASSERT_FALSE(HasFailure());
  merges_stand(merges);
}

// The primary upgraded, and the bar, still on the previous release, merges
// the primary's order at A1 into the terrace's at A2, the merged table left
// where it is; then the terrace is upgraded, and the bar last, whose push
// brings the merge the upgraded primary could not take from its entries.
// The merged-away order's close reaches the terrace, whose A1 it ran, from
// a merge whose maker never told it of A1. Within 20 s of the last upgrade
// every till's floor is what its open orders say: A1 free, A2 running the
// merged bill.
TEST_F(UpgradeRoad, AnOlderTillsMergeIntoTheThirdTillsTableFreesTheMergedTableOnEveryTill) {
  ASSERT_FALSE(previous_release().empty())
      << "the previous release could not be built: " << TAVOLYN_PREVIOUS_RELEASE_MISSING;
  open_lawn(previous_release(), {"A1", "A2"});
  ASSERT_FALSE(HasFailure());
  std::vector<OlderMerge> merges = {{"A1", "A2", ""}};
  seat_merges(merges);
  ASSERT_FALSE(HasFailure());

  SCOPED_TRACE("the primary upgraded, then the bar's merge on the previous release");
  upgrade(0);
  ASSERT_FALSE(HasFailure());
  merge_on_bar(merges);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(bar().text("SELECT status FROM orders WHERE id = '" + merges[0].away + "'"), "cancelled");

  SCOPED_TRACE("the terrace upgraded, then the bar");
  upgrade(2);
  upgrade(1);
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(floors_follow_open_orders(tills_, 20s));
  merges_stand(merges);
}

// All three on the previous release; the primary stops, and the bar, apart
// from it, merges the primary's order into the terrace's. The primary
// comes back on this release and the bar's catch-up pushes the merge, its
// copies of both orders later than the primary's; once every till runs
// this release, every till holds the merged bill alone, and the floor.
TEST_F(UpgradeRoad, AMergeAnOlderTillMadeApartFromItsOlderPrimaryEndsAsOneBillOnEveryTill) {
  ASSERT_FALSE(previous_release().empty())
      << "the previous release could not be built: " << TAVOLYN_PREVIOUS_RELEASE_MISSING;
  open_lawn(previous_release(), {"D1", "D2"});
  ASSERT_FALSE(HasFailure());
  std::vector<OlderMerge> merges = {{"D1", "D2", ""}};
  seat_merges(merges);
  ASSERT_FALSE(HasFailure());

  SCOPED_TRACE("the bar's merge while its primary is down");
  primary().stop();
  merge_on_bar(merges);
  ASSERT_EQ(bar().text("SELECT status FROM orders WHERE id = '" + merges[0].away + "'"), "cancelled");

  SCOPED_TRACE("every till upgraded, the primary first");
  upgrade(0);
  upgrade(1);
  upgrade(2);
  ASSERT_FALSE(HasFailure());
  merges_stand(merges);
}

// All three on the previous release; the primary hangs (it answers nothing
// and reads nothing), and the bar, apart from it, moves the primary's order
// from X1 to X2 and splits a line of its own order at R1 to R2. What
// the bar told of its tables then is lost with the hung primary, which is
// killed and started again on this release; the moves reach it as that
// release sends them, the transfer as the order's row alone. Within 20 s
// of the last till's upgrade, every till's floor is what its open orders
// say: X1 free, X2 taken by the moved order, R1 and R2 by their orders.
TEST_F(UpgradeRoad, TheFloorOfMovesAnOlderTillMadeApartIsWhatEveryTillsOpenOrdersSay) {
  ASSERT_FALSE(previous_release().empty())
      << "the previous release could not be built: " << TAVOLYN_PREVIOUS_RELEASE_MISSING;
  open_lawn(previous_release(), {"X1", "X2", "R1", "R2"});
  ASSERT_FALSE(HasFailure());
  const std::string moved = seat(primary(), "X1", {{"item-4", 1}});
  const std::string split_source = seat(bar(), "R1", {{"item-4", 1}, {"item-7", 1}});
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(agree(kPlaced, 20s)) << "sold on the previous release";
  const auto source_lines = lines_of(bar(), split_source);
  ASSERT_EQ(source_lines.size(), 2u);

  SCOPED_TRACE("the bar's transfer and split while its primary hangs");
  primary().freeze();
  act(bar(), "transfer_table", {{"fromTableId", json::Value(table_id("X1"))},
                                {"toTableId", json::Value(table_id("X2"))}});
  const std::string split_order = split_off(bar(), "R1", {source_lines[1]}, "R2");
  ASSERT_FALSE(split_order.empty());
  primary().end_frozen();

  SCOPED_TRACE("every till upgraded, the primary first");
  upgrade(0);
  upgrade(1);
  upgrade(2);
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(floors_follow_open_orders(tills_, 20s));
  const std::string floor = "SELECT table_number || '|' || status || '|' || COALESCE(current_order_id, '-') FROM "
                            "tables WHERE section = 'lawn' ORDER BY table_number";
  for (auto& t : tills_) {
    EXPECT_EQ(t->rows(floor), (std::vector<std::string>{"R1|occupied|" + split_source, "R2|occupied|" + split_order,
                                                         "X1|available|-", "X2|occupied|" + moved}))
        << t->name();
  }
}

// Every refund row and credit note, as every till must hold them.
constexpr const char* kRefunds =
    "SELECT r.id || '|' || r.original_payment_id || '|' || r.refund_method || '|' || printf('%.2f|%.2f', r.amount, "
    "r.round_off) || '|' || r.status FROM payment_refunds r ORDER BY r.id";
constexpr const char* kNotes =
    "SELECT id || '|' || credit_note_number || '|' || original_order_id || '|' || printf('%.2f', total_amount) || "
    "'|' || status FROM credit_notes ORDER BY id";

// Three programs of this release: on the bar, a bill of 525.00 (two Dal
// Makhani at 262.50) paid half in cash and half by UPI, and one of its two
// units refunded: its 262.50 is shared as 131.25 a payment, and the cash
// half is paid back in whole rupees, 131.00, a round-off of -0.25. The
// refund's two rows and its credit note are on every till as the bar wrote
// them within 10 s, and so is the same refund made on the primary.
TEST_F(UpgradeRoad, ACashRefundRoundedDownOnAClientIsOnEveryTillWithItsCreditNote) {
  open_lawn(this_release(), {});
  ASSERT_FALSE(HasFailure());
  for (ProgramTerminal* till : {&bar(), &primary()}) {
    SCOPED_TRACE("a refund on " + till->name());
    const Sale sale = sell_two_dal(*till, {"cash", "upi"});
    ASSERT_FALSE(HasFailure());
    refund_one_dal(*till, sale);
    EXPECT_EQ(till->rows("SELECT refund_method || ' ' || printf('%.2f %.2f', amount, round_off) FROM "
                         "payment_refunds WHERE order_id = '" + sale.order + "' ORDER BY refund_method"),
              (std::vector<std::string>{"cash 131.25 -0.25", "upi 131.25 0.00"}));
    EXPECT_TRUE(agree(kRefunds, kAgreeWithin)) << "the refund's rows";
    EXPECT_TRUE(agree(kNotes, kAgreeWithin)) << "its credit note";
  }
  EXPECT_EQ(terrace().text("SELECT COUNT(*) FROM payment_refunds WHERE round_off < 0"), "2");
}

// What every till must hold of a customer: her figures beside the sums of
// her ledgers, and each ledger's rows.
std::vector<std::string> account_of(ProgramTerminal& till, const std::string& customer) {
  const std::string of = " WHERE customer_id = '" + customer + "'";
  std::vector<std::string> out{
      till.text("SELECT name || ' ' || phone || ' limit ' || printf('%.2f', COALESCE(credit_limit, -1)) || "
                "' owes ' || printf('%.2f', credit_balance) || ' holds ' || loyalty_points FROM customers "
                "WHERE id = '" + customer + "'"),
      till.text("SELECT 'ledgers ' || printf('%.2f', (SELECT COALESCE(SUM(amount), 0) FROM credit_transactions" + of +
                ")) || ' and ' || (SELECT COALESCE(SUM(points), 0) FROM loyalty_transactions" + of + ")")};
  for (const auto& row : till.rows("SELECT id || ' ' || transaction_type || ' ' || printf('%.2f', amount) || ' ' || "
                                   "COALESCE(order_id, '-') FROM credit_transactions" + of + " ORDER BY id")) {
    out.push_back(row);
  }
  for (const auto& row :
       till.rows("SELECT id || ' ' || transaction_type || ' ' || points FROM loyalty_transactions" + of + " ORDER BY id")) {
    out.push_back(row);
  }
  return out;
}

// Three programs of this release, with credit and loyalty on: a new
// customer made on the bar (a client) with a credit limit buys 525.00, paid
// 262.50 on credit and 262.50 in cash; the primary refunds one of the two
// units; the terrace (the other client) takes her credit payment of 100.00.
// After each act every till holds her, her credit and points rows and the
// figures beside them alike within a second, each figure its ledger's sum:
// 262.50 owed and 52 points, then 131.25 and 26 points, then 31.25. The bar
// started again catches up (its push and its pull) and nothing moves: no
// row is doubled or lost, no figure drifts from its ledger.
TEST_F(UpgradeRoad, ACustomersCreditSaleRefundAndPaymentOnThreeTillsAreOnEveryTillWithinASecond) {
  open_lawn(this_release(), {});
  switch_on_credit_and_points();
  ASSERT_FALSE(HasFailure());
  // Every till holds the customer as the primary does within `limit`, her
  // figures `owes` and `points` and each its ledger's sum.
  const auto everywhere = [&](const std::string& customer, const std::string& owes, std::int64_t points,
                              std::chrono::milliseconds limit) -> ::testing::AssertionResult {
    const std::string figures = "owes " + owes + " holds " + std::to_string(points);
    const std::string sums = "ledgers " + owes + " and " + std::to_string(points);
    std::string why;
    const auto started = std::chrono::steady_clock::now();
    const bool agreed = eventually(
        [&] {
          const auto held = account_of(primary(), customer);
          for (auto& t : tills_) {
            const auto there = account_of(*t, customer);
            if (there != held || there.size() < 2 || there[0].find(figures) == std::string::npos ||
                there[1] != sums) {
              why = t->name() + ": " + ::testing::PrintToString(there) + "\nprimary: " + ::testing::PrintToString(held);
              return false;
            }
          }
          return true;
        },
        limit);
    if (!agreed) return ::testing::AssertionFailure() << "not " << figures << " everywhere:\n" << why;
    std::cout << "[ figure   ] " << figures << " on every till in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()
              << " ms\n";
    return ::testing::AssertionSuccess();
  };

  SCOPED_TRACE("a new customer on the bar, with a credit limit");
  const std::string customer = new_customer(bar(), "9811100001", "Meera");
  ASSERT_FALSE(customer.empty());
  bar().call("update_customer_credit_settings", {{"customerId", json::Value(customer)},
                                                 {"creditEnabled", json::Value(true)},
                                                 {"creditLimit", json::Value(5000.0)}});
  EXPECT_TRUE(everywhere(customer, "0.00", 0, 1s)) << "the new customer";
  EXPECT_EQ(terrace().text("SELECT printf('%.2f', credit_limit) FROM customers WHERE id = '" + customer + "'"),
            "5000.00");

  SCOPED_TRACE("her 525.00 on the bar, half on credit and half in cash");
  const Sale sale = sell_two_dal(bar(), {"credit", "cash"}, customer);
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(everywhere(customer, "262.50", 52, 1s)) << "after the sale";

  SCOPED_TRACE("one of the two units refunded on the primary");
  ASSERT_EQ(primary().text("SELECT status FROM orders WHERE id = '" + sale.order + "'"),
            bar().text("SELECT status FROM orders WHERE id = '" + sale.order + "'"));
  refund_one_dal(primary(), sale);
  EXPECT_EQ(primary().rows("SELECT transaction_type || ' ' || printf('%.2f', amount) FROM credit_transactions WHERE "
                           "customer_id = '" + customer + "' ORDER BY rowid"),
            (std::vector<std::string>{"charge 262.50", "reversal -131.25"}));
  // What the refunded unit, half the bill, earned goes back with it.
  const std::int64_t points_left = std::stoll(primary().text(
      "SELECT COALESCE(SUM(points), -1) FROM loyalty_transactions WHERE customer_id = '" + customer + "'"));
  EXPECT_EQ(points_left, 26);
  EXPECT_TRUE(everywhere(customer, "131.25", points_left, 1s)) << "after the refund";

  SCOPED_TRACE("her credit payment of 100.00 on the terrace");
  const ProgramTerminal::Answer paid = terrace().invoke(
      "record_credit_payment",
      json::Value(json::Object{{"token", json::Value(terrace().token())},
                               {"input", json::Object{{"customerId", json::Value(customer)},
                                                      {"amount", json::Value(100.0)},
                                                      {"paymentMethod", json::Value("cash")},
                                                      {"idempotencyKey", json::Value("meera-settles")}}}}));
  EXPECT_EQ(paid.status, 200u) << paid.body;
  EXPECT_TRUE(everywhere(customer, "31.25", points_left, 1s)) << "after the payment";

  SCOPED_TRACE("the bar started again: its catch-up moves nothing");
  const std::string pulled = bar().text("SELECT COALESCE(last_lan_pull_at, '') FROM terminal_config WHERE id = 1");
  restart_client(1, this_release());
  ASSERT_TRUE(eventually(
      [&] { return bar().text("SELECT COALESCE(last_lan_pull_at, '') FROM terminal_config WHERE id = 1") != pulled; },
      60s))
      << "the bar's catch-up";
  EXPECT_TRUE(everywhere(customer, "31.25", points_left, 10s)) << "after the catch-up";
  for (auto& t : tills_) {
    EXPECT_EQ(t->text("SELECT COUNT(*) FROM credit_transactions WHERE customer_id = '" + customer + "'"), "3")
        << t->name();
  }
}

// All three on the previous release, with credit and loyalty on and a
// customer made on the bar; then the primary and the bar upgraded in place,
// the terrace still on the previous release. Her credit sale on the bar
// reaches the older terrace as the ledger rows it applies: her charge and
// what it earned, her balance its credit ledger's sum. That release moves
// no figure of a customer it holds with her points rows, so her points there
// lag her ledger until the terrace runs this release, whose start raises
// them to it; then every till holds her account alike.
TEST_F(UpgradeRoad, ACreditSaleOnAnUpgradedTillReachesATillStillOnThePreviousRelease) {
  ASSERT_FALSE(previous_release().empty())
      << "the previous release could not be built: " << TAVOLYN_PREVIOUS_RELEASE_MISSING;
  open_lawn(previous_release(), {});
  switch_on_credit_and_points();
  const std::string customer = new_customer(bar(), "9811100002", "Ravi");
  ASSERT_FALSE(HasFailure());
  const std::string known = "SELECT COUNT(*) FROM customers WHERE id = '" + customer + "'";
  ASSERT_TRUE(eventually([&] { return terrace().text(known) == "1"; }, 30s));

  SCOPED_TRACE("the primary and the bar upgraded, the terrace not");
  upgrade(0);
  upgrade(1);
  (void)sell_two_dal(bar(), {"credit", "cash"}, customer);
  ASSERT_FALSE(HasFailure());
  const std::string of = " WHERE customer_id = '" + customer + "' ORDER BY id";
  const std::string rows = "SELECT id || ' ' || transaction_type || ' ' || printf('%.2f', amount) FROM "
                           "credit_transactions" + of;
  const std::string points = "SELECT id || ' ' || transaction_type || ' ' || points FROM loyalty_transactions" + of;
  const std::string owes = "SELECT printf('%.2f', credit_balance) FROM customers WHERE id = '" + customer + "'";
  const std::string holds = "SELECT loyalty_points FROM customers WHERE id = '" + customer + "'";
  ASSERT_TRUE(agree(rows.c_str(), kAgreeWithin)) << "her credit rows";
  EXPECT_TRUE(agree(points.c_str(), kAgreeWithin)) << "her points rows";
  EXPECT_TRUE(agree(owes.c_str(), kAgreeWithin)) << "her balance";
  EXPECT_EQ(terrace().text(owes), "262.50");
  EXPECT_EQ(primary().text(holds), "52");
  EXPECT_EQ(terrace().text(holds), "0") << "the previous release moves no figure of a customer it holds";

  SCOPED_TRACE("the terrace upgraded");
  upgrade(2);
  EXPECT_TRUE(agree(holds.c_str(), kAgreeWithin)) << "her points";
  EXPECT_EQ(terrace().text(holds), "52");
  EXPECT_FALSE(terrace().log_lines("Set the points of 1 customers").empty());
}

// All three on the previous release, with loyalty on and a customer made on
// the bar; then the primary and the bar upgraded in place. Her 525.00 on the
// older terrace earns her 52 points there, which its own sale moves her
// figure by, and which reaches the others in its next catch-up's push;
// one of the two units refunded on the primary takes back the half it
// earned, 26, and the terrace takes that reversal row without moving her
// figure: 52 against a ledger of 26. Once the terrace runs this release,
// her figure is her ledger's sum there too, lowered as a figure behind its
// ledger is raised, and every till holds her 26.
TEST_F(UpgradeRoad, PointsAnOlderTillHoldsAboveTheirLedgerAreTheLedgersSumOnceItIsUpgraded) {
  ASSERT_FALSE(previous_release().empty())
      << "the previous release could not be built: " << TAVOLYN_PREVIOUS_RELEASE_MISSING;
  open_lawn(previous_release(), {});
  switch_on_credit_and_points();
  const std::string customer = new_customer(bar(), "9811100003", "Asha");
  ASSERT_FALSE(HasFailure());
  const std::string known = "SELECT COUNT(*) FROM customers WHERE id = '" + customer + "'";
  ASSERT_TRUE(eventually([&] { return terrace().text(known) == "1"; }, 30s));
  upgrade(0);
  upgrade(1);

  SCOPED_TRACE("her sale on the older terrace, one unit refunded on the primary");
  const Sale sale = sell_two_dal(terrace(), {"cash", "upi"}, customer);
  ASSERT_FALSE(HasFailure());
  const std::string holds = "SELECT loyalty_points FROM customers WHERE id = '" + customer + "'";
  ASSERT_EQ(terrace().text(holds), "52");
  // That release sends a points row only in its catch-up's push.
  restart_client(2, previous_release());
  const std::string paid = "SELECT status FROM orders WHERE id = '" + sale.order + "'";
  const std::string summed = "SELECT SUM(points) FROM loyalty_transactions WHERE customer_id = '" + customer + "'";
  ASSERT_TRUE(eventually([&] { return primary().text(paid) == terrace().text(paid) && primary().text(summed) == "52"; },
                         kAgreeWithin))
      << "her sale and its earn on the primary";
  refund_one_dal(primary(), sale);
  const std::string of = " WHERE customer_id = '" + customer + "' ORDER BY id";
  const std::string points = "SELECT id || ' ' || transaction_type || ' ' || points FROM loyalty_transactions" + of;
  ASSERT_EQ(primary().text(summed), "26");
  ASSERT_TRUE(agree(points.c_str(), kAgreeWithin)) << "her points rows";
  EXPECT_EQ(primary().text(holds), "26");
  EXPECT_EQ(terrace().text(holds), "52") << "the previous release moves no figure for a row it takes";

  SCOPED_TRACE("the terrace upgraded");
  upgrade(2);
  EXPECT_TRUE(agree(holds.c_str(), kAgreeWithin)) << "her points";
  EXPECT_EQ(terrace().text(holds), "26");
  EXPECT_EQ(terrace().text(summed), "26");
  EXPECT_FALSE(terrace().log_lines("Set the points of 1 customers").empty());
}

// All three on the previous release, with loyalty on and a customer made on
// the bar; then the primary upgraded in place, both clients not. Her 525.00
// on the older terrace earns her 52 points there alone (that release sends a
// points row only in its catch-up's push); the terrace is cut, and the
// primary refunds one of the two units before the earn has come: nothing of
// it is here to take back. Once the terrace is back and its push brings the
// earn, the primary takes back the refunded half, 26, as its own change,
// once; and once every till runs this release each holds her 26 points, her
// figure her ledger's sum. The refund's cash half was paid back in whole
// rupees; the older clients took its rows without the round-off, and once
// upgraded every till holds them as the primary does.
TEST_F(UpgradeRoad, AnEarnThatComesAfterItsRefundIsTakenBackInTheRefundedShareOnEveryTill) {
  ASSERT_FALSE(previous_release().empty())
      << "the previous release could not be built: " << TAVOLYN_PREVIOUS_RELEASE_MISSING;
  open_lawn(previous_release(), {});
  switch_on_credit_and_points();
  const std::string customer = new_customer(bar(), "9811100005", "Nila");
  ASSERT_FALSE(HasFailure());
  const std::string known = "SELECT COUNT(*) FROM customers WHERE id = '" + customer + "'";
  ASSERT_TRUE(eventually([&] { return terrace().text(known) == "1"; }, 30s));
  upgrade(0);

  SCOPED_TRACE("her sale on the older terrace, which is then cut");
  const Sale sale = sell_two_dal(terrace(), {"cash", "upi"}, customer);
  ASSERT_FALSE(HasFailure());
  const std::string holds = "SELECT loyalty_points FROM customers WHERE id = '" + customer + "'";
  ASSERT_EQ(terrace().text(holds), "52");
  const std::string paid = "SELECT status FROM orders WHERE id = '" + sale.order + "'";
  ASSERT_TRUE(eventually([&] { return primary().text(paid) == "paid"; }, kAgreeWithin)) << "her sale on the primary";
  terrace().stop();
  const std::string summed =
      "SELECT COALESCE(SUM(points), 0) FROM loyalty_transactions WHERE customer_id = '" + customer + "'";
  ASSERT_EQ(primary().text(summed), "0") << "the earn came before its refund";

  SCOPED_TRACE("one of the two units refunded on the primary before the earn came");
  refund_one_dal(primary(), sale);
  EXPECT_EQ(primary().text(holds), "0");
  const std::string round_off = "SELECT printf('%.2f', round_off) FROM payment_refunds WHERE order_id = '" +
                                sale.order + "' AND refund_method = 'cash'";
  const std::string primarys_round_off = primary().text(round_off);
  EXPECT_NE(primarys_round_off, "0.00");

  SCOPED_TRACE("the terrace back on the previous release: its push brings the earn");
  start_signed_in(terrace(), previous_release());
  EXPECT_TRUE(eventually([&] { return primary().text(summed) == "26"; }, kAgreeWithin))
      << "the refunded half of her earn taken back on the primary: " << primary().text(summed);
  EXPECT_EQ(primary().text(holds), "26");
  const std::string taken_back = "SELECT transaction_type || ' ' || points || ' ' || COALESCE(terminal_id, '-') FROM "
                                 "loyalty_transactions WHERE order_id = '" + sale.order +
                                 "' AND transaction_type = 'reversal'";
  EXPECT_EQ(primary().rows(taken_back), (std::vector<std::string>{"reversal -26 T1"}));

  SCOPED_TRACE("the clients upgraded");
  upgrade(1);
  upgrade(2);
  const std::string of = " WHERE customer_id = '" + customer + "' ORDER BY id";
  const std::string points = "SELECT id || ' ' || transaction_type || ' ' || points FROM loyalty_transactions" + of;
  EXPECT_TRUE(agree(points.c_str(), kAgreeWithin)) << "her points rows";
  EXPECT_TRUE(agree(holds.c_str(), kAgreeWithin)) << "her points";
  for (auto& t : tills_) {
    EXPECT_EQ(t->text(holds), "26") << t->name();
    EXPECT_EQ(t->text(summed), "26") << t->name();
    EXPECT_EQ(t->rows("SELECT points FROM loyalty_transactions WHERE order_id = '" + sale.order +
                      "' AND transaction_type = 'reversal'"),
              (std::vector<std::string>{"-26"}))
        << t->name();
  }
  EXPECT_TRUE(agree(kRefunds, kAgreeWithin)) << "the refund's rows, their round-offs with them";
  for (auto& t : tills_) EXPECT_EQ(t->text(round_off), primarys_round_off) << t->name();
}

// Three programs of this release, with loyalty on: a customer's 525.00 on
// the bar earns her 52 points. With the terrace stopped, the primary sells
// her an order redeeming all 52; then, with the primary stopped, the
// terrace, which never heard of it, sells her another redeeming the same
// 52. Both sales were honest: once the primary is back and the terrace has
// caught up, every till holds both redemptions and her figure is her
// ledger's sum, below zero (the points she owes), on every till; neither
// the terrace's change that carried its redemption over the link nor its
// push was refused. The
// terrace started again catches up once more: its push, which carries her
// as it holds her, is taken, and nothing moves.
TEST_F(UpgradeRoad, TheSamePointsRedeemedOnTwoTillsApartAreOwedAlikeOnEveryTill) {
  open_lawn(this_release(), {});
  switch_on_credit_and_points();
  const std::string customer = new_customer(bar(), "9811100004", "Farah");
  ASSERT_FALSE(customer.empty());
  (void)sell_two_dal(bar(), {"cash", "upi"}, customer);
  ASSERT_FALSE(HasFailure());
  const std::string holds = "SELECT loyalty_points FROM customers WHERE id = '" + customer + "'";
  ASSERT_TRUE(agree(holds.c_str(), kAgreeWithin)) << "her 52 points";
  ASSERT_EQ(primary().text(holds), "52");
  // One Dal Makhani for her on `till`, redeeming all her 52 points, paid:
  // what it earns back is less than it took.
  const auto sell_redeeming_all = [&](ProgramTerminal& till) {
    const json::Value order = till.call(
        "create_order", {{"input", json::Object{{"orderType", json::Value("takeaway")},
                                                {"customerId", json::Value(customer)},
                                                {"loyaltyPointsToRedeem", json::Value(std::int64_t{52})}}}});
    const json::Value* id = order.find("id");
    ASSERT_TRUE(id != nullptr && id->is_string()) << till.name() << ": " << json::to_json(order);
    till.call("add_order_item", {{"orderId", *id},
                                 {"input", json::Object{{"itemId", json::Value("item-4")},
                                                        {"quantity", json::Value(std::int64_t{1})},
                                                        {"idempotencyKey", json::Value(id->as_string() + "-dal")}}}});
    till.call("create_kot", {{"input", json::Object{{"orderId", *id}}}});
    const double due = std::stod(till.text("SELECT grand_total FROM orders WHERE id = '" + id->as_string() + "'"));
    till.call("create_payment", {{"input", json::Object{{"orderId", *id},
                                                        {"amount", json::Value(due)},
                                                        {"paymentMethod", json::Value("cash")},
                                                        {"receivedAmount", json::Value(due)},
                                                        {"idempotencyKey", json::Value(id->as_string() + "-cash")}}}});
    EXPECT_EQ(till.text("SELECT status FROM orders WHERE id = '" + id->as_string() + "'"), "paid") << till.name();
    EXPECT_EQ(till.text("SELECT COUNT(*) FROM loyalty_transactions WHERE order_id = '" + id->as_string() +
                        "' AND transaction_type = 'redeem' AND points = -52"),
              "1")
        << till.name();
  };

  SCOPED_TRACE("the terrace stopped, the primary redeems her 52");
  terrace().stop();
  sell_redeeming_all(primary());
  ASSERT_FALSE(HasFailure());
  SCOPED_TRACE("the primary stopped, the terrace redeems the same 52");
  primary().stop();
  start_signed_in(terrace(), this_release());
  ASSERT_EQ(terrace().text(holds), "52");
  sell_redeeming_all(terrace());
  ASSERT_FALSE(HasFailure());

  SCOPED_TRACE("the primary back, the terrace caught up");
  const std::uintmax_t mark = terrace().log_size();
  start_signed_in(primary(), this_release());
  ASSERT_TRUE(caught_up(terrace(), mark));
  const std::string of = " WHERE customer_id = '" + customer + "' ORDER BY id";
  const std::string points = "SELECT id || ' ' || transaction_type || ' ' || points FROM loyalty_transactions" + of;
  const std::string figure =
      "SELECT loyalty_points || ' of a ledger of ' || (SELECT SUM(points) FROM loyalty_transactions WHERE "
      "customer_id = '" + customer + "') FROM customers WHERE id = '" + customer + "'";
  EXPECT_TRUE(agree(points.c_str(), kAgreeWithin)) << "her points rows";
  EXPECT_TRUE(agree(figure.c_str(), kAgreeWithin)) << "her points";
  EXPECT_EQ(primary().text("SELECT COUNT(*) FROM loyalty_transactions WHERE customer_id = '" + customer +
                           "' AND transaction_type = 'redeem'"),
            "2");
  const std::int64_t owed = std::stoll(primary().text(holds));
  EXPECT_LT(owed, 0);
  EXPECT_EQ(primary().text(figure), std::to_string(owed) + " of a ledger of " + std::to_string(owed));
  EXPECT_TRUE(terrace().log_lines("Full sync push failed", mark).empty())
      << ::testing::PrintToString(terrace().log_lines("Full sync push failed", mark));
  // Nor is the change that carried its redemption over the link.
  EXPECT_TRUE(terrace().log_lines("The primary refused this terminal's change", mark).empty())
      << ::testing::PrintToString(terrace().log_lines("The primary refused this terminal's change", mark));

  SCOPED_TRACE("the terrace started again: its push is taken");
  const std::uintmax_t again = terrace().log_size();
  restart_client(2, this_release());
  EXPECT_TRUE(terrace().log_lines("Full sync push failed", again).empty())
      << ::testing::PrintToString(terrace().log_lines("Full sync push failed", again));
  EXPECT_FALSE(terrace().log_lines("Full sync push: ", again).empty());
  EXPECT_TRUE(agree(points.c_str(), kAgreeWithin)) << "her points rows";
  EXPECT_TRUE(agree(figure.c_str(), kAgreeWithin)) << "her points";
  EXPECT_EQ(terrace().text(holds), std::to_string(owed));
}

// What the floor screen of a program shows of each table (get_tables).
std::vector<std::string> floor_view(ProgramTerminal& till) { return testing::floor_view_of(till.call("get_tables")); }

// Three programs of this release: a merge, a split and a transfer, each of
// tables opened on other tills, leave every till's tables rows and floor
// view alike within a second, and a new party seated at the table a merge or
// a transfer left is seated there on every floor.
TEST_F(UpgradeRoad, EveryProgramsFloorShowsAMergeASplitAndATransferOfAnotherTillsTables) {
  open_lawn(this_release(), {"F1", "F2", "F3", "F4"});
  ASSERT_FALSE(HasFailure());
  const testing::FloorReader floor{[&](std::size_t n) { return tills_[n]->name(); },
                                   [&](std::size_t n) { return tills_[n]->rows(testing::kFloorRows); },
                                   [&](std::size_t n) { return floor_view(*tills_[n]); }};
  const auto floors_agree = [&](std::chrono::milliseconds limit) {
    return testing::floors_agree(tills_.size(), floor, limit);
  };
  const auto table_everywhere = [&](const std::string& number) {
    std::vector<std::string> held;
    for (auto& t : tills_) {
      held.push_back(t->text("SELECT status || '/' || COALESCE(current_order_id, '-') FROM tables WHERE "
                             "table_number = '" + number + "'"));
    }
    return held;
  };
  const auto on_every_till = [&](const std::string& state) { return std::vector<std::string>(tills_.size(), state); };
  ASSERT_TRUE(floors_agree(10s)) << "set up";

  SCOPED_TRACE("a merge on the primary of the bar's and the terrace's tables");
  const std::string merged_away = seat(bar(), "F1", {{"item-4", 1}, {"item-7", 1}});
  const std::string merged_into = seat(terrace(), "F2", {{"item-2", 1}});
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(floors_agree(10s)) << "seated";
  act(primary(), "merge_tables", {{"input", json::Object{{"sourceTableIds", json::Array{json::Value(table_id("F1"))}},
                                                         {"targetTableId", json::Value(table_id("F2"))}}}});
  EXPECT_TRUE(floors_agree(1s)) << "after the merge";
  EXPECT_EQ(table_everywhere("F1"), on_every_till("available/-"));
  EXPECT_EQ(table_everywhere("F2"), on_every_till("occupied/" + merged_into));
  const std::string newcomer = seat(bar(), "F1", {{"item-9", 1}, {"item-4", 1}});
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(floors_agree(1s)) << "after a new party at the merged-away table";
  EXPECT_EQ(table_everywhere("F1"), on_every_till("occupied/" + newcomer));

  SCOPED_TRACE("a split on the terrace of the bar's table");
  const auto lines = lines_of(terrace(), newcomer);
  ASSERT_EQ(lines.size(), 2u);
  const std::string split_order = split_off(terrace(), "F1", {lines[0]}, "F3");
  ASSERT_FALSE(split_order.empty());
  EXPECT_TRUE(floors_agree(1s)) << "after the split";
  EXPECT_EQ(table_everywhere("F3"), on_every_till("occupied/" + split_order));

  SCOPED_TRACE("a transfer on the bar of the terrace's table");
  (void)terrace().call("release_table_lock", {{"tableId", json::Value(table_id("F3"))}});
  act(bar(), "transfer_table", {{"fromTableId", json::Value(table_id("F3"))}, {"toTableId", json::Value(table_id("F4"))}});
  EXPECT_TRUE(floors_agree(1s)) << "after the transfer";
  EXPECT_EQ(table_everywhere("F3"), on_every_till("available/-"));
  EXPECT_EQ(table_everywhere("F4"), on_every_till("occupied/" + split_order));
  const std::string next = seat(terrace(), "F3", {{"item-2", 1}});
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(floors_agree(1s)) << "after a new party at the table the transfer left";
  EXPECT_EQ(table_everywhere("F3"), on_every_till("occupied/" + next));
  for (auto& t : tills_) {
    EXPECT_EQ(t->text("SELECT status FROM orders WHERE id = '" + merged_away + "'"), "cancelled") << t->name();
  }
}

}  // namespace
}  // namespace tavolyn::sync
