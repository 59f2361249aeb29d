/*
 * Exercises the session and login-attempt functions of the device store by calling them directly
 * on a test database connection. Handheld rows land in captain_sessions, kitchen display rows in
 * kds_sessions and kds_login_attempts, and the tests check that work on one kind leaves the other
 * alone. Sessions are opened through the fixture's helpers, then looked up by digest, rotated or
 * ended. The lookups take the current instant as text, so expiry can be tested to the minute
 * without waiting.
 */
#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "commands/devices/device_store.hpp"

namespace tavolyn::devices {
namespace {

using testing::AuthTest;

class DeviceStoreTest : public AuthTest {
 protected:
  // The digest is derived from the id, so session("a", ...) is later found as "digest-a". Every
  // session belongs to user-waiter-1, which is the user the has_live_session check asks about.
  NewSession session(const char* id, const char* device, const char* created, const char* expires) {
    return {id, std::string("digest-") + id, device, std::nullopt, "user-waiter-1", created, expires};
  }
  void open(Device kind, const NewSession& s) {
    // ASSERT_TRUE sits in a lambda, so a failure leaves the lambda and is recorded, but the test
    // body that called open carries on.
    with_conn([&](db::Connection& c) { ASSERT_TRUE(open_session(c, kind, s).ok()); });
  }
};

// Opening a session clears the kind's ended and expired rows (compared as
// instants, whatever the offset), never another kind's, and never a live one.
TEST_F(DeviceStoreTest, OpeningASessionClearsOnlyItsKindsDeadRows) {
  // 18:00 at +05:30 is 12:30 UTC. Compared as plain text, "18:00" would sort after the "12:31"
  // used below and this row would wrongly survive.
  open(Device::handheld, session("live", "hh-1", "2026-03-01T10:00:00+05:30", "2026-03-01T18:00:00+05:30"));
  open(Device::handheld, session("ended", "hh-2", "2026-03-01T10:00:00+05:30", "2026-03-01T18:00:00+05:30"));
  open(Device::kitchen_display, session("kds-old", "kds-1", "2026-02-01T00:00:00+00:00", "2026-02-01T08:00:00+00:00"));
  // This row is ended by hand before its expiry, so "ended" and "live" reach the next open dead
  // for different reasons.
  with_conn([](db::Connection& c) { ASSERT_EQ(end_session(c, Device::handheld, "digest-ended").value(), 1); });
  // 12:31 UTC is 18:01 in +05:30: "live" has just expired.
  open(Device::handheld, session("next", "hh-3", "2026-03-01T12:31:00+00:00", "2026-03-01T20:31:00+00:00"));

  EXPECT_EQ(count("SELECT COUNT(*) FROM captain_sessions"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM captain_sessions WHERE id = 'next' AND is_active = 1 "
                  "AND last_activity_at = created_at"),
            1);
  // kds-old expired weeks earlier but stays, because the later opens were all for the handheld.
  EXPECT_EQ(count("SELECT COUNT(*) FROM kds_sessions"), 1);
}

TEST_F(DeviceStoreTest, ALiveSessionIsFoundByDigestUntilItExpiresOrEnds) {
  open(Device::handheld, session("a", "hh-1", "2026-03-01T10:00:00+05:30", "2026-03-01T18:00:00+05:30"));
  auto find = [&](const char* digest, const char* now) {
    return with_conn([&](db::Connection& c) { return find_live_session(c, Device::handheld, digest, now).ok(); });
  };
  auto online = [&](const char* now) {
    return with_conn([&](db::Connection& c) {
      return has_live_session(c, Device::handheld, "user-waiter-1", now).value();
    });
  };
  // 12:29 UTC is 17:59 at +05:30, one minute before expiry. At 12:30 UTC, the exact expiry
  // instant, the session no longer counts, so the bound is exclusive.
  EXPECT_TRUE(find("digest-a", "2026-03-01T12:29:00+00:00"));
  EXPECT_TRUE(online("2026-03-01T12:29:00+00:00"));
  EXPECT_FALSE(find("digest-a", "2026-03-01T12:30:00+00:00"));
  EXPECT_FALSE(online("2026-03-01T12:30:00+00:00"));
  EXPECT_FALSE(with_conn([](db::Connection& c) {
    return find_live_session(c, Device::kitchen_display, "digest-a", "2026-03-01T11:00:00+05:30").ok();
  }));

  with_conn([](db::Connection& c) {
    // Rotation replaces the digest on the same session, so the old digest stops matching at once.
    // It also moves created_at to the rotation instant, 11:00 instead of 10:00.
    auto rotated = rotate_session_token(c, Device::handheld, "digest-a", "digest-b", "2026-03-01T11:00:00+05:30");
    ASSERT_EQ(rotated.value(), 1);
  });
  EXPECT_FALSE(find("digest-a", "2026-03-01T11:00:00+05:30"));
  auto times = with_conn([](db::Connection& c) { return session_times(c, Device::handheld, "digest-b").value(); });
  EXPECT_EQ(times.created_at, "2026-03-01T11:00:00+05:30");
  EXPECT_EQ(times.expires_at, "2026-03-01T18:00:00+05:30");  // a new token keeps the expiry

  with_conn([](db::Connection& c) { ASSERT_EQ(end_session(c, Device::handheld, "digest-b").value(), 1); });
  // Seven hours remain before expiry here, so it is the ending alone that hides the session from
  // both lookups.
  EXPECT_FALSE(find("digest-b", "2026-03-01T11:00:00+05:30"));
  EXPECT_FALSE(online("2026-03-01T11:00:00+05:30"));
}

// The journal keeps a day of attempts; clearing forgets one name's only.
TEST_F(DeviceStoreTest, AttemptsAreCountedPrunedAndClearedByName) {
  // The last argument to record_attempt is the cutoff for pruning, fixed here at midnight UTC on 1
  // March.
  auto record = [&](const char* id, const char* name, const char* at, bool success) {
    with_conn([&](db::Connection& c) {
      ASSERT_TRUE(record_attempt(c, Device::kitchen_display, id, name, at, success, "2026-03-01T00:00:00+00:00").ok());
    });
  };
  record("1", "cook", "2026-02-28T23:00:00+00:00", false);  // older than the day kept: dropped at once
  record("2", "cook", "2026-03-01T09:00:00+00:00", false);
  record("3", "cook", "2026-03-01T09:05:00+00:00", true);
  record("4", "cook", "2026-03-01T09:10:00+00:00", false);
  record("5", "chef", "2026-03-01T09:10:00+00:00", false);
  auto failures = [&](const char* name) {
    return with_conn([&](db::Connection& c) {
      return count_failures_since(c, Device::kitchen_display, name, "2026-03-01T08:00:00+00:00").value();
    });
  };
  EXPECT_EQ(count("SELECT COUNT(*) FROM kds_login_attempts"), 4);
  // Of cook's three remaining attempts, the one at 09:05 succeeded and is not counted, which
  // leaves 09:00 and 09:10. The success does not reset the count either.
  EXPECT_EQ(failures("cook"), 2);
  EXPECT_EQ(with_conn([](db::Connection& c) { return last_failure_at(c, Device::kitchen_display, "cook").value(); }),
            "2026-03-01T09:10:00+00:00");
  with_conn([](db::Connection& c) { ASSERT_TRUE(clear_attempts(c, Device::kitchen_display, "cook").ok()); });
  EXPECT_EQ(failures("cook"), 0);
  EXPECT_EQ(failures("chef"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM captain_login_attempts"), 0);
}

}  // namespace
}  // namespace tavolyn::devices
