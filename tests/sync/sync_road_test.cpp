// The road of one dine-in order on a terminal whose sync has not started yet
// (set-up pending), driven through the browser host over a program started as
// the real start-up starts it: every change the commands announce must wait
// in queue.db, one row per message, in the order the commands send them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/auth/session.hpp"
#include "commands/orders/host_harness.hpp"
#include "json/json.hpp"
#include "lib/program_services.hpp"
#include "models/kots/kot.hpp"
#include "models/money/payment.hpp"
#include "models/orders/order.hpp"
#include "models/orders/order_item.hpp"
#include "queue_testing.hpp"
#include "startup_testing.hpp"
#include "sync/messages/sync_message.hpp"
#include "sync/sync_log.hpp"
#include "testing/db_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::sync {
namespace {

using ::testing::EndsWith;

class SyncRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_dir_ = dir_ / "data";
    std::filesystem::create_directories(data_dir_);
    std::filesystem::copy_file(tavolyn::testing::make_fresh_database_file(dir_.path()), data_dir_ / "pos.db");
    auto started = testing::start_program(data_dir_, keys_, slot_);
    ASSERT_TRUE(started.ok()) << started.error();
    db_ = started->db;
    host_ = std::make_unique<tavolyn::testing::HostHarness>(
        [this](commands::EventBus& events) {
          services_ = std::make_unique<app::ProgramServices>(
              data_dir_, keys_, events, app::HostState{slot_.get(), slot_.get(), nullptr, nullptr});
          return commands::CommandContext{db_, services_->services(), {}};
        },
        data_dir_);

    auto conn = db_->lock();
    ASSERT_TRUE(conn.ok());
    auto session = auth::create_session(**conn, commands::Services{}, "user_default_owner", "owner", std::nullopt);
    ASSERT_TRUE(session.ok()) << session.error();
    token_ = session->token;
  }
  // A command called as the page calls it; its reply's body, or the test fails.
  std::string call(const std::string& command, const std::string& args) {
    auto [status, body] = host_->invoke(command, R"({"token":")" + token_ + "\"," + args + "}");
    EXPECT_EQ(status, 200u) << command << ": " << body;
    return body;
  }
  template <typename T>
  T reply_as(const std::string& command, const std::string& args) {
    auto body = call(command, args);
    auto parsed = json::from_json<T>(body);
    EXPECT_TRUE(parsed.ok()) << command << ": " << body;
    return parsed.ok() ? std::move(parsed).value() : T{};
  }

  tavolyn::testing::TempDir dir_;
  std::filesystem::path data_dir_;
  testing::NoCredentialStore store_;
  crypto::KeyCustody keys_{store_};
  std::shared_ptr<SyncManagerSlot> slot_;
  std::shared_ptr<db::Database> db_;
  std::unique_ptr<app::ProgramServices> services_;
  std::unique_ptr<tavolyn::testing::HostHarness> host_;
  std::string token_;
};

std::string text(const std::string& value) { return json::to_json(value); }
std::string number(double value) { return json::to_json(value); }

// A till that meets no peer keeps nothing in queue.db: the order's lines,
// ticket and payment, and its table seated and freed, are entries of its
// change log, numbered beside the rows, in the order they were made.
TEST_F(SyncRoadTest, ADineInOrderFromOpeningToPaymentQueuesNothingAndLogsItsTablesStatesInTurn) {
  auto order = reply_as<models::Order>("create_order", R"("input":{"orderType":"dine_in","tableNumber":"T1"})");
  const std::string o = text(order.id);
  reply_as<models::OrderItem>("add_order_item",
                              R"("orderId":)" + o + R"(,"input":{"itemId":"item-1","quantity":2,"idempotencyKey":"a"})");
  auto kot_reply = call("create_kot", R"("input":{"orderId":)" + o + "}");
  auto kots = json::from_json<std::vector<models::Kot>>(kot_reply);
  ASSERT_TRUE(kots.ok()) << kot_reply;
  ASSERT_EQ(kots->size(), 1u) << kot_reply;
  const models::Kot& kot = kots->front();
  ASSERT_EQ(kot.items.size(), 1u);
  const std::string k = text(kot.id);

  call("update_kot_priority", R"("id":)" + k + R"(,"input":{"priority":"rush"})");
  call("mark_kot_printed", R"("id":)" + k);
  call("update_kot_status", R"("id":)" + k + R"(,"input":{"status":"preparing"})");
  call("update_kot_item_status",
       R"("kotId":)" + k + R"(,"itemId":)" + text(kot.items[0].id) + R"(,"input":{"status":"completed"})");
  auto owed = reply_as<models::Order>("get_order", R"("id":)" + o);
  reply_as<models::CreatePaymentResult>(
      "create_payment", R"("input":{"orderId":)" + o + R"(,"amount":)" + number(owed.grand_total) +
                            R"(,"paymentMethod":"cash","receivedAmount":)" + number(owed.grand_total) +
                            R"(,"idempotencyKey":"pay-1"})");
  ASSERT_FALSE(HasFailure());

  const std::vector<std::string> expected{
      R"({"type":"table_status_changed","tableId":"tbl-1","tableNumber":"T1","oldStatus":"available",)"
      R"("newStatus":"occupied","orderId":)" + o,
      R"({"type":"table_status_changed","tableId":"tbl-1","tableNumber":"T1","oldStatus":"occupied",)"
      R"("newStatus":"available","orderId":null,)",
  };
  // The order, its line, its ticket, the ticket's changes and the payment.
  auto logged = db_->read([](db::Connection& conn) -> Result<std::int64_t> {
    auto n = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM change_log");
    if (!n) return err(n.error().text());
    return *n;
  });
  ASSERT_TRUE(logged.ok()) << logged.error();
  EXPECT_GE(*logged, 6);

  slot_->manager()->offline_queue().flush();
  EXPECT_THAT(testing::queue_rows(data_dir_ / "queue.db"), ::testing::IsEmpty());
  auto tables = db_->read([](db::Connection& conn) -> Result<std::vector<std::string>> {
    auto n = conn.query_column<std::string>(
        "SELECT message FROM change_log WHERE message LIKE '%\"type\":\"table_status_changed\"%' ORDER BY seq");
    if (!n) return err(n.error().text());
    return std::move(*n);
  });
  ASSERT_TRUE(tables.ok()) << tables.error();
  ASSERT_EQ(tables->size(), expected.size()) << ::testing::PrintToString(*tables);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    auto message = deserialize_sync_message((*tables)[i]);
    ASSERT_TRUE(message.ok()) << message.error();
    EXPECT_TRUE(message->seq.has_value());
    EXPECT_THAT(serialize_sync_payload(message->payload), ::testing::StartsWith(expected[i])) << "entry " << i + 1;
  }
}

}  // namespace
}  // namespace tavolyn::sync
