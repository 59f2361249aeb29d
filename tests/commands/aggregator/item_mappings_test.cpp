/*
 * Checks the commands that tie a platform's menu item to a local dish and, optionally, one of its
 * variants. The fixture fixes the clock and seeds dishes and variants in usable and unusable
 * states, and its helpers call the commands with an owner's session unless another is given.
 * Creating works as an upsert on the platform and its item id, so the tests follow one mapping
 * through a second create, a list and a delete. They also pin down the order in which bad input is
 * refused and that a refusal writes no row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auth_fixture.hpp"
#include "commands/aggregator/commands.hpp"
#include "json/json.hpp"

namespace tavolyn::aggregator {
namespace {

using commands::CreateItemMappingInput;
using testing::kOwnerId;
using testing::kWaiterId;

class ItemMappings : public testing::AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    // The clock stands still until advance() is called, so timestamps can be predicted and a later
    // change is certain to differ.
    set_now("2026-03-14 19:05:07");
    owner_ = session_for(kOwnerId);
    exec("INSERT INTO categories (id, name) VALUES ('cat-m', 'Mains')");
    exec("INSERT INTO menu_items (id, category_id, name, price) VALUES ('dal', 'cat-m', 'Dal Makhani', 240), "
         "('naan', 'cat-m', 'Butter Naan', 60), ('gone', 'cat-m', 'Old Dish', 10)");
    exec("UPDATE menu_items SET is_available = 0 WHERE id = 'gone'");
    // One variant per situation: usable, inactive, and active but belonging to a different dish.
    exec("INSERT INTO item_variants (id, item_id, name, is_active) VALUES ('dal-half', 'dal', 'Half', 1), "
         "('dal-old', 'dal', 'Jumbo', 0), ('naan-big', 'naan', 'Large', 1)");
  }

  Result<models::AggregatorItemMapping> create(CreateItemMappingInput in, std::string token = {}) {
    // An empty token stands for the owner, so only permission tests need to name a session.
    return create_aggregator_item_mapping_command(ctx_, {token.empty() ? owner_ : token, std::move(in)});
  }
  std::vector<std::string> listed(std::optional<std::string> platform = std::nullopt) {
    auto rows = get_aggregator_item_mappings_command(ctx_, {owner_, std::move(platform)});
    EXPECT_TRUE(rows.ok()) << (rows.ok() ? "" : rows.error());
    std::vector<std::string> out;
    if (rows.ok()) {
      for (const auto& m : *rows) out.push_back(m.platform + "/" + m.platform_item_id);
    }
    return out;
  }

  std::string owner_;
};

TEST_F(ItemMappings, ACreateIsReadBackWithItsNamesAndASecondOneRetargetsTheSameMapping) {
  // The platform is given with a capital and stored in lower case, which is why "ZOMATO" below
  // reaches the same mapping.
  auto first = create({"Zomato", "Z-1", "Dal - Zomato", "dal", "dal-half"});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(json::to_json(*first),
            R"({"id":")" + first->id + R"(","platform":"zomato","platformItemId":"Z-1","platformItemName":"Dal - Zomato",)"
            R"("localItemId":"dal","localItemName":"Dal Makhani","localVariantId":"dal-half","localVariantName":"Half",)"
            R"("createdAt":")" + first->created_at + R"(","updatedAt":")" + first->created_at + R"("})");
  EXPECT_EQ(first->created_at.rfind("2026-03-14T19:05:07", 0), 0u) << first->created_at;

  // Without this step updated_at would equal the first one, and the test could not tell whether it
  // was rewritten.
  advance(std::chrono::seconds(90));
  // The same platform and item id replace the contents but keep the id and the creation time.
  // Nothing is merged: the platform name and the variant left out here are cleared.
  auto second = create({"ZOMATO", "Z-1", std::nullopt, "naan", std::nullopt});
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->id, first->id);
  EXPECT_EQ(second->created_at, first->created_at);
  EXPECT_NE(second->updated_at, first->updated_at);
  EXPECT_FALSE(second->platform_item_name);  // omitted: written as null
  EXPECT_EQ(second->local_item_name, std::optional<std::string>("Butter Naan"));
  EXPECT_FALSE(second->local_variant_id);
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_item_mappings"), 1);

  // Ids differing only in blanks, and the empty id, are mappings of their own;
  // an unavailable dish is still a dish.
  ASSERT_TRUE(create({"zomato", " Z-1", std::nullopt, "dal", std::nullopt}).ok());
  ASSERT_TRUE(create({"zomato", "", std::nullopt, "gone", std::nullopt}).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_item_mappings"), 3);
}

TEST_F(ItemMappings, RefusalsInTheirOrderWriteNothing) {
  // Earlier cases also carry later faults, so the message shows which check ran first. The first
  // one has no permission, a bad platform and an unknown dish, and only the permission is
  // reported.
  struct Case {
    const char* name;
    CreateItemMappingInput input;
    std::string token;
    std::string text;
  } cases[] = {
      {"no permission", {"bogus", "X", std::nullopt, "nothing", std::nullopt}, "waiter",
       "Permission denied: settings:edit_restaurant permission required"},
      {"platform before item", {" zomato", "X", std::nullopt, "nothing", std::nullopt}, "",
       R"(Invalid platform:  zomato. Must be one of: ["zomato", "swiggy", "urbanpiper"])"},
      {"unknown item", {"swiggy", "X", std::nullopt, "nothing", std::string("dal-half")}, "",
       "Menu item not found: nothing"},
      {"another item's variant", {"swiggy", "X", std::nullopt, "dal", std::string("naan-big")}, "",
       "Variant not found or does not belong to item: naan-big"},
      {"inactive variant", {"swiggy", "X", std::nullopt, "dal", std::string("dal-old")}, "",
       "Variant not found or does not belong to item: dal-old"},
      {"no variant", {"swiggy", "X", std::nullopt, "dal", std::string("none")}, "",
       "Variant not found or does not belong to item: none"},
  };
  const std::string waiter = session_for(kWaiterId);
  for (auto& c : cases) {
    // The table holds just the word "waiter" because the real session token is not created until
    // the test runs.
    auto r = create(c.input, c.token == "waiter" ? waiter : "");
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.text) << c.name;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_item_mappings"), 0);
}

TEST_F(ItemMappings, ListsMatchThePlatformExactlyInTheirOrder) {
  // These rows show the sort order: platform first, then the platform's item name with a missing
  // name ahead of any other. Between the two called "Naan", Z-c, made ten seconds later, comes
  // before Z-b.
  ASSERT_TRUE(create({"zomato", "Z-b", std::string("Naan"), "naan", std::nullopt}).ok());
  ASSERT_TRUE(create({"swiggy", "S-1", std::string("Dal"), "dal", std::nullopt}).ok());
  advance(std::chrono::seconds(5));
  ASSERT_TRUE(create({"zomato", "Z-a", std::nullopt, "dal", std::nullopt}).ok());
  advance(std::chrono::seconds(5));
  ASSERT_TRUE(create({"zomato", "Z-c", std::string("Naan"), "naan", std::nullopt}).ok());

  EXPECT_EQ(listed(), (std::vector<std::string>{"swiggy/S-1", "zomato/Z-a", "zomato/Z-c", "zomato/Z-b"}));
  EXPECT_EQ(listed("zomato"), (std::vector<std::string>{"zomato/Z-a", "zomato/Z-c", "zomato/Z-b"}));
  // Unlike create, the list neither lowers the platform nor refuses an unknown one; both simply
  // match nothing.
  EXPECT_TRUE(listed("Zomato").empty());
  EXPECT_TRUE(listed("dunzo").empty());

  // A mapping whose dish is gone is still listed, without the name.
  exec("PRAGMA foreign_keys = OFF");
  // With foreign keys switched off, the dish can be removed while the mappings that point at it
  // stay.
  exec("DELETE FROM menu_items WHERE id = 'naan'");
  auto rows = get_aggregator_item_mappings_command(ctx_, {owner_, std::string("zomato")});
  ASSERT_TRUE(rows.ok()) << rows.error();
  ASSERT_EQ(rows->size(), 3u);
  // Index 1 is Z-c, one of the two mappings to the deleted dish, following Z-a.
  EXPECT_FALSE((*rows)[1].local_item_name);
}

TEST_F(ItemMappings, DeletingIsFinalAndANamelessIdIsRefused) {
  auto made = create({"urbanpiper", "U-1", std::nullopt, "dal", std::nullopt});
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string waiter = session_for(kWaiterId);
  auto denied = delete_aggregator_item_mapping_command(ctx_, {waiter, made->id});
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error(), "Permission denied: settings:edit_restaurant permission required");

  // Succeeding here also shows that the waiter's refused attempt left the mapping in place.
  EXPECT_TRUE(delete_aggregator_item_mapping_command(ctx_, {owner_, made->id}).ok());
  auto again = delete_aggregator_item_mapping_command(ctx_, {owner_, made->id});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "Mapping not found: " + made->id);
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_item_mappings"), 0);
}

}  // namespace
}  // namespace tavolyn::aggregator
