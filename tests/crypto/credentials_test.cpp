#include "crypto/credentials.hpp"

#include <gtest/gtest.h>

#include "crypto/password_hash.hpp"
#include "testing/bcrypt_cost.hpp"

namespace tavolyn::crypto {
namespace {

constexpr const char* kLength = "PIN must be 4-6 digits";
constexpr const char* kDigits = "PIN must contain only digits";
constexpr const char* kCommon = "This PIN is too common and easy to guess. Please choose a more secure PIN.";
constexpr const char* kSame = "PIN cannot be all the same digit";
constexpr const char* kSequence = "PIN cannot be a simple sequence (e.g., 1234, 4321)";

TEST(PinStrength, RulesInOrder) {
  struct Case {
    const char* pin;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"123", kLength},      {"1234567", kLength}, {"", kLength},          {"12a4", kDigits},
      {"12 45", kDigits},    {"1111", kCommon},    {"4321", kCommon},      {"00001", kCommon},
      {"123123", kCommon},   {"777777", kSame},    {"23456", kSequence},   {"98765", kSequence},
      {"345678", kSequence}, {"7890", nullptr},    {"0987", nullptr},      {"1357", nullptr},
      {"2580", nullptr},     {"246810", nullptr},  {"\xd9\xa1\xd9\xa2", kDigits},
  };
  for (const auto& c : cases) {
    auto r = validate_pin_strength(c.pin);
    if (c.error == nullptr) {
      EXPECT_TRUE(r.ok()) << c.pin << ": " << (r.ok() ? "" : r.error());
    } else {
      ASSERT_FALSE(r.ok()) << c.pin;
      EXPECT_EQ(r.error(), c.error) << c.pin;
    }
  }
}

TEST(PasswordStrength, RulesInOrder) {
  struct Case {
    const char* password;
    const char* error;
  };
  const Case cases[] = {
      {"Abcdefg1", nullptr},
      {"Abcdef1", "Password must be at least 8 characters"},
      {"abcdefg1", "Password must contain at least one uppercase letter"},
      {"ABCDEFG1", "Password must contain at least one lowercase letter"},
      {"Abcdefgh", "Password must contain at least one number"},
      {"abcdefgh", "Password must contain at least one uppercase letter"},
      {"Ab1 ?!..", nullptr},
      // Letters outside ASCII count toward the length but for neither case rule.
      {"\xc3\x89\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9" "1", "Password must contain at least one uppercase letter"},
      {"\xc3\x89" "bcdef1", "Password must be at least 8 characters"},
  };
  for (const auto& c : cases) {
    auto r = validate_password_strength(c.password);
    if (c.error == nullptr) {
      EXPECT_TRUE(r.ok()) << c.password << ": " << (r.ok() ? "" : r.error());
    } else {
      ASSERT_FALSE(r.ok()) << c.password;
      EXPECT_EQ(r.error(), c.error) << c.password;
    }
  }
}

TEST(Hashing, StandardBcryptWithFreshSalt) {
  const tavolyn::testing::ProgramBcryptCost program_cost;
  auto a = hash_password("Secret123");
  auto b = hash_password("Secret123");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->size(), 60u);
  EXPECT_EQ(a->substr(0, 7), "$2b$12$");
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(*bcrypt_verify("Secret123", *a));
  EXPECT_TRUE(*bcrypt_verify("Secret123", *b));
  EXPECT_FALSE(*bcrypt_verify("Secret124", *a));

  auto pin = hash_pin("2580");
  ASSERT_TRUE(pin.ok());
  EXPECT_TRUE(*bcrypt_verify("2580", *pin));
  EXPECT_FALSE(*bcrypt_verify("2581", *pin));
}

// What every other test of this program hashes at (testing/own_environment.cpp).
TEST(Hashing, TestProgramsHashAtTheLowestCost) {
  EXPECT_EQ(default_bcrypt_cost(), kBcryptMinCost);
  auto pin = hash_pin("2580");
  ASSERT_TRUE(pin.ok()) << pin.error();
  EXPECT_EQ(pin->substr(0, 7), "$2b$04$");
  {
    const tavolyn::testing::ProgramBcryptCost program_cost;
    EXPECT_EQ(default_bcrypt_cost(), 12);
  }
  EXPECT_EQ(default_bcrypt_cost(), kBcryptMinCost);
}

TEST(Hashing, ADefaultCostOutsideBcryptsRangeIsRefused) {
  for (int cost : {-1, 0, 3, 32, 1000}) {
    auto r = set_default_bcrypt_cost_for_tests(cost);
    ASSERT_FALSE(r.ok()) << cost;
    EXPECT_EQ(r.error(), "bcrypt cost " + std::to_string(cost) + " is outside 4-31");
    EXPECT_EQ(default_bcrypt_cost(), kBcryptMinCost) << cost;
  }
  // Both ends are bcrypt's own.
  for (int cost : {kBcryptMaxCost, kBcryptMinCost}) EXPECT_TRUE(set_default_bcrypt_cost_for_tests(cost).ok()) << cost;
}

TEST(Hashing, OnlyTheFirst72BytesCount) {
  std::string long_secret(72, 'a');
  auto h = bcrypt_hash(long_secret, 4);
  ASSERT_TRUE(h.ok()) << h.error();
  EXPECT_TRUE(*bcrypt_verify(long_secret + "tail", *h));
}

TEST(Hashing, VerifyRefusesWhatIsNotBcrypt) {
  for (const char* stored : {"", "plain-text-pin", "$2b$12$tooshort", "$1$abcdefgh$0123456789012345678901"}) {
    auto r = bcrypt_verify("1234", stored);
    EXPECT_FALSE(r.ok()) << stored;
  }
}

}  // namespace
}  // namespace tavolyn::crypto
