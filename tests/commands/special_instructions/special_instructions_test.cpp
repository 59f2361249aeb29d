/*
 * Drives the special instruction commands, the short kitchen notes offered as chips, against a
 * database seeded with ten defaults. Calls go through the command functions with a session token
 * and, except for the lists and the migration, a manager PIN. Results are checked in the returned
 * value, in the table and in the events left with a recording sender. The fixture stores a hash of
 * the PIN before each test, which the PIN tests then overwrite. A last test, without a database,
 * covers the local timestamp format.
 */
#include "commands/special_instructions/commands.hpp"
#include "commands/special_instructions/special_instructions.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <utility>
#include <variant>

#include "commands/kit/attempt_limiter.hpp"
#include "crypto/password_hash.hpp"
#include "menu/menu_fixture.hpp"
#include "sync/messages/sync_message.hpp"

namespace tavolyn::special_instructions {
namespace {

using commands::UpdateSpecialInstructionInput;
using testing::devanagari;

// The PIN whose hash SetUp stores; the helpers send it unless a test passes another.
constexpr const char* kPin = "1357";

using Sent = std::vector<std::string>;

class SpecialInstructionsTest : public testing::MenuTest {
 protected:
  // The base class must run first, because storing the PIN needs its database.
  void SetUp() override {
    MenuTest::SetUp();
    // Hashed once per test process and at bcrypt's lowest cost, since hashing is slow by design
    // and this runs before each test.
    static const std::string hash = *crypto::bcrypt_hash(kPin, 4);
    set_manager_pin(hash);
  }
  // What the commands handed to the sync manager since the last look:
  // "changeType:instructionId" each; `changed_at_` keeps the last time.
  Sent take_sent() {
    // The exchange leaves the sender's list empty, so the next call sees only what was sent in
    // between.
    Sent out;
    for (auto& payload : std::exchange(sender_.payloads, {})) {
      auto* e = std::get_if<sync::SpecialInstructionsChangedEvent>(&payload);
      if (e == nullptr) {
        out.push_back("<another type>");
        continue;
      }
      // Changes to the whole list, such as a reorder or a reset, carry no id and show up as
      // "null".
      out.push_back(e->change_type + ":" + e->instruction_id.value_or("null"));
      changed_at_ = e->changed_at;
    }
    return out;
  }
  std::string changed_at_;
  // Stores the text as given, without hashing it, so that tests can plant an unreadable hash;
  // nullopt stores NULL.
  void set_manager_pin(const std::optional<std::string>& stored) {
    auto c = db().lock();
    ASSERT_TRUE((*c)->execute("UPDATE settings SET manager_pin = ?1 WHERE id = 1", stored).ok());
  }
  // An empty token stands for the owner's, so this helper cannot send an empty one.
  Result<SpecialInstruction> add(const std::string& label, const std::string& pin = kPin, const std::string& token = "") {
    return add_special_instruction_command(ctx_, {token.empty() ? owner_ : token, {label}, pin});
  }
  // Uses the waiter's session on purpose: the manager PIN, not the role, permits the change.
  Result<SpecialInstruction> update(const std::string& id, UpdateSpecialInstructionInput in) {
    return update_special_instruction_command(ctx_, {waiter_, id, std::move(in), kPin});
  }
  // "id:label:position:active" of every chip, by position then id.
  std::string chips() {
    return text("SELECT group_concat(id || ':' || label || ':' || sort_order || ':' || is_active, ' ') FROM "
                "(SELECT * FROM special_instructions ORDER BY sort_order, id)");
  }
  // Puts an error into the returned text, so a failed call shows its reason in the comparison
  // instead of being dereferenced.
  static std::string ids(const Result<std::vector<SpecialInstruction>>& list) {
    if (!list) return "error: " + list.error();
    std::string out;
    for (const auto& s : *list) out += (out.empty() ? "" : " ") + s.id;
    return out;
  }
};

// Local time with a numeric offset, never "Z", and a fraction of 3, 6 or 9 digits or none at all.
const std::regex kStamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d\d:\d\d)");

TEST_F(SpecialInstructionsTest, TheListsOnAFreshDatabase) {
  auto active = get_special_instructions_command(ctx_, {waiter_});
  ASSERT_TRUE(active.ok()) << active.error();
  ASSERT_EQ(active->size(), 10u);
  const char* labels[] = {"Extra Spicy", "Less Spicy", "Medium Spicy", "No Chili", "No Onion",
                          "No Garlic",   "Jain",       "Less Oil",     "Less Salt", "No Sugar"};
  for (std::size_t i = 0; i < 10; ++i) {
    const auto& s = (*active)[i];
    EXPECT_EQ(s.id, "si_" + std::to_string(i + 1));
    EXPECT_EQ(s.label, labels[i]);
    EXPECT_EQ(s.sort_order, static_cast<int>(i + 1));
    EXPECT_TRUE(s.is_default && s.is_active);
    // Seeded rows carry a plain date and time with a blank between them, while rows written by the
    // commands carry the offset form of kStamp. Readers must accept both.
    EXPECT_TRUE(std::regex_match(s.created_at, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << s.created_at;
  }
  exec("UPDATE special_instructions SET updated_at = NULL WHERE id = 'si_2'");
  // A chip that is switched off leaves the active list but stays in the full one, at its old
  // position.
  ASSERT_TRUE(update("si_4", {.is_active = false}).ok());
  EXPECT_EQ(ids(get_special_instructions_command(ctx_, {waiter_})), "si_1 si_2 si_3 si_5 si_6 si_7 si_8 si_9 si_10");
  auto all = get_all_special_instructions_command(ctx_, {waiter_});
  EXPECT_EQ(ids(all), "si_1 si_2 si_3 si_4 si_5 si_6 si_7 si_8 si_9 si_10");
  EXPECT_EQ((*all)[1].updated_at, (*all)[1].created_at);  // no update time: the creation time
  // Index 3 is si_4, the chip that the command above updated, hence the new form of time.
  EXPECT_TRUE(std::regex_match((*all)[3].updated_at, kStamp)) << (*all)[3].updated_at;
  EXPECT_EQ(get_special_instructions_command(ctx_, {"expired"}).error(), "Invalid or expired session");
}

// Pins down the order of the checks: session, then a missing PIN, then a missing configuration,
// then the comparison. An empty PIN with none configured is thus reported as a missing PIN. Add
// and reset must answer alike.
TEST_F(SpecialInstructionsTest, TheManagerPinComesAfterTheSession) {
  struct Case {
    const char* what;
    // "keep" means the hash that SetUp stored; nullopt means NULL in the settings row.
    std::optional<std::string> stored;
    const char* pin;
    const char* token;  // nullptr: the owner's
    const char* expected;
  } cases[] = {
      {"session first", "keep", "0000", "expired", "Invalid or expired session"},
      {"empty PIN, none configured", std::nullopt, "", nullptr, "Manager PIN is required"},
      {"none configured", std::nullopt, "1357", nullptr, "Manager PIN not configured"},
      {"an empty stored PIN", "", "1357", nullptr, "Manager PIN not configured"},
      {"wrong PIN", "keep", "1358", nullptr, "Invalid manager PIN"},
      {"a hash that cannot be read", "not a hash", "1357", nullptr, "PIN verification failed"},
  };
  // Must be read before the loop, which overwrites the stored value.
  std::string hash = text("SELECT manager_pin FROM settings WHERE id = 1");
  for (const auto& c : cases) {
    set_manager_pin(c.stored == "keep" ? std::optional<std::string>(hash) : c.stored);
    // The helper turns an empty token into the owner's, so a null token is passed as "". The reset
    // below gets the owner's token directly.
    EXPECT_EQ(add("Extra Cheese", c.pin, c.token ? c.token : "").error(), c.expected) << c.what;
    EXPECT_EQ(reset_special_instructions_command(ctx_, {c.token ? c.token : owner_, c.pin}).error(), c.expected)
        << c.what;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM special_instructions"), 10);
  EXPECT_EQ(take_sent(), Sent{});
}

TEST_F(SpecialInstructionsTest, WrongPinsCountWithEveryOtherManagerPinCheck) {
  commands::AttemptLimiter attempts;
  ctx_.services.pin_attempts = &attempts;
  // Five wrong PINs on one command block another one, even with the right PIN: the count is
  // shared, and it is looked at before the PIN is compared.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(add("Extra Cheese", "0000").error(), "Invalid manager PIN") << i;
  auto held = reset_special_instructions_command(ctx_, {owner_, kPin});
  ASSERT_FALSE(held.ok());
  // Only the start is compared, because the remaining time follows it.
  EXPECT_EQ(held.error().rfind("Too many incorrect PIN attempts. Try again in ", 0), 0u) << held.error();
  EXPECT_EQ(count("SELECT COUNT(*) FROM special_instructions"), 10);
}

TEST_F(SpecialInstructionsTest, EachChangeIsHandedToTheSyncManager) {
  auto chip = add("Extra Cheese");
  EXPECT_EQ(take_sent(), Sent{"added:" + chip->id});
  // The event's time is in UTC, unlike the local times stored with the chips.
  EXPECT_TRUE(std::regex_match(changed_at_, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00)")))
      << changed_at_;
  ASSERT_TRUE(update("si_2", {.is_active = false}).ok());
  EXPECT_EQ(take_sent(), Sent{"updated:si_2"});
  ASSERT_TRUE(delete_special_instruction_command(ctx_, {owner_, chip->id, kPin}).ok());
  EXPECT_EQ(take_sent(), Sent{"deleted:" + chip->id});
  ASSERT_TRUE(reorder_special_instructions_command(ctx_, {owner_, {{"si_2"}}, kPin}).ok());
  EXPECT_EQ(take_sent(), Sent{"reordered:null"});
  ASSERT_TRUE(reset_special_instructions_command(ctx_, {owner_, kPin}).ok());
  EXPECT_EQ(take_sent(), Sent{"reset:null"});
  // "Jain" is already a default, so one of the two labels is new.
  ASSERT_EQ(migrate_local_instructions_command(ctx_, {owner_, {{"Jain", "Extra Gravy"}}}).value_or(0), 1);
  EXPECT_EQ(take_sent(), Sent{"migrated:null"});

  // Refused calls, and a migration that inserts nothing, send nothing.
  EXPECT_FALSE(add("Jain").ok());
  EXPECT_FALSE(update("nope", {.is_active = true}).ok());
  EXPECT_FALSE(delete_special_instruction_command(ctx_, {owner_, "si_1", kPin}).ok());
  EXPECT_FALSE(reset_special_instructions_command(ctx_, {owner_, "0000"}).ok());
  // The fallback of -1 tells a failed call from a successful one that added 0.
  EXPECT_EQ(migrate_local_instructions_command(ctx_, {owner_, {{"Jain"}}}).value_or(-1), 0);
  EXPECT_EQ(take_sent(), Sent{});

  // Without a sync manager the change still succeeds.
  ctx_.services.outbox = &commands::no_outbox();
  EXPECT_TRUE(add("Extra Mint").ok());
}

TEST_F(SpecialInstructionsTest, AddingAChip) {
  // The label is checked before the session and the PIN: an expired token and an empty PIN still
  // give the label's error.
  EXPECT_EQ(add("  \u3000", "", "expired").error(), "Instruction label cannot be empty");
  EXPECT_EQ(add(devanagari(51), kPin, "expired").error(), "Instruction label must be 50 characters or less");
  auto chip = add("  Extra Cheese  ", kPin, waiter_);  // any signed-in user with the PIN
  ASSERT_TRUE(chip.ok()) << chip.error();
  EXPECT_EQ(chip->label, "Extra Cheese");
  // One more than the highest position, 10 for the seeded chips.
  EXPECT_EQ(chip->sort_order, 11);
  EXPECT_FALSE(chip->is_default);
  EXPECT_TRUE(chip->is_active);
  EXPECT_TRUE(std::regex_match(chip->id, std::regex("si_[0-9a-f]{12}"))) << chip->id;
  EXPECT_TRUE(std::regex_match(chip->created_at, kStamp)) << chip->created_at;
  EXPECT_EQ(chip->updated_at, chip->created_at);
  EXPECT_EQ(text("SELECT label || created_at FROM special_instructions WHERE id = '" + chip->id + "'"),
            "Extra Cheese" + chip->created_at);

  // Devanagari letters take three bytes each in UTF-8, so 50 of them fit only if the limit counts
  // characters and not bytes.
  EXPECT_TRUE(add(devanagari(50)).ok());
  // Duplicates are found without regard to case, and the message quotes the label as it was typed.
  EXPECT_EQ(add("extra spicy").error(), "Instruction 'extra spicy' already exists");
  exec("DELETE FROM special_instructions");
  EXPECT_EQ(add("First")->sort_order, 1);
}

TEST_F(SpecialInstructionsTest, UpdatingAChip) {
  // The same empty update gives two errors: an unknown id is reported before the lack of anything
  // to change.
  EXPECT_EQ(update("nope", {}).error(), "Instruction 'nope' not found");
  EXPECT_EQ(update("si_1", {}).error(), "No updates provided");
  EXPECT_EQ(update("si_1", {.label = " "}).error(), "Instruction label cannot be empty");
  EXPECT_EQ(update("si_1", {.label = "less spicy"}).error(), "Instruction 'less spicy' already exists");
  // A chip may take its own label in another case, so the duplicate check has to leave out the
  // chip itself.
  auto own = update("si_1", {.label = " EXTRA SPICY "});
  ASSERT_TRUE(own.ok()) << own.error();
  EXPECT_EQ(own->label, "EXTRA SPICY");
  EXPECT_TRUE(own->is_default);

  // Moves the test clock by a quarter of a second, which must appear as ".250" in the update time.
  now_ += std::chrono::milliseconds(250);
  auto off = update("si_2", {.is_active = false});
  ASSERT_TRUE(off.ok());
  EXPECT_FALSE(off->is_active);
  EXPECT_NE(off->updated_at.find(".250"), std::string::npos) << off->updated_at;
  EXPECT_EQ(text("SELECT is_active FROM special_instructions WHERE id = 'si_2'"), "0");
  // Built by hand because the update helper sends the right PIN.
  commands::UpdateSpecialInstructionArgs wrong_pin{owner_, "si_2", {std::nullopt, true}, "0000"};
  EXPECT_EQ(update_special_instruction_command(ctx_, std::move(wrong_pin)).error(), "Invalid manager PIN");
}

TEST_F(SpecialInstructionsTest, DeletingAChip) {
  auto chip = add("Extra Cheese");
  auto del = [&](const std::string& id) { return delete_special_instruction_command(ctx_, {owner_, id, kPin}); };
  // Defaults can only be switched off, not deleted; chips that were added are removed from the
  // table for good.
  EXPECT_EQ(del("si_3").error(), "Cannot delete default instructions. Use toggle to disable.");
  EXPECT_EQ(del("nope").error(), "Instruction 'nope' not found");
  ASSERT_TRUE(del(chip->id).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM special_instructions"), 10);
  EXPECT_EQ(del(chip->id).error(), "Instruction '" + chip->id + "' not found");
}

TEST_F(SpecialInstructionsTest, ReorderAndReset) {
  // A position is the place in the given list counted from 1, and an unknown id is passed over
  // without an error but still uses up its place.
  auto reordered = reorder_special_instructions_command(ctx_, {owner_, {{"si_3", "nope", "si_1"}}, kPin});
  ASSERT_TRUE(reordered.ok()) << reordered.error();
  EXPECT_EQ(text("SELECT group_concat(sort_order) FROM (SELECT sort_order FROM special_instructions "
                 "WHERE id IN ('si_3', 'si_1', 'si_2') ORDER BY id)"),
            "3,2,1");  // si_1 at 3 (the unknown id took 2), si_2 keeps 2, si_3 at 1
  EXPECT_EQ(reordered->size(), 10u);
  EXPECT_EQ(reordered->front().id, "si_3");

  auto a = add("Custom A");
  ASSERT_TRUE(add("Custom B").ok());
  ASSERT_TRUE(update("si_5", {.label = "Onion free", .is_active = false}).ok());
  auto reset = reset_special_instructions_command(ctx_, {owner_, kPin});
  ASSERT_TRUE(reset.ok()) << reset.error();
  EXPECT_EQ(reset->size(), 10u);
  for (const auto& s : *reset) EXPECT_TRUE(s.is_default && s.is_active) << s.id;
  // A reset switches the defaults on and drops added chips, but a renamed default keeps its new
  // label.
  EXPECT_EQ(count("SELECT COUNT(*) FROM special_instructions WHERE label = 'Onion free' AND sort_order = 5"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM special_instructions WHERE id = '" + a->id + "'"), 0);
}

TEST_F(SpecialInstructionsTest, MigratingLabelsFromTheFrontEnd) {
  // An empty list returns 0 before the session is looked at; with one label the same token is
  // refused.
  EXPECT_EQ(migrate_local_instructions_command(ctx_, {"expired", {{}}}).value_or(-1), 0);
  EXPECT_EQ(migrate_local_instructions_command(ctx_, {"expired", {{"x"}}}).error(), "Invalid or expired session");
  // Only the first of the five labels goes in. The others are a repeat in another case, a blank, a
  // seeded label and one of 51 characters, and each is skipped without failing the call. No PIN is
  // asked for.
  auto added = migrate_local_instructions_command(ctx_, {waiter_, {{"Extra Gravy", "EXTRA GRAVY", " ", "Jain",
                                                                      devanagari(51)}}});
  ASSERT_TRUE(added.ok()) << added.error();
  EXPECT_EQ(*added, 1);
  EXPECT_EQ(text("SELECT label || ':' || sort_order || ':' || is_default FROM special_instructions "
                 "WHERE label LIKE 'extra gravy'"),
            "Extra Gravy:11:0");
  EXPECT_EQ(migrate_local_instructions_command(ctx_, {waiter_, {{"Jain", "extra gravy"}}}).value_or(-1), 0);
}

TEST(InstructionTimestamps, FractionsOnlyWhenTheSecondsAreNotWhole) {
  const char* saved = std::getenv("TZ");
  // Copied now because later changes to the environment may invalidate the pointer from getenv.
  // Afterwards `saved` only tells whether the variable was set.
  std::string before = saved ? saved : "";
  ::setenv("TZ", "IST-5:30", 1);
  ::tzset();
  using namespace std::chrono;
  SystemTime base{seconds(1741943707)};  // 2025-03-14T09:15:07Z
  // The fraction grows in groups of three digits until it is exact: 123400 microseconds need six
  // digits, and 5 nanoseconds need nine.
  struct Case {
    nanoseconds extra;
    const char* expected;
  } cases[] = {
      {nanoseconds(0), "2025-03-14T14:45:07+05:30"},
      {milliseconds(123), "2025-03-14T14:45:07.123+05:30"},
      {microseconds(123400), "2025-03-14T14:45:07.123400+05:30"},
      {nanoseconds(5), "2025-03-14T14:45:07.000000005+05:30"},
  };
  for (const auto& c : cases) EXPECT_EQ(rfc3339_local(base + duration_cast<SystemTime::duration>(c.extra)), c.expected);
  ::setenv("TZ", "PST8", 1);
  ::tzset();
  // POSIX zone strings count hours west of Greenwich, so "PST8" gives -08:00 and "IST-5:30" gave
  // +05:30. Here 09:15:07 less eight hours is 01:15:07.
  EXPECT_EQ(rfc3339_local(base), "2025-03-14T01:15:07-08:00");
  // The zone belongs to the whole process, so it is put back for later tests; a variable that was
  // unset is removed and not left empty.
  if (saved) ::setenv("TZ", before.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace tavolyn::special_instructions
