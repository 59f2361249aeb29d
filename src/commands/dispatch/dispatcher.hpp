#pragma once
// The command dispatcher and the runtime it hands commands to.
//
// Threads: the runtime is one Boost.Asio io_context, run by as many threads as
// the program gives it. Window hosts deliver every call to the event loop (a
// strand of that io_context), so synchronous commands run one after another
// in the order of delivery; task commands leave the event loop at once and
// run on the io_context's threads, side by side.

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include "commands/dispatch/command_table.hpp"
#include "commands/dispatch/context.hpp"
#include "commands/dispatch/invocation.hpp"

namespace tavolyn::commands {

class CommandRuntime {
 public:
  using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

  CommandRuntime(boost::asio::io_context& io, CommandContext context);
  CommandRuntime(const CommandRuntime&) = delete;
  CommandRuntime& operator=(const CommandRuntime&) = delete;

  CommandContext& context() { return context_; }
  boost::asio::io_context& io() { return io_; }
  Strand& event_loop() { return event_loop_; }

  // What a window's event loop does with a call: on the event loop, hands it
  // to dispatch_command and, when no command has the name, replies
  // "Command <name> not found". Returns at once; callable from any thread.
  void deliver(Invocation invocation);

 private:
  boost::asio::io_context& io_;
  Strand event_loop_;
  CommandContext context_;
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
