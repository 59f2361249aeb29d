#pragma once
// The one-pass JSON text reader: a cursor over the bytes that the record
// readers drive directly (no tree is built for records), plus a tree parser for
// the places that want a Value.
//
// Grammar (RFC 8259): white space is space, tab, line feed, carriage return;
// strings must be valid UTF-8 without raw control characters, escapes are
// \" \\ \/ \b \f \n \r \t and \uXXXX (surrogates only as a pair); numbers are
// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?. Arrays and objects nest at
// most 127 deep; the values of keys that a record skips are only checked for
// being well formed and have no depth limit.
//
// Failures: every routine returns false after recording one failure in
// error(); the first failure ends the reading. The message of a failure is one
// of the fixed texts ("EOF while parsing a list", "invalid type: null,
// expected a string", ...) and its position is the count of bytes up to and
// including the character at which the reader stood, turned into
// " at line L column C" by message().
//
// A TextReader reads one text on one thread; it keeps views into the text,
// which must outlive it.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "json/value.hpp"

namespace tavolyn::json {

// Syntax: the text is not well-formed JSON (the depth limit and trailing
// characters included). Data: well-formed JSON that breaks a record's rules.
enum class ErrorCategory : std::uint8_t { Syntax, Data };

struct PathSegment {
  std::string key;
  std::size_t index = 0;
  bool is_index = false;
};

struct ReadError {
  static constexpr std::size_t kUnpositioned = std::numeric_limits<std::size_t>::max();

  ErrorCategory category = ErrorCategory::Data;
  std::string message;                     // the fixed text, without position
  std::size_t position = kUnpositioned;    // bytes up to and including the reader's character
  std::vector<PathSegment> path;           // from the failing value outwards

  // "orders[3].id", or "" for a failure at the top level.
  std::string location() const;
};

// " at line L column C" for a position within `text`.
std::string position_suffix(std::string_view text, std::size_t position);

// The byte offset of the first '[' or '{' that opens a container more than
// `max_depth` deep in `text`, brackets inside strings not counted; none
// when no container lies that deep. One pass, nothing allocated: for a text
// from another machine, before any reader builds or skips it (a skipped
// value has no depth limit of its own).
std::optional<std::size_t> nesting_beyond(std::string_view text, std::size_t max_depth);

// A JSON number as read: non-negative integers are unsigned, negative ones
// signed, anything with a fraction or exponent (and -0) a double.
struct Number {
  enum class Kind : std::uint8_t { UInt, Int, Float };
  Kind kind = Kind::UInt;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;

  double to_double() const {
    return kind == Kind::UInt ? static_cast<double>(u) : kind == Kind::Int ? static_cast<double>(i) : f;
  }
  std::string describe() const;
};

class TextReader {
 public:
  static constexpr int kEnd = -1;
  static constexpr int kMaxDepth = 127;

  explicit TextReader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  std::string_view text() const { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
  int peek() const { return p_ < end_ ? static_cast<unsigned char>(*p_) : kEnd; }
  int peek_nonws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\t' || *p_ == '\r')) ++p_;
    return peek();
  }
  void advance() { ++p_; }

  // ---- failures: each records the failure and returns false ----
  // At the character that peek() shows (or at the end of the text).
  bool fail_peek(ErrorCategory category, std::string message);
  // At the last character consumed.
  bool fail_consumed(ErrorCategory category, std::string message);
  // A record rule (missing or duplicate key, short array, a failure of a
  // buffered value): the enclosing container gives it its position.
  bool fail_unpositioned(std::string message);
  // A value of the wrong kind at the value position: consumes a scalar to
  // describe it ("invalid type: integer `5`, expected a string").
  bool fail_invalid_type(std::string_view expected);

  const ReadError& error() const { return error_; }
  ReadError& error() { return error_; }
  // The failure's message followed by " at line L column C".
  std::string message() const;
  // While unwinding: the failing value lies under this key / list position.
  void add_key(std::string_view key) { error_.path.push_back(PathSegment{std::string(key), 0, false}); }
  void add_index(std::size_t index) { error_.path.push_back(PathSegment{{}, index, true}); }
  // Gives an unpositioned failure its place: after the container's closing
  // bracket `close` when that comes next, else where the reader stands.
  void settle(char close);

  // ---- containers ----
  // At a peeked '[' or '{': counts one level (failing past 127) and consumes it.
  bool enter_container() {
    if (--remaining_depth_ == 0) return fail_peek(ErrorCategory::Syntax, "recursion limit exceeded");
    ++p_;
    return true;
  }
  void leave_container() { ++remaining_depth_; }
  // Before each element: sets `more` or fails on a missing comma, a trailing comma or the end.
  bool next_element(bool& first, bool& more);
  bool next_key(bool& first, bool& more);
  // At a peeked '"': the key's text; `holder` keeps it when it had escapes.
  bool read_key(std::string_view& key, std::string& holder);
  bool read_colon();
  // After the last element a record wants: the closing bracket, else a failure.
  bool end_array();
  bool end_object();
  // After the top-level value: only white space may follow.
  bool finish();

  // ---- values at a value position ----
  bool read_string(std::string& out);
  bool read_bool(bool& out);
  // Any JSON number; anything else fails with the wrong-kind message naming `expected`.
  bool read_number(Number& out, std::string_view expected);
  bool read_double(double& out);
  // Consumes a null when one comes next and says so; else leaves the value alone.
  bool read_null(bool& was_null);
  // Checks one value for being well formed and drops it; no depth limit.
  bool skip_value();
  // A whole value as a tree; keys in text order, duplicates kept.
  bool parse_value(Value& out);

  // Low level, at a peeked '"' / '-' or digit.
  bool parse_string(std::string& out);
  bool parse_number(Number& out);

 private:
  void skip_plain_string_bytes();
  bool scan_string(std::string& buf, bool keep, std::string_view& result);
  bool parse_escape(std::string& buf, bool keep);
  bool parse_unicode_escape(std::string& buf, bool keep);
  bool decode_hex4(std::uint32_t& n);
  bool parse_ident(const char* rest);
  bool number_tail(bool positive, std::uint64_t significand, Number& out);
  bool parse_decimal(bool positive, std::uint64_t significand, std::int32_t exponent_before, Number& out);
  bool parse_decimal_overflow(bool positive, std::uint64_t significand, std::int32_t exponent, Number& out);
  bool parse_exponent(bool positive, std::uint64_t significand, std::int32_t starting_exp, Number& out);
  bool parse_long_integer(bool positive, std::uint64_t significand, Number& out);
  bool from_parts(bool positive, std::uint64_t significand, std::int32_t exponent, Number& out);

  const char* begin_;
  const char* p_;
  const char* end_;
  int remaining_depth_ = kMaxDepth + 1;
  std::string scratch_;
  std::string skip_stack_;
  ReadError error_;
};

// Parses a whole text into a tree (keys in text order, duplicates kept); only
// white space may follow. The error carries the message with its position.
Result<Value> parse(std::string_view text);

}  // namespace tavolyn::json
