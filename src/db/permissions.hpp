#pragma once
// The permission catalogue and the six system roles, as data. The database
// holds the same rows (seeded at every opening by the second migration pass);
// this is the program's own copy, for the seed and for screens and checks that
// need the codes, categories or default grants without a query.
//
// Everything here is immutable and safe to read from any thread.

#include <span>
#include <string_view>
#include <vector>

namespace tavolyn::db {

struct PermissionDef {
  std::string_view id;           // "perm_" + short name
  std::string_view code;         // area:action, unique
  std::string_view category;     // "SCREEN_ACCESS" or an upper-case "..._OPS" group
  std::string_view name;         // short label
  std::string_view description;
};

struct SystemRoleDef {
  std::string_view id;    // "role_" + name
  std::string_view name;  // the value of users.role
  std::string_view description;
};

// The 87 catalogue rows, in seed order. The seed inserts rows 1 to 86 as one
// list; the last row (reservation:manage) and a few others also come from
// single migration steps with the same texts.
std::span<const PermissionDef> permission_catalogue();

// Codes that commands check but the original catalogue lacked. They are
// inserted at every opening and granted to owner and manager only when first
// inserted, so an owner's later revocation stands.
std::span<const PermissionDef> added_permissions();

// The six system roles, in insertion order: owner, manager, cashier, waiter,
// kitchen, bar.
std::span<const SystemRoleDef> system_roles();

// The codes a system role holds on a new installation from the default
// grants (the added permissions are granted separately). Empty for an
// unknown role id.
std::vector<std::string_view> default_grant_codes(std::string_view role_id);

// The catalogue or added row with this code, or nullptr.
const PermissionDef* find_permission(std::string_view code);

}  // namespace tavolyn::db
