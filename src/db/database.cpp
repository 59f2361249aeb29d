#include "db/database.hpp"

#include <atomic>
#include <thread>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavolyn::db {
namespace {

// A caller waiting for its work sleeps on the work's own state word. The server
// may wake that word after the caller has already seen it done and gone on:
// a private futex wake reads no memory, and a stray wake-up is harmless.
void sleep_while(std::atomic<std::uint32_t>& word, std::uint32_t value) {
  while (word.load(std::memory_order_acquire) == value) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
  }
}

void wake(std::atomic<std::uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

constexpr std::uint32_t kQueued = 0, kDone = 1, kCallerAsleep = 2;

}  // namespace

LockedConnection::~LockedConnection() {
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) *poisoned_ = true;
}

Connection LockedConnection::replace(Connection fresh) {
  Connection old = std::move(*conn_);
  *conn_ = std::move(fresh);
  return old;
}

Database::Database(std::filesystem::path path, Connection conn) : path_(std::move(path)), conn_(std::move(conn)) {}

Database::~Database() {
  {
    std::lock_guard guard(queue_mutex_);
    stopping_ = true;
  }
  queue_ready_.notify_all();
  if (server_.joinable()) server_.join();
}

void Database::hand_over(Job& job) {
  if (std::this_thread::get_id() == server_id_.load(std::memory_order_relaxed)) {
    job.refuse(kNestedRunText);
    return;
  }
  bool wake_server = false;
  {
    std::lock_guard guard(queue_mutex_);
    if (!server_.joinable()) server_ = std::thread([this] { serve(); });
    queue_.push_back(&job);
    wake_server = server_asleep_;
  }
  if (wake_server) queue_ready_.notify_one();
  std::uint32_t expected = kQueued;
  if (job.state.compare_exchange_strong(expected, kCallerAsleep, std::memory_order_acq_rel)) {
    sleep_while(job.state, kCallerAsleep);
  }
  if (job.fault) std::rethrow_exception(job.fault);
}

void Database::serve() {
  server_id_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  std::unique_lock queue_lock(queue_mutex_);
  for (;;) {
    if (queue_.empty()) {
      if (stopping_) return;
      server_asleep_ = true;
      queue_ready_.wait(queue_lock, [&] { return !queue_.empty() || stopping_; });
      server_asleep_ = false;
      continue;
    }
    Job& job = *queue_.front();
    queue_.pop_front();
    queue_lock.unlock();
    try {
      auto locked = lock();
      if (locked) {
        job.run(*locked);  // a fault poisons the lock as it unwinds past it
      } else {
        job.refuse(std::move(locked).error());
      }
    } catch (...) {
      job.fault = std::current_exception();
    }
    // From the exchange on the job may be gone: its caller can see it done at once.
    auto& word = job.state;
    if (word.exchange(kDone, std::memory_order_acq_rel) == kCallerAsleep) wake(word);
    queue_lock.lock();
  }
}

Result<LockedConnection, std::string> Database::lock() {
  std::unique_lock lk(mutex_);
  if (poisoned_) return err(std::string(kPoisonedLockText));
  return LockedConnection(std::move(lk), &conn_, &poisoned_);
}

}  // namespace tavolyn::db
