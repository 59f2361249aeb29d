#pragma once
// UTF-8 validation shared by the reader and the writer.

#include <cstddef>

namespace tavolyn::json::detail {

// Length of the valid UTF-8 sequence at p (whose first byte is >= 0x80) with
// `left` bytes available, or 0 when it is not valid (overlong forms,
// surrogates and code points above U+10FFFF are not).
inline std::size_t utf8_length(const unsigned char* p, std::size_t left) {
  unsigned char c = p[0];
  auto cont = [&](std::size_t k) { return k < left && (p[k] & 0xC0) == 0x80; };
  if (c < 0xC2) return 0;
  if (c < 0xE0) return cont(1) ? 2 : 0;
  if (c < 0xF0) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && p[1] < 0xA0) return 0;
    if (c == 0xED && p[1] >= 0xA0) return 0;
    return 3;
  }
  if (c > 0xF4) return 0;
  if (!cont(1) || !cont(2) || !cont(3)) return 0;
  if (c == 0xF0 && p[1] < 0x90) return 0;
  if (c == 0xF4 && p[1] >= 0x90) return 0;
  return 4;
}

}  // namespace tavolyn::json::detail
