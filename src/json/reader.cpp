/*
 * Reads JSON text through a cursor, p_, that runs from begin_ to end_: as typed values, as
 * containers taken one element or key at a time, or as a whole Value tree. A method that fails
 * records the failure in error_ and returns false, so callers stop at the first false and can then
 * ask message() for the text with its line and column. Strings share the buffer scratch_, so a key
 * or string that had escapes lasts there only until another such string is decoded. Numbers are
 * gathered as whole digits and a power of ten, and become a double only in from_parts. The place
 * functions at the end use no reader: they cut text into pieces by quotes and brackets alone.
 */
#include "json/reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "json/member_places.hpp"
#include "json/utf8.hpp"
#include "json/write.hpp"

namespace tavolyn::json {

namespace {

constexpr double kPow10[] = {
#include "json/pow10.inc"
};
// from_parts indexes the table with magnitudes 0 to 308, so it must have exactly 309 entries.
static_assert(sizeof kPow10 / sizeof kPow10[0] == 309);

// 0: plain ASCII inside a string; 1: '"'; 2: '\\'; 3: control; 4: non-ASCII.
constexpr std::array<std::uint8_t, 256> make_string_classes() {
  // Bytes not set below stay 0 and count as plain, which includes 0x7F.
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 3;
  t['"'] = 1;
  t['\\'] = 2;
  for (int c = 0x80; c < 0x100; ++c) t[c] = 4;
  return t;
}
constexpr auto kStringClass = make_string_classes();

constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kOutOfRange = "number out of range";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kTrailingCharacters = "trailing characters";
constexpr auto kSyntax = ErrorCategory::Syntax;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Tells whether significand * 10 + digit would pass the 64-bit maximum, without computing it. With
// 1844674407370955161 gathered, the digit 5 still fits (it gives the maximum itself) and 6 does
// not.
bool u64_overflows(std::uint64_t significand, std::uint64_t digit) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  return significand >= kMax / 10 && (significand > kMax / 10 || digit > kMax % 10);
}

// Appends the code point in one to four bytes, the lead byte carrying the top bits and each later
// byte six more: U+00E9 becomes C3 A9. It does not check for surrogates; parse_unicode_escape
// turns those away or joins them first.
void push_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The -1 for a character that is no hex digit matters to decode_hex4, which finds it by its sign
// bit.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ---- errors and positions ----

std::string ReadError::location() const {
  // A path that names nothing but an unread key is no path.
  if (std::all_of(path.begin(), path.end(), [](const PathSegment& s) { return !s.is_index && s.key == "?"; })) {
    return {};
  }
  // Segments are added as failed reads unwind, innermost first, so the path is walked backwards.
  // For a bad second element under the key "a", the index 1 was added first and "a" after it,
  // which gives a[1].
  std::string out;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (it->is_index) {
      out += '[';
      out += std::to_string(it->index);
      out += ']';
    } else {
      // The dot goes only between segments: a key at the very start has none, while a key after an
      // index does, as in [0].a.
      if (!out.empty()) out += '.';
      out += it->key;
    }
  }
  return out;
}

// Gives the offset of the first bracket that opens deeper than max_depth, or nothing when none
// does: `[[` with a limit of 1 gives 1. It needs no valid JSON. Brackets inside strings are not
// counted, and the two kinds are not told apart.
std::optional<std::size_t> nesting_beyond(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Steps over the escaped character, so that an escaped quote does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > max_depth) return i;
        break;
      case ']':
      case '}':
        // A stray closing bracket must not take the unsigned depth below zero, where it would wrap
        // to a huge number and trip the limit at the next opening bracket.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return std::nullopt;
}

std::string position_suffix(std::string_view text, std::size_t position) {
  if (position > text.size()) position = text.size();
  std::size_t line_start = 0;
  std::size_t line = 1;
  for (std::size_t i = 0; i < position; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(position - line_start);
}

std::string Number::describe() const {
  switch (kind) {
    case Kind::UInt: return "integer `" + std::to_string(u) + "`";
    case Kind::Int: return "integer `" + std::to_string(i) + "`";
    case Kind::Float: return describe_float(f);
  }
  return {};
}

// For a byte that was looked at but not consumed. The position is one past it, as if it had been
// read, so the column names that byte; at the end of the text it stays at the text's length.
bool TextReader::fail_peek(ErrorCategory category, std::string message) {
  error_.category = category;
  error_.message = std::move(message);
  std::size_t len = static_cast<std::size_t>(end_ - begin_);
  error_.position = offset() + 1 < len ? offset() + 1 : len;
  return false;
}

// For input already consumed: p_ stands just past the byte at fault, so its offset is the position
// as it is.
bool TextReader::fail_consumed(ErrorCategory category, std::string message) {
  error_.category = category;
  error_.message = std::move(message);
  error_.position = offset();
  return false;
}

// For a value that read well but was refused for its content. The position is left open until
// settle() fixes it or message() falls back on the cursor.
bool TextReader::fail_unpositioned(std::string message) {
  error_.category = ErrorCategory::Data;
  error_.message = std::move(message);
  error_.position = ReadError::kUnpositioned;
  return false;
}

// Gives an unpositioned error its place, after the closing bracket of the enclosing container if
// that comes next. An error that already has a position is left alone, so calling this again at
// outer levels does no harm.
void TextReader::settle(char close) {
  if (error_.position != ReadError::kUnpositioned) return;
  if (peek_nonws() == static_cast<unsigned char>(close)) ++p_;
  error_.position = offset();
}

std::string TextReader::message() const {
  std::size_t pos = error_.position == ReadError::kUnpositioned ? offset() : error_.position;
  return error_.message + position_suffix(text(), pos);
}

// Returns false in every case. A scalar is read through first, so that the message can describe it
// and the position falls after it; if it turns out to be malformed, the syntax error from that
// reading stands instead. An array or object is not entered, and p_ stays on its bracket.
bool TextReader::fail_invalid_type(std::string_view expected) {
  auto data_fail = [&](const std::string& what) {
    std::string msg = "invalid type: ";
    msg += what;
    msg += ", expected ";
    msg += expected;
    return fail_consumed(ErrorCategory::Data, std::move(msg));
  };
  int c = peek_nonws();
  switch (c) {
    case kEnd: return fail_peek(kSyntax, kEofValue);
    case 'n':
      ++p_;
      if (!parse_ident("ull")) return false;
      return data_fail("null");
    case 't':
      ++p_;
      if (!parse_ident("rue")) return false;
      return data_fail("boolean `true`");
    case 'f':
      ++p_;
      if (!parse_ident("alse")) return false;
      return data_fail("boolean `false`");
    case '"': {
      std::string_view s;
      ++p_;
      if (!scan_string(scratch_, true, s)) return false;
      return data_fail(describe_string(s));
    }
    case '[': return data_fail("sequence");
    case '{': return data_fail("map");
    default:
      if (c == '-' || is_digit(c)) {
        Number n;
        if (!parse_number(n)) return false;
        return data_fail(n.describe());
      }
      return fail_peek(kSyntax, "expected value");
  }
}

// ---- strings ----

// Moves past plain ASCII string bytes, eight at a time while it can: stops at
// a quote, a backslash, a control character or a byte of a multi-byte
// character.
void TextReader::skip_plain_string_bytes() {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  while (end_ - p_ >= 8) {
    std::uint64_t w;
    // Copied rather than read through a cast pointer, since p_ may have any alignment.
    std::memcpy(&w, p_, 8);
    std::uint64_t quote = w ^ (kOnes * '"');
    std::uint64_t backslash = w ^ (kOnes * '\\');
    // The high bit of a byte in special marks a stop. The first two terms find a byte that became
    // zero under the xor, the third a byte below 0x20, and w itself a byte from 0x80 up. A borrow
    // can mark a byte wrongly only above one that is truly special, so no block is stopped without
    // cause, and the byte loop below finds the exact place.
    std::uint64_t special = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                            (w - kOnes * 0x20) | w;
    if ((special & kHigh) != 0) break;
    p_ += 8;
  }
  while (p_ < end_ && kStringClass[static_cast<unsigned char>(*p_)] == 0) ++p_;
}

// With keep, result views the text itself when the string has no escape, and buf when it has one,
// so it lasts only as long as that storage is untouched. Without keep the string is checked just
// as strictly, but buf and result are not written.
bool TextReader::scan_string(std::string& buf, bool keep, std::string_view& result) {
  // p_ is just past the opening quote.
  const char* start = p_;
  bool escaped = false;
  for (;;) {
    skip_plain_string_bytes();
    if (p_ == end_) return fail_consumed(kSyntax, kEofString);
    switch (kStringClass[static_cast<unsigned char>(*p_)]) {
      case 1:
        if (keep) {
          if (escaped) {
            buf.append(start, p_);
            result = buf;
          } else {
            result = std::string_view(start, static_cast<std::size_t>(p_ - start));
          }
        }
        ++p_;
        return true;
      case 2:
        if (keep) {
          // Cleared at the first escape only; later escapes add to what is already decoded. For
          // `a\nb` the run "a" is appended here, parse_escape adds the newline, and "b" is
          // appended at the closing quote.
          if (!escaped) buf.clear();
          buf.append(start, p_);
        }
        escaped = true;
        ++p_;
        if (!parse_escape(buf, keep)) return false;
        // The next plain run begins after the escape, whose raw characters must not be copied.
        start = p_;
        break;
      case 3:
        ++p_;
        return fail_consumed(kSyntax, "control character (\\u0000-\\u001F) found while parsing a string");
      default: {
        std::size_t len = detail::utf8_length(reinterpret_cast<const unsigned char*>(p_), static_cast<std::size_t>(end_ - p_));
        if (len == 0) {
          // One byte is consumed so that the reported position falls just past the start of the
          // bad sequence.
          ++p_;
          return fail_consumed(kSyntax, "invalid unicode code point");
        }
        p_ += len;
      }
    }
  }
}

bool TextReader::parse_escape(std::string& buf, bool keep) {
  if (p_ == end_) return fail_consumed(kSyntax, kEofString);
  char c = *p_++;
  char out;
  switch (c) {
    case '"': out = '"'; break;
    case '\\': out = '\\'; break;
    case '/': out = '/'; break;
    case 'b': out = '\b'; break;
    case 'f': out = '\f'; break;
    case 'n': out = '\n'; break;
    case 'r': out = '\r'; break;
    case 't': out = '\t'; break;
    case 'u': return parse_unicode_escape(buf, keep);
    default: return fail_consumed(kSyntax, "invalid escape");
  }
  if (keep) buf.push_back(out);
  return true;
}

// Reads exactly four hex digits. With fewer than four bytes left the cursor goes to the end, so
// the failure is placed there as a string cut short.
bool TextReader::decode_hex4(std::uint32_t& n) {
  if (end_ - p_ < 4) {
    p_ = end_;
    return fail_consumed(kSyntax, kEofString);
  }
  int a = hex_value(p_[0]), b = hex_value(p_[1]), c = hex_value(p_[2]), d = hex_value(p_[3]);
  p_ += 4;
  // Any -1 sets the sign bit of the combined value, so one test covers the four digits.
  if ((a | b | c | d) < 0) return fail_consumed(kSyntax, "invalid escape");
  n = static_cast<std::uint32_t>((a << 12) | (b << 8) | (c << 4) | d);
  return true;
}

// A character beyond U+FFFF is written as two escapes, a high half from D800 to DBFF and then a
// low half from DC00 to DFFF; either one without its partner is refused.
bool TextReader::parse_unicode_escape(std::string& buf, bool keep) {
  std::uint32_t n = 0;
  if (!decode_hex4(n)) return false;
  if (n >= 0xDC00 && n <= 0xDFFF) return fail_consumed(kSyntax, "lone leading surrogate in hex escape");
  if (n < 0xD800 || n > 0xDBFF) {
    if (keep) push_utf8(buf, n);
    return true;
  }
  if (p_ == end_) return fail_consumed(kSyntax, kEofString);
  if (*p_++ != '\\') return fail_consumed(kSyntax, "unexpected end of hex escape");
  if (p_ == end_) return fail_consumed(kSyntax, kEofString);
  if (*p_++ != 'u') return fail_consumed(kSyntax, "unexpected end of hex escape");
  std::uint32_t n2 = 0;
  if (!decode_hex4(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return fail_consumed(kSyntax, "lone leading surrogate in hex escape");
  // Each half carries ten bits: D83D and DE00 give 0x3D << 10 | 0x200, which is 0xF600, and adding
  // 0x10000 makes U+1F600.
  if (keep) push_utf8(buf, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  return true;
}

// Expects p_ on the opening quote. The copy into out frees the caller from the lifetime of
// scratch_.
bool TextReader::parse_string(std::string& out) {
  ++p_;
  std::string_view s;
  if (!scan_string(scratch_, true, s)) return false;
  out.assign(s.data(), s.size());
  return true;
}

// Expects p_ on the opening quote, where next_key leaves it. The key views the text, or holder
// when it had escapes, so holder must outlive the key.
bool TextReader::read_key(std::string_view& key, std::string& holder) {
  ++p_;
  if (!scan_string(scratch_, true, key)) return false;
  // Only a decoded key lies in scratch_. It is moved out of the way because reading the member's
  // value may overwrite that buffer.
  if (key.data() == scratch_.data()) {
    holder = scratch_;
    key = holder;
  }
  return true;
}

// ---- literals and numbers ----

bool TextReader::parse_ident(const char* rest) {
  // The first letter was consumed by the caller. A word cut short by the end of the text gets a
  // different message from one with a wrong letter.
  for (; *rest; ++rest) {
    if (p_ == end_) return fail_consumed(kSyntax, kEofValue);
    if (*p_++ != *rest) return fail_consumed(kSyntax, "expected ident");
  }
  return true;
}

// Gathers digits for as long as they fit 64 bits, then hands over to the method for what follows.
// JSON allows no leading zero, so `01` fails while `0`, `0.5` and `0e1` go on.
bool TextReader::parse_number(Number& out) {
  bool positive = true;
  if (peek() == '-') {
    ++p_;
    positive = false;
  }
  if (p_ == end_) return fail_consumed(kSyntax, kEofValue);
  char c = *p_++;
  if (c == '0') {
    if (is_digit(peek())) return fail_peek(kSyntax, kInvalidNumber);
    return number_tail(positive, 0, out);
  }
  if (c < '1' || c > '9') return fail_consumed(kSyntax, kInvalidNumber);
  std::uint64_t significand = static_cast<std::uint64_t>(c - '0');
  for (;;) {
    int d = peek();
    if (!is_digit(d)) return number_tail(positive, significand, out);
    auto digit = static_cast<std::uint64_t>(d - '0');
    // The digit that does not fit is left unread for parse_long_integer to count. For
    // 18446744073709551616 that leaves 1844674407370955161 and an exponent of 1.
    if (u64_overflows(significand, digit)) return parse_long_integer(positive, significand, out);
    ++p_;
    significand = significand * 10 + digit;
  }
}

bool TextReader::number_tail(bool positive, std::uint64_t significand, Number& out) {
  int c = peek();
  if (c == '.') return parse_decimal(positive, significand, 0, out);
  if (c == 'e' || c == 'E') return parse_exponent(positive, significand, 0, out);
  if (positive) {
    out.kind = Number::Kind::UInt;
    // A number without fraction or exponent stays an exact integer: UInt if it has no minus sign,
    // Int if it has one and fits.
    out.u = significand;
  } else if (significand == 0 || significand > (std::uint64_t{1} << 63)) {
    // Minus zero has no integer form, and a number below -2^63 does not fit one, so both become
    // doubles. -2^63 itself is still an Int.
    out.kind = Number::Kind::Float;
    out.f = -static_cast<double>(significand);
  } else {
    out.kind = Number::Kind::Int;
    // The subtraction is done unsigned, where it wraps by rule, because negating 2^63 as a signed
    // number would overflow.
    out.i = static_cast<std::int64_t>(0 - significand);
  }
  return true;
}

// Each digit after the point joins the significand and lowers the exponent by one, so 1.25 becomes
// 125 and -2. exponent_before counts integer digits that had already been left out.
bool TextReader::parse_decimal(bool positive, std::uint64_t significand, std::int32_t exponent_before,
                               Number& out) {
  ++p_;  // '.'
  std::int32_t exponent_after = 0;
  while (is_digit(peek())) {
    auto digit = static_cast<std::uint64_t>(*p_ - '0');
    if (u64_overflows(significand, digit)) {
      return parse_decimal_overflow(positive, significand, exponent_before + exponent_after, out);
    }
    ++p_;
    significand = significand * 10 + digit;
    --exponent_after;
  }
  // At least one digit must follow the point; `1.` at the end of the text and `1.x` fail with
  // different messages.
  if (exponent_after == 0) {
    if (p_ == end_) return fail_peek(kSyntax, kEofValue);
    return fail_peek(kSyntax, kInvalidNumber);
  }
  std::int32_t exponent = exponent_before + exponent_after;
  int c = peek();
  if (c == 'e' || c == 'E') return parse_exponent(positive, significand, exponent, out);
  return from_parts(positive, significand, exponent, out);
}

// Further digits after the point are checked as digits and dropped. Unlike dropped integer digits
// they leave the exponent unchanged, since they do not alter the scale of what is kept.
bool TextReader::parse_decimal_overflow(bool positive, std::uint64_t significand, std::int32_t exponent,
                                        Number& out) {
  while (is_digit(peek())) ++p_;
  int c = peek();
  if (c == 'e' || c == 'E') return parse_exponent(positive, significand, exponent, out);
  return from_parts(positive, significand, exponent, out);
}

// Adds the written exponent to the one from the fraction: 12.5e3 arrives as 125 with -1 and goes
// on as 125 with 2.
bool TextReader::parse_exponent(bool positive, std::uint64_t significand, std::int32_t starting_exp,
                                Number& out) {
  ++p_;  // 'e'
  bool positive_exp = true;
  if (peek() == '+') {
    ++p_;
  } else if (peek() == '-') {
    ++p_;
    positive_exp = false;
  }
  if (p_ == end_) return fail_consumed(kSyntax, kEofValue);
  char c = *p_++;
  if (!is_digit(c)) return fail_consumed(kSyntax, kInvalidNumber);
  std::int32_t exp = c - '0';
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  while (is_digit(peek())) {
    std::int32_t digit = *p_ - '0';
    ++p_;
    if (exp >= kMax / 10 && (exp > kMax / 10 || digit > kMax % 10)) {
      // An exponent too long for 32 bits is an error only if it makes a nonzero number larger.
      // With a zero significand or a negative exponent the result is zero, keeping its sign, once
      // the remaining digits are passed.
      if (significand != 0 && positive_exp) return fail_consumed(kSyntax, kOutOfRange);
      while (is_digit(peek())) ++p_;
      out.kind = Number::Kind::Float;
      out.f = positive ? 0.0 : -0.0;
      return true;
    }
    exp = exp * 10 + digit;
  }
  // Summed in 64 bits, as the two exponents together may pass the 32-bit range, and then clamped
  // back into it for from_parts.
  std::int64_t final_exp = positive_exp ? std::int64_t{starting_exp} + exp : std::int64_t{starting_exp} - exp;
  if (final_exp > kMax) final_exp = kMax;
  if (final_exp < std::numeric_limits<std::int32_t>::min()) final_exp = std::numeric_limits<std::int32_t>::min();
  return from_parts(positive, significand, static_cast<std::int32_t>(final_exp), out);
}

// Integer digits beyond 64 bits are not kept, only counted, each raising the exponent by one. The
// result is therefore a Float.
bool TextReader::parse_long_integer(bool positive, std::uint64_t significand, Number& out) {
  std::int32_t exponent = 0;
  for (;;) {
    int c = peek();
    if (is_digit(c)) {
      ++p_;
      ++exponent;
    } else if (c == '.') {
      return parse_decimal(positive, significand, exponent, out);
    } else if (c == 'e' || c == 'E') {
      return parse_exponent(positive, significand, exponent, out);
    } else {
      return from_parts(positive, significand, exponent, out);
    }
  }
}

// The nearest double to the significant digits times ten to the exponent.
// Where both the digits (below 2^53) and the power of ten (up to 1e22) are
// exact doubles, one multiplication or division gives it; elsewhere that
// would round twice and miss it by a bit now and then (999.9999999999999
// read as 1000.0), which a figure read back from another terminal must
// never do: the number goes to the standard conversion, which rounds once.
// A number beyond every double keeps the step by step reading below, which
// tells too large from too small.
bool TextReader::from_parts(bool positive, std::uint64_t significand, std::int32_t exponent, Number& out) {
  constexpr std::uint64_t kExactDigits = std::uint64_t{1} << 53;
  if (significand > kExactDigits || exponent > 22 || exponent < -22) {
    // Room for the longest case: 20 digits, the letter, an exponent of 11 characters and the
    // closing null.
    char text[48];
    const int n = std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(significand), exponent);
    double exact = 0;
    if (n > 0 && static_cast<std::size_t>(n) < sizeof text) {
      // A result out of range is not reported here but falls through to the loop below.
      if (auto read = std::from_chars(text, text + n, exact); read.ec == std::errc() && std::isfinite(exact)) {
        out.kind = Number::Kind::Float;
        out.f = positive ? exact : -exact;
        return true;
      }
    }
  }
  double f = static_cast<double>(significand);
  std::int64_t e = exponent;
  for (;;) {
    std::int64_t magnitude = e < 0 ? -e : e;
    if (magnitude <= 308) {
      if (e >= 0) {
        f *= kPow10[magnitude];
        // 2e308 ends here: the power itself is in the table, but the product is infinite.
        if (std::isinf(f)) return fail_consumed(kSyntax, kOutOfRange);
      } else {
        f /= kPow10[magnitude];
      }
      break;
    }
    if (f == 0) break;
    if (e >= 0) return fail_consumed(kSyntax, kOutOfRange);
    // Brings a very small number down in steps the table can cover. 1e-400 is divided by 1e308,
    // then by 1e92, and ends as 0, which is accepted, while a number too large is an error.
    f /= 1e308;
    e += 308;
  }
  out.kind = Number::Kind::Float;
  out.f = positive ? f : -f;
  return true;
}

// ---- typed values ----

bool TextReader::read_string(std::string& out) {
  if (peek_nonws() != '"') return fail_invalid_type("a string");
  return parse_string(out);
}

bool TextReader::read_bool(bool& out) {
  int c = peek_nonws();
  if (c == 't') {
    ++p_;
    // Set before the rest of the word is checked, so out means nothing when this returns false.
    out = true;
    return parse_ident("rue");
  }
  if (c == 'f') {
    ++p_;
    out = false;
    return parse_ident("alse");
  }
  return fail_invalid_type("a boolean");
}

bool TextReader::read_number(Number& out, std::string_view expected) {
  int c = peek_nonws();
  if (c == '-' || is_digit(c)) return parse_number(out);
  return fail_invalid_type(expected);
}

// Takes integers as well as fractions, since to_double converts whichever kind was read.
bool TextReader::read_double(double& out) {
  Number n;
  if (!read_number(n, "f64")) return false;
  out = n.to_double();
  return true;
}

// Returns true without consuming anything when the value does not start with n, so the caller can
// go on to read it as its real type. False means only a misspelt or cut off null.
bool TextReader::read_null(bool& was_null) {
  was_null = false;
  if (peek_nonws() != 'n') return true;
  ++p_;
  if (!parse_ident("ull")) return false;
  was_null = true;
  return true;
}

// ---- containers ----

bool TextReader::next_element(bool& first, bool& more) {
  int c = peek_nonws();
  if (c == kEnd) return fail_peek(kSyntax, kEofList);
  if (c == ']') {
    more = false;
    return true;
  }
  if (first) {
    first = false;
    more = true;
    return true;
  }
  if (c != ',') return fail_peek(kSyntax, "expected `,` or `]`");
  ++p_;
  c = peek_nonws();
  if (c == ']') return fail_peek(kSyntax, kTrailingComma);
  if (c == kEnd) return fail_peek(kSyntax, kEofValue);
  more = true;
  return true;
}

// The same protocol for objects. When more is true, p_ is on the key's opening quote, ready for
// read_key, and read_colon must follow before the value.
bool TextReader::next_key(bool& first, bool& more) {
  int c = peek_nonws();
  if (c == kEnd) return fail_peek(kSyntax, kEofObject);
  if (c == '}') {
    more = false;
    return true;
  }
  if (first) {
    first = false;
    if (c != '"') return fail_peek(kSyntax, "key must be a string");
    more = true;
    return true;
  }
  if (c != ',') return fail_peek(kSyntax, "expected `,` or `}`");
  ++p_;
  c = peek_nonws();
  if (c == '"') {
    more = true;
    return true;
  }
  if (c == '}') return fail_peek(kSyntax, kTrailingComma);
  if (c == kEnd) return fail_peek(kSyntax, kEofValue);
  return fail_peek(kSyntax, "key must be a string");
}

bool TextReader::read_colon() {
  int c = peek_nonws();
  if (c == ':') {
    ++p_;
    return true;
  }
  if (c == kEnd) return fail_peek(kSyntax, kEofObject);
  return fail_peek(kSyntax, "expected `:`");
}

// For a caller that has taken all the elements it wants: anything but the closing bracket is an
// error, so an array with further elements is refused.
bool TextReader::end_array() {
  int c = peek_nonws();
  if (c == ']') {
    ++p_;
    return true;
  }
  if (c == kEnd) return fail_peek(kSyntax, kEofList);
  if (c == ',') {
    ++p_;
    if (peek_nonws() == ']') return fail_peek(kSyntax, kTrailingComma);
  }
  return fail_peek(kSyntax, kTrailingCharacters);
}

bool TextReader::end_object() {
  int c = peek_nonws();
  if (c == '}') {
    ++p_;
    return true;
  }
  if (c == kEnd) return fail_peek(kSyntax, kEofObject);
  if (c == ',') return fail_peek(kSyntax, kTrailingComma);
  return fail_peek(kSyntax, kTrailingCharacters);
}

// Only white space may follow the last value.
bool TextReader::finish() {
  if (peek_nonws() != kEnd) return fail_peek(kSyntax, kTrailingCharacters);
  return true;
}

// ---- whole values ----

bool TextReader::skip_value() {
  // Iterative so that nesting without limit cannot exhaust the stack;
  // skip_stack_ holds the open brackets.
  std::string_view ignored;
  // Entries below base do not belong to this call, so it is done when the stack is back at this
  // height, not when it is empty.
  std::size_t base = skip_stack_.size();
  for (;;) {
    // A value is expected here.
    int c = peek_nonws();
    bool opened = false;
    switch (c) {
      case kEnd: return fail_peek(kSyntax, kEofValue);
      case 'n': ++p_; if (!parse_ident("ull")) return false; break;
      case 't': ++p_; if (!parse_ident("rue")) return false; break;
      case 'f': ++p_; if (!parse_ident("alse")) return false; break;
      case '"': ++p_; if (!scan_string(scratch_, false, ignored)) return false; break;
      case '[':
      case '{': {
        ++p_;
        int next = peek_nonws();
        char close = c == '[' ? ']' : '}';
        // An empty container is a complete value and never goes on the stack.
        if (next == close) {
          ++p_;
          break;
        }
        if (next == kEnd) return fail_peek(kSyntax, c == '[' ? kEofList : kEofObject);
        // Only a container with something in it is pushed. For an object the first key and colon
        // are read here too, so that in both cases the loop starts again where a value is due.
        skip_stack_.push_back(static_cast<char>(c));
        opened = true;
        if (c == '{') {
          if (next != '"') return fail_peek(kSyntax, "key must be a string");
          ++p_;
          if (!scan_string(scratch_, false, ignored)) return false;
          if (!read_colon()) return false;
        }
        break;
      }
      default: {
        if (c == '-' || is_digit(c)) {
          Number n;
          if (!parse_number(n)) return false;
          break;
        }
        return fail_peek(kSyntax, "expected value");
      }
    }
    if (opened) continue;
    // A value is complete: close containers or move to the next element.
    for (;;) {
      if (skip_stack_.size() == base) return true;
      char open = skip_stack_.back();
      bool more = false;
      // The first element or key was dealt with on opening, so a comma is always due here.
      bool first = false;
      if (open == '[') {
        if (!next_element(first, more)) return false;
        if (!more) {
          ++p_;
          skip_stack_.pop_back();
          continue;
        }
        break;
      }
      if (!next_key(first, more)) return false;
      if (!more) {
        ++p_;
        skip_stack_.pop_back();
        continue;
      }
      ++p_;
      if (!scan_string(scratch_, false, ignored)) return false;
      if (!read_colon()) return false;
      break;
    }
  }
}

// Builds the tree by recursion, one call per level, so enter_container, which can refuse, comes
// before each descent. The cases for the three words set out before the word is checked; out is to
// be used only after true.
bool TextReader::parse_value(Value& out) {
  int c = peek_nonws();
  switch (c) {
    case kEnd: return fail_peek(kSyntax, kEofValue);
    case 'n': ++p_; out = Value(); return parse_ident("ull");
    case 't': ++p_; out = Value(true); return parse_ident("rue");
    case 'f': ++p_; out = Value(false); return parse_ident("alse");
    case '"': {
      std::string s;
      if (!parse_string(s)) return false;
      out = Value(std::move(s));
      return true;
    }
    case '[': {
      if (!enter_container()) return false;
      Array arr;
      bool first = true;
      for (;;) {
        bool more = false;
        if (!next_element(first, more)) return false;
        if (!more) break;
        // The element is added first and parsed in place, so on failure its index is the size less
        // one.
        arr.emplace_back();
        if (!parse_value(arr.back())) {
          // Each level adds its own segment on the way out, which gives the innermost first order
          // that ReadError::location() reverses.
          add_index(arr.size() - 1);
          return false;
        }
      }
      leave_container();
      ++p_;
      out = Value(std::move(arr));
      return true;
    }
    case '{': {
      if (!enter_container()) return false;
      Object obj;
      bool first = true;
      // Kept outside the loop so that its storage serves all the escaped keys of this object.
      std::string holder;
      for (;;) {
        bool more = false;
        if (!next_key(first, more)) return false;
        if (!more) break;
        std::string_view key;
        if (!read_key(key, holder)) return false;
        if (!read_colon()) return false;
        // The key is copied before the value is parsed, as holder and scratch_ are reused. This
        // loop does not look for a key that came before.
        obj.push_back(Member{std::string(key), Value()});
        if (!parse_value(obj.back().value)) {
          add_key(obj.back().key);
          return false;
        }
      }
      leave_container();
      ++p_;
      out = Value(std::move(obj));
      return true;
    }
    default: {
      if (c == '-' || is_digit(c)) {
        Number n;
        if (!parse_number(n)) return false;
        switch (n.kind) {
          case Number::Kind::UInt: out = Value(n.u); break;
          case Number::Kind::Int: out = Value(n.i); break;
          case Number::Kind::Float: out = Value(n.f); break;
        }
        return true;
      }
      return fail_peek(kSyntax, "expected value");
    }
  }
}

namespace {

constexpr std::size_t kNowhere = std::string_view::npos;

bool is_white(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

std::size_t past_white(std::string_view t, std::size_t i) {
  while (i < t.size() && is_white(t[i])) ++i;
  return i;
}

// Past the string whose opening quote is t[i]: a quote ends it unless an odd
// run of backslashes stands before it.
std::size_t past_string(std::string_view t, std::size_t i) {
  // In `"a\"b"` the second quote has one backslash before it and is passed over; in `"a\\"` the
  // last has two, which escape each other, and ends the string. Counting stops at the string's
  // first character, so nothing before the opening quote is counted.
  for (std::size_t from = i + 1;;) {
    const void* found = std::memchr(t.data() + from, '"', t.size() - from);
    if (found == nullptr) return kNowhere;
    const auto quote = static_cast<std::size_t>(static_cast<const char*>(found) - t.data());
    std::size_t backslashes = 0;
    while (quote - backslashes > i + 1 && t[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote + 1;
    from = quote + 1;
  }
}

// Past the array or object that opens at t[i], by its brackets.
std::size_t past_container(std::string_view t, std::size_t i) {
  // Must start on an opening bracket, so that depth is at least 1 before the first decrease. Kinds
  // are not compared: `[1}` is passed here and fails when the piece is read.
  std::size_t depth = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '"') {
      i = past_string(t, i);
      if (i == kNowhere) return kNowhere;
      continue;
    }
    if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (--depth == 0) return i + 1;
    }
    ++i;
  }
  return kNowhere;
}

// A number or word runs to the next comma, closing bracket or white space, whatever it holds. An
// empty run is no value, which is how `[1,]` and `{"a":,}` are turned away.
std::size_t past_value(std::string_view t, std::size_t i) {
  if (i >= t.size()) return kNowhere;
  if (t[i] == '"') return past_string(t, i);
  if (t[i] == '[' || t[i] == '{') return past_container(t, i);
  const std::size_t start = i;
  while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && !is_white(t[i])) ++i;
  return i == start ? kNowhere : i;
}

}  // namespace

std::optional<std::vector<MemberPlace>> place_top_level_members(std::string_view t) {
  std::size_t i = past_white(t, 0);
  if (i >= t.size() || t[i] != '{') return std::nullopt;
  std::vector<MemberPlace> members;
  i = past_white(t, i + 1);
  if (i < t.size() && t[i] == '}') return past_white(t, i + 1) == t.size() ? std::optional(members) : std::nullopt;
  for (;;) {
    if (i >= t.size() || t[i] != '"') return std::nullopt;
    const std::size_t key_end = past_string(t, i);
    if (key_end == kNowhere) return std::nullopt;
    MemberPlace member;
    // The offsets take in both quotes, hence the 2. In `{"ab":5}` i is 1 and key_end is 5, so the
    // key is the two bytes from offset 2; the value gets offset 6 and size 1.
    member.key = t.substr(i + 1, key_end - i - 2);
    member.escaped = member.key.find('\\') != std::string_view::npos;
    i = past_white(t, key_end);
    if (i >= t.size() || t[i] != ':') return std::nullopt;
    i = past_white(t, i + 1);
    const std::size_t value_end = past_value(t, i);
    if (value_end == kNowhere) return std::nullopt;
    member.value_offset = i;
    member.value_size = value_end - i;
    members.push_back(member);
    i = past_white(t, value_end);
    if (i < t.size() && t[i] == ',') {
      i = past_white(t, i + 1);
      continue;
    }
    // The closing bracket must be the last thing but white space; otherwise the members found so
    // far are dropped and the caller gets none.
    if (i < t.size() && t[i] == '}' && past_white(t, i + 1) == t.size()) return members;
    return std::nullopt;
  }
}

// ` [1, [2,3]] ` gives the views `1` and `[2,3]`, without the white space around them. Inner
// arrays stay whole, as past_value steps over them in one go.
std::optional<std::vector<std::string_view>> place_array_elements(std::string_view t) {
  std::size_t i = past_white(t, 0);
  if (i >= t.size() || t[i] != '[') return std::nullopt;
  std::vector<std::string_view> elements;
  i = past_white(t, i + 1);
  if (i < t.size() && t[i] == ']') return past_white(t, i + 1) == t.size() ? std::optional(elements) : std::nullopt;
  for (;;) {
    const std::size_t end = past_value(t, i);
    if (end == kNowhere) return std::nullopt;
    elements.push_back(t.substr(i, end - i));
    i = past_white(t, end);
    if (i < t.size() && t[i] == ',') {
      i = past_white(t, i + 1);
      continue;
    }
    if (i < t.size() && t[i] == ']' && past_white(t, i + 1) == t.size()) return elements;
    return std::nullopt;
  }
}

Result<Value> parse(std::string_view text) {
  TextReader r(text);
  Value v;
  // finish() makes text after the value an error, so `1 2` fails although the 1 was read. The
  // error holds the message and position, not the path.
  if (!r.parse_value(v) || !r.finish()) return err(r.message());
  return v;
}

}  // namespace tavolyn::json
