/*
 * Builds one JSON object by appending to a single string, out_. Each value method first has key()
 * write the separator and the name, then appends its own value and returns the object, so that
 * calls chain in the order the members shall appear. The closing brace is never stored: str() adds
 * it to its copy, so members can still follow.
 */
#include "commands/audit/details.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "json/write.hpp"

namespace tavolyn::audit {

void Details::key(std::string_view name) {
  const bool spaced = style_ == Style::Spaced;
  // An empty buffer marks the first member, so the opening brace comes from here. In the spaced
  // style number("a", 1) then number("b", 2) leaves {"a": 1, "b": 2 in the buffer.
  out_ += out_.empty() ? "{\"" : (spaced ? ", \"" : ",\"");
  out_.append(name);
  out_ += spaced ? "\": " : "\":";
}

Details& Details::text(std::string_view name, std::string_view value) {
  key(name);
  json::write_string(out_, value);
  return *this;
}

Details& Details::number(std::string_view name, std::int64_t value) {
  key(name);
  out_ += std::to_string(value);
  return *this;
}

Details& Details::number_text(std::string_view name, std::string_view written) {
  key(name);
  out_.append(written);
  return *this;
}

Details& Details::real(std::string_view name, double value) {
  key(name);
  std::string text = fmt::format("{}", value);
  // A whole value such as 500.0 is formatted as "500" and needs the suffix to stay a real; 12.5
  // and 1e+20 are kept as written.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  out_ += text;
  return *this;
}

Details& Details::plain_real(std::string_view name, double value) {
  key(name);
  if (!std::isfinite(value)) {
    out_ += "null";
    return *this;
  }
  // Fixed notation of the largest double needs 309 digits before the point.
  char buf[400];
  auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  out_.append(buf, written.ptr);
  return *this;
}

Details& Details::flag(std::string_view name, bool value) {
  key(name);
  out_ += value ? "true" : "false";
  return *this;
}

Details& Details::null(std::string_view name) {
  key(name);
  out_ += "null";
  return *this;
}

Details& Details::texts(std::string_view name, const std::vector<std::string>& values) {
  key(name);
  out_ += "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out_ += style_ == Style::Spaced ? ", " : ",";
    json::write_string(out_, values[i]);
  }
  out_ += "]";
  return *this;
}

Details& Details::object(std::string_view name, const Details& inner) {
  key(name);
  // str() closes the inner object, and gives {} when it has no members.
  out_ += inner.str();
  return *this;
}

}  // namespace tavolyn::audit
