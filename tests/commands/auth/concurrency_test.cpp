// Sign-ins side by side: the bcrypt check runs without the database lock and
// off the lane of other callers, yet guesses made at once never get more
// checks than the lockout allows.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include "auth_fixture.hpp"
#include "commands/auth/commands.hpp"
#include "command_runtime_fixture.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "testing/bcrypt_cost.hpp"

namespace tavolyn::auth {
namespace {

using commands::testing::body_from_text;

class ConcurrentSignInTest : public testing::AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    runtime_ = std::make_unique<commands::CommandRuntime>(io_, ctx_, 8);
  }
  void TearDown() override { runtime_.reset(); }

  // Delivers a call as caller `caller`; `done` receives its reply.
  void deliver(std::uint64_t caller, const char* name, const std::string& body,
               std::function<void(bool, std::string)> done) {
    runtime_->deliver(commands::Invocation{name, body_from_text(body), commands::ReplyChannel(std::move(done))}, caller);
  }
  std::int64_t failures(const char* identifier) {
    return count(std::string("SELECT COUNT(*) FROM user_login_attempts WHERE success = 0 AND identifier = '") +
                 identifier + "'");
  }

  boost::asio::io_context io_;
  std::unique_ptr<commands::CommandRuntime> runtime_;
};

TEST_F(ConcurrentSignInTest, FiftyWrongPinsAtOnceReachBcryptOnlyFiveTimes) {
  constexpr int kGuesses = 50;
  struct Replies {
    std::mutex m;
    std::vector<std::string> texts;
    std::promise<void> all;
  };
  auto replies = std::make_shared<Replies>();
  for (int i = 0; i < kGuesses; ++i) {
    deliver(static_cast<std::uint64_t>(i + 1), "pin_login", R"({"input":{"username":"waiter1","pin":"9182"}})",
            [replies](bool, std::string json) {
              std::lock_guard lock(replies->m);
              replies->texts.push_back(std::move(json));
              if (replies->texts.size() == kGuesses) replies->all.set_value();
            });
  }
  ASSERT_EQ(replies->all.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);

  int checked = 0, locked = 0;
  for (const auto& text : replies->texts) {
    if (text == R"("Invalid username or PIN")") ++checked;
    if (text.rfind(R"("Account locked. Try again in )", 0) == 0) ++locked;
  }
  EXPECT_EQ(checked, 5);
  EXPECT_EQ(locked, kGuesses - 5);
  EXPECT_EQ(failures("waiter1"), 5);
  // The right PIN is refused now, before it is looked at.
  EXPECT_EQ(pin_login_command(ctx_, {{"waiter1", testing::kDemoPins[4]}}).error().rfind("Account locked.", 0), 0u);
  EXPECT_EQ(failures("waiter1"), 5);
}

TEST_F(ConcurrentSignInTest, ASignInInProgressHoldsUpNoOtherCaller) {
  std::atomic<int> order{0};
  int sign_in_place = 0, status_place = 0;
  std::promise<void> both;
  std::atomic<int> replied{0};
  // The sign-in's check must take a while for the status to overtake it, so
  // the password is kept at the program's cost rather than the test programs'.
  exec("UPDATE users SET password_hash = '" + testing::hash_at_program_cost(testing::kOwnerPassword) +
       "' WHERE username = 'owner'");
  auto done = [&](int& place) {
    return [&](bool, std::string) {
      place = ++order;
      if (++replied == 2) both.set_value();
    };
  };
  deliver(1, "login", R"({"input":{"username":"owner","password":"Owner1234"}})", done(sign_in_place));
  deliver(2, "check_setup_status", "{}", done(status_place));
  ASSERT_EQ(both.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(status_place, 1) << "the status waited for the sign-in's bcrypt";
  EXPECT_EQ(sign_in_place, 2);
}

}  // namespace
}  // namespace tavolyn::auth
