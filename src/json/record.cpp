/*
 * Builds the fixed failure texts for the record and enumeration readers, and holds the parts of
 * tree reading that need no template. The message functions only return text; recording it as a
 * failure is left to the caller. The enumeration reader records its own failures in the TreeReader
 * and hands back a position in the caller's table of texts.
 */
#include "json/record.hpp"

namespace tavolyn::json::detail {

// Sets only the member of `out` that matches its kind. For a value that is no number it returns
// false, leaves `out` untouched and records no failure.
bool tree_number(const Value& v, Number& out) {
  switch (v.kind()) {
    case Value::Kind::UInt:
      out.kind = Number::Kind::UInt;
      out.u = v.as_uint();
      return true;
    case Value::Kind::Int:
      out.kind = Number::Kind::Int;
      out.i = v.as_int();
      return true;
    case Value::Kind::Float:
      out.kind = Number::Kind::Float;
      out.f = v.as_float();
      return true;
    default: return false;
  }
}

std::string invalid_value_message(const std::string& what, std::string_view expected) {
  return "invalid value: " + what + ", expected " + std::string(expected);
}

std::string invalid_type_message(const std::string& what, std::string_view expected) {
  return "invalid type: " + what + ", expected " + std::string(expected);
}

std::string missing_field_message(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string duplicate_field_message(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

// `position` is the first field left without an element or a default, so it can exceed the array's
// length: one element, a default at 1 and none at 2 gives "invalid length 2".
std::string record_length_message(std::size_t position, std::string_view name, std::size_t fields) {
  return "invalid length " + std::to_string(position) + ", expected struct " + std::string(name) + " with " +
         std::to_string(fields) + (fields == 1 ? " element" : " elements");
}

std::string too_long_message(std::size_t length, std::size_t fields, TreePolicy policy) {
  std::string msg = "invalid length " + std::to_string(length) + ", expected ";
  if (policy == TreePolicy::CommandArguments) return msg + "fewer elements in array";
  return msg + std::to_string(fields) + (fields == 1 ? " element in sequence" : " elements in sequence");
}

// `texts` is not read when `count` is 0.
std::string unknown_variant_message(std::string_view found, const std::string_view* texts, std::size_t count) {
  std::string msg = "unknown variant `" + std::string(found) + "`, ";
  if (count == 0) return msg + "there are no variants";
  msg += "expected ";
  if (count == 1) return msg + "`" + std::string(texts[0]) + "`";
  if (count == 2) return msg + "`" + std::string(texts[0]) + "` or `" + std::string(texts[1]) + "`";
  msg += "one of ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) msg += ", ";
    msg += "`" + std::string(texts[i]) + "`";
  }
  return msg;
}

int read_enum_tree(TreeReader& t, const Value& v, const std::string_view* texts, std::size_t count) {
  const std::string* name = nullptr;
  const Value* inner = nullptr;
  if (v.is_string()) {
    name = &v.as_string();
  } else if (v.is_object()) {
    // Duplicate keys stay separate members, so {"a":null,"a":null} fails here too.
    if (v.as_object().size() != 1) {
      t.fail("invalid value: map, expected map with a single key");
      return -1;
    }
    name = &v.as_object()[0].key;
    inner = &v.as_object()[0].value;
  } else {
    t.fail_invalid_type(v, "string or map");
    return -1;
  }
  int found = -1;
  for (std::size_t i = 0; i < count; ++i) {
    if (texts[i] == *name) {
      found = static_cast<int>(i);
      break;
    }
  }
  if (found < 0) {
    t.fail(unknown_variant_message(*name, texts, count));
    return -1;
  }
  // Checked after the name, so {"x":5} with an unknown x reports the variant, not the 5.
  if (inner != nullptr && !inner->is_null()) {
    t.fail_invalid_type(*inner, "unit");
    return -1;
  }
  return found;
}

}  // namespace tavolyn::json::detail
