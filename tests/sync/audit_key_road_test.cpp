// Every terminal signs and verifies the audit entries it writes under the
// installation's key, over real loopback: a terminal that joins takes the
// key from its bundle through the primary's bootstrap route, and one that
// joined while joiners could not (it holds none, and writes unsigned) takes
// it from the primary at its next catch-up, its unsigned entries then signed
// in its chain.

#include <gtest/gtest.h>

#include "commands/audit/audit_chain.hpp"
#include "commands/kit/services.hpp"
#include "joined_terminals.hpp"
#include "keys/keys.hpp"
#include "lib/startup.hpp"
#include "startup_testing.hpp"
#include "sync/full_sync/lan_client.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::sync {
namespace {

using testing::JoinedTerminals;
using testing::NoCredentialStore;

class AuditKeysRoad : public JoinedTerminals {
 protected:
  void SetUp() override {
    JoinedTerminals::SetUp();
    installation_.fill(0x3c);
    // The primary holds the installation's key, as its start made it.
    web_->state->services.audit_keys = &primary_keys_;
  }

  // `entries` audit entries written on `db` as a till's commands write them.
  static void write_entries(db::Database& db, const commands::AuditKeySource& keys, int entries) {
    commands::Services services{.audit_keys = &keys};
    for (int i = 0; i < entries; ++i) {
      auto done = db.run([&](db::LockedConnection& c) {
        return audit::record_audit_entry(*c, services, {.action = "order_cancel", .entity_type = "order"});
      });
      ASSERT_TRUE(done.ok()) << done.error();
    }
  }
  static audit::AuditIntegrityReport check(db::Database& db, const std::optional<crypto::Key>& key) {
    auto report = db.run([&](db::LockedConnection& c) { return audit::verify_audit_chain(*c, key); });
    EXPECT_TRUE(report.ok()) << report.error();
    return report.value_or(audit::AuditIntegrityReport{});
  }

  std::size_t handed() {
    auto lines = log_.lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("Handed the installation's audit key") != std::string::npos;
    }));
  }

  struct FixedKey final : commands::AuditKeySource {
    explicit FixedKey(const crypto::Key& held) : key(held) {}
    std::optional<commands::AuditKey> audit_key() const override { return key; }
    const crypto::Key& key;
  };
  crypto::Key installation_{};
  FixedKey primary_keys_{installation_};
};

TEST_F(AuditKeysRoad, AJoinerSignsWithTheInstallationsKeyFromItsBundle) {
  auto folder = tavolyn::testing::open_fresh_database();
  NoCredentialStore store;
  crypto::KeyCustody keys(store);
  {
    auto c = folder->db->lock();
    ASSERT_TRUE(c.ok());
    keys.init_encryption_key(**c, folder->dir.path());
  }
  commands::CustodyAuditKeys audit_keys(keys);
  commands::CommandContext ctx{folder->db, commands::Services{.audit_keys = &audit_keys, .keys = &keys}, {}};
  setup::JoinHooks hooks;
  hooks.primary_port = web_->server->port();
  auto joined = setup::join_existing_setup(ctx, {"127.0.0.1", testing::kManagerPin, "Kitchen", "client"}, hooks);
  ASSERT_TRUE(joined.ok()) << joined.error();

  ASSERT_EQ(keys.audit_key(), installation_);
  write_entries(*folder->db, audit_keys, 3);
  auto report = check(*folder->db, keys.audit_key());
  EXPECT_TRUE(report.is_valid) << report.first_invalid_reason.value_or("");
  EXPECT_EQ(report.verified_entries, 3);
  EXPECT_EQ(report.total_entries, 3);
  EXPECT_EQ(report.legacy_entries, 0);
  // Kept under the joiner's own data key: its file and row read back without the primary.
  EXPECT_TRUE(std::filesystem::exists(folder->dir.path() / crypto::kAuditKeyFileName));
  NoCredentialStore again_store;
  crypto::KeyCustody restarted(again_store);
  auto c = folder->db->lock();
  restarted.init_encryption_key(**c, folder->dir.path());
  std::filesystem::remove(folder->dir.path() / crypto::kAuditKeyFileName);
  EXPECT_TRUE(restarted.load_audit_hmac_key(folder->dir.path(), **c));
  EXPECT_EQ(restarted.audit_key(), installation_);
}

// The bar joined in SetUp and never took the key: what it writes is
// unsigned, and its check says it verified nothing. Its next catch-up (the
// program's own, over the primary's web server) brings the key.
TEST_F(AuditKeysRoad, ATerminalThatHoldsNoKeyTakesItAtItsCatchUpAndItsChainVerifies) {
  NoCredentialStore store;
  crypto::KeyCustody keys(store);
  {
    auto c = bar_->db().lock();
    ASSERT_TRUE(c.ok());
    keys.init_encryption_key(**c, bar_->shared_db()->path().parent_path());
  }
  commands::CustodyAuditKeys audit_keys(keys);
  write_entries(bar_->db(), audit_keys, 2);
  auto unsigned_chain = check(bar_->db(), std::nullopt);
  EXPECT_FALSE(unsigned_chain.is_valid);
  EXPECT_EQ(unsigned_chain.legacy_entries, 2);

  full_sync::LanSyncOptions options;
  options.primary_port = web_->server->port();
  options.audit_key_missing = [&] { return !keys.audit_key(); };
  options.take_audit_key = [&](db::Database& db, const AuditKeyOffer& offer) {
    return app::take_installation_audit_key(db, keys, {offer.seed, offer.wrapped}, {});
  };
  const EventEmitter no_events;
  ASSERT_TRUE(full_sync::run_lan_full_sync(FullSyncRun{bar_->db(), bar_->slot(), no_events, bar_->shared_db().get()},
                                           options)
                  .ok());
  ASSERT_EQ(keys.audit_key(), installation_);
  write_entries(bar_->db(), audit_keys, 1);
  auto report = check(bar_->db(), keys.audit_key());
  EXPECT_TRUE(report.is_valid) << report.first_invalid_reason.value_or("");
  EXPECT_EQ(report.verified_entries, 3);
  EXPECT_EQ(report.legacy_entries, 0);

  // Another catch-up asks for nothing more.
  const std::size_t asked = handed();
  EXPECT_EQ(asked, 1u);
  ASSERT_TRUE(full_sync::run_lan_full_sync(FullSyncRun{bar_->db(), bar_->slot(), no_events, bar_->shared_db().get()},
                                           options)
                  .ok());
  EXPECT_EQ(handed(), asked);
}

}  // namespace
}  // namespace tavolyn::sync
