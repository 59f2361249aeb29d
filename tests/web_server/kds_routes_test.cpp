// The kitchen display's KOT routes: the views, the list and expo queue, the
// moves of KOTs, lines and rush marks through the KOT operations, the
// metrics and the thresholds.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include <zlib.h>

#include "assets/asset_table.hpp"
#include "commands/kots/commands.hpp"
#include "commands/kots/handheld_reads.hpp"
#include "commands/kots/kots.hpp"
#include "json/json.hpp"
#include "models/kots/kot.hpp"
#include "web_fixture.hpp"
#include "web_server/kds_time.hpp"

namespace tavolyn::testing {
namespace {

class KdsRoutesTest : public WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    kitchen_ = kds_session(kKitchenId);
    manager_ = kds_session(kManagerId, "kds-pass");
  }
  json::Value parsed(const HttpAnswer& a) {
    auto v = json::parse(a.body);
    EXPECT_TRUE(v.ok()) << a.body;
    return v.ok() ? *v : json::Value();
  }
  static std::vector<std::string> keys(const json::Value& v) {
    std::vector<std::string> out;
    for (const auto& m : v.as_object()) out.push_back(m.key);
    return out;
  }
  std::string kitchen_;
  std::string manager_;
};

TEST_F(KdsRoutesTest, TheListFormHas24SortedKeysAndItsLinesTwelve) {
  insert_order("o1", "dine_in");
  exec("UPDATE orders SET table_number = 'T4', customer_name = 'Asha' WHERE id = 'o1'");
  insert_line("o1", "l1", 100, 5);
  insert_kot("o1", "k1", "pending", {"l1"});
  exec("UPDATE kot_items SET allergens = ' [\"nuts\", \"dairy\"] ' WHERE kot_id = 'k1'");
  auto a = get("/api/kds/kots", kitchen_);
  ASSERT_EQ(a.status, 200) << a.body;
  auto list = parsed(a);
  ASSERT_EQ(list.as_array().size(), 1u);
  const auto& kot = list.as_array()[0];
  EXPECT_EQ(keys(kot), (std::vector<std::string>{"acknowledgedAt", "captainId", "completedAt", "createdAt",
                                                 "customerName", "id", "items", "kotNumber", "orderId", "orderType",
                                                 "platformOrderNumber", "preparingAt", "printed", "printedAt",
                                                 "priority", "readyAt", "servedAt", "source", "station", "status",
                                                 "stockDeductedAt", "tableNumber", "terminalId", "version"}));
  EXPECT_EQ(kot.find("tableNumber")->as_string(), "T4");
  EXPECT_EQ(kot.find("priority")->as_string(), "normal");
  ASSERT_EQ(kot.find("items")->as_array().size(), 1u);
  const auto& line = kot.find("items")->as_array()[0];
  EXPECT_EQ(keys(line), (std::vector<std::string>{"addonNames", "allergens", "cancelledQty", "createdAt", "id",
                                                  "itemName", "kotId", "notes", "orderItemId", "quantity", "status",
                                                  "variantName"}));
  EXPECT_EQ(json::to_string(*line.find("addonNames")), "[]");
  EXPECT_EQ(json::to_string(*line.find("allergens")), R"(["nuts","dairy"])");
  EXPECT_EQ(line.find("status")->as_string(), "pending");
}

// A cook must see every part of a line the till shows: the kitchen's views
// and the till's KOT commands read lines through one reader, so that they
// agree field for field whichever door sent the ticket.
TEST_F(KdsRoutesTest, ALineReachesTheKitchenWithAllTheTillShowsOfIt) {
  auto order = create("dine_in", "T1");
  auto paneer = add(order.id, "m-paneer", 2, "k-paneer", "v-half", std::vector<std::string>{"a-cheese", "a-onion"});
  ASSERT_TRUE(paneer.ok()) << paneer.error();
  ASSERT_TRUE(add(order.id, "m-dal", 1, "k-dal").ok());
  exec("UPDATE order_items SET notes = 'Extra Spicy' WHERE id = '" + paneer->id + "'");
  auto sent = kots::create_kot_command(ctx_, {owner_, {order.id, std::nullopt}});
  ASSERT_TRUE(sent.ok()) << sent.error();
  ASSERT_EQ(sent->size(), 1u);
  const std::string kot_id = (*sent)[0].id;
  // One of the two portions was taken back after the ticket went.
  exec("UPDATE kot_items SET quantity = 1, cancelled_qty = 1 WHERE order_item_id = '" + paneer->id + "'");

  auto till = kots::get_kots_command(ctx_, {owner_, order.id, std::nullopt, std::nullopt});
  ASSERT_TRUE(till.ok()) << till.error();
  ASSERT_EQ(till->size(), 1u);
  auto listed = parsed(get("/api/kds/kots?orderId=" + order.id, kitchen_));
  ASSERT_EQ(listed.as_array().size(), 1u);
  const json::Array& lines = listed.as_array()[0].find("items")->as_array();
  ASSERT_EQ(lines.size(), 2u);
  for (const models::KotItem& expected : (*till)[0].items) {
    SCOPED_TRACE(expected.item_name);
    auto shown = std::find_if(lines.begin(), lines.end(),
                              [&](const json::Value& l) { return l.find("id")->as_string() == expected.id; });
    ASSERT_NE(shown, lines.end());
    EXPECT_EQ(json::to_string(*shown->find("addonNames")),
              json::to_json(expected.addon_names.value_or(std::vector<std::string>{})));
    EXPECT_EQ(json::to_string(*shown->find("variantName")), json::to_json(expected.variant_name));
    EXPECT_EQ(json::to_string(*shown->find("notes")), json::to_json(expected.notes));
    EXPECT_EQ(shown->find("quantity")->to_double(), expected.quantity);
    EXPECT_EQ(shown->find("cancelledQty")->to_double(), expected.cancelled_qty);
  }
  const json::Value& first = lines[0];
  EXPECT_EQ(first.find("itemName")->as_string(), "Paneer Tikka");
  EXPECT_EQ(first.find("variantName")->as_string(), "Half");
  EXPECT_EQ(json::to_string(*first.find("addonNames")), R"(["Cheese","Onion"])");
  EXPECT_EQ(first.find("notes")->as_string(), "Extra Spicy");
  EXPECT_EQ(first.find("quantity")->to_double(), 1);
  EXPECT_EQ(first.find("cancelledQty")->to_double(), 1);
  EXPECT_EQ(json::to_string(*lines[1].find("addonNames")), "[]");

  // The answers of the write routes carry the same lines.
  auto moved = parsed(post_json("/api/kds/kots/" + kot_id + "/status", R"({"status":"acknowledged"})", kitchen_));
  ASSERT_TRUE(moved.is_object());
  EXPECT_EQ(json::to_string(*moved.find("items")->as_array()[0].find("addonNames")), R"(["Cheese","Onion"])");
  const std::string line_id = first.find("id")->as_string();
  auto ticked = parsed(
      post_json("/api/kds/kots/" + kot_id + "/items/" + line_id + "/status", R"({"status":"in_progress"})", kitchen_));
  ASSERT_TRUE(ticked.is_object());
  EXPECT_EQ(json::to_string(*ticked.find("addonNames")), R"(["Cheese","Onion"])");
}

// The board's lists and metrics read on the read-only pool: only the session
// check takes the write connection, so a screen polling every few seconds
// never queues behind a till's write for its reads. Each route on a fresh
// server, whose pool has lent no reader yet.
class KdsReadPoolTest : public KdsRoutesTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(KdsReadPoolTest, TheRouteReadsOnTheReadOnlyPool) {
  insert_order("o1", "dine_in");
  insert_line("o1", "l1", 100, 5);
  insert_kot("o1", "k1", "ready", {"l1"});
  ASSERT_EQ(test_db_->db->open_reader_count(), 0u);
  auto a = get(GetParam(), kitchen_);
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(test_db_->db->open_reader_count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Reads, KdsReadPoolTest,
                         ::testing::Values("/api/kds/kots", "/api/kds/expo/queue", "/api/kds/metrics"));

// The board and the pass's queue read all their tickets' lines together:
// each ticket shows its own lines and add-ons, none of another's, the list's
// and the queue's alike.
TEST_F(KdsRoutesTest, EveryListedTicketShowsItsOwnLinesOnTheBoardAndThePass) {
  insert_order("o1", "dine_in");
  insert_order("o2", "takeaway");
  insert_line("o1", "l1", 100, 5);
  insert_line("o1", "l2", 100, 5);
  insert_line("o2", "l3", 100, 5);
  insert_kot("o1", "k1", "ready", {"l1", "l2"});
  insert_kot("o2", "k2", "ready", {"l3"});
  insert_kot("o2", "k3", "ready");
  exec("INSERT INTO order_item_addons (id, order_item_id, addon_id, addon_name, price) VALUES "
       "('ad-1', 'l2', 'a-cheese', 'Extra Cheese', 50), ('ad-2', 'l3', 'a-chutney', 'Mint Chutney', 10)");
  const std::map<std::string, std::string> expected{
      {"k1", R"(l1:[] l2:["Extra Cheese"] )"}, {"k2", R"(l3:["Mint Chutney"] )"}, {"k3", ""}};
  auto lines_of = [](const json::Value& kot) {
    std::string out;
    for (const auto& line : kot.find("items")->as_array()) {
      out += line.find("orderItemId")->as_string() + ":" + json::to_string(*line.find("addonNames")) + " ";
    }
    return out;
  };
  auto board = get("/api/kds/kots", kitchen_);
  ASSERT_EQ(board.status, 200) << board.body;
  auto pass = get("/api/kds/expo/queue", kitchen_);
  ASSERT_EQ(pass.status, 200) << pass.body;
  for (const auto& [route, kots] :
       {std::pair{"board", parsed(board).as_array()}, std::pair{"pass", parsed(pass).as_array()}}) {
    std::map<std::string, std::string> shown;
    for (const auto& entry : kots) {
      const json::Value& kot = std::string(route) == "pass" ? *entry.find("kot") : entry;
      shown[kot.find("id")->as_string()] = lines_of(kot);
    }
    EXPECT_EQ(shown, expected) << route;
  }
}

// What a kitchen has kept beside what it works: 500 done tickets of 2025 (a
// fifth of them cancelled, half of them the bar's), and 105 open ones, more
// than a page, two at each minute so that pages part between tickets of the
// same time. Done ticket i is "old-" and i in three digits, open ticket i
// "open-" and i; the open ones 0 to 2 are the bar's.
class KdsBoardTest : public KdsRoutesTest {
 protected:
  void SetUp() override {
    KdsRoutesTest::SetUp();
    insert_order("o1", "dine_in");
    exec(R"SQL(
      WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 499)
      INSERT INTO kots (id, order_id, kot_number, station, status, created_at)
      SELECT printf('old-%03d', i), 'o1', 'K-O' || i, CASE i % 2 WHEN 0 THEN 'kitchen' ELSE 'bar' END,
             CASE i % 5 WHEN 0 THEN 'cancelled' WHEN 1 THEN 'served' ELSE 'completed' END,
             strftime('%Y-%m-%dT%H:%M:%S+00:00', '2025-01-01', '+' || i || ' minutes') FROM n;
      WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 104)
      INSERT INTO kots (id, order_id, kot_number, station, status, created_at)
      SELECT printf('open-%03d', i), 'o1', 'K-N' || i, CASE WHEN i < 3 THEN 'bar' ELSE 'kitchen' END,
             CASE i % 4 WHEN 0 THEN 'pending' WHEN 1 THEN 'acknowledged' WHEN 2 THEN 'preparing' ELSE 'ready' END,
             strftime('%Y-%m-%dT%H:%M:%S+00:00', '2026-01-01', '+' || (i / 2) || ' minutes') FROM n;
    )SQL");
  }
  // The ids of every page from `target` on, following each answer's Link to
  // the next; the number of pages.
  std::pair<std::vector<std::string>, std::size_t> all_pages(std::string target) {
    std::vector<std::string> ids;
    std::size_t pages = 0;
    while (!target.empty() && pages < 20) {
      auto a = get(target, kitchen_);
      EXPECT_EQ(a.status, 200) << target << ": " << a.body;
      ++pages;
      auto page = parsed(a);
      if (!page.is_array()) break;
      EXPECT_LE(page.as_array().size(), static_cast<std::size_t>(kots::kKdsPageTickets + kots::kBoardDoneTickets));
      for (const auto& kot : page.as_array()) ids.push_back(kot.find("id")->as_string());
      const std::string link = a.header("link");
      if (link.empty()) break;
      EXPECT_TRUE(link.starts_with("</api/kds/kots?") && link.ends_with(">; rel=\"next\"")) << link;
      target = link.substr(1, link.find('>') - 1);
    }
    return {ids, pages};
  }
  std::vector<std::string> tills_board(std::optional<std::string> station) {
    auto board = kots::get_board_kots_command(ctx_, {owner_, std::move(station)});
    EXPECT_TRUE(board.ok()) << board.error();
    std::vector<std::string> ids;
    if (board.ok()) {
      for (const auto& kot : *board) ids.push_back(kot.id);
    }
    return ids;
  }
  static std::vector<std::string> sorted(std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

// A display's board is the till's: every open ticket and the ten newest done,
// never a cancelled one, a page of open tickets at a time; each ticket comes
// once however the pages part, and a station's board is that station's.
TEST_F(KdsBoardTest, TheBoardIsTheTillsOneRuleAPageAtATime) {
  auto open = [](int from, int to) {
    std::vector<std::string> ids;
    for (int i = from; i <= to; ++i) ids.push_back("open-" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i));
    return ids;
  };
  auto old = [](std::initializer_list<int> numbers) {
    std::vector<std::string> ids;
    for (int i : numbers) ids.push_back("old-" + std::to_string(i));
    return ids;
  };
  struct Case {
    const char* target;
    std::optional<std::string> station;
    std::vector<std::string> open;
    std::vector<std::string> done;
    std::size_t pages;
  };
  const Case cases[] = {
      {"/api/kds/kots", std::nullopt, open(0, 104), old({499, 498, 497, 496, 494, 493, 492, 491, 489, 488}), 2},
      {"/api/kds/kots?station=bar", "bar", open(0, 2), old({499, 497, 493, 491, 489, 487, 483, 481, 479, 477}), 1},
      {"/api/kds/kots?station=kitchen", "kitchen", open(3, 104),
       old({498, 496, 494, 492, 488, 486, 484, 482, 478, 476}), 2},
      {"/api/kds/kots?station=tandoor", "tandoor", {}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto [ids, pages] = all_pages(c.target);
    EXPECT_EQ(pages, c.pages);
    std::vector<std::string> expected = c.open;
    expected.insert(expected.end(), c.done.begin(), c.done.end());
    EXPECT_EQ(sorted(ids), sorted(expected));
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << "a ticket came twice";
    EXPECT_EQ(sorted(tills_board(c.station)), sorted(expected)) << "the till's board";
  }
  // The first page holds the longest waiting open tickets and the done ones; the next, the later open ones alone.
  auto first = parsed(get("/api/kds/kots", kitchen_)).as_array();
  ASSERT_EQ(first.size(), static_cast<std::size_t>(kots::kKdsPageTickets + kots::kBoardDoneTickets));
  EXPECT_EQ(first.front().find("id")->as_string(), "open-000");
  EXPECT_EQ(first[kots::kKdsPageTickets - 1].find("id")->as_string(), "open-099");
  EXPECT_EQ(first.back().find("id")->as_string(), "old-488") << "the done ones come last, newest first";
  auto link = get("/api/kds/kots", kitchen_).header("link");
  EXPECT_EQ(link, "</api/kds/kots?after=open-099>; rel=\"next\"");
  auto second = parsed(get(link.substr(1, link.find('>') - 1), kitchen_)).as_array();
  std::vector<std::string> rest;
  for (const auto& kot : second) rest.push_back(kot.find("id")->as_string());
  EXPECT_EQ(rest, (std::vector<std::string>{"open-100", "open-101", "open-102", "open-103", "open-104"}));
  // A page after a ticket that is not stored is empty, not the board again.
  EXPECT_EQ(parsed(get("/api/kds/kots?after=gone", kitchen_)).as_array().size(), 0u);
}

// Every board answer says what the kitchen has open, status by status, the
// same on every page and of every narrowing, and the pass says the same;
// the counts are the store's, never a page's (105 open: 27 pending, 26 of
// each other open status; the bar holds open-000 to open-002).
TEST_F(KdsBoardTest, EveryPageCountsWhatTheKitchenHasOpen) {
  const std::string all = "pending=27, acknowledged=26, preparing=26, ready=26";
  const std::string bar = "pending=1, acknowledged=1, preparing=1, ready=0";
  const std::string kitchen = "pending=26, acknowledged=25, preparing=25, ready=26";
  struct Case {
    const char* target;
    const std::string& counts;
  };
  const Case cases[] = {
      {"/api/kds/kots", all},
      {"/api/kds/kots?after=open-099", all},
      {"/api/kds/kots?statuses=ready", all},
      {"/api/kds/kots?statuses=completed,served", all},
      {"/api/kds/kots?station=bar", bar},
      {"/api/kds/kots?station=kitchen&statuses=pending,acknowledged,preparing", kitchen},
      {"/api/kds/expo/queue", all},
      {"/api/kds/expo/queue?station=kitchen", kitchen},
      {"/api/kds/expo/queue?station=bar", bar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto a = get(c.target, kitchen_);
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.header("kds-open-tickets"), c.counts);
  }
  // The counts follow the store: a ticket bumped is one fewer at once.
  exec("UPDATE kots SET status = 'completed' WHERE id = 'open-003'");
  EXPECT_EQ(get("/api/kds/kots?statuses=ready", kitchen_).header("kds-open-tickets"),
            "pending=27, acknowledged=26, preparing=26, ready=25");
  // A list narrowed to an order or a status is no board, and counts nothing.
  EXPECT_FALSE(get("/api/kds/kots?status=ready", kitchen_).has("kds-open-tickets"));
}

// A tab's page is the board narrowed to the tab's statuses, in the kitchen's
// order, a page at a time; the done tab is the ten newest done alone.
TEST_F(KdsBoardTest, ATabsPageIsTheBoardNarrowedToItsStatuses) {
  struct Case {
    const char* target;
    std::size_t tickets;
    std::size_t pages;
    const char* first;
  };
  const Case cases[] = {
      {"/api/kds/kots?statuses=pending,acknowledged,preparing", 79, 1, "open-000"},
      {"/api/kds/kots?statuses=pending", 27, 1, "open-000"},
      {"/api/kds/kots?statuses=acknowledged,preparing&station=kitchen", 50, 1, "open-005"},
      {"/api/kds/kots?statuses=ready", 26, 1, "open-003"},
      {"/api/kds/kots?statuses=completed,served", 10, 1, "old-499"},
      {"/api/kds/kots?statuses=served", 10, 1, "old-496"},
      {"/api/kds/kots?statuses=", 0, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto [ids, pages] = all_pages(c.target);
    EXPECT_EQ(ids.size(), c.tickets);
    EXPECT_EQ(pages, c.pages);
    if (c.first) {
      ASSERT_FALSE(ids.empty());
      EXPECT_EQ(ids.front(), c.first);
    }
  }
  // Two pages of a tab: 105 open tickets are more than a page once they are all pending.
  exec("UPDATE kots SET status = 'pending' WHERE id LIKE 'open-%'");
  auto [ids, pages] = all_pages("/api/kds/kots?statuses=pending");
  EXPECT_EQ(ids.size(), 105u);
  EXPECT_EQ(pages, 2u);
  auto link = get("/api/kds/kots?statuses=pending", kitchen_).header("link");
  EXPECT_EQ(link, "</api/kds/kots?statuses=pending&after=open-099>; rel=\"next\"");

  struct Refused {
    const char* target;
    const char* text;
  };
  const Refused refused[] = {
      {"/api/kds/kots?statuses=ready,cancelled",
       R"(Invalid status in statuses: cancelled. Valid: ["pending", "acknowledged", "preparing", "ready", "completed", "served"])"},
      {"/api/kds/kots?statuses=Ready",
       R"(Invalid status in statuses: Ready. Valid: ["pending", "acknowledged", "preparing", "ready", "completed", "served"])"},
      {"/api/kds/kots?statuses=ready&status=ready",
       "statuses narrows the board alone: ask for it without orderId and status"},
      {"/api/kds/kots?statuses=ready&orderId=o1",
       "statuses narrows the board alone: ask for it without orderId and status"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.target);
    auto a = get(r.target, kitchen_);
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.body, r.text);
  }
}

// A kitchen works rush first, then the ticket that has waited longest, by the
// instant each was made whatever form its time was written in (a till's local
// time with its offset, a handheld's UTC); the pages part in that order.
TEST_F(KdsRoutesTest, TheBoardComesInTheOrderAKitchenWorksIt) {
  insert_order("o1", "dine_in");
  struct Ticket {
    const char* id;
    const char* created_at;
    const char* priority;
  };
  const Ticket tickets[] = {
      {"till-0930", "2026-02-01T15:00:00+05:30", "normal"},    // 09:30 UTC
      {"handheld-0900", "2026-02-01T09:00:00Z", "normal"},     // 09:00 UTC, earlier though its text sorts first
      {"till-1000-rush", "2026-02-01T15:30:00+05:30", "rush"},  // 10:00 UTC
      {"handheld-0915", "2026-02-01T09:15:00.123456Z", "normal"},
      {"till-0945", "2026-02-01T15:15:00.5+05:30", "normal"},
  };
  for (const Ticket& t : tickets) {
    insert_kot("o1", t.id, "pending");
    exec(std::string("UPDATE kots SET created_at = '") + t.created_at + "', priority = '" + t.priority +
         "' WHERE id = '" + t.id + "'");
  }
  auto ids = [&](const std::string& target) {
    std::vector<std::string> out;
    const json::Value list = parsed(get(target, kitchen_));
    for (const auto& kot : list.as_array()) out.push_back(kot.find("id")->as_string());
    return out;
  };
  const std::vector<std::string> order{"till-1000-rush", "handheld-0900", "handheld-0915", "till-0930", "till-0945"};
  EXPECT_EQ(ids("/api/kds/kots"), order);
  EXPECT_EQ(ids("/api/kds/kots?statuses=pending"), order);
  EXPECT_EQ(ids("/api/kds/kots?after=handheld-0915"), (std::vector<std::string>{"till-0930", "till-0945"}));
  EXPECT_EQ(ids("/api/kds/kots?after=till-1000-rush"),
            (std::vector<std::string>{"handheld-0900", "handheld-0915", "till-0930", "till-0945"}));
  auto board = kots::get_board_kots_command(ctx_, {owner_, std::nullopt});
  ASSERT_TRUE(board.ok()) << board.error();
  std::vector<std::string> tills;
  for (const auto& kot : *board) tills.push_back(kot.id);
  EXPECT_EQ(tills, order) << "the till's board";
}

// A list narrowed to an order or a status is every match, newest first, a
// page at a time; a list that fills exactly one page names no next one.
TEST_F(KdsBoardTest, ANarrowedListComesAPageAtATime) {
  struct Case {
    const char* target;
    std::size_t tickets;
    std::size_t pages;
  };
  const Case cases[] = {
      {"/api/kds/kots?status=served", 100, 1},
      {"/api/kds/kots?status=completed&station=bar", 150, 2},
      {"/api/kds/kots?orderId=o1", 605, 7},
      {"/api/kds/kots?status=cancelled&station=kitchen", 50, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto [ids, pages] = all_pages(c.target);
    EXPECT_EQ(ids.size(), c.tickets);
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << "a ticket came twice";
  }
  auto newest = parsed(get("/api/kds/kots?status=completed&station=bar", kitchen_)).as_array();
  EXPECT_EQ(newest.front().find("id")->as_string(), "old-499");
}

// The board goes compressed to a browser that takes it, Brotli before gzip,
// and decodes to the very answer it would have had without.
TEST_F(KdsBoardTest, TheBoardGoesCompressedWhereTheBrowserTakesIt) {
  const auto plain = request("GET", "/api/kds/kots", "", {{"Authorization", "Bearer " + kitchen_}});
  ASSERT_EQ(plain.status, 200);
  ASSERT_GT(plain.body.size(), web::kCompressFromBytes);
  EXPECT_FALSE(plain.has("content-encoding"));
  auto gunzip = [](const std::string& packed) {
    z_stream z{};
    std::string out(1 << 22, '\0');
    if (inflateInit2(&z, 15 + 16) != Z_OK) return std::string("inflateInit2 failed");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int done = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return done == Z_STREAM_END ? out : std::string("inflate failed");
  };
  struct Case {
    const char* accepts;
    const char* coding;
  };
  const Case cases[] = {
      {"gzip, deflate", "gzip"},           // a browser on the restaurant's network (plain HTTP)
      {"gzip, deflate, br, zstd", "br"},   // one that takes Brotli there too
      {"br;q=0, gzip;q=0.5", "gzip"},
      {"GZIP", "gzip"},
      {"*", "br"},
      {"gzip;q=0, br;q=0.0", ""},
      {"identity", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accepts);
    std::vector<std::pair<std::string, std::string>> headers{{"Authorization", "Bearer " + kitchen_}};
    if (*c.accepts) headers.emplace_back("Accept-Encoding", c.accepts);
    auto a = request("GET", "/api/kds/kots", "", headers);
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.header("content-encoding"), c.coding);
    EXPECT_NE(a.header("vary").find("accept-encoding"), std::string::npos) << a.header("vary");
    const std::string coding = c.coding;
    std::string decoded = coding == "gzip" ? gunzip(a.body)
                          : coding == "br" ? assets::brotli_decode(a.body).value_or("brotli failed")
                                           : a.body;
    EXPECT_EQ(decoded, plain.body);
    if (!coding.empty()) {
      EXPECT_LT(a.body.size() * 4, plain.body.size()) << "compressed to " << a.body.size();
    }
  }
  // An answer too small to gain goes as it is.
  auto small = request("GET", "/api/kds/kots?station=tandoor", "",
                       {{"Authorization", "Bearer " + kitchen_}, {"Accept-Encoding", "gzip"}});
  EXPECT_EQ(small.body, "[]");
  EXPECT_FALSE(small.has("content-encoding"));
}

TEST_F(KdsRoutesTest, ColumnRulesOfTheViews) {
  insert_order("o1", "dine_in");
  insert_line("o1", "l1", 100, 5);
  insert_kot("o1", "k1", "pending", {"l1"}, 2);
  exec("UPDATE kots SET priority = NULL WHERE id = 'k1'");
  // A KOT whose order row is gone (a partial import, say).
  exec("PRAGMA foreign_keys = OFF");
  exec("INSERT INTO kots (id, order_id, kot_number, station, status) VALUES ('k2', 'gone', 'K-9', 'bar', 'pending')");
  exec("PRAGMA foreign_keys = ON");
  struct Allergens {
    const char* stored;
    const char* shown;
  };
  const Allergens cases[] = {{"NULL", "[]"}, {"'nuts'", "[]"}, {"'[1,2]'", "[]"}, {"'[\"a\"] x'", "[]"},
                             {"'[\"a\",\"b\"]'", R"(["a","b"])"}};
  for (const auto& c : cases) {
    exec(std::string("UPDATE kot_items SET allergens = ") + c.stored + " WHERE kot_id = 'k1'");
    auto list = parsed(get("/api/kds/kots?station=kitchen", kitchen_));
    ASSERT_EQ(list.as_array().size(), 1u);
    const auto& kot = list.as_array()[0];
    EXPECT_EQ(kot.find("priority")->as_string(), "normal");
    EXPECT_FALSE(kot.find("printed")->as_bool());
    EXPECT_EQ(json::to_string(*kot.find("items")->as_array()[0].find("allergens")), c.shown) << c.stored;
  }
  auto orphan = parsed(get("/api/kds/kots?orderId=gone", kitchen_)).as_array();
  ASSERT_EQ(orphan.size(), 1u);
  for (const char* key : {"orderType", "tableNumber", "customerName", "source", "platformOrderNumber"}) {
    EXPECT_TRUE(orphan[0].find(key)->is_null()) << key;
  }
  EXPECT_EQ(parsed(get("/api/kds/kots?orderId=none", kitchen_)).as_array().size(), 0u);
  EXPECT_EQ(parsed(get("/api/kds/kots?station=bar&status=pending&foo=1", kitchen_)).as_array().size(), 1u);

  exec("UPDATE kots SET version = NULL WHERE id = 'k2'");
  auto broken = get("/api/kds/kots", kitchen_);
  EXPECT_EQ(broken.status, 500);
  EXPECT_TRUE(broken.body.starts_with("Query error: ")) << broken.body;
}

TEST_F(KdsRoutesTest, TheExpoQueueWaitsAgainstFixedThresholds) {
  insert_order("o1", "takeaway");
  struct Case {
    const char* id;
    std::optional<int> seconds_ago;
    const char* raw;
    std::int64_t wait;
    const char* status;
  };
  const Case cases[] = {
      {"a", 179, nullptr, 179, "ok"},       {"b", 180, nullptr, 180, "warning"}, {"c", 299, nullptr, 299, "warning"},
      {"d", 300, nullptr, 300, "critical"}, {"e", -5, nullptr, 0, "ok"},
      {"f", std::nullopt, "2025-03-14 09:00:00", 0, "ok"}, {"g", std::nullopt, nullptr, 0, "ok"},
  };
  for (const auto& c : cases) {
    insert_kot("o1", c.id, "ready");
    if (c.seconds_ago) {
      exec(std::string("UPDATE kots SET ready_at = '") +
           web::kds_time_text(now_ - std::chrono::seconds(*c.seconds_ago)) + "' WHERE id = '" + c.id + "'");
    } else if (c.raw) {
      exec(std::string("UPDATE kots SET ready_at = '") + c.raw + "' WHERE id = '" + c.id + "'");
    }
  }
  insert_kot("o1", "served", "served");
  auto a = get("/api/kds/expo/queue", kitchen_);
  ASSERT_EQ(a.status, 200) << a.body;
  auto queue = parsed(a).as_array();
  ASSERT_EQ(queue.size(), std::size(cases));
  EXPECT_EQ(queue[0].find("kot")->find("id")->as_string(), "g");  // a NULL ready time sorts first
  for (const auto& entry : queue) {
    EXPECT_EQ(keys(entry), (std::vector<std::string>{"kot", "waitStatus", "waitTimeSeconds"}));
    std::string id = entry.find("kot")->find("id")->as_string();
    for (const auto& c : cases) {
      if (id != c.id) continue;
      EXPECT_EQ(entry.find("waitTimeSeconds")->as_uint(), static_cast<std::uint64_t>(c.wait)) << id;
      EXPECT_EQ(entry.find("waitStatus")->as_string(), c.status) << id;
    }
  }
}

TEST_F(KdsRoutesTest, TheStatusRouteMovesAKotAsTheDesktopDoesAndAnnouncesItAfterwards) {
  auto bad = post_json("/api/kds/kots/k1/status", R"({"status":"Ready"})");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body, R"(Invalid status: Ready. Valid: ["pending", "acknowledged", "preparing", "ready", "served", )"
                      R"("completed", "cancelled"])");

  insert_order("o1", "dine_in");
  insert_line("o1", "l1", 100, 5);
  insert_kot("o1", "k1", "preparing", {"l1"});
  sender_.events.clear();
  auto ready = post_json("/api/kds/kots/k1/status", R"({"status":"ready"})", kitchen_);
  ASSERT_EQ(ready.status, 200) << ready.body;
  auto view = parsed(ready);
  EXPECT_EQ(view.as_object().size(), 22u);
  EXPECT_EQ(view.find("servedAt"), nullptr);
  EXPECT_EQ(view.find("captainId"), nullptr);
  EXPECT_EQ(view.find("status")->as_string(), "ready");
  EXPECT_FALSE(view.find("readyAt")->is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots WHERE id = 'k1' AND stock_deducted_at IS NOT NULL"), 1);
  bool emitted = false;
  for (const auto& [name, payload] : sender_.events) emitted = emitted || name == "kot:status_changed";
  EXPECT_TRUE(emitted);
  auto sent = sync_sent();
  EXPECT_TRUE(std::any_of(sent.begin(), sent.end(),
                          [](const std::string& s) { return s.find("\"kot_status_changed\"") != std::string::npos; }));

  auto completed = post_json("/api/kds/kots/k1/status", R"({"status":"completed"})", kitchen_);
  ASSERT_EQ(completed.status, 200) << completed.body;
  EXPECT_EQ(text("SELECT status FROM order_items WHERE id = 'l1'"), "ready");

  EXPECT_EQ(post_json("/api/kds/kots/none/status", R"({"status":"ready"})", kitchen_).body, "KOT not found");
  // A display that still showed the ticket as started is answered with it as it stands.
  auto behind = post_json("/api/kds/kots/k1/status", R"({"status":"preparing"})", kitchen_);
  EXPECT_EQ(behind.status, 200) << behind.body;
  EXPECT_EQ(parsed(behind).find("status")->as_string(), "completed");
  auto backwards = post_json("/api/kds/kots/k1/status", R"({"status":"pending"})", kitchen_);
  EXPECT_EQ(backwards.status, 400);
  EXPECT_EQ(backwards.body, "Cannot transition KOT from 'completed' to 'pending': only forward transitions are allowed");
  auto refused = post_json("/api/kds/kots/k1/status", R"({"status":"cancelled"})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body,
            "Cannot cancel KOT via status update. Use the cancel KOT action which requires manager authorization.");
}

TEST_F(KdsRoutesTest, LinesAndRushMarksNeedTheirPermissions) {
  insert_order("o1", "dine_in");
  insert_line("o1", "l1", 100, 5);
  insert_line("o1", "l2", 100, 5);
  insert_kot("o1", "k1", "preparing", {"l1"});
  insert_kot("o1", "k2", "preparing", {"l2"});

  auto bad = post_json("/api/kds/kots/k1/items/k1-l1/status", R"({"status":"ready"})");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body, R"(Invalid status: ready. Valid: ["pending", "in_progress", "completed"])");
  auto started = post_json("/api/kds/kots/k1/items/k1-l1/status", R"({"status":"in_progress"})", kitchen_);
  ASSERT_EQ(started.status, 200) << started.body;
  EXPECT_EQ(parsed(started).find("status")->as_string(), "in_progress");
  auto elsewhere = post_json("/api/kds/kots/k1/items/k2-l2/status", R"({"status":"completed"})", kitchen_);
  EXPECT_EQ(elsewhere.status, 404);
  EXPECT_EQ(elsewhere.body, "KOT item not found");

  auto bad_priority = post_json("/api/kds/kots/k1/priority", R"({"priority":" rush"})");
  EXPECT_EQ(bad_priority.status, 400);
  EXPECT_EQ(bad_priority.body, R"(Invalid priority:  rush. Valid: ["normal", "rush"])");
  auto kitchen = post_json("/api/kds/kots/k1/priority", R"({"priority":"rush"})", kitchen_);
  EXPECT_EQ(kitchen.status, 403);
  EXPECT_EQ(kitchen.body,
            R"({"error":"Permission denied: requires 'kot:change_priority'","code":"PERMISSION_DENIED"})");
  auto manager = post_json("/api/kds/kots/k1/priority", R"({"priority":"rush"})", manager_);
  ASSERT_EQ(manager.status, 200) << manager.body;
  EXPECT_EQ(parsed(manager).find("priority")->as_string(), "rush");
  EXPECT_EQ(post_json("/api/kds/kots/none/priority", R"({"priority":"rush"})", manager_).status, 404);

  // A session whose user row is gone reads, but cannot change anything.
  exec("PRAGMA foreign_keys = OFF");
  auto orphan = kds_session("user-gone");
  exec("PRAGMA foreign_keys = ON");
  EXPECT_EQ(get("/api/kds/kots", orphan).status, 200);
  auto refused = post_json("/api/kds/kots/k1/status", R"({"status":"ready"})", orphan);
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.body, R"({"error":"User info not found in session","code":"NO_USER_INFO"})");
}

// A cook ticks lines whatever the ticket's stage; the ticket itself stays where the cook
// left it, and a line of another ticket is not found on this one.
TEST_F(KdsRoutesTest, ALineIsTickedOnATicketOfAnyStatusAndTheTicketStaysPut) {
  insert_order("o1", "dine_in");
  insert_line("o1", "l1", 100, 5);
  insert_line("o1", "l2", 100, 5);
  insert_line("o1", "l3", 100, 5);
  insert_kot("o1", "k1", "pending", {"l1", "l2"});
  insert_kot("o1", "k2", "preparing", {"l3"});
  exec("UPDATE kot_items SET status = NULL WHERE id = 'k1-l2'");
  const std::string stamps =
      "SELECT status || '|' || COALESCE(preparing_at, '-') || '|' || COALESCE(ready_at, '-') || '|' || "
      "COALESCE(completed_at, '-') FROM kots WHERE id = ";

  auto first = post_json("/api/kds/kots/k1/items/k1-l1/status", R"({"status":"completed"})", kitchen_);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(parsed(first).find("status")->as_string(), "completed");
  sender_.events.clear();
  auto last = post_json("/api/kds/kots/k1/items/k1-l2/status", R"({"status":"completed"})", kitchen_);
  ASSERT_EQ(last.status, 200) << last.body;
  EXPECT_EQ(text(stamps + "'k1'"), "pending|-|-|-");
  std::optional<json::Value> event;
  for (const auto& [name, payload] : sender_.events) {
    if (name == "kot:item_status_changed") event = payload;
  }
  ASSERT_TRUE(event);
  EXPECT_EQ(event->find("oldStatus")->as_string(), "pending");  // a NULL line reads as pending
  EXPECT_EQ(event->find("newStatus")->as_string(), "completed");
  EXPECT_TRUE(event->find("allItemsComplete")->as_bool());
  auto sent = sync_sent();
  EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const std::string& s) {
    return s.find("\"kot_item_status_changed\"") != std::string::npos && s.find("\"k1-l2\"") != std::string::npos;
  }));

  // Completing the only line of a preparing ticket leaves it preparing too.
  ASSERT_EQ(post_json("/api/kds/kots/k2/items/k2-l3/status", R"({"status":"completed"})", kitchen_).status, 200);
  EXPECT_EQ(text("SELECT status FROM kots WHERE id = 'k2'"), "preparing");
  // And back again: a line moves freely.
  ASSERT_EQ(post_json("/api/kds/kots/k1/items/k1-l1/status", R"({"status":"in_progress"})", kitchen_).status, 200);
  EXPECT_EQ(text("SELECT status FROM kot_items WHERE id = 'k1-l1'"), "in_progress");

  sender_.events.clear();
  (void)sync_sent();  // drains what the earlier ticks sent
  auto elsewhere = post_json("/api/kds/kots/k1/items/k2-l3/status", R"({"status":"completed"})", kitchen_);
  EXPECT_EQ(elsewhere.status, 404);
  EXPECT_EQ(elsewhere.body, "KOT item not found");
  EXPECT_TRUE(sender_.events.empty());
  EXPECT_TRUE(sync_sent().empty());
}

TEST_F(KdsRoutesTest, MetricsAndThresholds) {
  auto settings = get("/api/kds/settings", kitchen_);
  ASSERT_EQ(settings.status, 200);
  EXPECT_EQ(settings.body, R"({"warningThreshold":10,"overdueThreshold":15})");
  exec("UPDATE settings SET kds_warning_threshold = NULL, kds_overdue_threshold = 25 WHERE id = 1");
  EXPECT_EQ(get("/api/kds/settings", kitchen_).body, R"({"warningThreshold":10,"overdueThreshold":25})");
  EXPECT_EQ(get("/api/kds/settings").status, 401);

  auto empty = get("/api/kds/metrics", kitchen_);
  ASSERT_EQ(empty.status, 200) << empty.body;
  EXPECT_EQ(empty.body, R"({"completedToday":0,"avgTicketTimeMins":0.0,"avgAcknowledgeTimeMins":0.0,)"
                        R"("avgPrepareTimeMins":0.0,"metricsByStation":[]})");

  insert_order("o1", "dine_in");
  insert_kot("o1", "k1", "completed");
  exec("UPDATE kots SET business_date = '2025-03-14', created_at = '2025-03-14T08:00:00+00:00', "
       "completed_at = '2025-03-14T08:10:00+00:00' WHERE id = 'k1'");
  auto kitchen = parsed(get("/api/kds/metrics?station=kitchen", kitchen_));
  EXPECT_EQ(kitchen.find("completedToday")->as_uint(), 1u);
  EXPECT_DOUBLE_EQ(kitchen.find("avgTicketTimeMins")->to_double(), 10.0);
  auto bar = parsed(get("/api/kds/metrics?station=bar", kitchen_));
  EXPECT_EQ(bar.find("completedToday")->as_uint(), 0u);
  // The station narrows the figures, never the list of stations.
  EXPECT_EQ(json::to_string(*bar.find("metricsByStation")),
            json::to_string(*kitchen.find("metricsByStation")));
  EXPECT_EQ(bar.find("metricsByStation")->as_array().size(), 1u);
}

}  // namespace
}  // namespace tavolyn::testing
