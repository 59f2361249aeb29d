#pragma once
// The crypto library's own word on its last failure, for this library's
// error texts alone (never a key or a plaintext).

#include <openssl/err.h>

#include <string>

namespace tavolyn::crypto {

// OpenSSL's most recent error, or `fallback` when its queue is empty; the
// queue is cleared either way.
inline std::string openssl_cause(const char* fallback) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

}  // namespace tavolyn::crypto
