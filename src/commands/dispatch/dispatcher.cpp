#include "commands/dispatch/dispatcher.hpp"

#include <algorithm>
#include <exception>
#include <thread>

#include <boost/asio/post.hpp>

#include "commands/kit/handlers.hpp"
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

void CommandRuntime::deliver(Invocation invocation, std::uint64_t caller, Calls calls) {
  if (calls == Calls::one_at_a_time) {
    const CommandRow* row = find_command(invocation.command);
    if (row != nullptr && row->work == Work::read && row->mode == Mode::sync) {
      run_handler(row->handler, *this, std::move(invocation));
      return;
    }
  }
  boost::asio::post(*lanes_[caller % kLanes], [this, invocation = std::move(invocation)]() mutable {
    std::string name = invocation.command;
    ReplyChannel spare = invocation.reply.spare();
    if (!dispatch_command(*this, std::move(invocation))) spare.reject(not_found_text(name));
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
