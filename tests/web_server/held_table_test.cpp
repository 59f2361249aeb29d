// One lock rule for every write on a table: with the table open on a
// waiter's handheld, each write of the till (called by name through the
// command table, as its window calls it) and of another waiter's handheld
// (through the captain routes) is refused with who holds the table and what
// to do, and stores nothing; once the till has taken the table over with the
// manager PIN, the same writes go through there and the waiter is refused
// with the till's name. A table holds one order at a time, and a paid one
// has left it, whatever its kitchen still cooks.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "captain_testing.hpp"
#include "command_steps.hpp"
#include "commands/kit/take_overs.hpp"
#include "common/random.hpp"
#include "crypto/credentials.hpp"

namespace tavolyn::testing {
namespace {

constexpr const char* kHeldByWaiter =
    "T3 is open on Waiter 1's handheld: ask them to close it, or take it over with the manager PIN";

class HeldTableTest : public CaptainTest {
 protected:
  void SetUp() override {
    CaptainTest::SetUp();
    auto pin = crypto::hash_pin("2468");
    ASSERT_TRUE(pin.ok());
    exec("UPDATE settings SET manager_pin = '" + *pin + "' WHERE id = 1");
    run_sync_manager();
    ctx_.services.sync_slot = &slot_;
    runtime_ = std::make_unique<commands::CommandRuntime>(io_, ctx_, 2);
    waiter_ = captain_session(kWaiterId, "hh-1");
    other_ = captain_session(kWaiter2Id, "hh-2");
  }
  void TearDown() override {
    runtime_.reset();
    CaptainTest::TearDown();
  }

  // The till's window: a command by name; the reply's JSON, or its refusal's text.
  std::string till(const std::string& command, const std::string& args) {
    auto reply = commands::testing::call_with_token(*runtime_, owner_, command, commands::testing::fill_names(args, kept_));
    if (reply.ok) return reply.json;
    auto text = json::parse(reply.json);
    return "refused: " + (text.ok() && text->is_string() ? text->as_string() : reply.json);
  }
  // A waiter's handheld: the answer's status and body.
  HttpAnswer handheld(const std::string& token, const std::string& method, const std::string& path,
                      const std::string& body = "") {
    return send(method, "/api/captain" + commands::testing::fill_names(path, kept_), token,
                commands::testing::fill_names(body, kept_));
  }
  std::string keep(const std::string& name, const HttpAnswer& a, const std::string& path) {
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_TRUE(commands::testing::keep_values(a.body, {{name, path}}, kept_)) << a.body;
    return kept_[name];
  }
  static std::string line(const std::string& item) {
    return R"({"itemId":")" + item + R"(","quantity":2,"idempotencyKey":")" + new_uuid_v4() + "\"}";
  }

  // Waiter 1's order on T3, as the handheld makes it: a line sent to the
  // kitchen (its KOT kept as {kot}, the line as {sent}) and one not yet
  // ({pending}); the order is {order}.
  void waiter_serves_t3() {
    keep("order", handheld(waiter_, "POST", "/orders", R"({"orderType":"dine_in","tableNumber":"T3"})"), "id");
    keep("sent", handheld(waiter_, "POST", "/orders/{order}/items", line("m-paneer")), "id");
    keep("kot", handheld(waiter_, "POST", "/kots", R"({"orderId":"{order}"})"), "0.id");
    keep("pending", handheld(waiter_, "POST", "/orders/{order}/items", line("m-dal")), "id");
  }
  // What is stored of the order: its header, lines, tickets and payments.
  std::string stored(const std::string& order) {
    return text(
        "SELECT (SELECT status || ' ' || printf('%.2f', grand_total) || ' ' || printf('%.2f', discount_amount) || ' ' || "
        "COALESCE(notes, '-') || ' ' || COALESCE(service_charge_override, '-') FROM orders WHERE id = '" + order + "') || "
        "' | ' || (SELECT group_concat(item_id || 'x' || quantity || ':' || status || ':' || "
        "printf('%.2f', COALESCE(discount_amount, 0)) || ':' || COALESCE(is_comp, 0), ',') FROM "
        "(SELECT * FROM order_items WHERE order_id = '" + order + "' ORDER BY created_at, id)) || "
        "' | ' || (SELECT group_concat(status, ',') FROM kots WHERE order_id = '" + order + "') || "
        "' | ' || COALESCE((SELECT group_concat(printf('%.2f', amount) || ':' || status, ',') FROM payments "
        "WHERE order_id = '" + order + "'), 'no payment')");
  }

  struct Write {
    const char* what;
    std::string command;
    std::string args;
  };
  // Every write the till makes on a table's order, in an order in which
  // each still makes sense after the one before it.
  std::vector<Write> till_writes() const {
    return {
        {"a line", "add_order_item",
         R"("orderId":"{order}","input":{"itemId":"m-paneer","quantity":1,"idempotencyKey":"till-line"})"},
        {"a note", "update_order", R"("id":"{order}","input":{"notes":"no onions"})"},
        {"a KOT", "create_kot", R"("input":{"orderId":"{order}"})"},
        {"a line discount", "apply_item_discount",
         R"("orderItemId":"{pending}","input":{"discountType":"percentage","discountValue":10,"reasonId":"reason-1"})"},
        {"a comp", "comp_item", R"("orderItemId":"{sent}","input":{"reason":"Birthday","managerPin":"2468"})"},
        {"a bill discount", "apply_bill_discount",
         R"("orderId":"{order}","input":{"discountType":"fixed","discountValue":20,"reasonId":"reason-1"})"},
        {"a charge", "override_order_charge",
         R"("orderId":"{order}","input":{"chargeType":"service","overrideAmount":0,"reason":"Slow",)"
         R"("managerPin":"2468"})"},
        {"a line cancelled", "cancel_order_item",
         R"("orderId":"{order}","orderItemId":"{pending}","input":{"reason":"Changed mind","cancelQty":1,)"
         R"("managerPin":"2468"})"},
        {"a KOT cancelled", "cancel_kot", R"("id":"{kot}","input":{"reason":"Wrong table","managerPin":"2468"})"},
        {"a payment", "create_payment",
         R"("input":{"orderId":"{order}","amount":50,"paymentMethod":"cash","idempotencyKey":"till-pay"})"},
        {"a payment cancelled", "cancel_payment", R"("id":"{payment}","reason":"Wrong amount")"},
        {"the order cancelled", "cancel_order", R"("id":"{order}","input":{"reason":"Guests left","managerPin":"2468"})"},
    };
  }

  boost::asio::io_context io_;
  std::unique_ptr<commands::CommandRuntime> runtime_;
  std::map<std::string, std::string> kept_;
  std::string waiter_;
  std::string other_;
};

TEST_F(HeldTableTest, EveryWriteOnAWaitersTableIsRefusedWithTheirNameUntilTheTillTakesItOver) {
  waiter_serves_t3();
  // A payment taken at the till before the waiter had the table, for its cancellation to be tried.
  exec("INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
       "('pay-before', '" + kept_["order"] + "', 10, 'cash', 'completed', '2025-03-14T12:00:00+05:30')");
  kept_["payment"] = "pay-before";
  const std::string before = stored(kept_["order"]);

  for (const auto& w : till_writes()) {
    EXPECT_EQ(till(w.command, w.args), std::string("refused: ") + kHeldByWaiter) << w.what;
  }
  EXPECT_EQ(stored(kept_["order"]), before) << "nothing of a refused write is stored";

  // Another waiter is told whose the table is and to ask for it.
  const std::string ask = "T3 is open on Waiter 1's handheld: ask them to hand it over to you";
  struct Door {
    const char* what;
    std::string method, path, body;
  };
  for (const Door& d : {Door{"an order", "POST", "/orders", R"({"orderType":"dine_in","tableNumber":"T3"})"},
                        Door{"a line", "POST", "/orders/{order}/items", line("m-dal")},
                        Door{"a KOT", "POST", "/kots", R"({"orderId":"{order}"})"}}) {
    auto a = handheld(other_, d.method, d.path, d.body);
    EXPECT_EQ(a.status, 409) << d.what << ": " << a.body;
    EXPECT_EQ(parsed(a).find("error") ? parsed(a).find("error")->as_string() : a.body, ask) << d.what;
  }
  EXPECT_EQ(handheld(other_, "POST", "/tables/tbl-3/lock").body,
            R"({"success":false,"tableNumber":"T3","lockedBy":"Waiter 1","reason":")" + ask + R"("})");
  EXPECT_EQ(stored(kept_["order"]), before);
  exec("DELETE FROM payments WHERE id = 'pay-before'");

  // The manager's PIN takes the table over; the till is handed the waiter's order with it.
  auto taken = json::parse(till("take_over_table", R"("tableId":"tbl-3","managerPin":"2468")"));
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(taken->find("orderId")->as_string(), kept_["order"]);
  EXPECT_EQ(taken->find("terminalId")->as_string(), "T1");

  // Now the handheld meets the till, named by its terminal and the cashier signed in there.
  const std::string at_till = "T3 is open on Till, where Owner is signed in: ask them to close it";
  auto late = handheld(waiter_, "POST", "/orders/{order}/items", line("m-dal"));
  EXPECT_EQ(late.status, 409);
  EXPECT_EQ(parsed(late).find("error")->as_string(), at_till);
  auto kot = handheld(waiter_, "POST", "/kots", R"({"orderId":"{order}"})");
  EXPECT_EQ(parsed(kot).find("error")->as_string(), at_till);
  EXPECT_EQ(handheld(waiter_, "DELETE", "/tables/tbl-3/lock").body,
            R"({"success":false,"tableNumber":"T3","lockedBy":null,)"
            R"("reason":"T3 is open on Till, where Owner is signed in: only they or a manager can close it"})");

  // ... and every write of the till goes through, in turn.
  for (const auto& w : till_writes()) {
    const std::string answer = till(w.command, w.args);
    EXPECT_EQ(answer.rfind("refused", 0), std::string::npos) << w.what << ": " << answer;
    if (w.command == "create_payment") {
      ASSERT_TRUE(commands::testing::keep_values(answer, {{"payment", "id"}}, kept_)) << answer;
    }
  }
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = '" + kept_["order"] + "'"), "cancelled");
}

// A handheld refused at a table the till holds is told who is signed in at
// that till, as the till is told which waiter holds one: the cashier whose
// live session of this terminal was used last, whatever session another
// terminal or an expired or ended sign-in left; "its cashier" where no one
// is signed in.
TEST_F(HeldTableTest, AHandheldAtTheTillsTableIsToldWhoIsSignedInAtTheTill) {
  waiter_serves_t3();
  ASSERT_EQ(till("take_over_table", R"("tableId":"tbl-3","managerPin":"2468")").rfind("refused", 0), std::string::npos);
  const std::string manager = session_for(kManagerId);
  const auto sessions = [&](const std::string& user, const std::string& set) {
    exec("UPDATE user_sessions SET " + set + " WHERE user_id = '" + user + "'");
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string holder, todo, release;
  };
  const std::string named = "ask them to close it", named_release = "only they or a manager can close it";
  const std::string unnamed = "ask its cashier to close it", unnamed_release = "only its cashier or a manager can close it";
  const std::vector<Case> cases{
      {"the manager used the till last", [&] { sessions(kManagerId, "last_activity_at = '2099-01-01 00:00:00'"); },
       "Till, where Manager is signed in", named, named_release},
      {"the manager's sign-in ran out", [&] { sessions(kManagerId, "expires_at = '2000-01-01 00:00:00'"); },
       "Till, where Owner is signed in", named, named_release},
      {"the owner's session is another terminal's", [&] { sessions(kOwnerId, "terminal_id = 'T2'"); }, "Till", unnamed,
       unnamed_release},
      {"the owner signed in here again, then signed out",
       [&] {
         sessions(kOwnerId, "terminal_id = 'T1'");
         sessions(kOwnerId, "is_active = 0");
       },
       "Till", unnamed, unnamed_release},
  };
  for (const Case& c : cases) {
    c.change();
    auto line = handheld(waiter_, "POST", "/orders/{order}/items", HeldTableTest::line("m-dal"));
    EXPECT_EQ(line.status, 409) << c.what;
    EXPECT_EQ(parsed(line).find("error")->as_string(), "T3 is open on " + c.holder + ": " + c.todo) << c.what;
    EXPECT_EQ(handheld(waiter_, "DELETE", "/tables/tbl-3/lock").body,
              R"({"success":false,"tableNumber":"T3","lockedBy":null,"reason":"T3 is open on )" + c.holder + ": " +
                  c.release + R"("})")
        << c.what;
  }
  EXPECT_FALSE(manager.empty());
}

// A settled order has left its table: the lock on it now is the next
// guests', and holds nothing of the old bill.
TEST_F(HeldTableTest, ASettledOrderIsNotHeldByWhoeverHoldsItsTableNow) {
  keep("order", handheld(waiter_, "POST", "/orders", R"({"orderType":"dine_in","tableNumber":"T4"})"), "id");
  keep("sent", handheld(waiter_, "POST", "/orders/{order}/items", line("m-paneer")), "id");
  exec("UPDATE orders SET status = 'completed' WHERE id = '" + kept_["order"] + "'");
  ASSERT_EQ(handheld(waiter_, "POST", "/tables/tbl-4/lock").status, 200);
  auto refund = till("cancel_order", R"("id":"{order}","input":{"reason":"Cold food","managerPin":"2468"})");
  EXPECT_EQ(refund.rfind("refused", 0), std::string::npos) << refund;
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = '" + kept_["order"] + "'"), "cancelled");
  EXPECT_EQ(locks_->lookup_table_lock("T4")->captain_user_id, std::optional<std::string>(kWaiterId))
      << "the next guests' table stays theirs";
}

// A paid table is free, whichever door took the payment: the bill paid in
// full, the guests are done with the table, and the next guests' order
// opens there at once while the kitchen still cooks the paid one. The paid
// order completes once its ticket is done, and leaves the next guests'
// table as it is.
TEST_F(HeldTableTest, APaidTableIsFreeWhateverItsKitchenStillCooks) {
  keep("order", handheld(waiter_, "POST", "/orders", R"({"orderType":"dine_in","tableNumber":"T4"})"), "id");
  keep("sent", handheld(waiter_, "POST", "/orders/{order}/items", line("m-paneer")), "id");
  keep("kot", handheld(waiter_, "POST", "/kots", R"({"orderId":"{order}"})"), "0.id");
  // The waiter closes the table; the till takes the bill by the command alone.
  ASSERT_EQ(handheld(waiter_, "DELETE", "/tables/tbl-4/lock").body.find(R"("success":true)"), 1u);
  ASSERT_EQ(text("SELECT status || ' ' || current_order_id FROM tables WHERE id = 'tbl-4'"), "occupied " + kept_["order"]);
  const double bill = real("SELECT grand_total FROM orders WHERE id = '" + kept_["order"] + "'");
  auto paid = till("create_payment", R"("input":{"orderId":"{order}","amount":)" + std::to_string(bill) +
                                         R"(,"paymentMethod":"cash","idempotencyKey":"pay-t4"})");
  ASSERT_EQ(paid.rfind("refused", 0), std::string::npos) << paid;
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = '" + kept_["order"] + "'"), "paid") << "its ticket is still pending";
  EXPECT_EQ(text("SELECT status || ' ' || COALESCE(current_order_id, '-') FROM tables WHERE id = 'tbl-4'"), "available -");

  // The next guests: the handheld takes the table and opens their order.
  ASSERT_NE(handheld(waiter_, "POST", "/tables/tbl-4/lock").body.find(R"("success":true)"), std::string::npos);
  keep("next", handheld(waiter_, "POST", "/orders", R"({"orderType":"dine_in","tableNumber":"T4"})"), "id");
  keep("next-line", handheld(waiter_, "POST", "/orders/{next}/items", line("m-dal")), "id");
  keep("next-kot", handheld(waiter_, "POST", "/kots", R"({"orderId":"{next}"})"), "0.id");
  EXPECT_EQ(text("SELECT status || ' ' || current_order_id FROM tables WHERE id = 'tbl-4'"), "occupied " + kept_["next"]);

  // The paid order's ticket served: it completes, and the next guests keep their table.
  for (const char* status : {"preparing", "ready", "served", "completed"}) {
    auto moved = till("update_kot_status", R"("id":"{kot}","input":{"status":")" + std::string(status) + R"("})");
    ASSERT_EQ(moved.rfind("refused", 0), std::string::npos) << status << ": " << moved;
  }
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = '" + kept_["order"] + "'"), "completed");
  EXPECT_EQ(text("SELECT status || ' ' || current_order_id FROM tables WHERE id = 'tbl-4'"), "occupied " + kept_["next"]);
}

// A table reads one state on every floor: the till's tables and its
// sections' counts, and a handheld's /tables and sections, each read
// through its own door. Freed by its payment, the table is available on all
// of them; once a handheld opens the next guests' order there, empty yet,
// it is occupied by that order on all of them, as every door refuses a
// second order there; paid again, it is free again.
TEST_F(HeldTableTest, AFreedTableAndTheNextGuestsOrderReadAlikeOnEveryFloor) {
  // "<status> <order number or -> <holder or ->" of T4 in a list of tables (a JSON array).
  const auto t4 = [&](const std::string& list) -> std::string {
    auto tables = json::parse(list);
    if (!tables.ok() || !tables->is_array()) return "<" + list + ">";
    for (const auto& t : tables->as_array()) {
      if (t.find("tableNumber")->as_string() != "T4") continue;
      const auto text_of = [&](const char* key) {
        const auto* v = t.find(key);
        return v != nullptr && v->is_string() ? std::string(v->as_string()) : std::string("-");
      };
      return text_of("status") + " " + text_of("orderNumber") + " " + text_of("lockedByName");
    }
    return "absent";
  };
  // "<available>/<occupied>" of T4's section.
  const auto outdoor = [&](const std::string& list) -> std::string {
    auto sections = json::parse(list);
    if (!sections.ok() || !sections->is_array()) return "<" + list + ">";
    for (const auto& s : sections->as_array()) {
      if (s.find("section")->as_string() != "outdoor") continue;
      return std::to_string(static_cast<int>(s.find("available")->to_double())) + "/" +
             std::to_string(static_cast<int>(s.find("occupied")->to_double()));
    }
    return "absent";
  };
  // Every floor's word on T4, one line each.
  const auto floors = [&] {
    return std::vector<std::string>{
        "till " + t4(till("get_tables", "")) + " " + outdoor(till("get_sections", "")),
        "till available " + t4(till("get_tables", R"("status":"available")")),
        "handheld " + t4(handheld(other_, "GET", "/tables").body) + " " +
            outdoor(handheld(other_, "GET", "/tables/sections").body),
        "handheld available " + t4(handheld(other_, "GET", "/tables?status=available").body),
    };
  };

  keep("order", handheld(waiter_, "POST", "/orders", R"({"orderType":"dine_in","tableNumber":"T4"})"), "id");
  keep("sent", handheld(waiter_, "POST", "/orders/{order}/items", line("m-paneer")), "id");
  keep("kot", handheld(waiter_, "POST", "/kots", R"({"orderId":"{order}"})"), "0.id");
  ASSERT_EQ(handheld(waiter_, "DELETE", "/tables/tbl-4/lock").body.find(R"("success":true)"), 1u);
  const auto pay = [&](const std::string& order, const std::string& key) {
    const double bill = real("SELECT grand_total FROM orders WHERE id = '" + kept_[order] + "'");
    auto paid = till("create_payment", R"("input":{"orderId":"{)" + order + R"(}","amount":)" + std::to_string(bill) +
                                           R"(,"paymentMethod":"cash","idempotencyKey":")" + key + R"("})");
    ASSERT_EQ(paid.rfind("refused", 0), std::string::npos) << paid;
  };
  pay("order", "pay-t4");
  const std::vector<std::string> free = {"till available - - 1/0", "till available available - -",
                                         "handheld available - - 1/0", "handheld available available - -"};
  EXPECT_EQ(floors(), free);

  // The next guests: the handheld opens their order, nothing on it yet.
  auto opened = handheld(waiter_, "POST", "/orders", R"({"orderType":"dine_in","tableNumber":"T4"})");
  keep("next", opened, "id");
  const std::string number = std::string(parsed(opened).find("orderNumber")->as_string());
  const std::vector<std::string> taken = {"till occupied " + number + " - 0/1", "till available absent",
                                          "handheld occupied " + number + " Waiter 1 0/1",
                                          "handheld available absent"};
  EXPECT_EQ(floors(), taken);
  // The till's one table read says the same.
  auto one = json::parse(till("get_table", R"("id":"tbl-4")"));
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->find("status")->as_string(), "occupied");
  EXPECT_EQ(one->find("currentOrderId")->as_string(), kept_["next"]);

  // Its first ticket seats it as the floors already showed it; paid, it is free again.
  keep("next-line", handheld(waiter_, "POST", "/orders/{next}/items", line("m-dal")), "id");
  keep("next-kot", handheld(waiter_, "POST", "/kots", R"({"orderId":"{next}"})"), "0.id");
  EXPECT_EQ(floors(), taken);
  ASSERT_EQ(handheld(waiter_, "DELETE", "/tables/tbl-4/lock").body.find(R"("success":true)"), 1u);
  pay("next", "pay-t4-next");
  EXPECT_EQ(floors(), free);
}

// One open order per table, by the rule every floor reads: once a waiter
// has opened the next guests' order at a freed table (nothing on it yet,
// the table let go), no door seats another order there, the till's or a
// handheld's, a new order, a transfer or a split. Each refusal names the
// order, where it was opened and what to do, and stores nothing: the
// table's order stays the one every floor shows. The till that opened an
// order itself is refused a second one at its table too, and a merge into a
// table where a second order stands (as tills apart can leave one) is
// refused before it moves a line.
TEST_F(HeldTableTest, EverySeatingDoorRefusesATableWhereAFreshOrderStands) {
  // T3's guests, served from a handheld and let go: the party a move would seat elsewhere.
  waiter_serves_t3();
  ASSERT_NE(handheld(waiter_, "DELETE", "/tables/tbl-3/lock").body.find(R"("success":true)"), std::string::npos);
  // T4: paid and freed, then the next guests' empty order opened by Waiter 1, the table let go.
  keep("gone", handheld(waiter_, "POST", "/orders", R"({"orderType":"dine_in","tableNumber":"T4"})"), "id");
  keep("gone-line", handheld(waiter_, "POST", "/orders/{gone}/items", line("m-paneer")), "id");
  keep("gone-kot", handheld(waiter_, "POST", "/kots", R"({"orderId":"{gone}"})"), "0.id");
  ASSERT_NE(handheld(waiter_, "DELETE", "/tables/tbl-4/lock").body.find(R"("success":true)"), std::string::npos);
  const double bill = real("SELECT grand_total FROM orders WHERE id = '" + kept_["gone"] + "'");
  ASSERT_EQ(till("create_payment", R"("input":{"orderId":"{gone}","amount":)" + std::to_string(bill) +
                                       R"(,"paymentMethod":"cash","idempotencyKey":"pay-gone"})")
                .rfind("refused", 0),
            std::string::npos);
  ASSERT_NE(handheld(waiter_, "POST", "/tables/tbl-4/lock").body.find(R"("success":true)"), std::string::npos);
  auto opened = handheld(waiter_, "POST", "/orders", R"({"orderType":"dine_in","tableNumber":"T4"})");
  keep("fresh", opened, "id");
  const std::string fresh_number(parsed(opened).find("orderNumber")->as_string());
  ASSERT_NE(handheld(waiter_, "DELETE", "/tables/tbl-4/lock").body.find(R"("success":true)"), std::string::npos);

  // What must not move: T4's order as the floor reads it, T3's party, the orders and their lines.
  const auto floor_of = [&](const std::string& table) {
    auto read = json::parse(till("get_table", R"("id":")" + table + "\""));
    if (!read.ok()) return std::string("unreadable");
    const auto* order = read->find("currentOrderId");
    return std::string(read->find("status")->as_string()) + " " +
           (order != nullptr && order->is_string() ? std::string(order->as_string()) : std::string("-"));
  };
  const std::string stands = "occupied " + kept_["fresh"];
  ASSERT_EQ(floor_of("tbl-4"), stands);
  const std::string t3 = floor_of("tbl-3");
  const auto orders = [&] {
    return text("SELECT COUNT(*) || ' ' || (SELECT COUNT(*) FROM order_items) || ' ' || "
                "group_concat(COALESCE(table_number, '-') || ':' || status, ',') FROM (SELECT * FROM orders ORDER BY id)");
  };
  const std::string before = orders();

  const std::string fresh = "Table T4 already has an open order, " + fresh_number + ", opened on Waiter 1's handheld: ";
  const std::string go_on = fresh + "open that order from the floor to go on with it";
  struct Door {
    const char* what;
    std::function<std::string()> knock;  // the refusal's text, or what was stored instead
    std::string refusal;
  };
  const std::vector<Door> doors = {
      {"a new order at the till", [&] { return till("create_order", R"("input":{"orderType":"dine_in","tableNumber":"T4"})"); },
       "refused: " + go_on},
      {"a new order on another waiter's handheld",
       [&] {
         auto a = handheld(other_, "POST", "/orders", R"({"orderType":"dine_in","tableNumber":"T4"})");
         const json::Value answer = parsed(a);
         const auto* error = a.status == 409 ? answer.find("error") : nullptr;
         return error != nullptr ? "refused: " + std::string(error->as_string()) : a.body;
       },
       "refused: " + go_on},
      {"T3 transferred to T4", [&] { return till("transfer_table", R"("fromTableId":"tbl-3","toTableId":"tbl-4")"); },
       "refused: " + fresh + "move to a free table, or merge the two tables instead"},
      {"a line of T3 split onto T4",
       [&] { return till("split_table", R"("input":{"tableId":"tbl-3","orderItemIds":["{sent}"],"targetTableId":"tbl-4"})"); },
       "refused: " + fresh + "split onto a free table, or onto no table"},
  };
  for (const Door& d : doors) {
    EXPECT_EQ(d.knock(), d.refusal) << d.what;
    EXPECT_EQ(floor_of("tbl-4"), stands) << d.what;
    EXPECT_EQ(floor_of("tbl-3"), t3) << d.what;
    EXPECT_EQ(orders(), before) << d.what << ": nothing of a refused seating is stored";
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM table_operations_audit"), 0);

  // The till's own order at a table it opened: the till goes on with it, never beside it.
  exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Till', 'primary')");
  const std::string own = till("create_order", R"("input":{"orderType":"dine_in","tableNumber":"T1"})");
  ASSERT_TRUE(commands::testing::keep_values(own, {{"own", "id"}}, kept_)) << own;
  const std::string own_number = text("SELECT order_number FROM orders WHERE id = '" + kept_["own"] + "'");
  EXPECT_EQ(till("create_order", R"("input":{"orderType":"dine_in","tableNumber":"T1"})"),
            "refused: Table T1 already has an open order, " + own_number +
                ", opened on Till by Owner: open that order from the floor to go on with it");
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE table_number = 'T1'"), 1);

  // A merge into T3, where a second order stands beside the one it runs.
  ASSERT_EQ(till("add_order_item", R"("orderId":"{own}","input":{"itemId":"m-dal","quantity":1,"idempotencyKey":"own-1"})")
                .rfind("refused", 0),
            std::string::npos);
  ASSERT_EQ(till("create_kot", R"("input":{"orderId":"{own}"})").rfind("refused", 0), std::string::npos);
  exec("INSERT INTO orders (id, order_number, order_type, status, table_number, terminal_id, created_at) VALUES "
       "('apart', 'T2-009', 'dine_in', 'active', 'T3', 'T2', '2025-03-14T09:00:00+05:30')");
  const std::string merged_before = orders();
  EXPECT_EQ(till("merge_tables", R"("input":{"sourceTableIds":["tbl-1"],"targetTableId":"tbl-3"})"),
            "refused: Table T3 already has an open order, T2-009, opened on terminal T2: settle or move that order first");
  EXPECT_EQ(orders(), merged_before);
  EXPECT_EQ(floor_of("tbl-1"), "occupied " + kept_["own"]);
}

// A take-over stands only with the move it was made for. The till moves
// T1's guests onto T3, where a waiter has meanwhile opened the next guests'
// order (no line yet): refused as the waiter's, it takes T3 over with the
// manager PIN and goes on, and the move is then refused for its own reason.
// The waiter has T3 back at once, with no word from the till: their next
// line goes on, the table is theirs on the lock route, and the till is
// refused it as before. A move that stands keeps its take-over.
TEST_F(HeldTableTest, ATakeOverForAMoveThatIsThenRefusedGivesTheTableBackAtOnce) {
  exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Till', 'primary')");
  const std::string own = till("create_order", R"("input":{"orderType":"dine_in","tableNumber":"T1"})");
  ASSERT_TRUE(commands::testing::keep_values(own, {{"own", "id"}}, kept_)) << own;
  for (const char* item : {"m-dal", "m-paneer"}) {
    const std::string added = till("add_order_item", R"("orderId":"{own}","input":{"itemId":")" + std::string(item) +
                                                          R"(","quantity":1,"idempotencyKey":"own-)" + item + "\"}");
    ASSERT_TRUE(commands::testing::keep_values(added, {{std::string("own-") + item, "id"}}, kept_)) << added;
  }
  ASSERT_EQ(till("create_kot", R"("input":{"orderId":"{own}"})").rfind("refused", 0), std::string::npos);
  auto opened = handheld(waiter_, "POST", "/orders", R"({"orderType":"dine_in","tableNumber":"T3"})");
  keep("fresh", opened, "id");
  const std::string stands = "refused: Table T3 already has an open order, " +
                             std::string(parsed(opened).find("orderNumber")->as_string()) +
                             ", opened on Waiter 1's handheld: ";
  const auto waiters_line = [&] { return handheld(waiter_, "POST", "/orders/{fresh}/items", line("m-dal")); };

  struct Move {
    const char* what;
    std::string command, args, refusal;
    const char* set_up;  // what makes the move refused, undone after it
    const char* undo;
  };
  const std::vector<Move> refused_moves{
      {"a transfer onto T3", "transfer_table", R"("fromTableId":"tbl-1","toTableId":"tbl-3")",
       stands + "move to a free table, or merge the two tables instead", "", ""},
      {"a line split onto T3", "split_table",
       R"("input":{"tableId":"tbl-1","orderItemIds":["{own-m-dal}"],"targetTableId":"tbl-3"})",
       stands + "split onto a free table, or onto no table", "", ""},
      {"a discounted bill merged into T3", "merge_tables", R"("input":{"sourceTableIds":["tbl-1"],"targetTableId":"tbl-3"})",
       "refused: Cannot merge: a source table has a discount or offer applied. Remove it before merging.",
       "UPDATE orders SET discount_amount = 5 WHERE table_number = 'T1'",
       "UPDATE orders SET discount_amount = 0 WHERE table_number = 'T1'"},
  };
  for (const Move& m : refused_moves) {
    if (*m.set_up != '\0') exec(m.set_up);
    EXPECT_EQ(till(m.command, m.args), std::string("refused: ") + kHeldByWaiter) << m.what;
    ASSERT_EQ(till("take_over_table", R"("tableId":"tbl-3","managerPin":"2468","act":"Move")").rfind("refused", 0),
              std::string::npos)
        << m.what;
    EXPECT_EQ(till(m.command, m.args), m.refusal) << m.what;
    auto back = waiters_line();
    EXPECT_EQ(back.status, 200) << m.what << ": " << back.body;
    EXPECT_NE(handheld(waiter_, "POST", "/tables/tbl-3/lock").body.find(R"("success":true)"), std::string::npos)
        << m.what;
    EXPECT_EQ(till(m.command, m.args), std::string("refused: ") + kHeldByWaiter) << m.what << ": T3 is the waiter's";
    if (*m.undo != '\0') exec(m.undo);
  }
  EXPECT_EQ(text("SELECT status || ' ' || current_order_id FROM tables WHERE id = 'tbl-1'"), "occupied " + kept_["own"]);

  // The merge the take-over was made for stands, and so does the take-over.
  ASSERT_EQ(till("take_over_table", R"("tableId":"tbl-3","managerPin":"2468","act":"Merge Tables")").rfind("refused", 0),
            std::string::npos);
  const std::string merged = till("merge_tables", R"("input":{"sourceTableIds":["tbl-1"],"targetTableId":"tbl-3"})");
  ASSERT_EQ(merged.rfind("refused", 0), std::string::npos) << merged;
  EXPECT_EQ(text("SELECT status || ' ' || COALESCE(current_order_id, '-') FROM tables WHERE id = 'tbl-1'"), "available -");
  EXPECT_EQ(text("SELECT status || ' ' || current_order_id FROM tables WHERE id = 'tbl-3'"), "occupied " + kept_["fresh"]);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + kept_["fresh"] + "'"), 2 + 3);
  auto late = waiters_line();
  EXPECT_EQ(late.status, 409);
  EXPECT_EQ(parsed(late).find("error")->as_string(), "T3 is open on Till, where Owner is signed in: ask them to close it");
}

// A take-over stands only with the act it was made for, whatever the act.
// The till takes the waiter's T3 over with the manager PIN to go on with an
// act ("Take Over and Pay"), and the act is then refused for a reason of its
// own, in its input checks or its work: T3 is the waiter's again before the
// refusal is answered, so the handheld's very next line goes through and the
// till's next write meets the waiter, and the refused act stored nothing. An
// act that stands keeps its take-over, and so does a take-over made with no
// act to go on with.
TEST_F(HeldTableTest, ATakeOverForAnyActThatIsThenRefusedGivesTheTableBackAtOnce) {
  waiter_serves_t3();
  exec("INSERT INTO menu_items (id, category_id, name, price, tax_rate, station, is_available) VALUES "
       "('m-off', 'c-food', 'Mushroom Soup', 160, 5, 'kitchen', 0)");
  struct Act {
    const char* what;
    const char* act;  // the take-over's button: "Take Over and <act>"
    std::string command, args, refusal;
  };
  const std::vector<Act> acts{
      {"a bill discount of 150 %", "Apply Discount", "apply_bill_discount",
       R"("orderId":"{order}","input":{"discountType":"percentage","discountValue":150,"reasonId":"reason-1"})",
       "percentage discount cannot exceed 100%"},
      {"a comp on a wrong PIN", "Comp Item", "comp_item",
       R"("orderItemId":"{pending}","input":{"reason":"Birthday","managerPin":"1357"})", "Invalid manager PIN"},
      {"a payment by no known method", "Pay", "create_payment",
       R"("input":{"orderId":"{order}","amount":50,"paymentMethod":"barter","idempotencyKey":"k-barter"})",
       "Invalid payment method: barter. Must be one of: [\"cash\", \"card\", \"upi\", \"wallet\", \"credit\", "
       "\"aggregator\", \"complimentary\"]"},
      {"a KOT of a line the kitchen has", "Send KOT", "create_kot", R"("input":{"orderId":"{order}","orderItemIds":["{sent}"]})",
       "No pending items found for KOT"},
      {"the cart's KOT with nothing in it", "Send KOT", "send_to_kitchen",
       R"("input":{"orderId":"{order}","items":[],"orderItemIds":[]})", "No items to send to kitchen"},
      {"a line of a switched-off dish", "Send KOT", "add_order_item",
       R"("orderId":"{order}","input":{"itemId":"m-off","quantity":1,"idempotencyKey":"k-off"})",
       "Cannot add \"Mushroom Soup\": it is marked unavailable in the menu"},
      {"a coupon no one issued", "Apply Coupon", "apply_coupon", R"("orderId":"{order}","input":{"couponCode":"NOPE"})",
       "Coupon code not found"},
      {"a KOT cancelled with no reason", "Cancel KOT", "cancel_kot", R"("id":"{kot}","input":{"reason":""})",
       "Cancellation reason is required"},
      {"the order cancelled with no reason", "Cancel Order", "cancel_order",
       R"("id":"{order}","input":{"reason":"  ","managerPin":"2468"})", "Cancellation reason is required"},
  };
  const std::string held = std::string("refused: ") + kHeldByWaiter;
  int probe = 0;
  const auto tills_line = [&] {
    return till("add_order_item", R"("orderId":"{order}","input":{"itemId":"m-dal","quantity":1,"idempotencyKey":"probe-)" +
                                      std::to_string(++probe) + "\"}");
  };
  for (const Act& a : acts) {
    SCOPED_TRACE(a.what);
    ASSERT_EQ(tills_line(), held);
    ASSERT_EQ(till("take_over_table", R"("tableId":"T3","managerPin":"2468","act":")" + std::string(a.act) + "\"")
                  .rfind("refused", 0),
              std::string::npos);
    const std::string before = stored(kept_["order"]);
    EXPECT_EQ(till(a.command, a.args), "refused: " + a.refusal);
    EXPECT_EQ(stored(kept_["order"]), before) << "nothing of the refused act is stored";
    auto next = handheld(waiter_, "POST", "/orders/{order}/items", line("m-dal"));
    EXPECT_EQ(next.status, 200) << next.body;
    EXPECT_EQ(tills_line(), held) << "T3 is the waiter's again";
  }
  {
    // An act that throws (a fault of its own, caught and logged by the
    // command's runner) stands no more than a refused one.
    SCOPED_TRACE("an act that throws");
    ASSERT_EQ(till("take_over_table", R"("tableId":"T3","managerPin":"2468","act":"Pay")").rfind("refused", 0),
              std::string::npos);
    EXPECT_THROW(commands::run_table_act(ctx_, commands::EditOf::order, kept_["order"],
                                         []() -> Status { throw std::runtime_error("a fault of the act"); }),
                 std::runtime_error);
    auto next = handheld(waiter_, "POST", "/orders/{order}/items", line("m-dal"));
    EXPECT_EQ(next.status, 200) << next.body;
    EXPECT_EQ(tills_line(), held) << "T3 is the waiter's again";
  }

  const std::string at_till = "T3 is open on Till, where Owner is signed in: ask them to close it";
  const auto waiter_refused = [&] {
    auto late = handheld(waiter_, "POST", "/orders/{order}/items", line("m-dal"));
    return late.status == 409 ? std::string(parsed(late).find("error")->as_string()) : late.body;
  };
  // The act the take-over was made for stands: so does the take-over.
  ASSERT_EQ(till("take_over_table", R"("tableId":"T3","managerPin":"2468","act":"Apply Discount")").rfind("refused", 0),
            std::string::npos);
  const std::string discounted = till("apply_bill_discount", R"("orderId":"{order}","input":{"discountType":"fixed",)"
                                                             R"("discountValue":20,"reasonId":"reason-1"})");
  ASSERT_EQ(discounted.rfind("refused", 0), std::string::npos) << discounted;
  EXPECT_EQ(till("apply_bill_discount", R"("orderId":"{order}","input":{"discountType":"percentage",)"
                                         R"("discountValue":150,"reasonId":"reason-1"})"),
            "refused: percentage discount cannot exceed 100%");
  EXPECT_EQ(waiter_refused(), at_till);

  // A take-over with no act (the floor's own "Take Over") is the till's table from then on.
  ASSERT_NE(till("release_table_lock", R"("tableId":"T3")").rfind("refused", 0), 0u);
  ASSERT_NE(handheld(waiter_, "POST", "/tables/tbl-3/lock").body.find(R"("success":true)"), std::string::npos);
  ASSERT_EQ(till("take_over_table", R"("tableId":"T3","managerPin":"2468")").rfind("refused", 0), std::string::npos);
  EXPECT_EQ(till("create_kot", R"("input":{"orderId":"{order}","orderItemIds":["{sent}"]})"),
            "refused: No pending items found for KOT");
  EXPECT_EQ(waiter_refused(), at_till);
}

// A merge of tables held on two handhelds names both in its refusal, and
// the one manager PIN takes both over, so that no take-over is ever left
// standing for a merge that never came: the cashier who walks away from the
// refusal has taken nothing; one who took the first table alone and met
// the second's hold finds the first given back, both named again; the
// merge that follows both take-overs stands or, refused, gives both back.
TEST_F(HeldTableTest, AMergeOfTwoWaitersTablesTakesThemOverTogetherOrNotAtAll) {
  exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Till', 'primary')");
  const std::string own = till("create_order", R"("input":{"orderType":"dine_in","tableNumber":"T1"})");
  ASSERT_TRUE(commands::testing::keep_values(own, {{"own", "id"}}, kept_)) << own;
  ASSERT_EQ(till("add_order_item", R"("orderId":"{own}","input":{"itemId":"m-paneer","quantity":1,"idempotencyKey":"own-1"})")
                .rfind("refused", 0),
            std::string::npos);
  ASSERT_EQ(till("create_kot", R"("input":{"orderId":"{own}"})").rfind("refused", 0), std::string::npos);
  waiter_serves_t3();
  keep("t4", handheld(other_, "POST", "/orders", R"({"orderType":"dine_in","tableNumber":"T4"})"), "id");
  keep("t4-line", handheld(other_, "POST", "/orders/{t4}/items", line("m-dal")), "id");

  const std::string merge = R"("input":{"sourceTableIds":["tbl-3","tbl-4"],"targetTableId":"tbl-1"})";
  const std::string both =
      "refused: T3 is open on Waiter 1's handheld; T4 is open on Waiter 2's handheld: ask them to close them, or take "
      "them over with the manager PIN";
  const auto lines_go_through = [&] {
    auto first = handheld(waiter_, "POST", "/orders/{order}/items", line("m-paneer"));
    auto second = handheld(other_, "POST", "/orders/{t4}/items", line("m-paneer"));
    return std::to_string(first.status) + " " + std::to_string(second.status);
  };

  // Refused naming both; walked away from, it took nothing.
  EXPECT_EQ(till("merge_tables", merge), both);
  EXPECT_EQ(lines_go_through(), "200 200");

  // The first taken over alone, as a till of one PIN per table would: the
  // merge meets the second's hold, and the first goes straight back.
  ASSERT_EQ(till("take_over_table", R"("tableId":"tbl-3","managerPin":"2468","act":"Merge Tables")").rfind("refused", 0),
            std::string::npos);
  EXPECT_EQ(till("merge_tables", merge), both);
  EXPECT_EQ(lines_go_through(), "200 200");

  // Both under one PIN, the merge then refused for a reason of its own: both go back.
  const std::string together = R"("tableId":"tbl-3","otherTableIds":["tbl-4"],"managerPin":"2468","act":"Merge Tables")";
  exec("UPDATE orders SET discount_amount = 5 WHERE id = '" + kept_["t4"] + "'");
  ASSERT_EQ(till("take_over_table", together).rfind("refused", 0), std::string::npos);
  EXPECT_EQ(till("merge_tables", merge),
            "refused: Cannot merge: a source table has a discount or offer applied. Remove it before merging.");
  EXPECT_EQ(lines_go_through(), "200 200");
  exec("UPDATE orders SET discount_amount = 0 WHERE id = '" + kept_["t4"] + "'");
  EXPECT_EQ(count("SELECT COUNT(*) FROM table_operations_audit WHERE operation_type = 'take_over' AND "
                  "details LIKE '%\"act\":\"Merge Tables\"%'"),
            3);

  // Both under one PIN, and the merge stands: one bill at T1, both waiters refused as the till's.
  ASSERT_EQ(till("take_over_table", together).rfind("refused", 0), std::string::npos);
  const std::string merged = till("merge_tables", merge);
  ASSERT_EQ(merged.rfind("refused", 0), std::string::npos) << merged;
  // T1's line, T3's two and T4's one, and each waiter's line of the three rounds that went through.
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + kept_["own"] + "'"), 1 + (2 + 3) + (1 + 3));
  EXPECT_EQ(text("SELECT group_concat(status, ',') FROM (SELECT status FROM orders WHERE id IN ('" + kept_["order"] +
                 "', '" + kept_["t4"] + "') ORDER BY id)"),
            "cancelled,cancelled");
  EXPECT_EQ(handheld(waiter_, "POST", "/tables/tbl-3/lock").body.find(R"("success":true)") != std::string::npos ||
                handheld(other_, "POST", "/tables/tbl-4/lock").body.find(R"("success":true)") != std::string::npos,
            false)
      << "both tables stay the till's once the merge stands";
}

// A handheld's order moves before its ticket: a waiter opens T3 and T4,
// adds lines, sends no KOT and lets each table go; the floor shows them
// taken, and the till transfers T3's order to a free table and merges T4's
// into it, as it would a seated one.
TEST_F(HeldTableTest, AHandheldsOrderWithLinesAndNoTicketIsTransferredAndMerged) {
  for (const char* table : {"T3", "T4"}) {
    const std::string key = std::string("o-") + table;
    keep(key, handheld(waiter_, "POST", "/orders", R"({"orderType":"dine_in","tableNumber":")" + std::string(table) + "\"}"),
         "id");
    for (const char* item : {"m-paneer", "m-dal"}) {
      ASSERT_EQ(handheld(waiter_, "POST", "/orders/{" + key + "}/items", line(item)).status, 200);
    }
    const std::string id = std::string("tbl-") + table[1];
    ASSERT_NE(handheld(waiter_, "DELETE", "/tables/" + id + "/lock").body.find(R"("success":true)"), std::string::npos);
    ASSERT_EQ(count("SELECT COUNT(*) FROM kots"), 0);
  }
  const std::string transferred = till("transfer_table", R"("fromTableId":"tbl-3","toTableId":"tbl-2")");
  ASSERT_EQ(transferred.rfind("refused", 0), std::string::npos) << transferred;
  EXPECT_EQ(text("SELECT status || ' ' || current_order_id FROM tables WHERE id = 'tbl-2'"), "occupied " + kept_["o-T3"]);
  EXPECT_EQ(text("SELECT table_number FROM orders WHERE id = '" + kept_["o-T3"] + "'"), "T2");

  const std::string merged = till("merge_tables", R"("input":{"sourceTableIds":["tbl-4"],"targetTableId":"tbl-2"})");
  ASSERT_EQ(merged.rfind("refused", 0), std::string::npos) << merged;
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + kept_["o-T3"] + "'"), 4);
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = '" + kept_["o-T4"] + "'"), "cancelled");
  for (const char* table : {"tbl-3", "tbl-4"}) {
    auto read = json::parse(till("get_table", R"("id":")" + std::string(table) + "\""));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->find("status")->as_string(), "available") << table;
  }
}

// A moved order stays the waiter's. The till moves a waiter's order that
// the waiter let go, from the floor and with no take-over: a transfer, a
// merge into it, a split of one of its lines. Each target is left free, so
// the waiter takes it and adds to her guests' order at once, where it was
// the till's until the bill was paid.
TEST_F(HeldTableTest, AMoveTheTillMakesWithoutATakeOverLeavesItsTargetToTheWaiter) {
  keep("order", handheld(waiter_, "POST", "/orders", R"({"orderType":"dine_in","tableNumber":"T3"})"), "id");
  keep("first", handheld(waiter_, "POST", "/orders/{order}/items", line("m-paneer")), "id");
  ASSERT_EQ(handheld(waiter_, "POST", "/orders/{order}/items", line("m-dal")).status, 200);
  ASSERT_NE(handheld(waiter_, "DELETE", "/tables/tbl-3/lock").body.find(R"("success":true)"), std::string::npos);
  keep("t4", handheld(waiter_, "POST", "/orders", R"({"orderType":"dine_in","tableNumber":"T4"})"), "id");
  ASSERT_EQ(handheld(waiter_, "POST", "/orders/{t4}/items", line("m-dal")).status, 200);
  ASSERT_NE(handheld(waiter_, "DELETE", "/tables/tbl-4/lock").body.find(R"("success":true)"), std::string::npos);

  struct Move {
    const char* what;
    std::string command, args;
    std::string target;  // the table the waiter goes on at
  };
  const std::vector<Move> moves{
      {"T3 transferred to T2", "transfer_table", R"("fromTableId":"tbl-3","toTableId":"tbl-2")", "tbl-2"},
      {"T4 merged into T2", "merge_tables", R"("input":{"sourceTableIds":["tbl-4"],"targetTableId":"tbl-2"})", "tbl-2"},
      {"a line of T2 split onto T1", "split_table",
       R"("input":{"tableId":"tbl-2","orderItemIds":["{first}"],"targetTableId":"tbl-1"})", "tbl-1"},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    const std::string moved = till(m.command, m.args);
    ASSERT_EQ(moved.rfind("refused", 0), std::string::npos) << moved;
    const std::string lock = handheld(waiter_, "POST", "/tables/" + m.target + "/lock").body;
    EXPECT_NE(lock.find(R"("success":true)"), std::string::npos) << lock;
    kept_["there"] = text("SELECT current_order_id FROM tables WHERE id = '" + m.target + "'");
    auto added = handheld(waiter_, "POST", "/orders/{there}/items", line("m-paneer"));
    EXPECT_EQ(added.status, 200) << added.body;
    ASSERT_NE(handheld(waiter_, "DELETE", "/tables/" + m.target + "/lock").body.find(R"("success":true)"),
              std::string::npos);
  }
}

// An order only at a table that is: a dine-in order named for a number no
// table of the floor has is refused by the handheld's route, the till's new
// order and the till's first KOT alike, naming the table, with no order
// stored and no lock left on that number; a table of the floor still opens.
TEST_F(HeldTableTest, ADineInOrderAtATableNotOnTheFloorIsRefusedNamingIt) {
  const std::string line_item = R"({"itemId":"m-dal","quantity":1,"idempotencyKey":"k-off-floor"})";
  struct Door {
    const char* what;
    std::string table;
    std::function<std::string()> knock;
  };
  const auto handheld_order = [&](const std::string& table) {
    auto a = handheld(waiter_, "POST", "/orders", R"({"orderType":"dine_in","tableNumber":")" + table + "\"}");
    const json::Value answer = parsed(a);
    const auto* error = a.status == 400 ? answer.find("error") : nullptr;
    return error != nullptr ? "refused: " + std::string(error->as_string()) : a.body;
  };
  const std::vector<Door> doors{
      {"the handheld's order", "T999", [&] { return handheld_order("T999"); }},
      {"the till's order", "T998",
       [&] { return till("create_order", R"("input":{"orderType":"dine_in","tableNumber":"T998"})"); }},
      {"the till's first KOT", "T997",
       [&] {
         return till("send_to_kitchen", R"("input":{"order":{"orderType":"dine_in","tableNumber":"T997"},"items":[)" +
                                            line_item + "]}");
       }},
  };
  for (const Door& d : doors) {
    SCOPED_TRACE(d.what);
    EXPECT_EQ(d.knock(), "refused: Table " + d.table + " is not on the floor: choose one of the floor's tables");
    EXPECT_FALSE(commands::table_lock_of(ctx_.services, d.table).has_value());
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items"), 0);
  const std::string opened = handheld_order("T2");
  EXPECT_EQ(opened.rfind("refused", 0), std::string::npos) << opened;
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE table_number = 'T2'"), 1);
}

// The till's payment and the waiter's table at the same instant, many
// times over (two waiters take turns, within the handhelds' rate of new
// orders): whichever comes first, the other meets it, and the money holds
// whatever the order in which they met: what is paid never exceeds the
// bill, a refused payment stores nothing, a line refused stores nothing.
TEST_F(HeldTableTest, APaymentAndTheWaitersTableAtTheSameInstantLeaveTheMoneyWhole) {
  int refused_payments = 0, refused_lines = 0, both = 0;
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    const std::string& waiter = round % 2 == 0 ? waiter_ : other_;
    const std::string name = round % 2 == 0 ? "Waiter 1" : "Waiter 2";
    const std::string table = "R" + std::to_string(round);
    exec("INSERT INTO tables (id, table_number, section, capacity, status) VALUES ('t-" + table + "', '" + table +
         "', 'Main', 4, 'available')");
    keep("order", handheld(waiter, "POST", "/orders", R"({"orderType":"dine_in","tableNumber":")" + table + "\"}"),
         "id");
    keep("sent", handheld(waiter, "POST", "/orders/{order}/items", line("m-paneer")), "id");
    ASSERT_NE(handheld(waiter, "DELETE", "/tables/t-" + table + "/lock").body.find(R"("success":true)"),
              std::string::npos);
    const double bill = real("SELECT grand_total FROM orders WHERE id = '" + kept_["order"] + "'");

    std::string payment;
    HttpAnswer added;
    std::thread cashier([&] {
      payment = till("create_payment", R"("input":{"orderId":"{order}","amount":)" + std::to_string(bill) +
                                           R"(,"paymentMethod":"cash","idempotencyKey":"race-)" + table + "\"}");
    });
    std::thread handheld_thread([&] {
      (void)handheld(waiter, "POST", "/tables/t-" + table + "/lock");
      added = handheld(waiter, "POST", "/orders/{order}/items", line("m-dal"));
    });
    cashier.join();
    handheld_thread.join();

    const bool paid = payment.rfind("refused", 0) != 0;
    if (!paid) {
      ++refused_payments;
      EXPECT_EQ(payment, "refused: " + table + " is open on " + name +
                             "'s handheld: ask them to close it, or take it over with the manager PIN");
    }
    if (added.status != 200) {
      ++refused_lines;
      EXPECT_EQ(parsed(added).find("error")->as_string(), "Cannot add items to paid order") << added.body;
    }
    if (paid && added.status == 200) ++both;
    const double total = real("SELECT grand_total FROM orders WHERE id = '" + kept_["order"] + "'");
    const double taken = real("SELECT COALESCE(SUM(amount), 0) FROM payments WHERE status = 'completed' AND "
                              "order_id = '" + kept_["order"] + "'");
    EXPECT_LE(taken, total + 0.005) << "paid " << taken << " of " << total;
    EXPECT_EQ(taken > 0, paid);
    EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + kept_["order"] + "'"),
              added.status == 200 ? 2 : 1);
    EXPECT_TRUE(paid || added.status == 200) << "one of the two always goes through";
  }
  std::cout << "[ figure   ] 16 rounds: " << refused_payments << " payments refused, " << refused_lines
            << " lines refused, " << both << " both taken (the line in before the payment was written)\n";
}

}  // namespace
}  // namespace tavolyn::testing
