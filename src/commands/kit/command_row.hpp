#pragma once
// One row of the command table: the fixed list of the commands that the front
// end calls by name. A row binds a name to its handler, says whether the
// handler runs synchronously (on the event loop, in order) or as a task on the
// runtime, and names the permission the command needs. Each family declares
// its own rows beside its bodies (commands/<family>/rows.hpp); the dispatcher
// gathers them. Rows are fixed when the program is built; read-only and shared
// by every thread without a lock.
//
// The permission is written once, in the row. A body reads it from its row at
// compile time, so the code its locking helper checks is always the one the
// row names (and the one the front end is told):
//
//   // rows.hpp
//   command<CreateRoleArgs, &create_role_command>("create_role", 2, Mode::sync, needs("roles:manage")),
//   // commands.cpp
//   return with_permission(ctx, args.token, row_code<&create_role_command>(kRows), create_role, args.input);
//
// A body that decides at run time which code applies (a settings section, a
// payment method) names its codes in the row with checked_in_body and reads
// each with in_body_code; a code its row does not name fails to build.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "commands/kit/context.hpp"
#include "commands/kit/invocation.hpp"
#include "json/type_info.hpp"

namespace tavolyn::commands {

enum class Mode : std::uint8_t {
  sync,  // runs inside the dispatcher's call, on the event loop
  task,  // runs as a detached task on the runtime; replies when it ends
};

// What a handler sees of the runtime that calls it: the context its body
// receives. The dispatcher's CommandRuntime is one.
class HandlerRuntime {
 public:
  explicit HandlerRuntime(CommandContext context) : context_(std::move(context)), read_context_(context_) {
    context_.work = Work::write;
    read_context_.work = Work::read;
  }
  CommandContext& context() { return context_; }
  // The context for a body of the given kind: the same state, its `work` set.
  CommandContext& context(Work work) { return work == Work::read ? read_context_ : context_; }

 private:
  CommandContext context_;
  CommandContext read_context_;  // context_ with Work::read
};

// Takes the whole invocation over and replies to it exactly once.
using Handler = void (*)(HandlerRuntime& runtime, Invocation&& invocation);

// The permission a command needs, as its row names it.
struct Permission {
  // The code a session must hold; the locking helper checks it before the
  // operation runs. Empty: the row names none (the body may still want a
  // session).
  std::string_view code = {};
  // The codes the body checks itself, choosing by what it is asked.
  std::span<const std::string_view> in_body = {};

  // The same permission, with codes the body also checks at run time.
  constexpr Permission and_in_body(std::span<const std::string_view> codes) const { return {code, codes}; }
};

inline constexpr Permission no_permission{};
constexpr Permission needs(std::string_view code) { return {code, {}}; }
// For a body that decides at run time which of `codes` applies.
constexpr Permission checked_in_body(std::span<const std::string_view> codes) { return {{}, codes}; }

namespace detail {
// One name per body, so that a row can say which body it runs and a body can
// find its row at compile time. A name and not an address: the sanitizer
// build cannot compare two objects' addresses at compile time.
template <auto Body>
consteval std::string_view body_id() {
  return __PRETTY_FUNCTION__;
}
}  // namespace detail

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
  Permission permission = {};
  std::string_view body = {};  // detail::body_id of the row's body; empty for a row not built
  // read: the body only reads (see Work); its handler gives it a context that says so.
  Work work = Work::write;
};

namespace detail {

// By index, not by pointer: the sanitizer build cannot compare pointers at
// compile time either.
template <auto Body, class Rows>
consteval const CommandRow& row_of(const Rows& rows) {
  std::size_t found = rows.size();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].body != body_id<Body>()) continue;
    if (found != rows.size()) throw "two rows run this body";
    found = i;
  }
  if (found == rows.size()) throw "no row runs this body";
  return rows[found];
}

}  // namespace detail

// A permission code as a body may check it. Only row_code and in_body_code
// make one, and the helpers that check a code (commands/kit/run.hpp) take
// nothing else, so a body cannot check a code that its row does not name.
class RowCode {
 public:
  constexpr std::string_view text() const { return text_; }
  constexpr operator std::string_view() const { return text_; }

 private:
  constexpr explicit RowCode(std::string_view text) : text_(text) {}

  template <auto Body, class Rows>
  friend consteval RowCode row_code(const Rows& rows);
  template <auto Body, class Rows>
  friend consteval RowCode in_body_code(const Rows& rows, std::string_view code);

  std::string_view text_;
};

// The code that the row of `Body` names; fails to build when no row of
// `rows` runs `Body` or its row names no code.
template <auto Body, class Rows>
consteval RowCode row_code(const Rows& rows) {
  const CommandRow& row = detail::row_of<Body>(rows);
  if (row.permission.code.empty()) throw "the row of this body names no permission";
  return RowCode(row.permission.code);
}

// `code`, which the body of `Body` checks at run time; fails to build unless
// the row of `Body` names it with checked_in_body (or and_in_body).
template <auto Body, class Rows>
consteval RowCode in_body_code(const Rows& rows, std::string_view code) {
  const CommandRow& row = detail::row_of<Body>(rows);
  for (std::size_t i = 0; i < row.permission.in_body.size(); ++i) {
    if (row.permission.in_body[i] == code) return RowCode(row.permission.in_body[i]);
  }
  throw "the row of this body does not name this code";
}

}  // namespace tavolyn::commands
