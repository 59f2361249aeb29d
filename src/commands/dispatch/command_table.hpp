#pragma once
// The command table: the fixed list of the commands that the front end calls
// by name. Each row binds a name to its handler and says whether the handler
// runs synchronously (on the event loop, in order) or as a task on the
// runtime. Fixed when the program is built; read-only and shared by every
// thread without a lock.

#include <cstdint>
#include <span>
#include <string_view>

#include "commands/kit/context.hpp"
#include "commands/kit/invocation.hpp"
#include "json/type_info.hpp"

namespace tavolyn::commands {

class CommandRuntime;

enum class Mode : std::uint8_t {
  sync,  // runs inside the dispatcher's call, on the event loop
  task,  // runs as a detached task on the runtime; replies when it ends
};

// Takes the whole invocation over and replies to it exactly once.
using Handler = void (*)(CommandRuntime& runtime, Invocation&& invocation);

struct CommandRow {
  std::string_view name;
  std::uint8_t subsystem;      // the subsystem that owns the command's work
  Mode mode;
  bool decoded_by_dispatcher;  // one of the menu commands whose arguments the dispatcher reads itself
  bool built;                  // false: the arguments are read, then "not available yet"
  Handler handler;
  // The shapes of the arguments and of the result, for the front end's
  // generated types; none where the command has no declared shape (a result
  // not built yet, a handler of its own).
  json::TypeInfoFn args = nullptr;
  json::TypeInfoFn result = nullptr;
  // read: the body only reads (see Work); its handler gives it a context that says so.
  Work work = Work::write;
};

// Every row, sorted by name.
std::span<const CommandRow> command_table();

// The row whose name equals `name` byte for byte, or nullptr. Allocates
// nothing and hashes nothing: rows are grouped by name length, then searched
// by bytes.
const CommandRow* find_command(std::string_view name);

}  // namespace tavolyn::commands
