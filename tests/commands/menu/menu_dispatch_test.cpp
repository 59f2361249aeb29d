// Replies of the menu, station and instruction commands as a window
// receives them: through the runtime and the command table.
#include <gtest/gtest.h>

#include <future>

#include <boost/asio/io_context.hpp>

#include "command_runtime_fixture.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "menu/menu_fixture.hpp"

namespace tavolyn::menu {
namespace {

using commands::testing::Reply;

class MenuDispatchTest : public testing::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    runtime_ = std::make_unique<commands::CommandRuntime>(io_, ctx_, 2);
  }
  void TearDown() override { runtime_.reset(); }

  // Calls `name` with `args` (a JSON object's inside) plus the owner's token.
  Reply call(const std::string& name, const std::string& args = "", const std::string& token = "") {
    std::string body = R"({"token":")" + (token.empty() ? owner_ : token) + "\"" + (args.empty() ? "" : "," + args) + "}";
    std::promise<Reply> reply;
    runtime_->deliver(commands::Invocation{name, commands::testing::body_from_text(body),
                                           commands::ReplyChannel([&](bool ok, std::string json) {
                                             reply.set_value({ok, std::move(json)});
                                           })});
    auto f = reply.get_future();
    if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return {false, "<no reply>"};
    return f.get();
  }
  std::string ok(const std::string& name, const std::string& args = "") {
    auto r = call(name, args);
    EXPECT_TRUE(r.ok) << name << ": " << r.json;
    return r.json;
  }
  std::string refused(const std::string& name, const std::string& args = "", const std::string& token = "") {
    auto r = call(name, args, token);
    EXPECT_FALSE(r.ok) << name << ": " << r.json;
    return r.json;
  }

  boost::asio::io_context io_;
  std::unique_ptr<commands::CommandRuntime> runtime_;
};

TEST_F(MenuDispatchTest, RecordsAndListsAsJson) {
  exec("UPDATE menu_items SET created_at = '2025-01-01 10:00:00', updated_at = '2025-01-02 11:00:00', "
       "hsn_code = '9963' WHERE id = 'item-1'");
  std::string items = ok("get_menu_items", R"("categoryId":"cat-1","parentCategoryId":null)");
  EXPECT_EQ(items.rfind(
                R"([{"id":"item-1","categoryId":"cat-1","name":"Paneer Tikka","shortName":"PTKKA","description":null,)"
                R"("price":280.0,"taxRate":5.0,"isVeg":true,"isAvailable":true,"station":"kitchen",)"
                R"("preparationTime":null,"displayOrder":1,"imagePath":null,"isBarItem":false,"consumptionModel":null,)"
                R"("containsNuts":false,"containsGluten":false,"containsDairy":false,"containsShellfish":false,)"
                R"("containsEggs":false,"containsSoy":false,"containsSesame":false,"isVegan":false,"hsnCode":"9963",)"
                R"("createdAt":"2025-01-01 10:00:00","updatedAt":"2025-01-02 11:00:00"},)",
                0),
            0u)
      << items;
  EXPECT_EQ(ok("get_item_variants", R"("itemId":"item-1")"),
            R"([{"id":"var-1","itemId":"item-1","name":"Half","priceModifier":-80.0,"isDefault":false,"displayOrder":1,"isActive":true},)"
            R"({"id":"var-2","itemId":"item-1","name":"Full","priceModifier":0.0,"isDefault":true,"displayOrder":2,"isActive":true}])");
  EXPECT_EQ(ok("get_item_addons", R"("itemId":"nope")"), "[]");

  // The array form of a record is read like the object form.
  std::string category = ok("create_category", R"("input":["  Starters 2",null,null,9,true,5,false])");
  EXPECT_NE(category.find(R"("name":"Starters 2","shortName":null,"parentId":null,"displayOrder":9,"isActive":true,)"
                          R"("taxRate":5.0,"isAlcohol":false,"createdAt":"2025-03-14 09:15:00")"),
            std::string::npos)
      << category;
}

TEST_F(MenuDispatchTest, EmptySuccessesAndPlainValues) {
  EXPECT_EQ(ok("reorder_categories", R"("ids":[])"), "null");
  EXPECT_EQ(ok("delete_variant", R"("id":"var-1")"), "null");
  EXPECT_EQ(ok("delete_category", R"("id":"cat-3")"), "null");
  EXPECT_EQ(ok("toggle_addon_availability", R"("id":"addon-1")"), "false");
  EXPECT_EQ(ok("toggle_variant_availability", R"("id":"var-1")"), "true");
  EXPECT_EQ(ok("migrate_local_instructions", R"("input":{"labels":[]})"), "0");
  EXPECT_EQ(ok("migrate_local_instructions", R"("input":{"labels":["Extra Gravy"]})"), "1");
  EXPECT_EQ(ok("search_menu_items", R"("query":"zzz")"), "[]");
}

TEST_F(MenuDispatchTest, RefusalsAsJsonText) {
  // A faulty record is refused by its body's checks whatever the token.
  EXPECT_EQ(refused("create_menu_item", R"("input":{"categoryId":"cat-1","name":" ","price":1})", "expired"),
            R"("Menu item name is required")");
  EXPECT_EQ(refused("add_special_instruction", R"("input":{"label":" "},"managerPin":"")", "expired"),
            R"("Instruction label cannot be empty")");
  EXPECT_EQ(refused("create_variant", R"("input":{"itemId":"item-1","name":"x","priceModifier":1})", waiter_),
            R"("Permission denied: menu:create permission required")");
  EXPECT_EQ(refused("update_kitchen_station", R"("id":"ks_bar","input":5)"),
            R"("invalid args `input` for command `update_kitchen_station`: invalid type: integer `5`, expected struct UpdateKitchenStationInput")");
  EXPECT_EQ(refused("delete_special_instruction", R"("id":"si_1")"),
            R"("invalid args `managerPin` for command `delete_special_instruction`: command delete_special_instruction missing required key managerPin")");
}

TEST_F(MenuDispatchTest, APoisonedLockIsReportedInEachFamilysWords) {
  poison_lock();
  const std::string menu_text = R"("Database lock error: poisoned lock: another task failed inside")";
  EXPECT_EQ(refused("get_categories"), menu_text);
  EXPECT_EQ(refused("create_menu_item", R"("input":{"categoryId":"cat-1","name":"x","price":1})"), menu_text);
  EXPECT_EQ(refused("toggle_addon_availability", R"("id":"addon-1")"), menu_text);
  EXPECT_EQ(refused("get_kitchen_stations"), menu_text);
  EXPECT_EQ(refused("delete_kitchen_station", R"("id":"ks_bar")"), menu_text);
  const std::string bare = R"("poisoned lock: another task failed inside")";
  EXPECT_EQ(refused("get_special_instructions"), bare);
  EXPECT_EQ(refused("add_special_instruction", R"("input":{"label":"x"},"managerPin":"1357")"), bare);
  EXPECT_EQ(refused("migrate_local_instructions", R"("input":{"labels":["x"]})"), bare);
}

TEST_F(MenuDispatchTest, KdsMetricsArgumentsAreRead) {
  // The body belongs to the kitchen workflow; the station may be absent or null.
  for (const char* args : {"", R"("station":null)", R"("station":"grill")"}) {
    EXPECT_EQ(ok("get_kds_metrics", args),
              R"({"completedToday":0,"avgTicketTimeMins":0.0,"avgAcknowledgeTimeMins":0.0,"avgPrepareTimeMins":0.0,)"
              R"("metricsByStation":[]})")
        << args;
  }
  EXPECT_EQ(refused("get_kds_metrics", R"("station":5)"),
            R"("invalid args `station` for command `get_kds_metrics`: invalid type: integer `5`, expected a string")");
}

}  // namespace
}  // namespace tavolyn::menu
