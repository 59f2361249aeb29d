// Food wastage: categories, recording with its checks and repeat guard, the
// manager's approval that takes food out of stock, rejection and photos.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "commands/kit/attempt_limiter.hpp"
#include "commands/stock/alerts.hpp"
#include "commands/wastage/commands.hpp"
#include "crypto/credentials.hpp"
#include "crypto/secrets.hpp"
#include "json/json.hpp"
#include "orders/orders_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::testing {
namespace {

namespace fs = std::filesystem;
using commands::RecordFoodWastageInput;

// Rice is the item most tests use: 8 kg at 40 each, 3 in the main kitchen and 5 in dry storage, so
// that the locations add up to the item's total. Old flour is inactive and rum is liquor, one for
// each side of the item check. The small helpers act as the owner, so that refusals come from the
// input and not from a missing permission.
class FoodWastageTest : public OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    // Set before the owner signs in. Photo folders and the daily quota take their dates from this
    // clock as well.
    set_now("2026-03-14 10:00:00");
    owner_ = session_for(kOwnerId);
    data_dir_ = dir_.path();
    // The services hold a pointer, so the path is kept in a member that lives as long as the
    // fixture; the address of a local would dangle once `SetUp` returns.
    ctx_.services.data_dir = &data_dir_;
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
    // Movements and location rows already there are cleared first: later tests count all movements
    // and add up all of an item's locations.
    exec(R"SQL(
      DELETE FROM stock_movements; DELETE FROM location_stock;
      INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit) VALUES ('s-rice', 'Rice', 'kg', 8, 40);
      INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit, is_active) VALUES
        ('s-old', 'Old flour', 'kg', 1, 10, 0);
      INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit, is_liquor, bottle_size_ml) VALUES
        ('s-rum', 'Rum', 'bottle', 2, 900, 1, 750);
      INSERT INTO location_stock (id, stock_item_id, location_id, quantity) VALUES
        ('ls-1', 's-rice', 'loc_main_kitchen', 3), ('ls-2', 's-rice', 'loc_dry_storage', 5);
    )SQL");
    // Settings hold the PIN as a hash; the plain "4321" is what `approve` and `reject` send by
    // default.
    auto hash = crypto::hash_pin("4321");
    ASSERT_TRUE(hash.ok());
    with_conn([&](db::Connection& c) { return c.execute("UPDATE settings SET manager_pin = ?1", *hash).ok(); });
  }
  // Each argument left out is a valid one, so a case spoils only what it names.
  RecordFoodWastageInput input(double quantity, std::string item = "s-rice", std::string category = "fwc-1",
                               std::string location = "loc_main_kitchen") {
    return RecordFoodWastageInput{item, location, category, quantity, "dropped", std::nullopt, std::nullopt};
  }
  Result<models::FoodWastageRecord> record(const RecordFoodWastageInput& in) {
    return wastage::record_food_wastage_command(ctx_, {owner_, in});
  }
  Result<models::FoodWastageRecord> approve(const std::string& id, const std::string& pin = "4321") {
    return wastage::approve_food_wastage_command(ctx_, {owner_, id, pin});
  }
  Result<models::FoodWastageRecord> reject(const std::string& id, const std::string& reason,
                                           const std::string& pin = "4321") {
    return wastage::reject_food_wastage_command(ctx_, {owner_, id, reason, pin});
  }
  TempDir dir_;
  fs::path data_dir_;
};

TEST_F(FoodWastageTest, CategoriesAreSeededInOrderAndNamesAreUniqueWhateverTheCase) {
  auto all = wastage::get_food_waste_categories_command(ctx_, {owner_, std::nullopt});
  ASSERT_TRUE(all.ok()) << all.error();
  std::vector<std::string> names;
  for (const auto& c : *all) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Spoilage", "Expired", "Breakage/Spillage", "Pest/Contamination",
                                             "Storage Failure", "Other"}));

  auto create = [&](std::string name) {
    return wastage::create_food_waste_category_command(ctx_, {owner_, {std::move(name), std::nullopt, std::nullopt}});
  };
  // Names are trimmed before they are compared, and the message quotes the trimmed form. The
  // comparison ignores case, yet the message keeps the caller's spelling.
  EXPECT_EQ(create("  Spoilage ").error(), "Category 'Spoilage' already exists");
  EXPECT_EQ(create("spoilage").error(), "Category 'spoilage' already exists");
  EXPECT_EQ(create("   ").error(), "Category name cannot be empty");
  auto made = create(" Burnt ");
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made->name, "Burnt");
  EXPECT_EQ(made->sort_order, 0);
  EXPECT_EQ(made->created_at, made->updated_at);

  auto update = [&](std::string id, std::optional<std::string> name) {
    return wastage::update_food_waste_category_command(ctx_, {owner_, std::move(id), {std::move(name), {}, {}}});
  };
  // The new name is empty too, but the unknown id is reported first.
  EXPECT_EQ(update("nope", std::string("")).error(), "Category not found");
  EXPECT_EQ(update(made->id, std::string("OTHER")).error(), "Category 'OTHER' already exists");
  // Both stamps come from the test clock, so it has to move for the rename to show a later one.
  advance(std::chrono::seconds(2));
  // The new name differs from the old one only in case. It passes because the search for a
  // duplicate leaves out the category being renamed.
  auto renamed = update(made->id, std::string("BURNT"));
  ASSERT_TRUE(renamed.ok()) << renamed.error();
  EXPECT_EQ(renamed->name, "BURNT");
  EXPECT_NE(renamed->updated_at, made->updated_at);

  auto off = wastage::toggle_food_waste_category_command(ctx_, {owner_, "fwc-2"});
  ASSERT_TRUE(off.ok()) << off.error();
  EXPECT_FALSE(off->is_active);
  auto active = wastage::get_food_waste_categories_command(ctx_, {owner_, true});
  ASSERT_TRUE(active.ok());
  EXPECT_EQ(active->size(), 6u);  // 7 less the one switched off
  // Item, place and quantity are all valid here, so only the category that was switched off can
  // cause the refusal.
  EXPECT_EQ(record(input(1, "s-rice", "fwc-2")).error(), "Food waste category not found or inactive");
  EXPECT_EQ(wastage::toggle_food_waste_category_command(ctx_, {owner_, "nope"}).error(), "Category not found");
}

TEST_F(FoodWastageTest, RecordingChecksInOrderAndARepeatAnswersTheFirst) {
  struct Case {
    RecordFoodWastageInput in;
    std::string error;
  };
  // Three cases pair a quantity of 0 with an unknown item, category or location, and in each the
  // other fault is reported: the quantity is checked last. The limit itself is allowed, as
  // 10000.01 fails here and 10000 passes below.
  std::vector<Case> cases{
      {input(0, "nope"), "Stock item not found or is a liquor item (use bar wastage instead)"},
      {input(1, "s-rum"), "Stock item not found or is a liquor item (use bar wastage instead)"},
      {input(0, "s-rice", "nope"), "Food waste category not found or inactive"},
      {input(0, "s-rice", "fwc-1", "loc-x"), "Storage location 'loc-x' not found"},
      {input(0), "Quantity must be greater than 0"},
      {input(-1), "Quantity must be greater than 0"},
      {input(10000.01), "Quantity cannot exceed 10000 in a single entry"},
  };
  for (const auto& c : cases) EXPECT_EQ(record(c.in).error(), c.error) << c.error;
  EXPECT_TRUE(record(input(10000)).ok());
  EXPECT_TRUE(record(input(1, "s-old")).ok());  // an inactive item is still wasted

  auto first = record(input(2.5));
  ASSERT_TRUE(first.ok()) << first.error();
  // 2.5 kg at a cost of 40 per unit makes 100.
  EXPECT_DOUBLE_EQ(first->estimated_value, 100);
  EXPECT_EQ(first->status, "pending");
  EXPECT_EQ(first->stock_item_name, "Rice");
  EXPECT_EQ(first->category_name, "Spoilage");
  EXPECT_FALSE(first->terminal_id.has_value());
  EXPECT_EQ(first->created_at, first->updated_at);
  // The reason plays no part in spotting a repeat, so a different one still gets the first record
  // back.
  auto other_reason = input(2.5);
  other_reason.reason = "spilt";
  advance(std::chrono::seconds(200));
  auto repeat = record(other_reason);
  ASSERT_TRUE(repeat.ok());
  EXPECT_EQ(repeat->id, first->id);
  // Another quantity makes it another entry, even within the time of the guard.
  EXPECT_NE(record(input(2))->id, first->id);
  // Now 301 seconds after the first record but only 101 after its repeat. A new record is made, so
  // the guard runs from the first entry and a repeat does not extend it.
  advance(std::chrono::seconds(101));
  EXPECT_NE(record(input(2.5))->id, first->id);
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 's-rice'"), 8);  // recording moves nothing
}

TEST_F(FoodWastageTest, ApprovalTakesTheFullQuantityFromLocationAndItemOnce) {
  auto rec = record(input(5));
  ASSERT_TRUE(rec.ok()) << rec.error();
  EXPECT_EQ(approve(rec->id, "0000").error(), "Invalid manager PIN");
  // The PIN is checked before the record is looked up, so a wrong PIN gets the same answer whether
  // or not the id exists.
  EXPECT_EQ(approve("nope", "0000").error(), "Invalid manager PIN");
  EXPECT_EQ(approve("nope").error(), "Food wastage record not found");
  auto done = approve(rec->id);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->status, "approved");
  EXPECT_EQ(done->approved_by, "Owner (Manager PIN)");
  // Stock may go negative: the kitchen held 3 of the 8, and the books must
  // still add up to the item's total.
  EXPECT_DOUBLE_EQ(real("SELECT quantity FROM location_stock WHERE id = 'ls-1'"), -2);
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 's-rice'"), 3);
  EXPECT_DOUBLE_EQ(real("SELECT SUM(quantity) FROM location_stock WHERE stock_item_id = 's-rice'"), 3);
  // The movement is signed: stock that leaves is written as a negative quantity.
  EXPECT_DOUBLE_EQ(real("SELECT quantity FROM stock_movements WHERE reference_type = 'food_wastage' AND "
                        "movement_type = 'wastage' AND reference_id = '" + rec->id + "'"),
                   -5);
  // A record is decided once. Neither a second approval nor a late rejection goes through, so the
  // stock stays at 3 and a single movement is on the books.
  EXPECT_EQ(approve(rec->id).error(), "Food wastage record is already approved");
  EXPECT_EQ(reject(rec->id, "x").error(), "Food wastage record is already approved");
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 's-rice'"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), 1);

  // Goes past the commands with a plain UPDATE, because the database itself must refuse to alter a
  // decided record. On success the lambda returns an empty text, in which the message is not
  // found, and the test fails.
  auto trigger = with_conn([&](db::Connection& c) {
    auto r = c.execute("UPDATE food_wastage_records SET reason = 'x' WHERE id = ?1", rec->id);
    return r ? std::string() : r.error().text();
  });
  EXPECT_NE(trigger.find("Cannot modify a finalized food wastage record"), std::string::npos) << trigger;
}

TEST_F(FoodWastageTest, ApprovalNeedsThePrimaryBeforeThePinAndCountsNoPinRows) {
  auto rec = record(input(1, "s-rice", "fwc-1", "loc_bar"));  // no stock row there
  ASSERT_TRUE(rec.ok());
  commands::AttemptLimiter attempts;
  // The services only borrow this local limiter, which is why the pointer is taken back below.
  ctx_.services.pin_attempts = &attempts;
  exec("UPDATE terminal_config SET role = 'client'");
  // Wrong PINs sent from a client are refused for the terminal's role and must not be counted, or
  // the right PIN could be locked out by the time the terminal is primary again.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(approve(rec->id, "0000").error(), "This feature is only available on the Primary terminal");
  }
  exec("UPDATE terminal_config SET role = 'primary'");
  // An empty PIN has its own answer, and the approval right after it still goes through.
  EXPECT_EQ(approve(rec->id, "").error(), "Manager PIN is required");
  auto done = approve(rec->id);  // no wrong PIN was counted while a client
  // Cleared before the ASSERT, which may leave the test early and would otherwise leave a pointer
  // to a limiter that is gone.
  ctx_.services.pin_attempts = nullptr;
  ASSERT_TRUE(done.ok()) << done.error();
  // The bar held no rice: its row is made below zero, so that the total
  // stays what the locations hold and no drift is found.
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 's-rice'"), 7);
  EXPECT_DOUBLE_EQ(real("SELECT quantity FROM location_stock WHERE stock_item_id = 's-rice' AND location_id = 'loc_bar'"),
                   -1);
  // 3 in the kitchen, 5 in dry storage and -1 in the bar make 7, the same as the item's total.
  EXPECT_DOUBLE_EQ(real("SELECT SUM(quantity) FROM location_stock WHERE stock_item_id = 's-rice'"), 7);
  auto drift = with_conn([&](db::Connection& c) { return stock::find_stock_drift(c); });
  ASSERT_TRUE(drift.ok()) << drift.error();
  // Only rice is looked at: rum and old flour have stock but no location rows, so the list need
  // not be empty.
  for (const auto& d : *drift) EXPECT_NE(d.stock_item_id, "s-rice");
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_login_attempts WHERE identifier = 'manager_pin'"), 0);
}

TEST_F(FoodWastageTest, PhotosRoundTripAndRejectionDeletesOnlyItsOwnFile) {
  // The first three bytes mark a JPEG, and that is enough for the photo to be taken; the other two
  // are arbitrary.
  std::vector<std::uint8_t> bytes{0xFF, 0xD8, 0xFF, 0x7F, 0xFF};
  auto saved = wastage::save_wastage_photo_command(ctx_, {owner_, {bytes}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_TRUE(saved->starts_with("wastage-photos/2026-03/")) << *saved;
  // The file name has 36 characters, the length of a UUID written as text, and ".jpg" adds 4.
  EXPECT_EQ(saved->size(), std::string("wastage-photos/2026-03/").size() + 36 + 4);
  auto url = wastage::get_wastage_photo_command(ctx_, {owner_, *saved});
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(*url, "data:image/jpeg;base64," + crypto::encode_base64(bytes));

  // One byte more than 10 * 1024 * 1024, which still prints as 10.0 MB. The token is bad and the
  // bytes are no image, yet the size is what gets reported, so it is checked before both.
  EXPECT_EQ(wastage::save_wastage_photo_command(ctx_, {"bad", {std::vector<std::uint8_t>(10485761)}}).error(),
            "Photo too large (10.0 MB). Maximum is 10 MB.");
  fs::create_directories(data_dir_ / "wastage-photos" / "x");
  TempDir outside;
  { std::ofstream(outside / "secret.jpg") << "s"; }
  // The link lies inside the photo folder and its name looks harmless; only following it shows
  // that the file is elsewhere.
  fs::create_symlink(outside / "secret.jpg", data_dir_ / "wastage-photos" / "x" / "link.jpg");
  // The prefix must match exactly, case included, and ".." is refused even within a file name such
  // as `a..b.jpg`.
  for (std::string bad : {"wastage-photos/../pos.db", "pos.db", "Wastage-photos/2026-03/a.jpg",
                          "wastage-photos/x/link.jpg", "wastage-photos/a..b.jpg"}) {
    EXPECT_EQ(wastage::get_wastage_photo_command(ctx_, {owner_, bad}).error(), "Invalid photo path") << bad;
  }
  // A well-formed path to a file that does not exist is a failed read, not an invalid path. The
  // rest of the message is left open, so only its start is compared.
  EXPECT_TRUE(wastage::get_wastage_photo_command(ctx_, {owner_, "wastage-photos/2026-03/none.jpg"})
                  .error()
                  .starts_with("Failed to read photo: "));

  auto in = input(1);
  in.photo_path = *saved;
  auto rec = record(in);
  ASSERT_TRUE(rec.ok()) << rec.error();
  // A rejection needs no reason: the empty text is accepted and stored as it is.
  auto rejected = reject(rec->id, "");
  ASSERT_TRUE(rejected.ok()) << rejected.error();
  EXPECT_EQ(rejected->status, "rejected");
  EXPECT_EQ(rejected->rejected_reason, "");
  // Rejecting removes the photo stored with the record, and the stock stays at 8 because only an
  // approval moves it.
  EXPECT_FALSE(fs::exists(data_dir_ / *saved));
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 's-rice'"), 8);

  auto linked = input(2);
  linked.photo_path = "wastage-photos/x/link.jpg";
  auto second = record(linked);
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(reject(second->id, "no").ok());
  // The rejection of the second record succeeds, but the file behind the link must survive it.
  EXPECT_TRUE(fs::exists(outside / "secret.jpg"));
  EXPECT_EQ(reject(second->id, "no").error(), "Food wastage record is already rejected");
}

// Only images are kept, under the extension of the type their bytes name,
// and read back as that type; anything else is refused before it is written.
TEST_F(FoodWastageTest, PhotosAreImagesKnownByTheirBytes) {
  using Bytes = std::vector<std::uint8_t>;
  // A WebP file is a RIFF container: "RIFF" at the start, four bytes of size, then "WEBP" from the
  // ninth byte. Checking the start alone would also let in the WAVE sample below.
  struct Case {
    Bytes bytes;
    const char* extension;
    const char* mime;
  } images[] = {
      {{0xFF, 0xD8, 0xFF, 0xE0, 0x00}, ".jpg", "image/jpeg"},
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0x00}, ".png", "image/png"},
      {{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P'}, ".webp", "image/webp"},
  };
  for (const Case& c : images) {
    auto saved = wastage::save_wastage_photo_command(ctx_, {owner_, {c.bytes}});
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_TRUE(saved->ends_with(c.extension)) << *saved;
    // `value_or` turns a failed read into an empty text, so the case fails on the comparison.
    EXPECT_EQ(wastage::get_wastage_photo_command(ctx_, {owner_, *saved}).value_or(""),
              std::string("data:") + c.mime + ";base64," + crypto::encode_base64(c.bytes));
  }
  // An empty photo, SVG text, a JPEG mark cut short after two bytes, a GIF, and a RIFF container
  // that holds sound. No two have the same length, so the size printed on failure tells which one
  // it was.
  const Bytes refused[] = {{}, {'<', 's', 'v', 'g', '>'}, {0xFF, 0xD8}, {'G', 'I', 'F', '8', '9', 'a'},
                           {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}};
  for (const Bytes& b : refused) {
    EXPECT_EQ(wastage::save_wastage_photo_command(ctx_, {owner_, {b}}).error(),
              "Photo must be a JPEG, PNG or WebP image")
        << b.size();
  }
  // Each day's usage is kept in a `.usage-` file beside the photos and is not counted. Three files
  // for the three accepted images show that the refused ones were never written.
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(data_dir_ / "wastage-photos" / "2026-03")) {
    files += e.path().filename().string().starts_with(".usage-") ? 0 : 1;
  }
  EXPECT_EQ(files, 3u);

  // A file put there by other means is no photo either.
  { std::ofstream(data_dir_ / "wastage-photos" / "2026-03" / "note.jpg") << "not an image"; }
  // The bytes are checked again on reading, so the `.jpg` in the name does not help.
  EXPECT_EQ(wastage::get_wastage_photo_command(ctx_, {owner_, "wastage-photos/2026-03/note.jpg"}).error(),
            "Failed to read photo: not a JPEG, PNG or WebP image");
  // The folder itself answers like any other unreadable photo.
  for (const char* folder : {"wastage-photos/", "wastage-photos/2026-03"}) {
    EXPECT_EQ(wastage::get_wastage_photo_command(ctx_, {owner_, folder}).error(), "Failed to read photo: Is a directory")
        << folder;
  }
}

// The screens send a photo as Base64 text, decoded into the photo's bytes.
TEST_F(FoodWastageTest, PhotoTextIsBase64) {
  // The inner quotes belong to the JSON text. "/9j/" decodes to FF D8 FF, and "4A==" to the single
  // byte E0.
  auto photo = json::from_json<commands::PhotoBytes>(R"("/9j/4A==")");
  ASSERT_TRUE(photo.ok()) << photo.error();
  EXPECT_EQ(photo->bytes, (std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0}));
  // Padding one sign short, a character outside the Base64 alphabet, and the bytes as a JSON array
  // of numbers: none of them is accepted.
  for (const char* bad : {R"("/9j/4A=")", R"("/9j*4A==")", "[255,216,255,224]"}) {
    EXPECT_FALSE(json::from_json<commands::PhotoBytes>(bad).ok()) << bad;
  }
}

// One day takes at most its quota of photos; the next day starts afresh.
TEST_F(FoodWastageTest, PhotosStopAtTheDaysQuota) {
  // Six bytes long. The usage file written below leaves 12 bytes of the day's quota, so two of
  // these photos fill it exactly and the third is refused.
  const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
  // Made by hand, because no photo has been saved yet and the usage file needs its folder.
  fs::create_directories(data_dir_ / "wastage-photos" / "2026-03");
  { std::ofstream(data_dir_ / "wastage-photos" / "2026-03" / ".usage-2026-03-14") << commands::kWastagePhotoDayQuota - 12; }
  ASSERT_TRUE(wastage::save_wastage_photo_command(ctx_, {owner_, {jpeg}}).ok());
  ASSERT_TRUE(wastage::save_wastage_photo_command(ctx_, {owner_, {jpeg}}).ok());
  EXPECT_EQ(wastage::save_wastage_photo_command(ctx_, {owner_, {jpeg}}).error(),
            "Daily photo limit reached (200 MB per day). Try again tomorrow.");
  set_now("2026-03-15 09:00:00");
  // The clock has moved on by 23 hours, so a new session keeps the test from depending on how long
  // one lasts.
  owner_ = session_for(kOwnerId);
  EXPECT_TRUE(wastage::save_wastage_photo_command(ctx_, {owner_, {jpeg}}).ok());
}

TEST_F(FoodWastageTest, LowStockAndExpiryReportsListWhatNeedsAttention) {
  // All earlier items are switched off first, so that the reports can list only the rows added
  // here. Expiry dates are set relative to the database's own today, which keeps their distances
  // the same whatever the date. 'Gone' expires today but has no stock left, and must not appear in
  // any list.
  exec(R"SQL(
    UPDATE stock_items SET is_active = 0;
    INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock, cost_per_unit, supplier_id) VALUES
      ('s-oil', 'Oil', 'L', 4, 10, 2.5, NULL), ('s-salt', 'Salt', 'kg', 5, 5, 1, NULL),
      ('s-egg', 'Eggs', 'pc', 0, 30, 0.2, NULL);
    INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit, expiry_date) VALUES
      ('s-milk', 'Milk', 'L', 2, 1, date('now')), ('s-cream', 'Cream', 'L', 1, 3, date('now', '-1 day')),
      ('s-yog', 'Yoghurt', 'kg', 1, 3, date('now', '+6 day')), ('s-ham', 'Ham', 'kg', 1, 3, date('now', '+60 day')),
      ('s-none', 'Gone', 'kg', 0, 3, date('now'));
  )SQL");
  auto low = wastage::get_low_stock_alerts_command(ctx_, {owner_});
  ASSERT_TRUE(low.ok()) << low.error();
  ASSERT_EQ(low->items.size(), 2u);  // the salt sits exactly at its minimum
  EXPECT_EQ(low->items[0].stock_item_id, "s-egg");
  const auto& oil = low->items[1];
  // With 4 in stock and a minimum of 10, 6 are missing. The suggested order of 16 is the minimum
  // plus what is missing, and at 2.5 each it costs 40.
  EXPECT_DOUBLE_EQ(oil.deficit, 6);
  EXPECT_DOUBLE_EQ(oil.suggested_reorder, 16);
  EXPECT_DOUBLE_EQ(oil.estimated_cost, 40);
  EXPECT_FALSE(oil.supplier_id.has_value());
  EXPECT_FALSE(oil.supplier_name.has_value());

  // Without a number of days the ham, 60 days off, is left out. Milk that expires today is
  // critical and not yet expired; the cream from yesterday is.
  auto expiry = wastage::get_expiry_alerts_command(ctx_, {owner_, std::nullopt});
  ASSERT_TRUE(expiry.ok()) << expiry.error();
  std::vector<std::pair<std::string, std::string>> seen;
  for (const auto& a : expiry->items) seen.emplace_back(a.stock_item_id, a.urgency);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {"s-cream", "expired"}, {"s-milk", "critical"}, {"s-yog", "warning"}}));
  // A window of 90 days brings in the ham, last in the list and beyond both bands.
  auto wide = wastage::get_expiry_alerts_command(ctx_, {owner_, 90});
  ASSERT_TRUE(wide.ok());
  EXPECT_EQ(wide->items.back().urgency, "approaching");

  // The stored bands replace the defaults, each on its own.
  exec("UPDATE settings SET expiry_critical_days = 10, expiry_warning_days = 70");
  auto banded = wastage::get_expiry_alerts_command(ctx_, {owner_, 90});
  ASSERT_TRUE(banded.ok()) << banded.error();
  seen.clear();
  // The yoghurt at 6 days now falls within the critical 10, and the ham at 60 within the warning
  // 70. What has expired stays so, whatever the bands.
  for (const auto& a : banded->items) seen.emplace_back(a.stock_item_id, a.urgency);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {"s-cream", "expired"}, {"s-milk", "critical"}, {"s-yog", "critical"}, {"s-ham", "warning"}}));
  // Only this band goes back to its default; the stored 70 days for warnings still hold, which
  // keeps the ham at "warning".
  exec("UPDATE settings SET expiry_critical_days = NULL");
  auto half = wastage::get_expiry_alerts_command(ctx_, {owner_, 90});
  ASSERT_TRUE(half.ok()) << half.error();
  // `at` throws if the list is shorter than expected, where `[]` would read past its end.
  EXPECT_EQ(half->items.at(2).urgency, "warning");  // the yoghurt: beyond the default 3 days
  EXPECT_EQ(half->items.at(3).urgency, "warning");
}

}  // namespace
}  // namespace tavolyn::testing
