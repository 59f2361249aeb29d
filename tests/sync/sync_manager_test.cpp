#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <variant>

#include "queue_testing.hpp"
#include "sync/manager_slot.hpp"
#include "sync/messages/broadcast.hpp"
#include "sync/sync_log.hpp"
#include "sync/sync_manager.hpp"
#include "sync_testing.hpp"
#include "testing/counting_vfs.hpp"
#include "testing/db_fixture.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::sync {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::FakeClient;
using testing::FakeServer;
using testing::LogCapture;
using testing::queue_rows;
using testing::Gate;
using tavolyn::testing::eventually;

constexpr const char* kSyncLog = "tavolyn_lib::sync";

db::TerminalConfig config(std::string id, db::TerminalRole role) {
  db::TerminalConfig c;
  c.terminal_id = std::move(id);
  c.terminal_name = "Till 2";
  c.role = role;
  return c;
}

SyncPayload order_updated() { return OrderUpdatedEvent{"o1", {"items", "totals"}, {}, {}, {}}; }
SyncPayload table_seated(std::string table = "tbl-1") {
  return TableStatusChangedEvent{std::move(table), "T1", "available", "occupied", std::string("o1")};
}
SyncPayload table_freed() { return TableStatusChangedEvent{"tbl-2", "T2", "occupied", "available", std::nullopt}; }
SyncPayload heartbeat() { return HeartbeatEvent{"T2", db::TerminalRole::Primary, 0, 0, 0}; }

class SyncManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto q = new_offline_queue(dir_ / "queue.db");
    ASSERT_TRUE(q.ok()) << q.error();
    queue_ = *q;
    manager_ = std::make_shared<SyncManager>(config("T2", db::TerminalRole::Client), queue_);
  }
  // The queue file's rows once the writer has stored what was handed to it.
  std::vector<testing::QueueRow> rows() {
    queue_->flush();
    return queue_rows(dir_ / "queue.db");
  }

  tavolyn::testing::TempDir dir_;
  std::shared_ptr<OfflineQueue> queue_;
  std::shared_ptr<SyncManager> manager_;
};

TEST_F(SyncManagerTest, ThePrimaryHandsEveryTypeToItsServerAndQueuesNothing) {
  auto server = std::make_shared<FakeServer>();
  manager_->set_sync_server(server);
  auto client = std::make_shared<FakeClient>();
  manager_->set_sync_client(client);  // not consulted while a server runs
  LogCapture log({kSyncLog});
  manager_->send_sync_message(order_updated());
  manager_->send_sync_message(heartbeat());
  ASSERT_EQ(server->broadcast.size(), 2u);
  EXPECT_EQ(server->broadcast[0].terminal_id, "T2");
  EXPECT_EQ(server->broadcast[0].version, 1u);
  EXPECT_EQ(message_type_name(server->broadcast[1]), "heartbeat");
  EXPECT_TRUE(client->attempts().empty());
  EXPECT_THAT(rows(), IsEmpty());
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(SyncManagerTest, AConnectedClientCarriesTheMessage) {
  auto client = std::make_shared<FakeClient>();
  manager_->set_sync_client(client);
  manager_->send_sync_message(order_updated());
  manager_->send_sync_message(heartbeat());
  ASSERT_EQ(client->accepted().size(), 2u);
  EXPECT_EQ(client->accepted()[0].terminal_id, "T2");
  EXPECT_THAT(rows(), IsEmpty());
}

TEST_F(SyncManagerTest, ARefusedClientSendQueuesATablesStatusUnderTheSameIdAndDropsTheRest) {
  auto client = std::make_shared<FakeClient>();
  client->answer = testing::channel_closed;
  manager_->set_sync_client(client);
  LogCapture log({kSyncLog});
  manager_->send_sync_message(table_seated());
  manager_->send_sync_message(PaymentCreatedEvent{"p1", "o1", 10, "cash", false});
  manager_->send_sync_message(heartbeat());
  EXPECT_THAT(log.lines(), ElementsAre("warning Client send failed: Failed to send message: channel closed",
                                       "warning Client send failed: Failed to send message: channel closed",
                                       "warning Client send failed: Failed to send message: channel closed"));
  auto attempts = client->attempts();
  ASSERT_EQ(attempts.size(), 3u);
  auto queued = rows();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].message_id, attempts[0].message_id);
  EXPECT_EQ(queued[0].payload, serialize_sync_message(attempts[0]));
}

TEST_F(SyncManagerTest, WithoutALiveLinkATablesStatusIsQueuedAndTheRestDropped) {
  struct Case {
    const char* name;
    bool with_client;
    const char* queue_line;
  } cases[] = {
      {"client not connected", true, "debug Client disconnected, queueing table_status_changed message"},
      {"no transport", false, "debug No sync transport available, queueing table_status_changed message"},
  };
  for (const auto& c : cases) {
    tavolyn::testing::TempDir dir;
    auto queue = new_offline_queue(dir / "queue.db");
    ASSERT_TRUE(queue.ok());
    SyncManager manager(config("T2", db::TerminalRole::Client), *queue);
    auto client = std::make_shared<FakeClient>();
    client->connected = false;
    if (c.with_client) manager.set_sync_client(client);
    LogCapture log({kSyncLog});
    manager.send_sync_message(table_seated());
    for (SyncPayload control : {order_updated(), heartbeat(), SyncPayload(LockRequestEvent{"r", "t", "T2"}),
                                SyncPayload(ClientConnectEvent{"T2", "Bar", db::TerminalRole::Client, {}})}) {
      manager.send_sync_message(std::move(control));
    }
    EXPECT_THAT(log.lines(), ElementsAre(c.queue_line)) << c.name;
    (*queue)->flush();
    auto queued = queue_rows(dir / "queue.db");
    ASSERT_EQ(queued.size(), 1u) << c.name;
    auto envelope = deserialize_sync_message(queued[0].payload);
    ASSERT_TRUE(envelope.ok());
    EXPECT_EQ(envelope->message_id, queued[0].message_id);
    EXPECT_EQ(message_type_name(*envelope), "table_status_changed");
    EXPECT_TRUE(client->attempts().empty()) << c.name;
  }
}

// One change's messages wait together: the tables' statuses of the send go
// into the queue in order and in one transaction; what its entry carries and
// its control message are dropped.
TEST_F(SyncManagerTest, TheMessagesOfOneChangeAreQueuedTogether) {
  auto& files = tavolyn::testing::CountingVfs::install();
  tavolyn::testing::TempDir dir;
  auto queue = new_offline_queue(dir / "queue.db");
  ASSERT_TRUE(queue.ok());
  SyncManager manager(config("T2", db::TerminalRole::Client), *queue);
  files.reset();
  std::vector<SyncPayload> change = {table_seated("tbl-1"), order_updated(), heartbeat(),
                                     OrderItemAddedEvent{"o1", "m-dal", "Dal", 1, 250.0}, table_seated("tbl-2")};
  manager.send_sync_messages(std::move(change));
  (*queue)->flush();
  EXPECT_EQ(files.counts(dir / "queue.db").commits, 1u);
  std::vector<std::string> types;
  for (const auto& row : queue_rows(dir / "queue.db")) {
    types.emplace_back(message_type_name(*deserialize_sync_message(row.payload)));
  }
  EXPECT_THAT(types, ElementsAre("table_status_changed", "table_status_changed"));
}

TEST_F(SyncManagerTest, EverySendIsANewMessage) {
  manager_->send_sync_message(table_seated());
  manager_->send_sync_message(table_seated());
  auto queued = rows();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_NE(queued[0].message_id, queued[1].message_id);
}

// Of every type a terminal may send while apart, the queue keeps a table's
// status alone: the rows of every other change travel in its change log
// entry, which the terminals ask each other for by number.
template <std::size_t... I>
std::vector<SyncPayload> one_of_each(std::index_sequence<I...>) {
  return {SyncPayload(std::in_place_index<I>)...};
}
TEST_F(SyncManagerTest, NothingTheChangeLogCarriesIsQueued) {
  for (SyncPayload& payload : one_of_each(std::make_index_sequence<kSyncTypeCount>{})) {
    manager_->send_sync_message(std::move(payload));
  }
  std::vector<std::string> types;
  for (const auto& row : rows()) types.emplace_back(message_type_name(*deserialize_sync_message(row.payload)));
  EXPECT_THAT(types, ElementsAre("table_status_changed"));
}

// A sale made while apart waits in the change log: the status counts it
// with the queue's rows among what waits for the primary, until an entry
// goes out again.
TEST_F(SyncManagerTest, OwnEntriesThatFoundNoLinkCountAsQueuedUntilOneGoesOut) {
  auto entry = [](std::uint64_t seq) {
    SyncMessage m = new_sync_message("T2", OrderRecordsEvent{});
    m.seq = seq;
    return m;
  };
  // Apart, the commit hands its entries to the slot, which wakes no sender.
  SyncManagerSlot slot;
  slot.fill(manager_);
  const auto logged = slot.logged_sink();
  manager_->send_sync_message(table_seated());
  logged({entry(1), entry(2)});
  logged({entry(3)});
  EXPECT_EQ(manager_->sync_state().queued_messages, 4u);

  auto client = std::make_shared<FakeClient>();
  manager_->set_sync_client(client);
  manager_->send_logged({entry(4)});
  EXPECT_EQ(manager_->sync_state().queued_messages, 1u);  // the table's status, replayed after the catch-up
  EXPECT_EQ(client->accepted().size(), 1u);
}

// A till alone, its sync server not started (its port held by another
// program): nothing is queued for a terminal that may never come, and the
// status shows nothing waiting, however much it sells.
TEST_F(SyncManagerTest, APrimaryWithoutItsServerKeepsNothingAndShowsNothingQueued) {
  tavolyn::testing::TempDir dir;
  auto queue = new_offline_queue(dir / "queue.db");
  ASSERT_TRUE(queue.ok());
  auto primary = std::make_shared<SyncManager>(config("T1", db::TerminalRole::Primary), *queue);
  SyncManagerSlot slot;
  slot.fill(primary);
  const auto logged = slot.logged_sink();
  for (std::uint64_t seq = 1; seq <= 217; ++seq) {
    primary->send_sync_message(table_seated());
    SyncMessage m = new_sync_message("T1", OrderRecordsEvent{});
    m.seq = seq;
    logged({m});
  }
  slot.wait_for_sent_records(std::chrono::seconds(10));
  (*queue)->flush();
  EXPECT_TRUE(queue_rows(dir / "queue.db").empty());
  EXPECT_EQ(primary->sync_state().queued_messages, 0u);
  EXPECT_EQ(primary->sync_state().status, ConnectionState::Disconnected);
}

TEST_F(SyncManagerTest, AQueueThatCannotBeWrittenStillLetsTheSendComplete) {
  testing::exec_on(dir_ / "queue.db", "DROP TABLE offline_queue");
  LogCapture log({kSyncLog, "tavolyn_lib::sync::queue"});
  manager_->send_sync_message(table_seated());
  queue_->flush();
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[1], ::testing::MatchesRegex("warning Failed to enqueue message [0-9a-f-]{36}: no such table: "
                                                "offline_queue"));
}

TEST_F(SyncManagerTest, StatusRecordInItsJsonForm) {
  db::TerminalConfig c = db::placeholder_terminal_config();
  auto stamp = std::chrono::sys_days(std::chrono::year(2025) / 3 / 1) + std::chrono::hours(13) +
               std::chrono::milliseconds(250);
  c.created_at = stamp;
  c.updated_at = std::nullopt;
  SyncManager manager(c, queue_);
  manager.send_sync_message(table_seated());
  manager.send_sync_message(table_seated());
  EXPECT_EQ(json::to_json(manager.sync_state()),
            R"({"status":"disconnected","config":{"terminalId":"UNCONFIGURED","terminalName":"Main Terminal",)"
            R"("role":"client","primaryAddress":null,"backupAddress":null,"websocketPort":8765,"restPort":8766,)"
            R"("createdAt":"2025-03-01T13:00:00.250Z","updatedAt":null},"connectedClients":0,"queuedMessages":2,)"
            R"("lastSyncAt":null,"error":null,"changesBehind":0,"refusedChanges":[],"olderReleases":[]})");
  manager.set_changes_behind(4);
  EXPECT_EQ(manager.sync_state().changes_behind, 4u);

  auto server = std::make_shared<FakeServer>();
  server->clients = 3;
  manager.set_sync_server(server);
  manager.set_connection_state(ConnectionState::Connected);
  SyncState s = manager.sync_state();
  EXPECT_EQ(s.connected_clients, 3u);
  EXPECT_EQ(json::to_value(s).find("status")->as_string(), "connected");
}

TEST_F(SyncManagerTest, ANewIdentityShowsEverywhereAndOnLaterMessages) {
  db::TerminalConfig moved = config("T7", db::TerminalRole::Backup);
  moved.primary_address = "10.0.0.1:8765";
  manager_->update_sync_config(moved);
  EXPECT_EQ(manager_->current_terminal_id(), "T7");
  EXPECT_EQ(manager_->get_sync_config().primary_address, "10.0.0.1:8765");
  EXPECT_EQ(manager_->sync_state().config.terminal_id, "T7");
  EXPECT_EQ(manager_->sync_state().config.role, db::TerminalRole::Backup);
  manager_->send_sync_message(table_seated());
  auto queued = rows();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(deserialize_sync_message(queued[0].payload)->terminal_id, "T7");
}

TEST_F(SyncManagerTest, SlotsTokenAndConnectionState) {
  EXPECT_FALSE(manager_->has_sync_server());
  EXPECT_EQ(manager_->get_sync_client(), nullptr);
  EXPECT_EQ(manager_->connected_client_count(), 0u);
  EXPECT_EQ(manager_->get_connection_state(), ConnectionState::Disconnected);
  EXPECT_FALSE(manager_->get_sync_auth_token().has_value());
  manager_->set_sync_auth_token("abc");
  EXPECT_EQ(manager_->get_sync_auth_token(), "abc");
  auto client = std::make_shared<FakeClient>();
  manager_->set_sync_client(client);
  EXPECT_EQ(manager_->get_sync_client(), client);
  EXPECT_EQ(manager_->connected_client_count(), 0u);
  manager_->set_connection_state(ConnectionState::Connecting);
  EXPECT_EQ(manager_->get_connection_state(), ConnectionState::Connecting);
}

// A payment is asked of the primary only over a live link; a link that
// takes the request and brings no answer in time refuses it, so that a slow
// link never lets a bill be paid twice.
TEST_F(SyncManagerTest, APaymentIsAskedOnlyOverALiveLinkAndRefusedWhenNoAnswerComes) {
  using Kind = PaymentAnswer::Kind;
  const PaymentRequestEvent asked{"r-1", "o-1", "T2", "pay-1", 819, 819};
  EXPECT_EQ(manager_->ask_primary_for_payment(asked).kind, Kind::apart);

  auto client = std::make_shared<FakeClient>();
  manager_->set_sync_client(client);
  manager_->set_payment_answer_timeout(std::chrono::milliseconds(30));
  EXPECT_EQ(manager_->ask_primary_for_payment(asked).kind, Kind::no_answer);
  ASSERT_EQ(client->accepted().size(), 1u);
  EXPECT_EQ(message_type_name(client->accepted()[0]), "payment_request");

  // The primary's refusal, with the balance it counts.
  client->answer = [&](const SyncMessage& m) {
    const auto& request = std::get<PaymentRequestEvent>(m.payload);
    manager_->payment_grants()->deliver_answer(PaymentResponseEvent{request.request_id, false, 12.5});
    return Status{};
  };
  const PaymentAnswer refused = manager_->ask_primary_for_payment({"r-2", "o-1", "T2", "pay-2", 819, 819});
  EXPECT_EQ(refused.kind, Kind::refused);
  EXPECT_EQ(refused.remaining_paise, 1250);
  // A link that cannot take the request answers no better than a silent one.
  client->answer = testing::channel_closed;
  EXPECT_EQ(manager_->ask_primary_for_payment({"r-3", "o-1", "T2", "pay-3", 819, 819}).kind, Kind::no_answer);

  client->connected = false;
  EXPECT_EQ(manager_->ask_primary_for_payment({"r-4", "o-1", "T2", "pay-4", 819, 819}).kind, Kind::apart);
}

TEST_F(SyncManagerTest, ServerReadyWakesOnlyThoseWaitingWhenItFires) {
  std::atomic<bool> woke{false};
  std::thread waiter([&] { woke = manager_->wait_sync_server_ready(std::chrono::seconds(10)); });
  // Fire until the waiter has been woken (it may not be waiting yet at first).
  while (!woke) {
    manager_->notify_sync_server_ready();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (woke) break;
  }
  waiter.join();
  EXPECT_TRUE(woke);
  // A notification is not kept for a later waiter.
  EXPECT_FALSE(manager_->wait_sync_server_ready(std::chrono::milliseconds(30)));
}

TEST_F(SyncManagerTest, AnEmptySlotSendsNothingAndAFilledOneSendsThroughTheManager) {
  SyncManagerSlot slot;
  EXPECT_FALSE(slot.send_sync_message(table_seated()));
  EXPECT_FALSE(slot.send_sync_message(table_freed()));
  EXPECT_THAT(rows(), IsEmpty());
  EXPECT_TRUE(slot.with_manager([](SyncManager* m) { return m == nullptr; }));

  slot.fill(manager_);
  EXPECT_TRUE(slot.send_sync_message(table_seated()));
  EXPECT_TRUE(slot.send_sync_message(table_freed()));
  auto queued = rows();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_NE(queued[1].payload.find(R"("tableId":"tbl-2")"), std::string::npos);
  EXPECT_EQ(slot.manager(), manager_);
}

TEST_F(SyncManagerTest, FillingTheSlotWaitsForABroadcastInFlight) {
  SyncManagerSlot slot;
  slot.fill(manager_);
  testing::Gate gate;
  auto client = std::make_shared<FakeClient>();
  client->answer = [&](const SyncMessage&) {
    gate.wait_open();
    return Status{};
  };
  manager_->set_sync_client(client);
  std::thread sending([&] { broadcast_kot_printed(&slot, "k1", "o1", "t"); });
  gate.wait_arrived();
  std::atomic<bool> filled{false};
  std::thread filling([&] {
    slot.fill(nullptr);
    filled = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(filled);
  gate.open();
  sending.join();
  filling.join();
  EXPECT_TRUE(filled);
  EXPECT_EQ(client->accepted().size(), 1u);
}

// What the services' threads call the slot through never keeps it alive:
// an owner that lets go of the slot while such a call is under way ends it
// on its own thread once the call has returned, and later calls find
// nothing. Kept alive by the call instead, the slot would end on the
// service's thread, and its services' end would join that thread to itself.
TEST_F(SyncManagerTest, ASlotLetGoDuringAServiceCallEndsOnItsOwnersThreadOnceTheCallReturns) {
  struct Witness {
    std::thread::id* ended_on;
    std::atomic<bool>* call_over;
    bool* over_by_then;
    ~Witness() {
      *ended_on = std::this_thread::get_id();
      *over_by_then = call_over->load();
    }
  };
  std::thread::id ended_on;
  std::atomic<bool> call_over{false};
  bool over_by_then = false;
  auto slot = std::make_shared<SyncManagerSlot>();
  slot->keep_alive(std::make_shared<Witness>(Witness{&ended_on, &call_over, &over_by_then}));
  std::shared_ptr<SlotCalls> calls = slot->calls();
  Gate gate;
  std::thread service([&] {
    EXPECT_TRUE(calls->with([&](SyncManagerSlot&) {
      gate.wait_open();
      call_over = true;
    }));
  });
  gate.wait_arrived();
  std::atomic<bool> gone{false};
  std::thread::id owner_id;
  std::thread owner([&] {
    owner_id = std::this_thread::get_id();
    slot.reset();
    gone = true;
  });
  // Once no call gets in, the owner is at the slot's end, waiting.
  ASSERT_TRUE(eventually([&] { return !calls->with([](SyncManagerSlot&) {}); }));
  EXPECT_FALSE(gone);
  gate.open();
  service.join();
  owner.join();
  EXPECT_TRUE(gone);
  EXPECT_EQ(ended_on, owner_id);
  EXPECT_TRUE(over_by_then);
  EXPECT_FALSE(calls->with([](SyncManagerSlot&) { ADD_FAILURE() << "called a slot that is gone"; }));
}

// What an older release kept in a file of its own beside the database comes
// in once, heads and cursors whole; a cursor whose number cannot be read
// counts as 0 without losing the others, and the file is put aside.
TEST(SyncLogTest, AnOlderReleasesLogFileIsTakenInOnce) {
  auto db = tavolyn::testing::open_fresh_database();
  const auto file = db->dir.path() / "sync_log.db";
  {
    auto conn = db::Connection::open(file);
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->execute_batch(
                        "CREATE TABLE sync_log (origin TEXT NOT NULL, seq INTEGER NOT NULL, message TEXT NOT NULL, "
                        "logged_at INTEGER NOT NULL, PRIMARY KEY (origin, seq)) WITHOUT ROWID;"
                        "CREATE TABLE sync_cursors (origin TEXT PRIMARY KEY, seq INTEGER NOT NULL);"
                        "INSERT INTO sync_log VALUES ('T2', 3, '{}', 9e12), ('T2', 7, '{}', 9e12), "
                        "('T3', 2, '{}', 9e12); INSERT INTO sync_cursors VALUES ('T2', 5), ('T4', 'seven')")
                    .ok());
  }
  SyncLog log(db->db);
  ASSERT_TRUE(log.import_older_file(file).ok());
  auto text = [](const std::vector<LogCursor>& cursors) {
    std::string out;
    for (const auto& c : cursors) out += c.origin + "=" + std::to_string(c.seq) + " ";
    return out;
  };
  EXPECT_EQ(text(log.heads()), "T2=7 T3=2 ");
  EXPECT_EQ(text(log.applied_cursors()), "T2=5 T4=0 ");
  EXPECT_EQ(log.texts_after("T2", 3, 10), std::vector<std::string>{"{}"});
  EXPECT_FALSE(std::filesystem::exists(file));
  // Once: a second look finds nothing to take in and changes nothing.
  ASSERT_TRUE(log.import_older_file(file).ok());
  EXPECT_EQ(text(log.heads()), "T2=7 T3=2 ");
}

}  // namespace
}  // namespace tavolyn::sync
