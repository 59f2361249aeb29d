#pragma once
// The proof that a webhook came from the platform: the hexadecimal
// HMAC-SHA256, keyed with the platform's webhook secret, of the body's bytes
// exactly as received (no parsing, trimming or re-encoding), so a differently
// spaced copy of the same JSON fails.
//
// Errors are Authentication errors, whose text tells the faults apart:
//   "Invalid signature format: Odd number of digits"
//   "Invalid signature format: Invalid character 'x' at position N"
//                         (a prefix such as "sha256=", a blank, a separator)
//   "Webhook signature verification failed"
//                         (not 64 digits, or a digest that does not match)
// Digits may be in either case. The digests are compared in constant time,
// so how long a refusal takes tells a forger nothing of how close he came.
//
// Thread safety: works only on its arguments.

#include <string_view>

#include "common/result.hpp"
#include "models/aggregator/platform.hpp"

namespace tavolyn::aggregator {

Result<void, models::AggregatorError> verify_webhook_signature(std::string_view body, std::string_view signature,
                                                               std::string_view webhook_secret);

}  // namespace tavolyn::aggregator
