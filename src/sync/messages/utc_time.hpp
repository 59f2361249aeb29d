#pragma once
// An instant in UTC as sync messages carry it, to the nanosecond.
//
// Written form (`format_utc_time`): "YYYY-MM-DDTHH:MM:SS", then the fraction
// of the second with the fewest of 3, 6 or 9 digits that keep every non-zero
// digit (none when it is zero), then "Z". The offline queue's stamps and a
// few text fields use the same form with "+00:00" in place of "Z"
// (`format_utc_time_offset`), so that two such stamps compare as text in
// the order of their instants.
//
// Read form (`parse_utc_time`), relaxed: the date, "T", "t" or a blank, the
// time with an optional fraction (digits after the ninth are ignored), then a
// required offset: "Z" or "z", or a sign and hours and minutes with or
// without a colon ("+05:30", "-0800"), less than a day; blanks may follow.
// The strict reading (command arguments) takes the offset only with its
// colon and nothing after it. Failures: "premature end of input", "input
// contains invalid characters", "input is out of range", "trailing input".
//
// Thread safety: plain values and pure functions.

#include <chrono>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/codec.hpp"
#include "json/type_info.hpp"

namespace tavolyn::sync {

struct UtcTime {
  std::chrono::sys_time<std::chrono::nanoseconds> instant{};

  static UtcTime now() {
    return UtcTime{std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now())};
  }
  static UtcTime from(std::chrono::system_clock::time_point t) {
    return UtcTime{std::chrono::time_point_cast<std::chrono::nanoseconds>(t)};
  }
  friend bool operator==(const UtcTime&, const UtcTime&) = default;
  friend auto operator<=>(const UtcTime&, const UtcTime&) = default;
};

std::string format_utc_time(UtcTime t);         // ...Z
std::string format_utc_time_offset(UtcTime t);  // ...+00:00
enum class UtcReading { Relaxed, Strict };
Result<UtcTime> parse_utc_time(std::string_view text, UtcReading reading = UtcReading::Relaxed);

}  // namespace tavolyn::sync

namespace tavolyn::json {

template <>
struct Describe<sync::UtcTime> {
  static TypeInfo make() { return {.kind = TypeInfo::Kind::String}; }
};

template <>
struct Codec<sync::UtcTime> {
  static std::string expected() { return "an RFC 3339 formatted date and time string"; }
  static void write(std::string& out, const sync::UtcTime& v) { write_string(out, sync::format_utc_time(v)); }
  static Value to_value(const sync::UtcTime& v) { return Value(sync::format_utc_time(v)); }
  static bool read_tree(TreeReader& t, const Value& v, sync::UtcTime& out) {
    if (!v.is_string()) return t.fail_invalid_type(v, expected());
    auto parsed = sync::parse_utc_time(v.as_string());
    if (!parsed) return t.fail(std::move(parsed).error());
    out = *parsed;
    return true;
  }
  static bool read_text(TextReader& r, sync::UtcTime& out) {
    if (r.peek_nonws() != '"') return r.fail_invalid_type(expected());
    std::string text;
    if (!r.read_string(text)) return false;
    auto parsed = sync::parse_utc_time(text);
    if (!parsed) return r.fail_consumed(ErrorCategory::Data, std::move(parsed).error());
    out = *parsed;
    return true;
  }
};

}  // namespace tavolyn::json
