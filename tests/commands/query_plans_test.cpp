// The plans of what the commands read, on a real database: no list, report
// or write command may read the whole of a table that grows with the
// restaurant's sales, since a year of service turns each such read into tens
// of milliseconds on every call. Every statement that a call runs is
// recorded and planned, so a query added later is checked as well.
//
// A step may name values kept from earlier replies as {name}.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "cancellations/cancellations_fixture.hpp"
#include "command_steps.hpp"
#include "commands/devices/device_store.hpp"
#include "commands/kots/handheld_reads.hpp"
#include "commands/kots/kots.hpp"
#include "records/kots/kot_store.hpp"
#include "records/table_state.hpp"
#include "sync/full_sync/import.hpp"
#include "sync/order_relay.hpp"
#include "commands/orders/handheld_reads.hpp"
#include "commands/tables/handheld_reads.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "commands/platform_orders/event_processor.hpp"
#include "commands/platform_orders/processor.hpp"
#include "crypto/secrets.hpp"
#include "db/terminal.hpp"
#include "keys/keys.hpp"
#include "testing/loopback_http_server.hpp"
#include "testing/no_keychain.hpp"
#include "testing/query_plans.hpp"

namespace tavolyn::testing {
namespace {

// A platform that takes every notice.
class AcceptingPlatform final : public models::AggregatorPlatform {
 public:
  models::Platform platform() const override { return models::Platform::Zomato; }
  bool is_enabled() const override { return true; }
  Done accept_order(std::string_view) override { return {}; }
  Done accept_order_with_prep_time(std::string_view, std::uint32_t) override { return {}; }
  Done reject_order(std::string_view, std::string_view) override { return {}; }
  Done mark_order_ready(std::string_view) override { return {}; }
  Done mark_order_picked(std::string_view) override { return {}; }
  Done set_outlet_status(models::OutletStatus) override { return {}; }
  Result<models::OutletStatus, models::AggregatorError> get_outlet_status() override {
    return models::OutletStatus::Open;
  }
  Done update_item_stock(std::string_view, bool) override { return {}; }
  Result<bool, models::AggregatorError> health_check() override { return true; }
};

struct Step {
  std::string command;
  std::string args;                                           // the arguments object's inside, after the token
  std::vector<std::pair<std::string, std::string>> keep = {};  // name, path into the reply ("0.items.0.id")
  // Why this call may read a growing table whole (what it answers needs
  // every row, or no index reaches its rows); empty for every other call.
  std::string reads_all_because = {};
  // A list of orders whose rows must come from an index in the list's order:
  // sorted, it would read every qualifying order of the year for one page.
  bool ordered_by_index = false;
  // A growing table that this call may reach only row by row, by key, from a
  // smaller set that leads the plan: a read of one of its other indexes,
  // even a partial one and ending at the LIMIT, would pass every row of it
  // that the call does not show.
  std::string by_key_only = {};
  // A read the till polls: each table named reached only by key or through
  // the indexes made for the call, whatever the statistics say.
  std::map<std::string, std::vector<std::string>> through = {};
};

// The planner's statistics that the program itself gathers (db/statistics.hpp)
// on a year of a busy restaurant's orders imported from its primary: only
// the tables past their threshold have any, and their figures are the
// estimates of ANALYZE under its analysis limit. The plans are checked
// without statistics (a file before its first gathering) and with these.
constexpr const char* kYearStatistics =
    "INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES "
    "('kot_items', 'idx_kot_items_kot', '248160 3'),"
    "('kot_items', 'idx_kot_items_order_item_unique', '280665 1'),"
    "('kot_items', 'sqlite_autoindex_kot_items_1', '262080 1'),"
    "('kots', 'idx_kots_business_date', '76110 251'),"
    "('kots', 'idx_kots_captain_created', '96512 1001 1'),"
    "('kots', 'idx_kots_captain_day', '69360 1001 251'),"
    "('kots', 'idx_kots_captain_id', '111724 1001'),"
    "('kots', 'idx_kots_completed_at', '111724 1001'),"
    "('kots', 'idx_kots_metrics', '95865 1001 1001 1'),"
    "('kots', 'idx_kots_order', '75762 1'),"
    "('kots', 'idx_kots_status', '66220 1001'),"
    "('kots', 'idx_kots_status_created_at', '89100 1001 1'),"
    "('kots', 'sqlite_autoindex_kots_1', '83276 1'),"
    "('order_items', 'idx_order_items_item', '331100 1001'),"
    "('order_items', 'idx_order_items_order', '262080 3'),"
    "('order_items', 'idx_order_items_sold', '283400 3 1 1 1 1 1 1 1'),"
    "('order_items', 'sqlite_autoindex_order_items_1', '280665 1'),"
    "('order_tax_breakdown', 'idx_otb_order', '188240 2'),"
    "('order_tax_breakdown', 'sqlite_autoindex_order_tax_breakdown_1', '171976 1'),"
    "('order_tax_breakdown', 'sqlite_autoindex_order_tax_breakdown_2', '171976 2 1'),"
    "('orders', 'idx_orders_awaiting_pickup', '62560 1001 1 1'),"
    "('orders', 'idx_orders_business_date', '76110 251'),"
    "('orders', 'idx_orders_created', '89880 1'),"
    "('orders', 'idx_orders_created_by_date', '96512 1001 1'),"
    "('orders', 'idx_orders_created_instant', '89870 1 1'),"
    "('orders', 'idx_orders_customer', '111724 1001'),"
    "('orders', 'idx_orders_date_status', '93840 1001 1'),"
    "('orders', 'idx_orders_drawer_by_date', '87032 251 251 251 91 91 1'),"
    "('orders', 'idx_orders_order_number_daily', '85408 251 1'),"
    "('orders', 'idx_orders_pending_cod', '98040 1001 1001 1001'),"
    "('orders', 'idx_orders_sales_by_date', '91902 251 251 91 91 91 91 91 91 91 91 91 91 91 91 91 1'),"
    "('orders', 'idx_orders_shift', '111724 1001'),"
    "('orders', 'idx_orders_source', '99580 1001'),"
    "('orders', 'idx_orders_status', '94736 1001'),"
    "('orders', 'idx_orders_status_created_instant', '92939 1001 1 1'),"
    "('orders', 'idx_orders_table_by_date', '97920 1001 41 41'),"
    "('orders', 'sqlite_autoindex_orders_1', '75762 1'),"
    "('payments', 'idx_payments_created_instant', '93120 1'),"
    "('payments', 'idx_payments_drawer_cash', '94770 1 1 1 1 1 1 1 1'),"
    "('payments', 'idx_payments_order', '75762 1'),"
    "('payments', 'idx_payments_order_taken', '88128 1 1 1 1'),"
    "('payments', 'idx_payments_status_order', '87630 1001 1'),"
    "('payments', 'sqlite_autoindex_payments_1', '83276 1')";

enum class Statistics : std::uint8_t { none, a_years };

// The orders fixture with the manager PIN "1234", customer credit allowed,
// and every statement of the shared connection recorded; with a year's
// statistics when the parameter asks for them.
class QueryPlansTest : public CancellationsTest, public ::testing::WithParamInterface<Statistics> {
 protected:
  void SetUp() override {
    CancellationsTest::SetUp();
    if (GetParam() == Statistics::a_years) {
      // An ANALYZE of an empty table makes the statistics table and no row.
      exec("ANALYZE order_offers");
      exec(kYearStatistics);
      exec("ANALYZE sqlite_schema");
      ASSERT_EQ(with_conn([](db::Connection& c) {
                  return c.query_one<std::int64_t>("SELECT COUNT(DISTINCT tbl) FROM sqlite_stat1").value_or(0);
                }),
                6);
    }
    exec("UPDATE settings SET credit_enabled = 1");
    vars_["owner"] = kOwnerId;
    vars_["today"] = now_text().substr(0, 10);
    runtime_ = std::make_unique<commands::CommandRuntime>(io_, ctx_, 2);
    auto conn = db().lock();
    ASSERT_TRUE(conn.ok());
    recorder_ = std::make_unique<StatementRecorder>(**conn);
  }
  void TearDown() override {
    runtime_.reset();
    recorder_.reset();
  }

  std::string fill(std::string text) const { return commands::testing::fill_names(std::move(text), vars_); }

  // Calls each step (each must succeed, so that it runs its main path) and
  // checks the plan of every statement it ran.
  void run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.command + " " + fill(step.args));
      (void)recorder_->take();
      auto reply = commands::testing::call_with_token(*runtime_, owner_, step.command, fill(step.args));
      ASSERT_TRUE(reply.ok) << reply.json;
      ASSERT_TRUE(commands::testing::keep_values(reply.json, step.keep, vars_));
      auto ran = recorder_->take();
      EXPECT_FALSE(ran.empty()) << "ran no statement";
      if (!step.reads_all_because.empty()) continue;
      auto conn = db().lock();
      ASSERT_TRUE(conn.ok());
      for (const auto& sql : ran) {
        auto reads = whole_table_reads(**conn, sql);
        EXPECT_TRUE(reads.empty()) << ::testing::PrintToString(reads) << "\nin: " << short_sql(sql) << "\nplan:\n"
                                   << plan_text(**conn, sql);
        if (step.ordered_by_index && sql.find(" FROM orders") != std::string::npos) {
          EXPECT_FALSE(sorts_for_order_by(**conn, sql)) << short_sql(sql) << "\nplan:\n" << plan_text(**conn, sql);
        }
        for (const auto& [table, indexes] : step.through) {
          auto elsewhere = reads_not_through(**conn, sql, table, indexes);
          EXPECT_TRUE(elsewhere.empty()) << table << " not through " << ::testing::PrintToString(indexes) << ": "
                                         << ::testing::PrintToString(elsewhere) << "\nin: " << short_sql(sql)
                                         << "\nplan:\n" << plan_text(**conn, sql);
        }
        if (!step.by_key_only.empty()) {
          auto scans = reads_not_by_key(**conn, sql, step.by_key_only);
          EXPECT_TRUE(scans.empty()) << ::testing::PrintToString(scans) << "\nin: " << short_sql(sql) << "\nplan:\n"
                                     << plan_text(**conn, sql);
        }
      }
    }
  }

  // Books a platform order as its webhook does (no command books one) and
  // checks the plan of every statement it ran; the POS order's id, or the
  // refusal's display text.
  Result<std::string> book_platform_order(const std::string& order_json) {
    auto order = json::from_json<commands::IncomingAggregatorOrder>(order_json);
    if (!order) return err("unreadable order: " + order.error());
    (void)recorder_->take();
    auto conn = db().lock();
    if (!conn.ok()) return err("no connection");
    auto booked = platform_orders::process_aggregator_order(**conn, ctx_.services, *order);
    for (const auto& sql : recorder_->take()) {
      EXPECT_TRUE(whole_table_reads(**conn, sql).empty()) << short_sql(sql) << "\nplan:\n" << plan_text(**conn, sql);
    }
    if (!booked) return err(models::error_text(booked.error()));
    return booked->order.id;
  }

  std::map<std::string, std::string> vars_;
  boost::asio::io_context io_;
  std::unique_ptr<commands::CommandRuntime> runtime_;
  std::unique_ptr<StatementRecorder> recorder_;
};

// An order through the kitchen and the till, then every list of orders,
// lines, KOTs and payments that the screens open.
TEST_P(QueryPlansTest, OrdersKitchenAndTill) {
  run({
      {"create_order", R"("input":{"orderType":"dine_in","tableNumber":"T1","customerName":"Asha"})",
       {{"order", "id"}}},
      {"add_order_item", R"("orderId":"{order}","input":{"itemId":"m-paneer","quantity":2,"idempotencyKey":"k1"})",
       {{"line", "id"}}},
      {"add_order_item", R"("orderId":"{order}","input":{"itemId":"m-dal","quantity":1,"idempotencyKey":"k2"})",
       {{"line2", "id"}}},
      {"create_kot", R"("input":{"orderId":"{order}","orderItemIds":["{line}"]})", {{"kot", "0.id"}}},
      {"update_kot_status", R"("id":"{kot}","input":{"status":"preparing"})"},
      {"get_order", R"("id":"{order}")", {{"total", "grandTotal"}}},
      {"get_order_items", R"("orderId":"{order}")"},
      {"list_orders", "", {}, {}, true},
      {"list_orders", R"("status":"active","limit":20)", {}, {}, true},
      {"get_item_kot_status", R"("orderItemId":"{line}")"},
      {"get_open_order_count", ""},
      {"get_kot_status_history", R"("kotId":"{kot}")"},
      {"get_kds_metrics", ""},
      {"get_kds_metrics", R"("station":"kitchen")"},
      {"preview_kot", R"("kotId":"{kot}")"},
      {"preview_bill", R"("orderId":"{order}")"},
      {"get_tables", ""},
      {"get_table", R"("id":"tbl-1")"},
      {"create_payment",
       R"("input":{"orderId":"{order}","amount":{total},"paymentMethod":"cash","idempotencyKey":"p1","skipKotCheck":true})",
       {{"payment", "id"}}},
      {"get_payments", R"("orderId":"{order}")"},
      {"get_payment_summary", R"("orderId":"{order}")"},
      {"list_pending_cod_orders", ""},
      {"list_aging_cod_orders", ""},
      {"list_needs_repayment_orders", ""},
      // The orders awaiting collection oldest first, each order by its key:
      // never a read of the uncollected orders, which hold every takeaway
      // paid at the counter that never went to the kitchen, nor a Bloom
      // filter over every order (the waiting table has no statistics
      // beside a year's orders). Their order comes from the waiting table's
      // index; what is sorted at the end is the page already taken.
      {"list_ready_for_pickup_orders", "", {}, {}, false, "orders"},
  });
}

// What the till reads again and again while its screens are shown: the
// floor (its grid, its counts, the free tables, a table opened), the
// kitchen's board and the till's panel of tickets, the pickup list, the
// lists of orders and customers and the notice of the bills paid beyond
// their total, each through the index made for it, with open orders at the
// tables and tickets in the kitchen.
TEST_P(QueryPlansTest, TheReadsTheTillPollsGoThroughTheirIndexes) {
  const std::map<std::string, std::vector<std::string>> floor = {{"orders", {"idx_orders_opened_at_table"}},
                                                                  {"payments", {"idx_payments_status_order"}}};
  const std::map<std::string, std::vector<std::string>> board = {
      {"kots", {"idx_kots_status_created_at"}},
      {"kot_items", {"idx_kot_items_kot"}},
      {"aggregator_orders", {"idx_aggregator_orders_order"}}};
  std::map<std::string, std::vector<std::string>> station_board = board;
  station_board["kots"] = {"idx_kots_metrics"};
  const std::map<std::string, std::vector<std::string>> by_status = {
      {"orders", {"idx_orders_status_created_instant"}}};
  const std::map<std::string, std::vector<std::string>> by_status_paid = {
      {"orders", {"idx_orders_status_created_instant"}}, {"payments", {"idx_payments_order_taken"}}};
  std::vector<Step> steps = {
      {"create_order", R"("input":{"orderType":"dine_in","tableNumber":"T1"})", {{"seated", "id"}}},
      {"add_order_item", R"("orderId":"{seated}","input":{"itemId":"m-paneer","quantity":1,"idempotencyKey":"s1"})"},
      {"create_kot", R"("input":{"orderId":"{seated}"})", {{"kot", "0.id"}}},
      {"create_order", R"("input":{"orderType":"dine_in","tableNumber":"T2"})", {{"opened", "id"}}},
      {"get_tables", "", {}, {}, false, {}, floor},
      {"get_tables", R"("status":"available")", {}, {}, false, {}, floor},
      {"get_tables", R"("section":"main","status":"occupied")", {}, {}, false, {}, floor},
      {"get_table", R"("id":"tbl-2")", {}, {}, false, {}, floor},
      {"get_sections", "", {}, {}, false, {}, floor},
      {"get_board_kots", "", {}, {}, false, {}, board},
      {"get_board_kots", R"("station":"kitchen")", {}, {}, false, {}, station_board},
      {"get_kots", R"("status":"pending")", {}, {}, false, {}, board},
      {"get_kots", R"("status":"ready")", {}, {}, false, {}, board},
      {"list_ready_for_pickup_orders", "", {}, {}, false, "orders"},
      {"list_orders", R"("status":"held","limit":50)", {}, {}, false, {}, by_status},
      {"list_needs_repayment_orders", "", {}, {}, false, {}, by_status_paid},
      {"list_pending_cod_orders", "", {}, {}, false, {}, by_status},
      {"get_open_order_count", "", {}, {}, false, {}, by_status},
      {"get_aggregator_orders", R"("limit":50)", {}, {}, false, {},
       {{"orders", {"idx_orders_drawer_by_date"}}, {"aggregator_orders", {"idx_aggregator_orders_order"}}}},
      {"get_aggregator_order_alerts", "", {}, {}, false, {},
       {{"aggregator_orders", {"idx_aggregator_orders_order", "idx_aggregator_orders_platform"}},
        {"kot_items", {"idx_kot_items_order_item_unique"}}}},
      // The bills paid beyond their total: each order by its key from the
      // set the database keeps of them, its payments by the order's.
      {"get_overpaid_orders", "", {}, {}, false, "orders",
       {{"payments", {"idx_payments_order", "idx_payments_status_order", "idx_payments_order_taken"}}}},
  };
  const std::pair<const char*, const char*> sorts[] = {{"name", "idx_customers_listed_by_name"},
                                                       {"createdAt", "idx_customers_listed_by_created"},
                                                       {"totalSpent", "idx_customers_listed_by_spent"},
                                                       {"totalOrders", "idx_customers_listed_by_orders"},
                                                       {"lastOrderAt", "idx_customers_listed_by_last_order"}};
  for (const auto& [key, index] : sorts) {
    for (const char* order : {"asc", "desc"}) {
      steps.push_back({"list_customers_paginated",
                       std::string(R"("input":{"limit":50,"offset":0,"sortBy":")") + key + R"(","sortOrder":")" +
                           order + R"("})",
                       {}, {}, false, {}, {{"customers", {index, "idx_customers_active"}}}});
    }
  }
  run(steps);
}

// What every start and the end of every import run on the floor and the
// open bills, and the copy of an order taken in as another till's change:
// the tables of closed orders freed, the open orders' tables pointed at
// them, the open bills billed again. The tables of a restaurant never hold
// enough rows for statistics of their own: led from the orders under the
// orders' statistics, the planner walked every order of the year to find
// the few that tables run (tens of milliseconds on every change a till
// heard). The orders come by key from the tables, or through the indexes of
// the open orders.
TEST_P(QueryPlansTest, WhatEveryStartAndEveryChangeHeardMendReadsTheOrdersFromTheTables) {
  run({
      {"create_order", R"("input":{"orderType":"dine_in","tableNumber":"T1"})", {{"seated", "id"}}},
      {"add_order_item", R"("orderId":"{seated}","input":{"itemId":"m-paneer","quantity":1,"idempotencyKey":"m1"})"},
      {"create_order", R"("input":{"orderType":"dine_in","tableNumber":"T2"})", {{"closed", "id"}}},
      {"add_order_item", R"("orderId":"{closed}","input":{"itemId":"m-dal","quantity":1,"idempotencyKey":"m2"})"},
      {"get_order", R"("id":"{closed}")", {{"total", "grandTotal"}}},
      {"create_payment",
       R"("input":{"orderId":"{closed}","amount":{total},"paymentMethod":"cash","idempotencyKey":"mp","skipKotCheck":true})"},
  });
  // The paid order's table taken again, as a till of an earlier release left it.
  exec(fill("UPDATE tables SET status = 'occupied', current_order_id = '{closed}' WHERE table_number = 'T2'"));
  const std::vector<std::string> open_orders = {"idx_orders_opened_at_table", "idx_orders_status",
                                                "idx_orders_status_created_instant"};
  // A table taken with no order, which a merge left so: the orders seated
  // there, found by the table's number (a rare state, and few rows).
  std::vector<std::string> merged_away = open_orders;
  merged_away.push_back("idx_orders_table_by_date");
  const auto now = std::chrono::system_clock::now();
  struct Mend {
    const char* name;
    std::function<bool(db::Connection&)> call;  // true when it succeeded
  };
  const std::vector<Mend> mends = {
      {"free_tables_of_closed_orders",
       [&](db::Connection& c) {
         auto freed = commands::table_state::free_tables_of_closed_orders(c, now_text());
         return freed.ok() && freed->size() == 1;
       }},
      {"mend_tables_of_open_orders", [](db::Connection& c) { return sync::full_sync::mend_tables_of_open_orders(c).ok(); }},
      {"mend_open_bills", [&](db::Connection& c) { return sync::full_sync::mend_open_bills(c, now).ok(); }},
      {"mend_points_off_their_ledgers",
       [](db::Connection& c) { return sync::full_sync::mend_points_off_their_ledgers(c).ok(); }},
      {"an order's copy taken in as another till's change",
       [&](db::Connection& c) {
         const std::string till = db::get_terminal_id_or_default(c);
         auto copy = sync::read_order_records(c, till, vars_["seated"]);
         return copy.ok() && sync::apply_order_records(c, *copy, till, now).ok();
       }},
  };
  auto conn = db().lock();
  ASSERT_TRUE(conn.ok());
  for (const Mend& mend : mends) {
    SCOPED_TRACE(mend.name);
    (void)recorder_->take();
    ASSERT_TRUE(mend.call(**conn));
    auto ran = recorder_->take();
    EXPECT_FALSE(ran.empty()) << "ran no statement";
    for (const auto& sql : ran) {
      auto whole = whole_table_reads(**conn, sql);
      EXPECT_TRUE(whole.empty()) << ::testing::PrintToString(whole) << "\nin: " << short_sql(sql) << "\nplan:\n"
                                 << plan_text(**conn, sql);
      const bool of_merges = sql.find("Merged into order #") != std::string::npos;
      auto elsewhere = reads_not_through(**conn, sql, "orders", of_merges ? merged_away : open_orders);
      EXPECT_TRUE(elsewhere.empty()) << ::testing::PrintToString(elsewhere) << "\nin: " << short_sql(sql)
                                     << "\nplan:\n" << plan_text(**conn, sql);
    }
  }
}

// Undoing: a line cancelled, a KOT cancelled, orders refunded in part and in
// whole, and the reports of what was given back; the drawer and the shift.
TEST_P(QueryPlansTest, RefundsCreditNotesDrawerAndShifts) {
  run({
      {"open_shift", R"("input":{"openingCash":500})", {{"shift", "id"}}},
      {"get_current_shift", ""},
      {"create_order", R"("input":{"orderType":"takeaway"})", {{"a", "id"}}},
      {"add_order_item", R"("orderId":"{a}","input":{"itemId":"m-paneer","quantity":2,"idempotencyKey":"a1"})",
       {{"a1", "id"}}},
      {"add_order_item", R"("orderId":"{a}","input":{"itemId":"m-dal","quantity":1,"idempotencyKey":"a2"})",
       {{"a2", "id"}}},
      {"create_kot", R"("input":{"orderId":"{a}","orderItemIds":["{a1}"]})", {{"ka", "0.id"}}},
      {"cancel_order_item", R"("orderId":"{a}","orderItemId":"{a2}","input":{"reason":"Out of stock"})"},
      {"get_order", R"("id":"{a}")", {{"aTotal", "grandTotal"}}},
      {"create_payment",
       R"("input":{"orderId":"{a}","amount":{aTotal},"paymentMethod":"cash","idempotencyKey":"pa","skipKotCheck":true})"},
      {"partial_refund_order",
       R"("id":"{a}","input":{"reason":"One was cold","managerPin":"1234","items":[{"orderItemId":"{a1}","quantity":1}]})"},
      {"create_order", R"("input":{"orderType":"takeaway"})", {{"b", "id"}}},
      {"add_order_item", R"("orderId":"{b}","input":{"itemId":"m-paneer","quantity":1,"idempotencyKey":"b1"})"},
      {"create_kot", R"("input":{"orderId":"{b}"})", {{"kb", "0.id"}}},
      {"get_order", R"("id":"{b}")", {{"bTotal", "grandTotal"}}},
      {"create_payment",
       R"("input":{"orderId":"{b}","amount":{bTotal},"paymentMethod":"card","idempotencyKey":"pb","skipKotCheck":true})"},
      {"refund_order", R"("id":"{b}","input":{"reason":"Cold food","managerPin":"1234"})"},
      {"create_order", R"("input":{"orderType":"takeaway"})", {{"c", "id"}}},
      {"add_order_item", R"("orderId":"{c}","input":{"itemId":"m-paneer","quantity":1,"idempotencyKey":"c1"})",
       {{"c1", "id"}}},
      {"add_order_item", R"("orderId":"{c}","input":{"itemId":"m-dal","quantity":1,"idempotencyKey":"c2"})"},
      {"create_kot", R"("input":{"orderId":"{c}","orderItemIds":["{c1}"]})", {{"kc", "0.id"}}},
      {"cancel_kot", R"("id":"{kc}","input":{"reason":"Guest changed mind","managerPin":"1234"})"},
      {"cancel_order", R"("id":"{c}","input":{"reason":"Customer left","managerPin":"1234"})"},
      {"get_credit_notes", ""},
      {"get_credit_notes", R"("startDate":"{today}","endDate":"{today}")", {{"note", "0.id"}}},
      {"get_credit_note", R"("id":"{note}")"},
      {"get_refund_report", R"("startDate":"{today}","endDate":"{today}")"},
      {"get_kot_cancellations", R"("startDate":"{today}","endDate":"{today}")"},
      {"get_payments", R"("orderId":"{a}")"},
      {"get_payment_summary", R"("orderId":"{a}")"},
      {"add_cash_entry", R"("input":{"entryType":"cash_in","amount":200,"reason":"Float"})"},
      {"get_cash_entries", R"("date":"{today}")"},
      {"get_cash_summary", R"("date":"{today}")"},
      {"get_cash_drawer_report", R"("startDate":"{today}","endDate":"{today}")"},
      {"get_shift_summary", R"("shiftId":"{shift}")"},
      {"close_shift", R"("shiftId":"{shift}","input":{"closingCash":900})"},
      {"get_shift_history", ""},
      {"get_settlement_report", R"("startDate":"{today}","endDate":"{today}")"},
      {"validate_settlement",
       R"("input":{"settlementDate":"{today}","paymentMethod":"card","settledAmount":10,"gatewayFees":0})"},
      {"record_settlement",
       R"("input":{"settlementDate":"{today}","paymentMethod":"card","settledAmount":10,"gatewayFees":0})"},
      {"list_needs_repayment_orders", ""},
      {"preview_archive", R"("cutoffDate":"{today}")", {}, "it counts every row from before the cut-off"},
      {"get_archive_logs", ""},
  });
}

// Customers with credit and loyalty: the accounts, statements and reports.
TEST_P(QueryPlansTest, CustomersCreditAndLoyalty) {
  run({
      {"create_customer", R"("input":{"phone":"9876543210","name":"Asha"})", {{"cu", "id"}}},
      {"update_customer_credit_settings", R"("customerId":"{cu}","input":{"creditEnabled":true,"creditLimit":5000})"},
      {"create_order", R"("input":{"orderType":"dine_in","tableNumber":"T4","customerId":"{cu}"})", {{"o", "id"}}},
      {"add_order_item", R"("orderId":"{o}","input":{"itemId":"m-dal","quantity":2,"idempotencyKey":"o1"})"},
      {"calculate_points_preview", R"("orderId":"{o}")"},
      {"check_credit_eligibility", R"("customerId":"{cu}","amount":100)"},
      {"get_order", R"("id":"{o}")", {{"total", "grandTotal"}}},
      {"create_payment",
       R"("input":{"orderId":"{o}","amount":{total},"paymentMethod":"credit","idempotencyKey":"pc","skipKotCheck":true})"},
      {"record_credit_payment",
       R"("input":{"customerId":"{cu}","amount":100,"paymentMethod":"cash","idempotencyKey":"rc"})"},
      {"get_credit_transactions", R"("customerId":"{cu}")"},
      {"get_credit_transactions", R"("customerId":"{cu}","startDate":"{today}","endDate":"{today}","limit":10)"},
      {"get_credit_statement", R"("customerId":"{cu}","startDate":"{today}","endDate":"{today}")"},
      {"get_credit_account_summary", R"("customerId":"{cu}")"},
      {"get_credit_report", R"("startDate":"{today}","endDate":"{today}")", {},
       "an entry's date is its order's business date, which no index of either table reaches"},
      {"get_outstanding_accounts", ""},
      {"get_customer", R"("id":"{cu}")"},
      {"get_customer_by_phone", R"("phone":"9876543210")"},
      {"get_customer_orders", R"("customerId":"{cu}")"},
      {"search_customers", R"("query":"Ash")"},
      {"list_customers", ""},
      {"list_customers_paginated", R"("input":{"limit":20,"offset":0})"},
      {"link_customer_history", R"("customerId":"{cu}")"},
      {"get_customer_loyalty", R"("customerId":"{cu}")"},
      {"get_loyalty_transactions", R"("customerId":"{cu}")"},
      {"check_redemption_eligibility", R"("input":{"customerId":"{cu}","pointsToRedeem":10,"orderGrandTotal":500})"},
      {"check_points_expiry", ""},
      {"reconcile_loyalty_reversals", ""},
      {"validate_coupon", R"("code":"NONE","orderAmount":500,"orderType":"dine_in","customerPhone":"9876543210")"},
  });
}

// The floor, the kitchen's sweeps and the logs of what people did.
TEST_P(QueryPlansTest, FloorKitchenSweepsAndLogs) {
  run({
      {"create_order", R"("input":{"orderType":"dine_in","tableNumber":"T1"})", {{"o", "id"}}},
      {"add_order_item", R"("orderId":"{o}","input":{"itemId":"m-paneer","quantity":1,"idempotencyKey":"o1"})"},
      {"create_kot", R"("input":{"orderId":"{o}"})", {{"k", "0.id"}}},
      {"update_kot_status", R"("id":"{k}","input":{"status":"ready"})"},
      {"auto_complete_stale_kots", ""},
      {"transfer_table", R"("fromTableId":"tbl-1","toTableId":"tbl-2")"},
      {"get_table_operations_audit", ""},
      {"get_table_operations_audit", R"("dateFrom":"{today}","dateTo":"{today}","operationType":"transfer","limit":10)"},
      {"get_sections", ""},
      {"get_table_by_number", R"("tableNumber":"T2")"},
      {"create_reservation",
       R"("input":{"customerName":"Ravi","customerPhone":"9876500000","partySize":4,"reservationDate":"{today}","reservationTime":"21:00"})"},
      {"get_reservations", "", {}, "without a date it answers every reservation"},
      {"get_reservations", R"("date":"{today}","status":"confirmed")"},
      {"get_upcoming_reservations", ""},
      {"auto_expire_reservations", ""},
      {"add_to_waitlist", R"("input":{"customerName":"Meera","partySize":2})", {{"w", "id"}}},
      {"get_waitlist", ""},
      {"get_waitlist_estimate", R"("partySize":2)"},
      {"get_waitlist_position", R"("id":"{w}")"},
      {"expire_old_waitlist_entries", ""},
      {"create_audit_log", R"("action":"note","entityType":"order","entityId":"{o}","details":"checked")"},
      {"get_audit_logs", ""},
      {"get_audit_logs", R"("filter":{"userId":"{owner}","action":"note","entityType":"order","dateFrom":"{today}","dateTo":"{today}","limit":10})"},
      {"get_entity_audit_logs", R"("entityType":"order","entityId":"{o}")"},
      {"get_kds_metrics", ""},
      {"get_kds_sessions", ""},
      {"get_users", ""},
  });
}

// A paid order, then every sales, tax, floor and item report over today.
TEST_P(QueryPlansTest, SalesTaxFloorAndItemReports) {
  const std::string range = R"("startDate":"{today}","endDate":"{today}")";
  run({
      {"create_order", R"("input":{"orderType":"dine_in","tableNumber":"T1"})", {{"o", "id"}}},
      {"add_order_item", R"("orderId":"{o}","input":{"itemId":"m-paneer","quantity":2,"idempotencyKey":"r1"})"},
      {"get_order", R"("id":"{o}")", {{"total", "grandTotal"}}},
      {"create_payment",
       R"("input":{"orderId":"{o}","amount":{total},"paymentMethod":"cash","idempotencyKey":"rp","skipKotCheck":true})"},
      {"get_sales_report", range},
      {"get_sales_report", range + R"(,"orderType":"dine_in")"},
      {"get_sales_comparison", range},
      {"get_sales_by_order_type", R"("date":"{today}")"},
      {"get_sales_by_payment_method", R"("date":"{today}")"},
      {"get_gstr1_data", range},
      {"get_hsn_summary", range},
      {"get_tax_summary", R"("date":"{today}")"},
      {"get_tax_report_extended", range},
      {"get_hourly_sales", R"("date":"{today}")"},
      {"get_hourly_distribution", range},
      {"get_sales_heatmap", range},
      {"get_table_report", range},
      {"get_discount_report", range},
      {"get_item_sales_report", range},
      {"get_item_profitability", range},
      {"get_item_profitability", range + R"(,"sortBy":"margin")"},
  });
}

// The stock ledger: items, each kind of movement and the history's pages.
TEST_P(QueryPlansTest, StockLedger) {
  exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
  run({
      {"create_stock_item",
       R"("input":{"name":"Rice","unit":"kg","currentStock":20,"minimumStock":5,"locationId":"loc_main_kitchen"})",
       {{"item", "id"}}},
      {"record_stock_in",
       R"("input":{"stockItemId":"{item}","quantity":5,"locationId":"loc_main_kitchen","reason":"buy","idempotencyKey":"q1","batchExpiryDate":"2030-01-01"})",
       {}, "the expiry scan reads every item with an expiry date"},
      {"record_stock_out",
       R"("input":{"stockItemId":"{item}","quantity":2,"locationId":"loc_main_kitchen","reason":"used","idempotencyKey":"q2"})"},
      {"record_stock_adjustment",
       R"("input":{"stockItemId":"{item}","newQuantity":10,"locationId":"loc_main_kitchen","reason":"count","idempotencyKey":"q3"})"},
      {"record_stock_transfer",
       R"("input":{"stockItemId":"{item}","quantity":1,"fromLocationId":"loc_main_kitchen","toLocationId":"loc_bar","idempotencyKey":"q4"})"},
      {"record_stock_in",
       R"("input":{"stockItemId":"{item}","quantity":5,"locationId":"loc_main_kitchen","reason":"buy","idempotencyKey":"q1"})"},
      {"get_stock_movements", "", {}, "the page's total counts every movement"},
      {"get_stock_movements", R"("filter":{"stockItemId":"{item}"})"},
      {"get_stock_movements", R"("filter":{"dateFrom":"{today}","dateTo":"{today}"})"},
      {"get_location_stock", R"("stockItemId":"{item}")"},
      {"get_stock_item", R"("id":"{item}")"},
      {"has_opening_stock_been_used", "", {}, "with no opening stock yet, no movement names it"},
  });
}

// Recipes to the kitchen and back to the shelf: a costed recipe, a ticket
// ready (its stock deducted) and a ticket cancelled (its food wasted), a
// food count completed and a period frozen.
TEST_P(QueryPlansTest, RecipesCountsAndPeriods) {
  exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
  exec("UPDATE settings SET auto_deduction_enabled = 1");
  run({
      {"create_stock_item",
       R"("input":{"name":"Paneer","unit":"kg","currentStock":20,"minimumStock":25,"costPerUnit":400,"locationId":"loc_main_kitchen"})",
       {{"item", "id"}}},
      {"save_recipe", R"("menuItemId":"m-paneer","ingredients":[{"stockItemId":"{item}","quantity":250,"unit":"g"}])"},
      {"get_recipe", R"("menuItemId":"m-paneer")"},
      {"get_menu_items_with_recipe_status", ""},
      {"check_ingredient_availability", R"("menuItemId":"m-paneer","quantity":2)"},
      {"create_order", R"("input":{"orderType":"takeaway"})", {{"order", "id"}}},
      {"add_order_item", R"("orderId":"{order}","input":{"itemId":"m-paneer","quantity":2,"idempotencyKey":"r1"})",
       {{"line", "id"}}},
      {"add_order_item", R"("orderId":"{order}","input":{"itemId":"m-paneer","quantity":1,"idempotencyKey":"r2"})",
       {{"line2", "id"}}},
      {"create_kot", R"("input":{"orderId":"{order}","orderItemIds":["{line}"]})", {{"kot", "0.id"}}},
      {"update_kot_status", R"("id":"{kot}","input":{"status":"preparing"})"},
      {"update_kot_status", R"("id":"{kot}","input":{"status":"ready"})"},
      {"create_kot", R"("input":{"orderId":"{order}","orderItemIds":["{line2}"]})", {{"kot2", "0.id"}}},
      {"update_kot_status", R"("id":"{kot2}","input":{"status":"preparing"})"},
      {"cancel_kot", R"("id":"{kot2}","input":{"reason":"Dropped","managerPin":"1234"})"},
      {"start_food_physical_count", R"("locationId":"loc_main_kitchen")", {{"count", "count.id"}}},
      {"record_food_count_item", R"("countId":"{count}","stockItemId":"{item}","countedQuantity":18)"},
      {"complete_food_physical_count", R"("countId":"{count}","managerPin":"1234")"},
      {"get_food_physical_count_history", ""},
      {"freeze_inventory_period", R"("periodEndDate":"{today}","managerPin":"1234")", {{"period", "id"}},
       "the first period starts at the earliest movement's date"},
      {"get_period_closing_stock", R"("periodId":"{period}")"},
  });
}

TEST_P(QueryPlansTest, PurchasingAndTheAlertInbox) {
  exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
  run({
      {"create_supplier", R"("input":{"name":"Veg Co"})", {{"supplier", "id"}}},
      {"create_stock_item",
       R"("input":{"name":"Onion","unit":"kg","currentStock":2,"minimumStock":5,"locationId":"loc_main_kitchen"})",
       {{"item", "id"}}},
      {"create_purchase_order", R"("input":{"supplierId":"{supplier}","orderDate":"{today} 00:00:00"})",
       {{"po", "id"}}},
      {"add_purchase_order_item", R"("poId":"{po}","input":{"stockItemId":"{item}","orderedQuantity":10,"unitCost":3})",
       {{"line", "items.0.id"}}},
      {"submit_purchase_order", R"("id":"{po}")"},
      {"receive_purchase_order",
       R"("id":"{po}","items":[{"itemId":"{line}","receivedQuantity":4}],"locationId":"loc_main_kitchen","idempotencyKey":"r1")",
       {}},
      {"receive_purchase_order",
       R"("id":"{po}","items":[{"itemId":"{line}","receivedQuantity":4}],"locationId":"loc_main_kitchen","idempotencyKey":"r1")",
       {}},
      {"reverse_po_receipt",
       R"("input":{"purchaseOrderId":"{po}","items":[{"poItemId":"{line}","quantity":1,"reason":"bad"}],"managerPin":"1234","idempotencyKey":"v1"})"},
      {"reverse_po_receipt",
       R"("input":{"purchaseOrderId":"{po}","items":[{"poItemId":"{line}","quantity":1,"reason":"bad"}],"managerPin":"1234","idempotencyKey":"v1"})"},
      {"close_purchase_order_with_shortage", R"("id":"{po}","reason":"gone")"},
      {"get_purchase_orders", R"("status":"received")"},
      {"get_purchase_order", R"("id":"{po}")"},
      {"check_low_stock_alerts", ""},
      {"get_stock_alerts", R"("isRead":false,"isResolved":false)"},
      {"get_unread_alert_count", ""},
      {"mark_all_alerts_read", ""},
      {"cleanup_old_alerts", R"("daysOld":30)"},
  });
}

// The bar: bottles opened, a bar KOT poured, closed, wastage recorded and
// decided, recipes, and both excise reports.
// A platform's order booked (mapped lines, liquor, a placeholder line,
// automatic acceptance), then redelivered and refused as the one it already is.
TEST_P(QueryPlansTest, PlatformOrderIntake) {
  exec("INSERT INTO aggregator_configs (id, platform, enabled, auto_accept, auto_accept_delay_seconds, outlet_status, "
       "created_at, updated_at) VALUES ('cfg-z', 'zomato', 1, 1, 30, 'open', 'x', 'x')");
  exec("INSERT INTO aggregator_item_mappings (id, platform, platform_item_id, local_item_id, local_variant_id, "
       "created_at, updated_at) VALUES ('m1', 'zomato', 'z-paneer', 'm-paneer', 'v-half', 'x', 'x'), "
       "('m2', 'zomato', 'z-whisky', 'm-whisky', NULL, 'x', 'x')");
  const std::string order =
      R"({"platformOrderId":"Z-1","platform":"zomato","paymentMode":"prepaid","totalAmount":1,"items":[)"
      R"({"platformItemId":"z-paneer","name":"Paneer","quantity":2,"unitPrice":1,"totalPrice":2},)"
      R"({"platformItemId":"z-whisky","name":"Whisky","quantity":1,"unitPrice":1,"totalPrice":1},)"
      R"({"platformItemId":"z-none","name":"Mystery","quantity":1,"unitPrice":9,"totalPrice":9}],)"
      R"("deliveryAddress":{"addressLine":"12 MG Road","city":"Pune"},"placedAt":"2026-03-01T10:00:00Z"})";
  auto booked = book_platform_order(order);
  ASSERT_TRUE(booked.ok()) << booked.error();
  auto again = book_platform_order(order);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "Invalid request: Order Z-1 already exists for platform zomato");
}

// A platform's order through the kitchen to its ready notice, the outlet
// status set and read, the queue listed and counted, then one cycle of the
// event processor on the same connection: its fetch, marks, the accepted
// order's KOT follow-up and the clean-up.
TEST_P(QueryPlansTest, PlatformNoticesAndTheirProcessor) {
  NoKeychain no_keychain;
  crypto::KeyCustody keys(no_keychain);
  exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
  exec("UPDATE settings SET aggregator_enabled = 1 WHERE id = 1");
  std::string sealed;
  {
    auto conn = db().lock();
    ASSERT_TRUE(conn.ok());
    keys.init_encryption_key(**conn, test_db_->dir.path());
    sealed = crypto::encrypt_secret(*keys.current_data_key(), "key").value_or("");
  }
  exec("INSERT INTO aggregator_configs (id, platform, enabled, api_key, auto_accept, auto_accept_delay_seconds, "
       "outlet_status, created_at, updated_at) VALUES ('cfg-z', 'zomato', 1, '" + sealed + "', 1, 30, 'open', 'x', 'x')");
  exec("INSERT INTO aggregator_item_mappings (id, platform, platform_item_id, local_item_id, created_at, updated_at) "
       "VALUES ('m1', 'zomato', 'z-paneer', 'm-paneer', 'x', 'x')");
  auto pos = book_platform_order(
      R"({"platformOrderId":"Z-9","platform":"zomato","paymentMode":"prepaid","totalAmount":1,"items":[)"
      R"({"platformItemId":"z-paneer","name":"Paneer","quantity":2,"unitPrice":1,"totalPrice":2}],)"
      R"("placedAt":"2026-03-01T10:00:00Z"})");
  ASSERT_TRUE(pos.ok()) << pos.error();
  vars_["pos"] = *pos;
  run({
      // Accepted on arrival, the order reached the kitchen with it.
      {"get_kots", R"("orderId":"{pos}")", {{"kot", "0.id"}}},
      {"update_kot_status", R"("id":"{kot}","input":{"status":"ready"})"},
      {"set_aggregator_outlet_status", R"("platform":"zomato","status":"busy")"},
      {"get_aggregator_outlet_status", ""},
      {"get_aggregator_outlet_status", R"("platform":"zomato")"},
      {"get_pending_aggregator_events", ""},
      {"get_pending_aggregator_events", R"("limit":-1)"},
      {"get_pending_event_count", ""},
      {"get_pending_event_count", R"("platform":"zomato")"},
  });

  commands::Services services = ctx_.services;
  services.keys = &keys;
  platform_orders::EventProcessorConfig config;
  config.cleanup_every_polls = 1;
  platform_orders::EventProcessor processor(
      ctx_.db, services,
      [](models::Platform, models::AggregatorCredentials, const aggregator::RetryPause&)
          -> std::unique_ptr<models::AggregatorPlatform> { return std::make_unique<AcceptingPlatform>(); },
      config);
  (void)recorder_->take();
  ASSERT_TRUE(processor.run_cycle());
  ASSERT_TRUE(processor.run_cycle());
  EXPECT_EQ(processor.stats().events_sent, 3u);
  auto ran = recorder_->take();
  auto conn = db().lock();
  ASSERT_TRUE(conn.ok());
  for (const auto& sql : ran) {
    EXPECT_TRUE(whole_table_reads(**conn, sql).empty()) << short_sql(sql) << "\nplan:\n" << plan_text(**conn, sql);
  }
}

// The counter's side of the platform orders: an order recorded whole, a
// till order linked, a webhook's order accepted, the day's list with each
// filter, and the notices queued by hand.
TEST_P(QueryPlansTest, PlatformOrdersAtTheCounter) {
  exec("INSERT INTO aggregator_configs (id, platform, enabled, auto_accept, auto_accept_delay_seconds, outlet_status, "
       "created_at, updated_at) VALUES ('cfg-s', 'swiggy', 1, 0, 30, 'open', 'x', 'x')");
  run({
      {"create_manual_aggregator_order",
       R"("input":{"platform":"zomato","platformOrderId":"ZM-88","paymentMode":"cod","notes":"ring",)"
       R"("items":[{"itemId":"m-paneer","variantId":"v-half","quantity":2,"addonIds":["a-cheese","a-chutney"]},)"
       R"({"itemId":"m-whisky","quantity":1,"unitPriceOverride":180}]})",
       {{"manual", "id"}}},
      {"create_order", R"("input":{"orderType":"takeaway"})", {{"till", "id"}}},
      {"add_order_item", R"("orderId":"{till}","input":{"itemId":"m-paneer","quantity":1,"idempotencyKey":"t1"})"},
      {"link_aggregator_order",
       R"("input":{"orderId":"{till}","platform":"Swiggy","platformOrderId":"SW-1","deliveryAddress":"5 Park St"})"},
  });
  auto webhook = book_platform_order(
      R"({"platformOrderId":"S-1","platform":"swiggy","paymentMode":"cod","totalAmount":9,"items":[)"
      R"({"platformItemId":"s-x","name":"Mystery","quantity":1,"unitPrice":9,"totalPrice":9}],)"
      R"("placedAt":"2026-03-01T10:00:00Z"})");
  ASSERT_TRUE(webhook.ok()) << webhook.error();
  run({
      {"get_aggregator_orders", R"("status":"received")", {{"received", "0.id"}}},
      {"accept_aggregator_order", R"("aggregatorOrderId":"{received}","prepTimeMinutes":25)"},
      {"get_aggregator_orders", ""},
      {"get_aggregator_orders", R"("platform":"zomato","limit":10)"},
      {"get_aggregator_orders", R"("platform":"swiggy","status":"accepted")"},
      {"get_aggregator_order_alerts", ""},
      {"send_aggregator_order_to_kitchen", R"("posOrderId":"{manual}")"},
      {"queue_order_ready_event", R"("posOrderId":"{manual}")"},
      {"queue_order_picked_event", R"("posOrderId":"{manual}")"},
      {"mark_aggregator_order_picked", R"("posOrderId":"{till}")"},
  });
  // Only an order still awaiting its answer can be rejected: a second one stays received for that.
  auto to_reject = book_platform_order(
      R"({"platformOrderId":"S-2","platform":"swiggy","paymentMode":"cod","totalAmount":9,"items":[)"
      R"({"platformItemId":"s-x","name":"Mystery","quantity":1,"unitPrice":9,"totalPrice":9}],)"
      R"("placedAt":"2026-03-01T10:05:00Z"})");
  ASSERT_TRUE(to_reject.ok()) << to_reject.error();
  run({{"queue_order_rejected_event", R"("platform":"swiggy","platformOrderId":"S-2","reason":"busy")"}});
}

TEST_P(QueryPlansTest, BarStockAndExcise) {
  exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
  exec("INSERT INTO stock_items (id, name, unit, current_stock, current_sealed_bottles, bottle_size_ml, "
       "cost_per_unit, is_liquor, is_active) VALUES ('stk-q', 'Plan Whisky', 'bottle', 6, 6, 750, 1500, 1, 1)");
  exec("INSERT INTO location_stock (id, stock_item_id, location_id, quantity) VALUES ('ls-q', 'stk-q', 'loc_bar', 6)");
  exec("INSERT INTO drink_recipes (id, menu_item_id, consumption_type) VALUES ('dr-q', 'm-whisky', 'peg')");
  exec("INSERT INTO drink_recipe_ingredients (id, drink_recipe_id, stock_item_id, quantity_ml) VALUES "
       "('dri-q', 'dr-q', 'stk-q', 60)");
  run({
      {"open_new_bottle", R"("input":{"stockItemId":"stk-q","locationId":"loc_bar"})", {{"bottle", "id"}}},
      {"get_open_bottles", R"("filter":{"status":"open"})"},
      {"create_order", R"("input":{"orderType":"dine_in","tableNumber":"T1"})", {{"order", "id"}}},
      {"add_order_item", R"("orderId":"{order}","input":{"itemId":"m-whisky","quantity":2,"idempotencyKey":"b1"})"},
      {"create_kot", R"("input":{"orderId":"{order}"})", {{"kot", "0.id"}}},
      {"deduct_bar_consumption", R"("kotId":"{kot}")"},
      {"get_bottle_pours", R"("bottleId":"{bottle}")"},
      {"close_bottle", R"("id":"{bottle}","reason":"empty")"},
      {"get_liquor_stock_items", ""},
      {"save_drink_recipe",
       R"("input":{"menuItemId":"m-whisky","consumptionType":"peg","ingredients":[{"stockItemId":"stk-q","quantityMl":30}]})"},
      {"get_drink_recipes", R"("menuItemId":"m-whisky")"},
      {"record_bar_wastage",
       R"("input":{"stockItemId":"stk-q","locationId":"loc_bar","wastageType":"breakage","reason":"dropped","quantityMl":0,"quantityBottles":1})",
       {{"broken", "id"}}},
      {"approve_bar_wastage", R"("id":"{broken}","managerPin":"1234")"},
      {"record_bar_wastage",
       R"("input":{"stockItemId":"stk-q","locationId":"loc_bar","wastageType":"spillage","reason":"tipped","quantityMl":30})",
       {{"spilt", "id"}}},
      {"reject_bar_wastage", R"("id":"{spilt}","reason":"not seen","managerPin":"1234")"},
      {"get_pending_wastages", ""},
      {"get_wastage_history", R"("filter":{"dateFrom":"{today}","dateTo":"{today}","limit":50})"},
      {"get_wastage_history", R"("filter":{"status":"approved"})"},
      {"get_daily_wastage_summary", ""},
      {"get_excise_daily_stock_register", R"("date":"{today}")"},
      {"get_excise_bl_report", R"("startDate":"{today}","endDate":"{today}")"},
  });
}

// The bar transfer link against a stand-in warehouse: a sync that books one
// transfer, then the lists and mappings the Bar Sync screens read.
TEST_P(QueryPlansTest, BarTransferLink) {
  LoopbackHttpServer warehouse([](const LoopbackHttpServer::Request& req, const std::string&) {
    if (std::string(req.target()).find("since_id=0&") == std::string::npos) {
      return LoopbackHttpServer::answer(200, R"({"success":true,"transfers":[],"has_more":false,"last_id":0})");
    }
    return LoopbackHttpServer::answer(
        200, R"({"success":true,"has_more":false,"last_id":7,"transfers":[{"transfer_id":7,"transfer_date":"2025-03-14",)"
             R"("transfer_time":"10:00","from_warehouse_name":"Main","to_warehouse_name":"Bar","items":[)"
             R"({"item_id":901,"item_name":"Plan Rum","item_size":750,"item_mrp":800,"item_qty":3,"item_value":2400},)"
             R"({"item_id":902,"item_name":"Plan Gin","item_size":750,"item_mrp":900,"item_qty":1,"item_value":900}]}]})");
  });
  exec("INSERT INTO stock_items (id, name, sku, unit, current_stock, bottle_size_ml, is_liquor, is_active) VALUES "
       "('stk-rum', 'Plan Rum', NULL, 'bottle', 0, 750, 1, 1), ('stk-gin', 'Plan Gin', '902', 'bottle', 0, 750, 1, 1)");
  exec("INSERT INTO bar_transfer_item_mappings (id, php_item_id, php_item_name, php_item_size, local_stock_item_id) "
       "VALUES ('map-901', 901, 'Plan Rum', '750', 'stk-rum'), ('map-903', 903, 'Plan Vodka', '750', NULL)");
  exec("UPDATE bar_transfer_config SET api_url = '" + warehouse.origin() + "/t', api_key = 'k'");
  run({
      {"sync_bar_transfers", R"("force":true)"},
      {"get_bar_transfer_sync_logs", ""},
      {"get_bar_transfer_sync_logs", R"("limit":5)"},
      {"get_bar_transfer_sync_log_items", R"("phpTransferId":7)"},
      {"get_bar_transfer_config", ""},
      {"get_bar_transfer_item_mappings", ""},
      {"get_pending_bar_transfer_mappings", ""},
      {"create_bar_transfer_item_mapping", R"("input":{"phpItemId":904,"localStockItemId":"stk-rum"})"},
      {"create_stock_items_from_bar_mappings",
       R"("input":{"unit":"bottles","locationId":"loc_bar","items":[{"mappingId":"map-903","editedName":"Vodka"}]})"},
      {"set_bar_transfer_cursor", R"("input":{"cursorId":0})"},
  });
}

// Food wastage recorded and decided, its lists, and every inventory report
// over today's books.
TEST_P(QueryPlansTest, FoodWastageAndInventoryReports) {
  exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
  exec("INSERT INTO suppliers (id, name, is_active) VALUES ('sup-q', 'Plan Veg', 1)");
  exec("INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, expected_date, received_date, "
       "total) VALUES ('po-q', 'PO-Q', 'sup-q', 'received', '" + vars_["today"] + " 00:00:00', NULL, NULL, 10)");
  run({
      {"create_stock_item",
       R"("input":{"name":"Rice","unit":"kg","currentStock":20,"minimumStock":5,"costPerUnit":40,"locationId":"loc_main_kitchen"})",
       {{"item", "id"}}},
      {"record_food_wastage",
       R"("input":{"stockItemId":"{item}","locationId":"loc_main_kitchen","categoryId":"fwc-1","quantity":2,"reason":"burnt"})",
       {{"burnt", "id"}}},
      {"approve_food_wastage", R"("id":"{burnt}","managerPin":"1234")"},
      {"record_food_wastage",
       R"("input":{"stockItemId":"{item}","locationId":"loc_main_kitchen","categoryId":"fwc-2","quantity":1,"reason":"old"})",
       {{"old", "id"}}},
      {"get_pending_food_wastages", R"("locationId":"loc_main_kitchen")"},
      {"get_pending_food_wastages", ""},
      {"reject_food_wastage", R"("id":"{old}","reason":"not seen","managerPin":"1234")"},
      {"get_food_wastage_history_full",
       R"("filter":{"dateFrom":"{today}","dateTo":"{today}T23:59:59","limit":200})"},
      {"get_food_wastage_history_full", R"("filter":{"status":"approved"})"},
      {"get_food_wastage_history_full", R"("filter":{"categoryId":"fwc-1"})"},
      {"get_food_wastage_history", R"("dateFrom":"{today}","dateTo":"{today}")"},
      {"get_stock_movement_report", R"("startDate":"{today}","endDate":"{today}")"},
      {"get_stock_movement_report",
       R"("startDate":"{today}","endDate":"{today}","movementType":"wastage","stockItemId":"{item}")"},
      {"get_opening_balance_report", ""},
      {"get_wastage_report", R"("startDate":"{today}","endDate":"{today}")"},
      {"get_food_cost_report", R"("startDate":"{today}","endDate":"{today}")"},
      {"get_food_cost_report", R"("startDate":"{today}","endDate":"{today}","costMode":"current")"},
      {"get_food_cost_by_category_report", R"("startDate":"{today}","endDate":"{today}")"},
      // A date of the right shape that names no day: the stale days are the orders' own.
      {"get_food_cost_report", R"("startDate":"{today}","endDate":"9999-99-99")"},
      {"get_supplier_performance_report", R"("startDate":"{today}","endDate":"{today}")"},
      {"get_liquor_stock_report", R"("startDate":"{today}","endDate":"{today}")"},
  });
}


// The families' reads that the handhelds' and kitchen displays' routes run,
// each called on its main path after an order has gone to the kitchen.
TEST_P(QueryPlansTest, HandheldAndKitchenDisplayReads) {
  run({
      {"create_order", R"("input":{"orderType":"dine_in","tableNumber":"T1"})", {{"order", "id"}}},
      {"add_order_item", R"("orderId":"{order}","input":{"itemId":"m-paneer","quantity":1,"idempotencyKey":"h1"})",
       {{"line", "id"}}},
      {"create_kot", R"("input":{"orderId":"{order}"})", {{"kot", "0.id"}}},
  });
  const std::string order = vars_["order"];
  const std::string line = vars_["line"];
  const std::string kot = vars_["kot"];
  const std::string today = vars_["today"];
  struct Read {
    const char* name;
    std::function<bool(db::Connection&)> call;  // true when the read succeeded
    std::string reads_all_because = {};
    // Rows that must come from their indexes in the order asked for: a board
    // of a thousand tickets would otherwise sort all their lines on every poll.
    bool ordered_by_index = false;
  };
  const std::vector<Read> reads = {
      {"order_status", [&](db::Connection& c) { return orders::order_status(c, order).ok(); }},
      {"order_id_by_idempotency_key",
       [&](db::Connection& c) { auto found = orders::order_id_by_idempotency_key(c, "none");
         return !found && found.error().text() == "Query returned no rows"; }},
      {"line_id_by_idempotency_key", [&](db::Connection& c) { return orders::line_id_by_idempotency_key(c, "h1").ok(); }},
      {"pending_line_count", [&](db::Connection& c) { return orders::pending_line_count(c, order, std::nullopt).ok(); }},
      {"pending_line_count of lines",
       [&](db::Connection& c) {
         return orders::pending_line_count(c, order, std::vector<std::string>{line, "x"}).ok();
       }},
      {"list_day_orders", [&](db::Connection& c) { return orders::list_day_orders(c, today).ok(); }},
      {"list_tables_with_running_orders",
       [&](db::Connection& c) { return tables::list_tables_with_running_orders(c, std::nullopt, std::nullopt).ok(); }},
      {"list_tables_with_running_orders of a section",
       [&](db::Connection& c) { return tables::list_tables_with_running_orders(c, "Main", "occupied").ok(); }},
      {"fetch_kot_with_order", [&](db::Connection& c) { return kots::fetch_kot_with_order(c, kot).ok(); }},
      {"list_captain_kots", [&](db::Connection& c) { return kots::list_captain_kots(c, kOwnerId, std::nullopt, 50).ok(); }},
      {"list_captain_kots of a status",
       [&](db::Connection& c) { return kots::list_captain_kots(c, kOwnerId, "ready", 50).ok(); }},
      {"standing_kot_ids", [&](db::Connection& c) { return kots::standing_kot_ids(c, order).ok(); }},
      {"count_standing_kots", [&](db::Connection& c) { return kots::count_standing_kots(c, order).ok(); }},
      {"read_kot_header", [&](db::Connection& c) { return kots::read_kot_header(c, kot).ok(); }},
      {"kot_number_of_line", [&](db::Connection& c) { return kots::kot_number_of_line(c, line).ok(); }},
      {"list_day_kots_of_captain", [&](db::Connection& c) { return kots::list_day_kots_of_captain(c, kOwnerId, today).ok(); }},
      {"list_kds_kots: the board", [&](db::Connection& c) { return kots::list_kds_kots(c, {}).ok(); }},
      {"list_kds_kots: a station's board",
       [&](db::Connection& c) { return kots::list_kds_kots(c, {std::nullopt, "kitchen", std::nullopt, std::nullopt, std::nullopt}).ok(); }},
      {"list_kds_kots: the board's page after a ticket",
       [&](db::Connection& c) { return kots::list_kds_kots(c, {std::nullopt, "kitchen", std::nullopt, kot, std::nullopt}).ok(); }},
      {"list_kds_kots of an order and station",
       [&](db::Connection& c) { return kots::list_kds_kots(c, {order, "kitchen", std::nullopt, std::nullopt, std::nullopt}).ok(); }},
      {"list_kds_kots: a tab of a station's board",
       [&](db::Connection& c) {
         return kots::list_kds_kots(c, {std::nullopt, "kitchen", std::nullopt, std::nullopt,
                                        std::vector<std::string_view>{"acknowledged", "preparing"}})
             .ok();
       }},
      {"list_kds_kots: the board's done tab",
       [&](db::Connection& c) {
         return kots::list_kds_kots(c, {std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                        std::vector<std::string_view>{"completed", "served"}})
             .ok();
       }},
      {"list_kds_kots of a status",
       [&](db::Connection& c) { return kots::list_kds_kots(c, {std::nullopt, std::nullopt, "pending", std::nullopt, std::nullopt}).ok(); }},
      {"list_kds_kots of a status and station, after a ticket",
       [&](db::Connection& c) { return kots::list_kds_kots(c, {std::nullopt, "kitchen", "completed", kot, std::nullopt}).ok(); }},
      {"list_ready_kots", [&](db::Connection& c) { return kots::list_ready_kots(c, std::nullopt, std::nullopt).ok(); }},
      {"list_ready_kots of a station, after a ticket",
       [&](db::Connection& c) { return kots::list_ready_kots(c, "kitchen", kot).ok(); }},
      {"count_open_tickets", [&](db::Connection& c) { return kots::count_open_tickets(c, std::nullopt).ok(); }},
      {"count_open_tickets of a station", [&](db::Connection& c) { return kots::count_open_tickets(c, "kitchen").ok(); }},
      {"find_kds_kot", [&](db::Connection& c) { return kots::find_kds_kot(c, kot).has_value(); }},
      {"fetch_kot_items as the kitchen display reads them",
       [&](db::Connection& c) {
         auto lines = kots::fetch_kot_items(c, kot, kots::UnreadableLine::skipped);
         return lines.ok() && lines->size() == 1;
       }},
      {"fetch_kots_items of a board's tickets",
       [&](db::Connection& c) {
         auto lists = kots::fetch_kots_items(c, std::vector<std::string>{kot, "none", kot});
         return lists.ok() && lists->size() == 3 && (*lists)[0].size() == 1 && (*lists)[2].size() == 1;
       },
       "", true},
      {"signed-in handheld users",
       [&](db::Connection& c) {
         return devices::list_signed_in_users(c, devices::Device::handheld, kOwnerId, "2030-01-01T00:00:00+05:30").ok();
       }},
  };
  auto conn = db().lock();
  ASSERT_TRUE(conn.ok());
  for (const Read& read : reads) {
    SCOPED_TRACE(read.name);
    (void)recorder_->take();
    ASSERT_TRUE(read.call(**conn));
    auto ran = recorder_->take();
    EXPECT_FALSE(ran.empty()) << "ran no statement";
    if (!read.reads_all_because.empty()) continue;
    for (const auto& sql : ran) {
      auto whole = whole_table_reads(**conn, sql);
      EXPECT_TRUE(whole.empty()) << ::testing::PrintToString(whole) << "\nin: " << short_sql(sql) << "\nplan:\n"
                                 << plan_text(**conn, sql);
      if (read.ordered_by_index) {
        EXPECT_FALSE(sorts_for_order_by(**conn, sql)) << short_sql(sql) << "\nplan:\n" << plan_text(**conn, sql);
      }
    }
  }
}

// A platform's payout report from its session to the review of a result,
// against the platform's delivery orders, and the session removed.
TEST_P(QueryPlansTest, PayoutReconciliation) {
  exec(fill("INSERT INTO orders (id, order_number, order_type, status, grand_total, business_date, created_at) VALUES "
            "('rec-o1', 'R-1', 'delivery', 'completed', 500, '{today}', '{today} 12:00:00')"));
  exec(fill("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, platform_commission, "
            "business_date) VALUES ('rec-ao1', 'rec-o1', 'zomato', 'Z-1', 'delivered', 50, '{today}')"));
  run({
      {"create_aggregator_reconciliation",
       R"("input":{"platform":"zomato","startDate":"{today}","endDate":"{today}","filename":"z.csv"})",
       {{"session", "id"}}},
      {"import_payout_rows",
       R"("reconciliationId":"{session}","rows":[{"platformOrderId":"Z-1","orderAmount":500,"commissionAmount":50,)"
       R"("payoutAmount":450,"otherDeductions":0},{"platformOrderId":"Z-9","orderAmount":5,"commissionAmount":0,)"
       R"("payoutAmount":5,"otherDeductions":0}])"},
      {"run_reconciliation_matching", R"("reconciliationId":"{session}")"},
      {"list_aggregator_reconciliations", ""},
      {"list_aggregator_reconciliations", R"("platform":"zomato","startDate":"{today}","endDate":"{today}")"},
      {"get_aggregator_reconciliation", R"("id":"{session}")", {{"result", "results.0.id"}}},
      {"update_recon_result_status", R"("resultId":"{result}","input":{"resolutionStatus":"resolved"})"},
      {"link_reconciliation_to_settlement", R"("reconciliationId":"{session}","settlementRecordId":"S-1")"},
      {"delete_aggregator_reconciliation", R"("id":"{session}")"},
  });
}

std::string statistics_name(const ::testing::TestParamInfo<Statistics>& given) {
  return given.param == Statistics::none ? "WithoutStatistics" : "WithAYearsStatistics";
}

INSTANTIATE_TEST_SUITE_P(Statistics, QueryPlansTest, ::testing::Values(Statistics::none, Statistics::a_years),
                         statistics_name);

}  // namespace
}  // namespace tavolyn::testing
