#pragma once
// The front end's types of every command, written from the command table and
// the records' declarations: one TypeScript interface per record, one union
// per enumeration, and the `Commands` map from each command's name to its
// arguments and result. The front end commits the output as
// frontend/src/lib/bindings.ts; a test fails when it is stale.
//
// A record that commands take keeps its optional and defaulted keys optional
// (`key?: T | null`); a record that commands only return has every key its
// writers always write (`key: T | null`). A command not built yet takes any
// arguments (its argument records are still declared) and answers `unknown`.
//
// Then the permission catalogue as `PERMISSIONS` (each code under its
// catalogue id's short name: perm_order_void is ORDER_VOID) and
// `COMMAND_PERMISSIONS`, what each row names: the code checked before the
// command runs and the codes its body chooses among. The front end's
// permission checks read both, so a screen never offers what the back end
// would refuse under another name.

#include <span>
#include <string>

#include "commands/dispatch/command_table.hpp"
#include "common/result.hpp"
#include "db/permissions.hpp"

namespace tavolyn::commands {

// Fails when two different records or enumerations share a name, when a row
// names a code that `catalogue` lacks, or when two catalogue ids share a
// short name.
Result<std::string> typescript_bindings(std::span<const CommandRow> rows,
                                        std::span<const db::PermissionDef> catalogue);

// The product's: every row of the command table and every catalogue code
// (db::permission_catalogue, then db::added_permissions).
Result<std::string> typescript_bindings();

}  // namespace tavolyn::commands
