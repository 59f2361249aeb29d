#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "capture_testing.hpp"
#include "sync/change_capture.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/full_sync/import.hpp"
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

// An announcement of a change only tells the screens: the rows it speaks of
// come as the sender's change log entries, in their turn.
TEST_F(HandlersTest, AnnouncementsWriteNothingAndRaiseTheirEvent) {
  std::int64_t before = count("SELECT total_changes()");
  handle(from("T2", order("o1")));
  handle(from("T2", OrderStatusChangedEvent{"o1", "active", "paid", std::nullopt}));
  handle(from("T2", OrderUpdatedEvent{"o1", {"items", "totals"}, std::nullopt, std::nullopt, std::nullopt}));
  handle(from("T2", TableStatusChangedEvent{"t-4", "4", "available", "occupied", std::string("o1")}));
  handle(from("T2", PaymentCreatedEvent{"p1", "o1", 250.0, "cash", true}));
  handle(from("T2", PaymentCancelledEvent{"p1", "o1", std::nullopt}));
  handle(from("T2", UserChangedEvent{"u1", "asha", "Asha", "staff", "updated", true, "2025-03-01"}));
  handle(from("T2", CreditChargedEvent{"c1", "o1", 10, 20}));
  handle(from("T2", KotCreatedEvent{kot("k1", "o1", "pending"), "o1", std::nullopt}));
  handle(from("T2", status_change("k1", "pending", "ready")));
  handle(from("T2", KotPrintedEvent{"k1", "o1", "2025-03-01T18:50:00+05:30"}));
  handle(from("T2", KotPriorityChangedEvent{"k1", "o1", "normal", "urgent", "kitchen"}));
  handle(from("T2", KotItemStatusChangedEvent{"k1", "k1-l1", "o1", "pending", "ready", "kitchen"}));
  EXPECT_EQ(count("SELECT total_changes()"), before);
  EXPECT_EQ(event_names(),
            (std::vector<std::string>{"sync:order-created", "sync:order-status-changed", "sync:order-updated",
                                      "sync:table-changed", "sync:payment-created", "sync:payment-cancelled",
                                      "sync:user-changed", "kot:created", "kot:status_changed", "kot:printed",
                                      "kot:priority_changed", "kot:item_status_changed"}));
  EXPECT_EQ(events_[3], R"(sync:table-changed {"tableId":"t-4","tableNumber":"4","oldStatus":"available",)"
                        R"("newStatus":"occupied","orderId":"o1"})");
}

TEST_F(HandlersTest, ReceivedLocksReplaceWhateverTheTableHadAndUnlocksRemoveAnyHolder) {
  ASSERT_TRUE(locks_->lock_table("t-4", "T3", std::nullopt).success);
  TableLockedEvent locked{"lock-x", "t-4", "4", "T2", std::nullopt, UtcTime{}, std::nullopt};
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
  full.table_locks = {TableLockedEvent{"a", "t-1", "1", "T2", std::nullopt, UtcTime{}, std::nullopt},
                      TableLockedEvent{"b", "t-2", "2", "T3", std::nullopt, UtcTime{}, std::nullopt}};
  handle(from("T2", full));
  EXPECT_EQ(locks_->all_table_locks().size(), 2u);
  EXPECT_THAT(log.lines(), Contains("info Received full sync response: 0 orders, 2 table locks - applying to local state"));
  EXPECT_THAT(log.lines(), Contains("info Applied 2 table locks from full sync"));
}

TEST_F(HandlersTest, WithoutAHostOnlyLocksAndLogLinesHappen) {
  MessageHandler bare(locks_, "T1", nullptr);
  LogCapture log({kHandlersLog});
  bare.handle(from("T2", order("o9")));
  bare.handle(from("T2", TableLockedEvent{"l", "t-9", "9", "T2", std::nullopt, UtcTime{}, std::nullopt}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = 'o9'"), 0);
  EXPECT_THAT(events_, IsEmpty());
  EXPECT_TRUE(locks_->lookup_table_lock("t-9"));
  EXPECT_THAT(log.lines(), Contains("info Order o9 created by T2 - syncing to frontend"));
}

// A terminal whose commits are logged: each committed transaction of
// `write` becomes its entries, collected in `entries` as they would go out.
struct Sender {
  explicit Sender(const std::string& id = "T2")
      : db(tavolyn::testing::open_fresh_database()), log(std::make_shared<SyncLog>(db->db)) {
    (void)db->db->run([&](db::LockedConnection& c) -> Status {
      auto w = c->execute(
          "INSERT INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, ?1, ?2, 'client') "
          "ON CONFLICT(id) DO UPDATE SET terminal_id = excluded.terminal_id, role = excluded.role",
          id, "Till " + id);
      if (!w) return err(w.error().text());
      return {};
    });
    auto captured = capture_changes(*db->db, log, [this](std::vector<SyncMessage> sealed) {
      for (auto& m : sealed) entries.push_back(std::move(m));
    });
    if (!captured) throw std::runtime_error(captured.error());
  }
  // The entries of one transaction of `sql`.
  std::vector<SyncMessage> write(const std::string& sql) { return testing::commit_logged(*db->db, sql, entries); }
  std::unique_ptr<tavolyn::testing::TestDatabase> db;
  std::shared_ptr<SyncLog> log;
  std::vector<SyncMessage> entries;
};

constexpr const char* kOrderRow =
    "INSERT INTO orders (id, order_number, order_type, status, business_date, terminal_id, created_at, updated_at) "
    "VALUES ('o1', 'T2-001', 'takeaway', 'active', '2025-03-01', 'T2', '2025-03-01T18:45:07+05:30', "
    "'2025-03-01T18:45:07+05:30');"
    "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price) "
    "SELECT 'oi1', 'o1', id, name, 2, 100, 5, 200 FROM menu_items ORDER BY id LIMIT 1;";
constexpr const char* kKotRow =
    "INSERT INTO kots (id, order_id, kot_number, station, status, priority, terminal_id, created_at) "
    "VALUES ('k1', 'o1', 'K-T2-001', 'kitchen', 'pending', 'normal', 'T2', '2025-03-01 18:46:00');"
    "INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, status, created_at) "
    "VALUES ('k1-l1', 'k1', 'oi1', 'Paneer Tikka', 2, 'pending', '2025-03-01 18:46:00');";

// An entry is applied together with what its caller writes beside it (the
// cursor's move), or neither is: one whose order has not arrived waits,
// writing nothing; one that cannot be read is refused.
TEST_F(HandlersTest, AnEntryAppliesWithItsCursorOrNotAtAllAndATicketNeverArrivesWithoutItsOrder) {
  Sender t2;
  auto order_entries = t2.write(kOrderRow);
  auto kot_entries = t2.write(kKotRow);
  ASSERT_EQ(order_entries.size(), 1u);
  ASSERT_EQ(kot_entries.size(), 1u);
  EXPECT_EQ(order_entries[0].seq, std::optional<std::uint64_t>(1));
  EXPECT_EQ(kot_entries[0].seq, std::optional<std::uint64_t>(2));
  int cursor_moves = 0;
  auto move_cursor = [&](db::Connection& c) -> db::DbResult<void> {
    ++cursor_moves;
    TRY(c.execute("INSERT INTO change_cursors (origin, seq) VALUES ('T2', ?1) ON CONFLICT(origin) DO UPDATE "
                  "SET seq = excluded.seq",
                  static_cast<std::int64_t>(*kot_entries[0].seq)));
    return {};
  };

  // The ticket before its order: it waits, and nothing of it is stored.
  EntryOutcome early = handler_.apply_entry(kot_entries[0], move_cursor);
  EXPECT_EQ(early.kind, EntryOutcome::Kind::Retry) << early.reason;
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kot_items"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM change_cursors WHERE origin = 'T2'"), 0);

  EXPECT_EQ(handler_.apply_entry(order_entries[0], {}).kind, EntryOutcome::Kind::Applied);
  EntryOutcome later = handler_.apply_entry(kot_entries[0], move_cursor);
  EXPECT_EQ(later.kind, EntryOutcome::Kind::Applied) << later.reason;
  EXPECT_EQ(text("SELECT status || '|' || order_id FROM kots WHERE id = 'k1'"), "pending|o1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM kot_items WHERE kot_id = 'k1'"), 1);
  EXPECT_EQ(count("SELECT seq FROM change_cursors WHERE origin = 'T2'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);

  auto unreadable = from("T2", RecordsChangedEvent{{"shifts/s1"}, "{not a bundle"});
  unreadable.seq = 3;
  EntryOutcome refused = handler_.apply_entry(unreadable, move_cursor);
  EXPECT_EQ(refused.kind, EntryOutcome::Kind::Refused);
  EXPECT_THAT(refused.reason, ::testing::StartsWith("Failed to read the rows: "));
  EXPECT_EQ(cursor_moves, 1);  // only the one applied moved it: neither the early nor the refused
}

// A backlog goes to the database in one transaction, each entry with its
// own cursor move: those before one that cannot apply yet stand, with their
// cursor and their events; it and those after it leave nothing, and are
// tried again on their own.
TEST_F(HandlersTest, EntriesAppliedTogetherStopAtTheFirstThatCannotApplyAndKeepTheOnesBeforeIt) {
  Sender t2;
  auto order_one = t2.write(kOrderRow);
  auto order_two = t2.write(
      "INSERT INTO orders (id, order_number, order_type, status, business_date, terminal_id, created_at, updated_at) "
      "VALUES ('o2', 'T2-002', 'takeaway', 'active', '2025-03-01', 'T2', '2025-03-01T18:47:07+05:30', "
      "'2025-03-01T18:47:07+05:30')");
  auto ticket = t2.write(kKotRow);
  std::vector<SyncMessage> batch = {order_two[0], ticket[0], order_one[0]};  // the ticket's order comes last
  std::vector<std::size_t> told;
  auto move_cursor = [&](db::Connection& c, std::size_t i) -> db::DbResult<void> {
    told.push_back(i);
    TRY(c.execute("INSERT INTO change_cursors (origin, seq) VALUES ('T2', ?1) ON CONFLICT(origin) DO UPDATE "
                  "SET seq = excluded.seq",
                  static_cast<std::int64_t>(*batch[i].seq)));
    return {};
  };
  // A transaction also ends once it has held the database long enough, and
  // a loaded machine reaches that within one entry: the rest then go in a
  // transaction of their own, as the log follower hands them on.
  auto apply_batch = [&] {
    std::vector<EntryOutcome> all;
    for (std::size_t from = 0; from < batch.size();) {
      auto part = handler_.apply_entries(std::span(batch).subspan(from), [&](db::Connection& c, std::size_t i) {
        return move_cursor(c, from + i);
      });
      const bool stopped = part.empty() || part.back().kind != EntryOutcome::Kind::Applied;
      from += part.size();
      all.insert(all.end(), part.begin(), part.end());
      if (stopped) break;
    }
    return all;
  };
  events_.clear();
  auto outcomes = apply_batch();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].kind, EntryOutcome::Kind::Applied) << outcomes[0].reason;
  EXPECT_EQ(outcomes[1].kind, EntryOutcome::Kind::Retry) << outcomes[1].reason;
  EXPECT_THAT(told, ElementsAre(0u));
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = 'o2'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = 'o1'"), 0);
  EXPECT_EQ(count("SELECT seq FROM change_cursors WHERE origin = 'T2'"), static_cast<std::int64_t>(*order_two[0].seq));
  EXPECT_THAT(event_names(), ElementsAre("sync:order-updated"));

  // Its owner in, the rest go together.
  told.clear();
  batch = {order_one[0], ticket[0]};
  outcomes = apply_batch();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[1].kind, EntryOutcome::Kind::Applied) << outcomes[1].reason;
  EXPECT_THAT(told, ElementsAre(0u, 1u));
  EXPECT_EQ(count("SELECT COUNT(*) FROM kot_items WHERE kot_id = 'k1'"), 1);
  EXPECT_EQ(count("SELECT seq FROM change_cursors WHERE origin = 'T2'"), static_cast<std::int64_t>(*ticket[0].seq));
  EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
}

// What a change of a ticket writes reaches the other terminals with it: its
// status only forward, its first print and stock deduction once, its
// priority, and its lines' statuses as the kitchen moves them.
TEST_F(HandlersTest, ATicketsChangesArriveWithTheirRulesKept) {
  Sender t2;
  std::vector<SyncMessage> all = t2.write(kOrderRow);
  auto more = t2.write(kKotRow);
  all.insert(all.end(), more.begin(), more.end());
  struct Step {
    const char* sql;        // one change on the sender
    const char* expected;   // status|printed_at|stock_deducted_at|priority|line status here afterwards
  } steps[] = {
      {"UPDATE kots SET status = 'ready', ready_at = '2025-03-01 18:50:00', "
       "stock_deducted_at = '2025-03-01 18:50:01' WHERE id = 'k1'",
       "ready|<none>|2025-03-01 18:50:01|normal|pending"},
      {"UPDATE kots SET printed = 1, printed_at = '2025-03-01 18:51:00' WHERE id = 'k1'",
       "ready|2025-03-01 18:51:00|2025-03-01 18:50:01|normal|pending"},
      // A second print and a later deduction stamp change nothing here.
      {"UPDATE kots SET printed_at = '2025-03-01 19:00:00', stock_deducted_at = '2025-03-01 19:00:01' "
       "WHERE id = 'k1'",
       "ready|2025-03-01 18:51:00|2025-03-01 18:50:01|normal|pending"},
      {"UPDATE kots SET priority = 'urgent' WHERE id = 'k1'",
       "ready|2025-03-01 18:51:00|2025-03-01 18:50:01|urgent|pending"},
      // Never back: a status behind the one held stays where it is.
      {"UPDATE kots SET status = 'preparing' WHERE id = 'k1'",
       "ready|2025-03-01 18:51:00|2025-03-01 18:50:01|urgent|pending"},
      {"UPDATE kot_items SET status = 'ready' WHERE id = 'k1-l1'",
       "ready|2025-03-01 18:51:00|2025-03-01 18:50:01|urgent|ready"},
      {"UPDATE kot_items SET status = 'preparing' WHERE id = 'k1-l1'",
       "ready|2025-03-01 18:51:00|2025-03-01 18:50:01|urgent|preparing"},
  };
  for (const auto& entry : all) ASSERT_EQ(handler_.apply_entry(entry, {}).kind, EntryOutcome::Kind::Applied);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.sql);
    auto entries = t2.write(step.sql);
    ASSERT_EQ(entries.size(), 1u);
    // The change's own rows only, never the whole order again.
    const auto& rows = std::get<OrderRecordsEvent>(entries[0].payload);
    EXPECT_TRUE(rows.orders.empty());
    EXPECT_EQ(rows.kots.size() + rows.kot_items.size(), 1u);
    EntryOutcome applied = handler_.apply_entry(entries[0], {});
    ASSERT_EQ(applied.kind, EntryOutcome::Kind::Applied) << applied.reason;
    EXPECT_EQ(text("SELECT k.status || '|' || IFNULL(k.printed_at, '<none>') || '|' || "
                   "IFNULL(k.stock_deducted_at, '<none>') || '|' || k.priority || '|' || i.status "
                   "FROM kots k JOIN kot_items i ON i.kot_id = k.id WHERE k.id = 'k1'"),
              step.expected);
  }
}

// A client hears each origin's changes after another's, and a catch-up's
// copy is newer than the changes that follow it: the sending of a ticket
// can reach a till after what another till's kitchen did to it since. Its
// lines then keep the kitchen's marks, which the sending never saw.
TEST_F(HandlersTest, ATicketHeardAfterTheKitchensMarksOfItLeavesThem) {
  struct Case {
    const char* name;
    std::vector<const char*> kitchen;  // each one change on the kitchen's till, once it held the ticket
    bool by_catch_up;                  // those reach here in a copy of the whole order, not as its entries
    const char* expected;              // ticket status|line status here once the ticket's sending came too
  } cases[] = {
      {"started, its line ticked",
       {"UPDATE kots SET status = 'preparing', preparing_at = '2025-03-01 18:47:00' WHERE id = 'k1'",
        "UPDATE kot_items SET status = 'completed' WHERE id = 'k1-l1'"},
       false,
       "preparing|completed"},
      {"started, its last line ticked, which made it ready",
       {"UPDATE kots SET status = 'preparing', preparing_at = '2025-03-01 18:47:00' WHERE id = 'k1'",
        "UPDATE kot_items SET status = 'completed' WHERE id = 'k1-l1';"
        "UPDATE kots SET status = 'ready', ready_at = '2025-03-01 18:48:00' WHERE id = 'k1'"},
       false,
       "ready|completed"},
      {"started, its line ticked, brought by a catch-up",
       {"UPDATE kots SET status = 'preparing', preparing_at = '2025-03-01 18:47:00' WHERE id = 'k1'",
        "UPDATE kot_items SET status = 'completed' WHERE id = 'k1-l1'"},
       true,
       "preparing|completed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto here = tavolyn::testing::open_fresh_database();
    HandlerHost host;
    host.db = here->db;
    MessageHandler handler(locks_, "T3", &host);
    auto apply = [&](const SyncMessage& entry) {
      EntryOutcome applied = handler.apply_entry(entry, {});
      ASSERT_EQ(applied.kind, EntryOutcome::Kind::Applied) << applied.reason;
    };
    Sender till("T2");
    auto order_entries = till.write(kOrderRow);
    auto sent = till.write(kKotRow);
    ASSERT_EQ(sent.size(), 1u);
    Sender kitchen("T1");
    (void)kitchen.write(std::string(kOrderRow) + kKotRow);
    std::vector<SyncMessage> marks;
    for (const char* sql : c.kitchen) {
      auto more = kitchen.write(sql);
      marks.insert(marks.end(), more.begin(), more.end());
    }
    if (c.by_catch_up) {
      auto copy = kitchen.db->db->run(
          [](db::LockedConnection& k) { return full_sync::export_order_records(*k, "T1", "o1"); });
      ASSERT_TRUE(copy.ok()) << copy.error();
      auto caught_up = here->db->run([&](db::LockedConnection& conn) -> Status {
        auto tx = conn->immediate_transaction();
        if (!tx) return err(tx.error().text());
        if (auto imported = full_sync::import_bundle_in_transaction(*conn, *copy, full_sync::Carried::whole_copy);
            !imported) {
          return err(imported.error());
        }
        if (auto done = tx->commit(); !done) return err(done.error().text());
        return {};
      });
      ASSERT_TRUE(caught_up.ok()) << caught_up.error();
      apply(order_entries[0]);
    } else {
      apply(order_entries[0]);
      for (const auto& entry : marks) apply(entry);
    }
    apply(sent[0]);
    auto held = here->db->run([](db::LockedConnection& conn) -> Result<std::string> {
      auto got = conn->query_one<std::string>(
          "SELECT k.status || '|' || i.status FROM kots k JOIN kot_items i ON i.kot_id = k.id WHERE k.id = 'k1'");
      if (!got) return err(got.error().text());
      return *got;
    });
    EXPECT_EQ(held.value_or("<none>"), c.expected);
  }
}

}  // namespace
}  // namespace tavolyn::sync
