/*
 * Checks the inbox of stock alerts: listing with filters, counting unread ones, marking and
 * resolving, the manual low stock scan and the clean-up of old entries. Most alerts are written
 * straight into the table, which lets a test choose flags and times that the commands would set
 * themselves. The commands then run on those rows, and the tests compare their replies and the
 * remaining rows.
 */
#include <string>

#include "purchasing/purchasing_fixture.hpp"
#include "testing/time_zone.hpp"

namespace tavolyn::purchasing {
namespace {

class StockAlertInboxTest : public PurchasingTest {
 protected:
  // Inserts an alert with the given flags. A null resolved_at becomes SQL NULL, even when resolved
  // is 1, and the clean-up test relies on that. The values are joined into the statement as they
  // are, so they must not contain a single quote.
  void alert(const std::string& id, const std::string& type, int read, int resolved, const std::string& created,
             const std::string& item = "si_flour", const char* resolved_at = nullptr) {
    exec("INSERT INTO stock_alerts (id, stock_item_id, alert_type, message, is_read, is_resolved, resolved_at, "
         "created_at) VALUES ('" + id + "', '" + item + "', '" + type + "', 'm', " + std::to_string(read) + ", " +
         std::to_string(resolved) + ", " + (resolved_at ? "'" + std::string(resolved_at) + "'" : "NULL") + ", '" +
         created + "')");
  }
  // Joins the ids of the listed alerts in reply order, so one comparison checks both membership
  // and sorting. An absent filter leaves that flag open.
  std::string ids(std::optional<bool> read, std::optional<bool> resolved) {
    std::string out;
    auto list = get_stock_alerts_command(ctx_, {owner_, read, resolved});
    EXPECT_TRUE(list.ok()) << list.error();
    for (const auto& a : *list) out += a.id + "|";
    return out;
  }
};

TEST_F(StockAlertInboxTest, FiltersAndTheUnreadCount) {
  alert("a1", "low_stock", 0, 0, "2026-03-14 08:00:00");
  alert("a2", "expiry_warning", 1, 0, "2026-03-14 09:00:00");
  alert("a3", "stock_drift", 0, 1, "2026-03-14 07:00:00");
  exec("PRAGMA foreign_keys = OFF");  // an alert whose item is gone
  alert("a4", "low_stock", 0, 0, "2026-03-14 06:00:00", "gone-item");
  exec("PRAGMA foreign_keys = ON");
  // Newest first by creation time: 09:00, 08:00, 07:00, 06:00.
  EXPECT_EQ(ids(std::nullopt, std::nullopt), "a2|a1|a3|a4|");
  EXPECT_EQ(ids(false, false), "a1|a4|");
  EXPECT_EQ(ids(std::nullopt, true), "a3|");
  // Only a1 and a4 count. a3 is unread as well, but it is resolved.
  EXPECT_EQ(*get_unread_alert_count_command(ctx_, {owner_}), 2);
  auto list = get_stock_alerts_command(ctx_, {owner_, std::nullopt, std::nullopt});
  // The alert whose item is gone is still listed, without a name, so the list must not drop rows
  // that find no item.
  EXPECT_EQ(list->back().stock_item_name, std::nullopt);
  EXPECT_EQ(list->front().stock_item_name, std::optional<std::string>("Flour"));

  ASSERT_TRUE(resolve_alert_command(ctx_, {owner_, "a1", std::nullopt}).ok());
  EXPECT_EQ(*get_unread_alert_count_command(ctx_, {owner_}), 1);
  EXPECT_EQ(text("SELECT resolved_at FROM stock_alerts WHERE id = 'a1'"), "2026-03-14 10:00:00");
  ASSERT_TRUE(mark_alert_read_command(ctx_, {owner_, "a4"}).ok());
  // Marking an alert that is already read succeeds too; only an unknown id is an error.
  ASSERT_TRUE(mark_alert_read_command(ctx_, {owner_, "a4"}).ok());
  EXPECT_EQ(*get_unread_alert_count_command(ctx_, {owner_}), 0);
  EXPECT_EQ(mark_alert_read_command(ctx_, {owner_, "zz"}).error(), "Alert not found");
  EXPECT_EQ(resolve_alert_command(ctx_, {owner_, "zz", "Asha"}).error(), "Alert not found");
  ASSERT_TRUE(mark_all_alerts_read_command(ctx_, {owner_}).ok());
  // This also covers a3, which was unread and resolved, so marking all reaches beyond the alerts
  // in the unread count.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_alerts WHERE is_read = 0"), 0);
  EXPECT_EQ(mark_all_alerts_read_command(ctx_, {session_for(testing::kWaiterId)}).error(),
            "Permission denied: inventory:adjust permission required");
}

TEST_F(StockAlertInboxTest, TheManualScanRaisesOneLowStockAlertPerItem) {
  exec("UPDATE stock_items SET current_stock = 1.5, minimum_stock = 5, name = 'Paneer' WHERE id = 'si_flour'");
  exec("UPDATE stock_items SET current_stock = 5, minimum_stock = 5 WHERE id = 'si_rum'");  // at the minimum
  // An inactive item at 0 of 9 is far below its minimum, yet the scan must pass over it.
  exec("INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock, is_active, created_at, updated_at) "
       "VALUES ('si_old', 'Old', 'kg', 0, 9, 0, 'x', 'x')");
  alert("e1", "expiry_warning", 0, 0, "2026-03-14 08:00:00");  // another type holds nothing back
  EXPECT_EQ(*check_low_stock_alerts_command(ctx_, {owner_}), 1);
  EXPECT_EQ(text("SELECT message FROM stock_alerts WHERE alert_type = 'low_stock'"),
            "Paneer is low on stock. Current: 1.50, Minimum: 5.00");
  // The unresolved alert from the first scan holds back a second one. Once it is resolved, the
  // next scan raises a new alert, as the stock is still low.
  EXPECT_EQ(*check_low_stock_alerts_command(ctx_, {owner_}), 0);
  exec("UPDATE stock_alerts SET is_resolved = 1 WHERE alert_type = 'low_stock'");
  EXPECT_EQ(*check_low_stock_alerts_command(ctx_, {owner_}), 1);
}

TEST_F(StockAlertInboxTest, CleanupComparesLocalTimes) {
  // resolved_at is local wall time; the cut-off must be too, or a terminal
  // east of UTC keeps alerts for hours longer than the day count says.
  const testing::ZoneFor east("Asia/Kolkata");
  // The fixture's session was stamped in the machine's zone; with the clock's
  // instant unchanged, its local expiry may lie behind Kolkata's wall time.
  owner_ = session_for(testing::kOwnerId);
  // These times come from SQLite's own clock and not from the fixture's. Kolkata is 5:30 ahead of
  // UTC, so a UTC cut-off would lie 5:30 too early and keep this alert, which is only one minute
  // past 30 days.
  const std::string just_over = with_conn([](db::Connection& c) {
    return c.query_one<std::string>("SELECT datetime('now', 'localtime', '-30 days', '-1 minutes')").value_or("");
  });
  const std::string just_under = with_conn([](db::Connection& c) {
    return c.query_one<std::string>("SELECT datetime('now', 'localtime', '-30 days', '+30 minutes')").value_or("");
  });
  // Both alerts have the same old creation time, so only resolved_at can decide between them.
  alert("old", "low_stock", 1, 1, "2026-01-01 00:00:00", "si_flour", just_over.c_str());
  alert("new", "low_stock", 1, 1, "2026-01-01 00:00:00", "si_rum", just_under.c_str());
  // Neither of these two may go, despite their age: one is unresolved, and the other is resolved
  // but has no time to compare.
  alert("open", "expiry_warning", 0, 0, "2020-01-01 00:00:00");
  alert("null", "stock_drift", 1, 1, "2020-01-01 00:00:00");
  EXPECT_EQ(*cleanup_old_alerts_command(ctx_, {owner_, 30}), 1);
  EXPECT_EQ(ids(std::nullopt, std::nullopt).find("old"), std::string::npos);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_alerts"), 3);
}

}  // namespace
}  // namespace tavolyn::purchasing
