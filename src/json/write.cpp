/*
 * Turns trees and single values into JSON text appended to the caller's string. write_value walks
 * the tree recursively and hands each leaf to the writer for its kind, with member keys taking the
 * same escaping path as string values. Strings are scanned with a byte class table built at
 * compile time, and doubles are laid out again from the digits that std::to_chars yields.
 */
#include "json/write.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/utf8.hpp"

namespace tavolyn::json {

namespace {

// 0: copied as is; 1: needs an escape; 2: first byte of a multi-byte sequence
// (validated); 3: never valid in UTF-8.
constexpr std::array<std::uint8_t, 256> make_write_classes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 1;
  t['"'] = 1;
  t['\\'] = 1;
  for (int c = 0x80; c < 0x100; ++c) t[c] = 3;
  // Overwrites part of the range just set, so this loop must come second; 0x80 to 0xC1 and 0xF5 to
  // 0xFF stay 3.
  for (int c = 0xC2; c <= 0xF4; ++c) t[c] = 2;
  return t;
}
constexpr auto kWriteClass = make_write_classes();

}  // namespace

void write_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // Bytes that need no change are only stepped over, then copied in one append when an escape, a
  // bad byte or the end is reached.
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(s[i]);
    std::uint8_t cls = kWriteClass[c];
    if (cls == 0) {
      ++i;
      continue;
    }
    if (cls == 2) {
      std::size_t len =
          detail::utf8_length(reinterpret_cast<const unsigned char*>(s.data()) + i, n - i);
      // On 0 control falls through to the replacement below, which consumes one byte only. The
      // bytes E2 82 followed by "A" therefore give two U+FFFD and then the "A", which is not
      // swallowed.
      if (len != 0) {
        i += len;
        continue;
      }
    }
    // The pending run has to go out before the escape or replacement, or the text would change
    // order.
    out.append(s.data() + run, i - run);
    if (cls == 1) {
      switch (c) {
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '\b': out.append("\\b", 2); break;
        case '\t': out.append("\\t", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\f': out.append("\\f", 2); break;
        case '\r': out.append("\\r", 2); break;
        default: {
          char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
          out.append(esc, 6);
        }
      }
    } else {
      out.append("\xEF\xBF\xBD", 3);  // U+FFFD for a byte that is not UTF-8
    }
    ++i;
    // The next run starts after the byte just replaced, so its raw form is never copied.
    run = i;
  }
  out.append(s.data() + run, n - run);
  out.push_back('"');
}

void write_int(std::string& out, std::int64_t v) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

void write_uint(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

void write_double(std::string& out, double d) {
  // Must come first: to_chars would spell these as inf or nan, which JSON does not have.
  if (!std::isfinite(d)) {
    write_null(out);
    return;
  }
  if (d == 0) {
    // -0.0 compares equal to 0, so only the sign bit tells them apart.
    if (std::signbit(d)) out.append("-0.0", 4);
    else out.append("0.0", 3);
    return;
  }
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e(+|-)xx
  char sci[40];
  // Without a precision, to_chars gives the fewest digits that round-trip: at most 17, or 24
  // characters with sign, point and exponent, which fits the buffers here.
  auto r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  const char* p = sci;
  const char* end = r.ptr;
  char buf[48];
  char* o = buf;
  if (*p == '-') {
    *o++ = '-';
    ++p;
  }
  char digits[24];
  int nd = 0;
  while (p < end && *p != 'e') {
    // Dropping the point leaves bare digits, with the point implied after the first: 12.5 arrives
    // as 1.25e+01 and becomes digits 125, nd 3, e 1.
    if (*p != '.') digits[nd++] = *p;
    ++p;
  }
  ++p;  // 'e'
  bool neg_exp = *p == '-';
  ++p;
  int e = 0;
  while (p < end) e = e * 10 + (*p++ - '0');
  if (neg_exp) e = -e;

  if (e >= -5 && e <= 15) {
    if (e >= 0) {
      int int_digits = e + 1;
      // Places beyond the known digits are filled with zeros: 1200 has digits 12 and e 3, giving
      // 1200 and then .0, while 12.5 gives 12, the point and 5.
      for (int k = 0; k < int_digits; ++k) *o++ = k < nd ? digits[k] : '0';
      *o++ = '.';
      if (nd > int_digits) {
        for (int k = int_digits; k < nd; ++k) *o++ = digits[k];
      } else {
        *o++ = '0';
      }
    } else {
      *o++ = '0';
      *o++ = '.';
      // 0.00015 has digits 15 and e -4, so three zeros follow the point before the digits.
      for (int k = 0; k < -e - 1; ++k) *o++ = '0';
      for (int k = 0; k < nd; ++k) *o++ = digits[k];
    }
  } else {
    *o++ = digits[0];
    if (nd > 1) {
      *o++ = '.';
      for (int k = 1; k < nd; ++k) *o++ = digits[k];
    }
    *o++ = 'e';
    *o++ = neg_exp ? '-' : '+';
    // Printing the exponent again from the integer drops the padding zero of to_chars: 1.5e-07
    // becomes 1.5e-7.
    auto er = std::to_chars(o, buf + sizeof buf, neg_exp ? -e : e);
    o = er.ptr;
  }
  out.append(buf, static_cast<std::size_t>(o - buf));
}

std::string format_double(double d) {
  std::string s;
  write_double(s, d);
  return s;
}

void write_value(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: write_null(out); return;
    case Value::Kind::Bool: write_bool(out, v.as_bool()); return;
    case Value::Kind::Int: write_int(out, v.as_int()); return;
    case Value::Kind::UInt: write_uint(out, v.as_uint()); return;
    case Value::Kind::Float: write_double(out, v.as_float()); return;
    case Value::Kind::String: write_string(out, v.as_string()); return;
    case Value::Kind::Array: {
      out.push_back('[');
      bool first = true;
      for (const auto& e : v.as_array()) {
        if (!first) out.push_back(',');
        first = false;
        write_value(out, e);
      }
      out.push_back(']');
      return;
    }
    case Value::Kind::Object: {
      out.push_back('{');
      bool first = true;
      for (const auto& m : v.as_object()) {
        if (!first) out.push_back(',');
        first = false;
        // Duplicate keys are not filtered here; each stored member is written, so call
        // merge_keys() first where keys must be unique.
        write_string(out, m.key);
        out.push_back(':');
        write_value(out, m.value);
      }
      out.push_back('}');
      return;
    }
  }
}

std::string to_string(const Value& v) {
  std::string s;
  write_value(s, v);
  return s;
}

}  // namespace tavolyn::json
