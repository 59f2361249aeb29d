// The transfer sync against a stand-in warehouse, the item mappings and the
// stock items made from them, through the command table. Every booking is
// checked against the bar's stock rule: bottles arrive sealed, so the bar
// location, the sealed count and the stock rise together.

#include <gtest/gtest.h>

#include <map>

#include "bar_transfer_fixture.hpp"
#include "commands/bar_transfer/bar_transfer.hpp"

namespace tavolyn::testing {
namespace {

using models::BarTransferSyncResult;

class BarTransferSyncTest : public BarTransferTest {
 protected:
  void SetUp() override {
    BarTransferTest::SetUp();
    link_to_warehouse();
  }
  // Forced by default, so that several runs in one test do not meet the 60-second limit; with
  // false the command gets no arguments at all and the limit applies.
  BarTransferSyncResult sync(bool force = true) {
    return parsed<BarTransferSyncResult>(ok("sync_bar_transfers", force ? R"("force":true)" : ""));
  }
  // This is the id the next run sends as since_id. Whether it moved tells if a run regards its
  // transfers as settled or will ask for them again.
  std::int64_t stored_cursor() { return count("SELECT last_synced_transfer_id FROM bar_transfer_config"); }
};

TEST_F(BarTransferSyncTest, BooksSealedBottlesOncePerTransfer) {
  liquor("stk-rum", "Old Rum", "750", 2);
  liquor("stk-gin", "Dry Gin", "750", 0);
  // Only item 501 gets a mapping. Item 907 has to be found through the stock item's SKU, which is
  // set to the same number below.
  map_item(501, "stk-rum");
  exec("UPDATE stock_items SET sku = '907' WHERE id = 'stk-gin'");
  // Without a location row for the gin, the booking has to create one; the check on the ls_ id
  // below relies on this.
  exec("DELETE FROM location_stock WHERE stock_item_id = 'stk-gin'");
  // Pages are keyed by the since_id they answer. This one says there is more and ends at 13, so
  // the run must go on with since_id=13 and stop after the second page.
  warehouse_.page(0, transfer_page({transfer(11, {transfer_item(501, "Old Rum", 750, 850, 6)}),
                                    transfer(12, {transfer_item(907, "Dry Gin", 750, 1200, 3)}),
                                    transfer(13, {})},
                                   true, 13));
  warehouse_.page(13, transfer_page({transfer(14, {transfer_item(501, "Old Rum", 750, 850, 1)})}, false, 14));

  const auto r = sync();
  // The empty transfer 13 counts as processed too: four transfers, but only three item lines.
  EXPECT_EQ(r.transfers_processed, 4);
  EXPECT_EQ(r.transfers_skipped, 0);
  EXPECT_EQ(r.items_processed, 3);
  EXPECT_EQ(r.items_skipped, 0);
  EXPECT_TRUE(r.unmapped_items.empty());
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(warehouse_.targets(), (std::vector<std::string>{"/api/bar_transfers.php?since_id=0&limit=50",
                                                            "/api/bar_transfers.php?since_id=13&limit=50"}));

  // Rum starts at 2 and receives 6 from transfer 11 and 1 from transfer 14, which makes 9. Gin
  // goes from 0 to 3 although its location row was gone.
  EXPECT_EQ(counts("stk-rum"), (Counts{9, 9, 0, 9}));
  EXPECT_EQ(counts("stk-gin"), (Counts{3, 3, 0, 3}));
  expect_no_drift("stk-rum");
  expect_no_drift("stk-gin");
  EXPECT_EQ(text("SELECT notes FROM stock_movements WHERE reference_id = 'PHP-T12'"), "Dry Gin (Transfer #12, auto-matched)");
  // The mapped item's note lacks the auto-matched suffix, and the MRP of 850 from the transfer
  // line is stored as the unit cost.
  EXPECT_EQ(text("SELECT notes || '|' || unit_cost || '|' || movement_type || '|' || reason || '|' || location_id || "
                 "'|' || business_date FROM stock_movements WHERE reference_id = 'PHP-T11'"),
            "Old Rum (Transfer #11)|850.0|stock_in|bar_transfer|loc_bar|2025-03-14");
  // The created row's id is the prefix ls_ followed by 12 more characters, 15 in all.
  const std::string ls_id = text("SELECT id FROM location_stock WHERE stock_item_id = 'stk-gin'");
  EXPECT_EQ(ls_id.size(), 15u);
  EXPECT_EQ(ls_id.rfind("ls_", 0), 0u);
  // A match by SKU is written down as a mapping with auto_created set, so the link is on record
  // for item 907 from then on.
  EXPECT_EQ(text("SELECT local_stock_item_id || '|' || auto_created || '|' || php_item_size || '|' || "
                 "last_synced_at FROM bar_transfer_item_mappings WHERE php_item_id = 907"),
            "stk-gin|1|750|2025-03-14 20:00:00");
  EXPECT_EQ(text("SELECT last_synced_at FROM bar_transfer_item_mappings WHERE php_item_id = 501"), "2025-03-14 20:00:00");
  // An empty transfer still gets a log row with zero items. That row is what lets the repeated run
  // below skip it like the others.
  EXPECT_EQ(count("SELECT items_processed FROM bar_transfer_sync_log WHERE php_transfer_id = 13"), 0);
  EXPECT_EQ(stored_cursor(), 14);
  EXPECT_EQ(text("SELECT last_sync_at FROM bar_transfer_config"), "2025-03-14 20:00:00");

  // The same pages again: every transfer is skipped, nothing is booked twice.
  exec("UPDATE bar_transfer_config SET last_synced_transfer_id = 0");
  // With the cursor back at 0 both pages are fetched again, so only the sync log can prevent
  // double booking. Skipped transfers count as settled, and the cursor returns to 14.
  const auto again = sync();
  EXPECT_EQ(again.transfers_processed, 0);
  EXPECT_EQ(again.transfers_skipped, 4);
  EXPECT_EQ(counts("stk-rum"), (Counts{9, 9, 0, 9}));
  EXPECT_EQ(stored_cursor(), 14);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE reference_type = 'bar_transfer'"), 3);
}

TEST_F(BarTransferSyncTest, AnUnmatchedItemHoldsBackOnlyItsTransferAndKeepsTheCursor) {
  liquor("stk-rum", "Old Rum", "750", 0);
  liquor("stk-vod", "Vodka", "750", 0);
  map_item(501, "stk-rum");
  map_item(502, "stk-vod");
  exec("UPDATE bar_transfer_config SET last_synced_transfer_id = 20");
  // The unknown item 777 sits between two mapped ones, so a sync that booked line by line would
  // leave the rum of transfer 21 behind. Transfer 22 on the same page and 23 on the next have only
  // known items.
  warehouse_.page(20, transfer_page({transfer(21, {transfer_item(501, "Old Rum", 750, 850, 2),
                                                   transfer_item(777, "Smoky Malt", 700, 4000, 1, R"("Islay Co")"),
                                                   transfer_item(502, "Vodka", 750, 600, 4)}),
                                     transfer(22, {transfer_item(502, "Vodka", 750, 600, 1)})},
                                    true, 22));
  warehouse_.page(22, transfer_page({transfer(23, {transfer_item(501, "Old Rum", 750, 850, 1)})}, false, 23));

  const auto r = sync();
  EXPECT_EQ(r.transfers_processed, 2);
  // The size check must be fatal, because the next statement indexes the first element.
  ASSERT_EQ(r.unmapped_items.size(), 1u);
  EXPECT_EQ(json::to_json(r.unmapped_items[0]),
            R"({"phpItemId":777,"itemName":"Smoky Malt","itemBarcode":null,"itemSize":"700","brandName":"Islay Co"})");
  EXPECT_EQ(r.errors, (std::vector<std::string>{"Sync blocked: 1 unmapped item(s) - map items in 'Pending Sync' first"}));
  // Transfer 21 booked nothing; 22 and 23 were booked.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE reference_id = 'PHP-T21'"), 0);
  // Vodka shows only the 1 bottle of transfer 22, not the 4 of transfer 21; rum shows only the 1
  // of transfer 23, not the 2 of transfer 21.
  EXPECT_EQ(counts("stk-vod"), (Counts{1, 1, 0, 1}));
  EXPECT_EQ(counts("stk-rum"), (Counts{1, 1, 0, 1}));
  // The cursor stays at 20 although 22 and 23 are booked. Moving it to 23 would mean transfer 21
  // is never asked for again. The time of the run is stored all the same.
  EXPECT_EQ(stored_cursor(), 20);
  EXPECT_EQ(text("SELECT last_sync_at FROM bar_transfer_config"), "2025-03-14 20:00:00");
  // The sync leaves a row for the unknown item with no stock item linked. COALESCE is needed
  // because joining a NULL with || would turn the whole text into NULL.
  EXPECT_EQ(text("SELECT COALESCE(local_stock_item_id, 'none') || '|' || auto_created || '|' || php_item_name || '|' || "
                 "php_brand_name || '|' || php_item_size FROM bar_transfer_item_mappings WHERE php_item_id = 777"),
            "none|1|Smoky Malt|Islay Co|700");

  // The pending row blocks until it is linked; then the held transfer is booked.
  liquor("stk-malt", "Smoky Malt", "700", 0);
  auto pending = parsed<std::vector<models::BarTransferItemMapping>>(ok("get_pending_bar_transfer_mappings"));
  // Items 501 and 502 are not in the list: they are linked and were synced by the run above.
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].php_item_id, 777);
  ok("create_bar_transfer_item_mapping", R"("input":{"phpItemId":777,"localStockItemId":"stk-malt"})");
  // This run starts at 20 again and gets the same pages. Transfer 21 is booked now, 22 and 23 are
  // skipped by the log, vodka reaches 1 + 4 = 5, and with nothing held back the cursor moves to
  // 23.
  const auto next = sync();
  EXPECT_EQ(next.transfers_processed, 1);
  EXPECT_EQ(next.transfers_skipped, 2);
  EXPECT_TRUE(next.errors.empty());
  EXPECT_EQ(counts("stk-malt"), (Counts{1, 1, 0, 1}));
  EXPECT_EQ(counts("stk-vod"), (Counts{5, 5, 0, 5}));
  EXPECT_EQ(stored_cursor(), 23);
  EXPECT_TRUE(parsed<std::vector<models::BarTransferItemMapping>>(ok("get_pending_bar_transfer_mappings")).empty());
}

TEST_F(BarTransferSyncTest, AFailedBookingIsReportedWithoutTurningTheItemIntoAnUnmappedOne) {
  liquor("stk-rum", "Old Rum", "750", 0);
  map_item(501, "stk-rum");
  // A booking location that does not exist makes the stock-in fail.
  exec("UPDATE bar_transfer_config SET bar_location_id = 'loc_gone'");
  warehouse_.page(0, transfer_page({transfer(31, {transfer_item(501, "Old Rum", 750, 850, 2)})}, false, 31));

  const auto r = sync();
  EXPECT_EQ(r.transfers_processed, 0);
  EXPECT_TRUE(r.unmapped_items.empty());
  ASSERT_EQ(r.errors.size(), 1u);
  // Only the start of the message is compared, since the rest comes from the failing stock-in; the
  // full text is printed if the check fails.
  EXPECT_EQ(r.errors[0].rfind("Transfer #31: Stock-in failed: ", 0), 0u) << r.errors[0];
  // Still one mapping, and it still points at the rum. A failed booking must not add a pending row
  // or undo a link, or the user would be asked to map an item that is already mapped.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bar_transfer_item_mappings"), 1);
  EXPECT_EQ(text("SELECT local_stock_item_id FROM bar_transfer_item_mappings WHERE php_item_id = 501"), "stk-rum");
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE reference_type = 'bar_transfer'"), 0);
  EXPECT_EQ(counts("stk-rum"), (Counts{0, 0, 0, 0}));
  // Because the cursor did not move, the second sync below fetches transfer 31 again without any
  // reset.
  EXPECT_EQ(stored_cursor(), 0);

  // Once the location is right, the same transfer is booked.
  exec("UPDATE bar_transfer_config SET bar_location_id = 'loc_bar'");
  EXPECT_EQ(sync().transfers_processed, 1);
  EXPECT_EQ(counts("stk-rum"), (Counts{2, 2, 0, 2}));
}

TEST_F(BarTransferSyncTest, QuantitiesTheStockCannotTakeAreRefusedNotBooked) {
  liquor("stk-rum", "Old Rum", "750", 10);
  map_item(501, "stk-rum");
  // Builds a line with quantity 1 and then swaps the 12 characters "item_qty":1 for the given
  // text, so that any number can be put into the JSON as written. If the fixture's spelling of
  // that field changed, find would return npos and replace would throw.
  auto line = [](const std::string& qty, double mrp = 850) {
    std::string item = transfer_item(501, "Old Rum", 750, mrp, 1);
    item.replace(item.find(R"("item_qty":1)"), 12, R"("item_qty":)" + qty);
    return item;
  };
  // Each transfer but the last breaks one limit: 41 is negative, 42 is the largest 64-bit integer,
  // 43 is a quantity below the limit that lifts the stock of 10 to 10000005, and 44 has an MRP of
  // 1e15. Transfer 45 is valid and shows that the run goes on after refusals.
  warehouse_.page(0, transfer_page({transfer(41, {line("-999999")}), transfer(42, {line("9223372036854775807")}),
                                    transfer(43, {line("9999995")}), transfer(44, {line("2", 1e15)}),
                                    transfer(45, {line("3")})},
                                   false, 45));

  const auto r = sync();
  EXPECT_EQ(r.transfers_processed, 1);
  EXPECT_TRUE(r.unmapped_items.empty());
  EXPECT_EQ(r.errors,
            (std::vector<std::string>{
                "Transfer #41: Stock-in failed: Invalid quantity: Quantity of Old Rum must be above 0 (received -999999)",
                "Transfer #42: Stock-in failed: Invalid quantity: Quantity of Old Rum must not be above 10000000.00",
                "Transfer #43: Stock-in failed: Invalid quantity: stock would reach 10000005.00, beyond 10000000.00",
                "Transfer #44: Stock-in failed: Invalid amount: MRP of Old Rum must not be above 10000000.00"}));
  // Only transfer 45 counts: 10 + 3 = 13.
  EXPECT_EQ(counts("stk-rum"), (Counts{13, 13, 0, 13}));
  expect_no_drift("stk-rum");
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE reference_type = 'bar_transfer'"), 1);
  // One booked transfer does not move the cursor past the four that failed, so they are fetched
  // again by the next run.
  EXPECT_EQ(stored_cursor(), 0);
}

TEST_F(BarTransferSyncTest, AServerThatDoesNotAdvanceEndsTheRun) {
  liquor("stk-rum", "Old Rum", "750", 0);
  map_item(501, "stk-rum");
  exec("UPDATE bar_transfer_config SET last_synced_transfer_id = 40");
  // has_more for ever, and last_id never past the cursor asked with.
  warehouse_.page(40, transfer_page({transfer(41, {transfer_item(501, "Old Rum", 750, 850, 1)})}, true, 40));
  const auto r = sync();
  EXPECT_EQ(r.transfers_processed, 1);
  // A single request proves that the loop stops when last_id equals the cursor it asked with.
  // Following has_more alone would request the same page without end.
  EXPECT_EQ(warehouse_.targets().size(), 1u);
  EXPECT_EQ(counts("stk-rum"), (Counts{1, 1, 0, 1}));
}

TEST_F(BarTransferSyncTest, AFailureOnALaterPageKeepsWhatEarlierPagesBooked) {
  liquor("stk-rum", "Old Rum", "750", 0);
  map_item(501, "stk-rum");
  // This page is complete and says there is more after id 1, so the run goes on to the cut-off
  // JSON below.
  warehouse_.page(0, transfer_page({transfer(1, {transfer_item(501, "Old Rum", 750, 850, 2)})}, true, 1));
  warehouse_.page(1, "{\"success\":true");
  // Uses call and not sync, since the command is expected to fail and its reply is an error text
  // rather than a result.
  auto r = call("sync_bar_transfers", R"("force":true)");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.json.rfind("\"Invalid JSON response: ", 0), 0u) << r.json;
  EXPECT_EQ(counts("stk-rum"), (Counts{2, 2, 0, 2}));
  // The cursor is stored as pages are finished, not at the end of the run, so the failure on the
  // second page takes nothing back from the first.
  EXPECT_EQ(stored_cursor(), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bar_transfer_sync_log WHERE status = 'completed'"), 1);
}

TEST_F(BarTransferSyncTest, AnEmptyFirstPageChangesNothingAndStartsNoRateLimit) {
  // Both time columns are read before the run to prove that it did not touch the configuration
  // row. A last_sync_at of NULL is shown as '-' so that it does not blank the whole text.
  const std::string before = text("SELECT updated_at || '|' || COALESCE(last_sync_at, '-') FROM bar_transfer_config");
  // The page has no transfers yet claims more and gives a last_id of 99. The run must end here and
  // must not take 99 as its cursor.
  warehouse_.page(0, transfer_page({}, true, 99));
  const auto r = sync(false);
  EXPECT_EQ(json::to_json(r),
            R"({"transfersProcessed":0,"transfersSkipped":0,"itemsProcessed":0,"itemsSkipped":0,"unmappedItems":[],"errors":[]})");
  EXPECT_EQ(text("SELECT updated_at || '|' || COALESCE(last_sync_at, '-') FROM bar_transfer_config"), before);
  // A second call without force is let through, which would fail with a wait message if the empty
  // run had stored its time.
  EXPECT_TRUE(call("sync_bar_transfers").ok);
}

TEST_F(BarTransferSyncTest, TheRateLimitCountsWholeSecondsSinceTheLastRun) {
  using std::chrono::milliseconds;
  const SystemTime last = std::chrono::system_clock::now();
  const std::string last_text = format_local(std::chrono::floor<std::chrono::seconds>(last));
  // The stored text holds whole seconds only, so the offsets are added to the same floored time;
  // otherwise the fraction of the current second would shift the cases.
  const SystemTime base = std::chrono::floor<std::chrono::seconds>(last);
  // The wait is 60 minus the elapsed time cut to whole seconds: 15.9 s counts as 15 and leaves 45,
  // 59.9 s counts as 59 and leaves 1. A last run 29.5 s in the future is cut towards zero to -29
  // and gives 89; rounding down would give 90.
  struct Case {
    milliseconds after;
    std::string error;  // empty: no limit
  } cases[] = {
      {milliseconds(15'000), "Please wait 45 seconds before syncing again (rate limit: 60 seconds)"},
      {milliseconds(15'900), "Please wait 45 seconds before syncing again (rate limit: 60 seconds)"},
      {milliseconds(59'900), "Please wait 1 seconds before syncing again (rate limit: 60 seconds)"},
      {milliseconds(-29'500), "Please wait 89 seconds before syncing again (rate limit: 60 seconds)"},
      {milliseconds(60'000), ""},
      {milliseconds(3'600'000), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after.count());
    auto r = bar_transfer::check_bar_sync_rate_limit(last_text, false, base + c.after);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << r.error();
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
    }
    // Force lifts the limit in each of the cases, including those refused just above.
    EXPECT_TRUE(bar_transfer::check_bar_sync_rate_limit(last_text, true, base + c.after).ok());
  }
  // A stored time that does not have the exact expected form sets no limit, so a damaged value
  // cannot lock the sync. A T between date and time or a trailing space is enough to make it
  // unreadable.
  for (const char* unreadable : {"2025-03-14T20:00:00", "yesterday", "2025-03-14 20:00:00 ", ""}) {
    EXPECT_TRUE(bar_transfer::check_bar_sync_rate_limit(std::string(unreadable), false, base).ok()) << unreadable;
  }

  // Through the command: the stored time of the last run, on the test's clock.
  exec("UPDATE bar_transfer_config SET last_sync_at = '2025-03-14 19:59:45'");
  // The stored time is 15 seconds before the test's clock of 20:00:00, hence 45. The raw string
  // needs the j delimiter because the message itself contains a parenthesis followed by a quote.
  EXPECT_EQ(call("sync_bar_transfers").json,
            R"j("Please wait 45 seconds before syncing again (rate limit: 60 seconds)")j");
  // A null force behaves like a missing one.
  EXPECT_EQ(call("sync_bar_transfers", R"("force":null)").json,
            R"j("Please wait 45 seconds before syncing again (rate limit: 60 seconds)")j");
  // The limit is checked before the warehouse is contacted, so refused calls send no request.
  EXPECT_TRUE(warehouse_.requests().empty());
  EXPECT_TRUE(call("sync_bar_transfers", R"("force":true)").ok);
  // Force skips the rate limit but not the permission check.
  EXPECT_EQ(call("sync_bar_transfers", R"("force":true)", session_for(kWaiterId)).json,
            R"("Permission denied: inventory:adjust permission required")");
}

// Runs over pages that repeat, overlap and hold unknown items, with items
// mapped between runs: after every run each transfer is booked at most once
// and whole, and every item's bar location, sealed count and stock agree with
// the bottles its booked transfers carried.
TEST_F(BarTransferSyncTest, RepeatedAndOverlappingRunsBookEachTransferOnceAndWhole) {
  const int kItems = 4;
  for (int i = 0; i < kItems; ++i) liquor("stk-" + std::to_string(i), "Brand " + std::to_string(i), "750", 0);
  for (int i = 0; i < 3; ++i) map_item(600 + i, "stk-" + std::to_string(i));  // item 603 starts unknown
  // The seed is fixed, so the same pages are drawn on each execution and a failure can be
  // repeated.
  std::uint32_t seed = 7;
  // The comma operator first advances the seed, with unsigned wrap-around, and then returns a
  // number from 0 to 999. It uses the upper bits because the low bits of such a generator repeat
  // after short cycles.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % 1000; };
  // Transfer t carries (item, qty) lines; its lines are fixed once drawn.
  std::map<int, std::vector<std::pair<int, int>>> lines;
  auto transfer_json = [&](int t) {
    // Lines are drawn only the first time a transfer is served, because a transfer that changed
    // between pages would make the expected totals meaningless.
    if (!lines.count(t)) {
      const int n = static_cast<int>(next() % 3);
      // Up to two lines of 1 to 5 bottles each. The braces fix the order of the two draws, which
      // keeps the sequence the same with any compiler.
      for (int k = 0; k < n; ++k) lines[t].push_back({static_cast<int>(next() % kItems), 1 + static_cast<int>(next() % 5)});
    }
    std::vector<std::string> items;
    // For a transfer with no lines, lines[t] creates the empty entry here. That keeps it empty
    // when it is served again and includes it in the checks after the run.
    for (const auto& [item, qty] : lines[t]) items.push_back(transfer_item(600 + item, "Brand " + std::to_string(item), 750, 100, qty));
    return transfer(t, items);
  };
  int held_back = 0, skipped = 0;
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE(run);
    // Pages after the stored cursor; a page's window sometimes reaches back.
    const std::int64_t cursor = stored_cursor();
    std::int64_t since = cursor;
    for (int page = 0; page < 3; ++page) {
      // The window starts up to two ids before since + 1 but not below 1, and ends up to three
      // after it. With since at 10 it starts at 9, 10 or 11 and ends between 11 and 14, so it
      // always holds the next id.
      const std::int64_t from = std::max<std::int64_t>(1, since + 1 - static_cast<std::int64_t>(next() % 3));
      const std::int64_t to = since + 1 + static_cast<std::int64_t>(next() % 4);
      std::vector<std::string> transfers;
      for (std::int64_t t = from; t <= to; ++t) transfers.push_back(transfer_json(static_cast<int>(t)));
      warehouse_.page(since, transfer_page(transfers, page < 2, to));
      since = to;
    }
    const auto r = sync();
    held_back += static_cast<int>(r.unmapped_items.size());
    skipped += r.transfers_skipped;
    // Runs 0 to 4 meet item 603 as unknown; the last three can book what was held back.
    if (run == 4) {
      ok("create_bar_transfer_item_mapping", R"("input":{"phpItemId":603,"localStockItemId":"stk-3"})");
    }
    // Every completed transfer's lines are booked once; no other transfer has movements.
    std::map<int, double> expected;
    for (const auto& [t, ls] : lines) {
      const bool completed = count("SELECT COUNT(*) FROM bar_transfer_sync_log WHERE status = 'completed' AND "
                                   "php_transfer_id = " + std::to_string(t)) == 1;
      const auto moved = count("SELECT COUNT(*) FROM stock_movements WHERE reference_id = 'PHP-T" + std::to_string(t) + "'");
      // One movement per line if the transfer is logged as completed, otherwise none. This catches
      // both double booking and a transfer that was booked in part.
      EXPECT_EQ(moved, completed ? static_cast<std::int64_t>(ls.size()) : 0) << "transfer " << t;
      if (completed) {
        for (const auto& [item, qty] : ls) expected[item] += qty;
      }
    }
    for (int i = 0; i < kItems; ++i) {
      const std::string id = "stk-" + std::to_string(i);
      // expected[i] yields 0 for an item that no completed transfer has carried yet, so untouched
      // items are checked as well.
      EXPECT_EQ(counts(id), (Counts{expected[i], expected[i], 0, expected[i]})) << id;
      expect_no_drift(id);
    }
  }
  // The runs did meet the unknown item and pages that reached back.
  EXPECT_GT(held_back, 0);
  EXPECT_GT(skipped, 0);
  // Once the unknown item is mapped, nothing stays held back.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bar_transfer_item_mappings WHERE local_stock_item_id IS NULL"), 0);
}

// ---- mappings -------------------------------------------------------------------

class BarTransferMappingTest : public BarTransferTest {
 protected:
  // Inserts the kind of row the sync leaves for an unknown item: auto_created set and no stock
  // item linked. The id is map- plus the item number, which later tests use as mappingId; a
  // missing size becomes NULL.
  void pending_row(std::int64_t php_item_id, const std::string& name, const std::optional<std::string>& size) {
    exec("INSERT INTO bar_transfer_item_mappings (id, php_item_id, php_item_name, php_item_size, auto_created) VALUES "
         "('map-" + std::to_string(php_item_id) + "', " + std::to_string(php_item_id) + ", '" + name + "', " +
         (size ? "'" + *size + "'" : std::string("NULL")) + ", 1)");
  }
  commands::testing::Reply link(std::int64_t php_item_id, const std::string& stock) {
    return call("create_bar_transfer_item_mapping",
                R"("input":{"phpItemId":)" + std::to_string(php_item_id) + R"(,"localStockItemId":")" + stock + "\"}");
  }
};

TEST_F(BarTransferMappingTest, OneSizePerStockItem) {
  liquor("stk-w", "Whisky", "750", 0);
  pending_row(1, "Whisky A", "750");
  pending_row(2, "Whisky B", "750");
  pending_row(3, "Whisky 1L", "1000");
  pending_row(4, "Whisky spaced", "750 ");
  pending_row(5, "No size", std::nullopt);
  pending_row(6, "Empty size", "");
  // The order matters: row 1 is linked first and sets the size of the stock item to 750. Sizes are
  // compared as text, so '750 ' with a trailing space is refused, while a row without a size does
  // not conflict.
  struct Case {
    std::int64_t item;
    std::string error;  // empty: linked
  } cases[] = {
      {1, ""},
      {2, ""},
      {3, "Cannot map to this stock item: it already has mappings with size '750'. Current item size is '1000'. Each "
          "size must be mapped to a separate stock item."},
      {4, "Cannot map to this stock item: it already has mappings with size '750'. Current item size is '750 '. Each "
          "size must be mapped to a separate stock item."},
      {5, ""},
      {6, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    auto r = link(c.item, "stk-w");
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok) << r.json;
    } else {
      EXPECT_EQ(r.json, "\"" + c.error + "\"");
    }
  }
  // Rows 1, 2, 5 and 6 are linked; the two refused rows stay in the table without a link.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bar_transfer_item_mappings WHERE local_stock_item_id = 'stk-w'"), 4);
  EXPECT_EQ(link(1, "stk-none").json, R"("Stock item not found")");
  // Linking a row again to the stock item it already has is accepted and adds no row.
  EXPECT_EQ(link(1, "stk-w").ok, true);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bar_transfer_item_mappings"), 6);
  // Position 1, since the reply is a JSON string and starts with a quote.
  EXPECT_EQ(link(3, "stk-w").json.find("Cannot map"), 1u);
  EXPECT_EQ(call("create_bar_transfer_item_mapping", R"("input":{"phpItemId":1,"localStockItemId":"stk-w"})",
                 session_for(kWaiterId)).json,
            R"("Permission denied: inventory:adjust permission required")");
}

TEST_F(BarTransferMappingTest, LinkingAnUnknownItemMakesItsRowAndARelinkKeepsItSynced) {
  liquor("stk-w", "Whisky", "750", 0);
  liquor("stk-x", "Other", "750", 0);
  pending_row(9, "Zeta", "750");
  // No row exists for item 4242, so the command creates one. It has no warehouse name, and
  // auto_created is false because the link was made by hand. The id has the 36 characters of a
  // UUID in text form.
  auto made = parsed<models::BarTransferItemMapping>(ok("create_bar_transfer_item_mapping",
                                                        R"("input":{"phpItemId":4242,"localStockItemId":"stk-w"})"));
  EXPECT_EQ(made.php_item_id, 4242);
  EXPECT_FALSE(made.php_item_name.has_value());
  EXPECT_EQ(made.local_stock_item_name, "Whisky");
  EXPECT_FALSE(made.auto_created);
  EXPECT_EQ(made.id.size(), 36u);
  auto all = parsed<std::vector<models::BarTransferItemMapping>>(ok("get_bar_transfer_item_mappings"));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].php_item_id, 4242);  // a NULL name sorts first

  // Sets a sync time by hand to show that a relink updates the row in place: the id and
  // last_synced_at stay, only the stock item changes. A row replaced by a new one would show up as
  // pending again.
  exec("UPDATE bar_transfer_item_mappings SET last_synced_at = '2025-03-01 10:00:00' WHERE php_item_id = 4242");
  auto relinked = parsed<models::BarTransferItemMapping>(
      ok("create_bar_transfer_item_mapping", R"("input":{"phpItemId":4242,"localStockItemId":"stk-x"})"));
  EXPECT_EQ(relinked.id, made.id);
  EXPECT_EQ(relinked.last_synced_at, "2025-03-01 10:00:00");
  EXPECT_EQ(relinked.local_stock_item_id, "stk-x");

  EXPECT_EQ(ok("delete_bar_transfer_item_mapping", R"("id":")" + made.id + "\""), "null");
  EXPECT_EQ(call("delete_bar_transfer_item_mapping", R"("id":")" + made.id + "\"").json, R"("Mapping not found")");
  // Deleting a mapping removes only the link, not the stock item it pointed to.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_items WHERE id = 'stk-x'"), 1);
}

// Spaces around the number and a leading plus are accepted; units, fractions, zero and negative
// numbers give no size. The upper bound is the 32-bit maximum 2147483647, and one more gives no
// size instead of wrapping round.
TEST(BarBottleSize, OnlyAWholeNumberOfAtLeastOneMillilitre) {
  struct Case {
    std::optional<std::string> text;
    std::optional<std::int32_t> ml;
  } cases[] = {
      {"750", 750},   {"  750 ", 750},       {"+1000", 1000},     {"1", 1},        {"750ml", std::nullopt},
      {"1.5", std::nullopt}, {"-750", std::nullopt}, {"0", std::nullopt}, {"-0", std::nullopt}, {"", std::nullopt},
      {"+", std::nullopt},   {"2147483647", 2147483647}, {"2147483648", std::nullopt}, {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("<null>"));
    EXPECT_EQ(bar_transfer::bottle_size_from_text(c.text), c.ml);
  }
}

TEST_F(BarTransferMappingTest, StockItemsFromPendingRows) {
  pending_row(101, "Blue Label", "750");
  pending_row(102, "Broken Size", "-750");
  pending_row(103, "Odd", "1.5");
  pending_row(104, "Taken", "750");
  liquor("stk-old", "Old", "750", 0);
  // New stock items get the SKU LIQ- plus the warehouse item number, so this one makes the
  // creation for row 104 collide.
  exec("UPDATE stock_items SET sku = 'LIQ-104' WHERE id = 'stk-old'");
  const std::string long_name(256, 'n');
  // Nine entries handled in order, with some rows used more than once. The second entry for
  // map-101 finds it linked by the first; map-103 fails three times on its name and then succeeds
  // with exactly 255 characters. The \t stays an escape in the raw string and becomes a tab only
  // when the JSON is parsed.
  const std::string args = R"("input":{"unit":"BoTTles","locationId":"loc_bar","items":[)"
                           R"({"mappingId":"map-101","editedName":"  Blue Label 750  "},)"
                           R"({"mappingId":"map-101","editedName":"Again"},)"
                           R"({"mappingId":"map-102","editedName":"Broken"},)"
                           R"({"mappingId":"map-103","editedName":"Odd\tName"},)"
                           R"({"mappingId":"map-103","editedName":"   "},)"
                           R"({"mappingId":"map-103","editedName":")" + long_name + R"("},)"
                           R"({"mappingId":"map-103","editedName":")" + std::string(255, 'o') + R"("},)"
                           R"({"mappingId":"map-104","editedName":"Taken"},)"
                           R"({"mappingId":"map-999","editedName":"Ghost"}]})";
  auto r = parsed<models::StockItemCreationResult>(ok("create_stock_items_from_bar_mappings", args));
  // Created are map-101, map-102 and map-103 with its last name; the other six entries are
  // skipped, each with its own reason, without ending the call.
  ASSERT_EQ(r.created.size(), 3u);
  EXPECT_EQ(r.created[0].local_stock_item_name, "Blue Label 750");
  EXPECT_FALSE(r.created[0].auto_created);
  ASSERT_EQ(r.skipped.size(), 6u);
  const std::vector<std::pair<std::string, std::string>> skipped = {
      {"map-101", "Already has a stock item mapped"},
      {"map-103", "Invalid name: Stock item name contains invalid characters"},
      {"map-103", "Invalid name: Stock item name cannot be empty"},
      {"map-103", "Invalid name: Stock item name '" + std::string(50, 'n') + "...' is too long (max 255 characters)"},
      {"map-104", "Failed to create stock item: "},
      {"map-999", "Mapping not found"},
  };
  for (std::size_t i = 0; i < skipped.size(); ++i) {
    EXPECT_EQ(r.skipped[i].mapping_id, skipped[i].first) << i;
    EXPECT_EQ(r.skipped[i].reason.rfind(skipped[i].second, 0), 0u) << r.skipped[i].reason;
  }
  // The unit given as BoTTles is stored as bottles, the size text 750 becomes the bottle size, and
  // the stock starts at 0.
  EXPECT_EQ(text("SELECT sku || '|' || unit || '|' || is_liquor || '|' || bottle_size_ml || '|' || current_stock FROM "
                 "stock_items WHERE name = 'Blue Label 750'"),
            "LIQ-101|bottles|1|750|0.0");
  // A size below one bottle-millilitre is kept out of the pouring size.
  EXPECT_EQ(text("SELECT COALESCE(bottle_size_ml, 'none') FROM stock_items WHERE name = 'Broken'"), "none");
  EXPECT_EQ(count("SELECT COUNT(*) FROM units WHERE symbol = 'bottles'"), 1);
  // Creating an item makes no location row, although a location is given. The old item is left out
  // of the count because its SKU now matches the pattern too.
  EXPECT_EQ(count("SELECT COUNT(*) FROM location_stock ls JOIN stock_items si ON si.id = ls.stock_item_id WHERE "
                  "si.sku LIKE 'LIQ-10%' AND si.id != 'stk-old'"),
            0);
  // The rows now wait for the sync, linked by hand.
  auto pending = parsed<std::vector<models::BarTransferItemMapping>>(ok("get_pending_bar_transfer_mappings"));
  // A row is pending until it is both linked and synced: three rows are linked but not yet synced,
  // and 104 is still without a stock item.
  EXPECT_EQ(pending.size(), 4u);

  // Again: the unit is found, not made twice; an unknown unit or location ends the call.
  ok("create_stock_items_from_bar_mappings", R"("input":{"unit":"bottles","locationId":"loc_bar","items":[]})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM units WHERE symbol = 'bottles'"), 1);
  // The unit is checked even when the item list is empty, and an unknown one is refused for the
  // whole call.
  EXPECT_EQ(call("create_stock_items_from_bar_mappings", R"("input":{"unit":"Crate","locationId":"loc_bar","items":[]})").json,
            R"("Unit 'Crate' not found")");
  // An unknown location fails the call as a whole instead of putting map-104 on the skipped list.
  EXPECT_EQ(call("create_stock_items_from_bar_mappings",
                 R"("input":{"unit":"bottles","locationId":"loc_nowhere","items":[{"mappingId":"map-104","editedName":"X"}]})")
                .json,
            R"("Location 'loc_nowhere' not found")");
}

}  // namespace
}  // namespace tavolyn::testing
