#include "db/database.hpp"

#include <atomic>
#include <chrono>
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

// The server stays awake a moment after its last job before it sleeps. Woken
// from a sleep it met the connection's working set cold: a lone caller's read
// held the connection about 60 us, against 25 us when the server was still
// awake, and each wake-up costs a system call and a trip through the
// scheduler besides. A millisecond spans the gaps between the calls of a
// screen that is loading or of a busy terminal, and costs at most that much
// of one processor after each call; never on a machine of fewer than four
// cores, where it would take the processor that the callers need.
constexpr auto kStayAwake = std::chrono::microseconds(1000);

bool staying_awake_pays() {
  static const bool pays = std::thread::hardware_concurrency() >= 4;
  return pays;
}

void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// A caller whose work is next stays awake for it as long as a read takes
// (or a little longer), and sleeps only after that: a wake-up of its own
// would add about as much to the call again. A caller with work queued before
// its own sleeps at once.
constexpr auto kCallerAwake = std::chrono::microseconds(200);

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
  bool wake_server = false, served_next = false;
  {
    std::lock_guard guard(queue_mutex_);
    if (!server_.joinable()) server_ = std::thread([this] { serve(); });
    served_next = queue_.empty();
    queue_.push_back(&job);
    queued_.fetch_add(1, std::memory_order_release);
    wake_server = server_asleep_;
  }
  if (wake_server) queue_ready_.notify_one();
  if (served_next && staying_awake_pays()) {
    auto until = std::chrono::steady_clock::now() + kCallerAwake;
    while (job.state.load(std::memory_order_acquire) == kQueued && std::chrono::steady_clock::now() < until) {
      for (int i = 0; i < 64; ++i) pause_briefly();
    }
  }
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
    if (queue_.empty() && !stopping_ && staying_awake_pays()) {
      queue_lock.unlock();
      auto until = std::chrono::steady_clock::now() + kStayAwake;
      while (queued_.load(std::memory_order_acquire) == 0 && !stopping_ && std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < 64; ++i) pause_briefly();
      }
      queue_lock.lock();
    }
    if (queue_.empty()) {
      if (stopping_) return;
      server_asleep_ = true;
      queue_ready_.wait(queue_lock, [&] { return !queue_.empty() || stopping_; });
      server_asleep_ = false;
      continue;
    }
    Job& job = *queue_.front();
    queue_.pop_front();
    queued_.fetch_sub(1, std::memory_order_relaxed);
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
