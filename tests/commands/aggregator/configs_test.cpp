/*
 * Saves and lists the platforms' configurations through the commands themselves, over a test
 * database, a clock set by hand and a real data key. The fixture prepares these and an owner's
 * session; a test then saves, and checks the reply, the list or the stored row read by plain SQL.
 * Rows stay between the saves of one test, so the order of its steps matters. The last test needs
 * none of this and checks how the command's input is read from JSON.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "auth_fixture.hpp"
#include "commands/aggregator/commands.hpp"
#include "crypto/credential_store.hpp"
#include "crypto/secrets.hpp"
#include "commands/kit/params.hpp"
#include "json/json.hpp"
#include "keys/keys.hpp"
#include "testing/no_keychain.hpp"

namespace tavolyn::aggregator {
namespace {

using commands::UpdateAggregatorConfigInput;
using testing::kOwnerId;
using testing::kWaiterId;

// No system keychain here: the data key falls back to the test's folder.
using tavolyn::testing::NoKeychain;

class AggregatorConfigs : public testing::AuthTest {
 protected:
  // The base comes first, since the database and ctx_ used here are inherited from it. The data
  // key must be set up and handed to the services before a test saves a credential; without it
  // such a save is refused.
  void SetUp() override {
    AuthTest::SetUp();
    set_now("2026-03-14 19:05:07");
    with_conn([&](db::Connection& c) { keys_.init_encryption_key(c, test_db_->dir.path()); });
    ctx_.services.keys = &keys_;
    owner_ = session_for(kOwnerId);
  }

  // An empty token stands for the owner's session, so a test that wants a refusal has to pass a
  // token that is not empty.
  Result<models::AggregatorConfig> save(const std::string& platform, UpdateAggregatorConfigInput input,
                                        std::string token = {}) {
    return update_aggregator_config_command(ctx_, {token.empty() ? owner_ : token, platform, std::move(input)});
  }
  // A failed save is recorded as a test failure and gives an empty text, so the caller runs on to
  // its other checks.
  std::string saved_json(const std::string& platform, UpdateAggregatorConfigInput input) {
    auto r = save(platform, std::move(input));
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? json::to_json(*r) : "";
  }
  // On failure it returns the error's text in place of the JSON, so a comparison that fails shows
  // the reason.
  std::string listed() {
    auto r = get_aggregator_configs_command(ctx_, {owner_});
    return r.ok() ? json::to_json(*r) : r.error();
  }
  std::string text(const std::string& sql) {
    return with_conn([&](db::Connection& c) { return c.query_one<std::string>(sql).value_or("<none>"); });
  }
  // A NULL switch reads as -1, so it cannot pass for off, which is 0.
  std::int64_t aggregator_switch() { return count("SELECT COALESCE(aggregator_enabled, -1) FROM settings WHERE id = 1"); }

  NoKeychain store_;
  // Built from store_, which must therefore stay declared above it.
  crypto::KeyCustody keys_{store_};
  std::string owner_;
};

TEST_F(AggregatorConfigs, FirstSaveCreatesTheRowWithItsDefaultsAndLaterSavesChangeOnlyWhatTheySend) {
  UpdateAggregatorConfigInput on;
  on.enabled = true;
  auto first = save("swiggy", on);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->enabled);
  EXPECT_FALSE(first->auto_accept);
  EXPECT_EQ(first->auto_accept_delay_seconds, 30);
  EXPECT_EQ(first->outlet_status, "open");
  EXPECT_FALSE(first->restaurant_id);
  EXPECT_EQ(first->created_at, first->updated_at);
  // rfind with position 0 is a prefix test: the time must match to the second, and whatever
  // follows is left open.
  EXPECT_EQ(first->created_at.rfind("2026-03-14T19:05:07", 0), 0u) << first->created_at;

  // Without moving the clock, a save would stamp the same time again and the changed updated_at
  // could not be seen.
  advance(std::chrono::seconds(60));
  UpdateAggregatorConfigInput delay;
  // Zero and the empty text are values that were sent, unlike an absent member, so both must
  // replace what is stored.
  delay.auto_accept_delay_seconds = 0;
  delay.restaurant_id = "";
  auto second = save("swiggy", delay);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->id, first->id);
  EXPECT_TRUE(second->enabled);  // not sent: unchanged
  EXPECT_EQ(second->auto_accept_delay_seconds, 0);
  EXPECT_EQ(second->restaurant_id, std::optional<std::string>(""));
  EXPECT_EQ(second->created_at, first->created_at);
  EXPECT_NE(second->updated_at, first->updated_at);

  advance(std::chrono::seconds(60));
  auto empty = save("swiggy", {});  // only updated_at moves
  ASSERT_TRUE(empty.ok()) << empty.error();
  // Takes the earlier reply, gives it the new updated_at and compares the whole JSON, so a change
  // to any other member in the reply would show.
  models::AggregatorConfig same = *second;
  same.updated_at = empty->updated_at;
  EXPECT_EQ(json::to_json(*empty), json::to_json(same));
  EXPECT_NE(empty->updated_at, second->updated_at);

  // Stored as sent: no name check on the status, any delay.
  UpdateAggregatorConfigInput odd;
  odd.outlet_status = "paused";
  odd.auto_accept_delay_seconds = -5;
  odd.auto_accept = true;
  auto stored = save("swiggy", odd);
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(stored->outlet_status, "paused");
  EXPECT_EQ(stored->auto_accept_delay_seconds, -5);
  EXPECT_TRUE(stored->auto_accept);
  // Four saves for one platform, one row: the later ones updated it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_configs"), 1);
}

TEST_F(AggregatorConfigs, PlatformNamesFoldTheirCaseButNothingElse) {
  auto folded = save("Zomato", {});
  ASSERT_TRUE(folded.ok()) << folded.error();
  EXPECT_EQ(folded->platform, "zomato");
  // A third spelling must find the row that "Zomato" made, not add a second.
  ASSERT_TRUE(save("ZOMATO", {}).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_configs WHERE platform = 'zomato'"), 1);

  // Blanks are not trimmed and an empty name is no platform. The error repeats the name as it was
  // typed, blanks included.
  for (const char* name : {" zomato", "zomato ", "dunzo", ""}) {
    auto refused = save(name, {});
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_EQ(refused.error(), std::string("Unknown platform: ") + name);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_configs"), 1);
}

TEST_F(AggregatorConfigs, RefusalsComeBeforeAnythingIsWritten) {
  auto waiter = session_for(kWaiterId);
  // The name is wrong as well, so the permission error shows which check runs first.
  auto denied = save("bogus", {}, waiter);  // the permission before the name
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error(), "Permission denied: settings:edit_restaurant permission required");
  auto expired = save("zomato", {}, "no-such-token");
  ASSERT_FALSE(expired.ok());
  EXPECT_EQ(expired.error(), "Invalid or expired session");

  // A credential that cannot be sealed stops the save before the row exists.
  ctx_.services.keys = nullptr;
  UpdateAggregatorConfigInput secret;
  secret.api_key = "KEY-123";
  // Sent along with the key so that there is something to store besides it. The count of 0 below
  // shows that the save did not keep that part either.
  secret.enabled = true;
  auto sealed = save("zomato", secret);
  ASSERT_FALSE(sealed.ok());
  EXPECT_EQ(sealed.error(), "Encryption not initialized");
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_configs"), 0);
  // Without a credential no key is needed.
  EXPECT_TRUE(save("zomato", {}).ok());
}

TEST_F(AggregatorConfigs, SecretsAreStoredSealedAndNeverReplied) {
  UpdateAggregatorConfigInput creds;
  creds.api_key = "plain-api-key";
  creds.api_secret = "plain-api-secret";
  creds.webhook_secret = "plain-hook-secret";
  creds.restaurant_id = "R-77";
  const std::string reply = saved_json("zomato", creds);
  const std::string all = listed();

  const std::string sealed_key = text("SELECT api_key FROM aggregator_configs");
  const std::string sealed_hook = text("SELECT webhook_secret FROM aggregator_configs");
  // The data key the services sealed with. Decrypting the raw columns with it proves that they
  // hold ciphertext of the right value, each secret in its own column.
  auto key = *keys_.current_data_key();
  EXPECT_EQ(*crypto::decrypt_secret(key, sealed_key), "plain-api-key");
  EXPECT_EQ(*crypto::decrypt_secret(key, text("SELECT api_secret FROM aggregator_configs")), "plain-api-secret");
  EXPECT_EQ(*crypto::decrypt_secret(key, sealed_hook), "plain-hook-secret");

  for (const std::string& out : {reply, all}) {
    // Comes before the search for secrets because an empty or failed reply would contain none of
    // them and pass unnoticed.
    EXPECT_NE(out.find(R"("restaurantId":"R-77")"), std::string::npos) << out;
    // Looks for the plain texts, for sealed ones and for the JSON names, so not even a member with
    // an empty value may appear.
    for (const std::string& secret : {std::string("plain-api-key"), std::string("plain-api-secret"),
                                      std::string("plain-hook-secret"), sealed_key, sealed_hook,
                                      std::string("apiKey"), std::string("apiSecret"), std::string("webhookSecret")}) {
      EXPECT_EQ(out.find(secret), std::string::npos) << secret << " in " << out;
    }
  }

  // A null credential leaves the stored one; a new one replaces it.
  creds = {};
  creds.webhook_secret = "second-hook";
  ASSERT_TRUE(save("zomato", creds).ok());
  // The very same sealed text, so the stored value was left alone and not sealed anew.
  EXPECT_EQ(text("SELECT api_key FROM aggregator_configs"), sealed_key);
  EXPECT_EQ(*crypto::decrypt_secret(key, text("SELECT webhook_secret FROM aggregator_configs")), "second-hook");
}

// Keys another machine sealed (a backup restored here) read as set yet
// cannot be used: the screen hears so until each is typed again here.
TEST_F(AggregatorConfigs, AKeyThisMachineCannotReadIsSaidSoUntilItIsEnteredAgain) {
  UpdateAggregatorConfigInput creds;
  creds.api_key = "k";
  creds.api_secret = "s";
  creds.webhook_secret = "w";
  ASSERT_TRUE(save("zomato", creds).ok());
  EXPECT_NE(listed().find(R"("keysUnreadable":false)"), std::string::npos) << listed();

  crypto::Key other{};
  // Any key that differs from the fixture's will do. Text sealed under it is well formed but
  // cannot be opened with the data key here.
  other.fill(9);
  auto foreign = [&](const char* plain) { return *crypto::encrypt_secret(other, plain); };
  struct Case {
    const char* column;
    const char* field;  // what the owner types again
  } cases[] = {{"api_key", "apiKey"}, {"api_secret", "apiSecret"}, {"webhook_secret", "webhookSecret"}};
  // Each round spoils one column and ends with it readable again. The flag in the next round is
  // therefore due to that round's column alone, which shows that all three are checked.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    exec(std::string("UPDATE aggregator_configs SET ") + c.column + " = '" + foreign("old") + "'");
    EXPECT_NE(listed().find(R"("keysUnreadable":true)"), std::string::npos) << listed();
    UpdateAggregatorConfigInput again;
    // Sends just the credential that was spoiled; the other two are absent and keep their stored
    // values.
    if (std::string(c.field) == "apiKey") again.api_key = "k2";
    if (std::string(c.field) == "apiSecret") again.api_secret = "s2";
    if (std::string(c.field) == "webhookSecret") again.webhook_secret = "w2";
    auto saved = save("zomato", again);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_FALSE(saved->keys_unreadable);
  }
  // A key never saved is not one that cannot be read.
  ASSERT_TRUE(save("swiggy", {}).ok());
  // Now there are two rows, zomato with its new keys and swiggy with none, and neither may raise
  // the flag.
  EXPECT_EQ(listed().find(R"("keysUnreadable":true)"), std::string::npos) << listed();
}

TEST_F(AggregatorConfigs, TheListIsOrderedByPlatformAndFailsWhole) {
  EXPECT_EQ(listed(), "[]");
  // Saved in the reverse of the alphabet, so a list in order of insertion would fail the checks
  // below.
  for (const char* p : {"zomato", "urbanpiper", "swiggy"}) ASSERT_TRUE(save(p, {}).ok());
  auto list = get_aggregator_configs_command(ctx_, {owner_});
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].platform, "swiggy");
  EXPECT_EQ((*list)[1].platform, "urbanpiper");
  EXPECT_EQ((*list)[2].platform, "zomato");

  auto none = get_aggregator_configs_command(ctx_, {"no-such-token"});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "Invalid or expired session");

  // A NULL status cannot be read into the configuration. The whole list then fails, where leaving
  // the row out would hide that platform from the owner.
  exec("UPDATE aggregator_configs SET outlet_status = NULL WHERE platform = 'urbanpiper'");
  auto broken = get_aggregator_configs_command(ctx_, {owner_});
  EXPECT_FALSE(broken.ok());
}

// The installation's switch, read at start-up to run the event processor,
// follows the rows: on while any platform is enabled.
TEST_F(AggregatorConfigs, TheIntegrationSwitchFollowsTheEnabledRows) {
  // `other` carries no enabled flag, so its saves show what happens to the switch when the flag is
  // not sent.
  UpdateAggregatorConfigInput on, off, other;
  on.enabled = true;
  off.enabled = false;
  other.restaurant_id = "R-1";
  // The steps build on each other. After the fourth, zomato is off and swiggy on, so the switch
  // stays 1; it falls to 0 when swiggy, the last one enabled, goes off.
  struct Step {
    const char* platform;
    const UpdateAggregatorConfigInput* input;
    std::int64_t expected;
  } steps[] = {
      {"zomato", &other, 0},       // a new row starts off
      {"zomato", &on, 1},
      {"swiggy", &on, 1},
      {"zomato", &off, 1},         // swiggy is still on
      {"urbanpiper", &other, 1},   // a save that sends no flag keeps it
      {"swiggy", &off, 0},
      {"swiggy", &other, 0},
  };
  EXPECT_EQ(aggregator_switch(), 0);
  for (const auto& s : steps) {
    ASSERT_TRUE(save(s.platform, *s.input).ok()) << s.platform;
    EXPECT_EQ(aggregator_switch(), s.expected) << s.platform;
    // Compares the switch with the rows themselves too, so an expected value that was wrong in the
    // table could not hide a mismatch.
    EXPECT_EQ(aggregator_switch(), count("SELECT EXISTS (SELECT 1 FROM aggregator_configs WHERE enabled = 1)"));
  }

  // A row switched on outside the commands is picked up at the next save.
  exec("UPDATE aggregator_configs SET enabled = 1 WHERE platform = 'urbanpiper'");
  // Saves another platform and sends no flag, yet the switch turns on: it is worked out from all
  // rows, not from the one being saved.
  ASSERT_TRUE(save("zomato", other).ok());
  EXPECT_EQ(aggregator_switch(), 1);
}

// The input as the settings screen sends it: an object with any of its keys,
// or an array of all eight in their order.
TEST(UpdateAggregatorConfigArguments, ObjectAndArrayForms) {
  // Wraps the input in the command's full arguments and sums up four members as key, enabled,
  // delay and status, with "-" for one that is absent. A refusal comes back as its error text, so
  // both outcomes can be compared as strings.
  auto read = [](const std::string& input) -> std::string {
    auto body = json::parse(R"({"token":"t","platform":"zomato","input":)" + input + "}");
    if (!body) return "unparsed";
    json::merge_keys(*body);
    auto args = commands::read_arguments<commands::UpdateAggregatorConfigArgs>("update_aggregator_config",
                                                                             commands::InvocationBody(*body));
    if (!args) return args.error();
    const auto& in = args->input;
    return std::string(in.api_key ? *in.api_key : "-") + "," + (in.enabled ? (*in.enabled ? "on" : "off") : "-") +
           "," + (in.auto_accept_delay_seconds ? std::to_string(*in.auto_accept_delay_seconds) : "-") + "," +
           in.outlet_status.value_or("-");
  };
  // A null is the same as not sent, while false and 0 are kept as values. The unknown key "other"
  // is ignored.
  EXPECT_EQ(read(R"({"enabled":false,"autoAcceptDelaySeconds":0,"apiKey":null,"other":[1]})"), "-,off,0,-");
  // Members go by position in this form: the key is first, enabled fifth, the delay seventh and
  // the status eighth, with null for those not sent.
  EXPECT_EQ(read(R"(["K",null,null,null,true,null,45,"busy"])"), "K,on,45,busy");
  // The array has to be complete. Seven elements are refused even though the missing status could
  // be absent in the object form, and nine are refused as well.
  EXPECT_NE(read(R"(["K",null,null,null,true,null,45])").find("struct UpdateAggregatorConfigInput with 8 elements"),
            std::string::npos);
  EXPECT_NE(read(R"(["K",null,null,null,true,null,45,"busy",1])").find("fewer elements in array"), std::string::npos);
  EXPECT_EQ(read(R"({"enabled":1})").rfind("invalid args `input` for command `update_aggregator_config`", 0), 0u)
      << read(R"({"enabled":1})");  // a flag is no number
}

}  // namespace
}  // namespace tavolyn::aggregator
