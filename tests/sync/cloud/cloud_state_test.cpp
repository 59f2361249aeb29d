// The cloud link's configuration and progress as the settings row keeps them.
#include "sync/cloud/cloud_state.hpp"

#include <gtest/gtest.h>

#include "crypto/secrets.hpp"
#include "json/json.hpp"
#include "sync/cloud/cloud_fixture.hpp"

namespace tavolyn::sync::cloud {
namespace {

using testing::CloudTest;
using testing::NoCredentialStore;

constexpr const char* kHttpsOnly = "Cloud API URL must use HTTPS for security. Only localhost URLs may use HTTP.";

TEST(CloudUrlRule, AcceptsHttpsAndOnlyThisMachineOverHttp) {
  struct Case {
    const char* url;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"https://cloud.example.com", nullptr},
      {"  https://cloud.example.com/api/  ", nullptr},
      {"https://", nullptr},
      {"http://localhost", nullptr},
      {"http://localhost:8080/prefix", nullptr},
      {"http://127.0.0.1:9000/x?y=1", nullptr},
      {"", "Cloud API URL cannot be empty"},
      {" \t\n", "Cloud API URL cannot be empty"},
      {"https:/", kHttpsOnly},
      {"http://cloud.example.com", kHttpsOnly},
      {"ftp://localhost", kHttpsOnly},
      {"HTTPS://cloud.example.com", kHttpsOnly},
      {"http://LOCALHOST", kHttpsOnly},
      // A host that merely begins like this machine's names is another machine.
      {"http://localhost.attacker.example", kHttpsOnly},
      {"http://127.0.0.1.attacker.example/", kHttpsOnly},
      {"http://localhostevil:80", kHttpsOnly},
      {"http://localhost@attacker.example", kHttpsOnly},
      {"http://user:pw@localhost:8080", kHttpsOnly},
      {"http://localhost:80x", kHttpsOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = validate_cloud_url(c.url);
    if (c.error == nullptr) {
      EXPECT_TRUE(r.ok()) << r.error();
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(CloudChangeHash, IsSipHashOverTheTextAndOneMoreByte) {
  // Reference values of SipHash-1-3 with zero keys over text + 0xFF.
  EXPECT_EQ(cloud_change_hash(""), "30406ea523c53def");
  EXPECT_EQ(cloud_change_hash("abc"), "ef09e0f4895a251d");
  EXPECT_EQ(cloud_change_hash("0123456789abcdef"), "3cdd3ee8e7c8d0cb");
  EXPECT_EQ(cloud_change_hash("{\"a\":1}"), cloud_change_hash("{\"a\":1}"));
  EXPECT_NE(cloud_change_hash("{\"a\":1}"), cloud_change_hash("{\"a\":2}"));
}

TEST_F(CloudTest, AFreshDatabaseIsNotConfigured) {
  auto status = read_cloud_status(db());
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(json::to_json(*status),
            R"({"configured":false,"apiUrl":null,"keyConfigured":false,"keyUnreadable":false,"lastSyncAt":null,"lastSyncStatus":null,)"
            R"("backfillDone":false})");
  auto config = load_cloud_config(db(), &keys_);
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_FALSE(config->has_value());
}

TEST_F(CloudTest, TheKeyIsStoredEncryptedAndReadBackInPlainOnlyForARequest) {
  ASSERT_TRUE(save_cloud_config(db(), &keys_, " https://cloud.example.com/ ", "key-123").ok());
  auto stored = setting("cloud_api_key");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->find("key-123"), std::string::npos);
  auto plain = crypto::decrypt_secret(*keys_.current_data_key(), *stored);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain, "key-123");
  EXPECT_EQ(setting("cloud_api_url"), " https://cloud.example.com/ ");  // as given, blanks and all

  auto config = load_cloud_config(db(), &keys_);
  ASSERT_TRUE(config.ok() && config->has_value());
  EXPECT_EQ((*config)->api_url, " https://cloud.example.com/ ");
  EXPECT_EQ((*config)->api_key, "key-123");

  auto status = read_cloud_status(db(), &keys_);
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE(status->configured);
  EXPECT_TRUE(status->key_configured);
  EXPECT_FALSE(status->key_unreadable);
  EXPECT_EQ(json::to_json(*status).find("key-123"), std::string::npos);

  // The same row on a machine of another data key (a restored backup).
  crypto::Key other{};
  other.fill(3);
  exec("UPDATE settings SET cloud_api_key = '" + *crypto::encrypt_secret(other, "key-123") + "'");
  auto elsewhere = read_cloud_status(db(), &keys_);
  ASSERT_TRUE(elsewhere.ok());
  EXPECT_TRUE(elsewhere->key_configured);
  EXPECT_TRUE(elsewhere->key_unreadable);
}

TEST_F(CloudTest, ConfiguredNeedsBothAURLAndAKey) {
  struct Case {
    const char* sql;
    bool configured, key_configured;
    std::optional<std::string> url;
  } cases[] = {
      {"UPDATE settings SET cloud_api_url = 'https://a.example', cloud_api_key = NULL", false, false,
       "https://a.example"},
      {"UPDATE settings SET cloud_api_url = '', cloud_api_key = 'x'", false, true, ""},
      {"UPDATE settings SET cloud_api_url = NULL, cloud_api_key = ''", false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    exec(c.sql);
    auto status = read_cloud_status(db());
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->configured, c.configured);
    EXPECT_EQ(status->key_configured, c.key_configured);
    EXPECT_EQ(status->api_url, c.url);
    auto config = load_cloud_config(db(), &keys_);
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_FALSE(config->has_value());
  }
}

TEST_F(CloudTest, AKeyThatNoLongerDecryptsIsAnErrorNotAbsence) {
  exec("UPDATE settings SET cloud_api_url = 'https://a.example', cloud_api_key = 'bm90IGEgc2VjcmV0IGF0IGFsbCE='");
  auto status = read_cloud_status(db(), &keys_);
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE(status->configured);
  EXPECT_TRUE(status->key_unreadable) << "the panel asks for it again";
  auto config = load_cloud_config(db(), &keys_);
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error().rfind("Failed to decrypt cloud API key: ", 0), 0u) << config.error();

  auto without_key = load_cloud_config(db(), nullptr);
  ASSERT_FALSE(without_key.ok());
  EXPECT_EQ(without_key.error(), "Failed to decrypt cloud API key: Encryption not initialized");
}

TEST_F(CloudTest, SavingRefusesBeforeItWritesAndKeepsTheProgress) {
  ASSERT_TRUE(save_cloud_config(db(), &keys_, "https://old.example", "old").ok());
  mark_cloud_full_sync_done(db());
  set_cloud_backfill_watermark(db(), "2026-03-01");

  auto refused = save_cloud_config(db(), &keys_, "http://cloud.example", "new");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kHttpsOnly);
  NoCredentialStore other;
  crypto::KeyCustody no_key(other);
  auto unencrypted = save_cloud_config(db(), &no_key, "https://new.example", "new");
  ASSERT_FALSE(unencrypted.ok());
  EXPECT_EQ(unencrypted.error(), "Failed to encrypt API key: Encryption not initialized");
  EXPECT_EQ(setting("cloud_api_url"), "https://old.example");

  ASSERT_TRUE(save_cloud_config(db(), &keys_, "https://new.example", "new").ok());
  EXPECT_TRUE(read_cloud_status(db())->backfill_done);
  EXPECT_EQ(setting("cloud_backfill_watermark"), "2026-03-01");

  ASSERT_TRUE(reset_cloud_backfill(db()).ok());
  EXPECT_FALSE(read_cloud_status(db())->backfill_done);
  EXPECT_EQ(setting("cloud_backfill_watermark"), std::nullopt);
}

TEST_F(CloudTest, TheProgressWritesAndReadsMeetInTheRow) {
  record_cloud_sync_result(db(), "success");
  store_cloud_change_hashes(db(), "00000000000000aa", std::nullopt);
  mark_cloud_sync_successful(db());
  add_order("o1", "2026-02-03");
  add_order("o2", "2026-01-30");
  exec("UPDATE orders SET business_date = NULL");
  auto c = db().lock();
  ASSERT_TRUE(c.ok());
  auto hashes = read_cloud_change_hashes(**c);
  ASSERT_TRUE(hashes.ok());
  EXPECT_EQ(hashes->first, "00000000000000aa");
  EXPECT_EQ(hashes->second, std::nullopt);
  EXPECT_TRUE(read_cloud_last_successful_sync_at(**c).has_value());
  // Without business dates, the earliest creation day.
  EXPECT_EQ(read_earliest_order_date(**c), "2026-01-30");
}

}  // namespace
}  // namespace tavolyn::sync::cloud
