#pragma once
// How a command body reaches the database: one call of a helper below, which
// locks the one connection (on its own thread: db::Database::run), checks the
// session (and permission), runs the operation, releases the lock, and only
// then hands on what the operation announced (events, changes for the other
// terminals). A body that its command table row declares a read (Work::read
// in its context) runs its steps on a read-only connection of the pool
// instead (db::Database::read), on its own thread, without the lock.
//
//   Result<User> create_user_command(CommandContext& ctx, CreateUserArgs args) {
//     return with_permission(ctx, args.token, row_code<&create_user_command>(kRows), create_user, args.input);
//   }
//
// calls create_user(conn, services, actor, args.input) under the lock.
// Operations therefore take the locked connection and, when someone must be
// signed in, the Actor; never the Database and never a token. The Services an
// operation receives hold its announcements until the lock is released, so
// nothing an operation sends can wait on, or run under, the database lock.
//
//   with_connection(ctx, op, a...)                  op(conn, services, a...)         nobody signed in
//   with_session(ctx, token, op, a...)              op(conn, services, actor, a...)  any live session
//   with_permission(ctx, token, code, op, a...)     op(conn, services, actor, a...)  a session holding `code`
//
// `code` is a RowCode: the one the body's row names (commands/kit/command_row.hpp),
// never a code written in the body.
//
// Slow work (bcrypt, file copies, printing, outgoing HTTP) never runs under
// the lock: run_staged splits a command into a locked first step, a slow
// step with no lock held, and a locked last step (the session is checked
// again there, since it may have ended meanwhile).
//
// A write's caller may have reads waiting for it (commands/dispatch): run_staged
// lets them go once its first locked step is done, so that a print to a
// printer that does not answer holds nobody's screen for its timeout.
//
// Errors: "poisoned lock: another task failed inside" when the lock is
// poisoned, the session check's refusals (commands/kit/access.hpp), then the
// operation's own.

#include <concepts>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "commands/kit/access.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/outbox.hpp"
#include "common/result.hpp"

namespace tavolyn::commands {

// Who may run an operation.
struct Anyone {};
struct SignedIn {
  std::string_view token;
};
struct Permitted {
  std::string_view token;
  RowCode code;
};

template <class Who>
concept Access = std::same_as<Who, Anyone> || std::same_as<Who, SignedIn> || std::same_as<Who, Permitted>;

// Set by the dispatcher on the thread that runs a write's body: called once,
// when the body's database work is done before its slow work begins.
namespace detail {
inline thread_local std::function<void()>* database_work_done = nullptr;
}  // namespace detail

inline void database_work_done() {
  if (std::function<void()>* done = std::exchange(detail::database_work_done, nullptr)) (*done)();
}

namespace detail {

// What `f` returns when called as `Who`'s operation with `Extra` after the actor.
template <class Who, class F, class... Extra>
struct op_result {
  using type = std::invoke_result_t<F&, db::Connection&, const Services&, const Actor&, Extra...>;
};
template <class F, class... Extra>
struct op_result<Anyone, F, Extra...> {
  using type = std::invoke_result_t<F&, db::Connection&, const Services&, Extra...>;
};
template <class Who, class F, class... Extra>
using op_result_t = typename op_result<Who, F, Extra...>::type;

inline Result<Actor> check(db::Connection& conn, const Services& services, const SignedIn& who) {
  return authorize(conn, services.now_text(), who.token, {});
}
inline Result<Actor> check(db::Connection& conn, const Services& services, const Permitted& who) {
  return authorize(conn, services.now_text(), who.token, {who.code.text()});
}

// Calls `f` on the locked connection as `who`; what it announces waits in
// `held` until the caller has released the lock.
template <Access Who, class F>
auto locked_call(CommandContext& ctx, DeferredOutbox& held, const Who& who, F&& f) {
  Services services = ctx.services;
  services.outbox = &held;
  using R = op_result_t<Who, F>;
  auto step = [&](db::Connection& conn) -> R {
    if constexpr (std::same_as<Who, Anyone>) {
      return R(f(conn, std::as_const(services)));
    } else {
      auto actor = check(conn, services, who);
      if (!actor) return R(err(std::move(actor).error()));
      return R(f(conn, std::as_const(services), std::as_const(*actor)));
    }
  };
  if (ctx.work == Work::read) return ctx.db->read(step);
  return ctx.db->run([&](db::LockedConnection& locked) -> R { return step(*locked); });
}

// The result as a Result<T> whose error is text.
template <class R>
using Outcome = Result<typename std::decay_t<R>::value_type, std::string>;

}  // namespace detail

// Runs `op` under the lock as `who`, then delivers its announcements.
template <Access Who, class Op, class... A>
auto run_locked(CommandContext& ctx, const Who& who, Op&& op, A&&... a) {
  DeferredOutbox held;
  auto result = [&] {
    if constexpr (std::same_as<Who, Anyone>) {
      return detail::locked_call(ctx, held, who, [&](db::Connection& conn, const Services& s) {
        return op(conn, s, std::forward<A>(a)...);
      });
    } else {
      return detail::locked_call(ctx, held, who, [&](db::Connection& conn, const Services& s, const Actor& actor) {
        return op(conn, s, actor, std::forward<A>(a)...);
      });
    }
  }();
  held.deliver_to(*ctx.services.outbox);
  return detail::Outcome<decltype(result)>(std::move(result));
}

template <class Op, class... A>
auto with_connection(CommandContext& ctx, Op&& op, A&&... a) {
  return run_locked(ctx, Anyone{}, std::forward<Op>(op), std::forward<A>(a)...);
}

template <class Op, class... A>
auto with_session(CommandContext& ctx, std::string_view token, Op&& op, A&&... a) {
  return run_locked(ctx, SignedIn{token}, std::forward<Op>(op), std::forward<A>(a)...);
}

template <class Op, class... A>
auto with_permission(CommandContext& ctx, std::string_view token, RowCode code, Op&& op, A&&... a) {
  return run_locked(ctx, Permitted{token, code}, std::forward<Op>(op), std::forward<A>(a)...);
}

// The session check alone, for a body whose own work lies outside the
// database (the sync manager's state, a service's counters, the network).
// The check only reads, so it runs on a read connection of the pool: a
// status read answers at once whoever holds the write lock (a long write of
// this program, another program's transaction on the file), when through
// the shared connection it waited behind them for seconds. The refusals of
// with_session and with_permission.
inline Result<Actor> session_check(CommandContext& ctx, std::string_view token) {
  return ctx.db->read([&](db::Connection& conn) { return detail::check(conn, ctx.services, SignedIn{token}); });
}
inline Result<Actor> permission_check(CommandContext& ctx, std::string_view token, RowCode code) {
  return ctx.db->read([&](db::Connection& conn) { return detail::check(conn, ctx.services, Permitted{token, code}); });
}

// A command in three steps:
//   prepare(conn, services[, actor]) -> Result<P>     under the lock
//   slow(P&)                                           no lock held; fills P
//   finish(conn, services[, actor], P&&) -> Result<T>  under the lock again
// Announcements of both locked steps are delivered after the last one.
template <Access Who, class Prepare, class Slow, class Finish>
auto run_staged(CommandContext& ctx, const Who& who, Prepare&& prepare, Slow&& slow, Finish&& finish) {
  DeferredOutbox held;
  auto first = detail::locked_call(ctx, held, who, prepare);
  using P = typename std::decay_t<decltype(first)>::value_type;
  using R = detail::op_result_t<Who, Finish, P&&>;
  auto result = [&]() -> detail::Outcome<R> {
    if (!first) return err(std::move(first).error());
    P prepared = std::move(first).value();
    database_work_done();
    slow(prepared);
    if constexpr (std::same_as<Who, Anyone>) {
      return detail::locked_call(ctx, held, who, [&](db::Connection& conn, const Services& s) {
        return finish(conn, s, std::move(prepared));
      });
    } else {
      return detail::locked_call(ctx, held, who, [&](db::Connection& conn, const Services& s, const Actor& actor) {
        return finish(conn, s, actor, std::move(prepared));
      });
    }
  }();
  held.deliver_to(*ctx.services.outbox);
  return result;
}

}  // namespace tavolyn::commands
