// The installation's sync token through a primary's restarts and restores,
// over real loopback sockets: the primary as the program starts it (the real
// start-up over a data folder of its own, set up by hand, not by the
// wizard), a client till with its own database and sync manager that joined
// it once. A restart keeps the client without its joining again; a restore
// brings the token back where the data key that wrote it holds, and where it
// does not, the client says that the primary refuses it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "commands/auth/session.hpp"
#include "commands/backups/backup_files.hpp"
#include "commands/backups/restore.hpp"
#include "commands/sync/commands.hpp"
#include "crypto/credentials.hpp"
#include "queue_testing.hpp"
#include "relay_testing.hpp"
#include "startup_testing.hpp"
#include "sync/messages/broadcast.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using testing::eventually;
using testing::LogCapture;
using testing::Till;

constexpr const char* kManagerPin = "2468";

// A data folder whose database says: set up, this terminal the primary T1
// on `port`, with a manager PIN and a backup folder. No token is stored.
std::filesystem::path primary_folder(const std::filesystem::path& root, const std::string& name, std::uint16_t port,
                                     const std::filesystem::path& backups) {
  auto dir = root / name;
  std::filesystem::create_directories(dir);
  tavolyn::testing::make_fresh_database_file(dir);
  testing::exec_on(dir / "pos.db",
                   "INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role, websocket_port) "
                   "VALUES (1, 'T1', 'Main', 'primary', " + std::to_string(port) + "); "
                   "UPDATE settings SET setup_completed = 1, restaurant_uid = 'r-1', manager_pin = '" +
                       *crypto::hash_pin(kManagerPin) + "', backup_folder_path = '" + backups.string() +
                       "' WHERE id = 1; "
                       // Its client T2 joined before credentials came, with the shared token.
                       "INSERT INTO terminal_heartbeats (terminal_id, terminal_name, last_seen, is_online, updated_at) "
                       "VALUES ('T2', 'Bar', '2025-03-01 10:00:00', 0, '2025-03-01 10:00:00')");
  return dir;
}

// One run of the primary program over its folder; gone with the object,
// as a program that ends.
struct PrimaryRun {
  PrimaryRun(const std::filesystem::path& dir, crypto::KeyCustody& keys) : dir(dir), keys(keys) {
    auto r = testing::start_program(dir, keys, slot);
    if (!r) throw std::runtime_error("start: " + r.error());
    started = std::move(*r);
    if (!eventually([&] { return slot->manager()->has_sync_server(); })) throw std::runtime_error("no sync server");
  }
  ~PrimaryRun() {
    started.db.reset();
    slot.reset();
  }
  std::string token() { return slot->manager()->get_sync_auth_token().value_or(""); }

  std::filesystem::path dir;
  crypto::KeyCustody& keys;
  std::shared_ptr<SyncManagerSlot> slot;
  app::StartedApp started;
};

// What a client's sync badge reads: the status record of get_sync_state.
SyncState state_of(Till& till) {
  auto state = sync_commands::get_sync_state_command(till.ctx(), {till.token()});
  if (!state) {
    ADD_FAILURE() << state.error();
    return {};
  }
  return *state;
}

// True once a message sent by the primary reaches the client over the link.
bool primary_reaches(PrimaryRun& primary, Till& client) {
  auto link = std::dynamic_pointer_cast<SyncClient>(client.manager().get_sync_client());
  if (!link) return false;
  auto heard = link->subscribe();
  broadcast_kot_printed(primary.slot.get(), "k-after-restart", "o-1", "2025-03-01T18:45:07.120+05:30");
  while (auto item = heard->receive_for(3000ms)) {
    if (item->value && message_type_name(*item->value) == "kot_printed") return true;
  }
  return false;
}

class TokenRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TAVOLYN_DISCOVERY", "off", 1);
    ::unsetenv("TAVOLYN_SYNC_TOKEN");
    backups_ = root_.path() / "backups";
  }
  void TearDown() override { ::unsetenv("TAVOLYN_DISCOVERY"); }

  // A client that joined the primary once: it holds the token the primary
  // presented then, and nothing ever gives it another.
  std::unique_ptr<Till> joined_client(const std::string& token) {
    auto client = std::make_unique<Till>("T2", db::TerminalRole::Client, port_, token);
    client->start();
    EXPECT_TRUE(eventually([&] { return client->manager().get_connection_state() == ConnectionState::Connected; },
                           10s));
    return client;
  }

  tavolyn::testing::TempDir root_;
  std::filesystem::path backups_;
  const std::uint16_t port_ = testing::unused_port();
  testing::NoCredentialStore no_store_;
};

TEST_F(TokenRoadTest, ARestartedPrimaryTakesItsClientsBackWithinFiveSecondsWithoutAJoin) {
  auto dir = primary_folder(root_.path(), "primary", port_, backups_);
  std::string presented;
  std::unique_ptr<Till> client;
  {
    crypto::KeyCustody keys(no_store_);
    PrimaryRun first(dir, keys);
    presented = first.token();
    ASSERT_EQ(presented.size(), 64u);
    client = joined_client(presented);
  }
  // The program ends; its client loses the link and keeps trying.
  ASSERT_TRUE(eventually([&] { return client->manager().get_connection_state() != ConnectionState::Connected; }));

  crypto::KeyCustody keys(no_store_);  // a new process: its key custody starts empty
  PrimaryRun second(dir, keys);
  const auto back = std::chrono::steady_clock::now();
  EXPECT_EQ(second.token(), presented);
  ASSERT_TRUE(eventually([&] { return client->manager().get_connection_state() == ConnectionState::Connected; },
                         5s))
      << "status " << json::to_json(state_of(*client).status) << ", error "
      << state_of(*client).error.value_or("none");
  EXPECT_LT(std::chrono::steady_clock::now() - back, 5s);
  EXPECT_EQ(client->manager().get_sync_auth_token(), presented);
  EXPECT_TRUE(primary_reaches(second, *client)) << "a message of the restarted primary reaches the client";
}

// The primary put on a fresh data folder from its backup. Where the data key
// that wrote the backup's token holds there too (one credential store's key),
// the restored primary presents that token after its restart and the client
// is taken back without joining. Where another data key holds (another
// machine), the new folder keeps its own token, and the client's status says
// the primary refuses it, with the primary's reason, instead of reconnecting.
TEST_F(TokenRoadTest, ARestoreOntoAFreshFolderBringsTheTokenBackWhereItsDataKeyHolds) {
  struct Case {
    const char* name;
    bool same_data_key;
  };
  for (const Case& k : {Case{"same data key", true}, Case{"another data key", false}}) {
    SCOPED_TRACE(k.name);
    const std::string tag = k.same_data_key ? "same" : "other";
    auto old_dir = primary_folder(root_.path(), "old-" + tag, port_, backups_);
    crypto::KeyCustody old_keys(no_store_);
    std::string presented;
    std::string backup_name;
    std::unique_ptr<Till> client;
    {
      PrimaryRun old_primary(old_dir, old_keys);
      presented = old_primary.token();
      client = joined_client(presented);
      auto backup = backups::create_backup_file(*old_primary.started.db, backups_.string(), "_" + tag,
                                                std::chrono::system_clock::now());
      ASSERT_TRUE(backup.ok()) << backup.error();
      backup_name = backup->filename;
    }

    // The new folder was set up on its own first: it drew a token of its own.
    auto new_dir = primary_folder(root_.path(), "new-" + tag, port_, backups_);
    crypto::KeyCustody other_keys(no_store_);
    crypto::KeyCustody& new_keys = k.same_data_key ? old_keys : other_keys;
    {
      PrimaryRun fresh(new_dir, new_keys);
      ASSERT_NE(fresh.token(), presented);
      std::string session;
      {
        auto conn = fresh.started.db->lock();
        ASSERT_TRUE(conn.ok());
        auto made = auth::create_session(**conn, commands::Services{}, "user_default_owner", "owner", std::nullopt);
        ASSERT_TRUE(made.ok()) << made.error();
        session = made->token;
      }
      commands::CommandContext ctx{fresh.started.db,
                                   commands::Services{.data_dir = &fresh.dir, .keys = &new_keys,
                                                      .sync_slot = fresh.slot.get()},
                                   {}};
      LogCapture log({"tavolyn_lib::commands::backups"});
      auto restored = backups::restore_database_backup_command(ctx, {session, kManagerPin, backup_name});
      ASSERT_TRUE(restored.ok()) << restored.error();
      if (!k.same_data_key) {
        EXPECT_THAT(log.lines(), Contains("warning The backup's sync token is under another data key: this terminal "
                                          "keeps its own, and terminals that joined with the backup's must join "
                                          "again"));
      }
    }

    // The front end restarts the program after a restore.
    PrimaryRun restarted(new_dir, new_keys);
    if (k.same_data_key) {
      EXPECT_EQ(restarted.token(), presented);
      EXPECT_TRUE(eventually([&] { return client->manager().get_connection_state() == ConnectionState::Connected; },
                             5s));
      EXPECT_TRUE(primary_reaches(restarted, *client));
    } else {
      EXPECT_NE(restarted.token(), presented);
      ASSERT_TRUE(eventually([&] { return state_of(*client).status == ConnectionState::Refused; }, 10s))
          << json::to_json(state_of(*client).status);
      // Retried by the same back-off as any closed link, and throttled by
      // the primary, it stays refused for that reason: never "reconnecting".
      for (int i = 0; i < 20; ++i) {
        SyncState s = state_of(*client);
        EXPECT_EQ(s.status, ConnectionState::Refused);
        EXPECT_EQ(s.error, "Invalid auth token");
        std::this_thread::sleep_for(100ms);
      }
      EXPECT_EQ(restarted.slot->manager()->connected_client_count(), 0u);
    }
  }
}

}  // namespace
}  // namespace tavolyn::sync
