// What a write command costs the disk on a terminal that meets no peer: its
// own change in pos.db is flushed once, at its commit, where its change log
// entry waits too. Only a table's status, which no entry carries, goes into
// queue.db, in one transaction that waits for no flush; nothing else is
// written there twice over. Called by name through the command table, with
// the program's own outbox, sync manager and queue.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "command_steps.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "commands/kit/outbox.hpp"
#include "orders/orders_fixture.hpp"
#include "sync/manager_slot.hpp"
#include "sync/offline_queue.hpp"
#include "testing/counting_vfs.hpp"

namespace tavolyn::testing {
namespace {

struct Write {
  std::string command;
  std::string args;  // after the token; {order} and {kot} stand for the ids of earlier replies
  std::vector<std::pair<std::string, std::string>> keep = {};  // name, path into the reply
};

class WriteDurabilityTest : public OrdersTest {
 protected:
  void SetUp() override {
    files_ = &CountingVfs::install();  // before the fixture opens pos.db
    OrdersTest::SetUp();
    auto queue = sync::new_offline_queue(queue_path());
    ASSERT_TRUE(queue.ok()) << queue.error();
    queue_ = *queue;
    db::TerminalConfig config;
    config.terminal_id = "T1";
    slot_.fill(std::make_shared<sync::SyncManager>(config, queue_));
    outbox_ = std::make_unique<commands::LiveOutbox>(nullptr, &slot_);
    ctx_.services.outbox = outbox_.get();
    runtime_ = std::make_unique<commands::CommandRuntime>(io_, ctx_, 2);
  }
  void TearDown() override { runtime_.reset(); }

  std::filesystem::path pos_path() const { return test_db_->path(); }
  std::filesystem::path queue_path() const { return test_db_->dir / "queue.db"; }

  CountingVfs* files_ = nullptr;
  std::shared_ptr<sync::OfflineQueue> queue_;
  sync::SyncManagerSlot slot_;
  std::unique_ptr<commands::LiveOutbox> outbox_;
  boost::asio::io_context io_;
  std::unique_ptr<commands::CommandRuntime> runtime_;
  std::map<std::string, std::string> ids_;
};

// The table a ticket seats goes in the change log with the ticket's rows,
// in the same commit: nothing waits in the queue.
TEST_F(WriteDurabilityTest, EachWriteFlushesPosDbOnceAndQueuesNothing) {
  const std::vector<Write> writes = {
      {"create_order", R"("input":{"orderType":"dine_in","tableNumber":"T1"})", {{"order", "id"}}},
      {"add_order_item", R"("orderId":"{order}","input":{"itemId":"m-paneer","quantity":2,"idempotencyKey":"k1"})"},
      {"add_order_item",
       R"("orderId":"{order}","input":{"itemId":"m-paneer","quantity":1,"addonIds":["a-cheese"],"idempotencyKey":"k2"})"},
      {"update_order", R"("id":"{order}","input":{"notes":"no chilli"})"},
      {"create_kot", R"("input":{"orderId":"{order}"})", {{"kot", "0.id"}, {"kotLine", "0.items.0.id"}}},
      {"mark_kot_printed", R"("id":"{kot}")"},
      {"update_kot_status", R"("id":"{kot}","input":{"status":"preparing"})"},
      {"update_kot_item_status", R"("kotId":"{kot}","itemId":"{kotLine}","input":{"status":"completed"})"},
      {"update_kot_status", R"("id":"{kot}","input":{"status":"ready"})"},
      {"create_payment",
       R"("input":{"orderId":"{order}","amount":10,"paymentMethod":"cash","idempotencyKey":"p1"})"},
      {"update_kot_status", R"("id":"{kot}","input":{"status":"completed"})"},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.command);
    const std::uint64_t rows_before = queue_->count();
    files_->reset();
    auto reply = commands::testing::call_with_token(*runtime_, owner_, write.command,
                                                     commands::testing::fill_names(write.args, ids_));
    ASSERT_TRUE(reply.ok) << reply.json;
    queue_->flush();
    const FileCounts pos = files_->counts(pos_path());
    const FileCounts queue = files_->counts(queue_path());
    EXPECT_EQ(pos.syncs, 1u);
    EXPECT_EQ(pos.commits, 1u);
    EXPECT_EQ(queue.syncs, 0u);
    EXPECT_EQ(queue.commits, 0u);
    EXPECT_EQ(queue_->count(), rows_before);
    ASSERT_TRUE(commands::testing::keep_values(reply.json, write.keep, ids_));
  }
}

}  // namespace
}  // namespace tavolyn::testing
