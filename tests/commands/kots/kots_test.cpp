/*
 * Runs the ticket commands directly on a test database and checks the answer together with what
 * each call leaves behind: rows in the tables, events caught by sender_ and messages given by
 * sync_sent(). Most tests start from send_dine_in, which makes one kitchen and one bar ticket,
 * then steer them with move and pick them out with at. Where a state is hard to reach through the
 * commands, the test writes it by SQL first. The clock is moved by hand where ages or the order of
 * stamps matter, and a few tests watch the SQL itself on a locked connection.
 */
#include <algorithm>
#include <map>
#include <utility>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "commands/kots/commands.hpp"
#include "commands/kots/kots.hpp"
#include "crypto/credentials.hpp"
#include "db/business_date.hpp"
#include "json/json.hpp"
#include "orders/orders_fixture.hpp"
#include "records/kots/kot_store.hpp"
#include "testing/query_plans.hpp"

namespace tavolyn::testing {
namespace {

using commands::CancelKotInput;

// The helpers that return a value report trouble with EXPECT or ADD_FAILURE, since an ASSERT can
// stand only in a function returning void. A test therefore runs on after a failed helper, holding
// an empty list or an empty ticket.
class KotsTest : public OrdersTest {
 protected:
  // A dine-in order on table 5 with two kitchen lines and one bar line, sent.
  std::vector<models::Kot> send_dine_in(std::string* order_id = nullptr) {
    // OR IGNORE leaves rows that are already there as they are, so the setup does not fail on a
    // key that is taken. The NULL variant makes this the recipe for a whisky line with no variant.
    exec("INSERT OR IGNORE INTO drink_recipes (id, menu_item_id, variant_id, consumption_type) VALUES "
         "('dr-plain', 'm-whisky', NULL, 'peg')");
    // A peg of whisky poured from a bottle open at the bar.
    exec("INSERT OR IGNORE INTO stock_items (id, name, unit, current_stock, current_open_bottles, bottle_size_ml, "
         "is_liquor) VALUES ('stk-house-whisky', 'House Whisky', 'bottle', 1, 1, 750, 1)");
    exec("INSERT OR IGNORE INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, initial_ml, "
         "current_ml, status) VALUES ('ob-house', 'stk-house-whisky', 'loc_bar', 750, '2025-03-14T08:00:00+05:30', "
         "750, 750, 'open')");
    // The recipe asks for 30 ml and the open bottle holds 750, so the single whisky line sent
    // below can be poured in full when the bar ticket gets ready.
    exec("INSERT OR IGNORE INTO drink_recipe_ingredients (id, drink_recipe_id, stock_item_id, quantity_ml) VALUES "
         "('dri-plain', 'dr-plain', 'stk-house-whisky', 30)");
    // The number matches the one the order is opened with, which is how the first ticket finds a
    // table to mark as occupied.
    exec("INSERT OR IGNORE INTO tables (id, table_number, capacity, status) VALUES ('t-5', '5', 4, 'available')");
    auto order = create("dine_in", "5");
    EXPECT_TRUE(add(order.id, "m-paneer", 2, "k1").ok());
    EXPECT_TRUE(add(order.id, "m-dal", 1, "k2").ok());
    EXPECT_TRUE(add(order.id, "m-whisky", 1, "k3").ok());
    // Handed out before the tickets are made, so the caller has the order's id even when sending
    // fails.
    if (order_id) *order_id = order.id;
    // No selection means every pending line of the order. An empty list is something else: it
    // selects nothing and is refused.
    auto kots = kots::create_kot_command(ctx_, {owner_, {order.id, std::nullopt}});
    EXPECT_TRUE(kots.ok()) << kots.error();
    return kots.ok() ? *kots : std::vector<models::Kot>{};
  }
  // Moves a ticket as the owner and hands the result back unchecked, so that tests can look at
  // refusals as well as successes.
  Result<models::Kot> move(const std::string& kot_id, const std::string& status) {
    return kots::update_kot_status_command(ctx_, {owner_, kot_id, {status}});
  }
  // Names in the order they were sent, counting from the start of the test unless the test has
  // cleared sender_.events in between.
  std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (const auto& [name, payload] : sender_.events) out.push_back(name);
    return out;
  }
  // Searches from the newest event back, so a name sent several times gives its latest payload.
  // With no such event the text is empty and a search for any key in it finds nothing.
  std::string last_event_json(const std::string& name) {
    for (auto it = sender_.events.rbegin(); it != sender_.events.rend(); ++it) {
      if (it->first == name) return json::to_json(it->second);
    }
    return "";
  }
  // The reference points into the list passed in, so that list must be kept in a variable for as
  // long as the ticket is used.
  const models::Kot& at(const std::vector<models::Kot>& kots, const std::string& station) {
    for (const auto& k : kots) {
      if (k.station == station) return k;
    }
    // Static, so the reference returned for a missing station still points at a living object
    // after the function has ended.
    static models::Kot none;
    ADD_FAILURE() << "no KOT for " << station;
    return none;
  }
};

// The position is what makes one status earlier or later than another: preparing is 2 and ready is
// 3. The match is exact, so another case, a trailing blank or an empty text has no position, and
// neither has cancelled.
TEST(KotStatusIndex, PositionsOnlyForTheSixWorkflowStatuses) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"pending", 0}, {"acknowledged", 1}, {"preparing", 2},      {"ready", 3},       {"served", 4},
      {"completed", 5}, {"cancelled", std::nullopt}, {"Ready", std::nullopt}, {"ready ", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [text, want] : cases) EXPECT_EQ(kots::kot_status_index(text), want) << text;
}

TEST(AllergenTags, SetFlagsInFixedOrderAndOnlyExactOnes) {
  kots::AllergenFlags vegan_nuts;
  // Set before nuts on purpose: the tags come out as nuts, then vegan, whatever order the flags
  // were set in.
  vegan_nuts.vegan = 1;
  vegan_nuts.nuts = 1;
  vegan_nuts.dairy = 2;  // not exactly 1: not set
  EXPECT_EQ(kots::allergen_tags(vegan_nuts), std::optional<std::string>(R"(["nuts","vegan"])"));
  // No flags give no value at all, not an empty JSON list.
  EXPECT_EQ(kots::allergen_tags({}), std::nullopt);
  // Text that is not JSON reads as no allergens and raises no error, the same as a missing value.
  EXPECT_EQ(models::parse_allergens(std::string("not json")), std::nullopt);
  EXPECT_EQ(models::parse_allergens(std::nullopt), std::nullopt);
  EXPECT_EQ(models::parse_allergens(std::string(R"(["dairy"])")), std::optional<std::vector<std::string>>({"dairy"}));
}

TEST_F(KotsTest, NumbersRunOnAcrossDaysAboveWhatTheTableHolds) {
  // The cases run in turn on one database, each on the rows and the counter left by those before
  // it, so they cannot be reordered or run alone.
  struct Case {
    const char* name;
    const char* setup;
    const char* date;
    const char* want;
  } cases[] = {
      {"empty table", "", "2025-03-14", "K-T1-001"},
      {"same day", "", "2025-03-14", "K-T1-002"},
      {"new day keeps above stored numbers", "INSERT INTO orders (id, order_number, order_type, status) VALUES "
                                             "('o-n', 'N', 'takeaway', 'active'); INSERT INTO kots (id, order_id, "
                                             "kot_number, station) VALUES ('kn', 'o-n', 'K-T1-045', 'kitchen')",
       "2025-03-15", "K-T1-046"},
      {"counter behind the table", "INSERT INTO kots (id, order_id, kot_number, station) VALUES ('kn2', 'o-n', "
                                   "'K-T1-015', 'kitchen'); UPDATE counters SET current_value = 10",
       "2025-03-15", "K-T1-046"},
      {"another terminal's numbers do not count", "INSERT INTO kots (id, order_id, kot_number, station) VALUES "
                                                  "('kn3', 'o-n', 'K-T10-999', 'kitchen')",
       "2025-03-15", "K-T1-047"},
      {"width is a minimum", "UPDATE counters SET current_value = 999", "2025-03-15", "K-T1-1000"},
      {"the prefix in another case counts, as LIKE compares it", "INSERT INTO kots (id, order_id, kot_number, "
                                                                  "station) VALUES ('kn4', 'o-n', 'k-t1-1500', 'kitchen')",
       "2025-03-16", "K-T1-1501"},
      {"a number of another form counts by the digits it begins with",
       "INSERT INTO kots (id, order_id, kot_number, station) VALUES ('kn5', 'o-n', 'K-T1-2000b', 'kitchen')",
       "2025-03-16", "K-T1-2001"},
  };
  // The next number is one above the larger of the counter and the highest stored number of the
  // prefix. With the counter set back to 10 and K-T1-045 stored, the answer is 046. K-T10-999
  // belongs to another prefix, so the counter's 46 decides and gives 047. From 999 the number
  // grows to four digits.
  for (const auto& c : cases) {
    if (*c.setup) exec(c.setup);
    // Drawing a number stores no ticket. The table is still empty at the second case, so it is the
    // counter that carries 001 on to 002.
    auto number = with_conn([&](db::Connection& conn) { return kots::next_kot_number(conn, c.date); });
    ASSERT_TRUE(number.ok()) << c.name << ": " << number.error();
    EXPECT_EQ(*number, c.want) << c.name;
  }
}

// Each ticket's number is drawn above every ticket of the till's prefix
// ever made: on a year that is a hundred thousand of them, so the floor is
// read through its indexes, never by reading the tickets.
TEST_F(KotsTest, TheFloorOfTheNumbersIsReadThroughItsIndexes) {
  auto conn = db().lock();
  ASSERT_TRUE(conn.ok());
  // Made before the call and on the same connection, so that the statements the call runs are the
  // ones recorded.
  StatementRecorder recorder(**conn);
  ASSERT_TRUE(kots::next_kot_number(**conn, "2025-03-14").ok());
  int read_kots = 0;
  for (const auto& sql : recorder.take()) {
    if (sql.find("FROM kots") == std::string::npos) continue;
    ++read_kots;
    // The plan is asked for each recorded statement as it was run, so the check follows the query
    // even when its text changes.
    const std::string plan = plan_text(**conn, sql);
    // One statement has to use both indexes. A query that used just one of them, or fell back to
    // reading the table from end to end, would fail here.
    EXPECT_NE(plan.find("USING INDEX idx_kots_number_run"), std::string::npos) << plan;
    EXPECT_NE(plan.find("USING COVERING INDEX idx_kots_number_odd"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("SCAN kots"), std::string::npos) << plan;
  }
  // Without this count the loop would pass having checked nothing, for example if the query no
  // longer contained the text it is looked up by.
  EXPECT_EQ(read_kots, 1);
}

// Three lines make two tickets, because the two kitchen lines share one. The rest follows what
// sending changes around them: the lines' status, the table and the events.
TEST_F(KotsTest, CreateSplitsByStationMarksLinesAndOccupiesTheTable) {
  std::string order_id;
  auto kots = send_dine_in(&order_id);
  ASSERT_EQ(kots.size(), 2u);
  std::vector<std::string> numbers{kots[0].kot_number, kots[1].kot_number};
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<std::string>{"K-T1-001", "K-T1-002"}));
  EXPECT_EQ(at(kots, "kitchen").items.size(), 2u);
  EXPECT_EQ(at(kots, "bar").items.size(), 1u);
  EXPECT_EQ(at(kots, "kitchen").status, "pending");
  EXPECT_EQ(at(kots, "kitchen").table_number, std::optional<std::string>("5"));
  // All three lines of the order are marked, across both tickets. This mark is what makes the
  // second create call below find nothing to send.
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + order_id +
                  "' AND status = 'sent_to_kitchen'"),
            3);
  EXPECT_EQ(text("SELECT status || '/' || current_order_id FROM tables WHERE id = 't-5'"), "occupied/" + order_id);
  // The whole list is compared, so sending announces one event for each ticket and nothing else.
  EXPECT_EQ(event_names(), (std::vector<std::string>{"kot:created", "kot:created"}));
  auto created = last_event_json("kot:created");
  // Positions in the text are compared to hold the order of the keys: the ticket, then the order,
  // then the table.
  EXPECT_LT(created.find("\"kot\""), created.find("\"orderId\""));
  EXPECT_LT(created.find("\"orderId\""), created.find("\"tableNumber\""));

  // A repeated send, as from a button pressed twice, is refused with a message and makes no second
  // set of tickets.
  auto again = kots::create_kot_command(ctx_, {owner_, {order_id, std::nullopt}});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "No pending items found for KOT");
}

// A new party's first ticket seats it at its table, also where the table
// still looks taken by a party that has gone (its order ended here, or the
// change that freed it has not been heard), but never over a party whose
// order still runs there.
TEST_F(KotsTest, AFirstTicketSeatsItsPartyWhereNoOtherPartysOrderRuns) {
  struct Case {
    std::string name;
    std::string status;
    std::optional<std::string> held_order_status;  // of the order the table names; none: it names none
    bool seated;
  };
  const Case cases[] = {
      {"available", "available", std::nullopt, true},
      {"reserved", "reserved", std::nullopt, true},
      {"taken from the waitlist, no order yet", "occupied", std::nullopt, true},
      {"left by a merged-away order", "occupied", "cancelled", true},
      {"left by a completed order", "occupied", "completed", true},
      {"another party's running order", "occupied", "active", false},
      {"another party's paid order still eating", "occupied", "paid", false},
  };
  // Gives every case its own table, number and keys, since all of them share one database.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = "t-seat-" + std::to_string(++n), number = "S" + std::to_string(n);
    // Holds a piece of SQL, either the bare word NULL or an id within quotes, so it can be put
    // into the UPDATE below as it is.
    std::string held = "NULL";
    if (c.held_order_status) {
      held = "'" + insert_order("o-held-" + std::to_string(n), "dine_in", *c.held_order_status) + "'";
    }
    // The party's order opened first: the table took on its state meanwhile
    // (another terminal's change, heard since).
    exec("INSERT INTO tables (id, table_number, capacity, status) VALUES ('" + table + "', '" + number +
         "', 4, 'available')");
    auto order = create("dine_in", number);
    exec("UPDATE tables SET status = '" + c.status + "', current_order_id = " + held + " WHERE id = '" + table + "'");
    ASSERT_TRUE(add(order.id, "m-dal", 1, "seat-" + std::to_string(n)).ok());
    auto kots = kots::create_kot_command(ctx_, {owner_, {order.id, std::nullopt}});
    ASSERT_TRUE(kots.ok()) << kots.error();
    // A seated party is named by its own order; otherwise the table keeps what it had. In the
    // sixth case held is 'o-held-6' with its quotes, ten characters, and substr(1, 8) cuts them
    // off to give the id as the table stores it.
    const std::string expected = c.seated ? order.id : held == "NULL" ? "-" : held.substr(1, held.size() - 2);
    // COALESCE turns a missing order into a dash; without it the joined text would be NULL as a
    // whole and hide the status too.
    EXPECT_EQ(text("SELECT status || '/' || COALESCE(current_order_id, '-') FROM tables WHERE id = '" + table + "'"),
              (c.seated ? "occupied" : c.status) + "/" + expected);
    // A second ticket of the same order leaves the table as its first did.
    ASSERT_TRUE(add(order.id, "m-dal", 1, "seat-again-" + std::to_string(n)).ok());
    // The line added just before gives this call something pending; without it the call would be
    // refused and the table's state would prove nothing.
    ASSERT_TRUE(kots::create_kot_command(ctx_, {owner_, {order.id, std::nullopt}}).ok());
    EXPECT_EQ(text("SELECT COALESCE(current_order_id, '-') FROM tables WHERE id = '" + table + "'"), expected);
  }
}

// The takeaway order keeps one pending line throughout, so each refusal comes from the selection
// or from the order's status and not from a lack of lines.
TEST_F(KotsTest, CreateRefusesFinishedOrdersAndEmptySelections) {
  auto order = create("takeaway");
  auto line = add(order.id, "m-paneer", 1, "k1");
  ASSERT_TRUE(line.ok());
  // The list is present but empty, which selects no line. It must not be read as a missing
  // selection, which would send everything.
  auto none = kots::create_kot_command(ctx_, {owner_, {order.id, std::vector<std::string>{}}});
  EXPECT_EQ(none.error(), "No pending items found for KOT");
  exec("UPDATE orders SET status = 'completed' WHERE id = '" + order.id + "'");
  auto done = kots::create_kot_command(ctx_, {owner_, {order.id, std::nullopt}});
  EXPECT_EQ(done.error(), "Cannot create KOT for order with status: completed");
  // Neither refused call may leave a ticket behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots"), 0);
}

// The token and the ids are bad in every call, yet each answer is about the status or priority
// text. That shows the text is checked before the session and before the ticket is looked up.
TEST_F(KotsTest, StatusInputTextsComeBeforeTheSession) {
  // Cancelled has a message of its own that points to the cancel action, and is not just listed as
  // an invalid status.
  auto cancelled = kots::update_kot_status_command(ctx_, {"bad-token", "nope", {"cancelled"}});
  EXPECT_EQ(cancelled.error(),
            "Cannot cancel KOT via status update. Use the cancel KOT action which requires manager authorization.");
  auto upper = kots::update_kot_status_command(ctx_, {"bad-token", "nope", {"READY"}});
  // The words are matched exactly, so READY in capitals is refused and not folded to ready.
  EXPECT_EQ(upper.error(), R"(Invalid status: READY. Must be one of: ["pending", "acknowledged", "preparing", "ready", "served", "completed"])");
  auto item = kots::update_kot_item_status_command(ctx_, {"bad-token", "k", "i", {"Completed"}});
  EXPECT_EQ(item.error(), R"(Invalid item status: Completed. Must be one of: ["pending", "completed"])");
  auto rush = kots::update_kot_priority_command(ctx_, {"bad-token", "k", {"Rush"}});
  EXPECT_EQ(rush.error(), R"(Invalid priority: Rush. Must be one of: ["normal", "rush"])");
}

TEST_F(KotsTest, ForwardRuleRecallAndCancelledTickets) {
  auto kots = send_dine_in();
  std::string k = at(kots, "kitchen").id;
  ASSERT_TRUE(move(k, "preparing").ok());
  ASSERT_TRUE(move(k, "ready").ok());
  ASSERT_TRUE(move(k, "served").ok());
  // Served to ready is a recall, a step backwards that is allowed so a ticket can return to the
  // pass.
  auto recalled = move(k, "ready");
  ASSERT_TRUE(recalled.ok()) << recalled.error();
  // The recall keeps the stamp of the earlier serving, so a filled served_at does not mean that
  // the ticket is served now.
  EXPECT_TRUE(recalled->served_at.has_value());
  // From ready (3) back to pending (0) is no recall, and the ticket is refused with both statuses
  // named.
  EXPECT_EQ(move(k, "pending").error(),
            "Cannot transition KOT from 'ready' to 'pending': only forward transitions are allowed");

  // A stored "cancelled" has no place in the workflow and never re-enters it.
  std::string b = at(kots, "bar").id;
  // Written by SQL because a status move refuses cancelled as a target.
  exec("UPDATE kots SET status = 'cancelled' WHERE id = '" + b + "'");
  EXPECT_EQ(move(b, "ready").error(), "KOT " + at(kots, "bar").kot_number + " was cancelled: it is no longer in the kitchen");
  EXPECT_EQ(move("nope", "ready").error(), "KOT not found");
}

// A step another screen already made (two displays of one station press
// Start at once), or went beyond, is done: the ticket is answered as it
// stands, and nothing is written or told again.
TEST_F(KotsTest, AStepAlreadyMadeIsAnsweredWithTheTicketAsItStands) {
  auto kots = send_dine_in();
  std::string k = at(kots, "kitchen").id;
  struct Case {
    const char* stands;  // where the quicker screen left the ticket
    const char* asked;   // what the slower screen asks for
  };
  // Each pair asks for the step the ticket stands on or one it has passed: ready asked for
  // preparing is answered as ready. Two similar requests behave differently in the tests around
  // this one: ready asked for pending is refused, and served asked for ready is a recall that is
  // written.
  const Case cases[] = {
      {"acknowledged", "acknowledged"}, {"preparing", "preparing"}, {"preparing", "acknowledged"},
      {"ready", "ready"},               {"ready", "preparing"},     {"completed", "served"},
      {"completed", "completed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stands) + " asked " + c.asked);
    // Set by SQL, so that putting the ticket in place adds no history row and sends no event of
    // its own.
    exec("UPDATE kots SET status = '" + std::string(c.stands) + "' WHERE id = '" + k + "'");
    const auto history = count("SELECT COUNT(*) FROM kot_status_changes WHERE kot_id = '" + k + "'");
    // Events and sync messages are both emptied first, so whatever is found after the move can
    // only have come from it.
    sender_.events.clear();
    sync_sent();
    auto answered = move(k, c.asked);
    ASSERT_TRUE(answered.ok()) << answered.error();
    // The answer carries the status the ticket stands on, not the one asked for, so the slower
    // screen catches up.
    EXPECT_EQ(answered->status, c.stands);
    EXPECT_EQ(count("SELECT COUNT(*) FROM kot_status_changes WHERE kot_id = '" + k + "'"), history);
    EXPECT_EQ(event_names(), std::vector<std::string>{});
    EXPECT_EQ(sync_sent(), std::vector<std::string>{});
  }
}

TEST_F(KotsTest, ParentOrderCancelledStopsEveryMove) {
  std::string order_id;
  auto kots = send_dine_in(&order_id);
  // Only the order is changed here; its tickets still stand as pending, so the refusal has to come
  // from looking at the parent order.
  exec("UPDATE orders SET status = 'cancelled' WHERE id = '" + order_id + "'");
  EXPECT_EQ(move(kots[0].id, "acknowledged").error(),
            "Cannot transition KOT to 'acknowledged': parent order is cancelled");
}

// Walks one ticket through to served and back, then reads the same journey from the history and
// from the last event.
TEST_F(KotsTest, HistoryOldestFirstAndStockClaimedOnFirstReadyOnly) {
  auto kots = send_dine_in();
  std::string k = at(kots, "kitchen").id;
  const char* steps[] = {"acknowledged", "preparing", "ready"};
  for (const char* s : steps) {
    // A minute between steps gives every change its own time, so that oldest first has one right
    // answer.
    advance(std::chrono::seconds(60));
    ASSERT_TRUE(move(k, s).ok()) << s;
  }
  // Filled when the ticket first gets ready, and kept here to compare with after the recall.
  std::string claim = text("SELECT stock_deducted_at FROM kots WHERE id = '" + k + "'");
  EXPECT_FALSE(claim.empty());
  advance(std::chrono::seconds(60));
  ASSERT_TRUE(move(k, "served").ok());
  advance(std::chrono::seconds(60));
  ASSERT_TRUE(move(k, "ready").ok());
  // Two minutes have passed since the first ready, so a second claim would show as a different
  // stamp. An unchanged one means that the stock is not taken twice for one ticket.
  EXPECT_EQ(text("SELECT stock_deducted_at FROM kots WHERE id = '" + k + "'"), claim);

  auto history = kots::get_kot_status_history_command(ctx_, {owner_, k});
  ASSERT_TRUE(history.ok()) << history.error();
  std::vector<std::string> moves;
  for (const auto& h : *history) moves.push_back(h.old_status + ">" + h.new_status);
  EXPECT_EQ(moves, (std::vector<std::string>{"pending>acknowledged", "acknowledged>preparing", "preparing>ready",
                                             "ready>served", "served>ready"}));
  EXPECT_EQ((*history)[0].changed_by, std::optional<std::string>(kOwnerId));
  auto changed = last_event_json("kot:status_changed");
  const char* keys[] = {"\"kotId\"", "\"orderId\"", "\"kotNumber\"", "\"oldStatus\"", "\"newStatus\"", "\"station\""};
  // Compares each key with the one before it, five comparisons for the six keys.
  for (int i = 1; i < 6; ++i) EXPECT_LT(changed.find(keys[i - 1]), changed.find(keys[i])) << keys[i];
}

TEST_F(KotsTest, BarReadyDeductsInsideTheUnitAndAnnouncesTheResult) {
  auto kots = send_dine_in();
  std::string b = at(kots, "bar").id;
  // Straight from pending to ready: a forward move may pass over the steps in between.
  ASSERT_TRUE(move(b, "ready").ok());
  auto bar = last_event_json("bar:consumption_deducted");
  EXPECT_NE(bar.find("\"result\""), std::string::npos);
  // The ticket has one whisky line and its recipe is in place, so one item is processed and none
  // is skipped.
  EXPECT_NE(bar.find(R"("itemsProcessed":1,"itemsSkipped":0)"), std::string::npos) << bar;

  // No bar location: the unit fails, nothing stays claimed, the status stands.
  auto order = create("dine_in");
  ASSERT_TRUE(add(order.id, "m-whisky", 1, "w1").ok());
  auto second = kots::create_kot_command(ctx_, {owner_, {order.id, std::nullopt}});
  ASSERT_TRUE(second.ok());
  exec("DELETE FROM station_location_mapping WHERE station = 'bar'");
  // The order has a single line and so a single ticket, which makes the first element the one to
  // move.
  auto ready = move((*second)[0].id, "ready");
  ASSERT_TRUE(ready.ok()) << ready.error();
  EXPECT_EQ(ready->status, "ready");
  // The claim goes back together with the failed deduction, so the ticket does not pass for one
  // whose stock was taken.
  EXPECT_FALSE(ready->stock_deducted_at.has_value());
  // A transaction left open by the failure would take in whatever the next command did on this
  // connection.
  EXPECT_FALSE(with_conn([](db::Connection& c) { return c.in_transaction(); }));
}

TEST_F(KotsTest, LastTakeawayKotReadyAnnouncesTheOrder) {
  auto order = create("takeaway");
  ASSERT_TRUE(add(order.id, "m-paneer", 1, "k1").ok());
  auto kots = kots::create_kot_command(ctx_, {owner_, {order.id, std::nullopt}});
  ASSERT_TRUE(kots.ok());
  // The order has just one ticket, so the first to get ready is also the last one awaited.
  ASSERT_TRUE(move((*kots)[0].id, "ready").ok());
  auto all = last_event_json("order:all_kots_ready");
  // The whole payload is compared, so a key added to this event has to be added here as well.
  EXPECT_EQ(all, R"({"orderId":")" + order.id + R"(","orderNumber":")" + order.order_number + R"("})");
}

TEST_F(KotsTest, CompletedMarksLinesReadyAndClosesAPaidOrderFreeingItsTable) {
  std::string order_id;
  auto kots = send_dine_in(&order_id);
  exec("UPDATE orders SET status = 'paid' WHERE id = '" + order_id + "'");
  ASSERT_TRUE(move(at(kots, "kitchen").id, "completed").ok());
  // The bar ticket is still open, so the order stays paid after the first of its two tickets is
  // done.
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = '" + order_id + "'"), "paid");
  ASSERT_TRUE(move(at(kots, "bar").id, "completed").ok());
  // The lines end as ready while their tickets end as completed: the two use different words for
  // being done.
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + order_id + "' AND status = 'ready'"), 3);
  // An order is closed here by two things together, its payment and the end of its last ticket.
  // Closing it also frees table 5.
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = '" + order_id + "'"), "completed");
  EXPECT_EQ(text("SELECT status FROM tables WHERE id = 't-5'"), "available");
}

TEST_F(KotsTest, ItemTicksAdvanceAPreparingKotOnlyWhenAllAreDone) {
  auto kots = send_dine_in();
  const auto& kitchen = at(kots, "kitchen");
  auto tick = [&](const std::string& item, const std::string& status) {
    return kots::update_kot_item_status_command(ctx_, {owner_, kitchen.id, item, {status}});
  };
  // Ticks are refused on a pending ticket, so the move to preparing has to come first.
  EXPECT_EQ(tick(kitchen.items[0].id, "completed").error(),
            "Cannot mark items complete when KOT is in 'pending' status. KOT must be in 'preparing' status.");
  ASSERT_TRUE(move(kitchen.id, "preparing").ok());
  // The line exists but hangs on the bar's ticket. A line is looked up within the ticket named, so
  // the kitchen's ticket does not find it.
  EXPECT_EQ(tick(at(kots, "bar").items[0].id, "completed").error(), "KOT item not found");
  ASSERT_TRUE(tick(kitchen.items[0].id, "completed").ok());
  // One of two lines is ticked, so the ticket stays where it is.
  EXPECT_EQ(text("SELECT status FROM kots WHERE id = '" + kitchen.id + "'"), "preparing");
  sender_.events.clear();
  auto last = tick(kitchen.items[1].id, "completed");
  ASSERT_TRUE(last.ok()) << last.error();
  EXPECT_EQ(last->status, "completed");
  EXPECT_EQ(text("SELECT status FROM kots WHERE id = '" + kitchen.id + "'"), "ready");
  // The tick is announced before the move it causes, so a screen hears of the line first and of
  // the ticket's new status second.
  EXPECT_EQ(event_names(), (std::vector<std::string>{"kot:item_status_changed", "kot:status_changed"}));
  EXPECT_NE(last_event_json("kot:item_status_changed").find("\"allItemsComplete\":true"), std::string::npos);
}

TEST_F(KotsTest, PriorityAndPrintedFlag) {
  auto kots = send_dine_in();
  std::string k = kots[0].id;
  // A stored NULL has to count as normal, both for the change to rush and as the old priority in
  // the event.
  exec("UPDATE kots SET priority = NULL WHERE id = '" + k + "'");
  auto rushed = kots::update_kot_priority_command(ctx_, {owner_, k, {"rush"}});
  ASSERT_TRUE(rushed.ok()) << rushed.error();
  EXPECT_EQ(rushed->priority, "rush");
  EXPECT_NE(last_event_json("kot:priority_changed").find(R"("oldPriority":"normal","newPriority":"rush")"),
            std::string::npos);

  sender_.events.clear();
  auto first = kots::mark_kot_printed_command(ctx_, {owner_, k});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->printed);
  // Time passes between the calls, so a second stamp would differ from the first and be noticed
  // below.
  advance(std::chrono::seconds(90));
  auto second = kots::mark_kot_printed_command(ctx_, {owner_, k});
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->printed_at, first->printed_at);
  // Marking a printed ticket again succeeds but changes and announces nothing, so the call can be
  // repeated.
  EXPECT_EQ(event_names(), (std::vector<std::string>{"kot:printed"}));
  // An unknown id answers here with the database's own words, not with the KOT not found of the
  // status moves.
  EXPECT_EQ(kots::mark_kot_printed_command(ctx_, {owner_, "nope"}).error(), "Query returned no rows");
}

TEST_F(KotsTest, PickupTakesOnlyReadyTicketsAndNeedsNoPermission) {
  auto kots = send_dine_in();
  std::string k = at(kots, "kitchen").id;
  // The cashier's role holds no "kot:update_status".
  std::string waiter = session_for(kCashierId);
  // The owner makes the ticket ready, since the session under test is not allowed to.
  ASSERT_TRUE(move(k, "ready").ok());
  EXPECT_EQ(kots::update_kot_status_command(ctx_, {waiter, k, {"served"}}).error(),
            "Permission denied: kot:update_status permission required");
  // Set back by SQL because a move from ready to pending is refused.
  exec("UPDATE kots SET status = 'pending' WHERE id = '" + k + "'");
  EXPECT_EQ(kots::pickup_kot_from_terminal_command(ctx_, {waiter, k}).error(),
            "KOT is not ready for pickup (current status: pending)");
  exec("UPDATE kots SET status = 'ready' WHERE id = '" + k + "'");
  // The same session that was refused a status change completes the ticket here: pickup does not
  // ask for that permission, but it does insist on ready.
  auto picked = kots::pickup_kot_from_terminal_command(ctx_, {waiter, k});
  ASSERT_TRUE(picked.ok()) << picked.error();
  EXPECT_EQ(picked->status, "completed");
  // Pickup changes the ticket without writing a history row, so the history alone does not tell
  // how every ticket ended.
  EXPECT_EQ(count("SELECT COUNT(*) FROM kot_status_changes WHERE new_status = 'completed'"), 0);
}

// Each call is valid but for the role, so the refusal can come only from the permission that its
// message names.
TEST_F(KotsTest, KitchenRoleIsRefusedCreatePriorityAndCancel) {
  auto kots = send_dine_in();
  std::string kitchen = session_for(kKitchenId);
  auto order = create("takeaway");
  EXPECT_EQ(kots::create_kot_command(ctx_, {kitchen, {order.id, std::nullopt}}).error(),
            "Permission denied: kot:create permission required");
  EXPECT_EQ(kots::update_kot_priority_command(ctx_, {kitchen, kots[0].id, {"rush"}}).error(),
            "Permission denied: kot:change_priority permission required");
  EXPECT_EQ(kots::cancel_kot_command(ctx_, {kitchen, kots[0].id, CancelKotInput{"Wrong order", std::nullopt}}).error(),
            "Permission denied: kot:cancel permission required");
}

class KotCancelTest : public KotsTest {
 protected:
  // Cancels as the owner; with no PIN given it stands for the plain request that a pending ticket
  // allows.
  Result<models::CancelKotResult> cancel(const std::string& id, const std::string& reason,
                                         std::optional<std::string> pin = std::nullopt) {
    return kots::cancel_kot_command(ctx_, {owner_, id, CancelKotInput{reason, std::move(pin)}});
  }
};

// The checks are met one after another, and each call mends what stopped the one before it.
// Changing their order in the command would change which message a user sees first.
TEST_F(KotCancelTest, ReasonFirstThenStatusThenPin) {
  // The id is unknown as well, so the answer shows that the reason is checked first, and that a
  // reason of blanks counts as none.
  EXPECT_EQ(cancel("nope", "   ").error(), "Cancellation reason is required");
  EXPECT_EQ(cancel("nope", "Wrong order").error(), "KOT not found");
  auto kots = send_dine_in();
  std::string k = at(kots, "kitchen").id;
  ASSERT_TRUE(move(k, "preparing").ok());
  // A PIN of blanks is treated as no PIN, hence the message that one is required and not that it
  // is wrong.
  EXPECT_EQ(cancel(k, "Wrong order", "  ").error(),
            "Manager PIN required to cancel KOT in preparing/ready/served status");
  exec("UPDATE settings SET manager_pin = NULL");
  EXPECT_EQ(cancel(k, "Wrong order", "1234").error(), "Manager PIN not configured in settings");
  // The setting holds a hash and not the digits, so the PIN has to be hashed before it is stored,
  // or no entry would match.
  auto stored = crypto::hash_pin("1234");
  ASSERT_TRUE(stored.ok());
  with_conn([&](db::Connection& c) {
    return c.execute("UPDATE settings SET manager_pin = ?1 WHERE id = 1", *stored).ok();
  });
  EXPECT_EQ(cancel(k, "Wrong order", "9999").error(), "Invalid manager PIN");
  auto done = cancel(k, " Wrong order ", "1234");
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->kot.status, "cancelled");
  // The blanks around the reason are trimmed before it is stored, and the row records that a PIN
  // allowed the cancellation.
  EXPECT_EQ(text("SELECT auth_level || '|' || reason FROM kot_cancellations"), "manager_pin|Wrong order");
  EXPECT_EQ(cancel(k, "again").error(), "KOT is already cancelled");
}

TEST_F(KotCancelTest, LastKotTakesTheOrderAndFreesTheTable) {
  std::string order_id;
  auto kots = send_dine_in(&order_id);
  // The ticket is pending, which needs no PIN, so a wrong one does no harm.
  auto first = cancel(at(kots, "bar").id, "Customer cancelled", "wrong pin ignored");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_FALSE(first->order_cancelled);
  EXPECT_EQ(first->cancelled_order_item_ids.size(), 1u);
  // Stock is claimed when a ticket gets ready and this one never did, so there is nothing to put
  // back.
  EXPECT_FALSE(first->inventory_restored);
  // The cancelled ticket's line is gone from the order, not kept with another status: three lines
  // become two.
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + order_id + "'"), 2);
  // The total is worked out anew from the two kitchen lines left, with the whisky taken off.
  EXPECT_DOUBLE_EQ(real("SELECT subtotal FROM orders WHERE id = '" + order_id + "'"), 650);

  auto last = cancel(at(kots, "kitchen").id, "Customer cancelled");
  ASSERT_TRUE(last.ok()) << last.error();
  // No ticket is left to keep the order alive, so cancelling this one cancels the order and frees
  // its table as well.
  EXPECT_TRUE(last->order_cancelled);
  EXPECT_TRUE(last->table_released);
  EXPECT_EQ(text("SELECT status || '|' || cancel_reason FROM orders WHERE id = '" + order_id + "'"),
            "cancelled|KOT cancelled: Customer cancelled");
  EXPECT_EQ(text("SELECT status FROM tables WHERE id = 't-5'"), "available");
  auto history = kots::get_kot_status_history_command(ctx_, {owner_, at(kots, "kitchen").id});
  ASSERT_TRUE(history.ok());
  // The ticket was never moved, so its single history row is the cancellation, and that row
  // carries the reason.
  ASSERT_EQ(history->size(), 1u);
  EXPECT_EQ(history->back().reason, std::optional<std::string>("Customer cancelled"));
}

TEST_F(KotCancelTest, BilledOrdersGoThroughTheRefundFlow) {
  std::string order_id;
  auto kots = send_dine_in(&order_id);
  const std::pair<const char*, const char*> cases[] = {
      {"paid", "Cannot cancel items on a paid order. Use the refund flow instead."},
      {"partially_paid", "Cannot cancel items on order with status 'partially_paid'"}};
  // Both statuses are refused, but with different messages: only the paid one points to the refund
  // flow.
  for (const auto& [status, want] : cases) {
    exec("UPDATE orders SET status = '" + std::string(status) + "' WHERE id = '" + order_id + "'");
    EXPECT_EQ(cancel(kots[0].id, "Wrong order").error(), want);
  }
  // The three lines are still there, so a refused cancellation has taken nothing off the order.
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + order_id + "'"), 3);
}

TEST_F(KotsTest, StaleReadyAndServedTicketsCompleteAsSystem) {
  // Sets a known start, from which the ages below are counted: the ticket gets ready at 12:00 and
  // is looked at when 9 and then 11 minutes old.
  set_now("2025-03-14 12:00:00");
  auto kots = send_dine_in();
  std::string k = at(kots, "kitchen").id, b = at(kots, "bar").id;
  ASSERT_TRUE(move(k, "ready").ok());
  ASSERT_TRUE(move(b, "preparing").ok());
  advance(std::chrono::minutes(9));
  // At 9 minutes the ticket is not yet stale and at 11 it is, so the limit in use lies between the
  // two calls.
  auto early = kots::auto_complete_stale_kots_command(ctx_, {owner_});
  ASSERT_TRUE(early.ok()) << early.error();
  EXPECT_EQ(early->completed_count, 0);
  advance(std::chrono::minutes(2));
  auto late = kots::auto_complete_stale_kots_command(ctx_, {owner_});
  ASSERT_TRUE(late.ok()) << late.error();
  // The bar ticket is just as old but still preparing, so age alone does not complete a ticket.
  EXPECT_EQ(late->completed_kot_ids, std::vector<std::string>{k});
  // The newest history row is written in the name of the system, although the owner's session made
  // the call.
  EXPECT_EQ(text("SELECT changed_by || '|' || changed_by_name || '|' || new_status FROM kot_status_changes WHERE "
                 "kot_id = '" + k + "' ORDER BY created_at DESC LIMIT 1"),
            "system|Auto-complete|completed");
  EXPECT_EQ(text("SELECT status FROM kots WHERE id = '" + b + "'"), "preparing");

  // With the limit at 0 the call completes nothing, even with a ready ticket in the table and an
  // hour gone by.
  exec("UPDATE settings SET kot_auto_complete_minutes = 0");
  exec("UPDATE kots SET status = 'ready' WHERE id = '" + b + "'");
  advance(std::chrono::hours(1));
  auto off = kots::auto_complete_stale_kots_command(ctx_, {owner_});
  ASSERT_TRUE(off.ok());
  EXPECT_EQ(off->completed_count, 0);
}

TEST_F(KotsTest, MetricsAverageTodaysCompletedTickets) {
  set_now("2025-03-14 12:00:00");
  // Taken from the same clock and the same function as the code uses, so the rows below fall on
  // the day the metrics count as today.
  std::string today = with_conn([&](db::Connection& c) { return db::current_business_date(c, now_); });
  exec("INSERT INTO orders (id, order_number, order_type, status) VALUES ('o-m', 'M', 'takeaway', 'active')");
  exec("INSERT INTO kots (id, order_id, kot_number, station, status, business_date, created_at, completed_at) VALUES "
       "('m1', 'o-m', 'K-T1-101', 'grill', 'completed', '" + today + "', '2025-03-14T11:00:00', "
       "'2025-03-14T11:10:00'), ('m2', 'o-m', 'K-T1-102', 'grill', 'completed', '" + today + "', "
       "'2025-03-14T11:00:00', '2025-03-14T11:15:00'), ('m3', 'o-m', 'K-T1-103', 'bar', 'completed', '2000-01-01', "
       "'2000-01-01T11:00:00', '2000-01-01T11:30:00')");
  // Today's two tickets took 10 and 15 minutes, which makes 12.5. The third took 30 minutes but
  // belongs to another business day, so it touches neither the count nor the average.
  auto m = kots::get_kds_metrics_command(ctx_, {owner_, std::nullopt});
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->completed_today, 2);
  EXPECT_DOUBLE_EQ(m->avg_ticket_time_mins, 12.5);
  ASSERT_EQ(m->metrics_by_station.size(), 1u);
  EXPECT_EQ(m->metrics_by_station[0].station, "grill");
  EXPECT_NEAR(m->metrics_by_station[0].avg_ticket_time_mins, 12.5, 1e-6);
  auto bar_only = kots::get_kds_metrics_command(ctx_, {owner_, std::string("bar")});
  ASSERT_TRUE(bar_only.ok());
  // The station narrows the count, and no bar ticket was completed today. The list by station
  // still has one entry, so an empty day for the bar does not empty it.
  EXPECT_EQ(bar_only->completed_today, 0);
  EXPECT_EQ(bar_only->metrics_by_station.size(), 1u);
}

TEST_F(KotsTest, ListFiltersAndCarriesLinesAndOrderFields) {
  std::string order_id;
  auto kots = send_dine_in(&order_id);
  // The filters are the order, the station and the status, and one left out does not narrow the
  // list.
  auto all = kots::get_kots_command(ctx_, {owner_, order_id, std::nullopt, std::nullopt});
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(all->size(), 2u);
  auto bar = kots::get_kots_command(ctx_, {owner_, std::nullopt, std::string("bar"), std::string("pending")});
  ASSERT_TRUE(bar.ok());
  ASSERT_EQ(bar->size(), 1u);
  EXPECT_EQ((*bar)[0].items.size(), 1u);
  EXPECT_EQ((*bar)[0].order_type, std::optional<std::string>("dine_in"));
  // An empty station is a filter like any other and matches no ticket; it does not mean all
  // stations.
  auto empty = kots::get_kots_command(ctx_, {owner_, std::nullopt, std::string(""), std::nullopt});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

// A line's add-ons travel with it to the kitchen: on the new KOT and its
// event, in the list, and on a ticked line; a line without any has none.
TEST_F(KotsTest, KotLinesCarryTheNamesOfTheirAddOns) {
  auto order = create("takeaway");
  ASSERT_TRUE(add(order.id, "m-paneer", 1, "k1", std::nullopt, std::vector<std::string>{"a-onion", "a-cheese"}).ok());
  ASSERT_TRUE(add(order.id, "m-dal", 1, "k2").ok());
  auto sent = kots::create_kot_command(ctx_, {owner_, {order.id, std::nullopt}});
  ASSERT_TRUE(sent.ok()) << sent.error();
  // Both dishes go to the same station, so the one ticket holds a line with add-ons and a line
  // without.
  ASSERT_EQ(sent->size(), 1u);
  const std::vector<std::string> chosen{"Onion", "Cheese"};
  // Keyed by the dish's name, so the comparisons do not depend on the order of the lines.
  auto names_of = [](const models::Kot& kot) {
    std::map<std::string, std::optional<std::vector<std::string>>> out;
    for (const auto& item : kot.items) out[item.item_name] = item.addon_names;
    return out;
  };
  const std::map<std::string, std::optional<std::vector<std::string>>> expected{{"Paneer Tikka", chosen},
                                                                                {"Dal Makhani", std::nullopt}};
  EXPECT_EQ(names_of((*sent)[0]), expected);
  EXPECT_NE(last_event_json("kot:created").find(R"("addonNames":["Onion","Cheese"])"), std::string::npos);

  auto listed = kots::get_kots_command(ctx_, {owner_, order.id, std::nullopt, std::nullopt});
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(names_of((*listed)[0]), expected);
  const std::string json = json::to_json((*listed)[0]);
  EXPECT_NE(json.find(R"("createdAt":)"), std::string::npos);
  EXPECT_EQ(json.find(R"("addonNames":null)"), std::string::npos);  // left out, not null

  const auto& kot = (*listed)[0];
  // Ticks need a preparing ticket, so it is brought there first.
  ASSERT_TRUE(move(kot.id, "acknowledged").ok());
  ASSERT_TRUE(move(kot.id, "preparing").ok());
  for (const auto& item : kot.items) {
    auto ticked = kots::update_kot_item_status_command(ctx_, {owner_, kot.id, item.id, {"completed"}});
    ASSERT_TRUE(ticked.ok()) << ticked.error();
    // Compared with the listed line, so the answer to a tick must bring the add-ons along and not
    // just the new status.
    EXPECT_EQ(ticked->addon_names, item.addon_names);
  }
  // Read again straight from the tables after the ticks, which shows the stored ticket still gives
  // the same names.
  auto fetched = with_conn([&](db::Connection& c) { return kots::fetch_kot(c, kot.id); });
  ASSERT_TRUE(fetched.ok());
  EXPECT_EQ(names_of(*fetched), expected);
}

// The board asks for what it shows: every ticket still being worked and the
// newest done ones, never the whole history.
TEST_F(KotsTest, BoardHoldsTheUnfinishedTicketsAndTheTenNewestDone) {
  std::string order_id;
  auto sent = send_dine_in(&order_id);
  const auto& kitchen = at(sent, "kitchen");
  const auto& bar = at(sent, "bar");
  // Twelve done kitchen tickets of the day before and one cancelled, made oldest first.
  exec("INSERT INTO kots (id, order_id, kot_number, station, status, created_at) "
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12) "
       "SELECT 'done-' || printf('%02d', i), '" + order_id + "', 'D-' || i, 'kitchen', "
       "CASE i % 2 WHEN 0 THEN 'completed' ELSE 'served' END, '2025-03-13T10:' || printf('%02d', i) || ':00+05:30' "
       "FROM n");
  exec("INSERT INTO kots (id, order_id, kot_number, station, status, created_at) VALUES "
       "('gone', '" + order_id + "', 'C-1', 'kitchen', 'cancelled', '2025-03-13T11:00:00+05:30')");
  // Acknowledged still counts as unfinished, so both tickets sent above belong among the open
  // ones.
  ASSERT_TRUE(move(bar.id, "acknowledged").ok());

  auto ids = [](const std::vector<models::Kot>& kots) {
    std::vector<std::string> out;
    for (const auto& k : kots) out.push_back(k.id);
    return out;
  };
  std::vector<std::string> done;
  // The names expected run from done-12 down to done-03; done-02 and done-01 fall outside the ten.
  // Odd ones are served and even ones completed, so both statuses count as done.
  for (int i = 12; i >= 3; --i) done.push_back("done-" + std::string(i < 10 ? "0" : "") + std::to_string(i));

  auto all = kots::get_board_kots_command(ctx_, {owner_, std::nullopt});
  ASSERT_TRUE(all.ok()) << all.error();
  // Two open tickets and ten done ones; the cancelled ticket is on no part of the board, though it
  // is newer than the twelve.
  ASSERT_EQ(all->size(), 12u);
  // The open tickets first, in the order the kitchen works them; then the done ones, newest first.
  auto listed = ids(*all);
  std::vector<std::string> live(listed.begin(), listed.begin() + 2);
  // The two open tickets are compared as a set, since their order between themselves is not what
  // is tested here.
  std::sort(live.begin(), live.end());
  std::vector<std::string> want_live{kitchen.id, bar.id};
  std::sort(want_live.begin(), want_live.end());
  EXPECT_EQ(live, want_live);
  EXPECT_EQ(std::vector<std::string>(listed.begin() + 2, listed.end()), done);
  EXPECT_EQ(at(*all, "kitchen").items.size(), 2u);
  EXPECT_EQ(at(*all, "bar").order_type, std::optional<std::string>("dine_in"));
  EXPECT_EQ(at(*all, "bar").table_number, std::optional<std::string>("5"));

  auto bar_board = kots::get_board_kots_command(ctx_, {owner_, std::string("bar")});
  ASSERT_TRUE(bar_board.ok()) << bar_board.error();
  // The station narrows both parts of the board: the done tickets were all the kitchen's, so the
  // bar sees just its open one.
  EXPECT_EQ(ids(*bar_board), std::vector<std::string>{bar.id});
  auto nowhere = kots::get_board_kots_command(ctx_, {owner_, std::string("tandoor")});
  ASSERT_TRUE(nowhere.ok());
  EXPECT_TRUE(nowhere->empty());

  // A ticket finished now is the newest done one, and the oldest of the ten drops off.
  ASSERT_TRUE(move(kitchen.id, "completed").ok());
  auto after = kots::get_board_kots_command(ctx_, {owner_, std::string("kitchen")});
  ASSERT_TRUE(after.ok());
  // The kitchen ticket moves to the front and done-03 leaves at the end, so the list stays at ten.
  done.insert(done.begin(), kitchen.id);
  done.pop_back();
  EXPECT_EQ(ids(*after), done);
}

// Counts the statements that start running on one connection while it lives.
class StatementRuns {
 public:
  explicit StatementRuns(db::Connection& conn) : conn_(conn) {
    // SQLite keeps one trace callback for a connection, so this replaces any other that is set,
    // and two counters on one connection would not both count.
    sqlite3_trace_v2(conn_.raw(), SQLITE_TRACE_STMT, &StatementRuns::tick, this);
  }
  // Takes the callback off again; otherwise SQLite would go on calling with a pointer to an object
  // that no longer exists.
  ~StatementRuns() { sqlite3_trace_v2(conn_.raw(), 0, nullptr, nullptr); }
  // The connection holds this object's address, so a copy would not be counted for, and its end
  // would stop the count of the first.
  StatementRuns(const StatementRuns&) = delete;
  StatementRuns& operator=(const StatementRuns&) = delete;
  // Returns the count and starts again at zero, so each call tells what has run since the one
  // before.
  int take() { return std::exchange(runs_, 0); }

 private:
  // Static because SQLite takes a plain C function; the object comes back through the pointer
  // given when the callback was set.
  static int tick(unsigned, void* self, void*, void*) {
    ++static_cast<StatementRuns*>(self)->runs_;
    return 0;
  }
  // A reference that the destructor uses too, so the connection must outlive this object.
  db::Connection& conn_;
  int runs_ = 0;
};

// A board reads the lines of all its tickets at once: each ticket still gets
// exactly its own lines, oldest first (lines of one moment as they were
// stored), each with its add-ons in the order chosen, and a board of many
// tickets costs the statements of one.
TEST_F(KotsTest, ListedTicketsEachGetTheirOwnLinesAndAddOnsFromTheStatementsOfOne) {
  // Two orders are used so that lines could be mixed up between tickets: l3 is stored after l4 but
  // belongs to the other order, and a third ticket has no lines.
  insert_order("o1", "dine_in");
  insert_order("o2", "takeaway");
  for (const char* line : {"l1", "l2", "l4"}) insert_line("o1", line, 100, 5);
  insert_line("o2", "l3", 100, 5);
  insert_kot("o1", "k1", "pending", {"l1", "l2", "l4"});
  insert_kot("o2", "k2", "preparing", {"l3"});
  insert_kot("o2", "k-empty", "pending");
  // Stored l1, l2, l4; l2 was sent first, and l1 and l4 at one moment.
  exec("UPDATE kot_items SET created_at = CASE order_item_id WHEN 'l2' THEN '2025-03-14T10:00:00+05:30' "
       "ELSE '2025-03-14T10:05:00+05:30' END");
  exec("INSERT INTO order_item_addons (id, order_item_id, addon_id, addon_name, price) VALUES "
       "('ad-1', 'l1', 'a-onion', 'Onion', 20), ('ad-2', 'l1', 'a-cheese', 'Cheese', 30), "
       "('ad-3', 'l3', 'a-chutney', 'Mint Chutney', 10)");

  using Lines = std::vector<std::pair<std::string, std::vector<std::string>>>;  // line, add-ons
  auto shown = [](const std::vector<models::KotItem>& items) {
    Lines out;
    // A line without add-ons becomes an empty list here, so a missing value and an empty one look
    // the same in this comparison.
    for (const auto& item : items) out.emplace_back(item.order_item_id, item.addon_names.value_or(std::vector<std::string>{}));
    return out;
  };
  // l2 comes first with 10:00. l1 and l4 share 10:05 and so keep the order they were stored in.
  const Lines k1{{"l2", {}}, {"l1", {"Onion", "Cheese"}}, {"l4", {}}};
  const Lines k2{{"l3", {"Mint Chutney"}}};
  // The ids come out of order, with one asked twice, one unknown and one without lines.
  const std::vector<std::string> ids{"k2", "k1", "no-such-kot", "k1", "k-empty"};
  // One entry for every id asked, in the order asked: the repeated ticket gives its lines twice,
  // the unknown and the empty one an empty list.
  const std::vector<Lines> expected{k2, k1, {}, k1, {}};

  auto conn = db().lock();
  ASSERT_TRUE(conn.ok());
  // Declared after the connection and so destroyed before it, which lets the counter be taken off
  // while the connection is still held.
  StatementRuns runs(**conn);
  auto one = kots::fetch_kots_items(**conn, std::vector<std::string>{"k1"});
  ASSERT_TRUE(one.ok()) << one.error();
  // Measured and not written as a fixed number, so the test holds the cost level without saying
  // how many statements a read takes.
  const int for_one = runs.take();
  auto many = kots::fetch_kots_items(**conn, ids);
  ASSERT_TRUE(many.ok()) << many.error();
  // Read before the single-ticket calls below, which would add their own statements to the count.
  // Five ids must cost what one did.
  EXPECT_EQ(runs.take(), for_one);
  ASSERT_EQ(many->size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i] + " at " + std::to_string(i));
    EXPECT_EQ(shown((*many)[i]), expected[i]);
    // Each line must name the ticket it was returned under, which would show lines placed at the
    // wrong position.
    for (const auto& item : (*many)[i]) EXPECT_EQ(item.kot_id, ids[i]);
    // The one-ticket reader, which the till's commands use, agrees.
    auto alone = kots::fetch_kot_items(**conn, ids[i]);
    ASSERT_TRUE(alone.ok()) << alone.error();
    EXPECT_EQ(shown(*alone), expected[i]);
  }
  // No ids give an empty answer and no error, so a board without tickets needs no special case.
  auto none = kots::fetch_kots_items(**conn, std::vector<std::string>{});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace tavolyn::testing
