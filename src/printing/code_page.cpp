/*
 * Turns UTF-8 text into the one-byte PC437 characters a ticket prints, and such bytes back into
 * UTF-8. Encoding walks the text one code point at a time: ASCII passes through, a character PC437
 * has becomes its byte, and others fall back to a plain ASCII spelling or "?". Decoding indexes
 * the same 128-entry table the encoder searches, so both directions agree. The only state is a
 * sorted copy of that table, built on first use and then only read.
 */
#include "printing/code_page.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "common/utf8.hpp"

namespace tavolyn::printing {
namespace {

// The characters of the bytes 0x80 to 0xFF of PC437.
constexpr std::array<char32_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Characters with the byte that shows them, by character.
const std::array<std::pair<char32_t, unsigned char>, 128>& by_character() {
  // Built once, on the first call; C++ makes this initialization thread-safe.
  static const auto table = [] {
    std::array<std::pair<char32_t, unsigned char>, 128> t{};
    // The index gives the byte: U+00E9 stands at index 2, so it is paired with 0x82.
    for (std::size_t i = 0; i < kUpperHalf.size(); ++i) t[i] = {kUpperHalf[i], static_cast<unsigned char>(0x80 + i)};
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

std::optional<unsigned char> pc437_byte(char32_t c) {
  const auto& t = by_character();
  // Pairs compare by character first, then by byte. As stored bytes start at 0x80, searching with
  // byte 0 lands on the entry of c itself if there is one.
  auto it = std::lower_bound(t.begin(), t.end(), std::pair<char32_t, unsigned char>{c, 0});
  if (it == t.end() || it->first != c) return std::nullopt;
  return it->second;
}

// The Latin-1 letters and signs PC437 lacks, from U+00A4 on; "" drops one.
constexpr std::pair<char32_t, std::string_view> kLatin1[] = {
    {0x00A4, "?"},   {0x00A6, "|"}, {0x00A7, "S"}, {0x00A8, "\""}, {0x00A9, "(c)"}, {0x00AD, ""},
    {0x00AE, "(R)"}, {0x00AF, "-"}, {0x00B3, "3"}, {0x00B4, "'"},  {0x00B6, "P"},   {0x00B8, ","},
    {0x00B9, "1"},   {0x00BE, "3/4"}, {0x00C0, "A"}, {0x00C1, "A"}, {0x00C2, "A"},  {0x00C3, "A"},
    {0x00C8, "E"},   {0x00CA, "E"}, {0x00CB, "E"}, {0x00CC, "I"},  {0x00CD, "I"},   {0x00CE, "I"},
    {0x00CF, "I"},   {0x00D0, "D"}, {0x00D2, "O"}, {0x00D3, "O"},  {0x00D4, "O"},   {0x00D5, "O"},
    {0x00D7, "x"},   {0x00D8, "O"}, {0x00D9, "U"}, {0x00DA, "U"},  {0x00DB, "U"},   {0x00DD, "Y"},
    {0x00DE, "Th"},  {0x00E3, "a"}, {0x00F0, "d"}, {0x00F5, "o"},  {0x00F8, "o"},   {0x00FD, "y"},
    {0x00FE, "th"}};

// U+0100 to U+017F without their marks; the four ligatures are spelt out below.
constexpr std::string_view kLatinExtendedA =
    "AaAaAaCcCcCcCcDd"
    "DdEeEeEeEeEeGgGg"
    "GgGgHhHhIiIiIiIi"
    "IiIiJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOo"
    "OoOoRrRrRrSsSsSs"
    "SsTtTtTtUuUuUuUu"
    "UuUuWwYyYZzZzZzs";

// Signs of general use that menus, notes and the tickets' own texts contain.
constexpr std::pair<char32_t, std::string_view> kSigns[] = {
    {0x2002, " "},  {0x2003, " "},   {0x2007, " "},   {0x2008, " "},  {0x2009, " "},   {0x200A, " "},
    {0x200B, ""},   {0x200C, ""},    {0x200D, ""},    {0x2010, "-"},  {0x2011, "-"},   {0x2012, "-"},
    {0x2013, "-"},  {0x2014, "-"},   {0x2015, "-"},   {0x2018, "'"},  {0x2019, "'"},   {0x201A, "'"},
    {0x201B, "'"},  {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""}, {0x201F, "\""},  {0x2022, "*"},
    {0x2023, "*"},  {0x2026, "..."}, {0x202F, " "},   {0x2032, "'"},  {0x2033, "\""},  {0x2039, "<"},
    {0x203A, ">"},  {0x2043, "-"},   {0x20AC, "EUR"}, {0x20B9, "Rs."}, {0x2122, "TM"}, {0x2190, "<-"},
    {0x2192, "->"}, {0x2212, "-"},   {0x25CF, "*"},   {0x2605, "*"},  {0x2606, "*"},   {0x2731, "*"},
    {0xFEFF, ""}};

// Binary search, so a table must stay in ascending character order; an entry added out of place
// could be missed. An empty result text means "print nothing", while nullopt means the character
// is not listed.
template <std::size_t N>
std::optional<std::string_view> find_in(const std::pair<char32_t, std::string_view> (&table)[N], char32_t c) {
  auto it = std::lower_bound(std::begin(table), std::end(table), c,
                             [](const auto& entry, char32_t v) { return entry.first < v; });
  if (it == std::end(table) || it->first != c) return std::nullopt;
  return it->second;
}

void encode_character(std::string& out, char32_t c) {
  if (c == '\n' || (c >= 0x20 && c < 0x7F)) {
    out += static_cast<char>(c);
    return;
  }
  // Tabs and carriage returns end up here too, so of the control characters only the line feed
  // survives.
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
    out += ' ';
    return;
  }
  // Tried before the fallbacks, so a letter keeps its accent whenever PC437 has it.
  if (auto byte = pc437_byte(c)) {
    out += static_cast<char>(*byte);
    return;
  }
  if (c >= 0x0300 && c <= 0x036F) return;  // a combining mark: its letter prints without it
  std::optional<std::string_view> plain;
  if (c < 0x100) {
    plain = find_in(kLatin1, c);
  } else if (c < 0x180) {
    // These four need two letters, but the string still holds one for each so that later indexes
    // stay aligned.
    switch (c) {
      case 0x0132: plain = "IJ"; break;
      case 0x0133: plain = "ij"; break;
      case 0x0152: plain = "OE"; break;
      case 0x0153: plain = "oe"; break;
      // The index runs from 0 to 127: U+0160 gives 96, which is "S".
      default: plain = kLatinExtendedA.substr(c - 0x100, 1);
    }
  } else {
    plain = find_in(kSigns, c);
  }
  // Only an unlisted character becomes "?"; a listed empty text adds nothing.
  out += plain.value_or("?");
}

}  // namespace

std::string encode_pc437(std::string_view utf8) {
  std::string out;
  // Only an estimate, as the result can outgrow its input: U+00BE takes two bytes in UTF-8 but
  // prints as the three of "3/4".
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    auto cp = decode_code_point(utf8, i);
    if (!cp) {
      out += '?';
      // Moving on by a single byte keeps the loop advancing and lets decoding resume at the next
      // valid character.
      ++i;
      continue;
    }
    encode_character(out, cp->value);
    i += cp->length;
  }
  return out;
}

std::string decode_pc437(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the ASCII test below
    // without this cast.
    const auto byte = static_cast<unsigned char>(b);
    if (byte < 0x80) {
      out += b;
    } else {
      append_utf8(out, kUpperHalf[byte - 0x80]);
    }
  }
  return out;
}

// The round trip shows what the paper will show, one character per printed byte: U+20B9 followed
// by "50" becomes "Rs.50", five characters instead of three. Applying it again changes nothing.
std::string printable_text(std::string_view utf8) { return decode_pc437(encode_pc437(utf8)); }

}  // namespace tavolyn::printing
