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
// One exception: a synchronous read of a caller that sends its next call
// only after this one's reply (Calls::one_at_a_time, a browser connection)
// is served at once on the delivering thread, without a lane: the lane's
// hop there and the reply's hop back cost two sleeps and two wake-ups per
// call, most of a small read's time under load. Reads take no database lock
// (the read-only pool has a connection for every thread that reads at once)
// and are short, so the thread is held for no longer than the answer's own
// work.
//
// A browser page, though, sends its calls over several connections, so a
// read can arrive while a write that the same page sent before it still
// waits for, or runs on, another connection's lane. Such a read is kept
// (CallerWrites) until those writes are done, and then runs on the thread
// that finished the last of them. The writes count from their delivery, so
// that nothing can come between a write's arrival and its being seen, until
// their bodies have returned, after their commit and reply.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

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

// The writes that are not finished yet, by caller, so that a read goes
// behind those its caller sent before it, whatever connection each came by.
// A caller is a session: the call's "token". The calls without one cannot be
// told apart by page (every page the host serves is local, of one origin, and
// each connection comes from a port of its own), so a read without a session
// goes behind every write not finished yet; a read with one goes behind its
// own session's only (a session's first call can only follow the sign-in's
// reply, which made it). Only writes that arrived before the read hold it,
// so a caller that keeps writing cannot hold its reads for ever.
// Thread safe.
class CallerWrites {
 public:
  using Ticket = std::uint64_t;
  // The session that a call names, if any.
  static std::optional<std::string> session_of(const Invocation& invocation);

  // A write of `session` arrives: its ticket, to finish() once its body returned.
  Ticket begin(std::optional<std::string> session);

  // A read of `session` arrives: when a write of the same caller that came
  // before it is not finished, keeps it (moved from `read`) and returns true.
  bool hold(const std::optional<std::string>& session, const CommandRow* row, Invocation& read);

  struct Held {
    const CommandRow* row;
    Invocation invocation;
  };
  // The write is done: the reads that waited for nothing else, in the order
  // they arrived, for the caller to run.
  std::vector<Held> finish(Ticket ticket);

  // How many writes are not finished: what tests watch.
  std::size_t unfinished();

 private:
  struct Waiting {
    std::optional<std::string> session;
    Ticket after;  // the writes with a smaller ticket came before it
    Held read;
  };
  bool waits(const std::optional<std::string>& session, Ticket after) const;

  std::mutex mutex_;
  Ticket next_ = 0;
  std::map<Ticket, std::optional<std::string>> unfinished_;          // every caller's
  std::unordered_map<std::string, std::set<Ticket>> by_session_;     // a session's among them
  std::vector<Waiting> waiting_;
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
  // read of a caller whose calls come one at a time and whose earlier writes
  // are all done, which is answered before this returns; callable from any
  // thread. Caller 0 is every caller that does not say who it is.
  void deliver(Invocation invocation, std::uint64_t caller = 0, Calls calls = Calls::overlapping);

  // Stops taking calls and waits for the bodies that run.
  void join();

  // How many delivered writes have not finished yet: what tests watch.
  std::size_t unfinished_writes() { return writes_.unfinished(); }

 private:
  class WriteDone;
  void run_held(std::vector<CallerWrites::Held> reads);

  boost::asio::io_context& io_;
  CallerWrites writes_;  // before the pool: a write dropped unrun at the end finishes here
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
