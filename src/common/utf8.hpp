#pragma once
// UTF-8 checks for text that leaves or enters the program as raw bytes
// (decrypted secrets, file paths written into JSON or key material), and the
// length of text in characters.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavolyn {

// The offset of the first byte that does not start a well-formed UTF-8
// sequence (overlong forms, surrogates and values above U+10FFFF included),
// or nullopt when the whole text is valid.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

// The characters (Unicode code points) of the text; each byte that does not
// belong to a well-formed sequence counts as one.
std::size_t count_code_points(std::string_view text);

// The text without its leading and trailing white space: the characters of
// Unicode's White_Space property (the ASCII blanks and controls 09-0D, U+0085,
// U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
std::string_view trim_white_space(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

// The code point of the well-formed sequence that starts at `pos` (which must
// lie inside the text) and its length in bytes, or nullopt when none does.
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;
};
std::optional<CodePoint> decode_code_point(std::string_view text, std::size_t pos);

// The longest beginning of the text, within `limit` bytes, that ends on a
// whole character; a byte that starts no character counts as one.
std::string_view whole_characters_within(std::string_view text, std::size_t limit);

// The text with every character in its Unicode lower case (capital I with
// dot above becomes i and a combining dot, as Unicode's full mapping has
// it). Nothing is trimmed; bytes that are not UTF-8 stay as they came.
std::string unicode_lower(std::string_view text);

// Appends the UTF-8 form of the scalar value `cp`.
void append_utf8(std::string& out, char32_t cp);

}  // namespace tavolyn
