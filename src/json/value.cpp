/*
 * Lookup, equality, key ordering and message wording for the JSON tree. Sorting and merging share
 * one recursive pass that rewrites the tree in place, so pointers obtained earlier from find() may
 * then point at another member or none. The wording of a float goes through the JSON writer's
 * format_double, so messages and output show the same digits.
 */
#include "json/value.hpp"

#include <algorithm>
#include <cstdio>

#include "json/write.hpp"

namespace tavolyn::json {

double Value::to_double() const {
  switch (kind()) {
    case Kind::Int: return static_cast<double>(as_int());
    case Kind::UInt: return static_cast<double>(as_uint());
    case Kind::Float: return as_float();
    // A value that is not a number also gives 0; check is_number() first where that differs from a
    // real zero.
    default: return 0;
  }
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  // Linear scan, first match wins: with "a" given as 1 then 2 this finds 1, but after merge_keys()
  // it finds 2.
  for (const auto& m : as_object()) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value&>(*this).find(key));
}

bool operator==(const Value& a, const Value& b) {
  if (a.is_integer() && b.is_integer()) {
    if (a.kind() == b.kind()) return a.v_ == b.v_;
    std::int64_t s = a.kind() == Value::Kind::Int ? a.as_int() : b.as_int();
    std::uint64_t u = a.kind() == Value::Kind::UInt ? a.as_uint() : b.as_uint();
    // The sign is tested before the cast, since -1 would otherwise turn into 18446744073709551615
    // and equal that unsigned value.
    return s >= 0 && static_cast<std::uint64_t>(s) == u;
  }
  // The variant compares its alternative first, so integer 5 and float 5.0 differ. Elements and
  // member values come back through this operator.
  return a.v_ == b.v_;
}

namespace {
void sort_members(Value& v, bool merge) {
  if (v.is_array()) {
    for (auto& e : v.as_array()) sort_members(e, merge);
    return;
  }
  if (!v.is_object()) return;
  auto& obj = v.as_object();
  for (auto& m : obj) sort_members(m.value, merge);
  // Must be stable: the merge below takes the last of equal keys to be the last one given.
  std::stable_sort(obj.begin(), obj.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
  if (!merge) return;
  // Keep the last of each run of equal keys.
  std::size_t out = 0;
  for (std::size_t i = 0; i < obj.size(); ++i) {
    // For a:1, a:2, b:3 the first is skipped, a:2 moves to slot 0 and b:3 to slot 1, leaving two
    // members.
    if (i + 1 < obj.size() && obj[i + 1].key == obj[i].key) continue;
    if (out != i) obj[out] = std::move(obj[i]);
    ++out;
  }
  obj.resize(out);
}
}  // namespace

void sort_keys(Value& v) { sort_members(v, false); }
void merge_keys(Value& v) { sort_members(v, true); }

std::string describe_string(std::string_view s) {
  std::string out = "string \"";
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        // The unsigned copy matters here: as a signed char, bytes from 0x80 up would be negative
        // and count as control characters.
        if (c < 0x20 || c == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string describe_float(double d) { return "floating point `" + format_double(d) + "`"; }

std::string describe(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::Int: return "integer `" + std::to_string(v.as_int()) + "`";
    case Value::Kind::UInt: return "integer `" + std::to_string(v.as_uint()) + "`";
    case Value::Kind::Float: return describe_float(v.as_float());
    case Value::Kind::String: return describe_string(v.as_string());
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
  }
  return "null";
}

}  // namespace tavolyn::json
