// The platform orders as the counter handles them through the browser host:
// the day's list, acceptance, the notices queued for the platforms, a till
// order linked to its platform order and a platform order recorded whole.
// Each refusal answers its exact text; what is stored is read back from the
// tables.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "commands/auth/session.hpp"
#include "commands/platform_orders/counter_orders.hpp"
#include "db/business_date.hpp"
#include "host_road_fixture.hpp"
#include "json/json.hpp"
#include "models/aggregator/aggregator.hpp"
#include "models/money/day_end.hpp"
#include "models/orders/order.hpp"

namespace tavolyn::testing {
namespace {

using Reply = std::pair<unsigned, std::string>;

// This fixture sends commands through the host as JSON and reaches the test database directly to
// prepare rows and read results back. Its readers turn a failed query or an unexpected reply into
// a marker value, such as a text in angle brackets or -1, so a comparison fails with the cause in
// its message.
class CounterRoadTest : public HostRoadTest {
 protected:
  // Runs f with the test database locked and returns what f returns. The lock guard is a local of
  // this function, so the connection is given back when f is done. The plain auto return type
  // makes the result a copy, which leaves nothing pointing into a connection already released.
  template <class F>
  auto with_conn(F&& f) {
    auto conn = test_db_->db->lock();
    EXPECT_TRUE(conn.ok());
    return f(**conn);
  }

  // The base set-up must come first, because with_conn needs the test_db_ it prepares. The
  // business date is read once and kept, so the rows a test inserts and the texts it expects name
  // the same day.
  void SetUp() override {
    HostRoadTest::SetUp();
    today_ = with_conn([](db::Connection& c) { return db::current_business_date(c); });
  }
  // Reads one value as text. An SQL NULL becomes <null> and a failed query becomes its error text
  // in angle brackets, so a test can tell a column that was left empty from a query that did not
  // work.
  std::string text(const std::string& sql) {
    return with_conn([&](db::Connection& c) {
      auto v = c.query_one<std::optional<std::string>>(sql);
      if (!v) return "<" + v.error().text() + ">";
      return v->value_or("<null>");
    });
  }
  // A failed query gives -1, which keeps it apart from a true count of 0.
  std::int64_t number(const std::string& sql) {
    return with_conn([&](db::Connection& c) { return c.query_one<std::int64_t>(sql).value_or(-1); });
  }
  // Like number(), with -1 for a failed query; the totals read through it are not negative.
  double amount(const std::string& sql) {
    return with_conn([&](db::Connection& c) { return c.query_one<double>(sql).value_or(-1); });
  }
  // A failed query gives an empty list here. The callers compare with lists that have at least one
  // entry, so a failure still shows as a difference.
  std::vector<std::string> column(const std::string& sql) {
    return with_conn(
        [&](db::Connection& c) { return c.query_column<std::string>(sql).value_or(std::vector<std::string>{}); });
  }
  // Creates a session straight in the database for a given user and role, without going through a
  // login command. The token it returns goes to invoke_as, which is how the tests act as a role
  // with fewer rights. If no session could be made, the token is empty.
  std::string session_of(const char* user, const char* role) {
    return with_conn([&](db::Connection& c) {
      auto session = auth::create_session(c, commands::Services{}, user, role, std::nullopt);
      EXPECT_TRUE(session.ok());
      return session.ok() ? session->token : std::string();
    });
  }
  // Puts the token in front of the command's own arguments. The caller passes args as the inside
  // of an object, without braces: "limit":1 with token abc gives {"token":"abc","limit":1}. With
  // no args the comma is left out too, since a trailing comma is not valid JSON. Nothing is
  // escaped, so values must already be fit for a JSON string.
  Reply invoke_as(const std::string& token, const std::string& command, const std::string& args) {
    return host_->invoke(command, R"({"token":")" + token + "\"" + (args.empty() ? "" : "," + args) + "}");
  }
  // The text of an error reply: status 400 and a JSON string.
  static std::string refused(const Reply& reply) {
    // A reply with another status comes back as a marker holding status and body. A command that
    // went through by mistake then fails the comparison and shows what it answered.
    if (reply.first != 400u) return "<status " + std::to_string(reply.first) + ": " + reply.second + ">";
    auto parsed = json::parse(reply.second);
    return parsed.ok() && parsed->is_string() ? std::string(parsed->as_string()) : "<not a text: " + reply.second + ">";
  }
  // Gives the raw body of a successful reply, so a command without a result reads as the text
  // null. Other statuses become a marker, as in refused().
  static std::string answer(const Reply& reply) {
    return reply.first == 200u ? reply.second : "<status " + std::to_string(reply.first) + ": " + reply.second + ">";
  }

  // A POS order of the given business day and its platform order.
  void platform_order(const std::string& id, const std::string& platform, const std::string& platform_order_id,
                      const std::string& status, const std::string& created_at,
                      const std::string& business_date = "{today}") {
    // Only the default {today} is replaced and quoted here. Another value goes into the SQL as it
    // stands, so the caller writes its own quotes for a date, as in '2000-01-01', or passes the
    // bare word NULL.
    const std::string day = business_date == "{today}" ? "'" + today_ + "'" : business_date;
    // Both rows take their ids from the one short id: "1" gives the order o-1 with number N-1 and
    // the platform order a-1 that points to it. The tests rely on this pattern when they pass a-
    // ids to the acceptance and o- ids to the notices.
    exec("INSERT INTO orders (id, order_number, order_type, status, source, business_date, created_at, updated_at) "
         "VALUES ('o-" + id + "', 'N-" + id + "', 'delivery', 'active', '" + platform + "', " + day + ", '" +
         created_at + "', '" + created_at + "')");
    exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, created_at, updated_at) "
         "VALUES ('a-" + id + "', 'o-" + id + "', '" + platform + "', '" + platform_order_id + "', '" + status +
         "', '" + created_at + "', '" + created_at + "')");
  }

  // The business date as SetUp read it, without quotes.
  std::string today_;
};

// ---- The day's list and acceptance ----

TEST_F(CounterRoadTest, TheListHoldsTodaysPlatformOrdersNewestFirstWithNineteenKeys) {
  // With nothing stored the answer is an empty array, not null and not an error.
  EXPECT_EQ(answer(invoke("get_aggregator_orders", "")), "[]");
  // The intake stamps in UTC and the counter in local time: 10:00+05:30 is
  // before 05:00Z although its text sorts after.
  platform_order("1", "zomato", "ZM-1", "received", "2026-03-01T10:00:00+05:30");
  platform_order("2", "swiggy", "SW-2", "received", "2026-03-01T05:00:00+00:00");
  platform_order("3", "zomato", "ZM-3", "accepted", "2026-03-01T06:00:00.250+00:00");
  // These two rows carry the latest time of all, 07:00Z, so they would head the list if the
  // business date were not tested. One belongs to another day and one has no day; neither may
  // appear.
  platform_order("old", "zomato", "ZM-OLD", "received", "2026-03-01T07:00:00+00:00", "'2000-01-01'");
  platform_order("none", "zomato", "ZM-NONE", "received", "2026-03-01T07:00:00+00:00", "NULL");
  // Sets up the two amount columns for the full reply compared below: the NULL commission must
  // come out as 0.0, while the discount keeps its 12.5.
  exec("UPDATE aggregator_orders SET platform_commission = NULL, platform_discount = 12.5 WHERE id = 'a-3'");

  // Reduces a reply to its platform order ids in the order received. A reply that is no such list
  // becomes a single entry with the reply's text, so it cannot pass for an empty list.
  auto ids = [&](const std::string& args) {
    auto reply = invoke("get_aggregator_orders", args);
    auto list = json::from_json<std::vector<models::AggregatorOrder>>(reply.second);
    std::vector<std::string> out;
    if (!list.ok()) return std::vector<std::string>{"<" + reply.second + ">"};
    for (const auto& o : *list) out.push_back(o.platform_order_id);
    return out;
  };
  // As instants the three orders are ZM-1 at 04:30Z, SW-2 at 05:00Z and ZM-3 at 06:00:00.250Z,
  // hence this order. Sorting the stored texts would put ZM-1 first.
  EXPECT_EQ(ids(""), (std::vector<std::string>{"ZM-3", "SW-2", "ZM-1"}));
  // Filters match whatever the case of the argument, and two of them must both hold: ZM-3 is
  // Zomato's but accepted, so the RECEIVED filter leaves ZM-1 alone. A platform nobody uses gives
  // an empty list rather than a refusal, and a null status filters nothing.
  EXPECT_EQ(ids(R"("platform":"ZOMATO")"), (std::vector<std::string>{"ZM-3", "ZM-1"}));
  EXPECT_EQ(ids(R"("platform":"Zomato","status":"RECEIVED")"), (std::vector<std::string>{"ZM-1"}));
  EXPECT_EQ(ids(R"("platform":"ubereats","status":null)"), std::vector<std::string>{});
  // Zero is taken literally and gives no rows, while -1 does not cut the list, which is how SQLite
  // itself reads a negative LIMIT.
  EXPECT_EQ(ids(R"("limit":0)"), std::vector<std::string>{});
  EXPECT_EQ(ids(R"("limit":-1)").size(), 3u);
  // A fraction is refused while the arguments are decoded. Only the start of the message is
  // compared, so the wording after it may vary.
  EXPECT_EQ(refused(invoke("get_aggregator_orders", R"("limit":2.5)"))
                .rfind("invalid args `limit` for command `get_aggregator_orders`: invalid type: floating point", 0),
            0u);

  // The limit applies after sorting, so the one row left is the newest, ZM-3. The whole text is
  // compared because the key names, their order and the nulls for unset fields are all part of
  // what the panel receives.
  auto reply = invoke("get_aggregator_orders", R"("limit":1)");
  EXPECT_EQ(answer(reply),
            R"([{"id":"a-3","orderId":"o-3","platform":"zomato","platformOrderId":"ZM-3","platformOrderNumber":null,)"
            R"("status":"accepted","riderName":null,"riderPhone":null,"riderStatus":null,"estimatedDeliveryTime":null,)"
            R"("customerName":null,"customerPhone":null,"deliveryAddress":null,"deliveryInstructions":null,)"
            R"("platformCommission":0.0,"platformDiscount":12.5,"platformData":null,)"
            R"("createdAt":"2026-03-01T06:00:00.250+00:00","updatedAt":"2026-03-01T06:00:00.250+00:00"}])");
  auto parsed = json::parse(reply.second);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->as_array().front().as_object().size(), 19u);

  // Without a limit the panel gets at most 50.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
       "INSERT INTO orders (id, order_number, order_type, status, business_date, created_at, updated_at) "
       "SELECT 'bulk-' || i, 'B-' || i, 'delivery', 'active', '" + today_ + "', 'x', 'x' FROM n");
  // Sixty more orders of today join the three from above, 63 in all, so the default of 50 has
  // something to cut. Their creation time lies in February, before the other three, which is why
  // ZM-3 must still come first.
  exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, created_at, updated_at) "
       "SELECT 'ab-' || id, id, 'swiggy', 'B' || id, 'received', '2026-02-01T00:00:00Z', 'x' FROM orders "
       "WHERE id LIKE 'bulk-%'");
  EXPECT_EQ(ids("").size(), 50u);
  EXPECT_EQ(ids("").front(), "ZM-3");
}

TEST_F(CounterRoadTest, AcceptingMovesAReceivedOrderAndQueuesItsNoticeOnce) {
  platform_order("1", "zomato", "ZM-1", "received", "2026-03-01T05:00:00+00:00");
  platform_order("2", "swiggy", "SW-2", "received", "2026-03-01T05:00:00+00:00");
  // The capital R is deliberate: acceptance compares the stored status exactly, so this order does
  // not count as received, even though the list takes its status filter in any case.
  platform_order("3", "swiggy", "SW-3", "Received", "2026-03-01T05:00:00+00:00");

  EXPECT_EQ(answer(invoke("accept_aggregator_order", R"("aggregatorOrderId":"a-1","prepTimeMinutes":25)")), "null");
  EXPECT_EQ(answer(invoke("accept_aggregator_order", R"("aggregatorOrderId":"a-2")")), "null");
  // The second call is stopped by the status the first one wrote. That is what keeps the queue at
  // one notice for this order in the check further down.
  EXPECT_EQ(refused(invoke("accept_aggregator_order", R"("aggregatorOrderId":"a-1","prepTimeMinutes":25)")),
            "Order cannot be accepted - current status is 'accepted'");
  EXPECT_EQ(refused(invoke("accept_aggregator_order", R"("aggregatorOrderId":"a-3")")),
            "Order cannot be accepted - current status is 'Received'");
  EXPECT_EQ(refused(invoke("accept_aggregator_order", R"("aggregatorOrderId":"nope")")),
            "Aggregator order not found: Query returned no rows");
  // Order a-3 would be refused for its status as well. Getting the session message shows that the
  // session is tested first.
  EXPECT_EQ(refused(invoke_as("not-a-session", "accept_aggregator_order", R"("aggregatorOrderId":"a-3")")),
            "Invalid or expired session");

  // Exactly two notices exist, one for each acceptance that went through. A preparation time that
  // was not given is sent as an explicit null, so the key is present in both payloads.
  EXPECT_EQ(column("SELECT platform || ' ' || event_type || ' ' || max_attempts || ' ' || payload "
                   "FROM aggregator_events ORDER BY id"),
            (std::vector<std::string>{
                R"(zomato order_accepted 5 {"platformOrderId":"ZM-1","posOrderId":"o-1","prepTimeMins":25})",
                R"(swiggy order_accepted 5 {"platformOrderId":"SW-2","posOrderId":"o-2","prepTimeMins":null})"}));
  EXPECT_EQ(column("SELECT status FROM aggregator_orders ORDER BY id"),
            (std::vector<std::string>{"accepted", "accepted", "Received"}));
  // Stamped in local time with its offset, like the counter's other writes.
  EXPECT_TRUE(std::regex_match(text("SELECT updated_at FROM aggregator_orders WHERE id = 'a-1'"),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?[+-]\d\d:\d\d)")));
}

TEST_F(CounterRoadTest, AnAcceptanceWhoseNoticeCannotBeQueuedLeavesTheOrderReceived) {
  platform_order("1", "zomato", "ZM-1", "received", "2026-03-01T05:00:00+00:00");
  // The trigger makes the insert of the notice fail, at a point where the acceptance is already
  // under way. Status and notice have to be stored together: an order shown as accepted without a
  // notice would leave the platform uninformed.
  exec("CREATE TRIGGER queue_down BEFORE INSERT ON aggregator_events BEGIN SELECT RAISE(ABORT, 'queue down'); END");
  EXPECT_EQ(refused(invoke("accept_aggregator_order", R"("aggregatorOrderId":"a-1","prepTimeMinutes":20)")),
            "Internal error: Failed to queue event: queue down");
  // The old time stamp is compared along with the status, so a write that put only the status back
  // would be noticed.
  EXPECT_EQ(text("SELECT status || ' ' || updated_at FROM aggregator_orders WHERE id = 'a-1'"),
            "received 2026-03-01T05:00:00+00:00");

  // Once the queue takes notices again, the same acceptance goes through.
  exec("DROP TRIGGER queue_down");
  EXPECT_EQ(answer(invoke("accept_aggregator_order", R"("aggregatorOrderId":"a-1","prepTimeMinutes":20)")), "null");
  EXPECT_EQ(text("SELECT status FROM aggregator_orders WHERE id = 'a-1'"), "accepted");
  // One notice, not two: the failed attempt left nothing behind in the queue.
  EXPECT_EQ(number("SELECT COUNT(*) FROM aggregator_events WHERE event_type = 'order_accepted'"), 1);
}

// The counter's acceptance sends the order to the kitchen in the same step;
// what stops its KOT shows on the panel until the cashier sends it, and a
// notice the processor gave up can be sent again from there.
TEST_F(CounterRoadTest, AcceptingSendsTheOrderToTheKitchenAndThePanelMarksWhatFailed) {
  exec("INSERT INTO categories (id, name) VALUES ('c-main', 'Mains')");
  exec("INSERT INTO menu_items (id, category_id, name, price, tax_rate, station) VALUES "
       "('bc', 'c-main', 'Butter Chicken', 300, 5, 'kitchen')");
  // Adds one pending line of the dish to an order. Without a pending line there would be nothing
  // for the kitchen, and neither the ticket nor the count of items not in the kitchen could be
  // tested.
  auto dish = [&](const std::string& order) {
    exec("INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
         "status) VALUES ('l-" + order + "', 'o-" + order + "', 'bc', 'Butter Chicken', 1, 300, 5, 300, 'pending')");
  };
  platform_order("1", "zomato", "ZM-1", "received", "2026-03-01T05:00:00+00:00");
  platform_order("2", "zomato", "ZM-2", "received", "2026-03-01T05:00:00+00:00");
  dish("1");
  dish("2");
  // Joins ticket, ticket line and order line into one text: number, station and the status of the
  // order line. Over no rows group_concat gives NULL, which COALESCE turns into a dash, so a dash
  // means that no ticket holds a line of this order.
  auto kitchen = [&](const std::string& order) {
    return text("SELECT COALESCE(group_concat(k.kot_number || ' ' || k.station || ' ' || oi.status), '-') FROM kots k "
                "JOIN kot_items ki ON ki.kot_id = k.id JOIN order_items oi ON oi.id = ki.order_item_id "
                "WHERE k.order_id = 'o-" + order + "'");
  };
  auto alerts = [&] { return answer(invoke("get_aggregator_order_alerts", "")); };

  // No notice, no acceptance and no KOT: all of it or none.
  exec("CREATE TRIGGER queue_down BEFORE INSERT ON aggregator_events BEGIN SELECT RAISE(ABORT, 'queue down'); END");
  EXPECT_EQ(refused(invoke("accept_aggregator_order", R"("aggregatorOrderId":"a-1")")),
            "Internal error: Failed to queue event: queue down");
  EXPECT_EQ(kitchen("1"), "-");
  exec("DROP TRIGGER queue_down");
  EXPECT_EQ(answer(invoke("accept_aggregator_order", R"("aggregatorOrderId":"a-1","prepTimeMinutes":20)")), "null");
  // The number is 001 although this is the second attempt, so the acceptance that was undone used
  // up no ticket number. The order line has moved from pending to sent_to_kitchen in the same
  // step.
  EXPECT_EQ(kitchen("1"), "K-T1-001 kitchen sent_to_kitchen");

  // A kitchen that refuses the ticket leaves the order accepted and marked.
  exec("CREATE TRIGGER no_tickets BEFORE INSERT ON kots BEGIN SELECT RAISE(ABORT, 'kitchen printer jammed'); END");
  // A failing ticket is treated differently from a failing notice. The acceptance stands and the
  // command answers null as if all were well, so the cashier learns of the missing ticket from the
  // alerts and not from this reply.
  EXPECT_EQ(answer(invoke("accept_aggregator_order", R"("aggregatorOrderId":"a-2")")), "null");
  EXPECT_EQ(text("SELECT status FROM aggregator_orders WHERE id = 'a-2'"), "accepted");
  EXPECT_EQ(kitchen("2"), "-");
  // A kitchen alert has no event behind it, so its event fields are null and the attempts are 0;
  // the 1 at the end is the dish still pending. The notices of both orders wait in the queue at
  // this point, but with no attempt made they raise no alert.
  EXPECT_EQ(alerts(), R"([{"aggregatorOrderId":"a-2","orderId":"o-2","kind":"kitchen","eventId":null,)"
                      R"("eventType":null,"eventStatus":null,"attempts":0,"errorMessage":null,"itemsNotInKitchen":1}])");
  // Sent on its own, the ticket is the whole purpose of the call, so here the failure is reported
  // instead of being left to the alerts.
  EXPECT_EQ(refused(invoke("send_aggregator_order_to_kitchen", R"("posOrderId":"o-2")")),
            "Internal error: Failed to create KOT: kitchen printer jammed");
  exec("DROP TRIGGER no_tickets");
  EXPECT_EQ(answer(invoke("send_aggregator_order_to_kitchen", R"("posOrderId":"o-2")")), "null");
  // The number follows directly on 001, though two tickets for this order failed in between: a
  // ticket that is not stored gives its number back.
  EXPECT_EQ(kitchen("2"), "K-T1-002 kitchen sent_to_kitchen");
  EXPECT_EQ(refused(invoke("send_aggregator_order_to_kitchen", R"("posOrderId":"o-till")")),
            "Aggregator order not found for POS order o-till");

  // A notice retried then given up is marked; sent again, the mark goes.
  exec("UPDATE aggregator_events SET status = 'pending', attempts = 2, error_message = 'Network error: down' "
       "WHERE payload LIKE '%ZM-1%'");
  // A notice still pending counts as an alert once attempts have been made and an error is
  // recorded. The event id is 1 because the notice refused by the trigger was never stored.
  EXPECT_EQ(alerts(), R"([{"aggregatorOrderId":"a-1","orderId":"o-1","kind":"notice","eventId":1,)"
                      R"("eventType":"order_accepted","eventStatus":"pending","attempts":2,)"
                      R"("errorMessage":"Network error: down","itemsNotInKitchen":0}])");
  // Sending again is reserved for notices given up. A pending one is still in the queue, and a
  // copy beside it could tell the platform the same thing twice.
  EXPECT_EQ(refused(invoke("retry_aggregator_event", R"("eventId":1)")),
            "Only a notice that was given up can be sent again (status 'pending')");
  exec("UPDATE aggregator_events SET status = 'expired', error_message = 'Authentication failed: bad key' "
       "WHERE payload LIKE '%ZM-1%'");
  EXPECT_NE(alerts().find(R"("eventStatus":"expired","attempts":2,"errorMessage":"Authentication failed: bad key")"),
            std::string::npos);
  // The answer is the id of a new row: 1 and 2 belong to the two acceptances, so this is 3. The
  // payload is carried over, including the preparation time of 20, while the attempts start again
  // at 0 of 5.
  EXPECT_EQ(answer(invoke("retry_aggregator_event", R"("eventId":1)")), "3");
  EXPECT_EQ(text("SELECT platform || ' ' || event_type || ' ' || status || ' ' || attempts || ' ' || max_attempts || "
                 "' ' || payload FROM aggregator_events WHERE id = 3"),
            R"(zomato order_accepted pending 0 5 {"platformOrderId":"ZM-1","posOrderId":"o-1","prepTimeMins":20})");
  // The fresh notice has no attempt behind it, and it also clears the alert for the one that was
  // given up.
  EXPECT_EQ(alerts(), "[]");
  EXPECT_EQ(refused(invoke("retry_aggregator_event", R"("eventId":99)")),
            "Aggregator event not found: Query returned no rows");
}

TEST_F(CounterRoadTest, ANegativePreparationTimeIsRefusedBeforeTheOrderIsTouched) {
  // The processor reads preparation times as unsigned: a negative one would
  // sit in the queue undeliverable while the order showed as accepted.
  platform_order("1", "zomato", "ZM-1", "received", "2026-03-01T05:00:00+00:00");
  EXPECT_EQ(refused(invoke("accept_aggregator_order", R"("aggregatorOrderId":"a-1","prepTimeMinutes":-5)")),
            "Preparation time cannot be negative");
  // Zero is the lowest value allowed and must reach the payload as 0, not as null. That this call
  // succeeds also shows that the refusal before it left the order received.
  EXPECT_EQ(answer(invoke("accept_aggregator_order", R"("aggregatorOrderId":"a-1","prepTimeMinutes":0)")), "null");
  EXPECT_EQ(text("SELECT payload FROM aggregator_events"),
            R"({"platformOrderId":"ZM-1","posOrderId":"o-1","prepTimeMins":0})");
}

// ---- Notices ----

TEST_F(CounterRoadTest, ReadyAndPickedNoticesQueueOnEveryCallAndNameAMissingPlatformOrder) {
  platform_order("9", "zomato", "ZX-5", "accepted", "2026-03-01T05:00:00+00:00");
  // A till order without a platform order, to show that the notice commands look for the platform
  // row and not just for the order.
  exec("INSERT INTO orders (id, order_number, order_type, status) VALUES ('o-plain', 'P-1', 'takeaway', 'active')");

  auto first = invoke("queue_order_ready_event", R"("posOrderId":"o-9")");
  auto second = invoke("queue_order_ready_event", R"("posOrderId":"o-9")");
  ASSERT_EQ(first.first, 200u) << first.second;
  // The replies are ids of queued rows. They differ because these two commands do not look for an
  // earlier notice of the same kind, unlike mark_aggregator_order_picked; the 3 below confirms
  // that each call added one row.
  EXPECT_NE(first.second, second.second);
  EXPECT_EQ(answer(invoke("queue_order_picked_event", R"("posOrderId":"o-9")")), "3");
  EXPECT_EQ(refused(invoke("queue_order_ready_event", R"("posOrderId":"o-plain")")),
            "Aggregator order not found for POS order o-plain: Query returned no rows");
  EXPECT_EQ(refused(invoke("queue_order_picked_event", R"("posOrderId":"nope")")),
            "Aggregator order not found for POS order nope: Query returned no rows");
  EXPECT_EQ(column("SELECT event_type || ' ' || status || ' ' || attempts || '/' || max_attempts || ' ' || payload "
                   "FROM aggregator_events ORDER BY id"),
            (std::vector<std::string>{R"(order_ready pending 0/5 {"platformOrderId":"ZX-5","posOrderId":"o-9"})",
                                      R"(order_ready pending 0/5 {"platformOrderId":"ZX-5","posOrderId":"o-9"})",
                                      R"(order_picked pending 0/5 {"platformOrderId":"ZX-5","posOrderId":"o-9"})"}));
  // Events are stamped in UTC with +00:00, whereas an acceptance stamps the order with the local
  // offset. The fraction of a second is optional in the pattern.
  EXPECT_TRUE(std::regex_match(text("SELECT created_at FROM aggregator_events WHERE id = 1"),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00)")));
}

TEST_F(CounterRoadTest, MarkingPickedQueuesOnePickupNoticeUntilTheLastOneExpired) {
  platform_order("5", "zomato", "ZX-5", "accepted", "2026-03-01T05:00:00+00:00");
  // The ids are chosen so that ZX-5 is the beginning of ZX-50. A search for an earlier notice by a
  // loose part of the payload would take one order's notice for the other's.
  platform_order("50", "zomato", "ZX-50", "accepted", "2026-03-01T05:00:00+00:00");
  exec("INSERT INTO orders (id, order_number, order_type, status) VALUES ('o-plain', 'P-1', 'takeaway', 'active')");
  auto picked = [&](const std::string& id) {
    return answer(invoke("mark_aggregator_order_picked", R"("posOrderId":")" + id + "\""));
  };
  auto queued = [&] {
    return number("SELECT COUNT(*) FROM aggregator_events WHERE event_type = 'order_picked'");
  };

  // ZX-50's notice is no duplicate of ZX-5's.
  EXPECT_EQ(picked("o-50"), "null");
  // After the call for o-50 this adds the second notice and the repeated call adds none, so the
  // count is 2. The repeated call still answers null, so a second press on the button is no error.
  EXPECT_EQ(picked("o-5"), "null");
  EXPECT_EQ(picked("o-5"), "null");
  EXPECT_EQ(queued(), 2);
  // The quotes in the pattern close the id, so ZX-50's notice keeps its status. A notice already
  // sent blocks another one just as a pending one does.
  exec("UPDATE aggregator_events SET status = 'sent' WHERE payload LIKE '%\"ZX-5\"%'");
  EXPECT_EQ(picked("o-5"), "null");
  EXPECT_EQ(queued(), 2);
  // An expired notice never reached the platform, so it no longer blocks: the next call queues a
  // third.
  exec("UPDATE aggregator_events SET status = 'expired' WHERE payload LIKE '%\"ZX-5\"%'");
  EXPECT_EQ(picked("o-5"), "null");
  EXPECT_EQ(queued(), 3);

  // An order that came from no platform can be marked as picked, but nobody has to be told, so the
  // count stays at 3. An order that does not exist at all is refused.
  EXPECT_EQ(picked("o-plain"), "null");
  EXPECT_EQ(queued(), 3);
  EXPECT_EQ(refused(invoke("mark_aggregator_order_picked", R"("posOrderId":"nope")")), "Order not found: nope");
}

TEST_F(CounterRoadTest, ARejectionIsQueuedAsGiven) {
  // No order and no platform order are stored in this test, yet the rejection is queued.
  EXPECT_EQ(answer(invoke("queue_order_rejected_event",
                          R"("platform":"zomato","platformOrderId":"ZM-7","reason":"Restaurant too busy","posOrderId":"o-7")")),
            "1");
  // Neither the platform name nor the blank id and reason are checked here, and the missing POS
  // order id becomes null in the payload. Both rejections get 3 attempts, where acceptances get 5.
  EXPECT_EQ(answer(invoke("queue_order_rejected_event", R"("platform":"deliveroo","platformOrderId":"","reason":"")")),
            "2");
  EXPECT_EQ(column("SELECT platform || ' ' || max_attempts || ' ' || payload FROM aggregator_events ORDER BY id"),
            (std::vector<std::string>{
                R"(zomato 3 {"platformOrderId":"ZM-7","posOrderId":"o-7","reason":"Restaurant too busy"})",
                R"(deliveroo 3 {"platformOrderId":"","posOrderId":null,"reason":""})"}));
  EXPECT_EQ(refused(invoke_as("expired", "queue_order_rejected_event",
                              R"("platform":"zomato","platformOrderId":"ZM-7","reason":"x")")),
            "Invalid or expired session");
  // Still two: the call with the unknown session stored nothing.
  EXPECT_EQ(number("SELECT COUNT(*) FROM aggregator_events"), 2);
}

// A rejected order is no order to cook, collect cash for or settle: it
// shows as a pending rejection until the platform answers, and offers no
// acceptance that would follow the rejection to the platform.
TEST_F(CounterRoadTest, ARejectedOrderWaitsForItsPlatformOutOfTheCashAndTheDaysCount) {
  platform_order("8", "zomato", "ZM-8", "received", "2026-03-01T05:00:00+00:00");
  platform_order("9", "zomato", "ZM-9", "received", "2026-03-01T05:01:00+00:00");
  // Cash on delivery puts both orders on the list of cash to collect, so that the rejection has
  // something to remove.
  exec("UPDATE orders SET payment_mode = 'cod'");
  // Ids of the orders whose cash is still open, with a marker entry if the reply is no array.
  auto cod = [&] {
    auto list = json::parse(answer(invoke("list_pending_cod_orders", "")));
    std::vector<std::string> ids;
    if (!list.ok() || !list->is_array()) return std::vector<std::string>{"<not a list>"};
    for (const auto& o : list->as_array()) ids.emplace_back(o.find("id")->as_string());
    return ids;
  };
  // The count of unsettled orders for today, or -1 if the reply cannot be read, which no expected
  // count equals.
  auto unsettled = [&] {
    auto count = json::from_json<models::UnsettledOrdersCount>(
        answer(invoke("get_unsettled_orders_count", R"("date":")" + today_ + "\"")));
    return count.ok() ? count->total_unsettled : -1;
  };
  auto listed = [&] {
    auto reply = invoke("get_aggregator_orders", "");
    auto list = json::from_json<std::vector<models::AggregatorOrder>>(reply.second);
    std::vector<std::string> out;
    if (!list.ok()) return std::vector<std::string>{"<" + reply.second + ">"};
    for (const auto& o : *list) out.push_back(o.platform_order_id + " " + o.status);
    return out;
  };
  EXPECT_EQ(cod(), (std::vector<std::string>{"o-8", "o-9"}));
  EXPECT_EQ(unsettled(), 2);

  // Given a stored platform order, the rejection does more than queue a notice: the platform order
  // turns to rejecting, the POS order is cancelled with the reason, and one audit entry is
  // written. The checks that follow go through these effects one by one.
  EXPECT_EQ(answer(invoke("queue_order_rejected_event",
                          R"("platform":"zomato","platformOrderId":"ZM-8","reason":"Item unavailable","posOrderId":"o-8")")),
            "1");
  // ZM-9 comes first because it was created a minute later. The rejected order stays on the day's
  // list with its new status while it drops out of the cash list and the unsettled count, from 2
  // to 1.
  EXPECT_EQ(listed(), (std::vector<std::string>{"ZM-9 received", "ZM-8 rejecting"}));
  EXPECT_EQ(cod(), std::vector<std::string>{"o-9"});
  EXPECT_EQ(unsettled(), 1);
  EXPECT_EQ(text("SELECT status || ' | ' || cancel_reason FROM orders WHERE id = 'o-8'"),
            "cancelled | Rejected: Item unavailable");
  EXPECT_EQ(number("SELECT COUNT(*) FROM audit_logs WHERE action = 'order_cancel' AND entity_id = 'o-8'"), 1);

  // Neither an acceptance nor a second rejection follows it to the platform.
  EXPECT_EQ(refused(invoke("accept_aggregator_order", R"("aggregatorOrderId":"a-8")")),
            "Order cannot be accepted - current status is 'rejecting'");
  // This refusal depends on the stored platform order and its status. A rejection for an id
  // without a row is queued as given, as the test before this one shows.
  EXPECT_EQ(refused(invoke("queue_order_rejected_event",
                           R"("platform":"zomato","platformOrderId":"ZM-8","reason":"again","posOrderId":"o-8")")),
            "Order cannot be rejected - current status is 'rejecting'");
  // An accepted order is the kitchen's: a rejection now would contradict the acceptance.
  EXPECT_EQ(answer(invoke("accept_aggregator_order", R"("aggregatorOrderId":"a-9")")), "null");
  EXPECT_EQ(refused(invoke("queue_order_rejected_event",
                           R"("platform":"zomato","platformOrderId":"ZM-9","reason":"late","posOrderId":"o-9")")),
            "Order cannot be rejected - current status is 'accepted'");
  // Two notices for four attempts on the platforms: the refused calls left no trace in the queue,
  // so each platform order gets one answer and no contradiction.
  EXPECT_EQ(column("SELECT event_type || ' ' || payload FROM aggregator_events ORDER BY id"),
            (std::vector<std::string>{
                R"(order_rejected {"platformOrderId":"ZM-8","posOrderId":"o-8","reason":"Item unavailable"})",
                R"(order_accepted {"platformOrderId":"ZM-9","posOrderId":"o-9","prepTimeMins":null})"}));
}

// ---- Linking a till order ----

class LinkRoadTest : public CounterRoadTest {
 protected:
  // Both charges are set to zero so that the totals can be worked out by hand: a dosa at 200 with
  // 5% tax comes to 210 at the till and to 200 once the platform rule drops the tax.
  void SetUp() override {
    CounterRoadTest::SetUp();
    exec("UPDATE settings SET tax_regime = 'india_gst', skip_tax_for_aggregators = 1, service_charge_percent = 0, "
         "packaging_charge = 0 WHERE id = 1");
    exec("INSERT INTO categories (id, name) VALUES ('c-main', 'Mains')");
    exec("INSERT INTO menu_items (id, category_id, name, price, tax_rate) VALUES ('dosa', 'c-main', 'Dosa', 200, 5)");
  }
  // A takeaway till order with one dosa.
  std::string till_order() {
    // The order is made through the commands instead of by SQL, so that its totals are those the
    // program computes. The order's id serves as the key of its line, which is unique because the
    // order gets a single line.
    auto created = invoke("create_order", R"("input":{"orderType":"takeaway"})");
    auto order = json::from_json<models::Order>(created.second);
    EXPECT_TRUE(order.ok()) << created.second;
    if (!order.ok()) return "";
    auto added = invoke("add_order_item", R"("orderId":")" + order->id +
                                              R"(","input":{"itemId":"dosa","quantity":1,"idempotencyKey":")" +
                                              order->id + "\"}");
    EXPECT_EQ(added.first, 200u) << added.second;
    return order->id;
  }
  // An empty token stands for the fixture's own session; the tests pass one only to act as someone
  // else.
  Reply link(const std::string& fields, const std::string& token = {}) {
    return invoke_as(token.empty() ? token_ : token, "link_aggregator_order", R"("input":{)" + fields + "}");
  }
};

TEST_F(LinkRoadTest, ATillOrderBecomesTheAcceptedPlatformOrderWithItsAddressAndPlatformTotals) {
  const std::string id = till_order();
  const std::string of = " FROM orders WHERE id = '" + id + "'";
  EXPECT_DOUBLE_EQ(amount("SELECT grand_total" + of), 210);

  // The inputs carry odd case and stray blanks on purpose. The platform is stored in lower case
  // and the platform order id is trimmed; the address is trimmed for the order's notes but kept
  // with its blanks in the platform order.
  EXPECT_EQ(answer(link(R"("orderId":")" + id + R"(","platform":"Swiggy","platformOrderId":"  SW-1 ",)"
                        R"("platformOrderNumber":"1234","customerName":"Asha","deliveryAddress":" 5 Park St ",)"
                        R"("deliveryInstructions":"Gate 2  ")")),
            "null");
  EXPECT_EQ(text("SELECT source || ' | ' || notes" + of), "swiggy | Address: 5 Park St | Instructions: Gate 2");
  // A platform's takeaway carries no GST while the switch is on.
  EXPECT_DOUBLE_EQ(amount("SELECT tax_amount" + of), 0);
  EXPECT_DOUBLE_EQ(amount("SELECT grand_total" + of), 200);
  EXPECT_EQ(text("SELECT platform || ' ' || platform_order_id || ' ' || platform_order_number || ' ' || status || "
                 "' [' || delivery_address || '] ' || (created_at = updated_at) || ' ' || business_date "
                 "FROM aggregator_orders WHERE order_id = '" + id + "'"),
            "swiggy SW-1 1234 accepted [ 5 Park St ] 1 " + today_);
  // A linked order is stored as accepted from the start, and no acceptance is sent to the platform
  // for it.
  EXPECT_EQ(number("SELECT COUNT(*) FROM aggregator_events"), 0);

  // A second link, with anything at all, changes nothing.
  const std::string before = text("SELECT updated_at || notes || source" + of);
  EXPECT_EQ(answer(link(R"("orderId":")" + id + R"(","platform":"zomato","platformOrderId":"ZM-9",)"
                        R"("deliveryAddress":"Elsewhere")")),
            "null");
  EXPECT_EQ(text("SELECT updated_at || notes || source" + of), before);
  EXPECT_EQ(column("SELECT platform_order_id FROM aggregator_orders"), std::vector<std::string>{"SW-1"});

  // The linked order is on the day's list.
  EXPECT_NE(answer(invoke("get_aggregator_orders", "")).find(R"("platformOrderId":"SW-1")"), std::string::npos);
}

TEST_F(LinkRoadTest, ExistingNotesAreKeptAndBlankPartsAddNothing) {
  const std::string noted = till_order();
  const std::string blank = till_order();
  // Only one of the two orders has notes beforehand. The new parts go behind them, joined by the
  // same bar that separates the parts themselves.
  exec("UPDATE orders SET notes = 'No onion' WHERE id = '" + noted + "'");
  EXPECT_EQ(answer(link(R"("orderId":")" + noted + R"(","platform":"zomato","platformOrderId":"Z1",)"
                        R"("deliveryAddress":"5 Park St","deliveryInstructions":"Gate 2")")),
            "null");
  EXPECT_EQ(answer(link(R"("orderId":")" + blank + R"(","platform":"urbanpiper","platformOrderId":"U1",)"
                        R"("deliveryAddress":"   ")")),
            "null");
  EXPECT_EQ(text("SELECT notes FROM orders WHERE id = '" + noted + "'"),
            "No onion | Address: 5 Park St | Instructions: Gate 2");
  // An address of blanks adds no empty label, and the column stays NULL instead of becoming an
  // empty text.
  EXPECT_EQ(text("SELECT notes FROM orders WHERE id = '" + blank + "'"), "<null>");
}

TEST_F(LinkRoadTest, TheChecksRunInOrderAndChangeNothing) {
  const std::string id = till_order();
  const std::string kitchen = session_of(kKitchenId, "kitchen");
  struct Case {
    std::string fields, token, expected;
  };
  // Every case also holds the faults that later checks would report, and each step removes the one
  // just named. The first has a role without the right, a bad platform, a blank id and an unknown
  // order; the last has only the unknown order. A changed order of checks would therefore change
  // the messages.
  const std::vector<Case> cases = {
      {R"("orderId":"nope","platform":"UberEats","platformOrderId":" ")", kitchen,
       "Permission denied: order:create permission required"},
      {R"("orderId":"nope","platform":"UberEats","platformOrderId":" ")", "",
       R"(Invalid platform: UberEats. Must be one of: ["zomato", "swiggy", "urbanpiper"])"},
      {R"("orderId":"nope","platform":"ZOMATO","platformOrderId":" \t ")", "", "Platform order ID is required"},
      {R"("orderId":"nope","platform":"zomato","platformOrderId":"Z1")", "", "Order not found: nope"},
  };
  for (const auto& k : cases) EXPECT_EQ(refused(link(k.fields, k.token)), k.expected) << k.fields;
  EXPECT_EQ(number("SELECT COUNT(*) FROM aggregator_orders"), 0);
  EXPECT_EQ(text("SELECT source FROM orders WHERE id = '" + id + "'"), "pos");
}

TEST_F(LinkRoadTest, AFailedRecalculationUndoesTheLink) {
  const std::string id = till_order();
  // An unknown regime on the order itself makes the recalculation of its totals fail. The platform
  // order and the new source must then be undone with it, or the order would count as a platform
  // order with its old totals.
  exec("UPDATE orders SET billing_tax_regime = 'moon_tax' WHERE id = '" + id + "'");
  auto reply = refused(link(R"("orderId":")" + id + R"(","platform":"zomato","platformOrderId":"Z1")"));
  EXPECT_EQ(reply.rfind("Unknown tax regime", 0), 0u) << reply;
  EXPECT_EQ(number("SELECT COUNT(*) FROM aggregator_orders"), 0);
  EXPECT_EQ(text("SELECT source FROM orders WHERE id = '" + id + "'"), "pos");
}

// ---- A platform order recorded whole ----

class ManualOrderRoadTest : public CounterRoadTest {
 protected:
  // The menu holds what the pricing tests need: a variant and an addon that are inactive, ones
  // that belong to another dish, and a beer category that is not marked as alcohol itself but sits
  // below one that is. Terminal T7 gives the order numbers their prefix.
  void SetUp() override {
    CounterRoadTest::SetUp();
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T7', 'Counter', "
         "'primary')");
    exec("UPDATE settings SET tax_regime = 'india_gst', liquor_vat_rate = 11, skip_tax_for_aggregators = 1 WHERE id = 1");
    exec("INSERT INTO categories (id, name, parent_id, is_alcohol) VALUES ('c-main', 'Mains', NULL, 0), "
         "('c-bar', 'Bar', NULL, 1), ('c-beer', 'Beer', 'c-bar', 0)");
    exec("INSERT INTO menu_items (id, category_id, name, price, tax_rate, hsn_code) VALUES "
         "('idly', 'c-main', 'Idly', 280, 5, '9963'), ('vada', 'c-main', 'Vada', 60, 5, NULL), "
         "('kf', 'c-beer', 'Kingfisher', 150, 18, NULL)");
    exec("INSERT INTO item_variants (id, item_id, name, price_modifier, is_active) VALUES "
         "('v-small', 'idly', 'Small', -80, 1), ('v-old', 'idly', 'Jumbo', 90, 0), ('v-vada', 'vada', 'Big', 10, 1)");
    exec("INSERT INTO item_addons (id, item_id, name, price, is_active) VALUES "
         "('a-chutney', 'idly', 'Chutney', 50, 1), ('a-podi', 'idly', 'Podi', 20, 1), "
         "('a-old', 'idly', 'Sambar', 30, 0), ('a-vada', 'vada', 'Curd', 15, 1)");
  }
  // Takes the order's fields and its items separately, both without their outer brackets. An empty
  // items text gives an empty array, which is how the check for missing items is reached.
  Reply record(const std::string& fields, const std::string& items, const std::string& token = {}) {
    return invoke_as(token.empty() ? token_ : token, "create_manual_aggregator_order",
                     R"("input":{)" + fields + R"(,"items":[)" + items + "]}");
  }
  // Writes each line of an order as one row of text, sorted by its idempotency key. The key ends
  // in the item and its position in the request, so the order of rows is stable and the key is
  // tested along with the prices.
  std::string lines(const std::string& order_id) {
    auto rows = column("SELECT item_id || ' ' || COALESCE(variant_name, '-') || ' x' || quantity || ' @' || "
                       "unit_price || ' = ' || total_price || ' tax ' || tax_rate || ' liquor ' || is_liquor || ' ' || "
                       "idempotency_key || ' ' || status FROM order_items WHERE order_id = '" + order_id +
                       "' ORDER BY idempotency_key");
    std::string out;
    for (const auto& r : rows) out += r + "\n";
    return out;
  }
};

TEST_F(ManualOrderRoadTest, TheOrderIsPricedFromTheMenuAndStoredWithItsPlatformOrder) {
  auto reply = record(R"("platform":"Zomato","platformOrderId":" ZM-88 ","platformOrderNumber":"4411",)"
                      R"("paymentMode":"COD","customerName":"Ravi","customerPhone":" 98450 12345 ",)"
                      R"("deliveryAddress":" 5 Park St ","notes":"ring twice","platformDiscount":40)",
                      R"({"itemId":"idly","variantId":"v-small","quantity":2,"addonIds":["a-chutney","a-podi"]},)"
                      R"({"itemId":"idly","variantId":"v-small","quantity":1,"unitPriceOverride":180,"notes":"soft"},)"
                      R"({"itemId":"kf","quantity":1})");
  ASSERT_EQ(reply.first, 200u) << reply.second;
  auto order = json::from_json<models::Order>(reply.second);
  ASSERT_TRUE(order.ok()) << reply.second;
  const std::string of = " FROM orders WHERE id = '" + order->id + "'";

  EXPECT_EQ(order->order_number, "T7-001");
  // Platform and payment mode are stored in lower case and the order type defaults to delivery.
  // The phone number keeps its outer blanks, although its length is measured without them, as the
  // test of the checks shows.
  EXPECT_EQ(text("SELECT source || ' ' || payment_mode || ' ' || order_type || ' ' || status || ' ' || terminal_id || "
                 "' ' || created_by || ' [' || customer_phone || '] ' || business_date" + of),
            "zomato cod delivery active T7 " + std::string(kOwnerId) + " [ 98450 12345 ] " + today_);
  EXPECT_EQ(text("SELECT notes" + of), "Address: 5 Park St | ring twice");
  // 280 - 80 + 50 + 20 = 270 a unit; the override replaces price and modifier alike.
  EXPECT_EQ(lines(order->id),
            "idly Small x2 @270.0 = 540.0 tax 5.0 liquor 0 agg-zomato-ZM-88-idly-0 pending\n"
            "idly Small x1 @180.0 = 180.0 tax 5.0 liquor 0 agg-zomato-ZM-88-idly-1 pending\n"
            "kf - x1 @150.0 = 150.0 tax 11.0 liquor 1 agg-zomato-ZM-88-kf-2 pending\n");
  // The addons are stored one by one with their own prices, besides being part of the unit price
  // of 270.
  EXPECT_EQ(column("SELECT addon_name || ' ' || price FROM order_item_addons ORDER BY addon_name"),
            (std::vector<std::string>{"Chutney 50.0", "Podi 20.0"}));
  // 540 + 180 + 150 = 870. The platform's discount of 40 is kept on the platform order and does
  // not lower this subtotal.
  EXPECT_DOUBLE_EQ(order->subtotal, 870);
  EXPECT_EQ(text("SELECT platform || ' ' || platform_order_id || ' ' || platform_order_number || ' ' || status || "
                 "' ' || platform_discount || ' [' || delivery_address || '] ' || business_date || ' ' || "
                 "(created_at = updated_at) FROM aggregator_orders"),
            "zomato ZM-88 4411 accepted 40.0 [ 5 Park St ] " + today_ + " 1");
  // Recording an order by hand neither prints a ticket nor tells the platform; it is stored as
  // accepted.
  EXPECT_EQ(number("SELECT COUNT(*) FROM kots") + number("SELECT COUNT(*) FROM aggregator_events"), 0);
  EXPECT_NE(answer(invoke("get_aggregator_orders", "")).find(R"("platformOrderId":"ZM-88")"), std::string::npos);
}

TEST_F(ManualOrderRoadTest, TheChecksRunInOrder) {
  const std::string one = R"({"itemId":"idly","quantity":1})";
  struct Case {
    std::string fields, items, expected;
  };
  // The cases follow the order of the checks, and most carry further faults that must stay
  // unmentioned: the first also has a blank id, a bad payment mode and no items. The platform may
  // be in any case but is not trimmed, so "zomato " is refused. Items are numbered from 1 and the
  // first bad one is named, hence "Item 2" out of two bad ones.
  const std::vector<Case> cases = {
      {R"("platform":"ubereats","platformOrderId":" ","paymentMode":"card")", "",
       R"(Invalid platform: ubereats. Must be one of: ["zomato", "swiggy", "urbanpiper"])"},
      {R"("platform":"zomato ","platformOrderId":"Z","paymentMode":"cod")", one,
       R"(Invalid platform: zomato . Must be one of: ["zomato", "swiggy", "urbanpiper"])"},
      {R"("platform":"zomato","platformOrderId":" ","paymentMode":"card")", "",
       R"(Invalid payment mode: card. Must be one of: ["prepaid", "cod"])"},
      {R"("platform":"zomato","platformOrderId":" ","paymentMode":"cod","orderType":"Dine_In")", "",
       "Invalid order type: Dine_In. Must be 'delivery' or 'takeaway'"},
      {R"("platform":"zomato","platformOrderId":" ","paymentMode":"cod","orderType":"TAKEAWAY")", "",
       "At least one item is required"},
      {R"("platform":"zomato","platformOrderId":" ","paymentMode":"cod")",
       R"({"itemId":"idly","quantity":2},{"itemId":"idly","quantity":0},{"itemId":"idly","quantity":-1})",
       "Item 2 has invalid quantity: must be > 0"},
      {R"("platform":"zomato","platformOrderId":" \t","paymentMode":"cod")", one, "Platform order ID is required"},
      {R"("platform":"zomato","platformOrderId":"Z","paymentMode":"cod","customerPhone":"123456789012345678901")",
       one, "Customer phone is too long (max 20 characters)"},
      {R"("platform":"zomato","platformOrderId":"Z","paymentMode":"cod")", one + R"(,{"itemId":"ghost","quantity":1})",
       "Menu item not found 'ghost': Query returned no rows"},
      {R"("platform":"zomato","platformOrderId":"Z","paymentMode":"cod")",
       R"({"itemId":"idly","variantId":"v-vada","quantity":1,"unitPriceOverride":-1})",
       "Variant not found 'v-vada': Query returned no rows"},
      {R"("platform":"zomato","platformOrderId":"Z","paymentMode":"cod")",
       R"({"itemId":"idly","variantId":"v-old","quantity":1})", "Variant not found 'v-old': Query returned no rows"},
      {R"("platform":"zomato","platformOrderId":"Z","paymentMode":"cod")",
       R"({"itemId":"idly","variantId":"v-small","quantity":1,"unitPriceOverride":-1})",
       "Item 1 has invalid price override: must be >= 0"},
      {R"("platform":"zomato","platformOrderId":"Z","paymentMode":"cod")",
       R"({"itemId":"idly","quantity":1,"addonIds":["a-chutney","a-old"]})",
       "Addon 'a-old' not found for item 'idly': Query returned no rows"},
      {R"("platform":"zomato","platformOrderId":"Z","paymentMode":"cod")",
       R"({"itemId":"idly","quantity":1,"addonIds":["a-vada"]})",
       "Addon 'a-vada' not found for item 'idly': Query returned no rows"},
  };
  for (const auto& k : cases) EXPECT_EQ(refused(record(k.fields, k.items)), k.expected) << k.fields << k.items;
  // Every refusal rolled back what its lines had stored, and the number too.
  for (const char* table : {"orders", "order_items", "order_item_addons", "aggregator_orders"}) {
    // Some cases fail on their second line or second addon, when earlier work may already be
    // stored, so all four tables must be empty.
    EXPECT_EQ(number(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  }
  // Twenty digits with a blank on either side make 22 characters and are accepted, so the limit of
  // 20 applies to the trimmed number. The order number T7-001 shows that none of the refusals
  // above used one up.
  auto first = record(R"("platform":"swiggy","platformOrderId":"S1","paymentMode":"prepaid",)"
                      R"("customerPhone":" 12345678901234567890 ")",
                      one);
  ASSERT_EQ(first.first, 200u) << first.second;
  EXPECT_NE(first.second.find(R"("orderNumber":"T7-001")"), std::string::npos) << first.second;
}

TEST_F(ManualOrderRoadTest, ADuplicateIsNamedBeforeThePermissionAndARefusalUsesNoNumber) {
  const std::string one = R"({"itemId":"vada","variantId":"v-vada","quantity":1})";
  ASSERT_EQ(record(R"("platform":"swiggy","platformOrderId":"ZM-88","paymentMode":"cod")", one).first, 200u);
  const std::string kitchen = session_of(kKitchenId, "kitchen");
  // The kitchen session has no right to create orders, yet it is told of the duplicate, so that
  // check comes before the permission. The match is made on the cleaned values: SWIGGY in capitals
  // and the id with a leading blank still find the stored order.
  EXPECT_EQ(refused(record(R"("platform":"SWIGGY","platformOrderId":" ZM-88","paymentMode":"cod")", one, kitchen)),
            "An order with platform order ID 'ZM-88' already exists for swiggy");
  EXPECT_EQ(refused(record(R"("platform":"swiggy","platformOrderId":"ZM-89","paymentMode":"cod")", one, kitchen)),
            "Permission denied: order:create permission required");
  EXPECT_EQ(refused(record(R"("platform":"swiggy","platformOrderId":"ZM-90","paymentMode":"cod")", one, "expired")),
            "Invalid or expired session");

  // The same platform order id under another platform is another order,
  // down to its line keys.
  auto other = record(R"("platform":"zomato","platformOrderId":"ZM-88","paymentMode":"cod")", one);
  ASSERT_EQ(other.first, 200u) << other.second;
  // The second number in a row, despite the three refusals in between.
  EXPECT_NE(other.second.find(R"("orderNumber":"T7-002")"), std::string::npos) << other.second;
  // The platform is part of the line key. Without it both lines would have the key ZM-88-vada-0
  // and could not be told apart.
  EXPECT_EQ(column("SELECT idempotency_key FROM order_items ORDER BY idempotency_key"),
            (std::vector<std::string>{"agg-swiggy-ZM-88-vada-0", "agg-zomato-ZM-88-vada-0"}));
}

// A line recorded by hand is priced and taxed as the till and the webhook
// price it: liquor takes the liquor VAT rate under GST only, and a dish with
// no station is the kitchen's.
TEST_F(ManualOrderRoadTest, ALineIsTaxedByTheTillsRuleUnderEachRegime) {
  exec("UPDATE menu_items SET station = NULL WHERE id = 'vada'");
  const std::string items = R"({"itemId":"kf","quantity":1},{"itemId":"vada","quantity":1})";
  // The expected rate is a text because SQLite joins it into the row, where a real number keeps
  // its decimal.
  struct Case {
    const char* regime;
    const char* kf_tax;
  } cases[] = {{"india_gst", "11.0"}, {"simple_vat", "18.0"}, {"us_sales_tax", "18.0"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.regime);
    exec(std::string("UPDATE settings SET tax_regime = '") + c.regime + "' WHERE id = 1");
    // Each round needs a platform order id of its own, ZM-R1 to ZM-R3, or the second would be
    // refused as a duplicate. The id also picks out the round's own lines in the query below.
    const std::string id = "ZM-R" + std::to_string(++n);
    auto reply = record(R"("platform":"zomato","platformOrderId":")" + id + R"(","paymentMode":"cod")", items);
    ASSERT_EQ(reply.first, 200u) << reply.second;
    // The beer is marked as liquor in all three rounds, but the liquor rate of 11 applies under
    // india_gst alone; elsewhere it keeps the 18 from the menu. The vada stays at 5 throughout.
    EXPECT_EQ(column("SELECT item_id || ' tax ' || tax_rate || ' liquor ' || is_liquor FROM order_items WHERE "
                     "idempotency_key LIKE 'agg-zomato-" + id + "-%' ORDER BY idempotency_key"),
              (std::vector<std::string>{std::string("kf tax ") + c.kf_tax + " liquor 1", "vada tax 5.0 liquor 0"}));
  }
}

TEST(ManualOrderNotes, PartsAreTrimmedJoinedAndCutToWholeCharacters) {
  auto notes = [](std::optional<std::string> address, std::optional<std::string> instructions,
                  std::optional<std::string> text) {
    commands::CreateManualAggregatorOrderInput in;
    in.delivery_address = std::move(address);
    in.delivery_instructions = std::move(instructions);
    in.notes = std::move(text);
    return platform_orders::manual_order_notes(in).value_or("<none>");
  };
  EXPECT_EQ(notes(" 5 Park St ", std::nullopt, " no onion "), "Address: 5 Park St | no onion");
  EXPECT_EQ(notes("a", "b", "c"), "Address: a | Instructions: b | c");
  // Blank parts are dropped after trimming, and if none is left there is no note at all.
  EXPECT_EQ(notes("  ", "", std::nullopt), "<none>");

  // "Address: " is 9 bytes; 491 more ASCII bytes reach 500 exactly and stay.
  EXPECT_EQ(notes(std::string(491, 'x'), std::nullopt, std::nullopt).size(), 500u);
  // 609 bytes are over the limit of 500. The text is cut to 497 bytes, the label's 9 and 488 of
  // the address, so that the three dots bring it to exactly 500.
  auto cut = notes(std::string(600, 'x'), std::nullopt, std::nullopt);
  EXPECT_EQ(cut, "Address: " + std::string(488, 'x') + "...");
  // A three-byte character over bytes 496 to 498 moves the cut back to 495.
  auto wide = notes(std::string(486, 'x') + "\u20ac" + std::string(100, 'y'), std::nullopt, std::nullopt);
  // The label and 486 letters fill 495 bytes, so a cut at 497 would fall inside the euro sign and
  // leave broken UTF-8. The whole character is dropped instead, and the result is 495 + 3 = 498
  // bytes, a little under the limit.
  EXPECT_EQ(wide, "Address: " + std::string(486, 'x') + "...");
  EXPECT_EQ(wide.size(), 498u);
}

}  // namespace
}  // namespace tavolyn::testing
