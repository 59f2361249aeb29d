// The stock commands as a window calls them: through the runtime and the
// command table, with the frame every one of them shares.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "auth_fixture.hpp"
#include "command_runtime_fixture.hpp"
#include "command_steps.hpp"
#include "commands/dispatch/dispatcher.hpp"

namespace tavolyn::commands {
namespace {

using testing::call_with_token;

struct Call {
  const char* name;
  const char* args;
  bool primary_only;
  bool bare_lock_text;  // "poisoned lock: ..." without the database-lock prefix
};

// Arguments that pass the argument reader, so that the frame answers.
const Call kCalls[] = {
    {"get_stock_items", "", false, false},
    {"get_stock_item", R"("id":"x")", false, false},
    {"get_stock_item_by_sku", R"("sku":"x")", false, false},
    {"create_stock_item", R"("input":{"name":"Salt","unit":"kg"})", true, false},
    {"update_stock_item", R"("id":"x","input":{})", true, false},
    {"delete_stock_item", R"("id":"x")", true, false},
    {"create_unit", R"("input":{"name":"Pinch","symbol":"pn"})", false, false},
    {"get_units", "", false, false},
    {"create_storage_location", R"("input":{"name":"Shed"})", false, false},
    {"update_storage_location", R"("id":"loc_bar","input":{"name":"Bar"})", false, false},
    {"delete_storage_location", R"("id":"nope")", false, false},
    {"get_storage_locations", R"("activeOnly":true)", false, false},
    {"get_location_stock", R"("stockItemId":"x")", false, false},
    {"get_stock_at_location", R"("locationId":"loc_bar")", false, false},
    {"set_location_stock", R"("input":{"stockItemId":"x","locationId":"loc_bar","quantity":1})", false, false},
    {"record_stock_in",
     R"("input":{"stockItemId":"x","quantity":1,"locationId":"loc_bar","reason":"r","idempotencyKey":"k"})", true,
     false},
    {"record_stock_out",
     R"("input":{"stockItemId":"x","quantity":1,"locationId":"loc_bar","reason":"r","idempotencyKey":"k"})", true,
     false},
    {"record_stock_adjustment",
     R"("input":{"stockItemId":"x","newQuantity":1,"locationId":"loc_bar","reason":"r","idempotencyKey":"k"})", true,
     false},
    {"record_stock_transfer",
     R"("input":{"stockItemId":"x","quantity":1,"fromLocationId":"loc_bar","toLocationId":"loc_main_kitchen","idempotencyKey":"k"})",
     true, false},
    {"get_stock_movements", R"("filter":{"limit":5})", false, false},
    {"bulk_import_opening_stock", R"("items":[["Salt",null,"kg",1,1,null,null,null]])", true, true},
    {"has_opening_stock_been_used", "", false, false},
    {"verify_stock_consistency", "", false, true},
    {"reconcile_stock_consistency", R"("stockItemId":"x")", true, true},
    {"check_expiry_alerts", "", false, true},
};

class StockFrameTest : public tavolyn::testing::AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    runtime_ = std::make_unique<CommandRuntime>(io_, ctx_, 2);
    owner_ = session_for(tavolyn::testing::kOwnerId);
  }
  void TearDown() override { runtime_.reset(); }

  boost::asio::io_context io_;
  std::unique_ptr<CommandRuntime> runtime_;
  std::string owner_;
};

TEST_F(StockFrameTest, EveryCommandChecksTheSessionBeforeTheTerminal) {
  exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T2', 'client')");
  for (const Call& c : kCalls) {
    auto refused = call_with_token(*runtime_, "not-a-session", c.name, c.args);
    EXPECT_FALSE(refused.ok) << c.name;
    EXPECT_EQ(refused.json, R"("Invalid or expired session")") << c.name;
    auto answered = call_with_token(*runtime_, owner_, c.name, c.args);
    if (c.primary_only) {
      EXPECT_EQ(answered.json, R"("This feature is only available on the Primary terminal")") << c.name;
    } else {
      EXPECT_EQ(answered.json.find("not available yet"), std::string::npos) << c.name << ": " << answered.json;
      EXPECT_EQ(answered.json.find("Primary terminal"), std::string::npos) << c.name << ": " << answered.json;
    }
  }
}

TEST_F(StockFrameTest, APoisonedLockIsReportedInEachCommandsWords) {
  try {
    auto c = db().lock();
    throw std::runtime_error("a holder fails");
  } catch (const std::runtime_error&) {
  }
  for (const Call& c : kCalls) {
    auto reply = call_with_token(*runtime_, owner_, c.name, c.args);
    EXPECT_FALSE(reply.ok) << c.name;
    EXPECT_EQ(reply.json, c.bare_lock_text ? R"("poisoned lock: another task failed inside")"
                                           : R"("Database lock error: poisoned lock: another task failed inside")")
        << c.name;
  }
}

}  // namespace
}  // namespace tavolyn::commands
