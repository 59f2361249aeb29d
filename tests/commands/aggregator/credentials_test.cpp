/*
 * Checks how a platform's stored credentials are loaded, decrypted and refused, and how the global
 * aggregator switch is read. The fixture opens a new database, sets up a data key inside that
 * database's own folder, and seals secrets with the key the loader will later use to open them. A
 * test writes one zomato row and then compares the loader's answer, which is flattened to a single
 * string whether it is a success or an error. The key has to be initialised before anything is
 * sealed, and a test that needs a second row starts again with another database.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "commands/aggregator/credentials.hpp"
#include "crypto/credential_store.hpp"
#include "crypto/secrets.hpp"
#include "testing/db_fixture.hpp"
#include "testing/no_keychain.hpp"

namespace tavolyn::aggregator {
namespace {

using models::Platform;

// No system keychain here: the data key falls back to the test's folder.
using tavolyn::testing::NoKeychain;

class PlatformCredentials : public ::testing::Test {
 protected:
  void SetUp() override {
    // Some tests call SetUp again midway: configure writes the fixed id 'z', so each new row gets
    // an empty database of its own.
    db_ = tavolyn::testing::open_fresh_database();
    auto conn = db_->db->lock();
    ASSERT_TRUE(conn.ok());
    keys_.init_encryption_key(**conn, db_->dir.path());
    // There is a key to copy only after init_encryption_key has run. From here sealed() and the
    // loader work with the same one.
    key_ = *keys_.current_data_key();
  }

  std::string sealed(const char* plain) { return *crypto::encrypt_secret(key_, plain); }

  // One zomato row; nullptr leaves a secret NULL.
  void configure(int enabled, const char* api_key, const char* api_secret, const char* webhook_secret,
                 bool encrypt = true) {
    auto conn = db_->db->lock();
    ASSERT_TRUE(conn.ok());
    auto store = [&](const char* v) -> std::optional<std::string> {
      // A null pointer becomes SQL NULL, while "" is stored as a value; the loader tells the two
      // apart.
      if (v == nullptr) return std::nullopt;
      return encrypt ? sealed(v) : std::string(v);
    };
    auto r = (*conn)->execute(
        "INSERT INTO aggregator_configs (id, platform, enabled, api_key, api_secret, webhook_secret, restaurant_id) "
        "VALUES ('z', 'zomato', ?1, ?2, ?3, ?4, 'R-9')",
        enabled, store(api_key), store(api_secret), store(webhook_secret));
    ASSERT_TRUE(r.ok()) << r.error().text();
  }

  // The credentials' texts, or the error's.
  std::string loaded(Platform p = Platform::Zomato, const crypto::KeyCustody* keys = nullptr) {
    auto c = load_aggregator_credentials(*db_->db, p, keys ? keys : &keys_);
    if (!c) return models::error_text(c.error());
    // Absent optional values show as "-", so a row without an API secret reads "KEY,-,R-9,HOOK".
    return c->api_key + "," + c->api_secret.value_or("-") + "," + c->restaurant_id.value_or("-") + "," +
           c->webhook_secret.value_or("-");
  }

  std::unique_ptr<tavolyn::testing::TestDatabase> db_;
  NoKeychain store_;
  // Built from store_, so it must stay declared after it: members are initialised in declaration
  // order.
  crypto::KeyCustody keys_{store_};
  crypto::Key key_{};
};

TEST_F(PlatformCredentials, DecryptsWhatIsStoredAndNothingElse) {
  configure(1, "KEY", nullptr, "HOOK");
  EXPECT_EQ(loaded(), "KEY,-,R-9,HOOK");
}

TEST_F(PlatformCredentials, RefusalsInTheirOrder) {
  struct Case {
    int enabled;
    const char* api_key;
    const char* text;
  } cases[] = {
      {0, nullptr, "Platform is disabled: zomato"},  // the flag before the key
      {2, "KEY", "Platform is disabled: zomato"},
      {1, nullptr, "Invalid credentials: API key or secret missing"},
  };
  for (const auto& c : cases) {
    SetUp();
    configure(c.enabled, c.api_key, nullptr, nullptr);
    EXPECT_EQ(loaded(), c.text) << c.enabled;
  }
  // The last round left only a zomato row, so this platform has none, which is reported
  // differently from a disabled one.
  EXPECT_EQ(loaded(Platform::UrbanPiper), "Platform not configured: urbanpiper");
  auto conn = db_->db->lock();
  // The plain fetch treats a missing row as a success that holds nothing.
  auto none = fetch_aggregator_config(**conn, Platform::UrbanPiper);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(*none);
}

TEST_F(PlatformCredentials, UndecryptableSecretsNameWhichOneAndNeverTheirText) {
  configure(1, "", nullptr, nullptr, false);  // an empty key is no absent key
  EXPECT_EQ(loaded().rfind("Encryption error: Failed to decrypt API key: ", 0), 0u) << loaded();

  SetUp();
  configure(1, "KEY", nullptr, nullptr);
  NoKeychain other;
  // init_encryption_key is never called on this custody, so even a properly sealed key cannot be
  // opened.
  crypto::KeyCustody uninitialized{other};
  EXPECT_EQ(loaded(Platform::Zomato, &uninitialized),
            "Encryption error: Failed to decrypt API key: Encryption not initialized");

  SetUp();
  {
    auto conn = db_->db->lock();
    // The API key is sealed and the webhook secret is not, so loading gets past the first and
    // fails on the second.
    ASSERT_TRUE((*conn)
                    ->execute("INSERT INTO aggregator_configs (id, platform, enabled, api_key, webhook_secret) "
                              "VALUES ('z', 'zomato', 1, ?1, 'PLAINHOOK')",
                              sealed("KEY"))
                    .ok());
  }
  const std::string text = loaded();
  EXPECT_EQ(text.rfind("Encryption error: Failed to decrypt webhook secret: ", 0), 0u) << text;
  EXPECT_EQ(text.find("PLAINHOOK"), std::string::npos);
}

TEST_F(PlatformCredentials, TheSwitchIsOnOnlyAtOne) {
  auto conn = db_->db->lock();
  // "NULL" is spliced into the SQL as a keyword, so it tests a null column and not a text.
  for (auto [value, on] : {std::pair<const char*, bool>{"1", true}, {"0", false}, {"2", false}, {"NULL", false}}) {
    ASSERT_TRUE((*conn)->execute_batch(std::string("UPDATE settings SET aggregator_enabled = ") + value).ok());
    auto r = load_aggregator_runtime_config(**conn);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, on) << value;
  }
  ASSERT_TRUE((*conn)->execute_batch("DELETE FROM settings").ok());
  auto missing = load_aggregator_runtime_config(**conn);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(models::error_text(missing.error()), "Internal error: Failed to query settings: Query returned no rows");
}

}  // namespace
}  // namespace tavolyn::aggregator
