// Each terminal's own credential on the primary: what is kept of it, whom
// it speaks for, how joining again and the owner's retiring end it, and what
// the installation's shared token may still act as.

#include <gtest/gtest.h>

#include "crypto/secrets.hpp"
#include "sync/terminal_credentials.hpp"
#include "testing/db_fixture.hpp"

namespace tavolyn::sync {
namespace {

constexpr const char* kShared = "5ba5ed5ba5ed5ba5ed5ba5ed5ba5ed5ba5ed5ba5ed5ba5ed5ba5ed5ba5ed5ba5";
constexpr const char* kNow = "2026-03-07 12:00:00";
constexpr const char* kLater = "2026-03-08 09:30:00";

class TerminalCredentialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(conn()->execute("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) "
                                "VALUES (1, 'T1', 'Main', 'primary')")
                    .ok());
  }
  db::LockedConnection conn() { return std::move(db_->db->lock()).value(); }
  std::string issue(const std::string& terminal, const char* now = kNow) {
    auto c = conn();
    auto secret = issue_terminal_credential(*c, terminal, now);
    EXPECT_TRUE(secret.ok()) << secret.error();
    return secret.value_or("");
  }
  std::optional<Speaker> identify(const std::string& presented) {
    auto c = conn();
    return identify_speaker(*c, presented, std::string(kShared));
  }
  // Before credentials came, T3 joined here (its join recorded) and T4 sold here.
  void traded_before_credentials() {
    ASSERT_TRUE(conn()
                    ->execute_batch(
                        "INSERT INTO terminal_heartbeats (terminal_id, terminal_name, last_seen, is_online, "
                        "updated_at) VALUES ('T3', 'Terrace', '2026-03-01 10:00:00', 0, '2026-03-01 10:00:00'); "
                        "INSERT INTO orders (id, order_number, order_type, status, terminal_id, created_at, "
                        "updated_at) VALUES ('o-t4', 'T4-001', 'takeaway', 'completed', 'T4', "
                        "'2026-03-01 10:00:00', '2026-03-01 10:00:00')")
                    .ok());
  }
  std::string acting(const Speaker& speaker, const std::string& terminal) {
    auto c = conn();
    auto allowed = may_act_as(*c, speaker, terminal);
    return allowed ? "ok" : allowed.error();
  }

  std::unique_ptr<tavolyn::testing::TestDatabase> db_ = tavolyn::testing::open_fresh_database();
};

TEST_F(TerminalCredentialsTest, AnIssuedSecretNamesItsTerminalAndOnlyItsDigestIsKept) {
  const std::string secret = issue("T2");
  ASSERT_EQ(secret.size(), 64u);
  EXPECT_EQ(identify(secret)->terminal_id, std::optional<std::string>("T2"));
  auto c = conn();
  EXPECT_EQ(c->query_one<std::string>("SELECT secret_digest FROM terminal_credentials").value_or(""),
            crypto::sha256_hex(secret));
  // Nothing in the file hands the secret out.
  EXPECT_EQ(c->query_one<std::int64_t>("SELECT COUNT(*) FROM terminal_credentials WHERE secret_digest = ?1 OR "
                                       "terminal_id = ?1 OR issued_at = ?1",
                                       secret)
                .value_or(-1),
            0);
}

TEST_F(TerminalCredentialsTest, WhatIsPresentedSpeaksForItsTerminalTheSharedTokenOrNobody) {
  const std::string t2 = issue("T2");
  const std::string t3 = issue("T3");
  EXPECT_EQ(identify(t2)->terminal_id, std::optional<std::string>("T2"));
  EXPECT_EQ(identify(t3)->terminal_id, std::optional<std::string>("T3"));
  EXPECT_TRUE(identify(kShared)->shared());
  EXPECT_FALSE(identify(std::string(kShared).substr(1) + "0"));
  EXPECT_FALSE(identify(""));
  // The digest itself, as a copy of the file shows it, opens nothing.
  EXPECT_FALSE(identify(crypto::sha256_hex(t2)));
  // Without a shared token only credentials open.
  auto c = conn();
  EXPECT_FALSE(identify_speaker(*c, kShared, std::nullopt));
  EXPECT_EQ(identify_speaker(*c, t2, std::nullopt)->terminal_id, std::optional<std::string>("T2"));
}

TEST_F(TerminalCredentialsTest, JoiningAgainRetiresTheEarlierCredential) {
  const std::string first = issue("T2");
  const std::string second = issue("T2", kLater);
  EXPECT_FALSE(identify(first));
  EXPECT_EQ(identify(second)->terminal_id, std::optional<std::string>("T2"));
  auto c = conn();
  auto listed = list_terminal_credentials(*c);
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].issued_at, kLater);
  EXPECT_FALSE((*listed)[0].retired_at);
  EXPECT_EQ(c->query_one<std::string>("SELECT retired_at FROM terminal_credentials WHERE issued_at = ?1", kNow)
                .value_or(""),
            kLater);
}

TEST_F(TerminalCredentialsTest, TheOwnersRetiringEndsTheCredentialAndClosesTheSharedTokenToo) {
  const std::string t2 = issue("T2");
  {
    auto c = conn();
    EXPECT_EQ(retire_terminal_credentials(*c, "T2", kLater).value_or(-1), 1);
    // A terminal that never had one: nothing live to retire, but marked.
    EXPECT_EQ(retire_terminal_credentials(*c, "T4", kLater).value_or(-1), 0);
    EXPECT_EQ(retire_terminal_credentials(*c, "T2", kLater).value_or(-1), 0);
  }
  EXPECT_FALSE(identify(t2));
  EXPECT_EQ(acting(Speaker{}, "T2"),
            "T2 has a credential of its own: the installation's sync token no longer acts as it");
  EXPECT_EQ(acting(Speaker{}, "T4"),
            "T4 has a credential of its own: the installation's sync token no longer acts as it");
  {
    auto c = conn();
    auto listed = list_terminal_credentials(*c);
    ASSERT_TRUE(listed.ok()) << listed.error();
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].retired_at, std::optional<std::string>(kLater));
    EXPECT_EQ((*listed)[1].terminal_id, "T4");
  }
  // Joining again after a retiring opens it once more, with a new secret.
  const std::string again = issue("T2", kLater);
  EXPECT_EQ(identify(again)->terminal_id, std::optional<std::string>("T2"));
}

TEST_F(TerminalCredentialsTest, WhomEachSpeakerMayActAs) {
  issue("T2");
  // Before credentials came, T3 joined here and T4 traded here; T5 never did.
  traded_before_credentials();
  const Speaker t2{"T2"};
  const Speaker shared{};
  struct Case {
    const Speaker& speaker;
    const char* as;
    const char* expected;
  } cases[] = {
      {t2, "T2", "ok"},
      {t2, "T3", "This terminal's credential is T2's: it cannot act as T3"},
      {t2, "T5", "This terminal's credential is T2's: it cannot act as T5"},
      {t2, "T1", "This terminal's credential is T2's: it cannot act as T1"},
      // A terminal that joined, or sold here, before credentials, as itself.
      {shared, "T3", "ok"},
      {shared, "T4", "ok"},
      // Never an id the primary never saw.
      {shared, "T5", "T5 never joined this primary: the installation's sync token acts only for a terminal that did"},
      {shared, "T2", "T2 has a credential of its own: the installation's sync token no longer acts as it"},
      {shared, "T1", "The installation's sync token never acts as the primary T1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(acting(c.speaker, c.as), c.expected)
        << (c.speaker.terminal_id ? *c.speaker.terminal_id : std::string("shared")) << " as " << c.as;
  }
}

// The terminals the shared token still acts as are those may_act_as lets
// it act as; while one is left it opens the routes that name no terminal,
// and once each holds a credential, or the owner retired the token, it
// opens nothing.
TEST_F(TerminalCredentialsTest, TheSharedTokenOpensAnythingOnlyWhileATerminalThatTradedBeforeCredentialsIsLeft) {
  issue("T2");
  traded_before_credentials();
  // The primary's own sale names no terminal the token acts as.
  ASSERT_TRUE(conn()
                  ->execute("INSERT INTO orders (id, order_number, order_type, status, terminal_id, created_at, "
                            "updated_at) VALUES ('o-t1', 'T1-001', 'takeaway', 'completed', 'T1', "
                            "'2026-03-01 10:00:00', '2026-03-01 10:00:00')")
                  .ok());
  auto using_it = [&] {
    auto c = conn();
    auto ids = shared_token_terminals(*c);
    EXPECT_TRUE(ids.ok()) << ids.error();
    for (const auto& id : ids.value_or(std::vector<std::string>{})) {
      auto allowed = may_act_as(*c, Speaker{}, id);
      EXPECT_TRUE(allowed.ok()) << id << ": " << allowed.error();
    }
    return ids.value_or(std::vector<std::string>{});
  };
  auto opens = [&] {
    auto c = conn();
    auto open = shared_token_opens(*c);
    return open ? std::string("open") : open.error();
  };

  EXPECT_EQ(using_it(), (std::vector<std::string>{"T3", "T4"}));
  EXPECT_EQ(opens(), "open");
  issue("T3");
  EXPECT_EQ(using_it(), std::vector<std::string>{"T4"});
  {
    auto c = conn();
    auto retired = retire_shared_token(*c, kLater);
    ASSERT_TRUE(retired.ok()) << retired.error();
    EXPECT_EQ(*retired, std::vector<std::string>{"T4"});
  }
  EXPECT_EQ(using_it(), std::vector<std::string>{});
  EXPECT_EQ(opens(), kSharedTokenRetired);
  EXPECT_NE(acting(Speaker{}, "T4"), "ok");
  // The owner's list shows T4 retired, and no credential ever issued to it.
  auto c = conn();
  auto listed = list_terminal_credentials(*c);
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[2].terminal_id, "T4");
  EXPECT_FALSE((*listed)[2].issued_at);
  EXPECT_EQ((*listed)[2].retired_at, std::optional<std::string>(kLater));
  EXPECT_EQ((*listed)[0].issued_at, std::optional<std::string>(kNow));
}

}  // namespace
}  // namespace tavolyn::sync
