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

#include <span>
#include <string>

#include "commands/dispatch/command_table.hpp"
#include "common/result.hpp"

namespace tavolyn::commands {

// Fails when two different records or enumerations share a name.
Result<std::string> typescript_bindings(std::span<const CommandRow> rows);

}  // namespace tavolyn::commands
