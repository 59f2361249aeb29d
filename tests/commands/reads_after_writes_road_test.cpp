// A browser page sends its calls over several connections at once, so a read
// can arrive while a write that the same page sent before it still waits for
// the database on another connection. The read must not be answered from the
// moment before that write.

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "browser_host_fixture.hpp"
#include "testing/bcrypt_cost.hpp"

namespace tavolyn::testing {
namespace {

using Reply = std::pair<unsigned, std::string>;
using namespace std::chrono_literals;

class ReadsAfterWritesTest : public BrowserHostTest {
 protected:
  std::future<Reply> send(std::string command, std::string body) {
    return std::async(std::launch::async, [this, command = std::move(command), body = std::move(body)] {
      return invoke(command, body);
    });
  }
};

TEST_F(ReadsAfterWritesTest, AReadOnAnotherConnectionWaitsForItsSessionsEarlierWrite) {
  const std::string manager = R"({"token":")" + sign_in("manager", kStaffPassword) + "\"";
  const std::string owner = R"({"token":")" + sign_in("owner", kOwnerPassword) + "\"";
  // A sign-in's write finishes just after its reply: none may be counted below.
  for (int i = 0; i < 5000 && runtime_->unfinished_writes() != 0; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(runtime_->unfinished_writes(), 0u);
  std::future<Reply> write, read, anonymous;
  {
    // The write is held behind the shared connection, taken here.
    auto held = test_db_->db->lock();
    ASSERT_TRUE(held.ok()) << held.error();
    write = send("create_category", manager + R"(,"input":["Soups",null,null,9,true,5,false]})");
    for (int i = 0; i < 5000 && runtime_->unfinished_writes() == 0; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(runtime_->unfinished_writes(), 1u) << "the write never arrived";

    read = send("get_categories", manager + "}");
    anonymous = send("check_setup_status", "{}");
    // Another session's read does not wait for this write.
    auto other = invoke("get_categories", owner + "}");
    EXPECT_EQ(other.first, 200u) << other.second;
    EXPECT_EQ(other.second.find(R"("name":"Soups")"), std::string::npos) << other.second;

    if (read.wait_for(300ms) == std::future_status::ready) {
      auto early = read.get();
      FAIL() << "the read was answered before the write it followed: " << early.second;
    }
    // A read without a session cannot be told from this page's own.
    EXPECT_EQ(anonymous.wait_for(0ms), std::future_status::timeout) << "a read without a session overtook a write";
  }
  auto written = write.get();
  EXPECT_EQ(written.first, 200u) << written.second;
  auto seen = read.get();
  EXPECT_EQ(seen.first, 200u) << seen.second;
  EXPECT_NE(seen.second.find(R"("name":"Soups")"), std::string::npos) << seen.second;
  EXPECT_EQ(anonymous.get().first, 200u);
  EXPECT_EQ(runtime_->unfinished_writes(), 0u);
}

TEST_F(ReadsAfterWritesTest, AReadWaitsForAWritesDatabaseWorkButNotForItsSlowWork) {
  // A sign-in checks the password with bcrypt between its two locked steps:
  // a read that follows it waits for the first, never for bcrypt. The check
  // must take a while for that to show, so the password is kept at the
  // program's cost rather than the test programs' lowest.
  sql("UPDATE users SET password_hash = '" + hash_at_program_cost(kStaffPassword) + "' WHERE username = 'manager'");
  const std::string body = R"({"input":{"username":"manager","password":")" + std::string(kStaffPassword) + "\"}}";
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 5000 && runtime_->unfinished_writes() != 0; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(runtime_->unfinished_writes(), 0u);
    std::future<Reply> login, status;
    {
      // The sign-in's first step waits behind the connection taken here, so
      // the read surely arrives while the sign-in is unfinished.
      auto held = test_db_->db->lock();
      ASSERT_TRUE(held.ok()) << held.error();
      login = send("login", body);
      for (int i = 0; i < 5000 && runtime_->unfinished_writes() == 0; ++i) std::this_thread::sleep_for(1ms);
      ASSERT_EQ(runtime_->unfinished_writes(), 1u) << "the sign-in never arrived";
      status = send("check_setup_status", "{}");
      EXPECT_EQ(status.wait_for(100ms), std::future_status::timeout) << "the read overtook the sign-in's first step";
    }
    auto answered = status.get();
    EXPECT_EQ(answered.first, 200u) << answered.second;
    EXPECT_EQ(login.wait_for(0ms), std::future_status::timeout)
        << "the read waited for the sign-in's password check";
    EXPECT_EQ(login.get().first, 200u);
  }
}

}  // namespace
}  // namespace tavolyn::testing
