#pragma once
// A terminal's role inside sync messages and the status record.
//
// Written as the text "primary", "backup" or "client". Read from that text
// (exact case) or from an object with exactly one key, the role's text, whose
// value is null or an empty object ({"backup":null}, {"client":{}}). Any
// other text is refused with "unknown variant `x`, expected one of
// `primary`, `backup`, `client`"; every other shape is refused as well.
//
// This codec is the JSON form of db::TerminalRole wherever this header is
// seen; the stored role column is read by db::parse_terminal_role instead.

#include <string>

#include "db/terminal.hpp"
#include "json/codec.hpp"
#include "json/type_info.hpp"

namespace tavolyn::sync::detail {
// The role read from a tree, or false with the failure recorded.
bool read_terminal_role(json::TreeReader& t, const json::Value& v, db::TerminalRole& out);
}  // namespace tavolyn::sync::detail

namespace tavolyn::json {

// The front end's type: one of the three texts.
template <>
struct Describe<db::TerminalRole> {
  static TypeInfo make() {
    static constexpr std::string_view kTexts[] = {"primary", "backup", "client"};
    return {.kind = TypeInfo::Kind::Enum, .name = "TerminalRole", .variants = kTexts};
  }
};

template <>
struct Codec<db::TerminalRole> {
  static std::string expected() { return "string or map"; }
  static void write(std::string& out, db::TerminalRole v) { write_string(out, db::terminal_role_text(v)); }
  static Value to_value(db::TerminalRole v) { return Value(db::terminal_role_text(v)); }
  static bool read_tree(TreeReader& t, const Value& v, db::TerminalRole& out) {
    return sync::detail::read_terminal_role(t, v, out);
  }
  static bool read_text(TextReader& r, db::TerminalRole& out) {
    Value v;
    if (!r.parse_value(v)) return false;
    TreeReader t(TreePolicy::SyncPayload);
    if (!read_tree(t, v, out)) return r.fail_consumed(ErrorCategory::Data, std::move(t.error()));
    return true;
  }
};

}  // namespace tavolyn::json
