// A terminal knows its own change log entries by their seal: an entry it
// wrote keeps its seal through a client's copy (read, kept, read back and
// sent again), whatever awkward figures and texts it carries, and any other
// entry (another number, origin or content, no seal, another terminal's key)
// does not carry it. The key stays with the database under the data key;
// its public key in the open, so that the file restored on another machine,
// which draws a key of its own, still knows what its first machine sealed.
// An entry an earlier release sealed is known on the machine that sealed it.

#include <gtest/gtest.h>

#include "sync/change_capture.hpp"
#include "sync/entry_seal.hpp"
#include "testing/db_fixture.hpp"
#include "testing/log_capture.hpp"

namespace tavolyn::sync {
namespace {

crypto::Key key_of(std::uint8_t fill) {
  crypto::Key k{};
  k.fill(fill);
  return k;
}

template <class T>
T run_on(db::Database& db, const std::function<Result<T>(db::Connection&)>& work) {
  auto r = db.run([&](db::LockedConnection& c) { return work(*c); });
  EXPECT_TRUE(r.ok()) << (r ? "" : r.error());
  return r ? std::move(r).value() : T{};
}

std::vector<std::string> entries_of(db::Database& db, const std::string& origin) {
  return run_on<std::vector<std::string>>(db, [&](db::Connection& c) -> Result<std::vector<std::string>> {
    auto texts = c.query_column<std::string>("SELECT message FROM change_log WHERE origin = ?1 ORDER BY seq", origin);
    if (!texts) return err(texts.error().text());
    return std::move(texts).value();
  });
}

// The entries a primary's commit writes of an order whose figures and texts
// are as awkward as a year of bills makes them.
class SealedEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    primary_ = tavolyn::testing::open_fresh_database();
    ASSERT_TRUE(primary_->db->run([](db::LockedConnection& c) -> Status {
      auto w = c->execute_batch(
          "INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Till', "
          "'primary')");
      if (!w) return err(w.error().text());
      return {};
    }).ok());
    auto log = plug_change_log(slot_, primary_->db);
    ASSERT_TRUE(log.ok()) << log.error();
    log_ = *log;
    log_->set_seal_key(key_of(7));
    auto written = primary_->db->run([](db::LockedConnection& c) -> Status {
      auto tx = c->immediate_transaction();
      if (!tx) return err(tx.error().text());
      auto w = c->execute_batch(
          "INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, grand_total, notes, "
          "terminal_id) VALUES ('o1', 'T1-001', 'takeaway', 'active', 0.30000000000000004, 1e-7, 914.0, "
          "'Ré\"sumé'' \\ 辛 \n tab\t', 'T1');"
          "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price) "
          "VALUES ('l1', 'o1', 'item-1', 'Paneer ½ plate', 3, 333.3333333333333, 5.0, 999.9999999999999);"
          "INSERT INTO payments (id, order_id, amount, payment_method, status) VALUES "
          "('p1', 'o1', 1e15, 'cash', 'completed')");
      if (!w) return err(w.error().text());
      if (auto done = tx->commit(); !done) return err(done.error().text());
      return {};
    });
    ASSERT_TRUE(written.ok()) << written.error();
    entries_ = entries_of(*primary_->db, "T1");
    ASSERT_FALSE(entries_.empty());
  }

  SyncMessage entry(std::size_t i = 0) {
    auto m = deserialize_sync_message(entries_.at(i));
    EXPECT_TRUE(m.ok()) << m.error();
    return m ? *m : SyncMessage{};
  }

  std::unique_ptr<tavolyn::testing::TestDatabase> primary_;
  SyncManagerSlot slot_;
  std::shared_ptr<SyncLog> log_;
  std::vector<std::string> entries_;
};

TEST_F(SealedEntries, AnEntryKeepsItsSealThroughAClientsCopyAndBack) {
  const SyncMessage written = entry();
  ASSERT_TRUE(written.seal.has_value());
  EXPECT_EQ(written.seal->size(), 2 * crypto::kSignatureSize);
  EXPECT_TRUE(log_->seal_holds(written));

  // A client keeps it as it arrives and hands its copy back from its log.
  auto client = tavolyn::testing::open_fresh_database();
  SyncLog client_log(client->db);
  ASSERT_TRUE(client->db->run([&](db::LockedConnection& c) -> Status {
    auto kept = client_log.keep_copy(*c, *deserialize_sync_message(serialize_sync_message(written)));
    if (!kept) return err(kept.error().text());
    return {};
  }).ok());
  const auto held = client_log.texts_after("T1", 0, 10);
  ASSERT_EQ(held.size(), 1u);
  auto handed_back = deserialize_sync_message(held.front());
  ASSERT_TRUE(handed_back.ok()) << handed_back.error();
  EXPECT_TRUE(log_->seal_holds(*handed_back));
  // Sent again, it carries a new message id and time: the seal is of what it carries.
  handed_back->message_id = "another-id";
  EXPECT_TRUE(log_->seal_holds(*handed_back));
}

TEST_F(SealedEntries, NoOtherEntryCarriesTheSeal) {
  struct Case {
    const char* what;
    std::function<void(SyncMessage&)> change;
  };
  const std::vector<Case> cases{
      {"another number", [](SyncMessage& m) { *m.seq += 1; }},
      {"another origin", [](SyncMessage& m) { m.terminal_id = "T2"; }},
      {"no seal", [](SyncMessage& m) { m.seal.reset(); }},
      {"no number", [](SyncMessage& m) { m.seq.reset(); }},
      {"a seal cut short", [](SyncMessage& m) { m.seal->pop_back(); }},
      {"another payment amount",
       [](SyncMessage& m) { std::get<OrderRecordsEvent>(m.payload).payments.front().amount = 7777; }},
      {"a payment added", [](SyncMessage& m) {
         auto& rows = std::get<OrderRecordsEvent>(m.payload);
         rows.payments.push_back(rows.payments.front());
         rows.payments.back().id = "p2";
       }},
      {"the seal of another key", [](SyncMessage& m) { m.seal = entry_seal(key_of(8), m); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SyncMessage m = entry();
    ASSERT_FALSE(std::get<OrderRecordsEvent>(m.payload).payments.empty());
    c.change(m);
    EXPECT_FALSE(log_->seal_holds(m));
  }
  // Nor does a terminal without its key whose file never kept its public key.
  SyncLog keyless(primary_->db);
  EXPECT_FALSE(keyless.seal_holds(entry()));
}

TEST(SealKey, IsDrawnOnceAndKeptUnderTheDataKeyAlone) {
  auto database = tavolyn::testing::open_fresh_database();
  auto key_in = [&](const crypto::Key& data_key) {
    return run_on<crypto::Key>(*database->db, [&](db::Connection& c) { return load_or_draw_seal_key(c, data_key); });
  };
  const crypto::Key first = key_in(key_of(1));
  EXPECT_EQ(key_in(key_of(1)), first);
  auto stored = run_on<std::string>(*database->db, [](db::Connection& c) -> Result<std::string> {
    auto t = c.query_one<std::string>("SELECT encrypted_key FROM change_seal_key WHERE id = 1");
    if (!t) return err(t.error().text());
    return *t;
  });
  EXPECT_EQ(stored.find(crypto::key_to_hex(first)), std::string::npos) << "kept in the clear";

  // The file under another machine's data key: a new key, said so.
  tavolyn::testing::LogCapture log({"tavolyn_lib::sync::log"});
  const crypto::Key elsewhere = key_in(key_of(2));
  EXPECT_NE(elsewhere, first);
  EXPECT_TRUE(log.contains("does not read under this data key"));
  EXPECT_EQ(key_in(key_of(2)), elsewhere);
}

// The seal an earlier release gave `m` under `key`: a keyed digest of what
// it carries.
std::string earlier_seal(const crypto::Key& key, const SyncMessage& m) {
  const std::string sealed = "tavolyn change seal 1\n" + m.terminal_id + "\n" + std::to_string(m.seq.value_or(0)) +
                             "\n" + serialize_sync_payload(m.payload);
  return crypto::key_to_hex(crypto::hmac_sha256(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()),
                                                sealed));
}

// The file of a terminal that sealed its entries under the data key of its
// first machine, then opened under another machine's (a backup restored
// there): it draws a key of its own, and knows its first machine's seals by
// the public key it kept, and no seal that no key of its own made.
TEST_F(SealedEntries, AFileRestoredOnAnotherMachineKnowsTheEntriesItsFirstMachineSealed) {
  const crypto::Key first = run_on<crypto::Key>(*primary_->db, [](db::Connection& c) {
    return load_or_draw_seal_key(c, key_of(1));
  });
  log_->set_seal_key(first);
  SyncMessage sealed_there = entry();
  log_->seal_own(sealed_there);
  SyncMessage of_earlier_release = entry();
  of_earlier_release.seal = earlier_seal(first, of_earlier_release);
  ASSERT_TRUE(log_->seal_holds(sealed_there));
  ASSERT_TRUE(log_->seal_holds(of_earlier_release));

  const crypto::Key here = run_on<crypto::Key>(*primary_->db, [](db::Connection& c) {
    return load_or_draw_seal_key(c, key_of(2));
  });
  ASSERT_NE(here, first);
  SyncLog restored(primary_->db);
  restored.set_seal_key(here);
  EXPECT_TRUE(restored.seal_holds(sealed_there));
  SyncMessage sealed_here = entry();
  restored.seal_own(sealed_here);
  EXPECT_TRUE(restored.seal_holds(sealed_here));

  SyncMessage altered = sealed_there;
  std::get<OrderRecordsEvent>(altered.payload).payments.front().amount = 7777;
  EXPECT_FALSE(restored.seal_holds(altered));
  SyncMessage of_a_stranger = entry();
  of_a_stranger.seal = entry_seal(key_of(9), of_a_stranger);
  EXPECT_FALSE(restored.seal_holds(of_a_stranger));
  // A keyed digest is known only where its key is.
  EXPECT_FALSE(restored.seal_holds(of_earlier_release));
}

}  // namespace
}  // namespace tavolyn::sync
