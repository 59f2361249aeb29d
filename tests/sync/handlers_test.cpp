#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "sync/handlers.hpp"
#include "sync_testing.hpp"
#include "testing/db_fixture.hpp"

namespace tavolyn::sync {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::LogCapture;

constexpr const char* kHandlersLog = "tavolyn_lib::sync::handlers";

// A received message on a terminal T1 from `from`.
SyncMessage from(std::string terminal, SyncPayload payload) { return new_sync_message(terminal, std::move(payload)); }

OrderCreatedEvent order(std::string id) {
  return OrderCreatedEvent{std::move(id), "ORD-7", "dine_in", "active", std::string("4"), std::nullopt, std::nullopt,
                           250.0, "2025-03-01 18:45:07"};
}

models::Kot kot(std::string id, std::string order_id, std::string status) {
  models::Kot k;
  k.id = std::move(id);
  k.order_id = std::move(order_id);
  k.kot_number = "K-T2-001";
  k.station = "kitchen";
  k.status = std::move(status);
  k.priority = "normal";
  k.terminal_id = "T2";
  k.created_at = "2025-03-01 18:46:00";
  models::KotItem line;
  line.id = k.id + "-l1";
  line.kot_id = k.id;
  line.order_item_id = k.id + "-oi1";
  line.item_name = "Paneer Tikka";
  line.quantity = 2;
  line.status = "pending";
  line.created_at = k.created_at;
  line.allergens = std::vector<std::string>{"nuts", "dairy"};
  k.items.push_back(line);
  return k;
}

KotStatusChangedEvent status_change(std::string kot_id, std::string old_status, std::string new_status) {
  return KotStatusChangedEvent{std::move(kot_id), "o1", "K-T2-001", std::move(old_status), std::move(new_status),
                               "kitchen", std::nullopt, std::nullopt, std::nullopt};
}

class HandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = tavolyn::testing::open_fresh_database();
    host_.db = db_->db;
    host_.emit = [this](std::string_view event, std::string payload) -> Status {
      std::lock_guard lock(mutex_);
      events_.push_back(std::string(event) + " " + payload);
      return {};
    };
    host_.applied = [this](const SyncMessage& m) {
      std::lock_guard lock(mutex_);
      applied_.push_back(m.message_id);
    };
  }
  void handle(const SyncMessage& m) { handler_.handle(m); }
  std::string text(const std::string& sql) {
    auto got = db_->db->run([&](db::LockedConnection& c) -> Result<std::string> {
      return c->query_one<std::optional<std::string>>(sql).value_or(std::nullopt).value_or("<null>");
    });
    return got ? *got : "<failed: " + got.error() + ">";
  }
  std::int64_t count(const std::string& sql) {
    auto got = db_->db->run([&](db::LockedConnection& c) -> Result<std::int64_t> {
      return c->query_one<std::int64_t>(sql).value_or(-1);
    });
    return got ? *got : -2;
  }
  std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (const auto& e : events_) out.push_back(e.substr(0, e.find(' ')));
    return out;
  }

  std::unique_ptr<tavolyn::testing::TestDatabase> db_;
  HandlerHost host_;
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<std::string> applied_;  // message ids the host was told of
  std::shared_ptr<TableLockManager> locks_ = std::make_shared<TableLockManager>();
  MessageHandler handler_{locks_, "T1", &host_};
};

TEST_F(HandlersTest, OwnRepeatedAndOtherVersionMessagesAreNotApplied) {
  LogCapture log({kHandlersLog});
  handle(from("T1", order("own")));
  EXPECT_THAT(log.lines(), IsEmpty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = 'own'"), 0);

  auto first = from("T2", order("o1"));
  handle(first);
  handle(first);
  EXPECT_THAT(log.lines(), Contains("debug Dropping duplicate message " + first.message_id + " (order_created) from T2"));
  EXPECT_EQ(event_names(), std::vector<std::string>{"sync:order-created"});

  auto newer = from("T2", order("o2"));
  newer.version = 2;
  handle(newer);
  handle(newer);
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = 'o2'"), 0);
  EXPECT_EQ(events_.back(), R"(sync:version-mismatch {"receivedVersion":2,"expectedVersion":1,"terminalId":"T2"})");
  EXPECT_EQ(events_.size(), 2u);  // the second copy is a duplicate
  EXPECT_THAT(log.lines(), Contains("warning Protocol version mismatch from T2 (v2, we expect v1)"));
  // Only the one message applied reaches the host's listener (the kitchen feed).
  EXPECT_EQ(applied_, std::vector<std::string>{first.message_id});
}

TEST_F(HandlersTest, AReceivedOrderIsStoredOnceUnderItsSendersTerminal) {
  handle(from("T2", order("o1")));
  auto again = order("o1");
  again.status = "paid";
  handle(from("T2", again));
  EXPECT_EQ(text("SELECT terminal_id || '|' || status || '|' || order_number || '|' || table_number || '|' || "
                 "grand_total || '|' || created_at || '|' || updated_at FROM orders WHERE id = 'o1'"),
            "T2|active|ORD-7|4|250.0|2025-03-01 18:45:07|2025-03-01 18:45:07");
  EXPECT_EQ(event_names(), (std::vector<std::string>{"sync:order-created", "sync:order-created"}));

  handle(from("T2", OrderStatusChangedEvent{"o1", "active", "held", std::nullopt}));
  handle(from("T2", OrderStatusChangedEvent{"o1", "held", "active", std::nullopt}));  // backwards too
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 'o1'"), "active");
  handle(from("T2", OrderStatusChangedEvent{"missing", "active", "paid", std::string("x")}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = 'missing'"), 0);
  EXPECT_EQ(event_names().back(), "sync:order-status-changed");
}

TEST_F(HandlersTest, AReceivedOrderStatusIsAppliedOnlyWhenItIsOneAndMovesTheOrderOn) {
  handle(from("T2", order("o1")));
  events_.clear();
  LogCapture log({kHandlersLog});
  struct Case {
    const char* name;
    std::string order_id, new_status;
    std::string stored;  // the order's status afterwards
    std::string warning;  // empty: applied and announced
  } cases[] = {
      {"any text", "o1", "hijacked", "active",
       "warning Ignored status of order o1 from T2: 'hijacked' is not an order status"},
      {"a case that is not the status's", "o1", "Paid", "active",
       "warning Ignored status of order o1 from T2: 'Paid' is not an order status"},
      {"forward", "o1", "paid", "paid", ""},
      {"forward again", "o1", "completed", "completed", ""},
      {"back from completed", "o1", "active", "completed",
       "warning Ignored status of order o1 from T2: 'active' would move it back"},
      {"back to paid", "o1", "paid", "completed",
       "warning Ignored status of order o1 from T2: 'paid' would move it back"},
      {"an order stored nowhere", "ghost", "paid", "<null>",
       "warning Ignored status of order ghost from T2: no such order here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto announced = events_.size();
    handle(from("T2", OrderStatusChangedEvent{c.order_id, "active", c.new_status, std::nullopt}));
    EXPECT_EQ(text("SELECT status FROM orders WHERE id = '" + c.order_id + "'"), c.stored);
    if (c.warning.empty()) {
      EXPECT_EQ(events_.size(), announced + 1);
    } else {
      EXPECT_THAT(log.lines(), Contains(c.warning));
      EXPECT_EQ(events_.size(), announced);  // the screens never see a status this terminal lacks
    }
  }
}

TEST_F(HandlersTest, EventOnlyTypesWriteNothingAndRaiseTheirEvent) {
  std::int64_t before = count("SELECT total_changes()");
  handle(from("T2", OrderUpdatedEvent{"o1", {"items", "totals"}, std::nullopt, std::nullopt, std::nullopt}));
  handle(from("T2", TableStatusChangedEvent{"t-4", "4", "available", "occupied", std::string("o1")}));
  handle(from("T2", PaymentCreatedEvent{"p1", "o1", 250.0, "cash", true}));
  handle(from("T2", PaymentCancelledEvent{"p1", "o1", std::nullopt}));
  handle(from("T2", UserChangedEvent{"u1", "asha", "Asha", "staff", "updated", true, "2025-03-01"}));
  handle(from("T2", CreditChargedEvent{"c1", "o1", 10, 20}));
  EXPECT_EQ(count("SELECT total_changes()"), before);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"sync:order-updated", "sync:table-changed",
                                                     "sync:payment-created", "sync:payment-cancelled",
                                                     "sync:user-changed"}));
  EXPECT_EQ(events_[1], R"(sync:table-changed {"tableId":"t-4","tableNumber":"4","oldStatus":"available",)"
                        R"("newStatus":"occupied","orderId":"o1"})");
}

TEST_F(HandlersTest, ReceivedLocksReplaceWhateverTheTableHadAndUnlocksRemoveAnyHolder) {
  ASSERT_TRUE(locks_->lock_table("t-4", "T3", std::nullopt).success);
  TableLockedEvent locked{"lock-x", "t-4", "4", "T2", std::nullopt, UtcTime{}};
  auto before = UtcTime::now();
  handle(from("T2", locked));
  auto held = locks_->lookup_table_lock("t-4");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->terminal_id, "T2");
  // The primary's own lock: its id and its lease, which lapses here too
  // unless the primary renews it.
  EXPECT_EQ(held->id, "lock-x");
  EXPECT_EQ(held->expires_at, locked.expires_at);
  EXPECT_GE(held->locked_at.instant, before.instant);
  handle(from("T2", TableUnlockedEvent{"lock-x", "t-4", "T2", "done"}));
  EXPECT_FALSE(locks_->lookup_table_lock("t-4"));

  LogCapture log({kHandlersLog});
  FullSyncResponseEvent full;
  full.table_locks = {TableLockedEvent{"a", "t-1", "1", "T2", std::nullopt, UtcTime{}},
                      TableLockedEvent{"b", "t-2", "2", "T3", std::nullopt, UtcTime{}}};
  handle(from("T2", full));
  EXPECT_EQ(locks_->all_table_locks().size(), 2u);
  EXPECT_THAT(log.lines(), Contains("info Received full sync response: 0 orders, 2 table locks - applying to local state"));
  EXPECT_THAT(log.lines(), Contains("info Applied 2 table locks from full sync"));
}

TEST_F(HandlersTest, WithoutAHostOnlyLocksAndLogLinesHappen) {
  MessageHandler bare(locks_, "T1", nullptr);
  LogCapture log({kHandlersLog});
  bare.handle(from("T2", order("o9")));
  bare.handle(from("T2", TableLockedEvent{"l", "t-9", "9", "T2", std::nullopt, UtcTime{}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = 'o9'"), 0);
  EXPECT_THAT(events_, IsEmpty());
  EXPECT_TRUE(locks_->lookup_table_lock("t-9"));
  EXPECT_THAT(log.lines(), Contains("info Order o9 created by T2 - syncing to frontend"));
}

TEST_F(HandlersTest, AKotStatusOnlyMovesForwardAlongTheRanking) {
  handle(from("T2", order("o1")));
  struct Case {
    const char* stored;
    const char* received;
    const char* after;
    const char* stamped;  // the time column the change sets, or ""
  };
  const Case cases[] = {
      {"preparing", "ready", "ready", "ready_at"},      {"ready", "preparing", "ready", ""},
      {"completed", "cancelled", "cancelled", ""},      {"cancelled", "completed", "cancelled", ""},
      {"weird", "acknowledged", "acknowledged", "acknowledged_at"}, {"pending", "weird", "pending", ""},
      {"ready", "ready", "ready", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " -> " + c.received);
    std::string id = "k" + std::to_string(++n);
    handle(from("T2", KotCreatedEvent{kot(id, "o1", c.stored), "o1", std::nullopt}));
    handle(from("T2", status_change(id, c.stored, c.received)));
    EXPECT_EQ(text("SELECT status FROM kots WHERE id = '" + id + "'"), c.after);
    for (const char* column : {"acknowledged_at", "preparing_at", "ready_at", "served_at", "completed_at"}) {
      bool set = text("SELECT " + std::string(column) + " FROM kots WHERE id = '" + id + "'") != "<null>";
      EXPECT_EQ(set, std::string_view(column) == c.stamped) << column;
    }
    EXPECT_EQ(events_.back(), "kot:status_changed {\"kotId\":\"" + id + "\",\"orderId\":\"o1\",\"kotNumber\":"
                              "\"K-T2-001\",\"oldStatus\":\"" + c.stored + "\",\"newStatus\":\"" + c.received +
                              "\",\"station\":\"kitchen\"}");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots"), n);  // no skeletons beside refused changes
}

TEST_F(HandlersTest, AStatusBeforeItsTicketMakesASkeletonOnlyWhenTheOrderIsStored) {
  handle(from("T2", order("o1")));
  LogCapture log({kHandlersLog});
  handle(from("T2", status_change("early", "pending", "ready")));
  EXPECT_EQ(text("SELECT status || '|' || order_id || '|' || kot_number || '|' || station || '|' || "
                 "(created_at = ready_at) FROM kots WHERE id = 'early'"),
            "ready|o1|K-T2-001|kitchen|1");
  EXPECT_THAT(log.lines(), Contains("info M-2: Inserted skeleton KOT early with status ready (out-of-order message)"));
  // The ticket that follows fills the rest and keeps the skeleton's status.
  handle(from("T2", KotCreatedEvent{kot("early", "o1", "pending"), "o1", std::nullopt}));
  EXPECT_EQ(text("SELECT status || '|' || terminal_id || '|' || priority FROM kots WHERE id = 'early'"), "ready|T2|normal");

  auto orphan = status_change("orphan", "pending", "ready");
  orphan.order_id = "no-such-order";
  handle(from("T2", orphan));
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots WHERE id = 'orphan'"), 0);
  EXPECT_EQ(event_names().back(), "kot:status_changed");
}

TEST_F(HandlersTest, ARepeatedTicketIsMergedAndForeignKeysAreBackOnAfterIt) {
  auto ticket = kot("k1", "not-here", "pending");  // its order is not stored on this terminal
  ticket.printed = true;
  ticket.printed_at = "2025-03-01T18:47:00+05:30";
  ticket.items.push_back(ticket.items[0]);
  ticket.items[1].id = "k1-l2";
  ticket.items[1].order_item_id = "oi-2";
  ticket.items[1].allergens = std::vector<std::string>{};
  models::KotItem plain = ticket.items[0];
  plain.id = "k1-l3";
  plain.order_item_id = "oi-3";
  plain.allergens = std::nullopt;
  ticket.items.push_back(plain);
  handle(from("T2", KotCreatedEvent{ticket, "not-here", std::string("4")}));
  EXPECT_EQ(text("SELECT group_concat(IFNULL(allergens, 'null'), ' ') FROM (SELECT allergens FROM kot_items "
                 "WHERE kot_id = 'k1' ORDER BY id)"),
            R"(["nuts","dairy"] [] null)");
  EXPECT_EQ(count("PRAGMA foreign_keys"), 1);

  auto again = ticket;
  again.status = "ready";
  again.station = "bar";
  again.printed = false;
  again.printed_at = std::nullopt;
  again.priority = "high";
  again.items[0].item_name = "Changed";
  handle(from("T2", KotCreatedEvent{again, "not-here", std::nullopt}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kot_items"), 3);
  EXPECT_EQ(text("SELECT status || '|' || station || '|' || printed || '|' || printed_at || '|' || priority "
                 "FROM kots WHERE id = 'k1'"),
            "pending|kitchen|0|2025-03-01T18:47:00+05:30|high");
  EXPECT_EQ(text("SELECT item_name FROM kot_items WHERE id = 'k1-l1'"), "Paneer Tikka");
  EXPECT_EQ(count("PRAGMA foreign_keys"), 1);
  EXPECT_THAT(events_.back(), ::testing::StartsWith("kot:created {\"kot\":{\"id\":\"k1\""));
  EXPECT_THAT(events_.back(), ::testing::EndsWith(",\"orderId\":\"not-here\",\"tableNumber\":null}"));
}

TEST_F(HandlersTest, PrintMarksAndStockDeductionAreSetOnceAndLineStatusesMoveFreely) {
  handle(from("T2", order("o1")));
  handle(from("T2", KotCreatedEvent{kot("k1", "o1", "pending"), "o1", std::nullopt}));
  LogCapture log({kHandlersLog});
  handle(from("T2", KotPrintedEvent{"k1", "o1", "2025-03-01T18:50:00+05:30"}));
  handle(from("T2", KotPrintedEvent{"k1", "o1", "2025-03-01T19:00:00+05:30"}));
  EXPECT_EQ(text("SELECT printed || '|' || printed_at FROM kots WHERE id = 'k1'"), "1|2025-03-01T18:50:00+05:30");
  EXPECT_THAT(log.lines(), Contains("debug Updated local KOT k1 print status from sync"));
  EXPECT_THAT(log.lines(), Contains("debug KOT k1 already marked as printed locally"));
  auto names = event_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "kot:printed"), 2);

  auto first = status_change("k1", "pending", "ready");
  first.stock_deducted_at = "2025-03-01T18:55:00+05:30";
  handle(from("T2", first));
  auto later = status_change("k1", "ready", "served");
  later.stock_deducted_at = "2025-03-01T19:10:00+05:30";
  handle(from("T2", later));
  EXPECT_EQ(text("SELECT stock_deducted_at FROM kots WHERE id = 'k1'"), "2025-03-01T18:55:00+05:30");

  handle(from("T2", KotItemStatusChangedEvent{"k1", "k1-l1", "o1", "pending", "ready", "kitchen"}));
  handle(from("T2", KotItemStatusChangedEvent{"k1", "k1-l1", "o1", "ready", "preparing", "kitchen"}));
  EXPECT_EQ(text("SELECT status FROM kot_items WHERE id = 'k1-l1'"), "preparing");
  EXPECT_EQ(events_.back(), R"(kot:item_status_changed {"kotId":"k1","itemId":"k1-l1","oldStatus":"ready",)"
                            R"("newStatus":"preparing","allItemsComplete":false})");
  handle(from("T2", KotPriorityChangedEvent{"k1", "o1", "normal", "urgent", "kitchen"}));
  EXPECT_EQ(text("SELECT priority FROM kots WHERE id = 'k1'"), "urgent");
}

}  // namespace
}  // namespace tavolyn::sync
