// Every command that changes an order, a line, a KOT or a payment, made
// twice within one second (once on one till, once on the next till as soon
// as it has heard of the first), over real loopback links: the second
// change wins on every terminal, and the three end holding the same rows.
//
// Each case is one row of a table: what the order needs first, the first
// change, the second, and what shows which of the two won. Arguments name
// values kept from earlier replies as {name}; {order}, {line1} and {line2}
// are the order and its two lines, {due} what is left to pay on the till
// that makes the call.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "order_acts_testing.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::ActingTills;
using testing::eventually;
using testing::scalar;

struct Step {
  std::string command;
  std::string args;
  std::vector<std::pair<std::string, std::string>> keep = {};  // name, path into the reply
};

struct Twice {
  std::string name;
  std::vector<Step> setup;   // on the first till, before the second starts
  std::vector<Step> first;   // the first change, on the first till
  std::vector<Step> second;  // the second change, on the next till
  std::string shows;         // SQL whose one text shows which change won
  bool dine_in = false;      // at table T1, which the first till holds
  bool one_till = false;     // the second change too on the first till, the one it must be made on
};

const std::string kPin = std::string(R"("managerPin":")") + testing::kActsPin + "\"";

std::string line_of(const std::string& item, const std::string& key) {
  return R"("orderId":"{order}","input":{"itemId":")" + item + R"(","quantity":1,"idempotencyKey":")" + key + "\"}";
}
Step pay(const std::string& amount, const std::string& key) {
  return {"create_payment",
          R"("input":{"orderId":"{order}","amount":)" + amount + R"(,"paymentMethod":"cash","receivedAmount":)" +
              amount + R"(,"idempotencyKey":")" + key + "\"}",
          {{"payment", "id"}}};
}
Step notes(const std::string& text) { return {"update_order", R"("id":"{order}","input":{"notes":")" + text + "\"}"}; }
Step bill_discount(int percent) {
  return {"apply_bill_discount", R"("orderId":"{order}","input":{"discountType":"percentage","discountValue":)" +
                                     std::to_string(percent) + R"(,"reasonId":"reason-1",)" + kPin + "}"};
}
Step line_discount(int percent) {
  return {"apply_item_discount", R"("orderItemId":"{line1}","input":{"discountType":"percentage","discountValue":)" +
                                     std::to_string(percent) + R"(,"reasonId":"reason-1",)" + kPin + "}"};
}
Step service_charge(int amount) {
  return {"override_order_charge", R"("orderId":"{order}","input":{"chargeType":"service","overrideAmount":)" +
                                       std::to_string(amount) + R"(,"reason":"Large party",)" + kPin + "}"};
}
Step cancel_line(const std::string& line, const std::string& quantity) {
  return {"cancel_order_item", R"("orderId":"{order}","orderItemId":"{)" + line + R"(}","input":{"reason":"Changed)" +
                                   R"( mind",)" + kPin + (quantity.empty() ? "" : ",\"cancelQty\":" + quantity) + "}"};
}
Step refund_unit(const std::string& line, const std::string& key) {
  return {"partial_refund_order",
          R"("id":"{order}","input":{"reason":"Spilt",)" + kPin + R"(,"items":[{"orderItemId":"{)" + line +
              R"(}","quantity":1}]})",
          {{key, "creditNote.id"}}};
}
const Step kKot{"create_kot", R"("input":{"orderId":"{order}"})", {{"kot", "0.id"}}};
Step kot_status(const std::string& status) {
  return {"update_kot_status", R"("id":"{kot}","input":{"status":")" + status + "\"}"};
}

const std::string kOrderSql = " FROM orders WHERE id = '{order}'";

const std::vector<Twice>& cases() {
  static const std::vector<Twice> all = {
      {"TheOrdersNotes", {}, {notes("first")}, {notes("second")}, "SELECT notes" + kOrderSql},
      {"TheGuestsName",
       {},
       {{"update_order", R"("id":"{order}","input":{"customerName":"Asha"})"}},
       {{"update_order", R"("id":"{order}","input":{"customerName":"Ravi"})"}},
       "SELECT customer_name" + kOrderSql},
      {"TheOrdersHold",
       {},
       {{"update_order", R"("id":"{order}","input":{"status":"held"})"}},
       {{"update_order", R"("id":"{order}","input":{"status":"active"})"}},
       "SELECT status" + kOrderSql},
      {"ALineAdded",
       {},
       {{"add_order_item", line_of("item-7", "first-add")}},
       {{"add_order_item", line_of("item-4", "second-add")}},
       "SELECT COUNT(*) || ' lines, ' || printf('%.2f', grand_total)" + kOrderSql},
      {"UnitsOfALineCancelled",
       {},
       {cancel_line("line1", "1")},
       {cancel_line("line2", "")},
       "SELECT group_concat(quantity) || ' / ' || (SELECT printf('%.2f', grand_total)" + kOrderSql +
           ") FROM order_items WHERE order_id = '{order}'"},
      {"TheLastLineCancelled",
       {},
       {cancel_line("line1", "")},
       {cancel_line("line2", "")},
       "SELECT status || ' ' || COALESCE(cancel_reason, '-')" + kOrderSql},
      {"TheBillsDiscount",
       {},
       {bill_discount(10)},
       {bill_discount(20)},
       "SELECT printf('%.2f %.2f', discount_amount, grand_total)" + kOrderSql},
      {"TheBillsDiscountTakenOff",
       {},
       {bill_discount(10)},
       {{"remove_bill_discount", R"("orderId":"{order}")"}},
       "SELECT printf('%.2f %.2f', COALESCE(discount_amount, 0), grand_total)" + kOrderSql},
      {"ALinesDiscount",
       {},
       {line_discount(10)},
       {line_discount(20)},
       "SELECT printf('%.2f %.2f', discount_amount, total_price) FROM order_items WHERE id = '{line1}'"},
      {"ALinesDiscountTakenOff",
       {},
       {line_discount(10)},
       {{"remove_item_discount", R"("orderItemId":"{line1}")"}},
       "SELECT printf('%.2f %.2f', COALESCE(discount_amount, 0), total_price) FROM order_items WHERE id = '{line1}'"},
      {"ALineMadeFreeAndCharged",
       {},
       {{"comp_item", R"("orderItemId":"{line1}","input":{"reason":"Birthday",)" + kPin + "}"}},
       {{"uncomp_item", R"("orderItemId":"{line1}")"}},
       "SELECT COALESCE(is_comp, 0) || ' ' || printf('%.2f', total_price) FROM order_items WHERE id = '{line1}'"},
      {"TheServiceCharge",
       {},
       {service_charge(50)},
       {service_charge(80)},
       "SELECT printf('%.2f %.2f', service_charge_override, grand_total)" + kOrderSql},
      {"TheServiceChargeSetBack",
       {},
       {service_charge(50)},
       {{"reset_order_charge", R"("orderId":"{order}","chargeType":"service")"}},
       "SELECT COALESCE(printf('%.2f', service_charge_override), '-') || ' ' || printf('%.2f', grand_total)" +
           kOrderSql},
      {"ACouponAndItsRemoval",
       {},
       {{"apply_coupon", R"("orderId":"{order}","input":{"couponCode":"TENOFF","customerPhone":"9876543210"})"}},
       {{"remove_coupon", R"("orderId":"{order}")"}},
       "SELECT COALESCE(coupon_code, '-') || ' ' || printf('%.2f', grand_total)" + kOrderSql},
      {"AnOfferAndItsRemoval",
       {},
       {{"apply_offer", R"("orderId":"{order}","offerId":"offer-15")"}},
       {{"remove_offer", R"("orderId":"{order}")"}},
       "SELECT COALESCE(offer_id, '-') || ' ' || printf('%.2f', grand_total)" + kOrderSql},
      {"AKotSent",
       {},
       {kKot},
       {{"add_order_item", line_of("item-7", "after-kot")}, {"create_kot", R"("input":{"orderId":"{order}"})"}},
       "SELECT COUNT(*) || ' kots' FROM kots WHERE order_id = '{order}'"},
      {"AKotsStatus", {kKot}, {kot_status("acknowledged")}, {kot_status("preparing")},
       "SELECT status FROM kots WHERE id = '{kot}'"},
      {"AKotsPriority",
       {kKot},
       {{"update_kot_priority", R"("id":"{kot}","input":{"priority":"rush"})"}},
       {{"update_kot_priority", R"("id":"{kot}","input":{"priority":"normal"})"}},
       "SELECT priority FROM kots WHERE id = '{kot}'"},
      {"AKotPrinted",
       {kKot},
       {{"update_kot_priority", R"("id":"{kot}","input":{"priority":"rush"})"}},
       {{"mark_kot_printed", R"("id":"{kot}")"}},
       "SELECT priority || ' ' || printed FROM kots WHERE id = '{kot}'"},
      {"AKotsLinesDone",
       {{"create_kot", R"("input":{"orderId":"{order}"})", {{"kot", "0.id"}, {"kl1", "0.items.0.id"}, {"kl2", "0.items.1.id"}}},
        kot_status("preparing")},
       {{"update_kot_item_status", R"("kotId":"{kot}","itemId":"{kl1}","input":{"status":"completed"})"}},
       {{"update_kot_item_status", R"("kotId":"{kot}","itemId":"{kl2}","input":{"status":"completed"})"}},
       "SELECT group_concat(status) FROM (SELECT status FROM kot_items WHERE kot_id = '{kot}' ORDER BY id)"},
      {"AKotPickedUp",
       {kKot, kot_status("preparing")},
       {kot_status("ready")},
       {{"pickup_kot_from_terminal", R"("kotId":"{kot}")"}},
       "SELECT status FROM kots WHERE id = '{kot}'"},
      {"TheLastKotCancelled",
       {kKot},
       {notes("no onions")},
       {{"cancel_kot", R"("id":"{kot}","input":{"reason":"Wrong table"})"}},
       "SELECT status || ' ' || COALESCE(cancel_reason, '-')" + kOrderSql},
      {"APaymentInTwoParts", {}, {pay("100", "{order}-first")}, {pay("{due}", "{order}-second")},
       "SELECT status || ' ' || (SELECT COUNT(*) FROM payments WHERE order_id = '{order}' AND status = 'completed')" +
           kOrderSql},
      {"APaymentTakenBack",
       {},
       {pay("100", "{order}-back")},
       {{"cancel_payment", R"("id":"{payment}","reason":"Wrong card")"}},
       "SELECT (SELECT status FROM payments WHERE id = '{payment}') || ' ' || status" + kOrderSql},
      {"UnitsRefunded",
       {pay("{due}", "{order}-paid")},
       {refund_unit("line1", "note1")},
       {refund_unit("line2", "note2")},
       "SELECT group_concat(COALESCE(refunded_qty, 0)) FROM (SELECT refunded_qty FROM order_items WHERE order_id = "
       "'{order}' ORDER BY id = '{line2}')"},
      // A note is voided where its refund was paid out.
      {"ANoteVoided",
       {pay("{due}", "{order}-paid"), refund_unit("line1", "note1")},
       {refund_unit("line2", "note2")},
       {{"void_credit_note", R"("id":"{note2}","reason":"Wrong line",)" + kPin}},
       "SELECT group_concat(status) FROM (SELECT status FROM credit_notes WHERE original_order_id = '{order}' "
       "ORDER BY id = '{note2}')",
       false,
       true},
      {"TheWholeBillRefunded",
       {},
       {pay("{due}", "{order}-paid")},
       {{"refund_order", R"("id":"{order}","input":{"reason":"Guest left",)" + kPin + "}"}},
       "SELECT status || ' ' || (SELECT COUNT(*) FROM payment_refunds WHERE order_id = '{order}')" + kOrderSql},
      {"TheOrderCancelled",
       {},
       {notes("window seat")},
       {{"cancel_order", R"("id":"{order}","input":{"reason":"Guest left",)" + kPin + "}"}},
       "SELECT status || ' ' || COALESCE(cancel_reason, '-')" + kOrderSql},
      {"TheOrderPickedUp",
       {pay("{due}", "{order}-paid")},
       {notes("at the door")},
       {{"mark_order_picked_up", R"("orderId":"{order}")"}},
       "SELECT status || ' ' || (picked_up_at IS NOT NULL)" + kOrderSql},
      // The till that seated the table holds it.
      {"TheTableMoved",
       {{"update_table_status", R"("id":"tbl-1","input":{"status":"occupied","currentOrderId":"{order}"})"}},
       {{"transfer_table", R"("fromTableId":"tbl-1","toTableId":"tbl-2")"}},
       {{"transfer_table", R"("fromTableId":"tbl-2","toTableId":"tbl-3")"}},
       "SELECT table_number" + kOrderSql,
       true,
       true},
  };
  return all;
}

class OrderChangesRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(r_.linked());
    // The restaurant's coupon, offer and tables.
    ASSERT_TRUE(r_.set_up_everywhere(
        "INSERT INTO coupons (id, code, discount_type, discount_value, valid_from, is_active) "
        "VALUES ('coupon-10', 'TENOFF', 'percentage', 10, '2020-01-01', 1);"
        "INSERT INTO offers (id, name, offer_type, valid_from, is_active, auto_apply) VALUES "
        "('offer-15', 'Fifteen off', 'volume', '2020-01-01', 1, 0);"
        "INSERT INTO offer_rewards (id, offer_id, reward_type, discount_type, discount_value) VALUES "
        "('offer-15-reward', 'offer-15', 'discount_order', 'percentage', 15);"
        "INSERT OR IGNORE INTO tables (id, table_number, section, capacity, status) VALUES "
        "('tbl-1', 'T1', 'main', 4, 'available'), ('tbl-2', 'T2', 'main', 4, 'available'), "
        "('tbl-3', 'T3', 'main', 6, 'available')"));
  }

  // `step` on till `n`, its arguments' names filled; its reply's values
  // kept. False when it failed (and the test with it).
  bool run(std::size_t n, const Step& step) {
    vars_["due"] = json::to_json(scalar<double>(
        r_.till(n).db(), "SELECT grand_total - (SELECT COALESCE(SUM(amount), 0) FROM payments WHERE order_id = '" +
                             vars_["order"] + "' AND status = 'completed') FROM orders WHERE id = '" + vars_["order"] +
                             "'"));
    auto reply = r_.call(n, step.command, commands::testing::fill_names(step.args, vars_));
    EXPECT_TRUE(reply.ok) << r_.till(n).id() << " " << step.command << ": " << reply.json;
    const bool kept = commands::testing::keep_values(reply.json, step.keep, vars_);
    EXPECT_TRUE(kept);
    return reply.ok && kept;
  }
  bool run_all(std::size_t n, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      if (!run(n, step)) return false;
    }
    return true;
  }
  std::string shows(std::size_t n, const Twice& c) {
    return scalar<std::string>(r_.till(n).db(), commands::testing::fill_names(c.shows, vars_), "<none>");
  }

  // One row: its order opened on till `a`, the first change there, the
  // second on till `b`.
  void walk(const Twice& c, std::size_t a, std::size_t b) {
    vars_.clear();
    auto opened = r_.call(a, "create_order", c.dine_in ? R"("input":{"orderType":"dine_in","tableNumber":"T1"})"
                                                       : R"("input":{"orderType":"takeaway"})");
    ASSERT_TRUE(opened.ok) << opened.json;
    ASSERT_TRUE(commands::testing::keep_values(opened.json, {{"order", "id"}}, vars_));
    const bool ready =
        run(a, {"add_order_item",
                R"("orderId":"{order}","input":{"itemId":"item-1","quantity":2,"idempotencyKey":"{order}-1"})",
                {{"line1", "id"}}}) &&
        run(a, {"add_order_item",
                R"("orderId":"{order}","input":{"itemId":"item-4","quantity":1,"idempotencyKey":"{order}-2"})",
                {{"line2", "id"}}}) &&
        run_all(a, c.setup);
    if (!ready) return;
    const std::string order = vars_["order"];

    ASSERT_TRUE(eventually([&] { return r_.heard(a) && r_.alike(order, a); })) << r_.rows_text(order);

    testing::at_the_start_of_a_second();
    if (!run_all(a, c.first)) return;
    const std::string after_first = shows(a, c);
    ASSERT_TRUE(eventually([&] { return r_.heard(a); }));
    if (!run_all(b, c.second)) return;
    const std::string after_second = shows(b, c);
    EXPECT_NE(after_second, after_first) << "the second change shows nothing of its own";

    ASSERT_TRUE(eventually([&] { return r_.heard(b); }));
    EXPECT_TRUE(eventually([&] { return r_.alike(order, b); }, 1s)) << r_.rows_text(order);
    for (std::size_t n = 0; n < 3; ++n) EXPECT_EQ(shows(n, c), after_second) << r_.till(n).id();
  }

  ActingTills r_;
  std::map<std::string, std::string> vars_;
};

TEST_F(OrderChangesRoad, TheSecondOfTwoChangesWithinASecondWinsOnEveryTerminal) {
  std::size_t row = 0;
  for (const Twice& c : cases()) {
    SCOPED_TRACE(c.name);
    // The tables stay with the till that holds them: the primary.
    const std::size_t a = c.dine_in ? 0 : row++ % 3;
    walk(c, a, c.one_till ? a : (a + 1) % 3);
  }
}

}  // namespace
}  // namespace tavolyn::sync
