#include "commands/audit/audit_chain.hpp"

#include <gtest/gtest.h>

#include "auth_fixture.hpp"

namespace tavolyn::audit {
namespace {

using testing::AuthTest;

struct ChainRow {
  std::string id;
  std::optional<std::string> terminal_id, previous_hash, entry_hash;
  std::string created_at;
};

class AuditChainTest : public AuthTest {
 protected:
  Status append(std::optional<std::string> terminal_id = std::nullopt, std::string action = "login") {
    return with_conn([&](db::Connection& c) {
      return record_audit_entry(c, services(),
                                {.user_id = testing::kOwnerId,
                                 .username = "owner",
                                 .action = std::move(action),
                                 .entity_type = "user",
                                 .entity_id = testing::kOwnerId,
                                 .terminal_id = std::move(terminal_id)});
    });
  }
  std::vector<ChainRow> rows() {
    return with_conn([](db::Connection& c) {
      return *c.query_map("SELECT id, terminal_id, previous_hash, entry_hash, created_at FROM audit_logs ORDER BY rowid",
                          [](const db::Row& r) -> db::DbResult<ChainRow> {
                            return ChainRow{TRY(r.get<std::string>(0)), TRY(r.get<std::optional<std::string>>(1)),
                                            TRY(r.get<std::optional<std::string>>(2)),
                                            TRY(r.get<std::optional<std::string>>(3)), TRY(r.get<std::string>(4))};
                          });
    });
  }
  AuditIntegrityReport verify() {
    auto r = with_conn([&](db::Connection& c) { return verify_audit_chain(c, key_); });
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? *r : AuditIntegrityReport{};
  }
  void set_terminal(const std::string& id) {
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, '" + id + "', 'primary')");
  }
};

TEST(AuditHash, MatchesReferenceDigestsOfEachLayout) {
  AuditKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
  AuditHashInput in{"GENESIS", "11111111-2222-4333-8444-555555555555", "login", "user", "u1", std::nullopt,
                    "2025-03-14 09:15:00.050", "u1", "owner", "T1"};
  EXPECT_EQ(compute_audit_entry_hash(key, in), "45d2e2cad0c26939f914f7fc52cba1bb2b5f69f58b08916c83426acf3a43e138");
  std::string_view key_text(reinterpret_cast<const char*>(key.data()), key.size());
  EXPECT_EQ(compute_legacy_audit_hash_extended(key_text, in),
            "04bac1494d21ed9db50d8f4158d56598a5452018e0e6dd4b97e34118c60bf985");
  EXPECT_EQ(compute_legacy_audit_hash(std::string(39, 'x'), in),
            "225bf45c53113e0b2486283f6a19f522ed3955aa4b7fbe42d24a7e5d97729253");

  // An absent value and an empty text contribute the same bytes.
  AuditHashInput empty = in;
  empty.details = "";
  EXPECT_EQ(compute_audit_entry_hash(key, in), compute_audit_entry_hash(key, empty));
}

TEST_F(AuditChainTest, EntriesLinkFromGenesisAndVerify) {
  now_ += std::chrono::milliseconds(50);
  ASSERT_TRUE(append().ok());
  ASSERT_TRUE(append().ok());
  auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].previous_hash, "GENESIS");
  EXPECT_EQ(r[1].previous_hash, r[0].entry_hash);
  EXPECT_EQ(r[0].entry_hash->size(), 64u);
  EXPECT_EQ(r[0].created_at, "2025-03-14 09:15:00.050");

  auto report = verify();
  EXPECT_TRUE(report.is_valid);
  EXPECT_EQ(report.verified_entries, 2);
  EXPECT_EQ(report.total_entries, 2);
}

TEST_F(AuditChainTest, VerificationFindsAChangedStoredEntry) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(append().ok());
  auto r = rows();
  exec("UPDATE audit_logs SET details = '{\"amount\": 1}' WHERE id = '" + r[1].id + "'");

  auto report = verify();
  EXPECT_FALSE(report.is_valid);
  EXPECT_EQ(report.first_invalid_id, r[1].id);
  EXPECT_EQ(report.first_invalid_reason, "Tampered: entry_hash does not match computed hash");
  EXPECT_EQ(report.verified_entries, 1);
}

TEST_F(AuditChainTest, VerificationFindsARemovedEntry) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(append().ok());
  auto r = rows();
  exec("DELETE FROM audit_logs WHERE id = '" + r[1].id + "'");

  auto report = verify();
  EXPECT_FALSE(report.is_valid);
  EXPECT_EQ(report.first_invalid_id, r[2].id);
  EXPECT_EQ(report.first_invalid_reason, "Chain broken: expected previous_hash '" + r[0].entry_hash->substr(0, 8) +
                                             "...', found '" + r[1].entry_hash->substr(0, 8) + "...'");
}

TEST_F(AuditChainTest, WithoutKeyRowsAreUnhashedAndVerificationNeedsTheKey) {
  key_loaded_ = false;
  ASSERT_TRUE(append().ok());
  key_loaded_ = true;
  ASSERT_TRUE(append().ok());
  auto r = rows();
  EXPECT_FALSE(r[0].entry_hash.has_value());
  EXPECT_FALSE(r[0].previous_hash.has_value());
  EXPECT_EQ(r[1].previous_hash, "GENESIS");
  auto report = verify();
  EXPECT_TRUE(report.is_valid);
  EXPECT_EQ(report.legacy_entries, 1);

  auto no_key = with_conn([](db::Connection& c) { return verify_audit_chain(c, std::nullopt); });
  ASSERT_FALSE(no_key.ok());
  EXPECT_EQ(no_key.error(), "HMAC key not initialized");
}

// An unsigned row in the chain (written while the key was away) is passed
// over by the walk, and the next signed entry chains after the latest signed
// one, as the walk expects, never from "GENESIS" again.
TEST_F(AuditChainTest, AnEntryAfterAnUnsignedRowChainsFromTheLatestSignedOne) {
  ASSERT_TRUE(append().ok());
  key_loaded_ = false;
  ASSERT_TRUE(append().ok());
  key_loaded_ = true;
  ASSERT_TRUE(append().ok());
  auto r = rows();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_FALSE(r[1].entry_hash.has_value());
  EXPECT_EQ(r[2].previous_hash, r[0].entry_hash);
  auto report = verify();
  EXPECT_TRUE(report.is_valid) << report.first_invalid_reason.value_or("");
  EXPECT_EQ(report.verified_entries, 2);
  EXPECT_EQ(report.legacy_entries, 1);
}

// A walk that could verify no row says so, whoever asks and with or
// without the key: an unsigned log hides any row changed, added or removed.
TEST_F(AuditChainTest, AChainOfWhichNothingVerifiedIsNotValid) {
  set_terminal("T2");
  EXPECT_TRUE(verify().is_valid);  // an empty log: nothing there to break
  key_loaded_ = false;
  ASSERT_TRUE(append().ok());
  ASSERT_TRUE(append().ok());
  ASSERT_TRUE(append("T3").ok());
  const auto r = rows();
  struct Case {
    const char* what;
    std::optional<AuditKey> key;
    std::string reason;
  };
  const Case cases[] = {
      {"with the key", key_, "Unverified: no entry carries a hash (2 unsigned)"},
      {"without it", std::nullopt,
       "Unverified: no entry carries a hash (2 unsigned); this terminal holds no audit key yet, and takes the "
       "installation's from its primary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto report = with_conn([&](db::Connection& conn) { return verify_audit_chain(conn, c.key); });
    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_FALSE(report->is_valid);
    EXPECT_EQ(report->total_entries, 2);
    EXPECT_EQ(report->verified_entries, 0);
    EXPECT_EQ(report->legacy_entries, 2);
    EXPECT_EQ(report->first_invalid_id, r[0].id);
    EXPECT_EQ(report->first_invalid_reason, c.reason);
  }
  // Another terminal's chain as it arrived is walked by the same rule.
  auto other = with_conn([&](db::Connection& conn) { return verify_terminal_audit_chain(conn, key_, "T3"); });
  ASSERT_TRUE(other.ok());
  EXPECT_FALSE(other->is_valid);
  EXPECT_EQ(other->first_invalid_id, r[2].id);

  // Once one entry is signed the chain verifies again, the unsigned ones still counted.
  key_loaded_ = true;
  ASSERT_TRUE(append().ok());
  auto signed_one = verify();
  EXPECT_TRUE(signed_one.is_valid);
  EXPECT_EQ(signed_one.verified_entries, 1);
  EXPECT_EQ(signed_one.legacy_entries, 2);
}

// Rows of another terminal arrive by sync between this terminal's own rows:
// each terminal's entries chain among themselves, so neither chain breaks.
TEST_F(AuditChainTest, EachTerminalChainsItsOwnEntries) {
  set_terminal("T-LOCAL");
  ASSERT_TRUE(append("T-LOCAL").ok());
  ASSERT_TRUE(append("T-OTHER").ok());
  ASSERT_TRUE(append(std::nullopt).ok());  // names none: written as this terminal's
  ASSERT_TRUE(append("T-OTHER").ok());
  ASSERT_TRUE(append("T-LOCAL").ok());
  auto r = rows();
  EXPECT_EQ(r[1].previous_hash, "GENESIS");
  EXPECT_EQ(r[2].previous_hash, r[0].entry_hash);
  EXPECT_EQ(r[3].previous_hash, r[1].entry_hash);
  EXPECT_EQ(r[4].previous_hash, r[2].entry_hash);

  auto local = verify();
  EXPECT_TRUE(local.is_valid);
  EXPECT_EQ(local.total_entries, 3);
  auto other = with_conn([&](db::Connection& c) { return verify_terminal_audit_chain(c, key_, "T-OTHER"); });
  ASSERT_TRUE(other.ok());
  EXPECT_TRUE(other->is_valid);
  EXPECT_EQ(other->verified_entries, 2);
}

TEST_F(AuditChainTest, FailedInsertLeavesCallersTransactionIntact) {
  auto c = db().lock();
  ASSERT_TRUE(c.ok());
  auto& conn = **c;
  ASSERT_TRUE(conn.execute_batch("BEGIN").ok());
  ASSERT_TRUE(conn.execute("UPDATE settings SET restaurant_name = 'Kept' WHERE id = 1").ok());
  // No such user: the foreign key refuses the row.
  auto r = record_audit_entry(conn, services(), {.user_id = "nobody", .action = "login"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Failed to create audit log: ", 0), 0u) << r.error();
  EXPECT_TRUE(conn.in_transaction());
  EXPECT_EQ(*conn.query_one<std::string>("SELECT restaurant_name FROM settings WHERE id = 1"), "Kept");
  EXPECT_EQ(*conn.query_one<std::int64_t>("SELECT COUNT(*) FROM audit_logs"), 0);
  ASSERT_TRUE(conn.execute_batch("COMMIT").ok());
}

}  // namespace
}  // namespace tavolyn::audit
