#pragma once
// Handlers of the command table, made from a command's parameter struct and
// its body. A body is a free function of (context, arguments) returning a
// result; it knows nothing of windows, HTTP or sockets:
//
//   Result<Role> create_role(CommandContext& ctx, CreateRoleArgs args);
//   Status delete_variant(CommandContext& ctx, DeleteVariantArgs args);   // replies null
//
// Rows (commands/kit/command_row.hpp says how a row names its permission):
//   command<CreateRoleArgs, &create_role>("create_role", 2, Mode::sync, needs("roles:manage"))
//   not_built<CreateOrderArgs>("create_order", 9, Mode::task)
//   read_command<TokenArgs, &get_settings>("get_settings", 18, Mode::sync)
// A row that is not built reads its arguments like any other and then
// answers "Command <name> is not available yet". A read_command row declares
// that its body only reads (Work::read): its database steps are served by
// the read-only pool, beside the writes.

#include <exception>
#include <string>
#include <type_traits>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"

namespace tavolyn::commands {

std::string not_available_text(std::string_view name);
std::string state_missing_text(std::string_view name, std::string_view state);

namespace detail {

// Managed state first: no argument is read when it is missing.
inline bool has_state(HandlerRuntime& runtime, Invocation& invocation, State needs) {
  if (takes(needs, State::db) && !runtime.context().db) {
    invocation.reply.reject(state_missing_text(invocation.command, "db"));
    return false;
  }
  return true;
}

template <class R>
void reply_with(Invocation& invocation, R&& result) {
  using Value = typename std::decay_t<R>::value_type;
  if (!result.ok()) return invocation.reply.reject(result.error());
  if constexpr (std::is_same_v<Value, NoReply>) {
    auto dropped = std::move(invocation);
    (void)dropped;
  } else if constexpr (std::is_void_v<Value>) {
    invocation.reply.resolve_json("null");
  } else if constexpr (std::is_same_v<Value, json::Value>) {
    invocation.reply.resolve(result.value());
  } else {
    invocation.reply.resolve_with(result.value());
  }
}

template <class Args, auto Body, State Needs, Work W = Work::write>
void run_command(HandlerRuntime& runtime, Invocation&& invocation) {
  if (!has_state(runtime, invocation, Needs)) return;
  auto args = read_arguments<Args>(invocation.command, invocation.body);
  if (!args) return invocation.reply.reject(args.error());
  reply_with(invocation, Body(runtime.context(W), std::move(*args)));
}

template <class Args, State Needs>
void run_not_built(HandlerRuntime& runtime, Invocation&& invocation) {
  if (!has_state(runtime, invocation, Needs)) return;
  auto args = read_arguments<Args>(invocation.command, invocation.body);
  if (!args) return invocation.reply.reject(args.error());
  invocation.reply.reject(not_available_text(invocation.command));
}

}  // namespace detail

namespace detail {
template <class Args, auto Body>
using BodyValue = typename decltype(Body(std::declval<CommandContext&>(), std::declval<Args>()))::value_type;
}  // namespace detail

template <class Args, auto Body, State Needs = State::db>
constexpr CommandRow command(std::string_view name, std::uint8_t subsystem, Mode mode,
                             Permission permission = no_permission) {
  return CommandRow{name,
                    subsystem,
                    mode,
                    false,
                    true,
                    &detail::run_command<Args, Body, Needs>,
                    &params_info<Args>,
                    &json::type_info<detail::BodyValue<Args, Body>>,
                    permission,
                    detail::body_id<Body>()};
}

// A command whose body only reads: every step of it, the session check
// included, writes nothing, audits nothing and announces nothing.
template <class Args, auto Body, State Needs = State::db>
constexpr CommandRow read_command(std::string_view name, std::uint8_t subsystem, Mode mode,
                                  Permission permission = no_permission) {
  CommandRow row = command<Args, Body, Needs>(name, subsystem, mode, permission);
  row.handler = &detail::run_command<Args, Body, Needs, Work::read>;
  row.work = Work::read;
  return row;
}

template <class Args, State Needs = State::none>
constexpr CommandRow not_built(std::string_view name, std::uint8_t subsystem, Mode mode) {
  return CommandRow{name, subsystem, mode, false, false, &detail::run_not_built<Args, Needs>, &params_info<Args>};
}

// The menu commands whose arguments the dispatcher reads itself.
constexpr CommandRow decoded_by_dispatcher(CommandRow row) {
  row.decoded_by_dispatcher = true;
  return row;
}

}  // namespace tavolyn::commands
