/*
 * Runs the webhook signature verifier on fixed bodies and compares its outcome as text. Each check
 * goes through verdict(), which turns success and failure alike into one string, so a wrong error
 * message fails as surely as a wrong decision. The expected digest belongs to the exact bytes of
 * kBody and kSecret: change either and it must be computed again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "commands/aggregator/webhook_signature.hpp"

namespace tavolyn::aggregator {
namespace {

constexpr const char* kSecret = "whsec-test";
constexpr const char* kBody = R"({"event_type":"order_relay","order_id":"Z-1"})";
// HMAC-SHA256 of kBody keyed with kSecret (openssl dgst -sha256 -hmac).
constexpr const char* kSignature = "09eb29c04cf19577de95bc427b5f5936af6fe55e970514ec7e48ab2db1b05fbf";

// What the verifier says: "(verified)" or the error's text.
std::string verdict(std::string_view body, std::string_view signature, std::string_view secret = kSecret) {
  auto r = verify_webhook_signature(body, signature, secret);
  return r.ok() ? "(verified)" : models::error_text(r.error());
}

TEST(WebhookSignature, TheDigestOfTheRawBytesInEitherCase) {
  std::string upper = kSignature;
  // The lambda takes unsigned char because std::toupper is undefined for negative char values.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  EXPECT_EQ(verdict(kBody, kSignature), "(verified)");
  EXPECT_EQ(verdict(kBody, upper), "(verified)");
  // The same JSON spaced differently is other bytes.
  EXPECT_EQ(verdict(R"({"event_type": "order_relay", "order_id": "Z-1"})", kSignature),
            "Authentication failed: Webhook signature verification failed");
  EXPECT_EQ(verdict(kBody, kSignature, "other-secret"),
            "Authentication failed: Webhook signature verification failed");
}

// A signature that is not hex gets a format error, while well-formed hex of the wrong length or
// value gets the plain failure. Odd length is reported before bad characters: "sha256=" plus 64
// digits is 71 characters, so the count is named. With "sha256:" plus 63 digits the length is 70,
// and the 's' at position 0 is named.
TEST(WebhookSignature, MalformedSignaturesAreToldApart) {
  const std::string good = kSignature;
  struct Case {
    std::string signature;
    const char* text;
  } cases[] = {
      {good.substr(1), "Authentication failed: Invalid signature format: Odd number of digits"},
      {good.substr(0, 62), "Authentication failed: Webhook signature verification failed"},
      {good + "00", "Authentication failed: Webhook signature verification failed"},
      {"sha256=" + good, "Authentication failed: Invalid signature format: Odd number of digits"},
      {"sha256:" + good.substr(1), "Authentication failed: Invalid signature format: Invalid character 's' at position 0"},
      {good.substr(0, 32) + " " + good.substr(33), "Authentication failed: Invalid signature format: Invalid character ' ' at position 32"},
      {"", "Authentication failed: Webhook signature verification failed"},
      {std::string(63, '0') + "g", "Authentication failed: Invalid signature format: Invalid character 'g' at position 63"},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(kBody, c.signature), c.text) << c.signature;
}

TEST(WebhookSignature, InvalidUtf8BodiesAreSignedAsTheyCame) {
  // The bytes ff and fe occur in no valid UTF-8 text, so this passes only if the body is hashed
  // without being decoded or repaired.
  const std::string body = "{\"x\":\"\xff\xfe\"}";
  EXPECT_EQ(verdict(body, "31b76b5092e6380472a66211afd90e08b95f61e237d158c90ce8c2d874edba35"), "(verified)");
}

}  // namespace
}  // namespace tavolyn::aggregator
