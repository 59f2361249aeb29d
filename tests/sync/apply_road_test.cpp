// What a terminal changes reaches the others whatever happens to them in
// between, over real loopback sockets: a till whose database another writer
// holds for half a minute applies every change it missed once it is free,
// says meanwhile that it is behind and by how many, and takes no second
// payment of a bill the primary was paid; a change that can never apply is
// kept and shown, and the changes after it still arrive; and whatever moment
// a terminal is stopped at, every change it committed has its change log
// entry in the same file, carrying its rows.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "cut_link.hpp"
#include "sync/change_capture.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::bill_of;
using testing::EveryClientCuttable;
using testing::eventually;
using testing::scalar;
using testing::Till;

std::string sell(Till& till, int n) { return testing::sell_takeaway(till, n); }

double paid_on(Till& till, const std::string& order_id) {
  return scalar<double>(till.db(), "SELECT COALESCE(SUM(amount), 0) FROM payments WHERE status = 'completed' AND "
                                   "order_id = '" + order_id + "'");
}

// Another program's write transaction on the till's file, held until it goes.
class HeldDatabase {
 public:
  explicit HeldDatabase(const std::filesystem::path& file) {
    auto opened = db::Connection::open(file);
    if (!opened) throw std::runtime_error(opened.error().text());
    conn_ = std::move(opened).value();
    if (auto begun = conn_.execute_batch("BEGIN IMMEDIATE"); !begun) throw std::runtime_error(begun.error().text());
  }
  ~HeldDatabase() { (void)conn_.execute_batch("ROLLBACK"); }

 private:
  db::Connection conn_;
};

TEST(ApplyRoad, ATillWhoseDatabaseIsHeldHalfAMinuteAppliesEveryChangeOnceFreeAndIsBehindMeanwhile) {
  EveryClientCuttable r;
  ASSERT_TRUE(r.linked());
  Till& primary = r.primary();
  Till& held_till = r.t2();
  std::vector<std::string> orders;
  for (int n = 0; n < 5; ++n) orders.push_back(sell(primary, n));
  ASSERT_FALSE(::testing::Test::HasFailure());
  for (const auto& id : orders) {
    ASSERT_TRUE(eventually([&] { return held_till.order_rows(id) == primary.order_rows(id); })) << id;
  }
  testing::LogCapture log({"tavolyn_lib::sync::log"});
  std::chrono::steady_clock::time_point freed_at;
  {
    HeldDatabase held(held_till.db().path());
    for (const auto& id : orders) {
      auto paid = primary.pay(id, bill_of(primary, id), "held-" + id);
      ASSERT_TRUE(paid.ok()) << paid.error();
    }
    // Behind by the five payments' changes, and says so, for as long as the file is held.
    EXPECT_TRUE(eventually([&] { return held_till.manager().sync_state().changes_behind >= orders.size(); }, 20s))
        << held_till.manager().sync_state().changes_behind;
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + 30s);  // the other program's half minute
    EXPECT_GE(held_till.manager().sync_state().changes_behind, orders.size());
    for (const auto& id : orders) EXPECT_DOUBLE_EQ(paid_on(held_till, id), 0) << id;
    freed_at = std::chrono::steady_clock::now();
  }
  if (::testing::Test::HasFailure()) return;
  for (const auto& id : orders) {
    ASSERT_TRUE(eventually([&] { return held_till.order_rows(id) == primary.order_rows(id); }, 30s)) << id;
  }
  const auto applied_in = std::chrono::steady_clock::now() - freed_at;
  ::testing::Test::RecordProperty(
      "applied_after_release_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(applied_in).count()));
  EXPECT_TRUE(eventually([&] { return held_till.manager().sync_state().changes_behind == 0; }));
  EXPECT_TRUE(held_till.manager().sync_state().refused_changes.empty());
  bool waited = false;
  for (const auto& line : log.lines()) waited |= line.find("database is locked") != std::string::npos;
  EXPECT_TRUE(waited) << "the held file never refused a change";

  // The bill is paid there too: a second payment of it is refused, and no
  // till holds more than the bill.
  for (const auto& id : orders) {
    EXPECT_FALSE(held_till.pay(id, bill_of(held_till, id), "again-" + id).ok()) << id;
  }
  for (auto* till : {&primary, &held_till, &r.t3()}) {
    EXPECT_TRUE(eventually([&] { return till->orders_paid_beyond_their_bill() == 0; })) << till->id();
    for (const auto& id : orders) EXPECT_DOUBLE_EQ(paid_on(*till, id), bill_of(primary, id)) << till->id() << id;
  }
}

// A change no terminal can apply (its rows unreadable) is kept as refused and
// shown in the receiver's sync state with its number, the cursor moved past
// it in the same transaction; the origin's later changes still arrive.
TEST(ApplyRoad, AChangeRefusedByARuleIsKeptAndShownAndTheChangesAfterItStillArrive) {
  EveryClientCuttable r;
  ASSERT_TRUE(r.linked());
  Till& primary = r.primary();
  // Logged as the primary logs any change, in a transaction of its own.
  auto logged = primary.db().run([&](db::LockedConnection& conn) -> Status {
    auto tx = conn->transaction();
    if (!tx) return err(tx.error().text());
    TRY(log_with_commit(*conn, RecordsChangedEvent{{"shifts/s1"}, "[not a bundle"}));
    if (auto done = tx->commit(); !done) return err(done.error().text());
    return {};
  });
  ASSERT_TRUE(logged.ok()) << logged.error();
  const std::string after = sell(primary, 1);
  for (auto* client : {&r.t2(), &r.t3()}) {
    ASSERT_TRUE(eventually([&] { return client->order_rows(after) == primary.order_rows(after); })) << client->id();
    auto refused = client->manager().sync_state().refused_changes;
    ASSERT_EQ(refused.size(), 1u) << client->id();
    EXPECT_EQ(refused[0].origin, "T1");
    EXPECT_TRUE(refused[0].reason.starts_with("Failed to read the rows: ")) << refused[0].reason;
    EXPECT_EQ(scalar<std::int64_t>(client->db(), "SELECT COUNT(*) FROM change_refusals"), 1);
    EXPECT_EQ(client->manager().sync_state().changes_behind, 0u);
  }
}

// The file as a terminal stopped at that moment leaves it: what SQLite
// has committed, copied whole by its backup interface.
void snapshot(Till& till, const std::filesystem::path& to) {
  sqlite3* from = nullptr;
  sqlite3* into = nullptr;
  ASSERT_EQ(sqlite3_open_v2(till.db().path().c_str(), &from, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_open(to.c_str(), &into), SQLITE_OK);
  sqlite3_backup* copy = sqlite3_backup_init(into, "main", from, "main");
  ASSERT_NE(copy, nullptr) << sqlite3_errmsg(into);
  int rc = SQLITE_OK;
  do {
    rc = sqlite3_backup_step(copy, -1);
  } while (rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
  EXPECT_EQ(rc, SQLITE_DONE);
  sqlite3_backup_finish(copy);
  sqlite3_close(into);
  sqlite3_close(from);
}

// Every order, line, add-on, payment, KOT and KOT line of the copy that
// `origin` wrote is carried by one of its change log entries in the copy,
// and the entries run 1, 2, 3 ... without a gap.
void every_row_has_its_entry(const std::filesystem::path& file, const std::string& origin) {
  auto conn = db::Connection::open(file, db::OpenMode::ReadOnly);
  ASSERT_TRUE(conn.ok());
  auto messages = conn->query_column<std::string>("SELECT message FROM change_log WHERE origin = ?1 ORDER BY seq",
                                                  origin);
  ASSERT_TRUE(messages.ok());
  std::set<std::string> carried;
  std::uint64_t expected_seq = 0;
  for (const auto& text : *messages) {
    auto m = deserialize_sync_message(text);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->seq, std::optional<std::uint64_t>(++expected_seq));
    if (const auto* rows = std::get_if<OrderRecordsEvent>(&m->payload)) {
      for (const auto& o : rows->orders) carried.insert("order " + o.id);
      for (const auto& l : rows->order_items) carried.insert("line " + l.id);
      for (const auto& a : rows->order_item_addons) carried.insert("addon " + a.id);
      for (const auto& p : rows->payments) carried.insert("payment " + p.id);
      for (const auto& k : rows->kots) carried.insert("kot " + k.id);
      for (const auto& k : rows->kot_items) carried.insert("kot line " + k.id);
    }
  }
  auto head = SyncLog::own_head_in(*conn, origin);
  ASSERT_TRUE(head.ok()) << head.error().text();
  EXPECT_EQ(*head, expected_seq);
  auto held = conn->query_column<std::string>(
      "SELECT 'order ' || id FROM orders UNION ALL SELECT 'line ' || id FROM order_items UNION ALL "
      "SELECT 'addon ' || id FROM order_item_addons UNION ALL SELECT 'payment ' || id FROM payments UNION ALL "
      "SELECT 'kot ' || id FROM kots UNION ALL SELECT 'kot line ' || id FROM kot_items");
  ASSERT_TRUE(held.ok());
  std::vector<std::string> missing;
  for (const auto& row : *held) {
    if (!carried.contains(row)) missing.push_back(row);
  }
  EXPECT_TRUE(missing.empty()) << missing.size() << " rows without their entry, the first " << missing.front();
}

TEST(ApplyRoad, WhereverATerminalStopsEveryChangeItCommittedHasItsEntryBesideIt) {
  EveryClientCuttable r;
  ASSERT_TRUE(r.linked());
  Till& primary = r.primary();
  std::atomic<bool> selling{true};
  std::vector<std::thread> tills;
  for (int t = 0; t < 3; ++t) {
    tills.emplace_back([&, t] {
      for (int n = t; selling; n += 3) {
        std::string id = sell(primary, n);
        if (id.empty()) return;
        if (n % 2 == 0) (void)primary.send_kot(id);
        if (n % 3 == 0) (void)primary.pay(id, bill_of(primary, id), "burst-" + id);
      }
    });
  }
  tavolyn::testing::TempDir dir;
  std::mt19937 pick(20261231);
  for (int n = 0; n < 8; ++n) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + pick() % 200));
    const auto copy = dir.path() / ("stopped-" + std::to_string(n) + ".db");
    snapshot(primary, copy);
    SCOPED_TRACE(copy.filename().string());
    every_row_has_its_entry(copy, "T1");
  }
  selling = false;
  for (auto& t : tills) t.join();
  ASSERT_FALSE(::testing::Test::HasFailure());
  // And every one of them reached the clients.
  for (auto* client : {&r.t2(), &r.t3()}) {
    EXPECT_TRUE(eventually([&] {
      return scalar<std::int64_t>(client->db(), "SELECT COUNT(*) FROM orders") ==
                 scalar<std::int64_t>(primary.db(), "SELECT COUNT(*) FROM orders") &&
             scalar<double>(client->db(), "SELECT COALESCE(SUM(amount), 0) FROM payments") ==
                 scalar<double>(primary.db(), "SELECT COALESCE(SUM(amount), 0) FROM payments");
    }, 30s)) << client->id();
  }
}

}  // namespace
}  // namespace tavolyn::sync
