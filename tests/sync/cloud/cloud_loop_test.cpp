// The primary's background pushes, with waits that only count and a
// stand-in cloud service on loopback.
#include "sync/cloud/cloud_loop.hpp"

#include <gtest/gtest.h>

#include "db/init.hpp"
#include "sync/cloud/cloud_cycle.hpp"
#include "sync/cloud/cloud_fixture.hpp"
#include "sync/cloud/cloud_state.hpp"
#include "sync/sync_testing.hpp"

namespace tavolyn::sync::cloud {
namespace {

using testing::Server;
using testing::StandInCloud;
using namespace std::chrono_literals;

class CloudLoopTest : public testing::CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Till', "
         "'primary')");
  }

  // Runs the loop until it has waited `passes` times after a pass (the role
  // is then turned to client, which ends it at the next pass). What each
  // pass saw is read in `on_wait`.
  std::vector<std::chrono::seconds> run_loop(int passes, std::function<void(int)> on_wait = {}) {
    std::vector<std::chrono::seconds> waits;
    CloudLoopEnv env;
    env.open = [&](const std::filesystem::path& path) -> Result<std::shared_ptr<db::Database>> {
      if (open_failures_ > 0) {
        --open_failures_;
        return err("unable to open database file");
      }
      auto opened = db::init_database(path);
      if (!opened) return err(opened.error().text());
      return *opened;
    };
    env.wait = [&](std::chrono::seconds s) {
      waits.push_back(s);
      if (on_wait) on_wait(static_cast<int>(waits.size()));
      if (static_cast<int>(waits.size()) == passes + 1) exec("UPDATE terminal_config SET role = 'client'");
      return true;
    };
    env.keys = &keys_;
    run_cloud_sync_loop(test_db_->path(), "T1", env);
    return waits;
  }

  StandInCloud cloud_;
  int open_failures_ = 0;
};

TEST_F(CloudLoopTest, WaitsThirtySecondsThenFiveMinutesAfterEachPassUntilTheRoleChanges) {
  sync::testing::LogCapture log({std::string(kCloudLogTarget)});
  std::vector<std::size_t> seen;
  auto waits = run_loop(2, [&](int) { seen.push_back(cloud_.requests().size()); });
  EXPECT_EQ(waits, (std::vector<std::chrono::seconds>{30s, 300s, 300s}));
  // Without a configuration no pass asks the cloud anything, and says nothing.
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 0, 0}));
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "warning Terminal role changed from Primary \u2014 stopping cloud sync loop");
}

TEST_F(CloudLoopTest, AConfiguredPrimaryPushesOnEveryPassAndLogsEachFailure) {
  ASSERT_TRUE(save_cloud_config(db(), &keys_, cloud_.origin(), "k").ok());
  add_order("a1", "2026-02-28");
  cloud_.answer_with([](const Server::Request&) { return Server::answer(401, "no"); });
  std::vector<std::size_t> seen;
  sync::testing::LogCapture log({std::string(kCloudLogTarget)});
  run_loop(2, [&](int) { seen.push_back(cloud_.requests().size()); });
  // The first request leaves only after the first wait.
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2}));
  int failures = 0;
  for (const auto& l : log.lines()) {
    if (l == "warning Cloud sync cycle failed: Authentication failed \u2014 check API key (will retry in 300s)") {
      ++failures;
    }
  }
  EXPECT_EQ(failures, 2);
}

TEST_F(CloudLoopTest, ADatabaseThatDoesNotOpenSkipsOnePass) {
  ASSERT_TRUE(save_cloud_config(db(), &keys_, cloud_.origin(), "k").ok());
  add_order("a1", "2026-02-28");
  cloud_.answer_with([](const Server::Request& req) {
    (void)req;
    return Server::answer(200, R"({"success":true,"stats":{"orders":1,"orderItems":0,"kots":0,"kotItems":0,"payments":0,"creditNotes":0}})");
  });
  open_failures_ = 1;
  sync::testing::LogCapture log({std::string(kCloudLogTarget)});
  std::vector<std::size_t> seen;
  run_loop(2, [&](int) { seen.push_back(cloud_.requests().size()); });
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 0, 1}));
  auto lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "warning Cloud sync: failed to open DB \u2014 unable to open database file"),
            lines.end());
}

TEST_F(CloudLoopTest, AKeyThatDoesNotDecryptIsLoggedAndRetried) {
  exec("UPDATE settings SET cloud_api_url = 'https://cloud.example', cloud_api_key = 'bm90IGEgc2VjcmV0IGF0IGFsbCE='");
  sync::testing::LogCapture log({std::string(kCloudLogTarget)});
  run_loop(1);
  int unreadable = 0;
  for (const auto& l : log.lines()) {
    if (l.rfind("warning Cloud sync: failed to read config \u2014 Failed to decrypt cloud API key: ", 0) == 0) ++unreadable;
  }
  EXPECT_EQ(unreadable, 1);
}

}  // namespace
}  // namespace tavolyn::sync::cloud
