// A merge made apart settles: three terminals as the programs a restaurant
// runs, on this machine's loopback, the terrace's link to the primary (its
// sync link and its web traffic) through links the test pulls like a cable.
// While the terrace is cut it takes two tables seated on the primary over
// with the manager PIN and merges them, and a waiter on the primary adds two
// naans, sent to the kitchen, to the order merged away, before the merge or
// after it. At the heal every till holds both orders
// alike: the merge stands, the naans and their ticket on the merged bill,
// billed from its lines, the merged-away order cancelled with nothing on it,
// and the primary refused nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cuttable_link.hpp"
#include "program_terminals.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::ProgramTerminal;
using tavolyn::testing::eventually;

std::string this_release() { return TAVOLYN_THIS_RELEASE_PROGRAM; }

std::string quoted(const std::string& id) { return "'" + id + "'"; }

// Every row of the two orders and their tables that every till must hold
// alike, one text per row.
std::vector<std::string> held(const ProgramTerminal& till, const std::string& a, const std::string& b) {
  const std::string ids = "(" + quoted(a) + ", " + quoted(b) + ")";
  const std::string queries[] = {
      "SELECT 'order|' || id || '|' || status || '|' || printf('%.2f|%.2f|%.2f', subtotal, tax_amount, grand_total) "
      "|| '|' || COALESCE(cancel_reason, '-') || '|' || COALESCE(updated_at, '-') FROM orders WHERE id IN " + ids +
          " ORDER BY id",
      "SELECT 'line|' || id || '|' || order_id || '|' || item_id || '|' || quantity || '|' || "
      "printf('%.2f', total_price) || '|' || COALESCE(status, '-') FROM order_items WHERE order_id IN " + ids +
          " ORDER BY id",
      "SELECT 'kot|' || id || '|' || order_id || '|' || status FROM kots WHERE order_id IN " + ids + " ORDER BY id",
      "SELECT 'kot_line|' || ki.id || '|' || ki.order_item_id || '|' || ki.quantity FROM kot_items ki JOIN kots k ON "
      "k.id = ki.kot_id WHERE k.order_id IN " + ids + " ORDER BY ki.id",
      "SELECT 'tax|' || order_id || '|' || component_code || '|' || printf('%.2f|%.2f', taxable_amount, tax_amount) "
      "FROM order_tax_breakdown WHERE order_id IN " + ids + " ORDER BY order_id, component_code",
      "SELECT 'table|' || table_number || '|' || status || '|' || COALESCE(current_order_id, '-') FROM tables WHERE "
      "current_order_id IN " + ids + " ORDER BY table_number"};
  std::vector<std::string> out;
  for (const auto& sql : queries) {
    for (auto& row : till.rows(sql)) out.push_back(std::move(row));
  }
  return out;
}

std::string id_of(const json::Value& answer) {
  const json::Value* id = answer.find("id");
  return id != nullptr && id->is_string() ? id->as_string() : std::string();
}

// A dine-in order seated at `table` (its id and number) with `units` of
// `item`, sent to the kitchen: its id.
std::string seated(ProgramTerminal& till, const std::string& table, const std::string& number,
                   const std::string& item, int units) {
  const std::string order = id_of(till.call(
      "create_order",
      {{"input", json::Object{{"orderType", json::Value("dine_in")}, {"tableNumber", json::Value(number)}}}}));
  if (order.empty()) return {};
  till.call("add_order_item", {{"orderId", json::Value(order)},
                               {"input", json::Object{{"itemId", json::Value(item)},
                                                      {"quantity", json::Value(std::int64_t{units})},
                                                      {"idempotencyKey", json::Value(order + "-first")}}}});
  till.call("create_kot", {{"input", json::Object{{"orderId", json::Value(order)}}}});
  till.call("update_table_status",
            {{"id", json::Value(table)},
             {"input", json::Object{{"status", json::Value("occupied")}, {"currentOrderId", json::Value(order)}}}});
  return order;
}

TEST(ApartMergeRoad, AMergeOnACutTillWhileThePrimaryAddsToItsSourceEndsAlikeOnEveryTill) {
  tavolyn::testing::TempDir folder;
  const std::uint16_t web_port = tavolyn::testing::unused_port();
  const std::uint16_t sync_port = tavolyn::testing::unused_port();
  testing::CuttableLink terrace_sync(sync_port);
  testing::CuttableLink terrace_web(web_port);
  ProgramTerminal primary("primary", folder.path(), web_port);
  ProgramTerminal bar("bar", folder.path(), web_port);
  ProgramTerminal terrace("terrace", folder.path(), terrace_web.port());
  primary.start(this_release());
  primary.set_up_primary(sync_port);
  bar.start(this_release());
  ASSERT_FALSE(bar.join(sync_port, "Bar").empty());
  terrace.start(this_release());
  ASSERT_FALSE(terrace.join(terrace_sync.port(), "Terrace").empty());
  ProgramTerminal* tills[] = {&primary, &bar, &terrace};
  const auto linked = [&](int clients) {
    return eventually([&] {
      return json::to_json(primary.call("get_connected_client_count")) == std::to_string(clients);
    });
  };
  ASSERT_TRUE(linked(2));

  struct Case {
    const char* name;
    bool naans_first;  // the naans before the merge, else after it
    const char* away_table;
    const char* away_number;
    const char* into_table;
    const char* into_number;
  };
  for (const Case& c : {Case{"naans added before the merge", true, "tbl-1", "T1", "tbl-2", "T2"},
                        Case{"naans added after the merge", false, "tbl-3", "T3", "tbl-4", "T4"}}) {
    SCOPED_TRACE(c.name);
    // Seated at the primary, as a handheld seats them there.
    const std::string away = seated(primary, c.away_table, c.away_number, "item-4", 2);
    const std::string into = seated(primary, c.into_table, c.into_number, "item-1", 1);
    ASSERT_FALSE(away.empty() || into.empty());
    const auto alike = [&] {
      const auto rows = held(primary, away, into);
      for (const auto* t : tills) {
        if (held(*t, away, into) != rows) return false;
      }
      return true;
    };
    ASSERT_TRUE(eventually(alike, 60s)) << ::testing::PrintToString(held(primary, away, into));

    terrace_sync.cut();
    terrace_web.cut();
    ASSERT_TRUE(linked(1));
    ASSERT_TRUE(eventually([&] { return json::to_json(terrace.call("is_client_connected")) == "false"; }));
    const auto naans = [&] {
      primary.call("add_order_item", {{"orderId", json::Value(away)},
                                      {"input", json::Object{{"itemId", json::Value("item-23")},
                                                             {"quantity", json::Value(std::int64_t{2})},
                                                             {"idempotencyKey", json::Value(away + "-naans")}}}});
      primary.call("create_kot", {{"input", json::Object{{"orderId", json::Value(away)}}}});
    };
    const auto merge = [&] {
      // The tables are open on the primary: taken over for the merge with the manager PIN.
      terrace.call("take_over_table", {{"tableId", json::Value(c.away_table)},
                                       {"managerPin", json::Value(testing::kProgramManagerPin)},
                                       {"otherTableIds", json::Array{json::Value(c.into_table)}},
                                       {"act", json::Value("merge")}});
      terrace.call("merge_tables", {{"input", json::Object{{"sourceTableIds", json::Array{json::Value(c.away_table)}},
                                                           {"targetTableId", json::Value(c.into_table)}}}});
    };
    // One after the other: the second is stamped later.
    if (c.naans_first) {
      naans();
      merge();
    } else {
      merge();
      naans();
    }
    const std::uintmax_t mark = primary.log_size();
    terrace_sync.heal();
    terrace_web.heal();
    ASSERT_TRUE(linked(2));

    EXPECT_TRUE(eventually(alike, 60s)) << "primary " << ::testing::PrintToString(held(primary, away, into))
                                        << "\nterrace " << ::testing::PrintToString(held(terrace, away, into))
                                        << "\nbar " << ::testing::PrintToString(held(bar, away, into)) << "\n"
                                        << ::testing::PrintToString(primary.log_lines("Refused", mark));
    for (const auto* t : tills) {
      SCOPED_TRACE(t->name());
      EXPECT_EQ(t->text("SELECT o.status || '|' || (SELECT COUNT(*) FROM order_items i WHERE i.order_id = o.id) || "
                        "'|' || (SELECT COUNT(*) FROM kots k WHERE k.order_id = o.id) FROM orders o WHERE o.id = " +
                        quoted(away)),
                "cancelled|0|0");
      // The merged bill holds the dal, the paneer and the naans, their three
      // tickets beside them, and is the bill of its lines.
      EXPECT_EQ(t->text("SELECT status || '|' || group_concat(item_id || 'x' || quantity, ',') FROM (SELECT o.status, "
                        "i.item_id, i.quantity FROM orders o JOIN order_items i ON i.order_id = o.id WHERE o.id = " +
                        quoted(into) + " ORDER BY i.item_id)"),
                "active|item-1x1,item-23x2,item-4x2");
      EXPECT_EQ(t->text("SELECT COUNT(*) FROM kots WHERE order_id = " + quoted(into)), "3");
      EXPECT_EQ(t->text("SELECT ABS(o.subtotal - (SELECT SUM(i.total_price) FROM order_items i WHERE i.order_id = "
                        "o.id)) < 0.005 FROM orders o WHERE o.id = " + quoted(into)),
                "1");
    }
    EXPECT_EQ(primary.log_lines("Refused", mark), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace tavolyn::sync
