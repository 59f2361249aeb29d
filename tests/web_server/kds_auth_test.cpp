// Kitchen display sign-in, sessions and their checks, through the routes.

#include <gtest/gtest.h>

#include "commands/kit/access.hpp"
#include "json/json.hpp"
#include "web_fixture.hpp"
#include "web_server/kds_time.hpp"

namespace tavolyn::testing {
namespace {

class KdsAuthTest : public WebServerTest {
 protected:
  HttpAnswer sign_in(const std::string& username, const std::string& type, const std::string& credential,
                     const std::string& device = "kds-tab-1") {
    return post_json("/api/kds/auth/login", R"({"username":")" + username + R"(","authType":")" + type +
                                                R"(","credential":")" + credential + R"(","deviceId":")" + device +
                                                R"("})");
  }
  json::Value parsed(const HttpAnswer& a) {
    auto v = json::parse(a.body);
    EXPECT_TRUE(v.ok()) << a.body;
    return v.ok() ? *v : json::Value();
  }
};

TEST_F(KdsAuthTest, InputChecksComeFirstAndInTheirOrder) {
  struct Case {
    const char* body;
    const char* code;
    const char* error;
  };
  const Case cases[] = {
      {R"({"username":"","authType":"x","credential":"","deviceId":"d"})", "MISSING_USERNAME", "Username is required"},
      {R"({"username":"u","authType":"x","credential":"","deviceId":"d"})", "INVALID_AUTH_TYPE",
       "Auth type must be 'pin' or 'password'"},
      {R"({"username":"u","authType":"PIN","credential":"1","deviceId":"d"})", "INVALID_AUTH_TYPE",
       "Auth type must be 'pin' or 'password'"},
      {R"({"username":"u","authType":"pin","credential":"","deviceId":""})", "MISSING_CREDENTIAL", "PIN is required"},
      {R"({"username":"u","authType":"password","credential":"","deviceId":"d"})", "MISSING_CREDENTIAL",
       "Password is required"},
      {R"({"username":"u","authType":"pin","credential":"1","deviceId":""})", "MISSING_DEVICE_ID",
       "Device ID is required"},
  };
  for (const auto& c : cases) {
    auto a = post_json("/api/kds/auth/login", c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(a.body, std::string(R"({"error":")") + c.error + R"(","code":")" + c.code + R"("})") << c.body;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM kds_login_attempts"), 0);
}

TEST_F(KdsAuthTest, OverlongNamesPinsAndDeviceIdsAreRefusedBeforeAnythingIsStored) {
  struct Case {
    std::string username, credential, device;
    const char* code;
    const char* error;
  };
  const std::string huge(1 << 20, 'u');
  const std::string name_129 = "\xc3\xa9" + std::string(128, 'u');  // counted in characters, not bytes
  const Case cases[] = {
      {huge, "1234", "kds-1", "INVALID_USERNAME", "Username is too long (max 128 characters)"},
      {name_129, "1234", "kds-1", "INVALID_USERNAME", "Username is too long (max 128 characters)"},
      {"u", "123456789", "kds-1", "INVALID_CREDENTIAL", "PIN is too long (max 8 digits)"},
      {"u", "1234", std::string(129, 'd'), "INVALID_DEVICE_ID", "Device ID is too long (max 128 characters)"},
      {"u", "1234", huge, "INVALID_DEVICE_ID", "Device ID is too long (max 128 characters)"},
  };
  for (const auto& c : cases) {
    auto a = sign_in(c.username, "pin", c.credential, c.device);
    EXPECT_EQ(a.status, 400) << c.code;
    EXPECT_EQ(a.body, std::string(R"({"error":")") + c.error + R"(","code":")" + c.code + R"("})");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM kds_login_attempts"), 0);

  // At the bounds the sign-in goes on to the lookup.
  auto at_bounds = sign_in(std::string(127, 'u') + "\xc3\xa9", "pin", "12345678", std::string(128, 'd'));
  EXPECT_EQ(at_bounds.status, 401);
  EXPECT_EQ(at_bounds.body, R"({"error":"Invalid username or credentials","code":"INVALID_CREDENTIALS"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM kds_login_attempts"), 1);
}

TEST_F(KdsAuthTest, TheJournalKeepsANamesNewestAttemptsAndMadeUpNamesYieldToRealOnes) {
  // Spaced so that no run of five falls within the lockout's window: every try is journaled.
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(sign_in("nobody", "pin", "1234").status, 401);
    advance(std::chrono::seconds(181));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM kds_login_attempts WHERE identifier = 'nobody'"), 20);

  // A real name locked, then a flood of made-up names journaled after it.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(sign_in("kitchen1", "password", "wrong").status, 401);
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
       "INSERT INTO kds_login_attempts (id, identifier, attempted_at, success) "
       "SELECT 'flood-' || i, 'flood-' || i, '" + web::kds_time_text(now_) + "', 0 FROM n");
  ASSERT_EQ(sign_in("one-more", "pin", "1234").status, 401);
  EXPECT_LE(count("SELECT COUNT(*) FROM kds_login_attempts"), 10'000);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kds_login_attempts WHERE identifier = 'one-more'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kds_login_attempts WHERE identifier = 'kitchen1'"), 5);
  EXPECT_EQ(sign_in("kitchen1", "password", kStaffPassword).status, 429);
}

TEST_F(KdsAuthTest, APinSignInGivesAnEightHourTokenKeptOnlyAsItsDigest) {
  auto a = sign_in("kitchen1", "pin", kDemoPins[2]);
  ASSERT_EQ(a.status, 200) << a.body;
  auto v = parsed(a);
  std::string token = v.find("token")->as_string();
  EXPECT_EQ(token.size(), 36u);
  EXPECT_EQ(token[14], '4');  // a version 4 UUID
  std::string expires = web::kds_time_text(now_ + std::chrono::hours(8));
  EXPECT_TRUE(expires.ends_with("+00:00"));
  EXPECT_EQ(a.body, R"({"token":")" + token + R"(","expiresAt":")" + expires +
                        R"(","deviceId":"kds-tab-1","user":{"id":"user-kitchen-1","username":"kitchen1",)"
                        R"("displayName":"Kitchen","role":"kitchen"}})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM kds_sessions WHERE token_digest = '" + token + "'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kds_sessions WHERE token_digest = '" + commands::session_token_digest(token) +
                  "' AND device_name IS NULL AND user_id = 'user-kitchen-1'"),
            1);

  // Verify later neither extends nor replaces the session.
  advance(std::chrono::minutes(1));
  auto verified = get("/api/kds/auth/verify", token);
  ASSERT_EQ(verified.status, 200);
  EXPECT_EQ(verified.body, R"({"valid":true,"deviceId":"kds-tab-1","deviceName":null,"expiresAt":")" + expires +
                               R"(","user":{"id":"user-kitchen-1","username":"kitchen1","displayName":"Kitchen",)"
                               R"("role":"kitchen"}})");

  // A second sign-in of the same device leaves the first session valid.
  auto again = sign_in("kitchen1", "password", kStaffPassword);
  ASSERT_EQ(again.status, 200);
  EXPECT_NE(parsed(again).find("token")->as_string(), token);
  EXPECT_EQ(get("/api/kds/auth/verify", token).status, 200);

  advance(std::chrono::hours(8));
  auto expired = get("/api/kds/auth/verify", token);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.body, R"({"error":"Invalid or expired token","code":"INVALID_TOKEN"})");
}

TEST_F(KdsAuthTest, FiveFailuresLockTheNameForFifteenMinutesWhateverTheCredential) {
  const char* messages[] = {"Invalid credentials. 4 attempts remaining.", "Invalid credentials. 3 attempts remaining.",
                            "Invalid credentials. 2 attempts remaining.", "Invalid credentials. 1 attempt remaining.",
                            "Invalid credentials. Account is now locked."};
  for (int i = 0; i < 5; ++i) {
    auto a = sign_in("kitchen1", "password", "wrong");
    EXPECT_EQ(a.status, 401);
    EXPECT_EQ(a.body, std::string(R"({"error":")") + messages[i] + R"(","code":"INVALID_CREDENTIALS",)" +
                          R"("remainingAttempts":)" + std::to_string(4 - i) + "}");
  }
  advance(std::chrono::seconds(1));
  auto locked = sign_in("kitchen1", "password", kStaffPassword);
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.body,
            R"({"error":"Too many failed attempts. Try again in 15 minutes.","code":"LOCKED_OUT","retryAfter":899})");
  // Another spelling of the name is another identifier.
  EXPECT_EQ(sign_in("Kitchen1", "password", "wrong").status, 401);

  advance(std::chrono::seconds(899));
  auto open = sign_in("kitchen1", "password", kStaffPassword);
  EXPECT_EQ(open.status, 200) << open.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM kds_login_attempts WHERE identifier = 'kitchen1'"), 0);
}

TEST_F(KdsAuthTest, RefusalsThatNeedNoVerificationAndTheOnesThatCount) {
  auto unknown = sign_in("nobody", "pin", "1234");
  EXPECT_EQ(unknown.status, 401);
  EXPECT_EQ(unknown.body, R"({"error":"Invalid username or credentials","code":"INVALID_CREDENTIALS"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM kds_login_attempts WHERE identifier = 'nobody' AND success = 0"), 1);

  auto waiter = sign_in("waiter1", "password", kStaffPassword);
  EXPECT_EQ(waiter.status, 403);
  EXPECT_EQ(waiter.body, R"({"error":"Role 'waiter' is not authorized for KDS access. Only kitchen, manager, and )"
                         R"(owner roles can access KDS.","code":"UNAUTHORIZED_ROLE"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM kds_login_attempts WHERE identifier = 'waiter1'"), 0);

  exec("UPDATE users SET is_active = 0 WHERE id = 'user-mgr-1'");
  auto inactive = sign_in("manager", "password", kStaffPassword);
  EXPECT_EQ(inactive.status, 401);
  EXPECT_EQ(inactive.body, R"({"error":"User account is deactivated","code":"USER_DEACTIVATED"})");

  exec("UPDATE users SET pin = NULL WHERE id = 'user-kitchen-1'");
  auto no_pin = sign_in("kitchen1", "pin", "1234");
  EXPECT_EQ(no_pin.status, 401);
  EXPECT_EQ(parsed(no_pin).find("remainingAttempts")->as_uint(), 4u);
}

TEST_F(KdsAuthTest, TheTokenCheckReadsTheUserAgainAtEveryRequest) {
  struct Case {
    const char* header;
    int status;
    const char* body;
  };
  const Case malformed[] = {
      {"Bearer", 401, R"({"error":"Missing authorization header","code":"MISSING_AUTH"})"},
      {"bearer abc", 401, R"({"error":"Missing authorization header","code":"MISSING_AUTH"})"},
      {"Bearer \x80", 401, R"({"error":"Missing authorization header","code":"MISSING_AUTH"})"},
      {"Bearer made-up", 401, R"({"error":"Invalid or expired token","code":"INVALID_TOKEN"})"},
  };
  for (const auto& c : malformed) {
    auto a = request("GET", "/api/kds/kots", "", {{"Authorization", c.header}});
    EXPECT_EQ(a.status, c.status) << c.header;
    EXPECT_EQ(a.body, c.body) << c.header;
  }
  EXPECT_EQ(get("/api/kds/kots").body, R"({"error":"Missing authorization header","code":"MISSING_AUTH"})");

  auto token = kds_session(kKitchenId);
  EXPECT_EQ(get("/api/kds/kots", token).status, 200);
  exec("UPDATE users SET role = 'cashier' WHERE id = 'user-kitchen-1'");
  EXPECT_EQ(get("/api/kds/kots", token).body, R"({"error":"User no longer has KDS access","code":"INVALID_TOKEN"})");
  exec("UPDATE users SET role = 'kitchen', is_active = 0 WHERE id = 'user-kitchen-1'");
  EXPECT_EQ(get("/api/kds/kots", token).body,
            R"({"error":"User account has been deactivated","code":"INVALID_TOKEN"})");
}

TEST_F(KdsAuthTest, LogoutEndsTheSessionAndNeverValidatesTheToken) {
  auto none = request("POST", "/api/kds/auth/logout");
  EXPECT_EQ(none.status, 400);
  EXPECT_EQ(none.body, R"({"error":"Missing authorization header","code":"MISSING_AUTH"})");
  auto made_up = request("POST", "/api/kds/auth/logout", "", {{"Authorization", "Bearer made-up"}});
  EXPECT_EQ(made_up.status, 200);
  EXPECT_EQ(made_up.body, R"({"success":true})");

  auto token = kds_session(kKitchenId);
  EXPECT_EQ(request("POST", "/api/kds/auth/logout", "", {{"Authorization", "Bearer " + token}}).status, 200);
  EXPECT_EQ(get("/api/kds/auth/verify", token).status, 401);
}

TEST_F(KdsAuthTest, TheUsersListShowsKitchenThenManagersThenOwnersWithoutHashes) {
  exec("UPDATE users SET pin = NULL WHERE id = 'user-mgr-1'");
  auto a = get("/api/kds/auth/users");
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.body, R"([{"id":"user-kitchen-1","username":"kitchen1","displayName":"Kitchen","role":"kitchen",)"
                    R"("hasPin":true},{"id":"user-mgr-1","username":"manager","displayName":"Manager",)"
                    R"("role":"manager","hasPin":false},{"id":"user_default_owner","username":"owner",)"
                    R"("displayName":"Owner","role":"owner","hasPin":true}])");
}

}  // namespace
}  // namespace tavolyn::testing
