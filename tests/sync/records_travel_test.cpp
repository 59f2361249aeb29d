// What every terminal writes besides an order's own lines reaches every other
// one: a client's refunds with their credit notes, its drawer's cash entries
// and shifts, and the primary's menu and settings. Three tills over real
// loopback sockets, one of them behind a link the test pulls: live while the
// links are up, through the change log after the cut, and through the full
// sync alone for a till that keeps no change log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "commands/cancellations/commands.hpp"
#include "commands/menu/commands.hpp"
#include "commands/rbac/commands.hpp"
#include "commands/settings/commands.hpp"
#include "commands/tables/commands.hpp"
#include "commands/users/commands.hpp"
#include "crypto/credentials.hpp"
#include "cut_link.hpp"
#include "relay_testing.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/full_sync/lan_client.hpp"
#include "sync/order_relay.hpp"
#include "testing/db_fixture.hpp"
#include "testing/time_zone.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::CuttableLink;
using testing::eventually;
using testing::PrimaryWeb;
using testing::scalar;
using testing::Till;

// ---- what a till does, each step failing the test on an error ----

void set_price(Till& till, const std::string& item, double price) {
  commands::UpdateMenuItemInput in;
  in.price = price;
  auto done = menu::update_menu_item_command(till.ctx(), {till.token(), item, in});
  ASSERT_TRUE(done.ok()) << done.error();
}

void set_restaurant_name(Till& till, const std::string& name) {
  models::UpdateSettingsInput in;
  in.restaurant_name = name;
  auto done = settings::update_settings_command(till.ctx(), {till.token(), in});
  ASSERT_TRUE(done.ok()) << done.error();
}

// A paid takeaway order of `quantity` sodas.
std::string paid_order(Till& till, int quantity) {
  auto order = till.open_order(R"({"orderType":"takeaway"})");
  EXPECT_TRUE(order.ok()) << (order ? "" : order.error());
  if (!order) return {};
  auto line = till.add_line(order->id, "item-1", quantity);
  EXPECT_TRUE(line.ok()) << (line ? "" : line.error());
  const double bill = scalar<double>(till.db(), "SELECT grand_total FROM orders WHERE id = '" + order->id + "'");
  auto paid = till.pay(order->id, bill, till.id() + "-pay-" + order->id);
  EXPECT_TRUE(paid.ok()) << (paid ? "" : paid.error());
  return order->id;
}

std::string refund_whole(Till& till, const std::string& order_id) {
  commands::RefundOrderInput in;
  in.reason = "Cold";
  in.manager_pin = "1234";
  auto done = cancellations::refund_order_command(till.ctx(), {till.token(), order_id, in});
  EXPECT_TRUE(done.ok()) << (done ? "" : done.error());
  return done && done->credit_note ? done->credit_note->credit_note_number : std::string();
}

std::string refund_one(Till& till, const std::string& order_id) {
  models::PartialRefundInput in;
  in.reason = "Spilt";
  in.manager_pin = "1234";
  in.items.push_back({scalar<std::string>(till.db(), "SELECT id FROM order_items WHERE order_id = '" + order_id + "'"),
                      1});
  auto done = cancellations::partial_refund_order_command(till.ctx(), {till.token(), order_id, in});
  EXPECT_TRUE(done.ok()) << (done ? "" : done.error());
  return done ? done->credit_note.credit_note_number : std::string();
}

void void_note(Till& till, const std::string& number) {
  const std::string id =
      scalar<std::string>(till.db(), "SELECT id FROM credit_notes WHERE credit_note_number = '" + number + "'");
  auto done = cancellations::void_credit_note_command(till.ctx(), {till.token(), id, "Issued in error", "1234"});
  ASSERT_TRUE(done.ok()) << done.error();
}

void cash_in(Till& till, double amount, const std::string& reason) {
  auto done = payments::add_cash_entry_command(till.ctx(), {{"cash_in", amount, reason, std::nullopt}, till.token()});
  ASSERT_TRUE(done.ok()) << done.error();
}

std::string open_shift(Till& till, double cash) {
  auto done = payments::open_shift_command(till.ctx(), {{cash}, till.token()});
  EXPECT_TRUE(done.ok()) << (done ? "" : done.error());
  return done ? done->id : std::string();
}

void close_shift(Till& till, const std::string& id, double cash) {
  auto done = payments::close_shift_command(till.ctx(), {id, {cash, std::nullopt}, till.token()});
  ASSERT_TRUE(done.ok()) << done.error();
}

// ---- what every till must hold alike ----

// One text of everything this test has the tills write outside an order's
// lines, in a fixed order.
std::string travelled(Till& till) {
  return scalar<std::string>(
      till.db(),
      "SELECT 'price ' || (SELECT printf('%.2f', price) FROM menu_items WHERE id = 'item-1') || "
      "' / name ' || (SELECT COALESCE(restaurant_name, '-') FROM settings WHERE id = 1) || "
      "' / notes ' || (SELECT COALESCE(group_concat(n, ','), '') FROM (SELECT credit_note_number || '=' || "
      "status || ':' || printf('%.2f', total_amount) || '@' || terminal_id || '+' || (SELECT COUNT(*) FROM credit_note_items i "
      "WHERE i.credit_note_id = c.id) AS n FROM credit_notes c ORDER BY credit_note_number)) || "
      "' / refunds ' || (SELECT COUNT(*) || ':' || printf('%.2f', COALESCE(SUM(amount), 0)) || ' voided ' || "
      "COALESCE(SUM(status = 'voided'), 0) FROM payment_refunds) || "
      "' / lines refunded ' || (SELECT COALESCE(SUM(refunded_qty), 0) FROM order_items) || "
      "' / cash ' || (SELECT COALESCE(group_concat(e, ','), '') FROM (SELECT reason || '=' || printf('%.2f', amount) "
      "AS e FROM cash_entries ORDER BY reason)) || "
      "' / shifts ' || (SELECT COALESCE(group_concat(s, ','), '') FROM (SELECT terminal_id || ':' || status || ':' || "
      "printf('%.2f', COALESCE(closing_cash, -1)) AS s FROM shifts ORDER BY terminal_id, start_at))");
}

std::string figures(const std::vector<Till*>& tills) {
  std::string out;
  for (Till* t : tills) out += "\n" + t->id() + ": " + travelled(*t);
  return out;
}

// Waits until every till holds one text that names each of `marks`, and
// gives it; empty when they never come to agree.
std::string agreed(const std::vector<Till*>& tills, const std::vector<std::string>& marks) {
  std::string held;
  const bool came = eventually(
      [&] {
        held = travelled(*tills.front());
        for (const auto& mark : marks) {
          if (held.find(mark) == std::string::npos) return false;
        }
        for (Till* t : tills) {
          if (travelled(*t) != held) return false;
        }
        return true;
      },
      30s);
  return came ? held : std::string();
}

// Three tills that catch up through the live links and the change log alone
// (no full sync): the client T2 reaches the primary through a link that can
// be cut, T3 directly.
class RecordsTravelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TAVOLYN_DISCOVERY", "off", 1);
    sync_port_ = testing::unused_port();
    link_ = std::make_unique<CuttableLink>(sync_port_);
    primary_ = std::make_unique<Till>("T1", db::TerminalRole::Primary, sync_port_);
    cut_off_ = std::make_unique<Till>("T2", db::TerminalRole::Client, link_->port());
    steady_ = std::make_unique<Till>("T3", db::TerminalRole::Client, sync_port_);
    TransportOptions transport = testing::loopback_transport();
    transport.client.max_backoff = 400ms;
    primary_->start();
    cut_off_->start(lan_full_sync_not_built, transport);
    steady_->start(lan_full_sync_not_built, transport);
    ASSERT_TRUE(eventually([&] { return primary_->manager().connected_client_count() == 2; }));
    ASSERT_TRUE(testing::catch_ups_done(log_, 2));
    for (Till* t : tills()) t->set_manager_pin("1234");
  }
  void TearDown() override {
    steady_.reset();
    cut_off_.reset();
    primary_.reset();
    link_.reset();
    ::unsetenv("TAVOLYN_DISCOVERY");
  }
  std::vector<Till*> tills() { return {primary_.get(), cut_off_.get(), steady_.get()}; }

  testing::LogCapture log_{{"tavolyn_lib"}};
  std::uint16_t sync_port_ = 0;
  std::unique_ptr<CuttableLink> link_;
  std::unique_ptr<Till> primary_, cut_off_, steady_;
};

TEST_F(RecordsTravelTest, RefundsCashShiftsMenuAndSettingsReachEveryTillLiveAndAfterACut) {
  // Live: the primary's price and name, a client's refund with its credit
  // note, its shift and cash entry, the other client's cash entry.
  set_price(*primary_, "item-1", 112);
  set_restaurant_name(*primary_, "Tavolyn Bistro");
  ASSERT_TRUE(eventually([&] {
    return scalar<double>(cut_off_->db(), "SELECT price FROM menu_items WHERE id = 'item-1'") == 112 &&
           scalar<double>(steady_->db(), "SELECT price FROM menu_items WHERE id = 'item-1'") == 112;
  })) << figures(tills());
  const std::string sold = paid_order(*cut_off_, 2);
  EXPECT_EQ(refund_whole(*cut_off_, sold), "CN-T2-000001");
  const std::string shift = open_shift(*cut_off_, 500);
  cash_in(*cut_off_, 200, "Float T2");
  cash_in(*steady_, 50, "Float T3");
  ASSERT_FALSE(HasFailure());
  EXPECT_NE(agreed(tills(), {"price 112.00 / name Tavolyn Bistro / notes CN-T2-000001=issued:", "@T2+1 / refunds 1:",
                             "cash Float T2=200.00,Float T3=50.00 / shifts T2:open:"}),
            "")
      << figures(tills());

  // The cut: both sides go on writing.
  link_->cut();
  ASSERT_TRUE(eventually([&] { return !cut_off_->manager().has_live_link(); }));
  ASSERT_TRUE(eventually([&] { return primary_->manager().connected_client_count() == 1; }));
  set_price(*primary_, "item-1", 95);
  set_restaurant_name(*primary_, "Tavolyn Bistro & Bar");
  const std::string second = paid_order(*cut_off_, 3);
  EXPECT_EQ(refund_one(*cut_off_, second), "CN-T2-000002");
  // The one soda refunded of the second order comes back with its void; the
  // whole refund of the first stands.
  void_note(*cut_off_, "CN-T2-000002");
  close_shift(*cut_off_, shift, 700);
  cash_in(*cut_off_, 20, "Tips T2");
  cash_in(*steady_, 30, "Tips T3");
  ASSERT_FALSE(HasFailure());
  // Away from the primary, the client still holds what it had.
  EXPECT_EQ(scalar<double>(cut_off_->db(), "SELECT price FROM menu_items WHERE id = 'item-1'"), 112);
  link_->heal();

  ASSERT_TRUE(eventually([&] { return scalar<double>(cut_off_->db(), "SELECT price FROM menu_items WHERE id = 'item-1'") == 95; }, 30s))
      << figures(tills());
  EXPECT_NE(agreed(tills(), {"price 95.00 / name Tavolyn Bistro & Bar / notes CN-T2-000001=issued:",
                             "CN-T2-000002=voided:", "/ refunds 2:", " voided 1 / lines refunded 2 /",
                             "cash Float T2=200.00,Float T3=50.00,Tips T2=20.00,Tips T3=30.00",
                             "shifts T2:closed:700.00"}),
            "")
      << figures(tills());
  for (Till* t : tills()) EXPECT_EQ(t->orders_paid_beyond_their_bill(), 0) << t->id();
}

// A client hands back the money of a sale the primary made: the primary
// takes the client's credit note and refund beside its own order, and every
// till ends with one bill, one payment and one note for it.
TEST_F(RecordsTravelTest, AClientsRefundOfThePrimarysSaleReachesEveryTill) {
  const std::string sold = paid_order(*primary_, 2);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(eventually([&] { return cut_off_->order_rows(sold) == primary_->order_rows(sold); }));
  EXPECT_EQ(refund_whole(*cut_off_, sold), "CN-T2-000001");
  ASSERT_FALSE(HasFailure());
  EXPECT_NE(agreed(tills(), {"notes CN-T2-000001=issued:", "@T2+1 / refunds 1:"}), "") << figures(tills());
  const std::vector<std::string> refunded = cut_off_->order_rows(sold);
  EXPECT_TRUE(eventually([&] {
    return primary_->order_rows(sold) == refunded && steady_->order_rows(sold) == refunded;
  })) << ::testing::PrintToString(primary_->order_rows(sold)) << "\n" << ::testing::PrintToString(refunded);
}

// The floor plan's table numbers and the roles' names, in a fixed order.
std::string floor_and_roles(Till& till) {
  return scalar<std::string>(
      till.db(),
      "SELECT (SELECT group_concat(table_number, ',') FROM (SELECT table_number FROM tables ORDER BY table_number)) "
      "|| ' / ' || (SELECT group_concat(name, ',') FROM (SELECT name FROM roles ORDER BY name))");
}

// Tables and roles are deleted outright on the primary, not switched off:
// the clients drop them too, live and after a cut, and take the new ones.
TEST_F(RecordsTravelTest, TheFloorPlanAndRolesFollowThePrimaryLiveAndAfterACut) {
  auto new_table = [&](const std::string& number) {
    auto made = tables::create_table_command(primary_->ctx(), {primary_->token(), number, "patio", 2});
    EXPECT_TRUE(made.ok()) << (made ? "" : made.error());
    return made ? made->id : std::string();
  };
  auto holds_the_primarys = [&](const std::string& present, const std::string& absent) {
    return eventually(
        [&] {
          const std::string primary = floor_and_roles(*primary_);
          if (primary.find(present) == std::string::npos ||
              (!absent.empty() && primary.find(absent) != std::string::npos)) {
            return false;
          }
          return floor_and_roles(*cut_off_) == primary && floor_and_roles(*steady_) == primary;
        },
        30s);
  };
  const std::string patio = new_table("P1");
  auto host = rbac::create_role_command(primary_->ctx(), {primary_->token(), {"Host", std::nullopt, {}}});
  ASSERT_TRUE(host.ok()) << host.error();
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(holds_the_primarys("Host", "")) << floor_and_roles(*cut_off_) << "\n" << floor_and_roles(*primary_);
  EXPECT_NE(floor_and_roles(*cut_off_).find("P1"), std::string::npos) << floor_and_roles(*cut_off_);

  link_->cut();
  ASSERT_TRUE(eventually([&] { return primary_->manager().connected_client_count() == 1; }));
  ASSERT_TRUE(tables::delete_table_command(primary_->ctx(), {primary_->token(), patio}).ok());
  ASSERT_TRUE(rbac::delete_role_command(primary_->ctx(), {primary_->token(), host->id}).ok());
  new_table("P2");
  ASSERT_FALSE(HasFailure());
  link_->heal();
  EXPECT_TRUE(holds_the_primarys("P2", "Host")) << floor_and_roles(*cut_off_) << "\n" << floor_and_roles(*primary_);
  EXPECT_EQ(floor_and_roles(*cut_off_).find("P1"), std::string::npos) << floor_and_roles(*cut_off_);
}

TEST_F(RecordsTravelTest, AClientsCopyOfTheSetUpGoesNowhere) {
  // A client's own edit of the menu stays its own: the primary's copy is
  // the one every till sells from.
  set_price(*steady_, "item-1", 67);
  // A client that sends the settings and the menu as its own rows: the
  // primary neither applies nor relays them.
  auto forged = primary_->db().run([&](db::LockedConnection& c) -> Result<std::string> {
    auto bundle = TRY(full_sync::export_named_records(*c, "T2", {"settings", "menu_items"}, true));
    if (!bundle.settings) return err("no settings");
    for (auto& m : bundle.settings->value.as_object()) {
      if (m.key == "restaurant_name") m.value = json::Value(std::string("Forged"));
    }
    return json::to_json(bundle);
  });
  ASSERT_TRUE(forged.ok()) << forged.error();
  std::vector<SyncPayload> note;
  note.emplace_back(RecordsChangedEvent{{"settings", "menu_items"}, *forged});
  cut_off_->manager().send_sync_messages(std::move(note));
  // A mark that the forged change has come and gone: the client's next rows.
  cash_in(*cut_off_, 10, "After");
  ASSERT_TRUE(eventually([&] {
    return scalar<std::int64_t>(steady_->db(), "SELECT COUNT(*) FROM cash_entries WHERE reason = 'After'") == 1 &&
           scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM cash_entries WHERE reason = 'After'") == 1;
  }));
  for (Till* t : tills()) {
    EXPECT_NE(scalar<std::string>(t->db(), "SELECT COALESCE(restaurant_name, '-') FROM settings"), "Forged") << t->id();
  }
  EXPECT_EQ(scalar<double>(primary_->db(), "SELECT price FROM menu_items WHERE id = 'item-1'"),
            scalar<double>(cut_off_->db(), "SELECT price FROM menu_items WHERE id = 'item-1'"));
  EXPECT_EQ(scalar<double>(steady_->db(), "SELECT price FROM menu_items WHERE id = 'item-1'"), 67);
}

// A till that keeps no change log and is away from the start: the primary's
// price and settings reach it, and its refunds reach the primary, through the
// full sync after it connects.
TEST(RecordsTravelFullSync, ATillAwayFromTheStartTradesPriceSettingsAndRefundsWithThePrimary) {
  ::setenv("TAVOLYN_DISCOVERY", "off", 1);
  testing::LogCapture log({"tavolyn_lib::sync::full_sync"});
  const std::uint16_t sync_port = testing::unused_port();
  auto primary = std::make_unique<Till>("T1", db::TerminalRole::Primary, sync_port);
  auto away = std::make_unique<Till>("T2", db::TerminalRole::Client, sync_port, testing::kRelayToken, nullptr, false);
  PrimaryWeb web(*primary);
  primary->start();
  away->set_manager_pin("1234");

  set_price(*primary, "item-1", 95);
  set_restaurant_name(*primary, "Tavolyn Bistro");
  const std::string whole = paid_order(*away, 1);
  const std::string part = paid_order(*away, 2);
  EXPECT_EQ(refund_whole(*away, whole), "CN-T2-000001");
  EXPECT_EQ(refund_one(*away, part), "CN-T2-000002");
  cash_in(*away, 200, "Float T2");
  ASSERT_FALSE(::testing::Test::HasFailure());
  const std::string held = travelled(*away);

  full_sync::LanSyncOptions lan;
  lan.primary_port = web.server->port();
  away->start(full_sync::lan_full_sync(lan));
  ASSERT_TRUE(eventually([&] {
    for (const auto& line : log.lines()) {
      if (line.find("Full sync pull: imported") != std::string::npos) return true;
    }
    return false;
  }, 30s));
  const std::string on_primary = travelled(*primary);
  EXPECT_NE(on_primary.find("notes CN-T2-000001="), std::string::npos) << on_primary;
  EXPECT_NE(on_primary.find("CN-T2-000002="), std::string::npos) << on_primary;
  EXPECT_NE(on_primary.find("/ refunds 2:"), std::string::npos) << on_primary;
  // Everything but the price and name the client took from the primary.
  EXPECT_EQ(on_primary.substr(on_primary.find(" / notes")), held.substr(held.find(" / notes")))
      << on_primary << "\n" << held;
  const std::string on_client = travelled(*away);
  EXPECT_EQ(on_client.substr(0, on_client.find(" / notes")), "price 95.00 / name Tavolyn Bistro") << on_client;
  away.reset();
  primary.reset();
  ::unsetenv("TAVOLYN_DISCOVERY");
}

// The seeded set-up carries the schema's stamps (UTC, no offset), which in a
// zone behind UTC read later than the local clock's text of the same moment:
// the primary's changes of it must still replace a client's copy, and a copy
// read before a later change must never take that change back.
TEST(SetUpStamps, ThePrimarysChangesOfTheSeededSetUpReplaceAClientsCopyInAZoneBehindUtc) {
  // Before either database opens and after both close: no thread of theirs
  // reads the zone while it changes.
  const tavolyn::testing::ZoneFor honolulu("HST10");
  auto primary = tavolyn::testing::open_fresh_database();
  auto client = tavolyn::testing::open_fresh_database();
  commands::CommandContext ctx{primary->db, commands::Services{}, {}};
  auto session = primary->db->run([&](db::LockedConnection& c) {
    return auth::create_session(*c, commands::Services{}, "user_default_owner", "owner", std::nullopt);
  });
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string token = session->token;

  auto change = [&](double price, const std::string& word) {
    commands::UpdateMenuItemInput item;
    item.price = price;
    auto priced = menu::update_menu_item_command(ctx, {token, "item-1", item});
    ASSERT_TRUE(priced.ok()) << priced.error();
    commands::UpdateCategoryInput category;
    category.name = word;
    auto named = menu::update_category_command(ctx, {token, "cat-1", category});
    ASSERT_TRUE(named.ok()) << named.error();
    commands::UpdateRoleInput role;
    role.description = "Runs the " + word;
    auto described = rbac::update_role_command(ctx, {token, "role_manager", role});
    ASSERT_TRUE(described.ok()) << described.error();
    commands::UpdateUserInput user;
    user.display_name = "Asha of the " + word;
    auto renamed = users::update_user_command(ctx, {token, "user-waiter-1", user, {}});
    ASSERT_TRUE(renamed.ok()) << renamed.error();
  };
  const std::vector<std::string> names{"categories", "menu_items", "roles", "users"};
  auto copy = [&] {
    auto rows = primary->db->run([&](db::LockedConnection& c) -> Result<std::string> {
      return json::to_json(TRY(full_sync::export_named_records(*c, "T1", names, true)));
    });
    EXPECT_TRUE(rows.ok()) << (rows ? "" : rows.error());
    return rows ? *rows : std::string();
  };
  auto take = [&](const std::string& rows) {
    auto taken = client->db->run([&](db::LockedConnection& c) {
      return apply_named_records(*c, RecordsChangedEvent{names, rows}, "T1", false);
    });
    EXPECT_TRUE(taken.ok()) << (taken ? "" : taken.error());
  };
  auto held = [](db::Database& db) {
    return scalar<std::string>(
        db, "SELECT (SELECT printf('%.2f', price) FROM menu_items WHERE id = 'item-1') || ' / ' || "
            "(SELECT name FROM categories WHERE id = 'cat-1') || ' / ' || "
            "(SELECT description FROM roles WHERE id = 'role_manager') || ' / ' || "
            "(SELECT display_name FROM users WHERE id = 'user-waiter-1')");
  };

  change(112, "grill");
  ASSERT_FALSE(::testing::Test::HasFailure());
  const std::string first = copy();
  change(95, "tandoor");
  ASSERT_FALSE(::testing::Test::HasFailure());
  const std::string second = copy();
  ASSERT_EQ(held(*primary->db), "95.00 / tandoor / Runs the tandoor / Asha of the tandoor");

  take(second);
  EXPECT_EQ(held(*client->db), held(*primary->db));
  take(first);
  EXPECT_EQ(held(*client->db), held(*primary->db));
}

}  // namespace
}  // namespace tavolyn::sync
