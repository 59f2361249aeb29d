/*
 * Decodes the presented signature, computes the body's own digest with the webhook secret and
 * succeeds only when the two are equal.
 */
#include "commands/aggregator/webhook_signature.hpp"

#include <openssl/crypto.h>

#include <string>

#include "crypto/secrets.hpp"

namespace tavolyn::aggregator {

Result<void, models::AggregatorError> verify_webhook_signature(std::string_view body, std::string_view signature,
                                                               std::string_view webhook_secret) {
  using models::AggregatorError;
  // Decoding comes first, so malformed text is refused with its cause before a digest is computed.
  auto presented = crypto::decode_hex(signature);
  if (!presented) {
    const crypto::HexFault& f = presented.error();
    std::string cause = f.odd_length ? std::string("Odd number of digits")
                                     : "Invalid character '" + std::string(1, f.character) + "' at position " +
                                           std::to_string(f.position);
    return err(AggregatorError::of(AggregatorError::Kind::Authentication, "Invalid signature format: " + cause));
  }
  // The size test in the condition below must stay ahead of CRYPTO_memcmp, which reads
  // expected.size() bytes from both buffers and would run past the end of a shorter presented
  // digest.
  const auto expected = crypto::hmac_sha256(webhook_secret, body);
  // The length of a digest is no secret: only the bytes are compared in constant time.
  if (presented->size() != expected.size() || CRYPTO_memcmp(presented->data(), expected.data(), expected.size()) != 0) {
    return err(AggregatorError::of(AggregatorError::Kind::Authentication, "Webhook signature verification failed"));
  }
  return {};
}

}  // namespace tavolyn::aggregator
