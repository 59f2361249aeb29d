#include "sync/log_keeper.hpp"

#include <utility>

#include "common/log.hpp"

namespace tavolyn::sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::log"); }

}  // namespace

LogKeeper::LogKeeper(std::shared_ptr<SyncLog> log, std::filesystem::path older_file, std::chrono::milliseconds every)
    : log_(std::move(log)), older_file_(std::move(older_file)), every_(every) {
  // Before the thread, so that no link of this start meets the older
  // entries numbered but not yet in without knowing they are on their way.
  log_->expect_older(older_file_);
  thread_ = std::thread([this] { run(); });
}

LogKeeper::~LogKeeper() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void LogKeeper::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  wake_.notify_all();
}

bool LogKeeper::wait_passes(std::uint64_t passes, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return passed_.wait_for(lock, timeout, [&] { return passes_ >= passes; });
}

bool LogKeeper::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void LogKeeper::run() {
  const auto going = [this] { return stopping(); };
  auto pass_done = [this] {
    {
      std::lock_guard lock(mutex_);
      ++passes_;
    }
    passed_.notify_all();
  };
  if (auto in = log_->import_older_file(older_file_, going); !in) logger()->warn("{}", in.error());
  if (auto in = log_->import_older_table(going); !in) logger()->warn("{}", in.error());
  // Even when it failed: what is still missing then is gone for this run,
  // and told so, rather than holding every change of this terminal back.
  log_->older_in();
  pass_done();
  for (;;) {
    if (going()) return;
    log_->refresh_applied();
    (void)log_->prune(going);
    pass_done();
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, every_, [&] { return stopping_ || woken_; });
    if (stopping_) return;
    woken_ = false;
  }
}

}  // namespace tavolyn::sync
