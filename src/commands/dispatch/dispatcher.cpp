#include "commands/dispatch/dispatcher.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <thread>
#include <utility>
#include <variant>

#include <boost/asio/defer.hpp>
#include <boost/asio/post.hpp>

#include "commands/kit/handlers.hpp"
#include "commands/kit/run.hpp"
#include "common/log.hpp"

namespace tavolyn::commands {
namespace {

auto logger() { return log::get("tavolyn_lib::commands::dispatch"); }

}  // namespace

void run_handler(Handler handler, CommandRuntime& runtime, Invocation&& invocation) {
  std::string name = invocation.command;
  try {
    handler(runtime, std::move(invocation));
  } catch (const std::exception& e) {
    logger()->error("Command {} failed: {}", name, e.what());
  } catch (...) {
    logger()->error("Command {} failed", name);
  }
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

namespace {

unsigned pool_threads(unsigned asked) {
  if (asked != 0) return asked;
  return std::clamp(std::thread::hardware_concurrency(), 4u, 8u);
}

}  // namespace

CommandRuntime::CommandRuntime(boost::asio::io_context& io, CommandContext context, unsigned threads)
    : HandlerRuntime(std::move(context)), io_(io), pool_(std::make_unique<Pool>(pool_threads(threads))) {
  for (auto& lane : lanes_) lane = std::make_unique<Lane>(boost::asio::make_strand(pool_->get_executor()));
}

CommandRuntime::~CommandRuntime() { join(); }

void CommandRuntime::join() { pool_->join(); }

// ---- the writes not finished yet ----

std::optional<std::string> CallerWrites::session_of(const Invocation& invocation) {
  const auto* args = std::get_if<json::Value>(&invocation.body);
  if (args == nullptr || !args->is_object()) return std::nullopt;
  const json::Value* token = args->find("token");
  if (token == nullptr || !token->is_string() || token->as_string().empty()) return std::nullopt;
  return token->as_string();
}

CallerWrites::Ticket CallerWrites::begin(std::optional<std::string> session) {
  std::lock_guard lock(mutex_);
  const Ticket ticket = next_++;
  if (session) by_session_[*session].insert(ticket);
  unfinished_.emplace(ticket, std::move(session));
  return ticket;
}

bool CallerWrites::waits(const std::optional<std::string>& session, Ticket after) const {
  if (!session) return !unfinished_.empty() && unfinished_.begin()->first < after;
  auto it = by_session_.find(*session);
  return it != by_session_.end() && *it->second.begin() < after;
}

bool CallerWrites::hold(const std::optional<std::string>& session, const CommandRow* row, Invocation& read) {
  std::lock_guard lock(mutex_);
  if (!waits(session, next_)) return false;
  waiting_.push_back(Waiting{session, next_, Held{row, std::move(read)}});
  return true;
}

std::vector<CallerWrites::Held> CallerWrites::finish(Ticket ticket) {
  std::vector<Held> ready;
  std::lock_guard lock(mutex_);
  auto it = unfinished_.find(ticket);
  if (it == unfinished_.end()) return ready;
  if (it->second) {
    auto mine = by_session_.find(*it->second);
    mine->second.erase(ticket);
    if (mine->second.empty()) by_session_.erase(mine);
  }
  unfinished_.erase(it);
  // Moved out in arrival order; those still waiting keep theirs.
  auto still = waiting_.begin();
  for (auto& w : waiting_) {
    if (waits(w.session, w.after)) {
      if (&*still != &w) *still = std::move(w);
      ++still;
    } else {
      ready.push_back(std::move(w.read));
    }
  }
  waiting_.erase(still, waiting_.end());
  return ready;
}

std::size_t CallerWrites::unfinished() {
  std::lock_guard lock(mutex_);
  return unfinished_.size();
}

// Finishes a write when called, running the reads that waited for it there;
// dropped uncalled (the runtime ends before the write ran), it still
// finishes it, and the reads it held go without a reply, which their host
// answers for.
class CommandRuntime::WriteDone {
 public:
  WriteDone(CommandRuntime& runtime, CallerWrites::Ticket ticket) : runtime_(&runtime), ticket_(ticket) {}
  WriteDone(WriteDone&& other) noexcept : runtime_(std::exchange(other.runtime_, nullptr)), ticket_(other.ticket_) {}
  WriteDone& operator=(WriteDone&&) = delete;
  ~WriteDone() {
    if (runtime_ != nullptr) runtime_->writes_.finish(ticket_);
  }
  void operator()() {
    if (CommandRuntime* runtime = std::exchange(runtime_, nullptr)) runtime->run_held(runtime->writes_.finish(ticket_));
  }

  // Runs a write's body: when the body says its database work is done and
  // only slow work remains, the reads it held go on the pool at once.
  template <class Body>
  void around(Body&& body) {
    std::function<void()> early = [this] {
      if (CommandRuntime* runtime = std::exchange(runtime_, nullptr)) {
        auto ready = runtime->writes_.finish(ticket_);
        if (!ready.empty()) {
          boost::asio::post(*runtime->pool_, [runtime, ready = std::move(ready)]() mutable {
            runtime->run_held(std::move(ready));
          });
        }
      }
    };
    std::function<void()>* outer = std::exchange(detail::database_work_done, &early);
    body();
    detail::database_work_done = outer;
    (*this)();
  }

 private:
  CommandRuntime* runtime_;
  CallerWrites::Ticket ticket_;
};

void CommandRuntime::run_held(std::vector<CallerWrites::Held> reads) {
  for (auto& read : reads) {
    if (read.row->mode == Mode::sync) {
      run_handler(read.row->handler, *this, std::move(read.invocation));
    } else {
      dispatch_command(*this, std::move(read.invocation));
    }
  }
}

void CommandRuntime::deliver(Invocation invocation, std::uint64_t caller, Calls calls) {
  const CommandRow* row = find_command(invocation.command);
  if (row != nullptr && row->work == Work::read && calls == Calls::one_at_a_time) {
    if (writes_.hold(CallerWrites::session_of(invocation), row, invocation)) return;
    if (row->mode == Mode::sync) {
      run_handler(row->handler, *this, std::move(invocation));
      return;
    }
  }
  Lane& lane = *lanes_[caller % kLanes];
  if (row == nullptr || row->work == Work::read) {
    boost::asio::post(lane, [this, invocation = std::move(invocation)]() mutable {
      std::string name = invocation.command;
      ReplyChannel spare = invocation.reply.spare();
      if (!dispatch_command(*this, std::move(invocation))) spare.reject(not_found_text(name));
    });
    return;
  }
  // A write counts from here, before it is queued, so that a read of its
  // caller that arrives after this call cannot miss it.
  WriteDone done(*this, writes_.begin(CallerWrites::session_of(invocation)));
  boost::asio::post(lane, [this, row, invocation = std::move(invocation), done = std::move(done)]() mutable {
    if (row->mode == Mode::sync) {
      return done.around([&] { run_handler(row->handler, *this, std::move(invocation)); });
    }
    // Deferred, the body waits for the lane's turn to end on this same thread
    // rather than waking another of the pool's for it: one wake-up less, tens
    // of microseconds, on every write. Bodies queued behind it, and the lane's
    // next turn, still go to the other threads.
    boost::asio::defer(*pool_, [this, handler = row->handler, invocation = std::move(invocation),
                                done = std::move(done)]() mutable {
      done.around([&] { run_handler(handler, *this, std::move(invocation)); });
    });
  });
}

bool dispatch_command(CommandRuntime& runtime, Invocation&& invocation) {
  const CommandRow* row = find_command(invocation.command);
  if (row == nullptr) {
    Invocation released = std::move(invocation);
    return false;
  }
  if (row->mode == Mode::sync) {
    run_handler(row->handler, runtime, std::move(invocation));
    return true;
  }
  // Detached: nobody keeps the task's handle, so nothing ever cancels it.
  boost::asio::post(runtime.pool(), [&runtime, handler = row->handler, invocation = std::move(invocation)]() mutable {
    run_handler(handler, runtime, std::move(invocation));
  });
  return true;
}

}  // namespace tavolyn::commands
