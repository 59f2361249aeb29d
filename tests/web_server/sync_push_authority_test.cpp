// What a push with the right token may still not do, over a real loopback
// socket: the primary T1 holds its own paid order, orders of T2 and T3, its
// users, role grants and settings; T2 pushes copies of all of it, each copy
// bent one hostile way.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "db/sqlite.hpp"
#include "json/json.hpp"
#include "sync/full_sync/bundle.hpp"
#include "sync/table_export.hpp"
#include "testing/db_fixture.hpp"
#include "testing/log_capture.hpp"
#include "hostile_push.hpp"
#include "web_fixture.hpp"

namespace tavolyn::testing {
namespace {

// The fixture gives this one value to the server and sends it in each push's Bearer header, so a
// push gets past the token check and what the tests see comes from the rules behind it.
constexpr const char* kToken = "9d1e4c7b2a5f8e0d3c6b9a2f5e8d1c4b7a0f3e6d9c2b5a8f1e4d7c0b3a6f9e2d";
// Half an hour before the 11:00 stamp used at the end of TheSendersOwnOrdersStillLand, which
// leaves room for a second push of the same order that is newer again.
constexpr const char* kLater = "2025-03-14T10:30:00+05:30";

// An order's newer copy in another status.
void moved(models::Order& order, const std::string& status) {
  order.status = status;
  // The stamp moves along with the status, so the copy claims to be newer than the exported one
  // and a case turns on the status change rather than on the order's age.
  order.updated_at = kLater;
}

// Seeds the primary's database, exports it as T2 would hold it and keeps that bundle in mirror_. A
// test copies the bundle, bends the copy, sends it with push() and compares digest() from before
// and after, or queries the rows that should have landed.
class SyncPushAuthorityTest : public WebServerTest {
 protected:
  void SetUp() override {
    // The base runs first; the token, the rows and the export below are put on top of what it sets
    // up.
    WebServerTest::SetUp();
    state_->sync_token = kToken;
    // T2 gets two orders on purpose: an active one that may still move forward, and a completed
    // one that a case tries to move back. The orders of T1 and T3 are the ones T2 has no say over.
    order("o-t1", "T1", "paid");
    order("o-t2", "T2", "active");
    order("o-t2-done", "T2", "completed");
    order("o-t3", "T3", "paid");
    exec("INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
         "('p-t1', 'o-t1', 263, 'cash', 'completed', '2025-03-14T09:05:00+05:30')");
    // Puts the stored users well before the 2025-03-14 stamps of the bent copies. A changed role
    // that does not land is then not explained by the pushed copy being the older one.
    exec("UPDATE users SET updated_at = '2025-03-01 00:00:00'");
    // Exported only after all the seeding, so that the bundle holds each row the tests later look
    // up by id.
    auto exported = export_for(db(), "T2", now_);
    ASSERT_TRUE(exported.ok()) << exported.error();
    mirror_ = std::move(*exported);
    // The settings case dereferences this optional, and an export without role grants would leave
    // that part of the bundle untested. A fatal failure in SetUp keeps the test body from running.
    ASSERT_TRUE(mirror_.settings.has_value());
    ASSERT_FALSE(mirror_.role_permissions.empty());
  }

  // Besides the order itself, the tests count on this statement leaving a line "li-" + id and tax
  // rows "tc-" + id and "ts-" + id, and look them up by those ids.
  void order(const std::string& id, const std::string& terminal, const std::string& status) {
    exec(terminal_order_sql(id, terminal, status));
  }

  // The tables a push could reach, as text; of the users, what gives rights
  // (a profile's other fields are the sender's to update).
  std::string digest() {
    return with_conn([](db::Connection& c) {
      // In SQL, NULL joined with || makes the whole text NULL, and group_concat skips NULLs.
      // Without COALESCE a user with no PIN would drop out of the digest, and a change to that
      // user would go unseen.
      std::string all =
          c.query_one<std::string>("SELECT group_concat(id || ' ' || role || ' ' || COALESCE(role_id, '-') || ' ' || "
                                   "COALESCE(is_active, '-') || ' ' || COALESCE(must_change_password, '-') || ' ' || "
                                   "password_hash || ' ' || COALESCE(pin, '-'), '; ') FROM users")
              .value_or("unreadable users");
      for (const char* t : {"roles", "role_permissions_v2", "orders", "order_items", "payments", "kots", "kot_items",
                            "settings", "order_tax_breakdown", "credit_notes"}) {
        // A table that cannot be read puts its error text in the digest and the loop goes on, so a
        // table that becomes unreadable during a push still shows as a difference.
        auto rows = sync::export_table_as_json(c, t);
        all += "\n" + std::string(t) + ": ";
        if (!rows) {
          all += rows.error();
          continue;
        }
        // In a fixed order: a row written again as it was may take another place.
        std::vector<std::string> texts;
        // Each row becomes one JSON text, so a change in any exported column changes the digest.
        for (const auto& row : *rows) {
          std::string text;
          json::write_value(text, row);
          texts.push_back(std::move(text));
        }
        std::sort(texts.begin(), texts.end());
        for (const auto& text : texts) all += text + "\n";
      }
      return all;
    });
  }

  // Sends the bundle as real JSON over the socket, so the reader's checks run too. The content
  // type is needed: a text/plain push is answered with 415.
  HttpAnswer push(const sync::full_sync::FullSyncBundle& bundle) {
    return request("POST", "/api/sync/push", sync::full_sync::serialize_full_sync_bundle(bundle),
                   {{"authorization", std::string("Bearer ") + kToken}, {"content-type", "application/json"}});
  }

  // Falls back to the raw body, so that an answer of another shape fails the comparison with
  // readable text instead of dereferencing an empty result.
  std::string message_of(const HttpAnswer& answer) {
    auto reply = sync::full_sync::read_push_response(answer.body);
    return reply.ok() ? reply->message : "not a push response: " + answer.body;
  }

  // The unbent export. Tests work on copies, so a case starts from the same bundle whatever the
  // case before it did.
  sync::full_sync::FullSyncBundle mirror_;
};

using Bend = std::function<void(sync::full_sync::FullSyncBundle&)>;

// The cases share one database, which works because each must leave it unchanged. Each bend breaks
// one rule, and the exact message shows which one answered: 250.005 is 25000.5 paise, for example,
// and a refundedQty of 3 exceeds the 2 sold on the line.
TEST_F(SyncPushAuthorityTest, ABundleWithARecordNoCommandCouldWriteIsRefusedWholeAndChangesNothing) {
  struct Case {
    const char* name;
    Bend bend;
    std::string message;
  } cases[] = {
      {"a total beyond any amount",
       [](auto& b) { by_id(b.orders, "o-t2").grand_total = 1e308; },
       "Refused order o-t2: grandTotal is beyond 10000000.00 either way"},
      {"a payment of minus almost everything",
       [](auto& b) {
         // Taken by value, so that p-t1 itself stays in the bundle as it was and the bad amount
         // sits on a new payment of T2's own order.
         auto p = by_id(b.payments, "p-t1");
         p.id = "p-t2";
         p.order_id = "o-t2";
         p.amount = -1e308;
         b.payments.push_back(p);
       },
       "Refused payment p-t2: amount is beyond 10000000.00 either way"},
      {"a fraction of a paisa",
       [](auto& b) { by_id(b.orders, "o-t2").subtotal = 250.005; },
       "Refused order o-t2: subtotal is not whole paise"},
      {"a negative quantity",
       [](auto& b) { by_id(b.order_items, "li-o-t2").quantity = -5; },
       "Refused order_item li-o-t2: quantity -5 is not above 0"},
      {"more refunded than sold",
       [](auto& b) { by_id(b.order_items, "li-o-t2").refunded_qty = 3; },
       "Refused order_item li-o-t2: refundedQty 3 is outside 0..2"},
      {"a status no order has",
       [](auto& b) { moved(by_id(b.orders, "o-t2"), "pending"); },
       "Refused order o-t2: status \"pending\" is not an order status"},
      {"a status no payment has",
       [](auto& b) { by_id(b.payments, "p-t1").status = "refunded-ish"; },
       "Refused payment p-t1: status \"refunded-ish\" is not a payment status"},
      {"the sender's completed order made active again",
       [](auto& b) { moved(by_id(b.orders, "o-t2-done"), "active"); },
       "Refused order o-t2-done: status cannot go back from completed to active"},
      {"a push that claims to come from the primary itself",
       [](auto& b) {
         // The bundle also cancels o-t1, yet the expected message names the terminal: the claimed
         // sender is refused before the order's change is reported.
         b.terminal_id = "T1";
         moved(by_id(b.orders, "o-t1"), "cancelled");
       },
       "Refused terminal T1: a push never comes from this terminal itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = digest();
    auto bundle = mirror_;
    // A valid new record ahead of the bad one: nothing lands before the refusal.
    auto fresh = by_id(bundle.orders, "o-t2");
    fresh.id = "o-t2-new";
    fresh.order_number = "N-o-t2-new";
    // Renamed and inserted before the bend runs. The bends find records by id, so "o-t2" must
    // still mean the original, and a reference taken before the insert could dangle once the
    // vector moves its storage.
    bundle.orders.insert(bundle.orders.begin(), fresh);
    c.bend(bundle);
    auto answer = push(bundle);
    EXPECT_EQ(answer.status, 400) << answer.body;
    EXPECT_EQ(message_of(answer), c.message);
    // The digest covers orders, so o-t2-new would show here if it had been written before the bad
    // record was found.
    EXPECT_EQ(digest(), before);
  }
}

// Unlike the refusals above, these pushes are answered 200 and the changes are passed over. The
// bent values are themselves valid, so it is who sends them that decides. The cases run one after
// another on the same database, each with its own digest from before.
TEST_F(SyncPushAuthorityTest, WhatOnlyThePrimaryOrAnotherTerminalMayChangeIsLeftAsItIs) {
  struct Case {
    const char* name;
    Bend bend;
  } cases[] = {
      {"nothing bent: the primary's own data comes back", [](auto&) {}},
      {"waiter1 made an owner",
       [](auto& b) {
         auto& u = by_id(b.users, kWaiterId);
         u.role = "owner";
         u.role_id = "role_owner";
         u.updated_at = "2025-03-14 10:00:00";
       }},
      {"the owner deactivated and sent to change the password",
       [](auto& b) {
         // Both flags are part of the digest's user text, so either one landing would show.
         auto& u = by_id(b.users, kOwnerId);
         u.is_active = false;
         u.must_change_password = true;
         u.updated_at = "2025-03-14 10:00:00";
       }},
      {"the waiter role given every permission",
       [this](auto& b) {
         // Read from the primary's own table, so that the pushed grants name permissions that
         // exist there.
         auto ids = with_conn([](db::Connection& c) {
           auto stmt = c.prepare("SELECT id FROM permissions");
           std::vector<std::string> out;
           while (stmt.ok() && stmt->step().value_or(false)) out.push_back(*stmt->row().get<std::string>(0));
           return out;
         });
         // The reading loop also stops on an error, and a short list would leave the bundle hardly
         // bent and the case proving little. ASSERT returns from this lambda only: the test is
         // marked failed, but the push below still runs.
         ASSERT_GT(ids.size(), 20u);
         for (const auto& id : ids) b.role_permissions.push_back({"role_waiter", id, "2025-03-14 10:00:00"});
       }},
      {"the restaurant renamed and its backups sent elsewhere",
       [](auto& b) {
         auto& settings = b.settings->value;
         *settings.find("restaurant_name") = "Taken Over";
         // Checked before it is written through: find gives a null pointer for an absent key, and
         // the case means something only if the folder setting travelled in the export.
         auto* folder = settings.find("backup_folder_path");
         ASSERT_NE(folder, nullptr);
         *folder = "/tmp/elsewhere";
       }},
      {"the primary's paid order cancelled, and its cash payment with it",
       [](auto& b) {
         auto& o = by_id(b.orders, "o-t1");
         moved(o, "cancelled");
         o.cancel_reason = "pushed";
         // The line is cancelled along with its order, so the bundle is a complete cancellation,
         // while p-t1 is sent as it was.
         by_id(b.order_items, "li-o-t1").status = "cancelled";
       }},
      {"a payment added to the primary's order",
       [](auto& b) {
         auto p = by_id(b.payments, "p-t1");
         p.id = "p-extra";
         // A whole amount within the 10000000.00 limit, so the payment is not refused for its
         // value and the push gets its 200.
         p.amount = 5000;
         b.payments.push_back(p);
       }},
      {"a third terminal's order repriced",
       [](auto& b) {
         auto& o = by_id(b.orders, "o-t3");
         o.grand_total = 1;
         o.updated_at = kLater;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = digest();
    auto bundle = mirror_;
    c.bend(bundle);
    auto answer = push(bundle);
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(digest(), before);
  }
  // Looks at the payment by itself after all the cases, since cancelling an order could have taken
  // its payment along even though the pushed copy of p-t1 was unchanged.
  EXPECT_EQ(count("SELECT COUNT(*) FROM payments WHERE id = 'p-t1' AND status = 'completed'"), 1);
}

// The counterpart of the test above, which a server that dropped every push would also pass.
TEST_F(SyncPushAuthorityTest, TheSendersOwnOrdersStillLand) {
  auto bundle = mirror_;
  auto& paid = by_id(bundle.orders, "o-t2");
  paid.status = "paid";
  paid.updated_at = kLater;
  // Copied after the two changes, so the new order is paid as well. The push_back below may move
  // the vector's storage, which ends the life of the reference paid; it is not used after that.
  auto fresh = paid;
  fresh.id = "o-t2-new";
  fresh.order_number = "N-o-t2-new";
  bundle.orders.push_back(fresh);
  auto line = by_id(bundle.order_items, "li-o-t2");
  line.id = "li-o-t2-new";
  line.order_id = "o-t2-new";
  bundle.order_items.push_back(line);
  // Builds ids such as "tc-o-t2" to copy from and "tc-o-t2-new" for the copy, so the new order
  // brings both of its tax rows.
  for (const char* code : {"tc-", "ts-"}) {
    auto tax = by_id(bundle.order_tax_breakdowns, std::string(code) + "o-t2");
    tax.id = std::string(code) + "o-t2-new";
    tax.order_id = "o-t2-new";
    bundle.order_tax_breakdowns.push_back(tax);
  }
  // Each paid by the sender's till.
  for (const char* order : {"o-t2", "o-t2-new"}) {
    auto payment = by_id(bundle.payments, "p-t1");
    payment.id = std::string("p-") + order;
    payment.order_id = order;
    // SetUp stores p-t1 without naming a terminal, so the copy has to name T2 itself.
    payment.terminal_id = "T2";
    bundle.payments.push_back(payment);
  }

  auto answer = push(bundle);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(message_of(answer), "Import successful");
  // SQLite writes a REAL joined into text with its decimal point, hence 263.0 and not 263.
  EXPECT_EQ(text("SELECT status || ' ' || grand_total FROM orders WHERE id = 'o-t2'"), "paid 263.0");
  EXPECT_EQ(text("SELECT terminal_id || ' ' || status FROM orders WHERE id = 'o-t2-new'"), "T2 paid");
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = 'o-t2-new' AND quantity = 2"), 1);
  // The primary's p-t1 and the two pushed payments, 789 in all: neither was dropped and none was
  // counted twice.
  EXPECT_EQ(real("SELECT SUM(amount) FROM payments WHERE status = 'completed'"), 263.0 + 263.0 + 263.0);
  // A later push of the same own order moving forward lands too.
  auto done = bundle;
  by_id(done.orders, "o-t2").status = "completed";
  // Later than kLater, so this copy is newer than the one the first push stored.
  by_id(done.orders, "o-t2").updated_at = "2025-03-14T11:00:00+05:30";
  ASSERT_EQ(push(done).status, 200);
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 'o-t2'"), "completed");
}

TEST_F(SyncPushAuthorityTest, ANewUserComesWithoutCredentialsAndWithoutMoreThanAPlainRole) {
  auto bundle = mirror_;
  // A copy and not a reference, because add() grows bundle.users and could leave a reference into
  // it dangling.
  auto base = by_id(bundle.users, kWaiterId);
  auto add = [&](const std::string& id, const std::string& role, std::optional<std::string> role_id) {
    auto u = base;
    u.id = id;
    u.username = id;
    u.role = role;
    u.role_id = std::move(role_id);
    // A hash and a PIN picked by the sender. If either were stored, the sender could log in on the
    // primary as the new user.
    u.password_hash = "$2b$04$known.hash.of.the.pushers.choice.xxxxxxxxxxxxxxxxxxxx";
    u.pin = "1234";
    bundle.users.push_back(u);
  };
  // Owner, manager and the unknown role each come out as an inactive waiter. Only the cashier
  // keeps its role and stays active, with the role id replaced by role_cashier.
  add("u-new-owner", "owner", "role_owner");
  add("u-new-manager", "manager", "role_manager");
  add("u-new-cashier", "cashier", "role_owner");  // a role id that is not its role's
  add("u-new-unknown", "superuser", std::nullopt);

  auto answer = push(bundle);
  ASSERT_EQ(answer.status, 200) << answer.body;
  // The two spaces before each "-" in the expected text enclose the empty password hash, and "-"
  // stands for a NULL PIN. The inner ORDER BY puts the cashier first, although it was added third.
  EXPECT_EQ(text("SELECT group_concat(id || ' ' || role || ' ' || COALESCE(role_id, '-') || ' ' || is_active || ' ' || "
                 "password_hash || ' ' || COALESCE(pin, '-'), '; ') FROM (SELECT * FROM users WHERE id LIKE 'u-new-%' "
                 "ORDER BY id)"),
            "u-new-cashier cashier role_cashier 1  -; u-new-manager waiter role_waiter 0  -; "
            "u-new-owner waiter role_waiter 0  -; u-new-unknown waiter role_waiter 0  -");
}

// T9 pushes credit notes of the primary's series on its own order, rows as
// the primary's, and counts beyond its stored lines; all of it answers 200,
// none of it lands, and the primary's next refund still gets CN-000001.
TEST_F(SyncPushAuthorityTest, APushTakesNoOtherTerminalsNumbersOrRowsAndThePrimaryStillRefunds) {
  // Stored before both the export and the digest, so that T9's order is in the bundle and also
  // counts as part of the state that must not change.
  exec(t9_order_sql());
  auto exported = export_for(db(), "T9", now_);
  ASSERT_TRUE(exported.ok()) << exported.error();
  auto bundle = std::move(*exported);
  const std::string before = digest();

  claim_other_terminals_numbers(bundle);

  auto answer = push(bundle);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(message_of(answer), "Import successful");
  // T9's own new order lands; nothing else of the push changed a row.
  EXPECT_EQ(text("SELECT terminal_id || ' ' || order_number FROM orders WHERE id = 'o-t9-new'"), "T9 T9-002");
  // Takes away the one addition that is allowed, child rows before their order, so that the digest
  // can be compared whole.
  exec("DELETE FROM order_items WHERE order_id = 'o-t9-new'; DELETE FROM order_tax_breakdown WHERE order_id = "
       "'o-t9-new'; DELETE FROM orders WHERE id = 'o-t9-new'");
  EXPECT_EQ(digest(), before);

  auto refunded = refund_with_manager_pin(ctx_, db(), owner_, "o-t1");
  ASSERT_TRUE(refunded.ok()) << refunded.error();
  ASSERT_TRUE(refunded->credit_note.has_value());
  // A pushed note that had been stored, or had moved the series on, would give this refund a later
  // number.
  EXPECT_EQ(refunded->credit_note->credit_note_number, "CN-000001");
}

// What a push leaves out goes with all that hangs on it: an order claimed
// in another terminal's series with its line, add-on, tax row, ticket,
// ticket line, ticket cancellation and payment; a new add-on and tax row
// on the third terminal's stored sale; and an add-on, tax row and payment
// of an order that is neither pushed nor held here. None of it is stored,
// none of it is logged as failing, and the sender's own sale lands.
TEST_F(SyncPushAuthorityTest, WhatAPushLeavesOutGoesWithItsChildrenAndNothingIsLoggedAsFailed) {
  auto bundle = mirror_;
  // Figures that agree with each other: 2 at 125 make 250, and 5 percent of that is 12.5, which
  // tax_of splits into two rows of 6.25. No row is then left out for its sums.
  const auto line_of = [](const std::string& id, const std::string& order) {
    models::OrderItem l;
    l.id = id;
    l.order_id = order;
    l.item_id = "item-1";
    l.item_name = "Dal";
    l.quantity = 2;
    l.unit_price = 125;
    l.tax_rate = 5;
    l.total_price = 250;
    l.status = "served";
    l.created_at = kLater;
    return l;
  };
  const auto addon_of = [](const std::string& id, const std::string& line) {
    models::SyncOrderItemAddon a;
    a.id = id;
    a.order_item_id = line;
    a.addon_id = "addon-1";
    a.addon_name = "Extra Cheese";
    a.price = 50;
    a.created_at = kLater;
    return a;
  };
  const auto tax_of = [](const std::string& id, const std::string& order, const char* code = "CGST") {
    models::OrderTaxBreakdown t;
    t.id = id;
    t.order_id = order;
    t.component_code = t.component_name = code;
    t.rate = 2.5;
    t.taxable_amount = 250;
    t.tax_amount = 6.25;
    return t;
  };
  const auto paid_by_t2 = [](const std::string& id, const std::string& order) {
    models::Payment p;
    p.id = id;
    p.order_id = order;
    p.amount = 263;
    p.payment_method = "cash";
    p.status = "completed";
    p.terminal_id = "T2";
    p.created_at = kLater;
    return p;
  };
  // Claimed in T3's series.
  auto claimed = by_id(bundle.orders, "o-t2");
  claimed.id = "o-claimed";
  // Only the number is foreign: the copy is still T2's order, but "T3-777" belongs to the third
  // terminal's series.
  claimed.order_number = "T3-777";
  bundle.orders.push_back(claimed);
  bundle.order_items.push_back(line_of("li-claimed", "o-claimed"));
  bundle.order_item_addons.push_back(addon_of("ad-claimed", "li-claimed"));
  bundle.order_tax_breakdowns.push_back(tax_of("tx-claimed", "o-claimed"));
  models::SyncKot kot;
  kot.id = "k-claimed";
  kot.order_id = "o-claimed";
  // The ticket's number and terminal are T2's own, so nothing but its order gives a reason to
  // leave it out.
  kot.kot_number = "K-T2-777";
  kot.station = "kitchen";
  kot.status = "cancelled";
  kot.priority = "normal";
  kot.terminal_id = "T2";
  kot.created_at = kLater;
  bundle.kots.push_back(kot);
  models::SyncKotItem ticket_line;
  ticket_line.id = "kl-claimed";
  ticket_line.kot_id = "k-claimed";
  // Tied to the claimed order twice, through the ticket and through the order line, both of which
  // are left out.
  ticket_line.order_item_id = "li-claimed";
  ticket_line.item_name = "Dal";
  ticket_line.quantity = 2;
  ticket_line.status = "pending";
  ticket_line.created_at = kLater;
  bundle.kot_items.push_back(ticket_line);
  models::SyncKotCancellation kot_cancelled;
  kot_cancelled.id = "kc-claimed";
  kot_cancelled.kot_id = "k-claimed";
  kot_cancelled.order_id = "o-claimed";
  kot_cancelled.reason = "Cold";
  kot_cancelled.auth_level = "none";
  kot_cancelled.terminal_id = "T2";
  kot_cancelled.created_at = kLater;
  bundle.kot_cancellations.push_back(kot_cancelled);
  bundle.payments.push_back(paid_by_t2("p-claimed", "o-claimed"));
  // On the third terminal's stored sale.
  bundle.order_item_addons.push_back(addon_of("ad-t3", "li-o-t3"));
  bundle.order_tax_breakdowns.push_back(tax_of("tx-t3", "o-t3"));
  // Of an order neither pushed nor held here.
  bundle.order_item_addons.push_back(addon_of("ad-gone", "li-gone"));
  bundle.order_tax_breakdowns.push_back(tax_of("tx-gone", "o-gone"));
  // No order o-gone and no line li-gone exist in the bundle or in the seeded rows, so these three
  // have no parent to hang on.
  bundle.payments.push_back(paid_by_t2("p-gone", "o-gone"));
  // The sender's own new sale, with its line and tax rows.
  auto own = by_id(bundle.orders, "o-t2");
  // Copied from o-t2, which is still active in the mirror, so this sale is unpaid and comes
  // without a payment.
  own.id = "o-t2-fresh";
  own.order_number = "T2-900";
  bundle.orders.push_back(own);
  bundle.order_items.push_back(line_of("li-fresh", "o-t2-fresh"));
  bundle.order_tax_breakdowns.push_back(tax_of("tx-fresh", "o-t2-fresh"));
  bundle.order_tax_breakdowns.push_back(tax_of("tx-fresh-s", "o-t2-fresh", "SGST"));

  // Set up before the push so that it catches the push's lines. Children that were tried and
  // failed could give the same answer and the same counts as children left out, and the log tells
  // the two apart.
  LogCapture log({"tavolyn_lib::sync::full_sync", "tavolyn_lib::web_server::sync_routes"});
  auto answer = push(bundle);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(message_of(answer), "Import successful");
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("Failed to import"), std::string::npos) << line;
  // Asked row by row, because the digest does not cover order_item_addons or kot_cancellations.
  for (const auto& [table, id] : std::vector<std::pair<std::string, std::string>>{
           {"orders", "o-claimed"},           {"order_items", "li-claimed"},  {"order_item_addons", "ad-claimed"},
           {"order_tax_breakdown", "tx-claimed"}, {"kots", "k-claimed"},       {"kot_items", "kl-claimed"},
           {"kot_cancellations", "kc-claimed"}, {"payments", "p-claimed"},      {"order_item_addons", "ad-t3"},
           {"order_tax_breakdown", "tx-t3"},   {"order_item_addons", "ad-gone"}, {"order_tax_breakdown", "tx-gone"},
           {"payments", "p-gone"}}) {
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + table + " WHERE id = '" + id + "'"), 0) << table << " " << id;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE id = 'li-fresh' AND order_id = 'o-t2-fresh'"), 1);
  // The CGST and the SGST row, 6.25 each, are both there.
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_tax_breakdown WHERE order_id = 'o-t2-fresh'"), 2);
}

}  // namespace
}  // namespace tavolyn::testing
