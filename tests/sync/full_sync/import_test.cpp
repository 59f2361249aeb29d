#include "sync/full_sync/import.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "commands/reports/report_figures.hpp"
#include "commands/tables/tables.hpp"
#include "db/init.hpp"
#include "db/own_schema.hpp"
#include "json/json.hpp"
#include "sync/full_sync/day_bundle.hpp"
#include "models/record_binding.hpp"
#include "models/row.hpp"
#include "records/orders/totals.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/full_sync/import_fixture.hpp"
#include "sync/full_sync/push_checks.hpp"
#include "sync/stamped_families.hpp"
#include "sync/sync_testing.hpp"
#include "sync/table_export.hpp"
#include "testing/db_fixture.hpp"
#include "testing/query_plans.hpp"
#include "testing/temp_dir.hpp"
#include "testing/time_zone.hpp"

namespace tavolyn::sync::full_sync {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using sync::testing::LogCapture;

constexpr const char* kLog = "tavolyn_lib::sync::full_sync";

// One terminal's own database, foreign keys on as the program opens it.
struct Terminal {
  tavolyn::testing::TempDir dir;
  db::Connection conn;

  Terminal() {
    auto path = tavolyn::testing::make_fresh_database_file(dir.path());
    conn = std::move(db::Connection::open(path).value());
    EXPECT_TRUE(conn.execute_batch("PRAGMA foreign_keys = ON").ok());
    EXPECT_TRUE(conn.execute_batch(sync::testing::kMasterRows).ok());
  }
  void exec(const std::string& sql) {
    auto done = conn.execute_batch(sql);
    ASSERT_TRUE(done.ok()) << done.error().text() << "\n" << sql;
  }
  std::string text(const std::string& sql) {
    auto got = conn.query_one<std::optional<std::string>>(sql);
    if (!got) return "<failed: " + got.error().text() + ">";
    return got->value_or("<null>");
  }
  std::int64_t count(const std::string& sql) { return conn.query_one<std::int64_t>(sql).value_or(-1); }
  // The table as JSON rows, the way a terminal ships it.
  std::string dump(std::string_view table) {
    auto rows = export_table_as_json(conn, table);
    if (!rows) return "<failed: " + rows.error() + ">";
    std::string out;
    json::write_value(out, json::Value(std::move(*rows)));
    return out;
  }
  Result<ImportStats> import(const FullSyncBundle& bundle) { return import_full_sync_bundle(conn, bundle); }
};

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override { sender.exec(sync::testing::kSecondTerminalDay); }
  std::map<std::string, std::string> dumps(Terminal& t) {
    std::map<std::string, std::string> out;
    for (const char* table : sync::testing::kDayTables) out[table] = t.dump(table);
    return out;
  }

  Terminal sender;
  Terminal receiver;
};

TEST_F(ImportTest, ADayPushedIntoAnotherDataFolderReadsBackRowForRow) {
  const auto bundle = day_bundle_of(sender.conn);
  ASSERT_FALSE(bundle.customers.empty());
  auto stats = receiver.import(bundle);
  ASSERT_TRUE(stats.ok()) << stats.error();
  for (const char* table : sync::testing::kDayTables) {
    // A notice is compared below: each terminal numbers its own.
    if (std::string_view(table) == "aggregator_events") continue;
    std::string received = receiver.dump(table);
    // A points row's writer is where it came from: the sender's is its own.
    if (std::string_view(table) == "loyalty_transactions") {
      for (std::size_t at; (at = received.find(R"("terminal_id":"T2")")) != std::string::npos;) {
        received.replace(at, 18, R"("terminal_id":null)");
      }
    }
    EXPECT_EQ(received, sender.dump(table)) << table;
  }
  EXPECT_EQ(receiver.text("SELECT group_concat(DISTINCT terminal_id) FROM loyalty_transactions"), "T2");
  const std::string notices =
      "SELECT group_concat(notice_id || '|' || platform || '|' || event_type || '|' || payload || '|' || status || "
      "'|' || attempts || '|' || max_attempts || '|' || COALESCE(last_attempt, '-') || '|' || "
      "COALESCE(error_message, '-') || '|' || created_at) FROM aggregator_events";
  EXPECT_EQ(receiver.text(notices), sender.text(notices));
  EXPECT_EQ(stats->orders, 2u);
  EXPECT_EQ(stats->order_items, 1u);
  EXPECT_EQ(stats->kots, 1u);
  EXPECT_EQ(stats->kot_items, 1u);
  EXPECT_EQ(stats->payments, 1u);
  EXPECT_EQ(stats->credit_notes, 1u);
  EXPECT_EQ(stats->z_reports, 1u);
  EXPECT_EQ(stats->z_report_tax_breakdowns, 1u);
  EXPECT_EQ(stats->payment_refund_tax_breakdowns, 1u);
  EXPECT_EQ(stats->credit_transactions, 1u);
  EXPECT_EQ(stats->reservations, 1u);
  EXPECT_EQ(stats->suppliers, 1u);
  EXPECT_EQ(stats->purchase_order_items, 1u);
  // A customer stored is a customer counted.
  EXPECT_EQ(stats->customers, bundle.customers.size());
  EXPECT_EQ(receiver.count("SELECT COUNT(*) FROM customers"), static_cast<std::int64_t>(bundle.customers.size()));
  EXPECT_EQ(stats->payments_reconciled, 0u);
}

TEST_F(ImportTest, ASecondPushOfTheSameBundleChangesNothing) {
  const auto bundle = day_bundle_of(sender.conn);
  ASSERT_TRUE(receiver.import(bundle).ok());
  const auto before = dumps(receiver);
  auto again = receiver.import(bundle);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(dumps(receiver), before);
  EXPECT_EQ(again->orders, 0u);
  EXPECT_EQ(again->order_items, 0u);
  EXPECT_EQ(again->kots, 0u);
  EXPECT_EQ(again->payments, 0u);
  EXPECT_EQ(again->credit_notes, 0u);
  EXPECT_EQ(again->credit_transactions, 0u);
  EXPECT_EQ(again->reservations, 0u);
  EXPECT_EQ(again->customers, 0u);
  // Tax rows held as they come are not written again; a Z report of
  // another terminal is taken again whole.
  EXPECT_EQ(again->order_tax_breakdowns, 0u);
  EXPECT_EQ(again->z_reports, 1u);
}

// A closed day of another terminal reaches the primary with the make-up of
// its expected cash and the tax its credit notes gave back, as the terminal
// ships it (its export), so the consolidated view reads what the till closed.
TEST_F(ImportTest, AClosedZReportCarriesItsCashMakeUpAcrossTheBundle) {
  sender.exec(
      "UPDATE z_reports SET status = 'closed', opening_cash = 500, cash_sales_total = 1074.5, "
      "cash_refund_total = 157.5, refund_tax_total = 7.5, cash_in_total = 200, cash_out_total = 50, "
      "expected_cash = 1567, net_after_refunds = 843.8, tax_after_refunds = 42.2 WHERE id = 'z1'");
  auto shipped = export_z_reports(sender.conn);
  ASSERT_TRUE(shipped.ok()) << shipped.error();
  ASSERT_EQ(shipped->size(), 1u);
  FullSyncBundle bundle;
  bundle.terminal_id = "T2";
  bundle.sync_date = "2026-12-19";
  bundle.z_reports = *shipped;
  auto wired = read_full_sync_bundle(serialize_full_sync_bundle(bundle));
  ASSERT_TRUE(wired.ok()) << wired.error();

  // Over a report the receiver already holds too: the import replaces its figures.
  receiver.exec("INSERT INTO z_reports (id, report_date, status, terminal_id, created_at) "
                "VALUES ('z-old', '2026-12-19', 'open', 'T2', '2026-12-19 22:00:00')");
  auto stats = receiver.import(*wired);
  ASSERT_TRUE(stats.ok()) << stats.error();
  EXPECT_EQ(stats->z_reports, 1u);
  const std::string figures =
      "SELECT printf('%.2f %.2f %.2f %.2f %.2f %.2f', cash_sales_total, cash_refund_total, refund_tax_total, "
      "expected_cash, net_after_refunds, tax_after_refunds) "
      "FROM z_reports WHERE report_date = '2026-12-19' AND terminal_id = 'T2'";
  EXPECT_EQ(receiver.text(figures), "1074.50 157.50 7.50 1567.00 843.80 42.20");
  EXPECT_EQ(receiver.text(figures), sender.text(figures));
  // What the receiver holds adds up as the sender's did.
  EXPECT_EQ(receiver.text("SELECT printf('%.2f', opening_cash + cash_sales_total - cash_refund_total + cash_in_total - "
                          "cash_out_total) FROM z_reports WHERE terminal_id = 'T2'"),
            "1567.00");
}

TEST_F(ImportTest, EmptyBundleCommitsAndLeavesEverythingAsItWas) {
  const auto grants = receiver.count("SELECT COUNT(*) FROM role_permissions_v2");
  ASSERT_GT(grants, 0);
  FullSyncBundle empty;
  empty.terminal_id = "T2";
  empty.sync_date = "2026-12-19";
  auto stats = receiver.import(empty);
  ASSERT_TRUE(stats.ok()) << stats.error();
  EXPECT_EQ(serialize_import_stats(*stats), serialize_import_stats(ImportStats{}));
  EXPECT_EQ(receiver.count("SELECT COUNT(*) FROM role_permissions_v2"), grants);
  EXPECT_FALSE(receiver.conn.in_transaction());
}

TEST_F(ImportTest, ARefusedRecordRollsBackEveryEarlierStep) {
  auto bundle = day_bundle_of(sender.conn);
  // The store refuses a cash entry that takes nothing in or out.
  bundle.cash_entries.at(0).amount = 0;
  auto stats = receiver.import(bundle);
  ASSERT_FALSE(stats.ok());
  EXPECT_THAT(stats.error(), StartsWith("Failed to import cash_entry ce1: CHECK constraint failed"));
  for (const char* table : {"customers", "orders", "kots", "payments", "suppliers", "shifts"}) {
    EXPECT_EQ(receiver.count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE id LIKE '%1'"), 0) << table;
  }
  EXPECT_FALSE(receiver.conn.in_transaction());
}

TEST_F(ImportTest, AnotherConnectionWritingRefusesTheStart) {
  auto other = db::Connection::open(receiver.dir / "pos.db").value();
  ASSERT_TRUE(other.execute_batch("BEGIN IMMEDIATE").ok());
  auto stats = receiver.import(day_bundle_of(sender.conn));
  ASSERT_FALSE(stats.ok());
  EXPECT_EQ(stats.error(), "Failed to start import transaction: database is locked");
  ASSERT_TRUE(other.execute_batch("ROLLBACK").ok());
  EXPECT_EQ(receiver.count("SELECT COUNT(*) FROM orders WHERE id = 'o1'"), 0);
}

// Owners first, and a row whose owner is stored nowhere is passed over.
TEST_F(ImportTest, RowsWithoutTheirOwnerAreSkippedWithAWarning) {
  auto bundle = day_bundle_of(sender.conn);
  // A credit sale to a customer whose row never reached this terminal.
  bundle.credit_transactions.at(0).customer_id = "c-elsewhere";
  bundle.z_report_tax_breakdowns.at(0).z_report_id = "z-unknown";
  LogCapture log({kLog});
  auto stats = receiver.import(bundle);
  ASSERT_TRUE(stats.ok()) << stats.error();
  EXPECT_EQ(stats->credit_transactions, 0u);
  EXPECT_EQ(stats->z_report_tax_breakdowns, 0u);
  EXPECT_EQ(receiver.count("SELECT COUNT(*) FROM credit_transactions"), 0);
  EXPECT_EQ(receiver.count("SELECT COUNT(*) FROM payment_refund_tax_breakdown WHERE id = 'prtb1'"), 1);
  EXPECT_THAT(log.lines(), Contains("warning Failed to import credit_transaction ct1: FOREIGN KEY constraint failed"));
  // A report's tax rows wait for the report, which comes with them once closed.
  EXPECT_THAT(log.lines(), Not(Contains(HasSubstr("Failed to import z_report_tax_breakdown"))));
  bundle.z_report_tax_breakdowns.at(0).z_report_id = bundle.z_reports.at(0).id;
  auto again = receiver.import(bundle);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->z_report_tax_breakdowns, 1u);
  EXPECT_EQ(receiver.count("SELECT COUNT(*) FROM z_report_tax_breakdown WHERE id = 'zrtb1'"), 1);
}

// Purchasing rows and customers that the store refuses are left out, and
// the import still commits everything else.
TEST_F(ImportTest, RefusedPurchasingRowsAndCustomersAreSkipped) {
  receiver.exec(
      "INSERT INTO suppliers (id, name, created_at, updated_at) VALUES ('s-here', 'Local', '2026-12-01', "
      "'2026-12-01');"
      "INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, subtotal, tax_amount, "
      "discount_amount, total, created_at, updated_at) VALUES ('po-here', 'PO-T2-1', 's-here', 'ordered', "
      "'2026-12-18', 0, 0, 0, 0, '2026-12-18', '2026-12-18');"
      "INSERT INTO customers (id, phone, name) VALUES ('c-here', '9000000001', 'Asha (here)');");
  LogCapture log({kLog});
  auto stats = receiver.import(day_bundle_of(sender.conn));
  ASSERT_TRUE(stats.ok()) << stats.error();
  EXPECT_EQ(stats->purchase_orders, 0u);
  EXPECT_EQ(stats->suppliers, 1u);
  EXPECT_EQ(receiver.count("SELECT COUNT(*) FROM customers WHERE id = 'c1'"), 0);
  EXPECT_EQ(stats->customers, 0u);  // skipped, so not counted
  EXPECT_EQ(receiver.count("SELECT COUNT(*) FROM orders WHERE id = 'o1'"), 0);  // its customer stayed behind
  EXPECT_EQ(receiver.count("SELECT COUNT(*) FROM orders WHERE id = 'o2'"), 1);
  EXPECT_THAT(log.lines(), Contains(StartsWith("warning Failed to import purchase_order po1: UNIQUE constraint failed")));
  EXPECT_THAT(log.lines(), Contains(StartsWith("warning Failed to import purchase_order_item poi1: FOREIGN KEY")));
  EXPECT_THAT(log.lines(), Contains("warning Failed to import customer c1: UNIQUE constraint failed: customers.phone"));
}

TEST_F(ImportTest, ThisTerminalsOwnZReportAndItsBreakdownAreNeverTaken) {
  receiver.exec(
      "INSERT INTO z_reports (id, report_date, status, terminal_id, created_at, gross_sales) "
      "VALUES ('z-own', '2026-12-19', 'open', 'T1', '2026-12-19 23:00:00', 999);"
      "INSERT INTO z_report_tax_breakdown (id, z_report_id, component_code, component_name, rate, taxable_amount, "
      "tax_amount, display_order) VALUES ('zt-own', 'z-own', 'CGST', 'CGST', 2.5, 10, 0.25, 1);");
  auto bundle = day_bundle_of(sender.conn);
  bundle.z_reports.at(0).terminal_id = "T1";
  bundle.z_reports.at(0).gross_sales = 1;
  auto own_breakdown = bundle.z_report_tax_breakdowns.at(0);
  own_breakdown.id = "zt-echo";
  own_breakdown.z_report_id = "z-own";
  own_breakdown.tax_amount = 77;
  bundle.z_report_tax_breakdowns.push_back(own_breakdown);
  auto stats = receiver.import(bundle);
  ASSERT_TRUE(stats.ok()) << stats.error();
  EXPECT_EQ(stats->z_reports, 0u);
  EXPECT_EQ(stats->z_report_tax_breakdowns, 0u);
  EXPECT_EQ(receiver.count("SELECT CAST(gross_sales AS INTEGER) FROM z_reports WHERE id = 'z-own'"), 999);
  EXPECT_EQ(receiver.count("SELECT COUNT(*) FROM z_reports"), 1);
  EXPECT_EQ(receiver.count("SELECT CAST(tax_amount * 100 AS INTEGER) FROM z_report_tax_breakdown WHERE z_report_id = 'z-own'"), 25);
}

// Numbers that each terminal draws from its own counters live side by side.
TEST_F(ImportTest, NumbersDrawnOnTwoTerminalsAreAllKept) {
  receiver.exec(
      "INSERT INTO orders (id, order_number, order_type, status, grand_total, terminal_id, created_at, updated_at, "
      "business_date, token_number) VALUES ('t1-o', 'T1-0001', 'takeaway', 'completed', 10, 'T1', "
      "'2026-12-19 11:00:00', '2026-12-19 11:00:00', '2026-12-19', 1);"
      "INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, status, "
      "terminal_id, created_at) VALUES ('t1-cn', 'CN-000001', 't1-o', 'T1-0001', 'Cold', 'active', 'T1', "
      "'2026-12-19 11:30:00');"
      "INSERT INTO cash_declarations (id, declaration_date, denominations, declared_total, expected_cash, variance, "
      "created_at, terminal_id) VALUES ('t1-cd', '2026-12-19', '{}', 500, 500, 0, '2026-12-19 23:00:00', 'T1');");
  auto bundle = day_bundle_of(sender.conn);
  auto unnamed = bundle.cash_declarations.at(0);
  unnamed.id = "cd-t3";
  unnamed.terminal_id.reset();
  bundle.terminal_id = "T3";
  bundle.cash_declarations = {unnamed};
  auto stats = receiver.import(bundle);
  ASSERT_TRUE(stats.ok()) << stats.error();
  EXPECT_EQ(receiver.count("SELECT COUNT(*) FROM credit_notes WHERE credit_note_number IN ('CN-000001', 'CN-T2-000001')"), 2);
  EXPECT_EQ(receiver.count("SELECT COUNT(*) FROM orders WHERE business_date = '2026-12-19' AND token_number = 1"), 2);
  EXPECT_EQ(receiver.text("SELECT group_concat(terminal_id, ',') FROM (SELECT terminal_id FROM cash_declarations "
                          "WHERE declaration_date = '2026-12-19' ORDER BY terminal_id)"),
            "T1,T3");
}

// ---- platform notices and platform orders ----

struct NoticeCase {
  const char* name;
  const char* stored;    // status|attempts|last attempt of the copy here; nullptr: none
  const char* incoming;  // the same of the copy in the bundle
  const char* expected;
};

// Each terminal numbers its notices itself; the name they share is what
// makes the copies of one notice meet, and every terminal keeps the copy
// that went furthest, so the primary's answer reaches the terminal that
// queued it and a stale copy never undoes it.
TEST_F(ImportTest, ANoticeIsOneNoticeOnEveryTerminalAndKeepsTheCopyThatWentFurthest) {
  const NoticeCase cases[] = {
      {"queued on another terminal", nullptr, "pending|0|-", "pending|0|-"},
      {"sent by the primary", "pending|0|-", "sent|1|2026-12-19T12:01:00.000+00:00",
       "sent|1|2026-12-19T12:01:00.000+00:00"},
      {"a stale pending copy", "sent|1|2026-12-19T12:01:00.000+00:00", "pending|0|-",
       "sent|1|2026-12-19T12:01:00.000+00:00"},
      {"given up", "pending|2|2026-12-19T12:01:00.000+00:00", "expired|3|2026-12-19T12:09:00.000+00:00",
       "expired|3|2026-12-19T12:09:00.000+00:00"},
      {"delivered outranks given up", "sent|1|2026-12-19T12:01:00.000+00:00", "expired|3|2026-12-19T12:09:00.000+00:00",
       "sent|1|2026-12-19T12:01:00.000+00:00"},
      {"tried more often", "pending|1|2026-12-19T12:01:00.000+00:00", "pending|2|2026-12-19T12:02:00.000+00:00",
       "pending|2|2026-12-19T12:02:00.000+00:00"},
      {"tried less often", "pending|2|2026-12-19T12:02:00.000+00:00", "pending|1|2026-12-19T12:03:00.000+00:00",
       "pending|2|2026-12-19T12:02:00.000+00:00"},
      // 17:40 in India is 12:10 UTC: later, though it sorts before as text.
      {"tried as often, later as an instant", "pending|1|2026-12-19T12:05:00.000+00:00",
       "pending|1|2026-12-19T17:40:00+05:30", "pending|1|2026-12-19T17:40:00+05:30"},
      {"tried as often, earlier as an instant", "pending|1|2026-12-19T12:05:00.000+00:00",
       "pending|1|2026-12-19T17:30:00+05:30", "pending|1|2026-12-19T12:05:00.000+00:00"},
  };
  auto parts = [](const char* state) {
    std::vector<std::string> out;
    std::string s(state);
    for (std::size_t at = 0;;) {
      std::size_t bar = s.find('|', at);
      out.push_back(s.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
      if (bar == std::string::npos) return out;
      at = bar + 1;
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal t;
    // The primary's own notice holds the integer id the other terminal gave its notice too.
    t.exec("INSERT INTO aggregator_events (id, platform, event_type, payload, status, attempts, max_attempts, "
           "created_at, notice_id) VALUES (1, 'zomato', 'order_ready', '{\"platformOrderId\":\"Z-1\"}', 'pending', "
           "0, 3, '2026-12-19T12:00:00.000+00:00', 'n-primary')");
    if (c.stored) {
      auto p = parts(c.stored);
      t.exec("INSERT INTO aggregator_events (id, platform, event_type, payload, status, attempts, max_attempts, "
             "last_attempt, created_at, notice_id) VALUES (2, 'swiggy', 'order_rejected', '{}', '" + p[0] + "', " +
             p[1] + ", 3, " + (p[2] == "-" ? "NULL" : "'" + p[2] + "'") +
             ", '2026-12-19T12:00:00.000+00:00', 'n-client')");
    }
    auto p = parts(c.incoming);
    models::SyncAggregatorEvent notice;
    notice.id = 1;
    notice.platform = "swiggy";
    notice.event_type = "order_rejected";
    notice.payload = "{}";
    notice.status = p[0];
    notice.attempts = std::stoi(p[1]);
    notice.max_attempts = 3;
    if (p[2] != "-") notice.last_attempt = p[2];
    notice.created_at = "2026-12-19T12:00:00.000+00:00";
    notice.notice_id = "n-client";
    FullSyncBundle bundle;
    bundle.terminal_id = "T2";
    bundle.sync_date = "2026-12-19";
    bundle.aggregator_events = {notice};
    auto stats = t.import(bundle);
    ASSERT_TRUE(stats.ok()) << stats.error();
    EXPECT_EQ(t.text("SELECT status || '|' || attempts || '|' || COALESCE(last_attempt, '-') FROM aggregator_events "
                     "WHERE notice_id = 'n-client'"),
              c.expected);
    EXPECT_EQ(t.text("SELECT id || ' ' || platform || ' ' || status FROM aggregator_events WHERE notice_id = 'n-primary'"),
              "1 zomato pending");
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM aggregator_events"), 2);
  }
}

// A terminal that predates the names ships its notices without one: each is
// known by what its copies hold alike, so a second push adds nothing.
TEST_F(ImportTest, ANoticeOfATerminalThatNamesNoneIsStillStoredOnce) {
  auto bundle = day_bundle_of(sender.conn);
  ASSERT_EQ(bundle.aggregator_events.size(), 1u);
  bundle.aggregator_events.at(0).notice_id.reset();
  ASSERT_TRUE(receiver.import(bundle).ok());
  bundle.aggregator_events.at(0).status = "sent";
  ASSERT_TRUE(receiver.import(bundle).ok());
  EXPECT_EQ(receiver.text("SELECT group_concat(status || ' ' || notice_id) FROM aggregator_events"),
            "sent legacy:swiggy|order_placed|2026-12-19 11:59:00|{}");
}

struct PlatformOrderCase {
  const char* name;
  const char* stored_status;
  const char* stored_updated_at;
  const char* incoming_status;
  const char* incoming_updated_at;
  const char* expected;
};

// The terminals stamp a platform order's changes in more than one form (and
// rows written before all of them used UTC stay so): the later instant wins,
// never the text that sorts after.
TEST_F(ImportTest, APlatformOrderTakesOnlyACopyLaterAsAnInstant) {
  const PlatformOrderCase cases[] = {
      {"a stale acceptance stamped in local time", "cancelled", "2026-12-19T08:40:00.000+00:00", "accepted",
       "2026-12-19T13:30:00+05:30", "cancelled"},
      {"a later cancellation stamped in UTC", "accepted", "2026-12-19T13:30:00+05:30", "cancelled",
       "2026-12-19T08:40:00.000+00:00", "cancelled"},
      {"the same instant", "accepted", "2026-12-19T13:30:00+05:30", "cancelled", "2026-12-19T08:00:00.000+00:00",
       "accepted"},
      {"a stored stamp that reads as no time", "accepted", "soon", "cancelled", "2026-12-19T08:00:00.000+00:00",
       "cancelled"},
      // A till's cancellation once wrote the local time without an offset:
      // 14:00 in India is 08:30 UTC.
      {"a later delivery after a cancellation stamped in local time", "cancelled", "2026-12-19 14:00:00",
       "delivered", "2026-12-19T09:00:00.000+00:00", "delivered"},
      {"a stale acceptance after a cancellation stamped in local time", "cancelled", "2026-12-19 14:00:00",
       "accepted", "2026-12-19T08:20:00.000+00:00", "cancelled"},
  };
  tavolyn::testing::ZoneFor india("IST-5:30");
  auto bundle = day_bundle_of(sender.conn);
  ASSERT_TRUE(receiver.import(bundle).ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    receiver.exec(std::string("UPDATE aggregator_orders SET status = '") + c.stored_status + "', updated_at = '" +
                  c.stored_updated_at + "' WHERE id = 'ao1'");
    auto copy = bundle.aggregator_orders.at(0);
    copy.status = c.incoming_status;
    copy.updated_at = c.incoming_updated_at;
    FullSyncBundle one;
    one.terminal_id = "T2";
    one.sync_date = "2026-12-19";
    one.aggregator_orders = {copy};
    ASSERT_TRUE(receiver.import(one).ok());
    EXPECT_EQ(receiver.text("SELECT status FROM aggregator_orders WHERE id = 'ao1'"), c.expected);
  }
}

// The row of each family in the second terminal's day (import_fixture.hpp).
const char* day_row_of(std::string_view table) {
  for (const auto& [t, id] : {std::pair{"suppliers", "s1"}, {"aggregator_orders", "ao1"}, {"purchase_orders", "po1"},
                              {"reservations", "r1"}, {"waitlist", "w1"}, {"shifts", "sh1"},
                              {"settlement_records", "sr1"}, {"open_bottles", "ob1"}, {"physical_counts", "pc1"},
                              {"food_wastage_records", "fw1"}, {"aggregator_reconciliations", "ar1"},
                              {"aggregator_recon_results", "arr1"}}) {
    if (table == t) return id;
  }
  return nullptr;
}

struct WeighCase {
  const char* name;
  const char* stored;
  const char* copy;
  bool taken;
};

// Every till of a restaurant stamps in its one zone, some families in the
// local wall clock without an offset, others with the offset; a stamp the
// bound moved carries the offset. Pinned west of UTC, where a stamp without
// an offset sorts as text before one with it of the same moment.
TEST_F(ImportTest, EveryFamilyOfStampedCopiesTakesOnlyACopyLaterAsAnInstant) {
  const WeighCase cases[] = {
      {"a later edit without an offset over a stamp with one", "2026-12-19T10:00:00.500-10:00",
       "2026-12-19 10:00:01", true},
      {"an earlier edit with an offset over a later one without", "2026-12-19 10:00:01",
       "2026-12-19T10:00:00.500-10:00", false},
      {"the same instant in another form", "2026-12-19 10:00:00", "2026-12-19T20:00:00Z", false},
      {"a later edit over a stored stamp that names no time", "zzzz", "2026-12-19T10:00:00-10:00", true},
  };
  tavolyn::testing::ZoneFor honolulu("HST10");
  const FullSyncBundle day = day_bundle_of(sender.conn);
  ASSERT_TRUE(receiver.import(day).ok());
  for (const auto& f : sync::testing::kStampedFamilies) {
    // A notice weighs its last try only between copies as far on and as often
    // tried, read as the queue writes it (UTC): a guard of its own.
    if (std::string_view(f.table) == "aggregator_events") continue;
    const char* id = day_row_of(f.table);
    ASSERT_NE(id, nullptr) << f.table;
    for (const WeighCase& c : cases) {
      SCOPED_TRACE(std::string(f.name) + ": " + c.name);
      const std::string where = std::string(" FROM ") + f.table + " WHERE " + f.key + " = '" + id + "'";
      receiver.exec(std::string("UPDATE ") + f.table + " SET " + f.marked + " = 'held', " + f.stamp + " = '" +
                    c.stored + "' WHERE " + f.key + " = '" + id + "'");
      FullSyncBundle copy;
      copy.terminal_id = "T2";
      copy.sync_date = day.sync_date;
      f.copy(day, copy, {id, "the copy", c.copy});
      auto imported = receiver.import(copy);
      ASSERT_TRUE(imported.ok()) << imported.error();
      EXPECT_EQ(receiver.text(std::string("SELECT ") + f.marked + where), c.taken ? "the copy" : "held");
    }
  }
}

TEST_F(ImportTest, RowsOncePerKeyKeepTheStoredRow) {
  receiver.exec(
      "INSERT INTO daily_aggregates (id, aggregate_date, total_orders, created_at) VALUES ('da-here', '2026-12-19', 9, "
      "'2026-12-19 23:50:00');");
  auto first = day_bundle_of(sender.conn);
  ASSERT_TRUE(receiver.import(first).ok());
  // The same order's offer replaced on the sender: a new id for one order.
  auto bundle = first;
  bundle.order_offers.at(0).id = "oo-replaced";
  LogCapture log({kLog});
  auto stats = receiver.import(bundle);
  ASSERT_TRUE(stats.ok()) << stats.error();
  EXPECT_EQ(receiver.text("SELECT id FROM daily_aggregates WHERE aggregate_date = '2026-12-19'"), "da-here");
  EXPECT_EQ(receiver.text("SELECT id FROM order_offers WHERE order_id = 'o1'"), "oo1");
  EXPECT_THAT(log.lines(), Contains(HasSubstr("warning Failed to import daily_aggregate da1: ")));
  EXPECT_THAT(log.lines(), Contains(HasSubstr("warning Failed to import order_offer oo-replaced: ")));
}

// Money in a drawer is never taken off the books by a copy: an order
// cancelled elsewhere keeps the payment it holds (where such a copy comes
// from another terminal, the primary refuses it whole, result_checks.hpp).
TEST_F(ImportTest, AnImportCancelsNoPaymentOfItsOwnAccord) {
  auto bundle = day_bundle_of(sender.conn);
  ASSERT_TRUE(receiver.import(bundle).ok());
  bundle.orders.at(0).status = "cancelled";
  bundle.orders.at(0).updated_at = "2026-12-19 14:00:00";
  auto stats = receiver.import(bundle);
  ASSERT_TRUE(stats.ok()) << stats.error();
  EXPECT_EQ(stats->payments_reconciled, 0u);
  EXPECT_EQ(receiver.text("SELECT status FROM payments WHERE id = 'p1'"), "completed");
}

// ---- users, credentials and settings ----

TEST_F(ImportTest, CredentialsNeverComeFromABundle) {
  receiver.exec(
      "INSERT INTO users (id, username, display_name, role, password_hash, pin, created_at, updated_at) VALUES "
      "('u-known', 'meera', 'Meera', 'staff', 'stored-hash', 'stored-pin', '2026-12-01', '2026-12-01');");
  models::SyncUser known;
  known.id = "u-known";
  known.username = "meera";
  known.display_name = "Meera K";
  known.role = "manager";
  known.password_hash = "$2b$12$attacker";
  known.pin = "0000";
  known.created_at = "2026-12-01";
  known.updated_at = "2026-12-19";
  models::SyncUser fresh = known;
  fresh.id = "u-new";
  fresh.username = "ravi";
  models::SyncUser taken = known;
  taken.id = "u-other";
  FullSyncBundle bundle;
  bundle.terminal_id = "T2";
  bundle.sync_date = "2026-12-19";
  bundle.users = {known, fresh, taken};
  LogCapture log({kLog});
  auto stats = receiver.import(bundle);
  ASSERT_TRUE(stats.ok()) << stats.error();
  EXPECT_EQ(stats->users, 2u);
  EXPECT_EQ(receiver.text("SELECT display_name || '|' || role || '|' || password_hash || '|' || pin FROM users "
                          "WHERE id = 'u-known'"),
            "Meera K|manager|stored-hash|stored-pin");
  EXPECT_EQ(receiver.text("SELECT password_hash || '|' || COALESCE(pin, 'none') FROM users WHERE id = 'u-new'"),
            "|none");
  EXPECT_THAT(log.lines(),
              Contains("warning Skipping user u-other (username 'meera' already taken by a different ID)"));
}

TEST_F(ImportTest, SettingsMergeSparesThisTerminalsOwnAndSecretColumns) {
  receiver.exec(
      "UPDATE settings SET currency = 'INR', manager_pin = 'pin-here', recovery_key_hash = 'rk-here', "
      "restaurant_uid = 'uid-here', printer_kot = 'KOT-1' WHERE id = 1;");
  FullSyncBundle bundle;
  bundle.terminal_id = "T2";
  bundle.sync_date = "2026-12-19";
  bundle.settings = SortedJson{json::parse(R"({"currency":"USD","manager_pin":"1111","recovery_key_hash":"x",
      "restaurant_uid":"uid-there","printer_kot":"KOT-9","Currency":"EUR","no_such_column":1,"id":7,
      "restaurant_name":["not","scalar"]})").value()};
  LogCapture log({kLog});
  auto stats = receiver.import(bundle);
  ASSERT_TRUE(stats.ok()) << stats.error();
  EXPECT_TRUE(stats->settings_updated);
  EXPECT_EQ(receiver.text("SELECT currency || '|' || manager_pin || '|' || recovery_key_hash || '|' || "
                          "restaurant_uid || '|' || printer_kot FROM settings WHERE id = 1"),
            "USD|pin-here|rk-here|uid-here|KOT-1");
  EXPECT_EQ(receiver.count("SELECT COUNT(*) FROM settings"), 1);
  EXPECT_THAT(log.lines(), Contains("debug import_settings: skipping unknown column 'Currency'"));
  EXPECT_THAT(log.lines(), Contains("debug import_settings: skipping unknown column 'no_such_column'"));
  EXPECT_THAT(log.lines(), Contains("debug import_settings: skipping non-scalar column 'restaurant_name'"));
}

TEST_F(ImportTest, SettingsThatAreNotAnObjectAreLeftAlone) {
  for (const char* value : {"null", "\"text\"", "[1,2]", "{}"}) {
    FullSyncBundle bundle;
    bundle.terminal_id = "T2";
    bundle.sync_date = "2026-12-19";
    bundle.settings = SortedJson{json::parse(value).value()};
    auto stats = receiver.import(bundle);
    ASSERT_TRUE(stats.ok()) << value << ": " << stats.error();
    EXPECT_FALSE(stats->settings_updated) << value;
  }
}

// ---- orders and KOTs move only forward ----

struct OrderCase {
  const char* name;
  const char* stored_updated_at;  // nullptr: NULL
  const char* incoming_updated_at;
  bool replaced;
};

TEST_F(ImportTest, AnOrderTakesOnlyANewerCopyAndKeepsWhereItWasOpened) {
  const OrderCase cases[] = {
      {"newer", "2026-12-19 13:00:00", "2026-12-19 13:00:01", true},
      {"equal", "2026-12-19 13:00:00", "2026-12-19 13:00:00", false},
      {"older", "2026-12-19 13:00:00", "2026-12-19 12:59:59", false},
      {"stored without a time", nullptr, "2026-12-19 13:00:01", false},
      // Stamps of different writers and zones are compared as instants, not as text.
      {"newer, with a fraction after a whole second", "2026-12-19T13:00:00+05:30", "2026-12-19T13:00:00.25+05:30",
       true},
      {"newer, in the zone's own form after a UTC one", "2026-12-19 07:30:00", "2026-12-19T13:00:00.5+05:30", true},
      {"older, in UTC after the zone's own form", "2026-12-19T13:00:00.5+05:30", "2026-12-19 07:30:00", false},
      {"older, though it sorts after as text", "2026-12-19T10:00:00+02:00", "2026-12-19T13:00:00+05:30", false},
      {"newer, though it sorts before as text", "2026-12-19T13:00:00+05:30", "2026-12-19T12:00:00+02:00", true},
      // Two changes within one millisecond are still one after the other.
      {"newer by a nanosecond", "2026-12-19T13:00:00.504503374+05:30", "2026-12-19T13:00:00.504503375+05:30", true},
      {"older by a microsecond", "2026-12-19T13:00:00.504504+05:30", "2026-12-19T13:00:00.504503374+05:30", false},
      {"newer within the second an older release stamped whole", "2026-12-19 07:30:00",
       "2026-12-19T13:00:00.000000001+05:30", true},
  };
  const auto incoming = day_bundle_of(sender.conn).orders.at(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal t;
    t.exec(std::string("INSERT INTO orders (id, order_number, order_type, status, grand_total, terminal_id, "
                       "created_by, created_at, updated_at, covers, payment_locked) VALUES ('o1', 'HERE-1', "
                       "'takeaway', 'active', 50, 'T9', NULL, '2026-12-19 11:00:00', ") +
           (c.stored_updated_at ? "'" + std::string(c.stored_updated_at) + "'" : "NULL") + ", 3, 1);");
    auto order = incoming;
    order.reservation_id.reset();
    order.customer_id.reset();
    order.updated_at = c.incoming_updated_at;
    FullSyncBundle bundle;
    bundle.terminal_id = "T2";
    bundle.sync_date = "2026-12-19";
    bundle.orders = {order};
    auto stats = t.import(bundle);
    ASSERT_TRUE(stats.ok()) << stats.error();
    EXPECT_EQ(stats->orders, c.replaced ? 1u : 0u);
    EXPECT_EQ(t.text("SELECT status || '|' || order_number || '|' || order_type || '|' || terminal_id || '|' || "
                     "created_at || '|' || covers || '|' || payment_locked FROM orders WHERE id = 'o1'"),
              std::string(c.replaced ? "completed" : "active") +
                  "|HERE-1|takeaway|T9|2026-12-19 11:00:00|3|1");
  }
}

struct LineCase {
  const char* name;
  int stored_refunded;
  const char* stored_status;
  bool stored_comp;
  const char* stored_food_cost;  // SQL literal
  int incoming_refunded;
  const char* incoming_status;
  bool incoming_comp;
  std::optional<double> incoming_food_cost;
  const char* expected;  // refunded|status|comp|reason|food cost
  unsigned counted;
};

TEST_F(ImportTest, AnOrderLineOnlyEverGains) {
  const LineCase cases[] = {
      {"more refunded", 1, "served", false, "NULL", 2, "served", false, {}, "2|served|0|-|-", 1},
      {"less refunded", 1, "served", false, "NULL", 0, "served", false, {}, "1|served|0|-|-", 0},
      {"cancelled elsewhere", 0, "served", false, "NULL", 0, "cancelled", false, {}, "0|cancelled|0|-|-", 1},
      {"revived elsewhere", 0, "cancelled", false, "NULL", 0, "served", false, {}, "0|cancelled|0|-|-", 0},
      {"sent to the kitchen elsewhere", 0, "pending", false, "NULL", 0, "sent_to_kitchen", false, {},
       "0|sent_to_kitchen|0|-|-", 1},
      {"ready elsewhere", 0, "sent_to_kitchen", false, "NULL", 0, "ready", false, {}, "0|ready|0|-|-", 1},
      {"older step elsewhere", 0, "ready", false, "NULL", 0, "pending", false, {}, "0|ready|0|-|-", 0},
      {"unknown step elsewhere", 0, "pending", false, "NULL", 0, "lost", false, {}, "0|pending|0|-|-", 0},
      {"made free", 0, "served", false, "NULL", 0, "served", true, {}, "0|served|1|birthday|-", 1},
      {"charged again", 0, "served", true, "NULL", 0, "served", false, {}, "0|served|1|stored|-", 0},
      {"costed elsewhere", 0, "served", false, "NULL", 0, "served", false, 4.5, "0|served|0|-|4.5", 1},
      {"cost not cleared", 0, "served", false, "3.0", 0, "served", false, {}, "0|served|0|-|3.0", 0},
      {"other cost alone", 0, "served", false, "3.0", 0, "served", false, 9.0, "0|served|0|-|3.0", 0},
  };
  const auto day = day_bundle_of(sender.conn);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal t;
    FullSyncBundle owners = day;
    owners.order_items.clear();
    owners.kot_items.clear();
    owners.order_item_addons.clear();
    owners.credit_note_items.clear();
    owners.bottle_pours.clear();
    ASSERT_TRUE(t.import(owners).ok());
    t.exec(std::string("INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, "
                       "total_price, status, created_at, refunded_qty, is_comp, comp_reason, food_cost) VALUES "
                       "('oi1', 'o1', (SELECT id FROM menu_items ORDER BY id LIMIT 1), 'Dal', 2, 50, 5, 100, '") +
           c.stored_status + "', '2026-12-19 12:01:00', " + std::to_string(c.stored_refunded) + ", " +
           (c.stored_comp ? "1, 'stored'" : "0, NULL") + ", " + c.stored_food_cost + ");");
    auto line = day.order_items.at(0);
    line.refunded_qty = c.incoming_refunded;
    line.status = c.incoming_status;
    line.is_comp = c.incoming_comp;
    line.comp_reason = c.incoming_comp ? std::optional<std::string>("birthday") : std::nullopt;
    line.food_cost = c.incoming_food_cost;
    line.quantity = 7;  // never taken
    FullSyncBundle bundle;
    bundle.terminal_id = "T2";
    bundle.sync_date = "2026-12-19";
    bundle.order_items = {line};
    auto stats = t.import(bundle);
    ASSERT_TRUE(stats.ok()) << stats.error();
    EXPECT_EQ(stats->order_items, c.counted);
    EXPECT_EQ(t.text("SELECT refunded_qty || '|' || status || '|' || is_comp || '|' || COALESCE(comp_reason, '-') "
                     "|| '|' || COALESCE(food_cost, '-') FROM order_items WHERE id = 'oi1'"),
              c.expected);
    EXPECT_EQ(t.count("SELECT quantity FROM order_items WHERE id = 'oi1'"), 2);
  }
}

// The copy of an order that replaces the stored row came with the lines of
// its bill: a stored line takes their content too, where the copy is newer.
struct ReplacedLineCase {
  const char* name;
  const char* copy_updated_at;  // the stored order's is 2026-12-19 13:00:00
  const char* stored_status;
  int stored_refunded;
  const char* copy_status;
  int quantity;
  double unit_price;
  double discount_percent;
  double total_price;
  const char* variant_name;  // nullptr: none
  const char* notes;
  const char* expected;  // quantity|unit|discount %|discount|total|variant|notes|status|refunded
  unsigned counted;
};

TEST_F(ImportTest, ANewerBillsLinesComeWithItAndNoOtherCopyMovesTheirContent) {
  constexpr const char* kHeld = "2|50.00|0.00|0.00|100.00|-|-|served|1";
  const ReplacedLineCase cases[] = {
      {"discounted on the newer bill", "2026-12-19 14:00:00", "served", 1, "served", 2, 50, 10, 90, nullptr, nullptr,
       "2|50.00|10.00|10.00|90.00|-|-|served|1", 1},
      {"rung up again on the newer bill", "2026-12-19 14:00:00", "served", 1, "served", 3, 60, 0, 180, "Large",
       "less oil", "3|60.00|0.00|0.00|180.00|Large|less oil|served|1", 1},
      {"sent on and discounted on the newer bill", "2026-12-19 14:00:00", "pending", 1, "served", 2, 50, 10, 90,
       nullptr, nullptr, "2|50.00|10.00|10.00|90.00|-|-|served|1", 1},
      {"the same bill", "2026-12-19 13:00:00", "served", 1, "served", 2, 50, 10, 90, nullptr, nullptr, kHeld, 0},
      {"an older bill", "2026-12-19 12:30:00", "served", 1, "served", 2, 50, 10, 90, nullptr, nullptr, kHeld, 0},
      {"cancelled here", "2026-12-19 14:00:00", "cancelled", 1, "served", 2, 50, 10, 90, nullptr, nullptr,
       "2|50.00|0.00|0.00|100.00|-|-|cancelled|1", 0},
      {"fewer units than refunded", "2026-12-19 14:00:00", "served", 2, "served", 1, 50, 0, 50, nullptr, nullptr,
       "2|50.00|0.00|0.00|100.00|-|-|served|2", 0},
  };
  const auto day = day_bundle_of(sender.conn);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal t;
    ASSERT_TRUE(t.import(day).ok());
    t.exec(std::string("UPDATE order_items SET status = '") + c.stored_status +
           "', refunded_qty = " + std::to_string(c.stored_refunded) + " WHERE id = 'oi1'");
    auto order = day.orders.at(0);
    order.updated_at = c.copy_updated_at;
    auto line = day.order_items.at(0);
    line.status = c.copy_status;
    line.quantity = c.quantity;
    line.unit_price = c.unit_price;
    line.discount_percent = c.discount_percent;
    line.discount_amount = c.unit_price * c.quantity * c.discount_percent / 100;
    line.total_price = c.total_price;
    line.variant_name = c.variant_name ? std::optional<std::string>(c.variant_name) : std::nullopt;
    line.notes = c.notes ? std::optional<std::string>(c.notes) : std::nullopt;
    FullSyncBundle bundle;
    bundle.terminal_id = "T2";
    bundle.sync_date = "2026-12-19";
    bundle.orders = {order};
    bundle.order_items = {line};
    auto stats = t.import(bundle);
    ASSERT_TRUE(stats.ok()) << stats.error();
    EXPECT_EQ(stats->order_items, c.counted);
    EXPECT_EQ(t.text("SELECT printf('%d|%.2f|%.2f|%.2f|%.2f|%s|%s|%s|%d', quantity, unit_price, "
                     "COALESCE(discount_percent, 0), COALESCE(discount_amount, 0), total_price, "
                     "COALESCE(variant_name, '-'), COALESCE(notes, '-'), status, refunded_qty) "
                     "FROM order_items WHERE id = 'oi1'"),
              c.expected);
    // What the newer bill's lines hold is what the next one is made from:
    // taken again, the copy changes nothing more.
    auto again = t.import(bundle);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->order_items, 0u);
  }
}

// A bill's tax rows are those of the copy of its order that the terminal
// holds: a copy older than it leaves them as they are, however it is
// imported, and tax rows that come without their order's row add only what
// is not held.
struct ReplacedTaxCase {
  const char* name;
  const char* copy_updated_at;  // the stored order's is 2026-12-19 13:00:00
  bool order_carried;
  const char* expected;  // the order's tax rows: code|taxable|tax, by code
  unsigned counted;
};

TEST_F(ImportTest, ANewerBillsTaxRowsComeWithItAndAnOlderCopyLeavesThem) {
  constexpr const char* kHeld = "CGST|100.00|2.50";
  constexpr const char* kCopy = "CGST|90.00|2.25 SGST|90.00|2.25";
  const ReplacedTaxCase cases[] = {
      {"a newer bill", "2026-12-19 14:00:00", true, kCopy, 2},
      // Taken again after an import that ended once the order was in.
      {"the same bill", "2026-12-19 13:00:00", true, kCopy, 2},
      {"an older bill", "2026-12-19 12:30:00", true, kHeld, 0},
      // Later as text, earlier as a time.
      {"an older bill stamped in another form", "2026-12-19T12:30:00Z", true, kHeld, 0},
      {"no order row", "2026-12-19 14:00:00", false, "CGST|100.00|2.50 SGST|90.00|2.25", 1},
  };
  const auto day = day_bundle_of(sender.conn);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal t;
    ASSERT_TRUE(t.import(day).ok());
    auto order = day.orders.at(0);
    order.updated_at = c.copy_updated_at;
    auto cgst = day.order_tax_breakdowns.at(0);
    ASSERT_EQ(cgst.order_id, order.id);
    cgst.taxable_amount = 90;
    cgst.tax_amount = 2.25;
    auto sgst = cgst;
    sgst.id = "otb-sgst";
    sgst.component_code = "SGST";
    sgst.component_name = "SGST";
    FullSyncBundle bundle;
    bundle.terminal_id = "T2";
    bundle.sync_date = "2026-12-19";
    if (c.order_carried) bundle.orders = {order};
    bundle.order_tax_breakdowns = {cgst, sgst};
    auto stats = t.import(bundle);
    ASSERT_TRUE(stats.ok()) << stats.error();
    EXPECT_EQ(stats->order_tax_breakdowns, c.counted);
    EXPECT_EQ(t.text("SELECT group_concat(r, ' ') FROM (SELECT printf('%s|%.2f|%.2f', component_code, "
                     "taxable_amount, tax_amount) AS r FROM order_tax_breakdown WHERE order_id = '" + order.id +
                     "' ORDER BY component_code)"),
              c.expected);
  }
}

// Two open dine-in orders of T3 on the business day, each billed by the
// orders family on its lines: A with two lines, B with one.
constexpr const char* kTwoOpenOrders = R"sql(
INSERT INTO orders (id, order_number, order_type, status, table_number, terminal_id, created_at, updated_at, business_date)
  VALUES ('oA', 'T3-0001', 'dine_in', 'active', 'M1', 'T3', '2026-12-19 12:00:00', '2026-12-19 12:30:00', '2026-12-19'),
         ('oB', 'T3-0002', 'dine_in', 'active', 'M2', 'T3', '2026-12-19 12:05:00', '2026-12-19 12:30:00', '2026-12-19');
INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status, created_at)
  SELECT 'lA1', 'oA', id, 'Dal', 2, 150, 5, 300, 'sent_to_kitchen', '2026-12-19 12:01:00' FROM menu_items ORDER BY id LIMIT 1;
INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status, created_at)
  SELECT 'lA2', 'oA', id, 'Naan', 1, 290, 5, 290, 'sent_to_kitchen', '2026-12-19 12:02:00' FROM menu_items ORDER BY id LIMIT 1;
INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status, created_at)
  SELECT 'lB1', 'oB', id, 'Paneer', 1, 320, 5, 320, 'sent_to_kitchen', '2026-12-19 12:06:00' FROM menu_items ORDER BY id LIMIT 1;
)sql";

// Whether `order` is billed as the lines it holds and its tax rows are its
// bill's, on `t`.
::testing::AssertionResult billed_as_held(Terminal& t, const std::string& order) {
  auto billed = orders::bill_of_lines_in_tx(t.conn, order);
  if (!billed) return ::testing::AssertionFailure() << billed.error();
  std::vector<std::string> bill_rows;
  for (const auto& c : billed->tax_rows) {
    char row[96];
    std::snprintf(row, sizeof row, "%s:%.2f:%.2f", c.component_code.c_str(), c.taxable_amount, c.tax_amount);
    bill_rows.push_back(row);
  }
  std::sort(bill_rows.begin(), bill_rows.end());
  std::string want = [&] {
    char total[32];
    std::snprintf(total, sizeof total, "%.2f", billed->grand_total);
    return std::string(total);
  }();
  for (const auto& r : bill_rows) want += " " + r;
  const std::string held = t.text(
      "SELECT printf('%.2f', grand_total) || COALESCE((SELECT group_concat(r, '') FROM (SELECT ' ' || component_code "
      "|| ':' || printf('%.2f:%.2f', taxable_amount, tax_amount) AS r FROM order_tax_breakdown WHERE order_id = o.id "
      "ORDER BY r)), '') FROM orders o WHERE id = '" + order + "'");
  if (held == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << order << " holds " << held << " (bill, tax rows), its lines' bill " << want;
}

// The line moves here as the copy names it, though neither order's row is
// newer than the one held (a terminal of an earlier release took the
// moved-to order's bill without its lines): both are billed on what they
// hold now, under their stamps, as the mover billed them.
TEST_F(ImportTest, ALineThatMovesHereLeavesBothOrdersBilledOnTheirLinesThoughNeitherRowIsNewer) {
  Terminal mover, holder;
  mover.exec(kTwoOpenOrders);
  for (const char* o : {"oA", "oB"}) ASSERT_TRUE(rebill_keeping_stamp(mover.conn, o, std::chrono::system_clock::now()).ok());
  ASSERT_TRUE(holder.import(day_bundle_of(mover.conn)).ok());

  // The split: lA2 goes to B, and the mover bills both again.
  mover.exec("UPDATE order_items SET order_id = 'oB' WHERE id = 'lA2'");
  for (const char* o : {"oA", "oB"}) ASSERT_TRUE(rebill_keeping_stamp(mover.conn, o, std::chrono::system_clock::now()).ok());
  // The holder still bills B on its one line, under the stamp the mover's
  // copy carries: the copy's row is no newer.
  ASSERT_TRUE(holder.import(day_bundle_of(mover.conn)).ok());

  EXPECT_EQ(holder.text("SELECT group_concat(id) FROM (SELECT id FROM order_items WHERE order_id = 'oB' ORDER BY id)"),
            "lA2,lB1");
  const std::string bills = "SELECT group_concat(r, ' ') FROM (SELECT id || ':' || printf('%.2f/%.2f', subtotal, "
                            "grand_total) || ':' || updated_at AS r FROM orders WHERE id IN ('oA', 'oB') ORDER BY id)";
  EXPECT_EQ(holder.text(bills), mover.text(bills));
  for (const char* o : {"oA", "oB"}) EXPECT_TRUE(billed_as_held(holder, o));
}

// A copy of another terminal's open order whose tax rows are of another bill
// than its own (a copy its earlier release wrote): the order is billed again
// here, and its rows are its bill's; a settled order of another terminal
// keeps what its terminal settled.
TEST_F(ImportTest, AnotherTerminalsOpenOrderWhoseCopyBringsTaxRowsOfAnotherBillIsBilledAgain) {
  Terminal t3, here;
  t3.exec(kTwoOpenOrders);
  for (const char* o : {"oA", "oB"}) ASSERT_TRUE(rebill_keeping_stamp(t3.conn, o, std::chrono::system_clock::now()).ok());
  ASSERT_TRUE(here.import(day_bundle_of(t3.conn)).ok());
  t3.exec("UPDATE orders SET status = 'paid' WHERE id = 'oB';"
          "UPDATE order_tax_breakdown SET taxable_amount = 320, tax_amount = 8 WHERE order_id IN ('oA', 'oB')");
  here.exec("UPDATE orders SET status = 'paid' WHERE id = 'oB'");
  const std::string b_rows = here.text("SELECT group_concat(tax_amount) FROM order_tax_breakdown WHERE order_id = 'oB'");

  tavolyn::testing::StatementRecorder recorder(here.conn);
  ASSERT_TRUE(here.import(day_bundle_of(t3.conn)).ok());
  // What weighs the copy's bills reads the orders it names by their keys.
  for (const auto& sql : recorder.take()) {
    if (sql.find("JOIN orders o ON o.id") == std::string::npos) continue;
    EXPECT_THAT(tavolyn::testing::whole_table_reads(here.conn, sql), IsEmpty()) << sql;
  }
  EXPECT_TRUE(billed_as_held(here, "oA"));
  EXPECT_EQ(here.text("SELECT updated_at FROM orders WHERE id = 'oA'"), "2026-12-19 12:30:00");
  EXPECT_EQ(here.text("SELECT group_concat(tax_amount) FROM order_tax_breakdown WHERE order_id = 'oB'"), "8.0,8.0")
      << "was " << b_rows;
}

TEST(MendOpenBills, EveryOpenOrderIsBilledOnItsLinesAndTheSettledKeepTheirBills) {
  struct Case {
    std::string name;
    std::string status;
    std::string broken;  // SQL that leaves A's bill apart from its lines, {status} for A's status
    bool mended;
  };
  const Case cases[] = {
      {"billed on lines it no longer holds", "active", "UPDATE orders SET subtotal = 320, grand_total = 336 "
                                                         "WHERE id = 'oA'", true},
      {"tax rows of another bill", "active", "UPDATE order_tax_breakdown SET tax_amount = 8 WHERE order_id = 'oA'", true},
      // Rows that add up to the bill's tax but are not its rows.
      {"tax split otherwise between its rows", "active",
       "UPDATE order_tax_breakdown SET tax_amount = tax_amount + CASE WHEN component_code = (SELECT "
       "MIN(component_code) FROM order_tax_breakdown WHERE order_id = 'oA') THEN 1 ELSE -1 END WHERE order_id = 'oA'",
       true},
      {"tax rows taxing another amount", "active",
       "UPDATE order_tax_breakdown SET taxable_amount = 320 WHERE order_id = 'oA'", true},
      {"partly paid, billed on other lines", "partially_paid", "UPDATE orders SET grand_total = 336 WHERE id = 'oA'", true},
      {"held, billed on other lines", "held", "UPDATE orders SET grand_total = 336 WHERE id = 'oA'", true},
      {"paid", "paid", "UPDATE orders SET grand_total = 336 WHERE id = 'oA'", false},
      {"cancelled", "cancelled", "UPDATE orders SET grand_total = 336 WHERE id = 'oA'", false},
      {"billed as its lines", "active", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal t;
    t.exec(kTwoOpenOrders);
    for (const char* o : {"oA", "oB"}) ASSERT_TRUE(rebill_keeping_stamp(t.conn, o, std::chrono::system_clock::now()).ok());
    t.exec("UPDATE orders SET status = '" + c.status + "' WHERE id = 'oA'");
    if (!c.broken.empty()) t.exec(c.broken);
    const std::string before = t.text("SELECT printf('%.2f', grand_total) FROM orders WHERE id = 'oA'");

    tavolyn::testing::StatementRecorder recorder(t.conn);
    auto mended = mend_open_bills(t.conn, std::chrono::system_clock::now());
    // The open bills are found by their status, each read by its key.
    for (const auto& sql : recorder.take()) {
      EXPECT_THAT(tavolyn::testing::whole_table_reads(t.conn, sql), IsEmpty()) << sql;
    }
    ASSERT_TRUE(mended.ok()) << mended.error();
    EXPECT_EQ(*mended, c.mended ? std::vector<std::string>{"oA"} : std::vector<std::string>{});
    if (c.mended) {
      EXPECT_TRUE(billed_as_held(t, "oA"));
    } else {
      EXPECT_EQ(t.text("SELECT printf('%.2f', grand_total) FROM orders WHERE id = 'oA'"), before);
    }
    EXPECT_EQ(t.text("SELECT updated_at FROM orders WHERE id = 'oA'"), "2026-12-19 12:30:00");
    EXPECT_TRUE(billed_as_held(t, "oB"));
  }
}

// A table the floor shows taken, of no order, while one open order names
// it: its status came before the order (an earlier release never pointed it
// at the order once it came). The start points it at that order, and at
// none where two open orders name it or none does; a table running an open
// order that another table seats is freed, and so is one whose order was
// merged away after it was taken.
TEST(MendOpenBills, ATakenTableOfNoOrderRunsTheOneOpenOrderThatNamesIt) {
  struct Case {
    std::string name;
    std::string before;  // SQL over oA and oB (tables M1 and M2) and the tables M1, M2
    std::string ends;    // M1 and M2 as status|order
  };
  const Case cases[] = {
      {"taken, of no order", "", "occupied|oA occupied|oB"},
      {"two open orders at it", "UPDATE orders SET table_number = 'M1' WHERE id = 'oB'", "occupied|- occupied|-"},
      {"its order paid", "UPDATE orders SET status = 'paid' WHERE id = 'oA'", "occupied|- occupied|oB"},
      {"free", "UPDATE tables SET status = 'available' WHERE id = 'tM1'", "available|- occupied|oB"},
      {"free since before its order was written",
       "UPDATE tables SET status = 'available', updated_at = '2026-12-19 11:00:00' WHERE id = 'tM1'",
       "occupied|oA occupied|oB"},
      {"freed after its order was written",
       "UPDATE tables SET status = 'available', updated_at = '2026-12-19 12:45:00' WHERE id = 'tM1'",
       "available|- occupied|oB"},
      {"free, two open orders at it",
       "UPDATE tables SET status = 'available', updated_at = '2026-12-19 11:00:00' WHERE id = 'tM1'; UPDATE orders "
       "SET table_number = 'M1' WHERE id = 'oB'",
       "available|- occupied|-"},
      {"running an order seated at another table, its own seated at it", "UPDATE tables SET current_order_id = "
       "'oB' WHERE id = 'tM1'", "occupied|oA occupied|oB"},
      {"its order merged away since",
       "UPDATE orders SET status = 'cancelled', cancel_reason = 'Merged into order #T3-0002 (Table M2)' WHERE id = "
       "'oA'; UPDATE tables SET updated_at = '2026-12-19 12:00:00' WHERE id = 'tM1'",
       "available|- occupied|oB"},
      {"guests seated after its order was merged away",
       "UPDATE orders SET status = 'cancelled', cancel_reason = 'Merged into order #T3-0002 (Table M2)' WHERE id = "
       "'oA'; UPDATE tables SET updated_at = '2026-12-19 13:00:00' WHERE id = 'tM1'",
       "occupied|- occupied|oB"},
      // A table names only an open order, whatever the stamps say.
      {"running its order merged away, stamped after the merge",
       "UPDATE orders SET status = 'cancelled', cancel_reason = 'Merged into order #T3-0002 (Table M2)' WHERE id = "
       "'oA'; UPDATE tables SET current_order_id = 'oA', updated_at = '2026-12-19 13:00:00' WHERE id = 'tM1'",
       "available|- occupied|oB"},
      {"running its order paid", "UPDATE orders SET status = 'paid' WHERE id = 'oA'; UPDATE tables SET "
       "current_order_id = 'oA' WHERE id = 'tM1'", "available|- occupied|oB"},
      {"running its order completed", "UPDATE orders SET status = 'completed' WHERE id = 'oA'; UPDATE tables SET "
       "current_order_id = 'oA', updated_at = '2026-12-19 13:00:00' WHERE id = 'tM1'", "available|- occupied|oB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal t;
    t.exec(kTwoOpenOrders);
    t.exec("INSERT INTO tables (id, table_number, status) VALUES ('tM1', 'M1', 'occupied'), ('tM2', 'M2', 'occupied')");
    if (!c.before.empty()) t.exec(c.before);
    auto mended = mend_tables_of_open_orders(t.conn);
    ASSERT_TRUE(mended.ok()) << mended.error();
    EXPECT_EQ(t.text("SELECT group_concat(s, ' ') FROM (SELECT status || '|' || COALESCE(current_order_id, '-') AS s "
                     "FROM tables WHERE id IN ('tM1', 'tM2') ORDER BY id)"),
              c.ends);
  }
}

// The rows of oA and oB as T3 sends them once `change` is made there.
FullSyncBundle orders_copy_from_t3(const std::string& change) {
  Terminal t3;
  t3.exec(kTwoOpenOrders);
  t3.exec(change);
  FullSyncBundle copy;
  copy.terminal_id = "T3";
  copy.sync_date = "2026-12-19";
  copy.orders = day_bundle_of(t3.conn).orders;
  return copy;
}

// T3 moved its open order oA from M1 to M3, and its word of the tables
// never came (an earlier release announces them once, into a link that may
// be going down): the copy of oA's row alone says where it sits. A copy that
// replaces the row of an order a table of another number runs here frees
// that table, under the order's stamp, and seats the order at its own table
// as a move's; a copy of an order at the table it runs moves no table.
TEST(TransferredOrderCopy, TheTableItLeftIsFreedAndItsOwnSeatedUnlessFreedSince) {
  struct Case {
    const char* name;
    std::string copy;  // oA's row as T3 sends it
    std::string m3;    // M3 as held here: status, order, stamp
    std::string ends;  // M1, M2 and M3 as status|order
  };
  const Case cases[] = {
      {"moved to a table free since before", "table_number = 'M3'", "'available', NULL, '2026-12-19 12:00:00'",
       "available|- occupied|oB occupied|oA"},
      {"moved to a table taken, of no order", "table_number = 'M3'", "'occupied', NULL, '2026-12-19 12:00:00'",
       "available|- occupied|oB occupied|oA"},
      {"moved to a table freed after its stamp", "table_number = 'M3'", "'available', NULL, '2026-12-19 12:45:00'",
       "available|- occupied|oB available|-"},
      {"changed at the table it runs", "notes = 'no onion'", "'available', NULL, '2026-12-19 12:00:00'",
       "occupied|oA occupied|oB available|-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FullSyncBundle copy = orders_copy_from_t3("UPDATE orders SET " + c.copy + ", updated_at = "
                                                    "'2026-12-19 12:40:00' WHERE id = 'oA'");

    Terminal t;
    t.exec(kTwoOpenOrders);
    t.exec("INSERT INTO tables (id, table_number, status, current_order_id, updated_at) VALUES "
           "('tM1', 'M1', 'occupied', 'oA', '2026-12-19 12:00:00'), ('tM2', 'M2', 'occupied', 'oB', "
           "'2026-12-19 12:05:00'), ('tM3', 'M3', " + c.m3 + ")");
    ASSERT_TRUE(t.import(copy).ok());
    EXPECT_EQ(t.text("SELECT group_concat(s, ' ') FROM (SELECT status || '|' || COALESCE(current_order_id, '-') AS s "
                     "FROM tables WHERE id IN ('tM1', 'tM2', 'tM3') ORDER BY id)"),
              c.ends);
  }
}

// T3 settled oA (at M1), and its word of M1 never came here, where a word
// stamped after that left M1 running oA. The copy of oA's row, closed,
// frees M1 whatever its stamp, and keeps that later stamp.
TEST(ClosedOrderCopy, ATableRunningAnOrderWhoseCloseTheCopyBringsIsFreedWhateverItsStamp) {
  const FullSyncBundle copy =
      orders_copy_from_t3("UPDATE orders SET status = 'completed', updated_at = '2026-12-19 12:40:00' WHERE id = 'oA'");

  Terminal t;
  t.exec(kTwoOpenOrders);
  t.exec("INSERT INTO tables (id, table_number, status, current_order_id, updated_at) VALUES "
         "('tM1', 'M1', 'occupied', 'oA', '2026-12-19 13:00:00'), ('tM2', 'M2', 'occupied', 'oB', "
         "'2026-12-19 12:05:00')");
  ASSERT_TRUE(t.import(copy).ok());
  EXPECT_EQ(t.text("SELECT group_concat(s, ' ') FROM (SELECT status || '|' || COALESCE(current_order_id, '-') || "
                   "'|' || updated_at AS s FROM tables WHERE id IN ('tM1', 'tM2') ORDER BY id)"),
            "available|-|2026-12-19 13:00:00 occupied|oB|2026-12-19 12:05:00");
}

// Two tills cut off from each other each opened an order at M1. A copy
// that brings the other's keeps both open (no sale is refused for being the
// second), and the table runs the one seated first, whichever of the two
// this terminal held: every terminal ends on the same order, the other
// shown beside it on the floor.
TEST(KeepBothOrdersAtATable, ACopyOfASecondOpenOrderAtATableKeepsBothAndTheTableOnTheFirst) {
  constexpr const char* kEarly =
      "('oE', 'T1-0001', 'dine_in', 'active', 'M1', 'T1', '2026-12-19T12:00:00+05:30', "
      "'2026-12-19T12:00:00+05:30', '2026-12-19')";
  constexpr const char* kLate =
      "('oL', 'T2-0001', 'dine_in', 'active', 'M1', 'T2', '2026-12-19T12:05:00+05:30', "
      "'2026-12-19T12:05:00+05:30', '2026-12-19')";
  struct Case {
    std::string name;
    const char* held;     // this terminal's order, running M1
    const char* brought;  // the other till's, in the copy
  };
  const Case cases[] = {
      {"the copy brings the later order", kEarly, kLate},
      {"the copy brings the earlier order", kLate, kEarly},
  };
  const std::string insert =
      "INSERT INTO orders (id, order_number, order_type, status, table_number, terminal_id, created_at, updated_at, "
      "business_date) VALUES ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal here, other;
    here.exec(insert + c.held);
    const std::string held = here.text("SELECT id FROM orders");
    here.exec("INSERT INTO tables (id, table_number, status, current_order_id, updated_at) VALUES ('tM1', 'M1', "
              "'occupied', '" + held + "', '2026-12-19T12:06:00+05:30')");
    other.exec(insert + c.brought);
    FullSyncBundle copy = day_bundle_of(other.conn);
    copy.terminal_id = other.text("SELECT terminal_id FROM orders");
    auto imported = here.import(copy);
    ASSERT_TRUE(imported.ok()) << imported.error();
    EXPECT_EQ(here.text("SELECT group_concat(id || ':' || status, ' ') FROM (SELECT id, status FROM orders "
                        "WHERE table_number = 'M1' ORDER BY id)"),
              "oE:active oL:active");
    EXPECT_EQ(here.text("SELECT status || '|' || current_order_id FROM tables WHERE id = 'tM1'"), "occupied|oE");
  }
}

struct KotCase {
  const char* stored;  // SQL literal
  const char* incoming;
  bool moved;
};

TEST_F(ImportTest, AKotMovesOnlyUpTheLadder) {
  const KotCase cases[] = {
      {"'preparing'", "ready", true},      {"'ready'", "preparing", false}, {"'completed'", "cancelled", true},
      {"'cancelled'", "completed", false}, {"'ready'", "ready", false},     {"'ready'", "Ready", false},
      {"'weird'", "pending", true},        {"NULL", "acknowledged", true},
  };
  const auto day = day_bundle_of(sender.conn);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " <- " + c.incoming);
    Terminal t;
    FullSyncBundle owners;
    owners.terminal_id = "T2";
    owners.sync_date = "2026-12-19";
    owners.orders = day.orders;
    owners.reservations = day.reservations;
    owners.customers = day.customers;
    ASSERT_TRUE(t.import(owners).ok());
    t.exec(std::string("INSERT INTO kots (id, order_id, kot_number, station, status, priority, printed, version, "
                       "created_at, ready_at) VALUES ('k1', 'o1', 'K-HERE', 'bar', ") +
           c.stored + ", 'high', 0, 5, '2026-12-19 12:00:00', 'stored-ready');");
    auto kot = day.kots.at(0);
    kot.status = c.incoming;
    kot.printed = true;
    kot.version = 3;
    kot.ready_at.reset();
    kot.acknowledged_at = "incoming-ack";
    FullSyncBundle bundle = owners;
    bundle.kots = {kot};
    auto stats = t.import(bundle);
    ASSERT_TRUE(stats.ok()) << stats.error();
    EXPECT_EQ(stats->kots, c.moved ? 1u : 0u);
    const std::string expected = c.moved ? std::string(c.incoming) + "|1|5|stored-ready|incoming-ack|K-HERE|bar|high"
                                         : "<unchanged>";
    const std::string got = t.text(
        "SELECT COALESCE(status, 'NULL') || '|' || printed || '|' || version || '|' || ready_at || '|' || "
        "COALESCE(acknowledged_at, '-') || '|' || kot_number || '|' || station || '|' || priority FROM kots");
    if (c.moved) {
      EXPECT_EQ(got, expected);
    } else {
      EXPECT_THAT(got, HasSubstr("|0|5|stored-ready|-|K-HERE|bar|high"));
    }
  }
}

TEST_F(ImportTest, LinesOfACancelledKotThatTheBundleNoLongerCarriesAreRemoved) {
  auto day = day_bundle_of(sender.conn);
  ASSERT_TRUE(receiver.import(day).ok());
  receiver.exec(
      "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
      "status, created_at) SELECT 'oi-' || n, 'o1', item_id, item_name, 1, 50, 5, 50, 'pending', created_at "
      "FROM order_items, (SELECT 'local' AS n UNION ALL SELECT 'moved') WHERE id = 'oi1';"
      "INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, status, created_at) VALUES "
      "('ki-local', 'k1', 'oi-local', 'Dal', 1, 'pending', '2026-12-19 12:03:00'),"
      "('ki-moved', 'k1', 'oi-moved', 'Dal', 1, 'pending', '2026-12-19 12:03:00');");
  auto bundle = day;
  bundle.kots.at(0).status = "cancelled";
  auto moved = bundle.kot_items.at(0);
  moved.id = "ki-moved";  // still carried by the bundle
  moved.order_item_id = "oi-moved";
  bundle.kot_items.push_back(moved);
  LogCapture log({kLog});
  ASSERT_TRUE(receiver.import(bundle).ok());
  EXPECT_EQ(receiver.text("SELECT group_concat(id, ',') FROM (SELECT id FROM kot_items ORDER BY id)"),
            "ki-moved,ki1");
  EXPECT_THAT(log.lines(), Contains("debug M-1: Cleaned up orphaned kot_item ki-local for cancelled KOT k1"));
}

// A refund or a whole cancel marks the tickets cancelled and keeps their
// lines; its change carries the tickets alone, and what it lacks is no
// deletion (a whole copy's lack is: the test above).
TEST_F(ImportTest, TheRowsOfOneChangeLeaveTheLinesOfACancelledKotWhereTheyStand) {
  auto day = day_bundle_of(sender.conn);
  ASSERT_TRUE(receiver.import(day).ok());
  FullSyncBundle change;
  change.terminal_id = day.terminal_id;
  change.kots = {day.kots.at(0)};
  change.kots[0].status = "cancelled";
  receiver.exec("BEGIN");
  auto imported = import_bundle_in_transaction(receiver.conn, change, Carried::one_change);
  ASSERT_TRUE(imported.ok()) << imported.error();
  receiver.exec("COMMIT");
  EXPECT_EQ(receiver.text("SELECT status FROM kots WHERE id = 'k1'"), "cancelled");
  EXPECT_EQ(receiver.text("SELECT group_concat(id, ',') FROM (SELECT id FROM kot_items ORDER BY id)"), "ki1");
  EXPECT_EQ(receiver.count("SELECT COUNT(*) FROM order_items WHERE id = 'oi1'"), 1);
}

TEST_F(ImportTest, AKotLineTakesOnlyMoreCancelledOrCompleted) {
  auto day = day_bundle_of(sender.conn);
  ASSERT_TRUE(receiver.import(day).ok());
  receiver.exec("UPDATE kot_items SET status = 'pending', cancelled_qty = 1 WHERE id = 'ki1';");
  struct Step {
    int cancelled;
    const char* status;
    const char* expected;
  } steps[] = {{0, "ready", "1|pending"}, {2, "ready", "2|pending"}, {0, "completed", "2|completed"},
               {0, "pending", "2|completed"}};
  for (const auto& s : steps) {
    auto bundle = day;
    bundle.kot_items.at(0).cancelled_qty = s.cancelled;
    bundle.kot_items.at(0).status = s.status;
    bundle.kot_items.at(0).item_name = "Renamed";
    ASSERT_TRUE(receiver.import(bundle).ok());
    EXPECT_EQ(receiver.text("SELECT cancelled_qty || '|' || status FROM kot_items WHERE id = 'ki1'"), s.expected);
  }
  EXPECT_EQ(receiver.text("SELECT item_name FROM kot_items WHERE id = 'ki1'"), "Dal");
}

// Whatever order stale and fresh copies arrive in, money is never counted
// twice: what is paid never exceeds the bill and what is refunded never
// exceeds what is paid.
TEST_F(ImportTest, MoneyStaysConsistentWhateverOrderCopiesArriveIn) {
  const auto day = day_bundle_of(sender.conn);
  auto stale = day;
  stale.orders.at(0).updated_at = "2026-12-19 12:30:00";
  stale.orders.at(0).status = "partially_paid";
  stale.order_items.at(0).refunded_qty = 0;
  auto replayed = day;
  replayed.payments.at(0).id = "p1-replayed";  // the same payment under a new id
  replayed.payment_refunds.at(0).id = "pr1-again";
  replayed.payment_refunds.at(0).amount = 52.5;
  const std::vector<std::vector<const FullSyncBundle*>> orders = {
      {&day, &stale, &replayed}, {&stale, &replayed, &day}, {&replayed, &day, &stale}};
  for (const auto& sequence : orders) {
    Terminal t;
    for (const auto* bundle : sequence) {
      auto stats = t.import(*bundle);
      ASSERT_TRUE(stats.ok()) << stats.error();
      const auto bill = t.count("SELECT CAST(grand_total * 100 AS INTEGER) FROM orders WHERE id = 'o1'");
      const auto paid = t.count("SELECT CAST(COALESCE(SUM(amount), 0) * 100 AS INTEGER) FROM payments "
                                "WHERE order_id = 'o1' AND status = 'completed'");
      const auto refunded = t.count("SELECT CAST(COALESCE(SUM(amount), 0) * 100 AS INTEGER) FROM payment_refunds "
                                    "WHERE order_id = 'o1'");
      EXPECT_LE(paid, bill);
      EXPECT_LE(refunded, paid);
    }
    EXPECT_EQ(t.text("SELECT status FROM orders WHERE id = 'o1'"), "completed");
    EXPECT_EQ(t.count("SELECT refunded_qty FROM order_items WHERE id = 'oi1'"), 1);
  }
}

// ---- lists written several records per statement ----

// The day with `n` more orders like its one, each with its line, ticket,
// ticket line, payment and tax row: enough for whole statements of
// models::kRowsPerWrite records and a remainder.
FullSyncBundle day_with_more_orders(const FullSyncBundle& day, int n) {
  FullSyncBundle bundle = day;
  for (int i = 0; i < n; ++i) {
    const std::string n_ = std::to_string(i);
    auto order = day.orders.at(0);
    order.id = "bulk-o" + n_;
    order.order_number = "T2-B" + n_;
    order.token_number = 100 + i;
    auto line = day.order_items.at(0);
    line.id = "bulk-oi" + n_;
    line.order_id = order.id;
    auto kot = day.kots.at(0);
    kot.id = "bulk-k" + n_;
    kot.order_id = order.id;
    auto kot_line = day.kot_items.at(0);
    kot_line.id = "bulk-ki" + n_;
    kot_line.kot_id = kot.id;
    kot_line.order_item_id = line.id;
    auto payment = day.payments.at(0);
    payment.id = "bulk-p" + n_;
    payment.order_id = order.id;
    payment.idempotency_key = "bulk-idem" + n_;
    auto tax = day.order_tax_breakdowns.at(0);
    tax.id = "bulk-otb" + n_;
    tax.order_id = order.id;
    bundle.orders.push_back(order);
    bundle.order_items.push_back(line);
    bundle.kots.push_back(kot);
    bundle.kot_items.push_back(kot_line);
    bundle.payments.push_back(payment);
    bundle.order_tax_breakdowns.push_back(tax);
  }
  return bundle;
}

constexpr int kMoreOrders = 2 * static_cast<int>(models::kRowsPerWrite) + 7;

// Written a statement of several records at a time (nobody asks which
// orders changed) or one record at a time (a caller that does), the import
// stores the same rows and counts the same: also a line that comes twice
// within one statement, whose second copy only adds a refund.
TEST_F(ImportTest, RecordsWrittenManyToAStatementEndAsWrittenOneByOne) {
  const auto day = day_bundle_of(sender.conn);
  auto bundle = day_with_more_orders(day, kMoreOrders);
  auto again = bundle.order_items.at(3);
  again.refunded_qty = again.refunded_qty + 1;
  bundle.order_items.insert(bundle.order_items.begin() + 10, again);
  ASSERT_EQ(bundle.order_items.at(3).id, again.id);

  auto many = receiver.import(bundle);
  ASSERT_TRUE(many.ok()) << many.error();
  Terminal one_by_one;
  ChangedOrders changed;
  auto each = import_full_sync_bundle(one_by_one.conn, bundle, &changed);
  ASSERT_TRUE(each.ok()) << each.error();

  EXPECT_EQ(serialize_import_stats(*many), serialize_import_stats(*each));
  EXPECT_EQ(many->orders, kMoreOrders + day.orders.size());
  EXPECT_EQ(many->order_items, kMoreOrders + day.order_items.size() + 1);  // the second copy changed its line too
  EXPECT_EQ(dumps(receiver), dumps(one_by_one));
  EXPECT_EQ(receiver.count("SELECT refunded_qty FROM order_items WHERE id = '" + again.id + "'"),
            again.refunded_qty);
  EXPECT_EQ(changed.size(), kMoreOrders + day.orders.size());
}

// A newer bill's lines take their content however they are written: inside
// a statement of several lines (which then goes one line at a time), alone
// at the list's end, or one by one for a caller that asks what changed.
TEST_F(ImportTest, ANewerBillsLinesComeWithItWrittenManyToAStatementOrOneByOne) {
  const auto day = day_with_more_orders(day_bundle_of(sender.conn), kMoreOrders);
  // Inside the first whole statement, and among the last lines.
  const std::vector<std::size_t> discounted = {3, day.order_items.size() - 1};
  auto newer = day;
  for (std::size_t i : discounted) {
    auto& line = newer.order_items.at(i);
    line.discount_percent = 20;
    line.discount_amount = 20;
    line.total_price = 80;
    for (auto& o : newer.orders) {
      if (o.id == line.order_id) o.updated_at = "2026-12-19 14:00:00";
    }
  }
  ASSERT_TRUE(receiver.import(day).ok());
  auto many = receiver.import(newer);
  ASSERT_TRUE(many.ok()) << many.error();
  Terminal one_by_one;
  ASSERT_TRUE(one_by_one.import(day).ok());
  ChangedOrders changed;
  auto each = import_full_sync_bundle(one_by_one.conn, newer, &changed);
  ASSERT_TRUE(each.ok()) << each.error();

  EXPECT_EQ(serialize_import_stats(*many), serialize_import_stats(*each));
  EXPECT_EQ(many->order_items, discounted.size());
  EXPECT_EQ(dumps(receiver), dumps(one_by_one));
  std::set<std::string> orders;
  for (std::size_t i : discounted) {
    const auto& line = newer.order_items.at(i);
    orders.insert(line.order_id);
    EXPECT_EQ(receiver.text("SELECT printf('%.2f', total_price) FROM order_items WHERE id = '" + line.id + "'"),
              "80.00");
  }
  EXPECT_EQ(changed, ChangedOrders(orders.begin(), orders.end()));
  // The other lines of each statement kept theirs.
  EXPECT_EQ(receiver.count("SELECT COUNT(*) FROM order_items WHERE total_price = 100"),
            static_cast<std::int64_t>(day.order_items.size() - discounted.size()));
}

// Tax rows written a statement of several at a time weigh each row against
// its own order: an older copy's rows inside a statement and among the last
// rows leave the held ones, a newer copy's beside them are taken, and a row
// whose order the bundle does not carry takes its statement one row at a
// time.
TEST_F(ImportTest, AnOlderCopysTaxRowsLeaveTheHeldOnesWrittenManyToAStatement) {
  const auto day = day_with_more_orders(day_bundle_of(sender.conn), kMoreOrders);
  ASSERT_TRUE(receiver.import(day).ok());
  auto copy = day;
  const std::set<std::size_t> newer = {2, copy.orders.size() - 2};
  for (std::size_t i = 0; i < copy.orders.size(); ++i) {
    copy.orders[i].updated_at = newer.contains(i) ? "2026-12-19 14:00:00" : "2026-12-19 12:30:00";
  }
  for (auto& row : copy.order_tax_breakdowns) row.taxable_amount = 90;
  // Its row left out of the copy: the held tax row of that order stands.
  const std::string uncarried = copy.orders.at(5).id;
  copy.orders.erase(copy.orders.begin() + 5);
  auto stats = receiver.import(copy);
  ASSERT_TRUE(stats.ok()) << stats.error();
  std::set<std::string> taken;
  for (std::size_t i : newer) taken.insert(day.orders.at(i).id);
  EXPECT_EQ(stats->order_tax_breakdowns, taken.size());
  for (const auto& row : day.order_tax_breakdowns) {
    SCOPED_TRACE(row.order_id);
    EXPECT_EQ(receiver.count("SELECT CAST(taxable_amount AS INTEGER) FROM order_tax_breakdown WHERE id = '" + row.id +
                             "'"),
              taken.contains(row.order_id) ? 90 : static_cast<std::int64_t>(row.taxable_amount));
  }
  EXPECT_FALSE(taken.contains(uncarried));
}

// A record that its statement's other records do not share a fault with:
// one whose owner is stored nowhere is passed over alone, and so is one
// that holds a number another row holds here, named, while the rest is
// taken (asked for again, the same copy would fail on it for ever).
TEST_F(ImportTest, ARefusedRecordInsideAStatementIsTreatedAsAlone) {
  const auto day = day_with_more_orders(day_bundle_of(sender.conn), kMoreOrders);
  {
    auto bundle = day;
    // Inside the second whole statement.
    auto& ownerless = bundle.order_items.at(models::kRowsPerWrite + 8);
    ownerless.order_id = "o-elsewhere";
    LogCapture log({kLog});
    auto stats = receiver.import(bundle);
    ASSERT_TRUE(stats.ok()) << stats.error();
    EXPECT_EQ(stats->order_items, day.order_items.size() - 1);
    EXPECT_EQ(receiver.count("SELECT COUNT(*) FROM order_items"),
              static_cast<std::int64_t>(day.order_items.size()) - 1);
    EXPECT_EQ(receiver.count("SELECT COUNT(*) FROM order_items WHERE id = '" + ownerless.id + "'"), 0);
    EXPECT_THAT(log.lines(),
                Contains("warning Failed to import order_item " + ownerless.id + ": FOREIGN KEY constraint failed"));
  }
  {
    Terminal t;
    auto bundle = day;
    // Two orders of one day and terminal under one token number.
    auto& second = bundle.orders.at(models::kRowsPerWrite + 8);
    second.token_number = bundle.orders.at(models::kRowsPerWrite + 7).token_number;
    LogCapture log({kLog});
    auto stats = t.import(bundle);
    ASSERT_TRUE(stats.ok()) << stats.error();
    EXPECT_EQ(stats->orders, day.orders.size() - 1);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM orders"), static_cast<std::int64_t>(day.orders.size()) - 1);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM orders WHERE id = '" + second.id + "'"), 0);
    EXPECT_THAT(log.lines(), Contains(StartsWith("error Failed to import order " + second.id +
                                                 ": UNIQUE constraint failed")));
    EXPECT_FALSE(t.conn.in_transaction());
  }
}

// A refund's row written by a terminal whose release does not name its
// credit note, in the day its sender hands over.
class RefundRowsImport : public ::testing::Test {
 protected:
  void SetUp() override {
    sender.exec(sync::testing::kSecondTerminalDay);
    sender.exec(
        "INSERT INTO order_cancellations (id, order_id, order_item_id, item_name, original_qty, cancelled_qty, "
        "cancel_type, reason, auth_level, amount_impact, created_at) VALUES ('oc-pr', 'o1', 'oi1', 'Dal', 1, 1, "
        "'partial_refund', 'Wrong dish', 'manager_pin', 52.5, '2026-12-19 13:10:00')");
    bundle = day_bundle_of(sender.conn);
  }
  Terminal sender;
  Terminal receiver;
  FullSyncBundle bundle;
};

// A refund's row from a terminal whose release does not name its credit
// note is matched here to the note it was written with, so that a void of
// that note takes it off the cancellation log's figures.
TEST_F(RefundRowsImport, ARowThatNamesNoNoteIsMatchedToItsNote) {
  const auto row = std::find_if(bundle.order_cancellations.begin(), bundle.order_cancellations.end(),
                                [](const auto& c) { return c.id == "oc-pr"; });
  ASSERT_NE(row, bundle.order_cancellations.end());
  ASSERT_FALSE(row->credit_note_id.has_value());
  ASSERT_TRUE(receiver.import(bundle).ok());
  EXPECT_EQ(receiver.text("SELECT credit_note_id FROM order_cancellations WHERE id = 'oc-pr'"), "cn1");
  // A second round finds it linked and changes nothing.
  ASSERT_TRUE(receiver.import(bundle).ok());
  EXPECT_EQ(receiver.count("SELECT COUNT(*) FROM order_cancellations WHERE credit_note_id = 'cn1'"), 1);
}

// The row can come before its note: the note matches it when it arrives.
TEST_F(RefundRowsImport, ANoteThatComesAfterItsRowIsMatchedToIt) {
  auto early = bundle;
  early.credit_notes.clear();
  early.credit_note_items.clear();
  early.payment_refunds.clear();
  ASSERT_TRUE(receiver.import(early).ok());
  EXPECT_EQ(receiver.text("SELECT IFNULL(credit_note_id, '-') FROM order_cancellations WHERE id = 'oc-pr'"), "-");
  auto late = bundle;
  late.order_cancellations.clear();
  ASSERT_TRUE(receiver.import(late).ok());
  EXPECT_EQ(receiver.text("SELECT credit_note_id FROM order_cancellations WHERE id = 'oc-pr'"), "cn1");
}

// A line cancelled on one terminal while another held it: the copies cross
// both ways (a push, then a pull) in either order, and the line, its add-on
// and its ticket line stay gone on both, which bill the order alike.
TEST(CancelledLinesImport, StayGoneOnBothTerminalsWhicheverCopyArrivesFirst) {
  constexpr const char* kSecondLine = R"sql(
INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status, created_at)
  VALUES ('oi2', 'o1', (SELECT id FROM menu_items ORDER BY id LIMIT 1), 'Naan', 1, 40, 5, 40, 'pending', '2026-12-19 12:10:00');
INSERT INTO order_item_addons (id, order_item_id, addon_id, addon_name, price, created_at)
  VALUES ('oia2', 'oi2', (SELECT id FROM item_addons ORDER BY id LIMIT 1), 'Butter', 5, '2026-12-19 12:10:00');
INSERT INTO kots (id, order_id, kot_number, station, status, priority, created_at, business_date, terminal_id)
  VALUES ('k2', 'o1', 'K-T2-002', 'kitchen', 'pending', 'normal', '2026-12-19 12:10:00', '2026-12-19', 'T2');
INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, status, created_at)
  VALUES ('ki2', 'k2', 'oi2', 'Naan', 1, 'pending', '2026-12-19 12:10:00');
)sql";
  // What the till's two cancellations leave behind.
  constexpr const char* kLineCancelled = R"sql(
DELETE FROM order_item_addons WHERE order_item_id = 'oi2';
DELETE FROM kot_items WHERE order_item_id = 'oi2';
DELETE FROM order_items WHERE id = 'oi2';
INSERT INTO order_cancellations (id, order_id, order_item_id, item_name, original_qty, cancelled_qty, cancel_type, reason, auth_level, amount_impact, created_at)
  VALUES ('oc2', 'o1', 'oi2', 'Naan', 1, 1, 'full_item', 'Wrong dish', 'none', 45, '2026-12-19 12:15:00');
)sql";
  constexpr const char* kTicketCancelled = R"sql(
DELETE FROM order_item_addons WHERE order_item_id = 'oi2';
DELETE FROM kot_items WHERE kot_id = 'k2';
DELETE FROM order_items WHERE id = 'oi2';
UPDATE kots SET status = 'cancelled' WHERE id = 'k2';
INSERT INTO kot_cancellations (id, kot_id, order_id, reason, auth_level, items_cancelled, amount_impact, terminal_id, created_at)
  VALUES ('kc2', 'k2', 'o1', 'Wrong table', 'none', 1, 45, 'T2', '2026-12-19 12:15:00');
)sql";
  struct Case {
    const char* name;
    const char* cancellation;
    bool holder_first;  // the holder's copy reaches the canceller before the canceller's reaches it
    int other_tickets;  // beside it on the order: a copy naming thousands reads the stored ones otherwise
  } cases[] = {{"line, canceller's copy first", kLineCancelled, false, 0},
               {"line, holder's copy first", kLineCancelled, true, 0},
               {"ticket, canceller's copy first", kTicketCancelled, false, 0},
               {"ticket, holder's copy first", kTicketCancelled, true, 0},
               {"ticket among 2,100 others, holder's copy first", kTicketCancelled, true, 2100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal canceller;
    Terminal holder;
    canceller.exec(sync::testing::kSecondTerminalDay);
    canceller.exec(kSecondLine);
    canceller.exec("INSERT INTO kots (id, order_id, kot_number, station, status, priority, created_at, business_date, "
                   "terminal_id) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(c.other_tickets) + ") SELECT 'kx' || i, 'o1', 'K-T2-X' || i, 'kitchen', 'served', "
                   "'normal', '2026-12-19 12:10:00', '2026-12-19', 'T2' FROM n WHERE " +
                   std::to_string(c.other_tickets) + " > 0");
    ASSERT_TRUE(holder.import(day_bundle_of(canceller.conn)).ok());
    ASSERT_EQ(holder.count("SELECT COUNT(*) FROM order_items WHERE order_id = 'o1'"), 2);

    canceller.exec(c.cancellation);
    ASSERT_TRUE(rebill_keeping_stamp(canceller.conn, "o1", std::chrono::system_clock::now()).ok());
    canceller.exec("UPDATE orders SET updated_at = '2026-12-19 13:30:00' WHERE id = 'o1'");
    const auto canceller_copy = day_bundle_of(canceller.conn);
    const auto holder_copy = day_bundle_of(holder.conn);
    if (c.holder_first) {
      ASSERT_TRUE(canceller.import(holder_copy).ok());
      ASSERT_TRUE(holder.import(canceller_copy).ok());
    } else {
      ASSERT_TRUE(holder.import(canceller_copy).ok());
      ASSERT_TRUE(canceller.import(holder_copy).ok());
    }
    const std::string order_state =
        "SELECT (SELECT group_concat(id) FROM order_items WHERE order_id = 'o1') || '|' || "
        "(SELECT COUNT(*) FROM order_item_addons WHERE order_item_id = 'oi2') || '|' || "
        "(SELECT COUNT(*) FROM kot_items WHERE order_item_id = 'oi2') || '|' || "
        "(SELECT status FROM kots WHERE id = 'k2') || '|' || printf('%.2f|%.2f', subtotal, grand_total) || '|' || "
        "updated_at FROM orders WHERE id = 'o1'";
    const std::string on_canceller = canceller.text(order_state);
    EXPECT_THAT(on_canceller, StartsWith("oi1|0|0|"));
    EXPECT_THAT(on_canceller, ::testing::EndsWith("|2026-12-19 13:30:00"));
    EXPECT_EQ(holder.text(order_state), on_canceller);

    // Another round of both copies changes nothing on either.
    for (Terminal* t : {&canceller, &holder}) {
      Terminal& other = t == &canceller ? holder : canceller;
      auto copy = day_bundle_of(other.conn);
      auto stats = t->import(copy);
      ASSERT_TRUE(stats.ok()) << stats.error();
      EXPECT_EQ(t->text(order_state), on_canceller);
    }
  }
}

// A line cancelled whole is looked for by its own id among the
// cancellations kept here, through their index on the line: a copy that
// names it under another order than the one it stands under here (moved
// there, then cancelled, before this terminal heard of the move) removes it
// all the same, and the look-up reads no growing table whole.
TEST(CancelledLinesImport, AreFoundByTheLineTheyNameWhicheverOrderHoldsItHere) {
  Terminal canceller;
  Terminal holder;
  canceller.exec(sync::testing::kSecondTerminalDay);
  canceller.exec(R"sql(
INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status, created_at)
  VALUES ('oi2', 'o1', (SELECT id FROM menu_items ORDER BY id LIMIT 1), 'Naan', 1, 40, 5, 40, 'pending', '2026-12-19 12:10:00');
INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, terminal_id, created_at, updated_at, business_date)
  VALUES ('o3', 'T2-0003', 'dine_in', 'active', 0, 0, 'T2', '2026-12-19 12:05:00', '2026-12-19 12:05:00', '2026-12-19');
)sql");
  ASSERT_TRUE(holder.import(day_bundle_of(canceller.conn)).ok());
  ASSERT_EQ(holder.text("SELECT order_id FROM order_items WHERE id = 'oi2'"), "o1");
  // Moved to o3, then cancelled whole there.
  canceller.exec(R"sql(
UPDATE order_items SET order_id = 'o3' WHERE id = 'oi2';
DELETE FROM order_items WHERE id = 'oi2';
INSERT INTO order_cancellations (id, order_id, order_item_id, item_name, original_qty, cancelled_qty, cancel_type, reason, auth_level, amount_impact, created_at)
  VALUES ('oc-moved', 'o3', 'oi2', 'Naan', 1, 1, 'full_item', 'Wrong dish', 'none', 42, '2026-12-19 12:15:00');
UPDATE orders SET updated_at = '2026-12-19 12:15:00' WHERE id = 'o3';
)sql");
  auto copy = export_order_records(canceller.conn, "T2", "o3");
  ASSERT_TRUE(copy.ok()) << copy.error();
  ASSERT_EQ(copy->order_cancellations.size(), 1u);
  ASSERT_TRUE(copy->order_items.empty());

  tavolyn::testing::StatementRecorder recorder(holder.conn);
  auto imported = holder.import(*copy);
  ASSERT_TRUE(imported.ok()) << imported.error();
  EXPECT_EQ(holder.count("SELECT COUNT(*) FROM order_items WHERE id = 'oi2'"), 0);
  EXPECT_EQ(holder.count("SELECT COUNT(*) FROM order_items WHERE id = 'oi1'"), 1);
  int read = 0;
  for (const auto& sql : recorder.take()) {
    if (sql.find("order_cancellations") == std::string::npos || !sql.starts_with("SELECT")) continue;
    ++read;
    EXPECT_TRUE(tavolyn::testing::whole_table_reads(holder.conn, sql).empty())
        << tavolyn::testing::short_sql(sql) << "\n" << tavolyn::testing::plan_text(holder.conn, sql);
  }
  EXPECT_GT(read, 0);
}

// A line and a KOT moved from one order to another (a merge or split of
// tables) as an import meets them: they move where the order they left came
// with the rows and, in a whole copy, the copy of the order they moved to
// stands here; a copy read before the move, or one of the order moved to
// alone, leaves them where they are. A push deals both orders of a move into
// one group, so that the move and both bills are judged together.

// T2's two tables: `ma` with a dish and a tea (the tea on the bar's KOT),
// and `mb`, empty, both last written at 12:10.
constexpr const char* kTwoTables = R"sql(
UPDATE terminal_config SET terminal_id = 'T2' WHERE id = 1;
INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, terminal_id, created_at, updated_at,
  business_date) VALUES
  ('ma', 'T2-0011', 'dine_in', 'active', 150, 158, 'T2', '2026-12-19 12:00:00', '2026-12-19 12:10:00', '2026-12-19');
INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, terminal_id, created_at, updated_at,
  business_date)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 38)
  SELECT printf('f%02d', i), printf('T2-1%03d', i), 'takeaway', 'active', 0, 0, 'T2', '2026-12-19 11:00:00',
  '2026-12-19 11:00:00', '2026-12-19' FROM n;
INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, terminal_id, created_at, updated_at,
  business_date) VALUES
  ('mb', 'T2-0012', 'dine_in', 'active', 0, 0, 'T2', '2026-12-19 12:05:00', '2026-12-19 12:10:00', '2026-12-19');
INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status,
  created_at) VALUES
  ('la1', 'ma', (SELECT id FROM menu_items ORDER BY id LIMIT 1), 'Dal', 1, 100, 5, 100, 'sent_to_kitchen',
   '2026-12-19 12:01:00'),
  ('la2', 'ma', (SELECT id FROM menu_items ORDER BY id LIMIT 1), 'Tea', 1, 50, 5, 50, 'sent_to_kitchen',
   '2026-12-19 12:01:00');
INSERT INTO kots (id, order_id, kot_number, station, status, created_at, business_date, terminal_id) VALUES
  ('ka', 'ma', 'K-T2-011', 'bar', 'pending', '2026-12-19 12:02:00', '2026-12-19', 'T2');
INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, status, created_at) VALUES
  ('kia', 'ka', 'la2', 'Tea', 1, 'pending', '2026-12-19 12:02:00');
)sql";

// The tea and its KOT split off to `mb` at 12:30, both bills made again.
constexpr const char* kSplit =
    "UPDATE order_items SET order_id = 'mb' WHERE id = 'la2'; UPDATE kots SET order_id = 'mb' WHERE id = 'ka'";

// Both bills of `t` made again from their lines, stamped `at`.
void bill_again(Terminal& t, const std::string& at) {
  for (const char* id : {"ma", "mb"}) {
    ASSERT_TRUE(orders::recalculate_order_totals_in_tx(t.conn, id, std::chrono::system_clock::now()).ok());
  }
  t.exec("UPDATE orders SET updated_at = '" + at + "' WHERE id IN ('ma', 'mb')");
}

constexpr const char* kWhere =
    "SELECT (SELECT order_id FROM order_items WHERE id = 'la2') || ' ' || (SELECT order_id FROM kots WHERE id = 'ka')";

// The copies of `ids` in `from` (the tea's line and KOT with them).
FullSyncBundle copies_of(const FullSyncBundle& from, const std::vector<std::string>& ids) {
  FullSyncBundle b;
  b.terminal_id = from.terminal_id;
  b.sync_date = from.sync_date;
  const auto named = [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  for (const auto& o : from.orders) {
    if (named(o.id)) b.orders.push_back(o);
  }
  for (const auto& l : from.order_items) {
    if (named(l.order_id)) b.order_items.push_back(l);
  }
  for (const auto& k : from.kots) {
    if (named(k.order_id)) b.kots.push_back(k);
  }
  return b;
}

struct MovedCase {
  const char* what;
  const char* here;                  // SQL run here after the day came, or none
  std::vector<std::string> carried;  // the orders whose copies come
  std::vector<std::string> written_with;  // as one change's rows, with these orders named beside them
  bool one_change;
  const char* where;  // the tea's order and its KOT's afterwards
};

TEST(MovedRowsImport, FollowTheOrderTheyMovedToOnlyWhereBothOrdersCopiesCameWithTheMove) {
  Terminal sender;
  sender.exec(kTwoTables);
  const FullSyncBundle before = day_bundle_of(sender.conn);
  sender.exec(kSplit);
  bill_again(sender, "2026-12-19 12:30:00");
  const FullSyncBundle after = day_bundle_of(sender.conn);

  const MovedCase cases[] = {
      {"both orders' copies, newer than held (a push, a pull)", nullptr, {"ma", "mb"}, {}, false, "mb mb"},
      {"both orders' copies again, once moved", kSplit, {"ma", "mb"}, {}, false, "mb mb"},
      {"the order moved to with the order left named beside it (an entry)", nullptr, {"mb"}, {"ma"}, true, "mb mb"},
      {"the order moved to alone (an older release's whole copy)", nullptr, {"mb"}, {}, false, "ma ma"},
      {"the order moved to alone as one change", nullptr, {"mb"}, {}, true, "ma ma"},
      {"the order moved to is newer here", "UPDATE orders SET updated_at = '2026-12-19 14:00:00' WHERE id = 'mb'",
       {"ma", "mb"}, {}, false, "ma ma"},
      // A change comes in its turn, whatever was changed here meanwhile.
      {"one change, the order moved to newer here", "UPDATE orders SET updated_at = '2026-12-19 14:00:00' WHERE id = 'mb'",
       {"mb"}, {"ma"}, true, "mb mb"},
  };
  for (const MovedCase& c : cases) {
    SCOPED_TRACE(c.what);
    Terminal here;
    ASSERT_TRUE(import_full_sync_bundle(here.conn, before).ok());
    if (c.here != nullptr) here.exec(c.here);
    const FullSyncBundle copy = copies_of(after, c.carried);
    if (c.one_change) {
      auto tx = here.conn.immediate_transaction();
      ASSERT_TRUE(tx.ok());
      auto done = import_bundle_in_transaction(here.conn, copy, Carried::one_change, c.written_with);
      ASSERT_TRUE(done.ok()) << done.error();
      ASSERT_TRUE(tx->commit().ok());
    } else {
      auto done = import_full_sync_bundle(here.conn, copy);
      ASSERT_TRUE(done.ok()) << done.error();
    }
    EXPECT_EQ(here.text(kWhere), c.where);
    // The KOT's line and the line's add-ons go with what they hang on.
    EXPECT_EQ(here.text("SELECT kot_id FROM kot_items WHERE id = 'kia'"), "ka");
  }

  // A copy read before the move, with the order left newer than it here,
  // moves nothing back.
  Terminal moved;
  ASSERT_TRUE(import_full_sync_bundle(moved.conn, after).ok());
  FullSyncBundle stale = copies_of(before, {"ma", "mb"});
  ASSERT_TRUE(import_full_sync_bundle(moved.conn, stale).ok());
  EXPECT_EQ(moved.text(kWhere), "mb mb");
}

// A push of T2's split: the order the tea left comes first, the one it
// moved to after more than a group's worth of other orders. Dealt into
// one group, both go in and are judged together; apart, the order left
// would meet its new bill over the tea it still held, and be refused. The
// push's stored rows are looked up a few thousand at a time: the tea's
// line alone, its KOT left out, joins them after 4,200 other lines.
TEST(MovedRowsImport, APushDealsBothOrdersOfAMoveIntoOneJudgedGroup) {
  struct Case {
    int others;  // lines on the takeaways, read before the tea's
    bool kot;    // the tea's KOT, which moved with it, carried
  };
  for (const Case moved : {Case{0, true}, Case{4200, false}}) {
    const int others = moved.others;
    SCOPED_TRACE(others);
    Terminal sender;
    sender.exec(kTwoTables);
    sender.exec("INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, "
                "total_price, status, created_at) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                "WHERE i < " + std::to_string(others) + ") SELECT printf('lf%05d', i), printf('f%02d', 1 + i % 38), "
                "(SELECT id FROM menu_items ORDER BY id LIMIT 1), 'Water', 1, 0, 5, 0, 'served', "
                "'2026-12-19 11:00:00' FROM n WHERE " + std::to_string(others) + " > 0");
    const FullSyncBundle before = day_bundle_of(sender.conn);
    sender.exec(kSplit);
    bill_again(sender, "2026-12-19 12:30:00");
    FullSyncBundle pushed = day_bundle_of(sender.conn);
    ASSERT_GT(pushed.orders.size(), kJudgedGroupOrders + 1);
    ASSERT_EQ(pushed.orders.front().id, "ma");
    ASSERT_EQ(pushed.orders.back().id, "mb");
    std::stable_partition(pushed.order_items.begin(), pushed.order_items.end(),
                          [](const models::OrderItem& l) { return l.id != "la2"; });
    ASSERT_EQ(pushed.order_items.back().id, "la2");
    if (!moved.kot) {
      std::erase_if(pushed.kots, [](const auto& k) { return k.id == "ka"; });
      std::erase_if(pushed.kot_items, [](const auto& i) { return i.kot_id == "ka"; });
    }

    auto primary = tavolyn::testing::open_fresh_database();
    auto prepared = primary->db->run([&](db::LockedConnection& c) -> Status {
      if (auto w = c->execute_batch(std::string(sync::testing::kMasterRows) +
                                    "UPDATE terminal_config SET terminal_id = 'T1' WHERE id = 1");
          !w) {
        return err(w.error().text());
      }
      TRY(import_full_sync_bundle(*c, before));
      return screen_received(*c, pushed, Carried::whole_copy);
    });
    ASSERT_TRUE(prepared.ok()) << prepared.error();
    std::vector<std::string> refused;
    auto imported = import_judged_in_slices(*primary->db, std::move(pushed), {}, refused);
    ASSERT_TRUE(imported.ok()) << imported.error();
    EXPECT_TRUE(refused.empty()) << refused.front();
    const std::string where = std::string(kWhere) +
                              " || ' ' || (SELECT group_concat(printf('%.2f', grand_total), ' ') FROM "
                              "(SELECT grand_total FROM orders WHERE id IN ('ma', 'mb') ORDER BY id))";
    const auto on_primary = primary->db->run([&](db::LockedConnection& c) -> Result<std::string> {
      auto v = c->query_one<std::string>(where);
      if (!v) return err(v.error().text());
      return *v;
    });
    ASSERT_TRUE(on_primary.ok()) << on_primary.error();
    EXPECT_EQ(on_primary->substr(0, 5), moved.kot ? "mb mb" : "mb ma");
    EXPECT_EQ(on_primary->substr(6), sender.text(where).substr(6));
  }
}

// T2's split of the open bills oA and oB of `owner`: lA2 onto oB, both
// billed again under their stamps, as T2 made it while its primary ran an
// earlier release, which kept the line where it was and billed both orders
// on what it held under T2's stamps. The push of it, screened and judged by
// a primary (T1) that holds the bills as they were before the split and
// what `held` adds to them; `sender` the bills as T2 holds them after it.
struct PushedSplit {
  std::unique_ptr<tavolyn::testing::TestDatabase> primary;
  std::vector<std::string> refused;
  Status imported;
  // One text the primary's database answers, or the error's.
  std::string text(const std::string& sql) {
    auto read = primary->db->run([&](db::LockedConnection& conn) -> Result<std::string> {
      auto v = conn->query_one<std::string>(sql);
      if (!v) return err(v.error().text());
      return *v;
    });
    return read ? *read : "<failed: " + read.error() + ">";
  }
};
PushedSplit push_split(Terminal& sender, const std::string& owner, const std::string& held = "") {
  sender.exec("UPDATE terminal_config SET terminal_id = 'T2' WHERE id = 1");
  sender.exec(kTwoOpenOrders);
  sender.exec("UPDATE orders SET terminal_id = '" + owner + "'");
  const auto bill_both = [&] {
    for (const char* o : {"oA", "oB"}) EXPECT_TRUE(rebill_keeping_stamp(sender.conn, o, std::chrono::system_clock::now()).ok());
  };
  bill_both();
  const FullSyncBundle before = day_bundle_of(sender.conn);
  sender.exec("UPDATE order_items SET order_id = 'oB' WHERE id = 'lA2'");
  bill_both();
  FullSyncBundle pushed = day_bundle_of(sender.conn);
  pushed.terminal_id = "T2";

  PushedSplit out{tavolyn::testing::open_fresh_database(), {}, {}};
  out.imported = out.primary->db->run([&](db::LockedConnection& conn) -> Status {
    if (auto w = conn->execute_batch(std::string(sync::testing::kMasterRows) +
                                     "UPDATE terminal_config SET terminal_id = 'T1', role = 'primary' WHERE id = 1");
        !w) {
      return err(w.error().text());
    }
    TRY(import_full_sync_bundle(*conn, before));
    if (!held.empty()) {
      if (auto w = conn->execute_batch(held); !w) return err(w.error().text());
    }
    return screen_received(*conn, pushed, Carried::whole_copy);
  });
  if (out.imported) {
    auto taken = import_judged_in_slices(*out.primary->db, std::move(pushed), {}, out.refused);
    if (!taken) out.imported = err(taken.error());
  }
  return out;
}

// Such a split's push: the terminal's own open bills come again in it, and
// the primary takes its copies, the line with them, and judges what they
// leave. Another terminal's bills pushed by it stay as the primary holds
// them.
TEST(JudgedPush, ATillsOwnOpenBillsBilledOtherwiseHereUnderTheirStampTakeItsCopyWithTheLineItMoved) {
  struct Case {
    const char* name;
    const char* terminal;  // whose orders oA and oB are
    const char* moved_to;  // where lA2 ends on the primary
  };
  const Case cases[] = {{"its own bills", "T2", "oB"}, {"another terminal's bills", "T3", "oA"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal sender;
    PushedSplit pushed = push_split(sender, c.terminal);
    ASSERT_TRUE(pushed.imported.ok()) << pushed.imported.error();
    EXPECT_TRUE(pushed.refused.empty()) << pushed.refused.front();
    const std::string bills = "SELECT (SELECT order_id FROM order_items WHERE id = 'lA2') || ' ' || group_concat(r, ' ') "
                              "FROM (SELECT id || ':' || printf('%.2f', grand_total) AS r FROM orders WHERE id IN "
                              "('oA', 'oB') ORDER BY id)";
    const std::string on_primary = pushed.text(bills);
    EXPECT_EQ(on_primary.substr(0, 2), c.moved_to);
    if (std::string(c.moved_to) == "oB") {
      EXPECT_EQ(on_primary, sender.text(bills));
    }
  }
}

// The same split of T2's own open bills, seen from the floor: the table of
// the order the line moved into, which T2 seated and whose word never came
// (an earlier release announced it once, into a link going down), is
// seated by that order where it names none and was not freed since; a table
// another order runs, or one freed after the order's stamp, stays as held.
TEST(JudgedPush, TheTableOfAnOrderAMoveBroughtRunsItUnlessItWasFreedSinceOrRunsAnother) {
  struct Case {
    const char* name;
    std::string table;  // M2 as the primary holds it: status, order, stamp
    std::string ends;
  };
  const Case cases[] = {
      {"free since before the move", "'available', NULL, '2026-12-19 12:00:00'", "occupied|oB"},
      {"taken, of no order", "'occupied', NULL, '2026-12-19 12:00:00'", "occupied|oB"},
      {"freed after the order's stamp", "'available', NULL, '2026-12-19 12:45:00'", "available|-"},
      {"running another order", "'occupied', 'oX', '2026-12-19 12:00:00'", "occupied|oX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal sender;
    PushedSplit pushed = push_split(
        sender, "T2",
        "INSERT INTO orders (id, order_number, order_type, status, terminal_id, created_at, updated_at) VALUES "
        "('oX', 'T1-0001', 'dine_in', 'active', 'T1', '2026-12-19 11:00:00', '2026-12-19 11:00:00'); "
        "INSERT INTO tables (id, table_number, status, current_order_id, updated_at) VALUES ('tM2', 'M2', " +
            c.table + ")");
    ASSERT_TRUE(pushed.imported.ok()) << pushed.imported.error();
    EXPECT_TRUE(pushed.refused.empty()) << pushed.refused.front();
    EXPECT_EQ(pushed.text("SELECT (SELECT order_id FROM order_items WHERE id = 'lA2') || ' ' || status || '|' || "
                          "COALESCE(current_order_id, '-') FROM tables WHERE id = 'tM2'"),
              "oB " + c.ends);
  }
}

// T2 moved a line of T3's bill oA onto oB, and its primary refused the
// change; the primary's pull still names the line under oA, both orders
// under the stamps T2 holds. From a primary of an earlier release the line
// stays where T2's refused move put it, to go again in T2's push once the
// primary runs this release; from a primary of this release, which judged
// the move and refused it, and wherever no refusal of T2's names oB, the
// primary's placement is taken.
TEST(PulledMoves, ATerminalsMoveAPrimaryOfAnEarlierReleaseRefusedStaysWhereItPutTheLine) {
  struct Case {
    const char* name;
    bool primary_older;
    const char* refused;  // the order T2's refused change wrote, if any
    const char* ends;     // where lA2 ends, and the bills' subtotals
  };
  const Case cases[] = {
      {"an older primary, T2's change of oB refused", true, "oB", "oB oA:300.00 oB:610.00"},
      {"an older primary, no refusal", true, nullptr, "oA oA:590.00 oB:320.00"},
      {"an older primary, T2's change of oA refused", true, "oA", "oA oA:590.00 oB:320.00"},
      {"a primary of this release, T2's change of oB refused", false, "oB", "oA oA:590.00 oB:320.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal primary;
    primary.exec("UPDATE terminal_config SET terminal_id = 'T1' WHERE id = 1");
    primary.exec(kTwoOpenOrders);
    for (const char* o : {"oA", "oB"}) ASSERT_TRUE(rebill_keeping_stamp(primary.conn, o, std::chrono::system_clock::now()).ok());
    const FullSyncBundle pulled = day_bundle_of(primary.conn);

    auto client = tavolyn::testing::open_fresh_database();
    const auto on_client = [&](const std::function<Status(db::Connection&)>& work) {
      return client->db->run([&](db::LockedConnection& conn) { return work(*conn); });
    };
    ASSERT_TRUE(on_client([&](db::Connection& conn) -> Status {
                  if (auto w = conn.execute_batch(
                          std::string(sync::testing::kMasterRows) +
                          "INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T2', 'client')");
                      !w) {
                    return err(w.error().text());
                  }
                  TRY(import_full_sync_bundle(conn, pulled));
                  if (auto w = conn.execute_batch("UPDATE order_items SET order_id = 'oB' WHERE id = 'lA2'"); !w) {
                    return err(w.error().text());
                  }
                  for (const char* o : {"oA", "oB"}) TRY(rebill_keeping_stamp(conn, o, std::chrono::system_clock::now()));
                  if (c.refused == nullptr) return {};
                  if (auto w = conn.execute(
                          "INSERT INTO change_refusals (origin, seq, digest, reason, order_id, refused_at) VALUES "
                          "('T2', 3, 'order_records of 800 bytes', 'Refused order_item lA2: stored under oA, not oB', "
                          "?1, '2026-12-19T12:30:01Z')",
                          std::string(c.refused));
                      !w) {
                    return err(w.error().text());
                  }
                  return {};
                }).ok());

    SlicedImport sliced;
    sliced.own_refused_moves_stay = c.primary_older;
    auto imported = import_bundle_in_slices(*client->db, pulled, sliced);
    ASSERT_TRUE(imported.ok()) << imported.error();
    std::string where;
    ASSERT_TRUE(on_client([&](db::Connection& conn) -> Status {
                  auto v = conn.query_one<std::string>(
                      "SELECT (SELECT order_id FROM order_items WHERE id = 'lA2') || ' ' || group_concat(r, ' ') FROM "
                      "(SELECT id || ':' || printf('%.2f', subtotal) AS r FROM orders WHERE id IN ('oA', 'oB') "
                      "ORDER BY id)");
                  if (!v) return err(v.error().text());
                  where = *v;
                  return {};
                }).ok());
    EXPECT_EQ(where, c.ends);
  }
}

// A push of 100 orders of T2, each with the line it was billed for, one
// of them (f070, in the third group) forged to a bill of 1.00. However the
// slices fall (one group each, or all in one, where the groups before the
// forged one's were taken before it was judged), the forged order stays
// out whole with its refusal, and every other order goes in once, counted
// and named once. An order is told as still being written only until the
// slice that writes it commits: with a group a slice, 68, 36, 4 and then
// none of the 100 are left after each.
TEST(JudgedPush, AnOrderRefusedStaysOutWholeAndTheRestGoInOnceHoweverTheSlicesFall) {
  Terminal sender;
  sender.exec(R"sql(
UPDATE terminal_config SET terminal_id = 'T2' WHERE id = 1;
INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, terminal_id, created_at, updated_at,
  business_date, billing_apply_pkg_takeaway)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)
  SELECT printf('f%03d', i), printf('T2-2%03d', i), 'takeaway', 'active', 100, 100, 'T2', '2026-12-19 11:00:00',
  '2026-12-19 11:00:00', '2026-12-19', 0 FROM n;
INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status,
  created_at)
  SELECT 'l-' || id, id, (SELECT id FROM menu_items ORDER BY id LIMIT 1), 'Dal', 1, 100, 0, 100, 'served',
  created_at FROM orders;
UPDATE orders SET grand_total = 1 WHERE id = 'f070';
)sql");
  const FullSyncBundle pushed = day_bundle_of(sender.conn);
  ASSERT_EQ(pushed.orders.size(), 100u);
  for (const auto slice : {std::chrono::milliseconds(0), std::chrono::milliseconds(60'000)}) {
    SCOPED_TRACE(slice.count());
    auto primary = tavolyn::testing::open_fresh_database();
    FullSyncBundle bundle = pushed;
    auto prepared = primary->db->run([&](db::LockedConnection& c) -> Status {
      if (auto w = c->execute_batch(std::string(sync::testing::kMasterRows) +
                                    "UPDATE terminal_config SET terminal_id = 'T1' WHERE id = 1");
          !w) {
        return err(w.error().text());
      }
      return screen_received(*c, bundle, Carried::whole_copy);
    });
    ASSERT_TRUE(prepared.ok()) << prepared.error();
    ChangedOrders changed;
    SlicedImport options;
    options.slice = slice;
    options.changed = &changed;
    std::vector<std::int64_t> still_written;  // after each slice of the orders
    options.after_slice = [&] {
      std::int64_t held = 0;
      for (const auto& o : pushed.orders) {
        auto got = primary->db->run([&](db::LockedConnection& c) { return order_being_imported(*c, o.id); });
        held += got.value_or(true) ? 1 : 0;
      }
      if (held < 100) still_written.push_back(held);
    };
    std::vector<std::string> refused;
    auto imported = import_judged_in_slices(*primary->db, std::move(bundle), options, refused);
    ASSERT_TRUE(imported.ok()) << imported.error();
    const std::vector<std::int64_t> after_each = slice.count() == 0 ? std::vector<std::int64_t>{68, 36, 4, 0}
                                                                    : std::vector<std::int64_t>{0};
    EXPECT_EQ(still_written, after_each);
    EXPECT_EQ(refused, std::vector<std::string>{
                           "Refused order f070: grandTotal 1.00 is not the bill of its lines (100.00)"});
    EXPECT_EQ(imported->orders, 99u);
    EXPECT_EQ(imported->order_items, 99u);
    EXPECT_EQ(changed.size(), 99u);
    EXPECT_FALSE(changed.contains("f070"));
    const auto held = primary->db->run([](db::LockedConnection& c) -> Result<std::string> {
      auto v = c->query_one<std::string>(
          "SELECT (SELECT COUNT(*) FROM orders WHERE grand_total = 100) || ' ' || (SELECT COUNT(*) FROM order_items) "
          "|| ' ' || (SELECT COUNT(*) FROM orders WHERE id = 'f070') || ' ' || "
          "(SELECT COUNT(*) FROM order_items WHERE order_id = 'f070')");
      if (!v) return err(v.error().text());
      return *v;
    });
    ASSERT_TRUE(held.ok()) << held.error();
    EXPECT_EQ(*held, "99 99 0 0");
  }
}

// The import in slices on a shared database: what it leaves is what the
// one-transaction import leaves, other work runs between its slices, a
// failure keeps the slices before it, and a restore between two stops it.
class SlicedImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sender.exec(sync::testing::kSecondTerminalDay);
    bundle = day_bundle_of(sender.conn);
    ASSERT_TRUE(whole_import.import(bundle).ok());
    shared = tavolyn::testing::open_fresh_database();
    exec_shared(sync::testing::kMasterRows);
  }
  void exec_shared(const std::string& sql) {
    auto locked = shared->db->lock();
    ASSERT_TRUE(locked.ok());
    auto done = (*locked)->execute_batch(sql);
    ASSERT_TRUE(done.ok()) << done.error().text();
  }
  std::string shared_dump(std::string_view table) {
    auto locked = shared->db->lock();
    auto rows = export_table_as_json(**locked, table);
    if (!rows) return "<failed: " + rows.error() + ">";
    std::string out;
    json::write_value(out, json::Value(std::move(*rows)));
    return out;
  }
  std::int64_t shared_count(const std::string& sql) {
    auto locked = shared->db->lock();
    return (*locked)->query_one<std::int64_t>(sql).value_or(-1);
  }
  // Every table of the day in `db` as the one-transaction import left it.
  void expect_rows_of_the_whole_import(db::Database& db) {
    auto locked = db.lock();
    ASSERT_TRUE(locked.ok());
    for (const char* table : sync::testing::kDayTables) {
      auto rows = export_table_as_json(**locked, table);
      std::string out;
      if (rows) json::write_value(out, json::Value(std::move(*rows)));
      EXPECT_EQ(out, whole_import.dump(table)) << table;
    }
  }

  Terminal sender;
  Terminal whole_import;
  FullSyncBundle bundle;
  std::unique_ptr<tavolyn::testing::TestDatabase> shared;
};

TEST_F(SlicedImportTest, EndsAsTheWholeImportEndsWithOtherWorkBetweenItsSlices) {
  int slices = 0;
  int writes_between = 0;
  int slices_without_sync = 0;
  const std::int64_t usual_sync = shared_count("PRAGMA synchronous");
  SlicedImport options;
  options.slice = std::chrono::milliseconds(0);  // one record a slice
  ChangedOrders changed;
  options.changed = &changed;
  options.after_slice = [&] {
    ++slices;
    // A till's write between two slices gets the connection at once.
    auto written = shared->db->run([&](db::LockedConnection& c) -> Status {
      auto done = c->execute("UPDATE settings SET restaurant_name = ?1", "Between " + std::to_string(slices));
      if (!done) return err(done.error().text());
      return {};
    });
    writes_between += written.ok();
    // The till's commits between the slices still wait for the disk.
    if (shared_count("PRAGMA synchronous") != usual_sync) ++slices_without_sync;
  };
  auto stats = import_bundle_in_slices(*shared->db, bundle, options);
  ASSERT_TRUE(stats.ok()) << stats.error();
  EXPECT_EQ(slices_without_sync, 0);
  EXPECT_EQ(shared_count("PRAGMA synchronous"), usual_sync);
  EXPECT_GT(slices, 20);
  EXPECT_EQ(writes_between, slices);
  for (const char* table : sync::testing::kDayTables) {
    EXPECT_EQ(shared_dump(table), whole_import.dump(table)) << table;
  }
  EXPECT_EQ(stats->orders, 2u);
  EXPECT_EQ(stats->payments, 1u);
  EXPECT_EQ(changed, (ChangedOrders{"o1", "o2"}));
}

TEST_F(SlicedImportTest, AFailureKeepsTheCommittedSlicesAndTheNextImportCompletesThem) {
  exec_shared("CREATE TRIGGER refuse_payments BEFORE INSERT ON payments BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  SlicedImport options;
  options.slice = std::chrono::milliseconds(0);
  auto failed = import_bundle_in_slices(*shared->db, bundle, options);
  ASSERT_FALSE(failed.ok());
  EXPECT_THAT(failed.error(), AllOf(StartsWith("Failed to import payment p1: "), HasSubstr("disk full")));
  EXPECT_EQ(shared_count("SELECT COUNT(*) FROM orders"), 2);
  EXPECT_EQ(shared_count("SELECT COUNT(*) FROM kot_items"), 1);
  EXPECT_EQ(shared_count("SELECT COUNT(*) FROM payments"), 0);

  exec_shared("DROP TRIGGER refuse_payments");
  auto completed = import_bundle_in_slices(*shared->db, bundle);
  ASSERT_TRUE(completed.ok()) << completed.error();
  for (const char* table : sync::testing::kDayTables) {
    EXPECT_EQ(shared_dump(table), whole_import.dump(table)) << table;
  }
}

// A newer bill whose row went in before a slice of its lines failed: the
// next import of the same copy finds the row as the copy has it, and still
// gives the lines the copy's content. A change made here since stands.
TEST_F(SlicedImportTest, ANewerBillsLinesComeWithItAfterASliceOfThemFailed) {
  for (const bool changed_here : {false, true}) {
    SCOPED_TRACE(changed_here ? "changed here in between" : "taken again as it came");
    shared = tavolyn::testing::open_fresh_database();
    exec_shared(sync::testing::kMasterRows);
    ASSERT_TRUE(import_bundle_in_slices(*shared->db, bundle).ok());
    auto newer = bundle;
    newer.orders.at(0).updated_at = "2026-12-19 14:00:00";
    newer.order_items.at(0).discount_percent = 20;
    newer.order_items.at(0).discount_amount = 20;
    newer.order_items.at(0).total_price = 80;
    exec_shared("CREATE TRIGGER refuse_lines BEFORE UPDATE ON order_items BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    SlicedImport options;
    options.slice = std::chrono::milliseconds(0);
    auto failed = import_bundle_in_slices(*shared->db, newer, options);
    ASSERT_FALSE(failed.ok());
    EXPECT_THAT(failed.error(), StartsWith("Failed to import order_item oi1: "));
    EXPECT_EQ(shared_count("SELECT COUNT(*) FROM orders WHERE updated_at = '2026-12-19 14:00:00'"), 1);
    exec_shared("DROP TRIGGER refuse_lines");
    if (changed_here) exec_shared("UPDATE orders SET updated_at = '2026-12-19 14:05:00' WHERE id = 'o1'");

    auto completed = import_bundle_in_slices(*shared->db, newer, options);
    ASSERT_TRUE(completed.ok()) << completed.error();
    EXPECT_EQ(shared_count("SELECT CAST(total_price AS INTEGER) FROM order_items WHERE id = 'oi1'"),
              changed_here ? 100 : 80);
    // Once the lines are in, a copy at the same stamp is the same bill again.
    exec_shared("UPDATE order_items SET notes = 'made here' WHERE id = 'oi1'");
    ASSERT_TRUE(import_bundle_in_slices(*shared->db, newer, options).ok());
    EXPECT_EQ(shared_count("SELECT COUNT(*) FROM order_items WHERE notes = 'made here'"), 1);
  }
}

// Between two slices an order may hold its top without its lines: another
// terminal's change of it waits for the last slice, however the import ends.
TEST_F(SlicedImportTest, TellsWhichOrdersItIsStillWritingUntilItEndsHoweverItEnds) {
  auto being_imported = [&](const std::string& order) -> std::string {
    auto got = shared->db->run([&](db::LockedConnection& c) { return order_being_imported(*c, order); });
    if (!got) return "<failed: " + got.error() + ">";
    return *got ? "held" : "free";
  };
  EXPECT_EQ(being_imported("o1"), "free");
  std::set<std::string> between;
  SlicedImport options;
  options.slice = std::chrono::milliseconds(0);
  options.after_slice = [&] {
    between.insert("o1 " + being_imported("o1"));
    between.insert("o2 " + being_imported("o2"));
    between.insert("other " + being_imported("not-in-the-bundle"));
  };
  const std::set<std::string> held{"o1 held", "o2 held", "other free"};

  exec_shared("CREATE TRIGGER refuse_payments BEFORE INSERT ON payments BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  ASSERT_FALSE(import_bundle_in_slices(*shared->db, bundle, options).ok());
  EXPECT_EQ(between, held);
  EXPECT_EQ(being_imported("o1"), "free");
  EXPECT_EQ(being_imported("o2"), "free");

  exec_shared("DROP TRIGGER refuse_payments");
  between.clear();
  ASSERT_TRUE(import_bundle_in_slices(*shared->db, bundle, options).ok());
  EXPECT_EQ(between, held);
  EXPECT_EQ(being_imported("o1"), "free");
}

TEST_F(SlicedImportTest, ARestoreBetweenTwoSlicesStopsTheImport) {
  SlicedImport options;
  options.slice = std::chrono::milliseconds(0);
  int slices = 0;
  std::int64_t orders_at_restore = -1;
  options.after_slice = [&] {
    if (++slices != 3) return;
    // As a restore does: the shared connection parked and reopened.
    auto locked = shared->db->lock();
    ASSERT_TRUE(locked.ok());
    auto fresh = db::Connection::open(shared->path());
    ASSERT_TRUE(fresh.ok());
    ASSERT_TRUE(fresh->execute_batch("PRAGMA foreign_keys = ON").ok());
    db::Connection old = locked->replace(std::move(*fresh));
    orders_at_restore = (*locked)->query_one<std::int64_t>("SELECT COUNT(*) FROM orders").value_or(-1);
  };
  auto stopped = import_bundle_in_slices(*shared->db, bundle, options);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), kImportStoppedByReplacement);
  EXPECT_EQ(slices, 3);
  EXPECT_EQ(shared_count("SELECT COUNT(*) FROM orders"), orders_at_restore);
  EXPECT_EQ(shared_count("SELECT COUNT(*) FROM payments"), 0);
}

// The import widens the connection's page cache and copies the log into
// the file itself, off the lock; whichever way it ends, the connection gets
// its own settings back and the rows stand in the file, not only in the log.
TEST_F(SlicedImportTest, GivesTheConnectionItsSettingsBackAndLeavesTheRowsInTheFile) {
  exec_shared("PRAGMA cache_size = -3000; PRAGMA wal_autocheckpoint = 777");
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "a refused payment ends it" : "it completes");
    if (refused) {
      exec_shared("CREATE TRIGGER refuse_payments BEFORE INSERT ON payments BEGIN SELECT RAISE(ABORT, 'no'); END");
    }
    SlicedImport options;
    options.slice = std::chrono::milliseconds(0);
    auto stats = import_bundle_in_slices(*shared->db, bundle, options);
    EXPECT_EQ(stats.ok(), !refused);
    EXPECT_EQ(shared_count("PRAGMA cache_size"), -3000);
    EXPECT_EQ(shared_count("PRAGMA wal_autocheckpoint"), 777);
    // The file alone, without its log, holds the orders.
    tavolyn::testing::TempDir apart;
    std::filesystem::copy_file(shared->path(), apart.path() / "pos.db");
    auto file_alone = db::Connection::open(apart.path() / "pos.db");
    ASSERT_TRUE(file_alone.ok());
    EXPECT_EQ(file_alone->query_one<std::int64_t>("SELECT COUNT(*) FROM orders").value_or(-1), 2);
    if (refused) exec_shared("DROP TRIGGER refuse_payments");
  }
}

// Copies of the log run beside the slices; past its bound the import waits
// for them, so that SQLite starts the log afresh, and the log stays short
// whatever the import writes. Bounds of a few pages show it on a day.
TEST_F(SlicedImportTest, KeepsTheLogShortAndEndsAsTheWholeImportEnds) {
  const auto longest_log = [&](int log_pages, int log_bound) {
    auto fresh = tavolyn::testing::open_fresh_database();
    {
      auto locked = fresh->db->lock();
      EXPECT_TRUE((*locked)->execute_batch(sync::testing::kMasterRows).ok());
    }
    const std::filesystem::path log = fresh->path().string() + "-wal";
    std::uintmax_t longest = 0;
    SlicedImport options;
    options.slice = std::chrono::milliseconds(0);
    options.log_pages = log_pages;
    options.log_bound = log_bound;
    options.after_slice = [&] { longest = std::max(longest, std::filesystem::file_size(log)); };
    auto stats = import_bundle_in_slices(*fresh->db, bundle, options);
    EXPECT_TRUE(stats.ok()) << stats.error();
    expect_rows_of_the_whole_import(*fresh->db);
    return longest;
  };
  const std::uintmax_t unbounded = longest_log(1 << 30, 1 << 30);
  const std::uintmax_t bounded = longest_log(2, 8);
  EXPECT_LT(bounded * 2, unbounded);
}

// A fresh terminal's import drops the indexes of the tables it fills and
// makes them again; a terminal with rows of its own keeps them throughout.
// Whichever way the import ends, the tables end with the indexes they had
// and the rows the whole import leaves, and a copy of the file taken in the
// middle (what a power cut leaves) gets them back at its next opening. The
// floor, whose reads name their index, answers between the slices.
TEST_F(SlicedImportTest, AFreshTerminalsIndexesAreSetAsideAndMadeAgain) {
  const std::string kIndexes =
      "SELECT group_concat(name || ': ' || sql, char(10)) FROM (SELECT name, sql FROM sqlite_master "
      "WHERE type = 'index' AND sql IS NOT NULL AND tbl_name IN ('orders', 'order_items', 'kots', 'kot_items', "
      "'payments', 'order_tax_breakdown') ORDER BY name)";
  const auto text_of = [](db::Database& db, const std::string& sql) {
    auto locked = db.lock();
    auto got = (*locked)->query_one<std::optional<std::string>>(sql);
    return got ? got->value_or("<null>") : "<failed: " + got.error().text() + ">";
  };
  const auto listed_in = [&](db::Database& db) {
    auto locked = db.lock();
    auto table = (*locked)->query_one<std::int64_t>(
        "SELECT COUNT(*) FROM sqlite_master WHERE name = 'full_sync_dropped_indexes'");
    if (!table || *table == 0) return std::int64_t{0};
    return (*locked)->query_one<std::int64_t>("SELECT COUNT(*) FROM full_sync_dropped_indexes").value_or(-1);
  };
  struct Case {
    const char* label;
    bool own_rows;
    bool refused;
  };
  for (const Case& c : {Case{"a fresh terminal", false, false}, Case{"a refused payment ends it", false, true},
                        Case{"a terminal with rows of its own", true, false}}) {
    SCOPED_TRACE(c.label);
    auto fresh = tavolyn::testing::open_fresh_database();
    auto exec = [&](const std::string& sql) {
      auto locked = fresh->db->lock();
      auto done = (*locked)->execute_batch(sql);
      ASSERT_TRUE(done.ok()) << done.error().text();
    };
    exec(sync::testing::kMasterRows);
    exec("INSERT INTO tables (id, table_number, section, capacity, status) VALUES ('tbl-f1', 'F1', 'main', 4, "
         "'available')");
    if (c.own_rows) {
      exec("INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount, "
           "grand_total, terminal_id, created_at, updated_at, business_date) VALUES ('own1', 'T1-0001', 'takeaway', "
           "'completed', 10, 0, 0, 0, 10, 'T1', '2026-12-01 12:00:00', '2026-12-01 12:00:00', '2026-12-01')");
    }
    if (c.refused) {
      exec("CREATE TRIGGER refuse_payments BEFORE INSERT ON payments BEGIN SELECT RAISE(ABORT, 'no'); END");
    }
    const std::string before = text_of(*fresh->db, kIndexes);
    tavolyn::testing::TempDir apart;
    const auto copy = apart.path() / "pos.db";
    std::int64_t most_listed = 0;
    std::string set_aside;
    std::vector<std::string> floor_refusals;
    int floor_reads = 0;
    int slices = 0;
    SlicedImport options;
    options.slice = std::chrono::milliseconds(0);
    options.rebuild_indexes_from = 1;
    options.after_slice = [&] {
      const std::int64_t listed = listed_in(*fresh->db);
      most_listed = std::max(most_listed, listed);
      if (set_aside.empty() && most_listed > 0) {
        set_aside = text_of(*fresh->db, "SELECT ' ' || group_concat(name, ' ') || ' ' FROM full_sync_dropped_indexes");
      }
      if (listed > 0) {
        // What the floor and a transfer's answer read while the tills work on.
        ++floor_reads;
        auto locked = fresh->db->lock();
        auto all = tables::get_tables(**locked, commands::Services{}, commands::Actor{}, std::nullopt, std::nullopt);
        if (!all) floor_refusals.push_back("get_tables: " + all.error());
        auto one = tables::get_table(**locked, commands::Services{}, commands::Actor{}, "tbl-f1");
        if (!one) floor_refusals.push_back("get_table: " + one.error());
      }
      if (++slices != 4) return;
      auto locked = fresh->db->lock();
      ASSERT_TRUE((*locked)->execute("VACUUM INTO ?1", copy.string()).ok());
    };
    auto stats = import_bundle_in_slices(*fresh->db, bundle, options);
    EXPECT_EQ(stats.ok(), !c.refused);
    EXPECT_EQ(text_of(*fresh->db, kIndexes), before);
    EXPECT_EQ(listed_in(*fresh->db), 0);
    if (c.own_rows) {
      EXPECT_EQ(most_listed, 0);
    } else {
      EXPECT_GT(most_listed, 10);
      // The tax rows' unique (order, component) serves their order's
      // lookups; nothing unique leads with a payment's order.
      EXPECT_THAT(set_aside, HasSubstr(" idx_otb_order "));
      EXPECT_THAT(set_aside, Not(HasSubstr(" idx_payments_order ")));
      for (std::string_view named : db::kIndexesNamedByReads) {
        EXPECT_THAT(set_aside, Not(HasSubstr(" " + std::string(named) + " ")));
      }
      EXPECT_GT(floor_reads, 0);
      EXPECT_THAT(floor_refusals, IsEmpty());
    }
    if (!c.refused && !c.own_rows) expect_rows_of_the_whole_import(*fresh->db);
    auto reopened = db::init_database(copy);
    ASSERT_TRUE(reopened.ok()) << reopened.error().text();
    EXPECT_EQ(text_of(**reopened, kIndexes), before);
    EXPECT_EQ(listed_in(**reopened), 0);
  }
}

// The one list of the indexes that reads name holds every name an INDEXED BY
// of the sources gives, and only indexes a database has: a read that names
// one the list forgot would fail during a fresh terminal's first import.
TEST(IndexesNamedByReads, ListEveryIndexTheSourcesNameAndOnlyIndexesTheSchemaMakes) {
  const std::regex indexed_by(R"re(INDEXED\s+BY[\s"\\]*(\w+))re");
  std::set<std::string> named;
  // CTest names the source folder; run by hand, from the checkout or its build folder. A build's
  // __FILE__ may be relative to wherever the compiler ran, so it cannot say.
  std::filesystem::path sources;
  const char* root = std::getenv("TAVOLYN_TEST_SOURCE_DIR");
  for (const std::string& folder : {root ? std::string(root) : std::string(), std::string("."), std::string("..")}) {
    if (!folder.empty() && std::filesystem::is_regular_file(std::filesystem::path(folder) / "src/db/own_schema.hpp")) {
      sources = std::filesystem::path(folder) / "src";
      break;
    }
  }
  ASSERT_TRUE(std::filesystem::is_directory(sources)) << sources;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
    const auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".hpp" && ext != ".sql") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::sregex_iterator it(text.begin(), text.end(), indexed_by), end; it != end; ++it) {
      named.insert((*it)[1].str());
    }
  }
  const std::set<std::string> listed(std::begin(db::kIndexesNamedByReads), std::end(db::kIndexesNamedByReads));
  EXPECT_THAT(named, Contains("idx_orders_opened_at_table"));
  for (const auto& name : named) EXPECT_TRUE(listed.contains(name)) << name << " is named by a read but not listed";
  auto fresh = tavolyn::testing::open_fresh_database();
  auto locked = fresh->db->lock();
  for (const auto& name : listed) {
    auto made = (*locked)->query_one<std::int64_t>(
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?1", name);
    ASSERT_TRUE(made.ok()) << made.error().text();
    EXPECT_EQ(*made, 1) << name << " is listed but no database has it";
  }
}

// A fresh terminal's import ends with every imported day's report figures
// kept, the same rows as each day's own keeping makes, so that its first
// report reads kept figures. A terminal with rows of its own may have tills
// at work: its imported days are left to the report refresher's short writes.
TEST_F(SlicedImportTest, AFreshTerminalsImportLeavesEveryDaysFiguresKept) {
  const auto kept_rows = [](db::Connection& conn) {
    std::vector<std::string> rows;
    auto tables = conn.query_column<std::string>(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND (name LIKE 'report_day_%' OR name = "
        "'report_fresh_days')");
    EXPECT_TRUE(tables.ok());
    for (const auto& table : tables.value_or(std::vector<std::string>{})) {
      auto dumped = export_table_as_json(conn, table);
      EXPECT_TRUE(dumped.ok()) << table;
      for (auto& row : dumped.value_or(json::Array{})) {
        std::string text = table + ":";
        json::write_value(text, row);
        rows.push_back(std::move(text));
      }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  for (const bool own_rows : {false, true}) {
    SCOPED_TRACE(own_rows ? "a terminal with rows of its own" : "a fresh terminal");
    auto terminal = tavolyn::testing::open_fresh_database();
    {
      auto locked = terminal->db->lock();
      ASSERT_TRUE((*locked)->execute_batch(sync::testing::kMasterRows).ok());
      if (own_rows) {
        ASSERT_TRUE((*locked)
                        ->execute_batch("INSERT INTO orders (id, order_number, order_type, status, subtotal, "
                                        "tax_amount, grand_total, terminal_id, created_at, updated_at, business_date) "
                                        "VALUES ('own1', 'T1-0001', 'takeaway', 'completed', 10, 0, 10, 'T1', "
                                        "'2026-12-01 12:00:00', '2026-12-01 12:00:00', '2026-12-01')")
                        .ok());
      }
    }
    SlicedImport options;
    options.rebuild_indexes_from = 1;
    options.keep_history = reports::keep_imported_history_logged;
    auto stats = import_bundle_in_slices(*terminal->db, bundle, options);
    ASSERT_TRUE(stats.ok()) << stats.error();
    auto locked = terminal->db->lock();
    auto unkept = reports::unkept_order_days(**locked);
    ASSERT_TRUE(unkept.ok()) << unkept.error().text();
    if (own_rows) {
      EXPECT_FALSE(unkept->empty());
      continue;
    }
    EXPECT_THAT(*unkept, IsEmpty());
    auto days = (*locked)->query_column<std::string>("SELECT DISTINCT business_date FROM orders");
    ASSERT_TRUE(days.ok());
    ASSERT_FALSE(days->empty());
    const auto imported = kept_rows(**locked);
    for (const auto& day : *days) ASSERT_TRUE(reports::refresh_report_days(**locked, {day}).ok()) << day;
    EXPECT_EQ(kept_rows(**locked), imported);
  }
}

TEST(CollectTextColumn, ReadsTextsInRowOrderAndResetsTheStatement) {
  auto conn = db::Connection::open(":memory:").value();
  ASSERT_TRUE(conn.execute_batch("CREATE TABLE t (n INTEGER, v); INSERT INTO t VALUES (1, 'a'), (2, NULL), (3, 7), "
                                 "(4, 'b'), (5, X'00');")
                  .ok());
  auto stmt = conn.prepare("SELECT v, n FROM t ORDER BY n").value();
  EXPECT_EQ(collect_text_column(stmt, "v"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(collect_text_column(stmt, "v"), (std::vector<std::string>{"a", "b"}));
  EXPECT_THAT(collect_text_column(stmt, "missing"), IsEmpty());
}

TEST(CollectCancelledKotIds, MatchesTheStatusExactly) {
  std::vector<models::SyncKot> kots(5);
  const char* statuses[] = {"cancelled", "Cancelled", "cancelled ", "ready", "cancelled"};
  for (int i = 0; i < 5; ++i) {
    kots[i].id = "k" + std::to_string(i);
    kots[i].status = statuses[i];
  }
  kots[4].id = "k0";
  EXPECT_EQ(collect_cancelled_kot_ids(kots), (std::vector<std::string>{"k0", "k0"}));
}

}  // namespace
}  // namespace tavolyn::sync::full_sync
