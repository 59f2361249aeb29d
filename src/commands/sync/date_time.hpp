#pragma once
// An instant given as an RFC 3339 date and time with its offset from UTC
// ("2026-12-17T18:30:00+05:30"), held in UTC. Only the terminal identity's
// creation and update times are read this way; every other date of an
// argument record is plain text that the command checks itself.

#include <chrono>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/codec.hpp"
#include "json/type_info.hpp"

namespace tavolyn::commands {

struct UtcDateTime {
  std::chrono::sys_time<std::chrono::microseconds> instant{};
  friend bool operator==(const UtcDateTime&, const UtcDateTime&) = default;
};

// "YYYY-MM-DD" "T" "HH:MM:SS" [fraction] ("Z" | "+HH:MM" | "-HH:MM"); the
// separator may also be "t" or a space and "Z" may be "z". Fails with
// "premature end of input", "input contains invalid characters",
// "input is out of range" or "trailing input".
Result<UtcDateTime> parse_rfc3339(std::string_view text);

// "2026-12-17T13:00:00Z", with 3 or 6 fraction digits when the instant has them.
std::string format_rfc3339(const UtcDateTime& t);

}  // namespace tavolyn::commands

namespace tavolyn::json {

// Travels as its RFC 3339 text.
template <>
struct Describe<commands::UtcDateTime> {
  static TypeInfo make() { return {.kind = TypeInfo::Kind::String}; }
};

template <>
struct Codec<commands::UtcDateTime> {
  static std::string expected() { return "an RFC 3339 formatted date and time string"; }
  static void write(std::string& out, const commands::UtcDateTime& v) { write_string(out, commands::format_rfc3339(v)); }
  static Value to_value(const commands::UtcDateTime& v) { return Value(commands::format_rfc3339(v)); }
  static bool read_tree(TreeReader& t, const Value& v, commands::UtcDateTime& out) {
    if (!v.is_string()) return t.fail_invalid_type(v, expected());
    auto parsed = commands::parse_rfc3339(v.as_string());
    if (!parsed) return t.fail(parsed.error());
    out = *parsed;
    return true;
  }
  static bool read_text(TextReader& r, commands::UtcDateTime& out) {
    if (r.peek_nonws() != '"') return r.fail_invalid_type(expected());
    std::string text;
    if (!r.read_string(text)) return false;
    auto parsed = commands::parse_rfc3339(text);
    if (!parsed) return r.fail_consumed(ErrorCategory::Data, parsed.error());
    out = *parsed;
    return true;
  }
};

}  // namespace tavolyn::json
