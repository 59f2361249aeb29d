#pragma once
// The command dispatcher and the runtime it hands commands to.
//
// Threads: command bodies run on the runtime's own small pool of threads,
// never on the threads that serve sockets and timers (the program's
// io_context), so that a body waiting on the database lock or on bcrypt
// delays no other client's answer. Calls arrive through deliver() on a
// lane: the calls of one caller (a window, a browser connection) run one
// after another in the order of delivery, as a window's event loop runs
// them; the calls of different callers run side by side. Task commands leave
// their lane at once and run on the pool, side by side.
//
// One exception: a caller that sends its next call only after this one's
// reply (Calls::one_at_a_time, a browser connection) cannot have a call of
// its own before this one, so a synchronous read it sends is served at once
// on the delivering thread, without a lane: the lane's hop there and the
// reply's hop back cost two sleeps and two wake-ups per call, most of a
// small read's time under load. Reads take no database lock (the read-only
// pool has a connection for every thread that reads at once) and are
// short, so the thread is held for no longer than the answer's own work.

#include <array>
#include <cstdint>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include "commands/dispatch/command_table.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/invocation.hpp"

namespace tavolyn::commands {

// How a caller's calls follow one another.
enum class Calls : std::uint8_t {
  overlapping,     // the next call may come before this one's reply (a window's page)
  one_at_a_time,   // the next call comes only after this one's reply (an HTTP connection)
};

class CommandRuntime : public HandlerRuntime {
 public:
  using Pool = boost::asio::thread_pool;
  using Lane = boost::asio::strand<Pool::executor_type>;

  // Callers share this many lanes (by caller number): bounded, and two
  // callers share one only after this many others came between them.
  static constexpr std::size_t kLanes = 32;

  // `io` serves what commands start beyond their reply (timers, sockets);
  // `threads` 0 picks between 4 and 8 by the number of cores. The pool is
  // joined when the runtime goes away, after its queued calls have run.
  CommandRuntime(boost::asio::io_context& io, CommandContext context, unsigned threads = 0);
  ~CommandRuntime();
  CommandRuntime(const CommandRuntime&) = delete;
  CommandRuntime& operator=(const CommandRuntime&) = delete;

  boost::asio::io_context& io() { return io_; }
  Pool& pool() { return *pool_; }

  // What a window's event loop does with a call: on the caller's lane, hands
  // it to dispatch_command and, when no command has the name, replies
  // "Command <name> not found". Returns at once, except for a synchronous
  // read of a caller whose calls come one at a time, which is answered
  // before this returns; callable from any thread. Caller 0 is every caller
  // that does not say who it is.
  void deliver(Invocation invocation, std::uint64_t caller = 0, Calls calls = Calls::overlapping);

  // Stops taking calls and waits for the bodies that run.
  void join();

 private:
  boost::asio::io_context& io_;
  std::unique_ptr<Pool> pool_;
  std::array<std::unique_ptr<Lane>, kLanes> lanes_;
};

// Finds the command by its exact name and hands the invocation over: a
// synchronous command runs and replies before this returns; a task command
// is started on the runtime and replies later. Returns false, without
// replying, when no command has the name; the invocation is then released.
bool dispatch_command(CommandRuntime& runtime, Invocation&& invocation);

std::string not_found_text(std::string_view name);

// Runs a row's handler as the dispatcher does. A fault that escapes it (an
// exception: bodies return their expected failures) is logged and ends the
// call without a reply; the event loop and the runtime's threads go on. The
// host that carries the call answers for the dropped reply channel.
void run_handler(Handler handler, CommandRuntime& runtime, Invocation&& invocation);

}  // namespace tavolyn::commands
