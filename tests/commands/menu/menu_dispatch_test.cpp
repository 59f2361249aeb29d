// Replies of the menu, station and instruction commands as a window
// receives them: through the runtime and the command table.
#include <gtest/gtest.h>

#include <future>

#include <boost/asio/io_context.hpp>

#include "command_runtime_fixture.hpp"
#include "commands/dispatch/command_table.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "commands/menu/commands.hpp"
#include "commands/menu/menu_items.hpp"
#include "commands/setup/bootstrap_import.hpp"
#include "db/init.hpp"
#include "json/reader.hpp"
#include "menu/menu_fixture.hpp"
#include "testing/eventually.hpp"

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
    if (f.wait_for(tavolyn::testing::kPatience) != std::future_status::ready) return {false, "<no reply>"};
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
                          R"("taxRate":5.0,"isAlcohol":false,"createdAt":")" + now_stamp() + "\""),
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

// The whole menu is kept as written until the database changes: a change
// through the program's own connection and one through another connection
// to the file each show at the very next call, and the kept answer is the
// very text that writing the list gives.
TEST_F(MenuDispatchTest, TheKeptMenuFollowsEveryChange) {
  const std::string first = ok("get_menu_items");
  EXPECT_EQ(ok("get_menu_items"), first);
  auto fresh = get_menu_items_command(ctx_, {owner_, std::nullopt, std::nullopt});
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  EXPECT_EQ(first, *json::Written<std::vector<MenuItem>>::of(*fresh).text);
  ASSERT_NE(first.find(R"("id":"item-1")"), std::string::npos) << first;

  // Through this program's connection: the item leaves the available menu.
  EXPECT_NE(ok("toggle_item_availability", R"("id":"item-1")").find(R"("isAvailable":false)"), std::string::npos);
  const std::string without = ok("get_menu_items");
  EXPECT_EQ(without.find(R"("id":"item-1")"), std::string::npos) << without;

  // Through another connection to the same file, committed only at the end.
  auto other = db::open_connection(test_db_->path());
  ASSERT_TRUE(other.ok()) << other.error().text();
  auto tx = other->immediate_transaction();
  ASSERT_TRUE(tx.ok());
  ASSERT_TRUE(other->execute("UPDATE menu_items SET is_available = 1, name = 'Paneer Tikka Royale' WHERE id = 'item-1'").ok());
  EXPECT_EQ(ok("get_menu_items"), without);
  ASSERT_TRUE(tx->commit().ok());
  const std::string back = ok("get_menu_items");
  EXPECT_NE(back.find(R"("id":"item-1","categoryId":"cat-1","name":"Paneer Tikka Royale")"), std::string::npos) << back;

  // Each filter keeps its own answer.
  const std::string category = ok("get_menu_items", R"("categoryId":"cat-1")");
  EXPECT_NE(category, back);
  EXPECT_EQ(ok("get_menu_items", R"("categoryId":"cat-1")"), category);
  EXPECT_EQ(ok("get_menu_items"), back);
}

// The menu's answer is kept until the menu itself changes: a busy till's
// order writes leave it as it is (the very same text comes back, not a new
// one built alike), while a write to any table the answer is made of shows
// at the next call, on the shared connection and on the read-only pool
// alike, whoever wrote it.
class KeptMenuTest : public MenuDispatchTest {
 protected:
  using Text = std::shared_ptr<const std::string>;

  // The answer as the shared connection (write) or the pool (read) gives it,
  // with the parent filter when `parent` is given.
  Text answer(commands::Work work, std::optional<std::string> parent = std::nullopt) {
    commands::Actor actor{"user_default_owner", "owner", "owner", nullptr};
    auto step = [&](db::Connection& conn) -> Result<json::Written<std::vector<MenuItem>>> {
      return get_menu_items_answer(conn, services(), actor, std::nullopt, parent);
    };
    auto got = work == commands::Work::read
                   ? db().read(step)
                   : db().run([&](db::LockedConnection& locked) { return step(*locked); });
    EXPECT_TRUE(got.ok()) << got.error();
    return got.ok() ? got->text : nullptr;
  }
  // The answer as it would be built now, kept answers aside.
  std::string built(std::optional<std::string> parent = std::nullopt) {
    commands::Actor actor{"user_default_owner", "owner", "owner", nullptr};
    auto items = db().run([&](db::LockedConnection& locked) {
      return get_menu_items(*locked, services(), actor, std::nullopt, parent);
    });
    EXPECT_TRUE(items.ok()) << items.error();
    return items.ok() ? *json::Written<std::vector<MenuItem>>::of(*items).text : std::string();
  }
};

TEST_F(KeptMenuTest, OrderWritesLeaveTheKeptAnswerAlone) {
  for (auto work : {commands::Work::write, commands::Work::read}) {
    SCOPED_TRACE(work == commands::Work::read ? "read-only pool" : "shared connection");
    Text kept = answer(work);
    ASSERT_TRUE(kept);
    EXPECT_EQ(answer(work), kept);
    const std::string id = work == commands::Work::read ? "order-r" : "order-w";
    exec("INSERT INTO orders (id, order_number) VALUES ('" + id + "', '" + id + "')");
    exec("INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price) "
         "VALUES ('" + id + "-1', '" + id + "', 'item-1', 'Paneer Tikka', 2, 180, 5, 360)");
    exec("UPDATE orders SET subtotal = 360, status = 'completed' WHERE id = '" + id + "'");
    exec("UPDATE tables SET status = 'occupied'");
    EXPECT_EQ(answer(work), kept) << "an order write rebuilt the menu's answer";
  }
}

TEST_F(KeptMenuTest, EveryMenuTableChangeShowsAtTheNextCall) {
  struct Case {
    const char* change;
    std::optional<std::string> parent;  // the filter whose answer reads categories
  };
  const Case cases[] = {
      {"INSERT INTO menu_items (id, category_id, name, price) VALUES ('item-new', 'cat-1', 'Dal Tadka', 90)", {}},
      {"UPDATE menu_items SET price = price + 1 WHERE id = 'item-1'", {}},
      {"DELETE FROM menu_items WHERE id = 'item-new'", {}},
      {"INSERT INTO categories (id, name, parent_id) VALUES ('cat-sub', 'Tandoor', 'cat-1')", "cat-1"},
      {"UPDATE menu_items SET category_id = 'cat-sub' WHERE id = 'item-1'", "cat-1"},
      {"UPDATE categories SET parent_id = NULL WHERE id = 'cat-sub'", "cat-1"},
      {"UPDATE menu_items SET category_id = 'cat-1' WHERE id = 'item-1'", "cat-1"},
      {"DELETE FROM categories WHERE id = 'cat-sub'", "cat-1"},
  };
  for (auto work : {commands::Work::write, commands::Work::read}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(work == commands::Work::read ? "pool: " : "shared: ") + c.change);
      Text before = answer(work, c.parent);
      ASSERT_TRUE(before);
      exec(c.change);
      Text after = answer(work, c.parent);
      ASSERT_TRUE(after);
      EXPECT_EQ(*after, built(c.parent));
    }
    // The table of changes leaves the menu as it found it, so that the
    // second round starts where the first did.
    exec("UPDATE menu_items SET price = price - 1 WHERE id = 'item-1'");
  }
}

// A joining terminal's bootstrap import writes the primary's menu in one
// transaction of its own: the kept answer of the sample menu goes with it.
TEST_F(KeptMenuTest, AnImportedMenuShowsAtTheNextCall) {
  Text sample = answer(commands::Work::read);
  ASSERT_TRUE(sample);
  ASSERT_NE(sample->find(R"("id":"item-1")"), std::string::npos);
  auto bundle_json = json::parse(R"({"categories": [{"id": "c9", "name": "Imported"}],
      "menu_items": [{"id": "m9", "category_id": "c9", "name": "Imported Dal", "price": 90, "is_available": 1}]})");
  ASSERT_TRUE(bundle_json.ok());
  setup::BootstrapImport bundle{.assigned_terminal_id = "T3",
                                .primary_address = "192.168.1.20:3001",
                                .terminal_name = "Bar till",
                                .settings = json::Value(json::Object{}),
                                .master_data = std::move(*bundle_json),
                                .today = "2026-01-01"};
  auto imported = db().run([&](db::LockedConnection& locked) { return setup::import_setup_bundle(*locked, bundle); });
  ASSERT_TRUE(imported.ok()) << imported.error();
  for (auto work : {commands::Work::read, commands::Work::write}) {
    Text after = answer(work);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->find(R"("id":"item-1")"), std::string::npos) << *after;
    EXPECT_NE(after->find(R"("id":"m9","categoryId":"c9","name":"Imported Dal")"), std::string::npos) << *after;
  }
}

// Reads run on a read-only connection beside the shared connection: one
// waits for no write in progress and never sees what it has not committed;
// a write command meanwhile waits its turn on the shared connection (a
// read-only one would refuse it) and then succeeds.
TEST_F(MenuDispatchTest, ReadsRunBesideAWriteAndWritesKeepToTheSharedConnection) {
  std::promise<void> written, release;
  auto released = release.get_future().share();
  auto holder = std::async(std::launch::async, [&] {
    return db().run([&](db::LockedConnection& locked) -> Status {
      auto tx = TRY(locked->immediate_transaction());
      TRY(locked->execute("UPDATE categories SET name = 'Uncommitted' WHERE id = 'cat-1'"));
      written.set_value();
      released.wait();
      return {};  // rolled back
    });
  });
  written.get_future().wait();
  // Straight to the dispatcher (the body runs on this thread), not on the
  // lane that the reads below take.
  auto write = std::async(std::launch::async, [&] {
    commands::testing::Reply reply{false, "<no reply>"};
    commands::dispatch_command(
        *runtime_, commands::Invocation{"create_category",
                                        commands::testing::body_from_text(
                                            R"({"token":")" + owner_ + R"(","input":["Soups",null,null,9,true,5,false]})"),
                                        commands::ReplyChannel([&](bool good, std::string json) {
                                          reply = {good, std::move(json)};
                                        })});
    return reply;
  });
  std::string categories = ok("get_categories");
  EXPECT_EQ(categories.find("Uncommitted"), std::string::npos) << categories;
  EXPECT_NE(categories.find(R"("id":"cat-1")"), std::string::npos) << categories;
  EXPECT_EQ(write.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "the write did not wait for the shared connection";
  release.set_value();
  ASSERT_TRUE(holder.get().ok());
  auto created = write.get();
  EXPECT_TRUE(created.ok) << created.json;
  EXPECT_NE(ok("get_categories").find(R"("name":"Soups")"), std::string::npos);
}

// Every command that its row declares a read runs to its answer on the
// read-only pool: none of them writes (a write there fails with SQLite's
// "attempt to write a readonly database"), and what the shared connection
// commits shows at the next read, a session ended there among it.
TEST_F(MenuDispatchTest, EveryDeclaredReadAnswersWithoutWriting) {
  // The keys that the read commands take, with values that name nothing.
  const std::string args = R"("id":"none","itemId":"none","orderId":"none","orderItemId":"none","query":"tikka","tableNumber":"none",)"
      R"("startDate":"2026-01-01","endDate":"2026-01-31")";
  std::size_t reads = 0;
  for (const auto& row : commands::command_table()) {
    if (row.work != commands::Work::read) continue;
    ++reads;
    auto reply = call(std::string(row.name), args);
    EXPECT_EQ(reply.json.find("readonly"), std::string::npos) << row.name << ": " << reply.json;
    EXPECT_NE(reply.json, "<no reply>") << row.name;
  }
  EXPECT_GT(reads, 0u);

  exec("UPDATE user_sessions SET is_active = 0");
  EXPECT_EQ(refused("get_settings"), R"("Invalid or expired session")");
  EXPECT_EQ(refused("get_categories"), R"("Invalid or expired session")");
}

}  // namespace
}  // namespace tavolyn::menu
