#include "commands/dispatch/typescript.hpp"

#include <map>
#include <set>
#include <vector>

namespace tavolyn::commands {
namespace {

using json::FieldInfo;
using json::TypeInfo;
using Kind = TypeInfo::Kind;

enum Use : unsigned { kTaken = 1, kReturned = 2 };

class Writer {
 public:
  Status collect(const TypeInfo* t, Use use) {
    switch (t->kind) {
      case Kind::Array:
      case Kind::Map:
      case Kind::Optional: return collect(t->element(), use);
      case Kind::Enum: return name(t);
      case Kind::Record: {
        if (!t->name.empty()) {
          TRY(name(t));
          unsigned& seen = uses_[t];
          if ((seen & use) != 0) return {};
          seen |= use;
        }
        for (const FieldInfo& f : t->fields) TRY(collect(f.type(), use));
        return {};
      }
      default: return {};
    }
  }

  std::string type(const TypeInfo* t) const {
    switch (t->kind) {
      case Kind::Null: return "null";
      case Kind::Never: return "never";
      case Kind::String: return "string";
      case Kind::Number: return "number";
      case Kind::Boolean: return "boolean";
      case Kind::Any: return "unknown";
      case Kind::Array: {
        std::string element = type(t->element());
        if (element.find(' ') != std::string::npos) element = "(" + element + ")";
        return element + "[]";
      }
      case Kind::Map: return "Record<string, " + type(t->element()) + ">";
      case Kind::Optional: return type(t->element()) + " | null";
      case Kind::Enum: return std::string(t->name);
      case Kind::Record: return t->name.empty() ? object(t, kTaken) : std::string(t->name);
    }
    return "unknown";
  }

  // `{ key: T; other?: U | null }` as `use` reads or writes it, on one line or
  // one key a line.
  std::string object(const TypeInfo* t, unsigned use, bool one_line = true) const {
    if (t->fields.empty()) return "Record<string, never>";
    bool taken = (use & kTaken) != 0;
    std::string out = one_line ? "{ " : "{\n";
    for (std::size_t i = 0; i < t->fields.size(); ++i) {
      const FieldInfo& f = t->fields[i];
      bool may_miss = f.skip_when_absent || (taken && (f.optional || f.has_default));
      const TypeInfo* value = f.type();
      // An absent value that writers leave out is a missing key, not null.
      if (f.skip_when_absent && value->kind == Kind::Optional && !taken) value = value->element();
      if (!one_line) out.append("  ");
      out.append(f.key).append(may_miss ? "?: " : ": ").append(type(value));
      out.append(one_line ? (i + 1 < t->fields.size() ? "; " : " ") : ";\n");
    }
    return out + "}";
  }

  std::string declarations() const {
    std::string out;
    for (const auto& [n, t] : names_) {
      if (t->kind == Kind::Enum) {
        out += "export type " + n + " =";
        for (std::size_t i = 0; i < t->variants.size(); ++i) {
          out += (i == 0 ? " '" : " | '") + std::string(t->variants[i]) + "'";
        }
        out += ";\n\n";
      } else {
        auto use = uses_.find(t);
        out += "export interface " + n + " " + object(t, use == uses_.end() ? kTaken : use->second, false) + "\n\n";
      }
    }
    return out;
  }

 private:
  Status name(const TypeInfo* t) {
    auto [it, added] = names_.emplace(std::string(t->name), t);
    if (!added && it->second != t) return err("Two declarations are named " + std::string(t->name));
    return {};
  }

  std::map<std::string, const TypeInfo*> names_;  // sorted: the file's order
  std::map<const TypeInfo*, unsigned> uses_;
};

// `PERMISSIONS` and `COMMAND_PERMISSIONS`.
Result<std::string> permission_declarations(std::span<const CommandRow> rows,
                                            std::span<const db::PermissionDef> catalogue) {
  std::set<std::string_view> codes;
  std::set<std::string> keys;
  std::string out = "export const PERMISSIONS = {\n";
  for (const db::PermissionDef& p : catalogue) {
    constexpr std::string_view kPrefix = "perm_";
    if (!p.id.starts_with(kPrefix)) return err("Catalogue id " + std::string(p.id) + " does not start with perm_");
    std::string key(p.id.substr(kPrefix.size()));
    for (char& c : key) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (!keys.insert(key).second) return err("Two catalogue ids are named " + key);
    codes.insert(p.code);
    out.append("  ").append(key).append(": '").append(p.code).append("',\n");
  }
  out +=
      "} as const;\n\n"
      "export type PermissionCode = (typeof PERMISSIONS)[keyof typeof PERMISSIONS];\n\n"
      "// What each command's row names: `code` is checked before the command runs\n"
      "// (null: a session at most), `inBody` the codes its body chooses among.\n"
      "export interface CommandPermission {\n"
      "  code: PermissionCode | null;\n"
      "  inBody: readonly PermissionCode[];\n"
      "}\n\n"
      "export const COMMAND_PERMISSIONS = {\n";
  auto quoted = [&](std::string_view code, std::string_view command) -> Result<std::string> {
    if (!codes.contains(code)) {
      return err("The row of " + std::string(command) + " names " + std::string(code) + ", which is not in the catalogue");
    }
    return "'" + std::string(code) + "'";
  };
  for (const CommandRow& row : rows) {
    const Permission& needs = row.permission;
    out.append("  ").append(row.name).append(": { code: ");
    if (needs.code.empty()) {
      out += "null";
    } else {
      out += TRY(quoted(needs.code, row.name));
    }
    out += ", inBody: [";
    for (std::size_t i = 0; i < needs.in_body.size(); ++i) {
      if (i > 0) out += ", ";
      out += TRY(quoted(needs.in_body[i], row.name));
    }
    out += "] },\n";
  }
  out += "} as const satisfies Record<CommandName, CommandPermission>;\n";
  return out;
}

}  // namespace

Result<std::string> typescript_bindings(std::span<const CommandRow> rows,
                                        std::span<const db::PermissionDef> catalogue) {
  Writer writer;
  for (const CommandRow& row : rows) {
    if (row.args != nullptr) TRY(writer.collect(row.args(), kTaken));
    if (row.result != nullptr) TRY(writer.collect(row.result(), kReturned));
  }
  std::string out =
      "// Generated from the back end's declarations by `make bindings`; do not edit.\n"
      "// Every command's arguments and result, and the records and enumerations they use.\n\n";
  out += writer.declarations();
  out += "export interface Commands {\n";
  for (const CommandRow& row : rows) {
    out.append("  ").append(row.name).append(": { args: ");
    // The arguments of a command not built yet are provisional (its records
    // are still declared above): any object passes until its family is built.
    out += row.args != nullptr && row.built ? writer.object(row.args(), kTaken) : "Record<string, unknown>";
    out += "; result: ";
    out += row.result != nullptr ? writer.type(row.result()) : "unknown";
    out += " };\n";
  }
  out +=
      "}\n\n"
      "export type CommandName = keyof Commands;\n"
      "export type ArgsOf<K extends CommandName> = Commands[K]['args'];\n"
      "export type ResultOf<K extends CommandName> = Commands[K]['result'];\n\n";
  out += TRY(permission_declarations(rows, catalogue));
  return out;
}

Result<std::string> typescript_bindings() {
  std::vector<db::PermissionDef> catalogue(db::permission_catalogue().begin(), db::permission_catalogue().end());
  catalogue.insert(catalogue.end(), db::added_permissions().begin(), db::added_permissions().end());
  return typescript_bindings(command_table(), catalogue);
}

}  // namespace tavolyn::commands
