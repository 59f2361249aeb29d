#include "db/database.hpp"

#include <atomic>
#include <chrono>
#include <thread>

namespace tavolyn::db {
namespace {

// Every command waits for the one connection. A waiter asleep in the mutex
// must be woken by the holder and then find a processor again: on a busy
// terminal that wake-up, not the work, is much of each hand-over, and the
// connection stands idle meanwhile. So one waiter at a time (per process)
// stays awake and takes the connection the moment it is free; the others
// sleep as before. It stays awake a millisecond at most, longer than a read
// holds the connection, and never on a machine of fewer than four cores,
// where it would take the processor that the holder needs.
constexpr auto kSpinLimit = std::chrono::microseconds(1000);
std::atomic<bool> someone_spins{false};

bool spinning_pays() {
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

void spin_for(std::unique_lock<std::mutex>& lk) {
  if (!spinning_pays() || someone_spins.exchange(true, std::memory_order_acquire)) return;
  auto until = std::chrono::steady_clock::now() + kSpinLimit;
  while (!lk.try_lock()) {
    for (int i = 0; i < 64; ++i) pause_briefly();
    if (std::chrono::steady_clock::now() >= until) break;
  }
  someone_spins.store(false, std::memory_order_release);
}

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

Result<LockedConnection, std::string> Database::lock() {
  std::unique_lock lk(mutex_, std::try_to_lock);
  if (!lk.owns_lock()) spin_for(lk);
  if (!lk.owns_lock()) lk.lock();
  if (poisoned_) return err(std::string(kPoisonedLockText));
  return LockedConnection(std::move(lk), &conn_, &poisoned_);
}

}  // namespace tavolyn::db
