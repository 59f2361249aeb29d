/*
 * Checks, measures, trims, cuts, repairs and lower-cases UTF-8 held as raw bytes. Most functions
 * walk the text from the front and let sequence_length judge each position; its answer of 0 marks
 * a byte that starts no well-formed character, and each caller decides whether to stop, count,
 * replace or step over it. Trimming matches white space by its byte patterns instead, and
 * lower-casing relies on the C library with a UTF-8 locale set for the calling thread.
 */
#include "common/utf8.hpp"

#include <locale.h>
#include <wctype.h>

#include <climits>
#include <cwchar>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tavolyn {
namespace {

// Length of the well-formed sequence at `pos`, or 0 when there is none
// (the table of well-formed byte sequences of the Unicode standard).
std::size_t sequence_length(std::string_view s, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) return 1;
  std::size_t len;
  // Bounds for the second byte only, narrowed below for some lead bytes; later bytes may be
  // anything from 80 to BF.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    // After E0 a second byte below A0 would be overlong; after ED one above 9F would encode a
    // surrogate.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
    // U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below, which do not check the end of the text.
  if (pos + len > s.size()) return 0;
  if (byte(pos + 1) < lo || byte(pos + 1) > hi) return 0;
  for (std::size_t i = 2; i < len; ++i) {
    if (byte(pos + i) < 0x80 || byte(pos + i) > 0xBF) return 0;
  }
  return len;
}

// Bytes of the White_Space character at the start of `s`, or 0.
std::size_t white_space_at(std::string_view s) {
  // Reading past the end gives 0, which matches no pattern, so a cut-off character is not taken
  // for white space.
  auto b = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  if (s.empty()) return 0;
  unsigned c0 = b(0);
  if (c0 == ' ' || (c0 >= 0x09 && c0 <= 0x0d)) return 1;
  if (c0 == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (c0 == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;
  if (c0 == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF)) {
    return 3;
  }
  if (c0 == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;
  if (c0 == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;
  return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (std::size_t n = white_space_at(text)) text.remove_prefix(n);
  // From the end: a White_Space character is at most three bytes long.
  for (bool cut = true; cut && !text.empty();) {
    cut = false;
    for (std::size_t len = 1; len <= 3 && len <= text.size(); ++len) {
      // The match must fill the whole suffix. For a text ending in E3 80 80, lengths 1 and 2 start
      // on a continuation byte and give 0; length 3 matches and is cut.
      if (white_space_at(text.substr(text.size() - len)) == len) {
        text.remove_suffix(len);
        cut = true;
        break;
      }
    }
  }
  return text;
}

std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
  // Every text column read from the database passes here, most of it under
  // the database lock and nearly all of it ASCII: runs of ASCII go eight
  // bytes at a time.
  auto ascii_word_at = [&](std::size_t pos) {
    std::uint64_t word = 0;
    if (pos + sizeof word > text.size()) return false;
    std::memcpy(&word, text.data() + pos, sizeof word);
    // The top bit of each byte is set only outside ASCII. The mask is the same for every byte, so
    // byte order does not matter.
    return (word & 0x8080808080808080ull) == 0;
  };
  for (std::size_t pos = 0; pos < text.size();) {
    if (ascii_word_at(pos)) {
      pos += 8;
      continue;
    }
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t len = sequence_length(text, pos);
    if (len == 0) return pos;
    pos += len;
  }
  return std::nullopt;
}

std::size_t count_code_points(std::string_view text) {
  std::size_t count = 0;
  // A byte that starts no character still advances by one; without the minimum of 1 the loop would
  // never end.
  for (std::size_t pos = 0; pos < text.size(); ++count) pos += std::max<std::size_t>(sequence_length(text, pos), 1);
  return count;
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len = sequence_length(text, pos);
    if (len == 0) {
      // U+FFFD in UTF-8. The bytes E2 82 41 give one U+FFFD and then "A": 82 is skipped below as a
      // continuation byte.
      out += "\xEF\xBF\xBD";
      ++pos;
      // A cut-off sequence counts as one ill-formed sequence: skip its continuation bytes.
      while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80 &&
             sequence_length(text, pos) == 0) {
        ++pos;
      }
      continue;
    }
    out.append(text.substr(pos, len));
    pos += len;
  }
  return out;
}

std::optional<CodePoint> decode_code_point(std::string_view text, std::size_t pos) {
  const std::size_t len = sequence_length(text, pos);
  if (len == 0) return std::nullopt;
  auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i])); };
  // Indexed by sequence length; masks off the length marker. E2 82 AC starts as 02, becomes 82 and
  // then 20AC.
  static constexpr char32_t kLead[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t cp = byte(0) & kLead[len];
  for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (byte(i) & 0x3F);
  return CodePoint{cp, len};
}

std::string_view whole_characters_within(std::string_view text, std::size_t limit) {
  std::size_t end = 0;
  while (end < text.size()) {
    auto cp = decode_code_point(text, end);
    std::size_t step = cp ? cp->length : 1;
    // A character that would cross the limit is left out whole: a two-byte character with limit 1
    // gives an empty view.
    if (end + step > limit) break;
    end += step;
  }
  return text.substr(0, end);
}

// The caller must pass a scalar value: the branches look only at its size, so a surrogate would be
// encoded like any other value.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string unicode_lower(std::string_view text) {
  // Created once and kept for the life of the process. If the system lacks this locale the handle
  // is null, and bytes outside ASCII are copied unchanged.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::string out;
  out.reserve(text.size());
  std::mbstate_t in_state{};
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      out.push_back(static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p));
      ++p;
      continue;
    }
    if (utf8 == static_cast<locale_t>(0)) {
      out.push_back(*p++);
      continue;
    }
    wchar_t wc = 0;
    // mbrtowc and wcrtomb take their encoding from the thread's current locale. Each way out of
    // this block must put the previous one back, or the caller's thread keeps this one.
    locale_t previous = uselocale(utf8);
    std::size_t n = std::mbrtowc(&wc, p, static_cast<std::size_t>(end - p), &in_state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
      uselocale(previous);
      // A failed or incomplete read can leave the state half-way through a character, which would
      // spoil the next one.
      in_state = {};
      out.push_back(*p++);  // not UTF-8: kept as it came
      continue;
    }
    // towlower_l maps one character to one, so this case is written out by hand.
    if (wc == 0x130) {  // CAPITAL I WITH DOT ABOVE lower-cases to two characters
      out += "i\xCC\x87";
    } else {
      char buffer[MB_LEN_MAX];
      std::mbstate_t out_state{};
      std::size_t written = std::wcrtomb(buffer, static_cast<wchar_t>(towlower_l(static_cast<wint_t>(wc), utf8)),
                                         &out_state);
      if (written == static_cast<std::size_t>(-1)) {
        out.append(p, n);
      } else {
        out.append(buffer, written);
      }
    }
    uselocale(previous);
    p += n;
  }
  return out;
}

}  // namespace tavolyn
