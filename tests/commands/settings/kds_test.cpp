// The kitchen-display commands: thresholds, device sessions and their
// revocation under the manager PIN, and the address for a display's browser.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "commands/kds/commands.hpp"
#include "commands/kds/local_address.hpp"
#include "commands/kit/attempt_limiter.hpp"
#include "json/write.hpp"
#include "settings/settings_fixture.hpp"

namespace tavolyn::kds {
namespace {

using commands::KdsThresholds;

// Drives the kitchen-display commands directly through ctx_. The helpers write rows straight into
// kds_sessions, so a test can set up states such as expired but still marked active. manager_ is
// the session that may edit, and tests take a waiter's session where the permission should be
// missing.
class KdsTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    manager_ = session_for(testing::kManagerId);  // holds settings:edit_kds
  }
  // An empty optional leaves that threshold as stored. The braces fill the arguments by position:
  // token, warning, overdue.
  Result<KdsThresholds> set(std::optional<std::int32_t> warning, std::optional<std::int32_t> overdue) {
    return update_kds_settings_command(ctx_, {manager_, warning, overdue});
  }
  // A device session whose times are UTC RFC 3339, as the display's sign-in writes them.
  void add_session(const std::string& id, const std::string& expires, const std::string& activity, int active = 1) {
    // The values are pasted into the SQL text, so an id must not contain a single quote. The
    // digest, device id and device name derive from the id, and created_at is fixed because the
    // JSON test compares it literally.
    exec("INSERT INTO kds_sessions (id, token_digest, device_id, device_name, created_at, expires_at, last_activity_at, "
         "is_active) VALUES ('" + id + "', 'tok-" + id + "', 'dev-" + id + "', 'Tablet " + id +
         "', '2025-03-14T01:00:00Z', '" + expires + "', '" + activity + "', " + std::to_string(active) + ")");
  }
  std::int64_t active(const std::string& id) {
    return count("SELECT is_active FROM kds_sessions WHERE id = '" + id + "'");
  }
  std::string manager_;
};

// Folds a success and a refusal into one text, so a table of cases needs a single outcome column:
// thresholds 1 and 120 give "1/120", an error gives its message.
std::string pair_text(const Result<KdsThresholds>& r) {
  if (!r.ok()) return r.error();
  return std::to_string(r->warning_threshold) + "/" + std::to_string(r->overdue_threshold);
}

TEST_F(KdsTest, ThresholdsAreCheckedWarningFirstAndOnlyTheGivenOnesWritten) {
  struct Case {
    std::optional<std::int32_t> warning, overdue;
    const char* outcome;  // "warning/overdue" after the call, or the refusal
  };
  // The cases share one settings row and run in order, so each outcome builds on the ones before:
  // {60, none} gives "60/120" because the previous case stored 120. With {61, 500} both values are
  // out of range and only the warning is reported.
  const Case cases[] = {
      {0, std::nullopt, "Warning threshold must be between 1 and 60 minutes"},
      {61, std::nullopt, "Warning threshold must be between 1 and 60 minutes"},
      {61, 500, "Warning threshold must be between 1 and 60 minutes"},
      {std::nullopt, 121, "Overdue threshold must be between 1 and 120 minutes"},
      {1, 120, "1/120"},
      {60, std::nullopt, "60/120"},
      {std::nullopt, 20, "60/20"},
      {30, 20, "30/20"},  // the overdue threshold need not exceed the warning one
      {std::nullopt, std::nullopt, "30/20"},
      {20, 0, "Overdue threshold must be between 1 and 120 minutes"},
  };
  for (const auto& c : cases) EXPECT_EQ(pair_text(set(c.warning, c.overdue)), c.outcome);
  // In the last case the warning of 20 is within range but the overdue of 0 is not. A stored 30
  // shows that both are checked before either is written.
  EXPECT_EQ(stored("kds_warning_threshold"), "30");
  // Reading takes any of these staff sessions; the waiter who is answered here is refused the
  // update just below.
  EXPECT_EQ(pair_text(get_kds_settings_command(ctx_, {session_for(testing::kWaiterId)})), "30/20");

  EXPECT_EQ(pair_text(update_kds_settings_command(ctx_, {session_for(testing::kWaiterId), 15, std::nullopt})),
            "Permission denied: settings:edit_kds permission required");
  // With both columns NULL the read falls back to 10 and 15.
  exec("UPDATE settings SET kds_warning_threshold = NULL, kds_overdue_threshold = NULL");
  EXPECT_EQ(pair_text(get_kds_settings_command(ctx_, {manager_})), "10/15");
  EXPECT_EQ(pair_text(get_kds_settings_command(ctx_, {"gone"})), "Invalid or expired session");
}

TEST_F(KdsTest, SessionsListedAreActiveAndUnexpiredLatestActivityFirst) {
  set_now("2025-03-14 09:15:00");  // the clock's local time; the rows are UTC
  // The UTC text has a space at index 10 between date and time; replacing it with T gives it the
  // shape of the stored rows.
  const std::string now_utc = [&] {
    std::string t = format_utc(now_);
    t[10] = 'T';
    return t;
  }();
  // The rows are dated by the UTC day of the set clock. They fall on the intended side of now as
  // long as the UTC time of day is later than 00:00:01 and earlier than 23:00.
  const std::string today = now_utc.substr(0, 10);
  // Guards against comparing times as plain text. 'T' sorts after a space, so
  // "2025-03-14T00:00:01Z" would count as later than "2025-03-14 03:45:00" and this expired row
  // would be listed.
  add_session("expired-earlier-today", today + "T00:00:01Z", today + "T00:00:00Z");
  add_session("later-today", today + "T23:59:59Z", today + "T02:00:00Z");
  add_session("quiet", today + "T23:00:00Z", today + "T01:00:00Z");
  // The offset written as +00:00 and the fraction of a second must both be understood, or this row
  // would be dropped or misplaced.
  add_session("busy", today + "T23:00:00+00:00", today + "T03:30:00.250Z");
  // Its activity at 04:00 is the latest of all, so it would head the list if inactive rows were
  // let through.
  add_session("revoked", today + "T23:59:59Z", today + "T04:00:00Z", 0);

  auto list = get_kds_sessions_command(ctx_, {session_for(testing::kWaiterId)});
  ASSERT_TRUE(list.ok()) << list.error();
  std::vector<std::string> ids;
  for (const auto& s : *list) {
    ids.push_back(s.id);
    EXPECT_TRUE(s.is_active);
  }
  // Ordered by last activity: 03:30, 02:00, 01:00. The expiry plays no part, as later-today
  // expires last but comes second.
  EXPECT_EQ(ids, (std::vector<std::string>{"busy", "later-today", "quiet"}));
  EXPECT_EQ((*list)[1].device_id, "dev-later-today");
  EXPECT_EQ((*list)[1].device_name, std::optional<std::string>("Tablet later-today"));
  EXPECT_EQ((*list)[1].expires_at, today + "T23:59:59Z");
  // Comparing the whole text also shows that the token digest stays out of the reply and that the
  // stored times pass through unchanged.
  EXPECT_EQ(json::to_json((*list)[2]),
            R"({"id":"quiet","deviceId":"dev-quiet","deviceName":"Tablet quiet","createdAt":"2025-03-14T01:00:00Z",)"
            R"("expiresAt":")" + today + R"(T23:00:00Z","lastActivityAt":")" + today +
                R"(T01:00:00Z","isActive":true})");
}

TEST_F(KdsTest, RevokingNeedsTheKdsPermissionThenTheManagerPin) {
  add_session("s1", "2099-01-01T00:00:00Z", "2025-03-14T01:00:00Z");
  add_session("s2", "2099-01-01T00:00:00Z", "2025-03-14T01:00:00Z");
  add_session("old", "2099-01-01T00:00:00Z", "2025-03-14T01:00:00Z", 0);
  auto revoke = [&](const std::string& token, const std::string& id, const std::string& pin) {
    auto r = revoke_kds_session_command(ctx_, {token, id, pin});
    return r.ok() ? std::string("true") : r.error();
  };
  const std::string waiter = session_for(testing::kWaiterId);

  // No PIN is configured yet, so this refusal shows that the permission is checked before the PIN.
  EXPECT_EQ(revoke(waiter, "s1", "2468"), "Permission denied: settings:edit_kds permission required");
  EXPECT_EQ(revoke(manager_, "s1", "2468"), "Manager PIN not configured");
  set_manager_pin("24680");
  EXPECT_EQ(revoke(manager_, "s1", ""), "Manager PIN is required");
  EXPECT_EQ(revoke(manager_, "s1", "1111"), "Invalid manager PIN");
  // The four refused calls above must have left the row alone.
  EXPECT_EQ(active("s1"), 1);
  EXPECT_EQ(revoke(manager_, "nope", "24680"), "Session not found");
  EXPECT_EQ(revoke(manager_, "s1", "24680"), "true");
  EXPECT_EQ(active("s1"), 0);
  EXPECT_EQ(revoke(manager_, "old", "24680"), "true");  // inactive but there

  // A stored value that cannot be read as a hash has its own refusal, distinct from a wrong PIN.
  // s2 is untouched until here, so its state depends on this call alone.
  exec("UPDATE settings SET manager_pin = 'not-a-hash'");
  EXPECT_EQ(revoke(manager_, "s2", "24680"), "PIN verification failed");
  EXPECT_EQ(active("s2"), 1);
}

TEST_F(KdsTest, RevokingAllCountsTheSessionsItEnded) {
  set_manager_pin("2468");
  add_session("a", "2099-01-01T00:00:00Z", "2025-03-14T01:00:00Z");
  add_session("b", "2000-01-01T00:00:00Z", "2025-03-14T01:00:00Z");  // expired, still marked active
  add_session("c", "2099-01-01T00:00:00Z", "2025-03-14T01:00:00Z", 0);
  auto all = [&](const std::string& pin) {
    auto r = revoke_all_kds_sessions_command(ctx_, {manager_, pin});
    return r.ok() ? std::to_string(*r) : r.error();
  };
  EXPECT_EQ(all("9999"), "Invalid manager PIN");
  // Counts a and b: the active mark decides, not the expiry, and c was already inactive. The
  // second call finds none left to end and answers 0.
  EXPECT_EQ(all("2468"), "2");
  EXPECT_EQ(all("2468"), "0");
  EXPECT_EQ(count("SELECT COUNT(*) FROM kds_sessions"), 3);  // nothing deleted
  EXPECT_EQ(revoke_all_kds_sessions_command(ctx_, {session_for(testing::kWaiterId), "2468"}).error(),
            "Permission denied: settings:edit_kds permission required");
}

TEST_F(KdsTest, WrongPinsAreCountedWithThoseOfEveryOtherManagerPinCheck) {
  commands::AttemptLimiter attempts;
  // ctx_ keeps only a pointer, so the limiter has to outlive the calls below.
  ctx_.services.pin_attempts = &attempts;
  set_manager_pin("2468");
  add_session("s1", "2099-01-01T00:00:00Z", "2025-03-14T01:00:00Z");
  // Five wrong PINs go to one command and the sixth attempt to the other, which is held back only
  // if the two share a count.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(revoke_all_kds_sessions_command(ctx_, {manager_, "1111"}).error(), "Invalid manager PIN") << i;
  }
  // Held back before the PIN is looked at, the right one included.
  EXPECT_EQ(revoke_kds_session_command(ctx_, {manager_, "s1", "2468"}).error(),
            "Too many incorrect PIN attempts. Try again in 60 seconds.");
  EXPECT_EQ(active("s1"), 1);
}

TEST_F(KdsTest, AccessInfoNamesPort3001AndAUrlOfTheSameAddress) {
  auto info = get_kds_access_info_command(ctx_, {session_for(testing::kWaiterId)});
  ASSERT_TRUE(info.ok()) << info.error();
  // The address depends on the machine running the test, so only its dotted shape can be checked.
  EXPECT_TRUE(std::regex_match(info->local_ip, std::regex(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})"))) << info->local_ip;
  EXPECT_EQ(info->port, 3001);
  EXPECT_EQ(info->full_url, "http://" + info->local_ip + ":3001");
  EXPECT_EQ(get_kds_access_info_command(ctx_, {"gone"}).error(), "Invalid or expired session");
}

// Without a default route (a network namespace of its own holds only a
// loopback that is down) the address cannot be learnt.
TEST(KdsAccessTest, ATerminalWithoutADefaultRouteCannotReportAnAddress) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // unshare changes the process that calls it, so a child does it and the test process keeps its
  // own network. The child's answer comes back through the pipe.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string out;
    // The new user namespace is what lets an unprivileged process make a network namespace. Where
    // the system refuses, the child says "skip" and the parent skips the test.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      out = "skip";
    } else {
      auto r = default_route_ipv4();
      out = r.ok() ? "ok " + *r : r.error();
    }
    (void)!::write(pipe_fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string got;
  char buf[256];
  // Reads until end of file, which arrives only once every write end is closed; that is why the
  // parent closes its own copy first.
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (got == "skip") GTEST_SKIP() << "this machine allows no network namespace";
  // rfind with position 0 is a prefix test. A child that died without writing leaves an empty
  // text, which fails here.
  EXPECT_EQ(got.rfind("Failed to determine local IP: ", 0), 0u) << got;
  // Some cause must follow the prefix, whatever its wording.
  EXPECT_GT(got.size(), std::string("Failed to determine local IP: ").size());
}

}  // namespace
}  // namespace tavolyn::kds
