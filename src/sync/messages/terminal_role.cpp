/*
 * Reads a terminal role from a parsed JSON tree, given either as plain text or as a single-key
 * object, with one name lookup serving both shapes.
 */
#include "sync/messages/terminal_role.hpp"

#include <array>
#include <string_view>

#include "json/record.hpp"

namespace tavolyn::sync::detail {
namespace {

// Paired with kRoles by index, so both must keep the same order and length; the unknown-name
// message is built from this list too.
constexpr std::array<std::string_view, 3> kRoleTexts = {"primary", "backup", "client"};
constexpr std::array<db::TerminalRole, 3> kRoles = {db::TerminalRole::Primary, db::TerminalRole::Backup,
                                                    db::TerminalRole::Client};

bool role_named(json::TreeReader& t, std::string_view name, db::TerminalRole& out) {
  for (std::size_t i = 0; i < kRoleTexts.size(); ++i) {
    if (kRoleTexts[i] == name) {
      out = kRoles[i];
      return true;
    }
  }
  return t.fail(json::detail::unknown_variant_message(name, kRoleTexts.data(), kRoleTexts.size()));
}

}  // namespace

bool read_terminal_role(json::TreeReader& t, const json::Value& v, db::TerminalRole& out) {
  if (v.is_string()) return role_named(t, v.as_string(), out);
  if (!v.is_object()) return t.fail_invalid_type(v, "string or map");
  const auto& members = v.as_object();
  if (members.size() != 1) return t.fail("invalid value: map, expected map with a single key");
  const json::Value& inner = members[0].value;
  bool unit = inner.is_null() || (inner.is_object() && inner.as_object().empty());
  // The name is checked before its value, so {"x":5} fails on the name; {"backup":5} has already
  // set `out` when it fails.
  if (!role_named(t, members[0].key, out)) return false;
  if (!unit) return t.fail_invalid_type(inner, "unit variant");
  return true;
}

}  // namespace tavolyn::sync::detail
