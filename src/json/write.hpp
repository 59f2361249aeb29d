#pragma once
// The compact JSON writer: no white space anywhere, texts escaped with the
// short escapes and \u00xx for the other control characters, everything else
// (solidus, U+007F, non-ASCII) unchanged.
//
// Numbers: the shortest decimal that reads back as the same double, plain
// between 1e-5 and 1e16 (with ".0" after a whole value: 12.0, 0.00001,
// 1000000000000000.0), scientific outside it with a signed exponent (1e+16,
// 1.5e-7); zero is 0.0 or -0.0; NaN and the infinities are written null.
//
// All functions append to `out` and cannot fail. A text that is not valid
// UTF-8 has each bad byte written as U+FFFD, so that the output is always
// JSON that our own reader accepts.

#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace tavolyn::json {

void write_string(std::string& out, std::string_view s);
void write_double(std::string& out, double d);
void write_int(std::string& out, std::int64_t i);
void write_uint(std::string& out, std::uint64_t u);
inline void write_bool(std::string& out, bool b) { out.append(b ? "true" : "false", b ? 4 : 5); }
inline void write_null(std::string& out) { out.append("null", 4); }

// Writes a tree in its stored member order.
void write_value(std::string& out, const Value& v);
std::string to_string(const Value& v);

// The number form above as its own text ("12.0", "1e+16", "null").
std::string format_double(double d);

}  // namespace tavolyn::json
