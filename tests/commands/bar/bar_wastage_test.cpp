// Bar wastage: recording, the manager's approval and rejection, the lists
// and the day's summary, through the command table.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bar_fixture.hpp"
#include "models/bar/bar.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::testing {
namespace {

class BarWastageTest : public BarTest {
 protected:
  models::BarWastageRecord record(const std::string& input) {
    return parsed<models::BarWastageRecord>(ok("record_bar_wastage", R"("input":)" + input));
  }
  std::string record_refusal(const std::string& input) {
    auto r = call("record_bar_wastage", R"("input":)" + input);
    EXPECT_FALSE(r.ok) << r.json;
    return r.json;
  }
  commands::testing::Reply approve(const std::string& id, const std::string& pin = "1234") {
    return call("approve_bar_wastage", R"("id":")" + id + R"(","managerPin":")" + pin + "\"");
  }
  std::string owner_name() { return text("SELECT display_name FROM users WHERE id = 'user_default_owner'"); }
};

TEST_F(BarWastageTest, RecordingValuesFlagsAndRefuses) {
  liquor("stk-w", "Whisky", "750", 5, 2000);
  liquor("stk-nosize", "Gin", "NULL", 5, 2000);
  open_bottle("ob-w", "stk-w", 200, "2025-03-14T18:00:00+05:30");
  struct Case {
    const char* input;
    const char* error;
  };
  for (const auto& c : std::vector<Case>{
           {R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"Spillage","reason":"","quantityMl":5})",
            "Invalid wastage_type. Must be one of: spillage, breakage, comp, tasting, expired, other"},
           {R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"spillage","reason":"","quantityMl":-1})",
            "quantity_ml cannot be negative"},
           {R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"spillage","reason":"","quantityMl":0,"quantityBottles":0})",
            "Either quantity_ml or quantity_bottles must be greater than 0"},
           {R"({"stockItemId":"stk-w","locationId":"loc_none","wastageType":"spillage","reason":"","quantityMl":5})",
            "Storage location 'loc_none' not found"},
           {R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"spillage","reason":"","quantityMl":7500.5})",
            "quantity_ml (7500.5) exceeds reasonable limit of 7500 ml (10 bottles)"},
           {R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"breakage","reason":"","quantityMl":0,"quantityBottles":100.5})",
            "quantity_bottles cannot exceed 100 in a single entry"},
           {R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"spillage","reason":"","quantityMl":200.1,"openBottleId":"ob-w"})",
            "quantity_ml (200.1) exceeds open bottle's current level (200 ml)"},
           {R"({"stockItemId":"stk-nosize","locationId":"loc_bar","wastageType":"spillage","reason":"","quantityMl":5,"openBottleId":"ob-w"})",
            "Open bottle 'ob-w' belongs to stock item 'stk-w', not 'stk-nosize'"},
           {R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"spillage","reason":"","quantityMl":5,"openBottleId":"ob-none"})",
            "Open bottle 'ob-none' not found"},
       }) {
    EXPECT_EQ(record_refusal(c.input), "\"" + std::string(c.error) + "\"") << c.input;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM bar_wastage_records"), 0);

  // 60 ml of 750 is 8 %, which does not exceed the spillage default of 8.
  struct Flag {
    int ml;
    bool exceeds;
  };
  for (const auto& f : std::vector<Flag>{{60, false}, {61, true}}) {
    auto w = record(R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"spillage","reason":"tipped",)"
                    R"("quantityMl":)" + std::to_string(f.ml) + "}");
    EXPECT_EQ(w.exceeds_threshold, f.exceeds) << f.ml;
    EXPECT_EQ(w.threshold_percent, 8.0);
    EXPECT_EQ(w.status, "pending");
    EXPECT_EQ(w.recorded_by, owner_name());
    EXPECT_EQ(w.location_name, "Bar");
    EXPECT_DOUBLE_EQ(w.quantity_bottles, 0);
    EXPECT_FALSE(w.approved_by || w.approval_at || w.rejected_reason || w.terminal_id);
  }
  // 1 bottle and 375 ml at 2000 a bottle; without a size the ml are not valued.
  auto valued = record(R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"breakage","reason":"dropped",)"
                       R"("quantityMl":375,"quantityBottles":1})");
  EXPECT_DOUBLE_EQ(valued.estimated_value, 3000);
  auto unsized = record(R"({"stockItemId":"stk-nosize","locationId":"loc_bar","wastageType":"breakage",)"
                        R"("reason":"dropped","quantityMl":375,"quantityBottles":1})");
  EXPECT_DOUBLE_EQ(unsized.estimated_value, 2000);
  EXPECT_FALSE(unsized.exceeds_threshold);
  exec("UPDATE settings SET wastage_threshold_tasting = NULL");
  EXPECT_EQ(record(R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"tasting","reason":"",)"
                   R"("quantityMl":10})")
                .threshold_percent,
            15.0);
}

TEST_F(BarWastageTest, TheSameEntryWithinAMinuteIsStoredOnce) {
  liquor("stk-w", "Whisky", "750", 5);
  const std::string entry =
      R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"spillage","reason":"first","quantityMl":30})";
  auto first = record(entry);
  advance(std::chrono::seconds(30));
  auto repeat = record(
      R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"spillage","reason":"second","quantityMl":30})");
  EXPECT_EQ(repeat.id, first.id);
  EXPECT_EQ(repeat.reason, "first");
  EXPECT_EQ(count("SELECT COUNT(*) FROM bar_wastage_records"), 1);
  advance(std::chrono::seconds(31));
  EXPECT_NE(record(entry).id, first.id);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bar_wastage_records"), 2);
}

TEST_F(BarWastageTest, ApprovalTakesTheLossOutOfStockAllOrNothing) {
  liquor("stk-w", "Whisky", "750", 5);
  open_bottle("ob-w", "stk-w", 200, "2025-03-14T18:00:00+05:30");
  auto spill = record(R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"spillage","reason":"",)"
                      R"("quantityMl":200,"openBottleId":"ob-w"})");
  auto broken = record(R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"breakage","reason":"",)"
                       R"("quantityMl":0,"quantityBottles":2})");

  EXPECT_EQ(approve(spill.id, "").json, R"("Manager PIN is required")");
  EXPECT_EQ(approve(spill.id, "9999").json, R"("Invalid manager PIN")");
  EXPECT_EQ(call("approve_bar_wastage", R"("id":")" + spill.id + R"(","managerPin":"1234")", session_for(kWaiterId))
                .json,
            R"("Permission denied: wastage:approve permission required")");

  // Drained to 0: the bottle is closed and leaves the open count and stock.
  auto r = approve(spill.id);
  ASSERT_TRUE(r.ok) << r.json;
  auto approved = parsed<models::BarWastageRecord>(r.json);
  EXPECT_EQ(approved.status, "approved");
  EXPECT_TRUE(approved.approval_at.has_value());
  EXPECT_EQ(approved.approved_by, owner_name() + " (Manager PIN)");
  EXPECT_EQ(text("SELECT status || '/' || closed_reason FROM open_bottles WHERE id = 'ob-w'"), "empty/Wastage");
  EXPECT_EQ(counts("stk-w"), (Counts{5, 5, 0, 5}));
  EXPECT_EQ(approve(spill.id).json, R"("Wastage record is already approved")");

  // Two sealed bottles: the same two out of the location, the sealed count
  // and the stock.
  ASSERT_TRUE(approve(broken.id).ok);
  EXPECT_EQ(counts("stk-w"), (Counts{3, 3, 0, 3}));
  expect_no_drift("stk-w");
  EXPECT_DOUBLE_EQ(number("SELECT quantity FROM stock_movements WHERE reference_id = '" + broken.id + "'"), -2);
  EXPECT_NEAR(number("SELECT quantity FROM stock_movements WHERE reference_id = '" + spill.id + "'"), -200.0 / 750,
              1e-12);

  // Refusals roll back and leave the record pending.
  exec("UPDATE location_stock SET quantity = 1.5 WHERE stock_item_id = 'stk-w'");
  auto too_many = record(R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"breakage","reason":"x",)"
                         R"("quantityMl":0,"quantityBottles":2})");
  EXPECT_EQ(approve(too_many.id).json, R"("Insufficient stock at location: have 1.5, wastage requires 2")");
  open_bottle("ob-2", "stk-w", 300, "2025-03-14T19:00:00+05:30");
  auto from_bottle = record(R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"comp","reason":"",)"
                            R"("quantityMl":200,"quantityBottles":2,"openBottleId":"ob-2"})");
  exec("UPDATE open_bottles SET current_ml = 150.5 WHERE id = 'ob-2'");
  EXPECT_EQ(approve(from_bottle.id).json, R"("Insufficient ml in open bottle: have 150.5, wastage requires 200")");
  exec("UPDATE open_bottles SET current_ml = 300 WHERE id = 'ob-2'");
  // The bottle's part passes, the sealed part fails: the bottle stays whole.
  EXPECT_EQ(approve(from_bottle.id).json, R"("Insufficient stock at location: have 1.5, wastage requires 2")");
  EXPECT_DOUBLE_EQ(number("SELECT current_ml FROM open_bottles WHERE id = 'ob-2'"), 300);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bar_wastage_records WHERE status = 'pending'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'wastage'"), 2);
}

// Millilitres left on "Not from specific bottle" still leave the shelf: the
// oldest open bottle at the location gives them first, then the next, then
// a sealed bottle opened for the rest.
TEST_F(BarWastageTest, LooseMillilitresComeOutOfTheOldestBottleThenASealedOne) {
  liquor("stk-w", "Whisky", "750", 5);
  open_bottle("ob-old", "stk-w", 100, "2025-03-14T18:00:00+05:30");
  open_bottle("ob-new", "stk-w", 700, "2025-03-14T19:00:00+05:30");
  auto loose = [&](double ml) {
    return record(R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"spillage","reason":"",)"
                  R"("quantityMl":)" + std::to_string(ml) + "}");
  };
  auto level = [&](const std::string& bottle) {
    return text("SELECT status || ' ' || CAST(current_ml AS INTEGER) FROM open_bottles WHERE id = '" + bottle + "'");
  };
  struct Step {
    double ml;
    std::string oldest, newest;
    Counts after;
  };
  const Step steps[] = {
      {60, "open 40", "open 700", {5, 5, 2, 7}},
      {150, "empty 0", "open 590", {5, 5, 1, 6}},
      {600, "empty 0", "empty 0", {4, 4, 1, 5}},  // 590 from the newer bottle, 10 from a sealed one opened
  };
  for (const auto& step : steps) {
    auto w = loose(step.ml);
    auto r = approve(w.id);
    ASSERT_TRUE(r.ok) << step.ml << ": " << r.json;
    EXPECT_EQ(level("ob-old"), step.oldest) << step.ml;
    EXPECT_EQ(level("ob-new"), step.newest) << step.ml;
    EXPECT_EQ(counts("stk-w"), step.after) << step.ml;
    expect_no_drift("stk-w");
    EXPECT_NEAR(number("SELECT quantity FROM stock_movements WHERE reference_id = '" + w.id + "'"), -step.ml / 750,
                1e-12);
  }
  EXPECT_EQ(text("SELECT CAST(current_ml AS INTEGER) || ' ' || COALESCE(opened_by, 'none') FROM open_bottles "
                 "WHERE id NOT IN ('ob-old', 'ob-new')"),
            "740 none");
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'bottle_open' AND "
                  "reason = 'Opened for wastage'"),
            1);

  // More than the bar holds (4 sealed bottles and 740 ml) is refused whole.
  auto too_much = loose(4000);
  EXPECT_EQ(approve(too_much.id).json, R"("Insufficient stock at location: have 3740 ml, wastage requires 4000 ml")");
  EXPECT_EQ(counts("stk-w"), (Counts{4, 4, 1, 5}));
  EXPECT_EQ(text("SELECT status FROM bar_wastage_records WHERE id = '" + too_much.id + "'"), "pending");
}

// A frozen day takes no stock out: the approval waits, and the record with it.
TEST_F(BarWastageTest, AFrozenPeriodHoldsTheApproval) {
  liquor("stk-w", "Whisky", "750", 5);
  auto broken = record(R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"breakage","reason":"",)"
                       R"("quantityMl":0,"quantityBottles":1})");
  exec("INSERT INTO inventory_periods (id, period_start, period_end, frozen_by) VALUES "
       "('p', '2000-01-01', '2099-12-31', 'x')");
  EXPECT_EQ(approve(broken.id).json,
            R"("Cannot modify stock in a closed period. Create adjustments in the current period instead.")");
  EXPECT_EQ(counts("stk-w"), (Counts{5, 5, 0, 5}));
  EXPECT_EQ(text("SELECT status FROM bar_wastage_records WHERE id = '" + broken.id + "'"), "pending");
  exec("DELETE FROM inventory_periods");
  EXPECT_TRUE(approve(broken.id).ok);
  EXPECT_EQ(counts("stk-w"), (Counts{4, 4, 0, 4}));
}

TEST_F(BarWastageTest, RejectionRemovesOnlyAStoredPhoto) {
  liquor("stk-w", "Whisky", "750", 5);
  TempDir dir;
  const std::filesystem::path data = dir.path();
  ctx_.services.data_dir = &data;
  runtime_ = std::make_unique<commands::CommandRuntime>(io_, ctx_, 2);  // the runtime keeps its own services
  std::filesystem::create_directories(data / "wastage-photos" / "2025-03");
  std::ofstream(data / "wastage-photos" / "2025-03" / "a.jpg") << "jpg";
  std::ofstream(data / "keep.jpg") << "jpg";
  auto stored = record(R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"spillage","reason":"",)"
                       R"("quantityMl":10,"photoPath":"wastage-photos/2025-03/a.jpg"})");
  auto climbing = record(R"({"stockItemId":"stk-w","locationId":"loc_bar","wastageType":"spillage","reason":"",)"
                         R"("quantityMl":20,"photoPath":"wastage-photos/../keep.jpg"})");
  for (const auto* w : {&stored, &climbing}) {
    auto r = call("reject_bar_wastage", R"("id":")" + w->id + R"(","reason":"not seen","managerPin":"1234")");
    ASSERT_TRUE(r.ok) << r.json;
    auto rejected = parsed<models::BarWastageRecord>(r.json);
    EXPECT_EQ(rejected.status, "rejected");
    EXPECT_EQ(rejected.rejected_reason, "not seen");
    EXPECT_EQ(rejected.approved_by, owner_name() + " (Manager PIN)");
    EXPECT_FALSE(rejected.approval_at.has_value());
    EXPECT_EQ(rejected.photo_path, w->photo_path);
  }
  EXPECT_FALSE(std::filesystem::exists(data / "wastage-photos" / "2025-03" / "a.jpg"));
  EXPECT_TRUE(std::filesystem::exists(data / "keep.jpg"));
  EXPECT_EQ(counts("stk-w"), (Counts{5, 5, 0, 5}));
  EXPECT_EQ(call("reject_bar_wastage", R"("id":")" + stored.id + R"(","reason":"","managerPin":"1234")").json,
            R"("Wastage record is already rejected")");
  EXPECT_EQ(approve(stored.id).json, R"("Wastage record is already rejected")");
  runtime_.reset();
  ctx_.services.data_dir = nullptr;
}

TEST_F(BarWastageTest, ListsAndTheDaysSummary) {
  liquor("stk-w", "Whisky", "750", 5, 2000);
  const std::string day = text("SELECT date('2025-03-14 09:15:00')");
  auto add = [&](const std::string& id, const std::string& hour, const std::string& status, double value,
                 const std::string& type) {
    exec("INSERT INTO bar_wastage_records (id, stock_item_id, location_id, wastage_type, quantity_ml, "
         "estimated_value, reason, status, recorded_by, business_date, created_at) VALUES ('" + id +
         "', 'stk-w', 'loc_bar', '" + type + "', 10, " + std::to_string(value) + ", '', '" + status + "', 'u', '" +
         day + "', '" + day + "T" + hour + ":00:00+05:30')");
  };
  add("w-a", "08", "approved", 64, "spillage");
  add("w-r", "21", "rejected", 32, "breakage");
  add("w-p", "23", "pending", 32, "comp");
  exec("INSERT OR IGNORE INTO food_waste_categories (id, name) VALUES ('fwc-test', 'Test spoilage')");
  exec("INSERT INTO food_wastage_records (id, stock_item_id, location_id, category_id, quantity, unit, "
       "estimated_value, reason, status, recorded_by, business_date) VALUES ('f-1', 'stk-w', 'loc_bar', 'fwc-test', "
       "1, 'kg', 50, 'old', 'pending', 'u', '" + day + "')");

  auto pending = parsed<std::vector<models::BarWastageRecord>>(ok("get_pending_wastages"));
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].id, "w-p");
  EXPECT_EQ(ok("get_pending_wastages", R"("locationId":"loc_main_kitchen")"), "[]");
  auto today = parsed<std::vector<models::BarWastageRecord>>(
      ok("get_wastage_history", R"("filter":{"dateFrom":")" + day + R"(","dateTo":")" + day + R"("})"));
  ASSERT_EQ(today.size(), 3u);
  EXPECT_EQ(today[0].id, "w-p");  // newest first, late evening included
  EXPECT_EQ(ok("get_wastage_history", R"("filter":{"limit":0})"), "[]");
  EXPECT_EQ(parsed<std::vector<models::BarWastageRecord>>(ok("get_wastage_history", R"("filter":{"limit":2})")).size(),
            2u);
  auto rejected = parsed<std::vector<models::BarWastageRecord>>(
      ok("get_wastage_history", R"("filter":{"status":"rejected","wastageType":"breakage"})"));
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0].id, "w-r");

  // A rejected record was never lost: the bar's day is ₹64 approved and ₹32
  // pending, not ₹128.
  auto s = parsed<models::DailyWastageSummary>(ok("get_daily_wastage_summary"));
  EXPECT_DOUBLE_EQ(s.total_value, 146);
  EXPECT_EQ(s.incident_count, 3);
  EXPECT_EQ(s.approved_count, 1);
  EXPECT_EQ(s.pending_count, 2);
  EXPECT_DOUBLE_EQ(s.food_wastage_value, 50);
  EXPECT_EQ(s.food_incident_count, 1);
  EXPECT_DOUBLE_EQ(s.bar_wastage_value, 96);
  EXPECT_FALSE(s.exceeds_food_threshold);
  exec("UPDATE settings SET food_wastage_daily_threshold = 49.99");
  EXPECT_TRUE(parsed<models::DailyWastageSummary>(ok("get_daily_wastage_summary")).exceeds_food_threshold);
}

}  // namespace
}  // namespace tavolyn::testing
