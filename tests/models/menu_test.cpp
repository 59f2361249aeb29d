/*
 * Covers categories, menu items, their options and the audit of menu changes, first as JSON and
 * then as database rows. The JSON tests compare structs with fixed texts and try the reading rules
 * on them. The row tests insert data and expect the same texts, with the id exchanged where the
 * row uses another one. Tests that depend on migrated columns or tables probe for them first and
 * skip when they are not there.
 */
#include <gtest/gtest.h>

#include "models/menu/menu.hpp"
#include "models/menu/options.hpp"
#include "models/record_checks.hpp"

namespace tavolyn::models::testing {
namespace {

constexpr const char* kCategory =
    R"({"id":"cat-1","name":"Starters","shortName":null,"parentId":null,"displayOrder":1,"isActive":true,)"
    R"("taxRate":null,"isAlcohol":false,"createdAt":"2026-01-01 09:00:00","updatedAt":"2026-01-01 09:00:00"})";

// Filled by position in the order of kCategory. The two unset values after the name are shortName
// and parentId, and the later one is taxRate.
Category starters() {
  return Category{"cat-1", "Starters", std::nullopt, std::nullopt, 1, true, std::nullopt, false,
                  "2026-01-01 09:00:00", "2026-01-01 09:00:00"};
}

// Sets what differs from the defaults and leaves the others alone, so kPaneer also fixes the
// defaults: isVeg and isAvailable are true, the other flags false and displayOrder 0.
MenuItem paneer() {
  MenuItem m;
  m.id = "mi-1";
  m.category_id = "cat-1";
  m.name = "Paneer Tikka";
  m.price = 280;
  m.tax_rate = 5;
  m.station = "tandoor";
  m.contains_dairy = true;
  m.hsn_code = "9963";
  m.created_at = "2026-01-01 09:00:00";
  m.updated_at = "2026-01-02 09:00:00";
  return m;
}

// All 26 keys are present, with null for the unset ones, so this text can serve the reading rules
// without further filling.
constexpr const char* kPaneer =
    R"({"id":"mi-1","categoryId":"cat-1","name":"Paneer Tikka","shortName":null,"description":null,"price":280.0,)"
    R"("taxRate":5.0,"isVeg":true,"isAvailable":true,"station":"tandoor","preparationTime":null,"displayOrder":0,)"
    R"("imagePath":null,"isBarItem":false,"consumptionModel":null,"containsNuts":false,"containsGluten":false,)"
    R"("containsDairy":true,"containsShellfish":false,"containsEggs":false,"containsSoy":false,)"
    R"("containsSesame":false,"isVegan":false,"hsnCode":"9963","createdAt":"2026-01-01 09:00:00",)"
    R"("updatedAt":"2026-01-02 09:00:00"})";

TEST(MenuRecords, CategoryAndItemWrittenAndReadBack) {
  expect_written_and_read_back(starters(), kCategory);
  expect_written_and_read_back(paneer(), kPaneer);
  // An empty list of records is written as a bare pair of brackets, not as null.
  expect_written(std::vector<Category>{}, "[]");
}

TEST(MenuRecords, CategoryReadingRules) {
  // Numbers convert in one direction: the integer 5 is accepted for the floating-point taxRate,
  // but 2.0 is refused for the integer displayOrder although it is whole. An empty array fails at
  // the very first field and so reports length 0.
  expect_read_rules<Category>(
      kCategory, {.required = {"id", "name", "displayOrder", "isActive", "isAlcohol", "createdAt", "updatedAt"},
                  .values = {{"displayOrder", "2.0", "invalid type: floating point `2.0`, expected i32"},
                             {"taxRate", "5", "(read)"},
                             {"isActive", "null", "invalid type: null, expected a boolean"}},
                  .lengths = {{9, "invalid length 9, expected struct Category with 10 elements"},
                              {0, "invalid length 0, expected struct Category with 10 elements"},
                              {10, "(read)"},
                              {11, "trailing characters"}}});
  // A value that is neither an object nor an array is refused as a whole, and the message names
  // the struct instead of a field.
  EXPECT_EQ(text_error<Category>(R"("Starters")"), R"(invalid type: string "Starters", expected struct Category)");
}

TEST(MenuRecords, MenuItemReadingRules) {
  // Six of the 26 keys may be absent; they are the ones that kPaneer could hold as null. An item's
  // taxRate is not among them, so null is refused here, whereas a category may go without a rate.
  // The notation 1e3 counts as floating-point even though its value is whole, and the message
  // shows it as 1000.0.
  expect_read_rules<MenuItem>(
      kPaneer, {.required = {"id", "categoryId", "name", "price", "taxRate", "isVeg", "isAvailable", "station",
                             "displayOrder", "isBarItem", "containsNuts", "containsGluten", "containsDairy",
                             "containsShellfish", "containsEggs", "containsSoy", "containsSesame", "isVegan",
                             "createdAt", "updatedAt"},
                .values = {{"isVeg", "1", "invalid type: integer `1`, expected a boolean"},
                           {"taxRate", "5", "(read)"},
                           {"taxRate", "null", "invalid type: null, expected f64"},
                           {"preparationTime", "1e3", "invalid type: floating point `1000.0`, expected i32"}},
                .lengths = strict_lengths<MenuItem>("invalid length 25, expected struct MenuItem with 26 elements")});
}

TEST(MenuOptions, WrittenForTheFrontEnd) {
  // The price modifier is signed, so a smaller portion can lower the price: -120 is written as
  // -120.0.
  expect_written(ItemVariant{"v1", "mi-1", "Half", -120, false, 1, true},
                 R"({"id":"v1","itemId":"mi-1","name":"Half","priceModifier":-120.0,"isDefault":false,)"
                 R"("displayOrder":1,"isActive":true})");
  expect_written(ItemAddon{"ad1", "mi-1", "Extra cheese", 40, std::nullopt, 1, false},
                 R"({"id":"ad1","itemId":"mi-1","name":"Extra cheese","price":40.0,"addonGroup":null,)"
                 R"("maxSelection":1,"isActive":false})");
  // Timestamps are plain text to the record. The offset +05:30 is written back unchanged, and even
  // "t1" passes in the next case.
  expect_written(SpecialInstruction{"si_1", "Less spicy", true, 1, true, "2026-01-01T09:00:00+05:30",
                                    "2026-01-01T09:00:00+05:30"},
                 R"({"id":"si_1","label":"Less spicy","isDefault":true,"sortOrder":1,"isActive":true,)"
                 R"("createdAt":"2026-01-01T09:00:00+05:30","updatedAt":"2026-01-01T09:00:00+05:30"})");
  // The location name is unset here and written as null; in the row test it is filled by a join.
  expect_written(StationLocationMapping{"slm_bar", "bar", "loc_bar", std::nullopt, true, "t1", "t2"},
                 R"({"id":"slm_bar","station":"bar","locationId":"loc_bar","locationName":null,"isActive":true,)"
                 R"("createdAt":"t1","updatedAt":"t2"})");
  expect_written(KdsThresholds{}, R"({"warningThreshold":10,"overdueThreshold":15})");
}

// The old and new values are strings even when the changed field is a price, so 260 and 280 stand
// in quotes.
constexpr const char* kPriceChange =
    R"({"id":"ma1","itemId":"mi-1","itemName":"Paneer Tikka","fieldChanged":"price","oldValue":"260",)"
    R"("newValue":"280","changedBy":"u1","changedByName":"Asha","terminalId":null,"createdAt":"2026-01-02 09:00:00"})";

TEST(MenuOptions, MenuItemAuditRow) {
  SyncMenuItemAudit a{"ma1", "mi-1", "Paneer Tikka", "price", "260", "280", "u1", "Asha", std::nullopt,
                      "2026-01-02 09:00:00"};
  expect_written_and_read_back(a, kPriceChange);
  // The key newerTerminalKey is not a field of this record. Its array value shows that an unknown
  // key is skipped whatever its type, so a text with additional keys can still be read.
  expect_read_rules<SyncMenuItemAudit>(
      kPriceChange, {.required = {"id", "itemId", "itemName", "fieldChanged", "createdAt"},
                     .values = {{"oldValue", "null", "(read)"}, {"newerTerminalKey", "[1,2]", "(read)"}},
                     .lengths = strict_lengths<SyncMenuItemAudit>(
                         "invalid length 9, expected struct SyncMenuItemAudit with 10 elements")});
}

using MenuRows = RowTest;

TEST_F(MenuRows, CategoryAndOptionsFromTheirRows) {
  // Names just five columns. The others have to reach the JSON through their column defaults,
  // which are thereby compared with kCategory.
  exec("INSERT INTO categories (id, name, display_order, created_at, updated_at) VALUES "
       "('cat-t', 'Starters', 1, '2026-01-01 09:00:00', '2026-01-01 09:00:00')");
  std::string category = kCategory;
  // Exchanges the id inside the shared text. The search finds the first match, which is the id
  // itself, and 5 is the length of "cat-1".
  category.replace(category.find("cat-1"), 5, "cat-t");
  EXPECT_EQ(rows_as_json<Category>(conn(), "SELECT * FROM categories WHERE id = 'cat-t'"),
            std::vector<std::string>{category});
  // The category goes in before the item, and the item before its variant and add-on, so each row
  // refers to one that already exists.
  exec("INSERT INTO menu_items (id, category_id, name, price) VALUES ('mi-x', 'cat-t', 'Soup', 120)");
  exec("INSERT INTO item_variants (id, item_id, name, price_modifier, display_order) VALUES "
       "('v1', 'mi-x', 'Half', -120, 1)");
  exec("INSERT INTO item_addons (id, item_id, name, price, is_active) VALUES ('ad1', 'mi-x', 'Extra cheese', 40, 0)");
  // Neither is_default nor is_active was inserted, so false and true come from the column
  // defaults.
  EXPECT_EQ(rows_as_json<ItemVariant>(conn(), "SELECT * FROM item_variants WHERE id = 'v1'"),
            std::vector<std::string>{R"({"id":"v1","itemId":"mi-x","name":"Half","priceModifier":-120.0,)"
                                     R"("isDefault":false,"displayOrder":1,"isActive":true})"});
  // The 0 stored in is_active must come out as false, and maxSelection as the column default 1.
  EXPECT_EQ(rows_as_json<ItemAddon>(conn(), "SELECT * FROM item_addons WHERE id = 'ad1'"),
            std::vector<std::string>{R"({"id":"ad1","itemId":"mi-x","name":"Extra cheese","price":40.0,)"
                                     R"("addonGroup":null,"maxSelection":1,"isActive":false})"});
  // Changes a row the test didn't insert. An UPDATE that matches nothing is not an error in SQL,
  // so it is the row count check below that shows whether the row was there.
  exec("UPDATE special_instructions SET updated_at = NULL, created_at = '2026-01-01 09:00:00' WHERE id = 'si_1'");
  // COALESCE falls back to created_at when updated_at is NULL. The alias gives the computed column
  // the name of the field it fills.
  auto chip = rows_as_json<SpecialInstruction>(
      conn(), "SELECT id, label, is_default, sort_order, is_active, created_at, "
              "COALESCE(updated_at, created_at) AS updated_at FROM special_instructions WHERE id = 'si_1'");
  ASSERT_EQ(chip.size(), 1u);
  // The searched text ends with the closing brace, so it also checks that updatedAt is the last
  // key.
  EXPECT_NE(chip[0].find(R"("createdAt":"2026-01-01 09:00:00","updatedAt":"2026-01-01 09:00:00"})"),
            std::string::npos);
  // The name comes from the joined table under the alias location_name. A LEFT JOIN keeps a
  // mapping whose location has no match and gives NULL for the name.
  auto mappings = rows_as_json<StationLocationMapping>(
      conn(), "SELECT m.*, l.name AS location_name FROM station_location_mapping m "
              "LEFT JOIN storage_locations l ON l.id = m.location_id WHERE m.id = 'slm_bar'");
  ASSERT_EQ(mappings.size(), 1u);
  EXPECT_NE(mappings[0].find(R"("locationId":"loc_bar","locationName":"Bar","isActive":true)"), std::string::npos);
}

TEST_F(MenuRows, MenuItemFromItsRowWithTheMigratedColumns) {
  // The probe names three columns in one statement, so the test runs with all of them or is
  // skipped.
  if (!has_columns("SELECT contains_nuts, is_vegan, hsn_code FROM menu_items")) {
    GTEST_SKIP() << "the allergen columns and hsn_code of menu_items arrive with the migrations";
  }
  // The integer 1 in contains_dairy must be read as true. Columns that are not named, such as the
  // other allergen flags, rely on defaults that match those in paneer().
  exec("INSERT INTO menu_items (id, category_id, name, price, tax_rate, station, contains_dairy, hsn_code, "
       "created_at, updated_at) VALUES ('mi-t', 'cat-1', 'Paneer Tikka', 280, 5, 'tandoor', 1, '9963', "
       "'2026-01-01 09:00:00', '2026-01-02 09:00:00')");
  std::string item = kPaneer;
  // The first match is the item's own id, and the new id has the same 4 characters in length.
  item.replace(item.find("mi-1"), 4, "mi-t");
  EXPECT_EQ(rows_as_json<MenuItem>(conn(), "SELECT * FROM menu_items WHERE id = 'mi-t'"),
            std::vector<std::string>{item});
}

TEST_F(MenuRows, MenuItemAuditFromItsRow) {
  if (!has_columns("SELECT field_changed, changed_by_name FROM menu_item_audit")) {
    GTEST_SKIP() << "the menu_item_audit table arrives with the migrations";
  }
  // No columns are listed, so the ten values have to follow the column order of the table.
  exec("INSERT INTO menu_item_audit VALUES ('ma1', 'mi-1', 'Paneer Tikka', 'price', '260', '280', 'u1', 'Asha', "
       "NULL, '2026-01-02 09:00:00')");
  // Reads the table without a condition, so the comparison also demands that it holds no other
  // row.
  EXPECT_EQ(rows_as_json<SyncMenuItemAudit>(conn(), "SELECT * FROM menu_item_audit"),
            std::vector<std::string>{kPriceChange});
}

}  // namespace
}  // namespace tavolyn::models::testing
