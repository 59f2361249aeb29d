// Handheld sign-in, sessions, their checks and the permission check.

#include <gtest/gtest.h>

#include "captain_testing.hpp"
#include "web_server/kds_time.hpp"

namespace tavolyn::testing {
namespace {

class CaptainAuthTest : public CaptainTest {
 protected:
  HttpAnswer sign_in(const std::string& username, const std::string& type, const std::string& credential,
                     const std::string& device = "hh-1") {
    return post_json("/api/captain/auth/login", R"({"username":")" + username + R"(","authType":")" + type +
                                                    R"(","credential":")" + credential + R"(","deviceId":")" +
                                                    device + R"("})");
  }
  HttpAnswer protected_read(const std::vector<std::pair<std::string, std::string>>& headers) {
    return request("GET", "/api/captain/menu/categories", "", headers);
  }
  std::string error_of(const HttpAnswer& a) { return parsed(a).find("error")->as_string(); }
};

TEST_F(CaptainAuthTest, SignInChecksItsBodyFirstAndInOrder) {
  struct Case {
    std::string body;
    const char* code;
    const char* error;
  };
  const std::string long_id(256, 'a');
  const Case cases[] = {
      {R"({"username":"","authType":"x","credential":"","deviceId":""})", "MISSING_USERNAME", "Username is required"},
      {R"({"username":"u","authType":"PIN","credential":"1","deviceId":"d"})", "INVALID_AUTH_TYPE",
       "Auth type must be 'pin' or 'password'"},
      {R"({"username":"u","authType":"pin","credential":"","deviceId":""})", "MISSING_CREDENTIAL", "PIN is required"},
      {R"({"username":"u","authType":"password","credential":"","deviceId":"d"})", "MISSING_CREDENTIAL",
       "Password is required"},
      {R"({"username":"u","authType":"pin","credential":"1","deviceId":""})", "MISSING_DEVICE_ID",
       "Device ID is required"},
      {R"({"username":")" + std::string(129, 'u') + R"(","authType":"x","credential":"1","deviceId":"d"})",
       "INVALID_USERNAME", "Username is too long (max 128 characters)"},
      {R"({"username":"u","authType":"pin","credential":"123456789","deviceId":""})", "INVALID_CREDENTIAL",
       "PIN is too long (max 8 digits)"},
      {R"({"username":"u","authType":"pin","credential":"1","deviceId":")" + long_id + R"("})", "INVALID_DEVICE_ID",
       "Device ID is too long (max 255 characters)"},
      {R"({"username":"u","authType":"pin","credential":"1","deviceId":"hh 1"})", "INVALID_DEVICE_ID",
       "Device ID contains invalid characters"},
      {R"({"username":"u","authType":"pin","credential":"1","deviceId":"hh.1"})", "INVALID_DEVICE_ID",
       "Device ID contains invalid characters"},
      {"{\"username\":\"u\",\"authType\":\"pin\",\"credential\":\"1\",\"deviceId\":\"h\xc3\xa9\"}", "INVALID_DEVICE_ID",
       "Device ID contains invalid characters"},
  };
  for (const auto& c : cases) {
    auto a = post_json("/api/captain/auth/login", c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(a.body, std::string(R"({"error":")") + c.error + R"(","code":")" + c.code + R"("})") << c.body;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM captain_login_attempts"), 0);

  // A MAC address and 255 characters pass the device rule (and reach the user lookup).
  for (const std::string& device : {std::string("aa:bb:cc:00:11:22"), std::string(255, 'b')}) {
    auto a = sign_in("nobody", "pin", "1234", device);
    EXPECT_EQ(a.status, 401) << device;
    EXPECT_EQ(a.body, R"({"error":"Invalid username or credentials","code":"INVALID_CREDENTIALS"})");
  }

  // Bodies that do not decode never reach the checks: plain-text refusals.
  auto missing = post_json("/api/captain/auth/login", R"({"username":"u","authType":"pin","credential":"1"})");
  EXPECT_EQ(missing.status, 422);
  EXPECT_TRUE(missing.body.starts_with("Failed to deserialize the JSON body into the target type: ")) << missing.body;
  EXPECT_EQ(missing.header("content-type"), "text/plain; charset=utf-8");
  auto not_json = post_json("/api/captain/auth/login", "{nope");
  EXPECT_EQ(not_json.status, 400);
  EXPECT_TRUE(not_json.body.starts_with("Failed to parse the request body as JSON: ")) << not_json.body;
  auto untyped = request("POST", "/api/captain/auth/login", R"({"username":"u"})");
  EXPECT_EQ(untyped.status, 415);
  EXPECT_EQ(untyped.body, "Expected request with `Content-Type: application/json`");
}

TEST_F(CaptainAuthTest, ASignInGivesAnEightHourTokenKeptAsItsDigestAndEndsTheUsersOtherDevices) {
  auto a = sign_in("waiter1", "password", kStaffPassword, "hh-A");
  ASSERT_EQ(a.status, 200) << a.body;
  std::string token = parsed(a).find("token")->as_string();
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  const std::string expires = web::captain_time_text(now_ + std::chrono::hours(8));
  EXPECT_EQ(expires.find('Z'), std::string::npos);
  EXPECT_EQ(a.body, R"({"token":")" + token + R"(","expiresAt":")" + expires +
                        R"(","deviceId":"hh-A","user":{"id":"user-waiter-1","username":"waiter1",)"
                        R"("displayName":"Waiter 1","role":"waiter"}})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM captain_sessions WHERE token_digest = '" + token + "'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM captain_sessions WHERE token_digest = '" +
                  commands::session_token_digest(token) + "' AND device_name IS NULL AND expires_at = '" + expires +
                  "'"),
            1);
  EXPECT_EQ(get("/api/captain/menu/categories", token).status, 200);

  // A second sign-in of the same device leaves the first token working...
  advance(std::chrono::minutes(1));
  auto same_device = sign_in("waiter1", "pin", kDemoPins[4], "hh-A");
  ASSERT_EQ(same_device.status, 200) << same_device.body;
  EXPECT_EQ(get("/api/captain/menu/categories", token).status, 200);
  // ...one on another device ends both.
  auto other = sign_in("waiter1", "password", kStaffPassword, "hh-B");
  ASSERT_EQ(other.status, 200);
  for (const auto& old : {token, parsed(same_device).find("token")->as_string()}) {
    auto refused = get("/api/captain/menu/categories", old);
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.body, R"({"error":"Invalid or expired token","code":"INVALID_TOKEN"})");
  }
  EXPECT_EQ(get("/api/captain/menu/categories", parsed(other).find("token")->as_string()).status, 200);
  // Sign-in cleared the ended sessions of the one before it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM captain_sessions WHERE user_id = 'user-waiter-1'"), 3);
  sign_in("waiter2", "pin", kDemoPins[5]);
  EXPECT_EQ(count("SELECT COUNT(*) FROM captain_sessions WHERE user_id = 'user-waiter-1'"), 1);
}

TEST_F(CaptainAuthTest, FiveFailuresLockTheNameForFifteenMinutes) {
  for (int remaining : {4, 3, 2, 1}) {
    auto a = sign_in("waiter1", "password", "wrong");
    EXPECT_EQ(a.status, 401);
    EXPECT_EQ(a.body, R"({"error":"Invalid credentials. )" + std::to_string(remaining) +
                          (remaining == 1 ? " attempt" : " attempts") +
                          R"( remaining.","code":"INVALID_CREDENTIALS","remainingAttempts":)" +
                          std::to_string(remaining) + "}");
  }
  auto fifth = sign_in("waiter1", "pin", "0000");
  EXPECT_EQ(fifth.body,
            R"({"error":"Invalid credentials. Account is now locked.","code":"INVALID_CREDENTIALS","remainingAttempts":0})");

  advance(std::chrono::seconds(1));
  auto locked = sign_in("waiter1", "password", kStaffPassword);
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.body,
            R"({"error":"Too many failed attempts. Try again in 15 minutes.","code":"LOCKED_OUT","retryAfter":899,)"
            R"("remainingAttempts":0})");
  advance(std::chrono::seconds(840));
  EXPECT_EQ(parsed(sign_in("waiter1", "password", kStaffPassword)).find("error")->as_string(),
            "Too many failed attempts. Try again in 1 minutes.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM captain_login_attempts"), 5);  // refusals while locked are not counted

  advance(std::chrono::seconds(60));
  ASSERT_EQ(sign_in("waiter1", "password", kStaffPassword).status, 200);
  // The success cleared the count.
  EXPECT_EQ(number(parsed(sign_in("waiter1", "password", "wrong")).find("remainingAttempts")), 4);
}

TEST_F(CaptainAuthTest, RefusalsOfTheAccountItselfAreNotCountedButUnknownNamesAre) {
  exec("INSERT INTO users (id, username, display_name, role, password_hash, pin, is_active) "
       "SELECT 'u-cash', 'cash1', 'Cash', 'cashier', password_hash, pin, 1 FROM users WHERE id = 'user-waiter-1'");
  exec("UPDATE users SET is_active = 0 WHERE id = 'user-waiter-2'");
  for (int i = 0; i < 6; ++i) {
    auto off = sign_in("waiter2", "pin", kDemoPins[5]);
    EXPECT_EQ(off.body, R"({"error":"User account is deactivated","code":"USER_DEACTIVATED"})");
    auto cashier = sign_in("cash1", "password", kStaffPassword);
    EXPECT_EQ(cashier.status, 403);
    EXPECT_EQ(cashier.body,
              R"({"error":"Access denied. Your account is not authorized for Captain App access.",)"
              R"("code":"UNAUTHORIZED_ROLE"})");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM captain_login_attempts"), 0);

  for (int i = 0; i < 5; ++i) EXPECT_EQ(sign_in("ghost", "pin", "1234").status, 401);
  EXPECT_EQ(sign_in("ghost", "pin", "1234").status, 429);

  // A PIN sign-in of a user without a PIN spends a verification and counts.
  exec("UPDATE users SET pin = NULL WHERE id = 'user-mgr-1'");
  auto no_pin = sign_in("manager", "pin", "1234");
  EXPECT_EQ(no_pin.status, 401);
  EXPECT_EQ(number(parsed(no_pin).find("remainingAttempts")), 4);
  // A stored value that is no bcrypt text is never compared as it stands.
  exec("UPDATE users SET password_hash = 'Staff1234' WHERE id = 'user-mgr-1'");
  EXPECT_EQ(sign_in("manager", "password", "Staff1234").status, 401);
}

TEST_F(CaptainAuthTest, EveryProtectedRouteChecksTheSession) {
  const std::string live = captain_session(kWaiterId);
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    const char* body;
  };
  const Case cases[] = {
      {{}, R"({"error":"Missing authorization header","code":"MISSING_AUTH"})"},
      {{{"Authorization", "bearer " + live}}, R"({"error":"Missing authorization header","code":"MISSING_AUTH"})"},
      {{{"Authorization", live}}, R"({"error":"Missing authorization header","code":"MISSING_AUTH"})"},
      {{{"Authorization", "Bearer " + live + "\xc3\xa9"}},
       R"({"error":"Missing authorization header","code":"MISSING_AUTH"})"},
      {{{"Authorization", "Bearer nope"}}, R"({"error":"Invalid or expired token","code":"INVALID_TOKEN"})"},
  };
  for (const auto& c : cases) {
    auto a = protected_read(c.headers);
    EXPECT_EQ(a.status, 401) << c.body;
    EXPECT_EQ(a.body, c.body);
  }
  // Each refusal let go of the lock.
  EXPECT_EQ(get("/api/captain/menu/categories", live).status, 200);

  const std::string expired = captain_session(kWaiterId, "hh-2", std::chrono::seconds(8 * 3600 + 1));
  EXPECT_EQ(error_of(get("/api/captain/settings", expired)), "Invalid or expired token");

  exec("UPDATE users SET is_active = 0 WHERE id = 'user-waiter-1'");
  EXPECT_EQ(error_of(get("/api/captain/tables", live)), "User account has been deactivated");
  exec("UPDATE users SET is_active = 1 WHERE id = 'user-waiter-1'");
  EXPECT_EQ(get("/api/captain/tables", live).status, 200);
  for (const char* role : {"cashier", "Waiter"}) {
    exec(std::string("UPDATE users SET role = '") + role + "' WHERE id = 'user-waiter-1'");
    EXPECT_EQ(error_of(get("/api/captain/profile", live)), "User no longer has Captain App access") << role;
  }

  // A session without a user passes the check; routes that need one refuse.
  const std::string anonymous = captain_session("");
  EXPECT_EQ(get("/api/captain/menu/items", anonymous).status, 200);
  EXPECT_EQ(get("/api/captain/profile", anonymous).body,
            R"({"error":"User ID not found in session","code":"NO_USER_ID"})");
}

TEST_F(CaptainAuthTest, TheDeviceCheckOfTheSocketAndTheEmptyToken) {
  const std::string token = captain_session(kWaiterId, "hh-9");
  with_conn([&](db::Connection& c) {
    EXPECT_TRUE(web::check_captain_device(c, token, "hh-9", now_).ok());
    EXPECT_EQ(web::check_captain_device(c, token, "hh-8", now_).error(), "Device ID mismatch");
    EXPECT_EQ(web::check_captain_device(c, "nope", "", now_).error(), "Device ID is required");
    EXPECT_EQ(web::check_captain_device(c, "", "", now_).error(), "Token is required");
    // The header's value loses its trailing blank in transit, so an empty token is met only here.
    EXPECT_EQ(web::validate_captain_session(c, "", now_).error(), "Token is required");
  });
}

TEST_F(CaptainAuthTest, VerifyRotatesATokenOnceItIsAnHourOld) {
  const std::string young = captain_session(kWaiterId, "hh-1", std::chrono::seconds(3599));
  auto touched = get("/api/captain/auth/verify", young);
  ASSERT_EQ(touched.status, 200);
  const std::string expires = web::captain_time_text(now_ - std::chrono::seconds(3599) + std::chrono::hours(8));
  EXPECT_EQ(touched.body, R"({"valid":true,"deviceId":"hh-1","deviceName":null,"expiresAt":")" + expires +
                              R"(","user":{"id":"user-waiter-1","username":"waiter1","displayName":"Waiter 1",)"
                              R"("role":"waiter"}})");

  advance(std::chrono::seconds(1));
  auto rotated = get("/api/captain/auth/verify", young);
  ASSERT_EQ(rotated.status, 200);
  auto v = parsed(rotated);
  ASSERT_NE(v.find("newToken"), nullptr) << rotated.body;
  const std::string fresh = v.find("newToken")->as_string();
  EXPECT_EQ(fresh.size(), 64u);
  EXPECT_EQ(v.find("expiresAt")->as_string(), expires);  // the expiry stays where sign-in put it
  EXPECT_EQ(error_of(get("/api/captain/auth/verify", young)), "Invalid or expired token");
  auto again = get("/api/captain/auth/verify", fresh);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(parsed(again).find("newToken"), nullptr);

  // A creation time in the column's default form is never rotated.
  const std::string old = captain_session(kWaiterId, "hh-1", std::chrono::hours(3));
  exec("UPDATE captain_sessions SET created_at = '2020-01-01 10:00:00' WHERE token_digest = '" +
       commands::session_token_digest(old) + "'");
  EXPECT_EQ(parsed(get("/api/captain/auth/verify", old)).find("newToken"), nullptr);

  EXPECT_EQ(get("/api/captain/auth/verify").body, R"({"error":"Missing authorization header","code":"MISSING_AUTH"})");
  EXPECT_EQ(error_of(get("/api/captain/auth/verify", "")), "Missing authorization header");
}

TEST_F(CaptainAuthTest, LogoutEndsTheSessionAndAnswersSuccessForAnyToken) {
  const std::string token = captain_session(kWaiterId);
  for (const std::string& t : {token, token, std::string("unknown")}) {
    auto a = send("POST", "/api/captain/auth/logout", t);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, R"({"success":true})");
  }
  EXPECT_EQ(get("/api/captain/menu/categories", token).status, 401);
  auto bare = request("POST", "/api/captain/auth/logout", "", {{"Authorization", "bearer x"}});
  EXPECT_EQ(bare.status, 400);
  EXPECT_EQ(bare.body, R"({"error":"Missing authorization header","code":"MISSING_AUTH"})");
}

TEST_F(CaptainAuthTest, TheUserListHoldsActiveHandheldRolesByDisplayName) {
  exec("INSERT INTO users (id, username, display_name, role, password_hash, pin, is_active) VALUES "
       "('u-cap', 'cap1', 'Alpha Captain', 'captain', 'x', '', 1), "
       "('u-cash', 'cash1', 'Aardvark', 'cashier', 'x', 'y', 1)");
  exec("UPDATE users SET is_active = 0 WHERE id = 'user-waiter-2'");
  auto a = get("/api/captain/auth/users");
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(column(a, "username"), (std::vector<std::string>{"cap1", "manager", "owner", "waiter1"}));
  EXPECT_EQ(column(a, "hasPin"), (std::vector<std::string>{"false", "true", "true", "true"}));
  EXPECT_EQ(a.body.find("$2"), std::string::npos);
  EXPECT_TRUE(a.body.starts_with(R"([{"displayName":"Alpha Captain","username":"cap1","hasPin":false})")) << a.body;
}

TEST_F(CaptainAuthTest, ThePermissionCheckReadsTheRoleModelsAndTheWaitersPaymentSwitch) {
  auto check = [&](const web::CaptainContext& who, const char* code) {
    return with_conn([&](db::Connection& c) { return web::require_captain_permission(who, c, code); });
  };
  web::CaptainContext waiter{"s", "d", std::nullopt, kWaiterId, models::LoginUser{kWaiterId, "waiter1", "W", "waiter"}};
  auto none = check(web::CaptainContext{}, "order:create");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().status, 401u);
  EXPECT_EQ(none.error().code, "NO_USER_INFO");
  EXPECT_EQ(none.error().error, "User info not found in session");

  EXPECT_TRUE(check(waiter, "order:create").ok());
  exec("UPDATE settings SET waiter_can_process_payment = 0");
  auto denied = check(waiter, "payment:process_upi");
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error().status, 403u);
  EXPECT_EQ(denied.error().error, "Permission denied: requires 'payment:process_upi'");
  exec("UPDATE settings SET waiter_can_process_payment = 1");
  EXPECT_TRUE(check(waiter, "payment:process_upi").ok());
  // The switch is on only at exactly 1; any other stored number keeps it off.
  for (const char* value : {"2", "-1"}) {
    exec(std::string("UPDATE settings SET waiter_can_process_payment = ") + value);
    EXPECT_FALSE(check(waiter, "payment:process_upi").ok()) << value;
  }

  // A role with no current-model codes is judged by the older rows; one with
  // current codes by those alone.
  web::CaptainContext captain = waiter;
  captain.user->role = "captain";
  exec("INSERT INTO role_permissions (id, role, permission) VALUES ('rp-c1', 'captain', 'kot:create')");
  EXPECT_TRUE(check(captain, "kot:create").ok());
  exec("INSERT INTO role_permissions (id, role, permission) VALUES ('rp-w1', 'waiter', 'kot:odd_code')");
  EXPECT_FALSE(check(waiter, "kot:odd_code").ok());
}

}  // namespace
}  // namespace tavolyn::testing
