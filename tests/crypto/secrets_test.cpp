/*
 * Checks secret encryption from the outside: the stored text, the round trip and the start of each
 * error. Decryption passes through Base64, a minimum length, the tag and UTF-8, and the failure
 * tests tell these stages apart by the prefix of the error. Known vectors pin the stored layout,
 * Base64 and HKDF to outside values, because a round trip alone would also pass if both directions
 * shared a mistake. The tests share no state and take fixed keys from key_of().
 */
#include "crypto/secrets.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavolyn::crypto {
namespace {

Key key_of(std::uint8_t fill) {
  Key k;
  k.fill(fill);
  return k;
}

// Takes two digits at a time and drops an odd last one, so "0a0" gives the single byte 10;
// std::stoi throws if a pair does not start with a hex digit.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

TEST(EncryptSecret, RoundTripWithFreshNonce) {
  auto key = key_of(7);
  for (const std::string& secret : {std::string(), std::string("sk_live_1234567890"), std::string("पासवर्ड ✓"),
                                    std::string(5000, 'x')}) {
    auto a = encrypt_secret(key, secret);
    auto b = encrypt_secret(key, secret);
    ASSERT_TRUE(a.ok() && b.ok());
    // The same key and secret must give two different texts, which a fixed or derived nonce would
    // not.
    EXPECT_NE(*a, *b);
    auto bytes = decode_base64(*a);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes->size(), kNonceSize + secret.size() + kTagSize);
    EXPECT_EQ(decrypt_secret(key, *a).value_or("?"), secret);
    EXPECT_EQ(decrypt_secret(key, *b).value_or("?"), secret);
  }
  // An empty secret is still encrypted: 12 bytes of nonce and 16 of tag are 28 bytes, and Base64
  // makes ten groups of four characters of them.
  EXPECT_EQ(encrypt_secret(key, "")->size(), 40u);
}

// NIST's AES-256-GCM vector (zero key, zero nonce, one zero block) laid out as
// nonce, ciphertext, tag: proves the stored layout, not just a round trip.
TEST(DecryptSecret, KnownAnswerLayout) {
  auto bytes = from_hex("000000000000000000000000"
                        "cea7403d4d606b6e074ec5d3baf39d18"
                        "d0d1c8a799996bf0265b98b5d48ab919");
  auto plain = decrypt_secret(key_of(0), encode_base64(bytes));
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(*plain, std::string(16, '\0'));
}

TEST(DecryptSecret, Failures) {
  auto key = key_of(1);
  // 14 bytes of secret and 28 of nonce and tag make 42, so the text has 56 characters and no
  // padding. Cutting four characters leaves valid Base64 for 39 bytes and fails at the tag, while
  // cutting one breaks the Base64 itself.
  auto good = *encrypt_secret(key, "webhook-secret");
  struct Case {
    std::string text;
    std::string expected_prefix;
  };
  const Case cases[] = {
      {"", "Invalid encrypted data"},
      {"AAAA", "Invalid encrypted data"},
      {"AAAAAAAAAAAAAAA=", "Invalid encrypted data"},  // 11 bytes
      {"AAAAAAAAAAAAAAAA", "Decryption failed: "},     // 12 bytes: nonce, no tag
      {encode_base64(std::vector<std::uint8_t>(27)), "Decryption failed: "},
      {good.substr(0, good.size() - 4), "Decryption failed: "},  // cut short
      {"not base64!", "Base64 decode failed: "},
      {good.substr(1), "Base64 decode failed: "},
      {good + "\n", "Base64 decode failed: "},
      {"Zh==" + good.substr(4), "Base64 decode failed: "},
  };
  for (const auto& c : cases) {
    auto r = decrypt_secret(key, c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_TRUE(r.error().starts_with(c.expected_prefix)) << c.text << " gave " << r.error();
    // This message is compared whole; the other prefixes end in a colon and are followed by a
    // detail that is not pinned here.
    if (c.expected_prefix == "Invalid encrypted data") {
      EXPECT_EQ(r.error(), c.expected_prefix);
    }
  }
  auto wrong = decrypt_secret(key_of(2), good);
  ASSERT_FALSE(wrong.ok());
  EXPECT_TRUE(wrong.error().starts_with("Decryption failed: "));
  EXPECT_EQ(wrong.error().find("webhook"), std::string::npos);
}

TEST(DecryptSecret, EveryAlteredCharacterFails) {
  auto key = key_of(3);
  auto good = *encrypt_secret(key, "api-key");
  for (std::size_t i = 0; i < good.size(); ++i) {
    if (good[i] == '=') continue;
    auto altered = good;
    // The replacement differs from the original at each position. At the last character before the
    // padding, a change may touch unused bits, which the strict Base64 decoder refuses before the
    // tag is checked.
    altered[i] = good[i] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(decrypt_secret(key, altered).ok()) << "position " << i;
  }
}

TEST(DecryptSecret, PlaintextMustBeUtf8) {
  auto key = key_of(4);
  // The byte 0xff occurs in no valid UTF-8. Encryption accepts it, and the error comes only when
  // the decrypted bytes are to become text.
  auto enc = encrypt_secret(key, "ok\xff");
  ASSERT_TRUE(enc.ok());
  auto r = decrypt_secret(key, *enc);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("UTF-8 decode failed: ")) << r.error();
}

TEST(ReencryptSecret, MovesBetweenKeys) {
  auto old_key = key_of(5);
  auto new_key = key_of(6);
  // Empty text means no stored secret here and passes through unchanged, although decrypt_secret()
  // refuses it.
  EXPECT_EQ(reencrypt_secret(old_key, new_key, "").value_or("?"), "");
  auto moved = reencrypt_secret(old_key, new_key, *encrypt_secret(old_key, "cloud-key"));
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(decrypt_secret(new_key, *moved).value_or("?"), "cloud-key");
  EXPECT_FALSE(decrypt_secret(old_key, *moved).ok());
  auto wrong = reencrypt_secret(new_key, old_key, *encrypt_secret(old_key, "x"));
  ASSERT_FALSE(wrong.ok());
  EXPECT_TRUE(wrong.error().starts_with("Decryption failed: "));
}

TEST(Base64, StandardPaddedAndCanonical) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& [plain, text] : vectors) {
    std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(encode_base64(bytes), text);
    auto back = decode_base64(text);
    ASSERT_TRUE(back.ok()) << text;
    EXPECT_EQ(*back, bytes);
  }
  // "Zh==" and "Zm9=" have the right length but set bits that the padding leaves unused, so they
  // are second spellings of "Zg==" and "Zm8=".
  for (std::string bad : {"Zg=", "Zg", "Zh==", "Zm9=", "Z===", "Zg==Zg==", "Zm-v", "Zm9v\n"}) {
    EXPECT_FALSE(decode_base64(bad).ok()) << bad;
  }
}

TEST(ParseHmacKeyHex, LengthAndDigits) {
  std::string hex64(64, 'a');
  auto key = parse_hmac_key_hex(hex64);
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(*key, key_of(0xaa));
  EXPECT_EQ(key_to_hex(*key), hex64);
  EXPECT_TRUE(parse_hmac_key_hex(std::string(64, 'F')).ok());
  // The length is counted in decoded bytes: 62 digits give 31. An odd count such as 63 fails
  // earlier, as a decoding error.
  EXPECT_EQ(parse_hmac_key_hex(std::string(62, 'a')).error(), "Invalid HMAC key length: 31 (expected 32)");
  EXPECT_EQ(parse_hmac_key_hex("").error(), "Invalid HMAC key length: 0 (expected 32)");
  EXPECT_TRUE(parse_hmac_key_hex(std::string(63, 'a')).error().starts_with("Failed to decode HMAC key hex: "));
  EXPECT_TRUE(parse_hmac_key_hex("zz" + std::string(62, 'a')).error().starts_with("Failed to decode HMAC key hex: "));
}

// RFC 5869, test case 1 (the first 32 bytes of its output).
TEST(Hkdf, Rfc5869Vector) {
  auto salt = from_hex("000102030405060708090a0b0c");
  auto ikm = std::string(22, '\x0b');
  auto info = from_hex("f0f1f2f3f4f5f6f7f8f9");
  // HKDF makes its output block by block, so a 32-byte key equals the start of the longer
  // published output.
  auto key = hkdf_sha256(std::string(salt.begin(), salt.end()), ikm, std::string(info.begin(), info.end()));
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(key_to_hex(*key), "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf");
}

}  // namespace
}  // namespace tavolyn::crypto
