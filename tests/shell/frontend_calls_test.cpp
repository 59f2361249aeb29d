#include "shell/frontend_calls.hpp"

#include <sys/stat.h>

#include <future>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <gtest/gtest.h>

#include "testing/temp_dir.hpp"

namespace tavolyn::shell {
namespace {

class FrontendCallsTest : public ::testing::Test {
 protected:
  FrontendCallsTest() : runtime_(io_, commands::CommandContext{nullptr, commands::AppHandle(&events_)}) {
    thread_ = std::thread([this] { io_.run(); });
  }
  ~FrontendCallsTest() override {
    work_.reset();
    io_.stop();
    thread_.join();
  }

  FrontendReply call(FrontendCalls& calls, std::string name, std::string body, bool raw = false) {
    auto promise = std::make_shared<std::promise<FrontendReply>>();
    calls.call(FrontendCall{std::move(name), raw, std::move(body)},
               [promise](FrontendReply r) { promise->set_value(std::move(r)); });
    auto future = promise->get_future();
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return {false, "<no reply>"};
    return future.get();
  }

  testing::TempDir dir_;
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_{io_.get_executor()};
  commands::EventBus events_;
  commands::CommandRuntime runtime_;
  std::thread thread_;
};

TEST_F(FrontendCallsTest, CommandsAndTheirErrors) {
  FrontendCalls calls(runtime_, events_, dir_.path());
  auto missing = call(calls, "create_order", "{}");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.json,
            R"("invalid args `input` for command `create_order`: command create_order missing required key input")");
  EXPECT_EQ(call(calls, "create_order", "", true).json,
            R"("invalid args `input` for command `create_order`: command create_order expected a value for key input but the IPC call used a bytes payload")");
  EXPECT_EQ(call(calls, "nope", "{}").json, R"("Command nope not found")");
  EXPECT_EQ(call(calls, "get_all_kitchen_stations", "").json, R"("Command get_all_kitchen_stations is not available yet")");
  auto bad = call(calls, "get_all_kitchen_stations", "{\"a\":");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.json.front(), '"');
  EXPECT_EQ(call(calls, "plugin:window|close", "{}").json, R"("Command plugin:window|close not allowed by ACL")");
}

TEST_F(FrontendCallsTest, EventOperations) {
  FrontendCalls calls(runtime_, events_, dir_.path());
  std::vector<std::string> seen;
  auto sub = events_.subscribe([&](const commands::EventBus::Message& m) { seen.push_back(*m); });
  auto first = call(calls, "plugin:event|listen", R"({"event":"kot:created"})");
  auto second = call(calls, "plugin:event|listen", R"({"event":"kot:created"})");
  EXPECT_TRUE(first.ok);
  EXPECT_NE(first.json, second.json);
  EXPECT_EQ(call(calls, "plugin:event|unlisten", R"({"event":"kot:created"})").json, "null");
  EXPECT_EQ(call(calls, "plugin:event|emit", R"({"event":"theme:changed","payload":{"theme":"dark"}})").json, "null");
  EXPECT_EQ(call(calls, "plugin:event|emit", R"({"event":"ping"})").json, "null");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], R"({"event":"theme:changed","id":1,"payload":{"theme":"dark"}})");
  EXPECT_EQ(seen[1], R"({"event":"ping","id":2,"payload":null})");
  EXPECT_EQ(call(calls, "plugin:event|emit", "{}").json,
            R"("invalid args `event` for command `plugin:event|emit`: command plugin:event|emit missing required key event")");
}

TEST_F(FrontendCallsTest, StoreKeepsValuesAndSavesOwnerOnly) {
  {
    FrontendCalls calls(runtime_, events_, dir_.path());
    auto rid = call(calls, "plugin:store|load", R"({"path":".auth.dat"})").json;
    EXPECT_EQ(call(calls, "plugin:store|load", R"({"path":".auth.dat"})").json, rid);
    EXPECT_EQ(call(calls, "plugin:store|get", R"({"rid":)" + rid + R"(,"key":"session"})").json, "null");
    EXPECT_EQ(call(calls, "plugin:store|set", R"({"rid":)" + rid + R"(,"key":"session","value":{"token":"t"}})").json,
              "null");
    EXPECT_EQ(call(calls, "plugin:store|has", R"({"rid":)" + rid + R"(,"key":"session"})").json, "true");
    EXPECT_EQ(call(calls, "plugin:store|set", R"({"rid":)" + rid + R"(,"key":"gone","value":1})").json, "null");
    EXPECT_EQ(call(calls, "plugin:store|delete", R"({"rid":)" + rid + R"(,"key":"gone"})").json, "true");
    EXPECT_EQ(call(calls, "plugin:store|delete", R"({"rid":)" + rid + R"(,"key":"gone"})").json, "false");
    EXPECT_EQ(call(calls, "plugin:store|save", R"({"rid":)" + rid + "}").json, "null");
    EXPECT_EQ(call(calls, "plugin:store|get", R"({"rid":99,"key":"session"})").json, R"("Store not found: 99")");
    for (const char* path : {"../x", "a/b", "", ".."}) {
      EXPECT_FALSE(call(calls, "plugin:store|load", std::string(R"({"path":")") + path + "\"}").ok) << path;
    }
  }
  struct stat st {};
  ASSERT_EQ(stat((dir_ / ".auth.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  FrontendCalls again(runtime_, events_, dir_.path());
  auto rid = call(again, "plugin:store|load", R"({"path":".auth.dat"})").json;
  EXPECT_EQ(call(again, "plugin:store|get", R"({"rid":)" + rid + R"(,"key":"session"})").json, R"({"token":"t"})");
}

}  // namespace
}  // namespace tavolyn::shell
