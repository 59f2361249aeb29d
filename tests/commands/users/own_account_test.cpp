/*
 * Calls the store functions straight on a connection, with no session or permission in between.
 * One writes just the contact columns it is given, the other swaps a stored hash only while the
 * old one is still in place. Both return the number of rows changed, so a 0 is an answer and not
 * an error. Rows are prepared and mostly read back with plain SQL, which keeps the functions from
 * vouching for one another.
 */
#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "commands/users/user_store.hpp"

namespace tavolyn::users {
namespace {

using testing::AuthTest;
using testing::kWaiterId;

class OwnAccountTest : public AuthTest {
 protected:
  // In SQL a NULL in any part makes a whole `||` chain NULL, so the tests fill the columns they
  // join beforehand.
  std::string text(const std::string& sql) {
    return with_conn([&](db::Connection& c) { return c.query_one<std::string>(sql).value(); });
  }
};

// Each column named is written, every other one (and `updated_at`) stays.
TEST_F(OwnAccountTest, ContactFieldsChangeOnlyWhatTheyName) {
  exec("UPDATE users SET display_name = 'Wendy', email = 'w@x', phone = '1', updated_at = 'then' "
       "WHERE id = 'user-waiter-1'");
  // The rows build on one another and must run in this order: `new@x` from the first is still
  // expected in the second and third.
  struct Case {
    ContactFields fields;
    const char* expected;  // display_name|email|phone afterwards
  } cases[] = {
      {{std::nullopt, std::string("new@x"), std::nullopt}, "Wendy|new@x|1"},
      {{std::string("W. K."), std::nullopt, std::string("22")}, "W. K.|new@x|22"},
      {{std::nullopt, std::nullopt, std::nullopt}, "W. K.|new@x|22"},
  };
  for (const auto& c : cases) {
    auto changed = with_conn([&](db::Connection& conn) { return update_contact_fields(conn, kWaiterId, c.fields); });
    ASSERT_TRUE(changed.ok());
    // Even the last case, which names no field, counts 1 because the user exists; an unknown user
    // gives 0 below.
    EXPECT_EQ(*changed, 1);
    EXPECT_EQ(text("SELECT display_name || '|' || email || '|' || phone FROM users WHERE id = 'user-waiter-1'"),
              c.expected);
  }
  EXPECT_EQ(text("SELECT updated_at FROM users WHERE id = 'user-waiter-1'"), "then");
  auto nobody = with_conn([](db::Connection& conn) {
    return update_contact_fields(conn, "nobody", {"X", std::nullopt, std::nullopt});
  });
  ASSERT_TRUE(nobody.ok());
  EXPECT_EQ(*nobody, 0);
}

// A hash is replaced only over the one that was verified: a change that
// landed in between stays.
TEST_F(OwnAccountTest, ASecretIsReplacedOnlyOverTheVerifiedOne) {
  exec("UPDATE users SET pin = '$2b$old', password_hash = '$2b$pw' WHERE id = 'user-waiter-1'");
  auto replace = [&](Secret secret, const char* hashed, const char* verified) {
    return with_conn([&](db::Connection& conn) {
      return replace_secret_if_unchanged(conn, kWaiterId, secret, hashed, verified).value();
    });
  };
  // These strings are no real hashes: the function compares and writes text, and checking a PIN or
  // password is done before it is called.
  EXPECT_EQ(replace(Secret::pin, "$2b$new", "$2b$stale"), 0);
  EXPECT_EQ(text("SELECT pin FROM users WHERE id = 'user-waiter-1'"), "$2b$old");
  EXPECT_EQ(replace(Secret::pin, "$2b$new", "$2b$old"), 1);
  // Reading both columns together shows that each `Secret` writes its own and leaves the other
  // alone.
  EXPECT_EQ(text("SELECT pin || '|' || password_hash FROM users WHERE id = 'user-waiter-1'"), "$2b$new|$2b$pw");
  EXPECT_EQ(replace(Secret::password, "$2b$pw2", "$2b$pw"), 1);
  EXPECT_EQ(text("SELECT pin || '|' || password_hash FROM users WHERE id = 'user-waiter-1'"), "$2b$new|$2b$pw2");

  exec("UPDATE users SET pin = NULL WHERE id = 'user-waiter-1'");
  auto stored = with_conn([](db::Connection& conn) { return stored_secret(conn, kWaiterId, Secret::pin); });
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(*stored, "");  // none set reads as empty, which no check accepts
}

}  // namespace
}  // namespace tavolyn::users
