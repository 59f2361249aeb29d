#include "db/database.hpp"

#include <atomic>
#include <string_view>
#include <system_error>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "db/init.hpp"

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

// How deep the calling thread is inside database work (run's server, a read).
thread_local int work_depth = 0;

// The file behind a connection, as SQLite names it: empty for one in memory
// (or none at all), where no second connection could see the same data.
std::string file_of(const Connection& conn) {
  if (!conn.is_open()) return {};
  const char* name = sqlite3_db_filename(conn.raw(), "main");
  return name != nullptr ? std::string(name) : std::string();
}

// A read-only connection to `file`, or nothing when the file cannot serve
// reads beside the shared connection: only in WAL mode do readers neither
// wait for a writer nor make it wait.
std::unique_ptr<Connection> open_reader(const std::string& file) {
  auto conn = Connection::open(file, OpenMode::ReadOnly);
  if (!conn) return nullptr;
  if (!conn->set_busy_timeout(kBusyTimeoutMs)) return nullptr;
  auto mode = conn->query_one<std::string>("PRAGMA journal_mode");
  if (!mode || *mode != "wal") return nullptr;
  return std::make_unique<Connection>(std::move(*conn));
}

// The file behind a shared connection whose log the Database copies: only
// a file in WAL mode has a log to copy.
std::string log_file_of(Connection& conn) {
  std::string file = file_of(conn);
  if (file.empty()) return {};
  auto mode = conn.query_one<std::string>("PRAGMA journal_mode");
  if (!mode || *mode != "wal") return {};
  return file;
}

// SQLite's own point for a checkpoint, for a log that is not the main file's.
constexpr int kSqliteCheckpointFrames = 1000;

// The copier's connection. No busy wait: a copy that meets a lock (another
// checkpoint, a recovery) is left to the next one, and the copier never
// keeps a restore or a TRUNCATE waiting. It reads the file's mode first:
// until a connection has read the file, SQLite has not opened its log, and
// a checkpoint on it succeeds without copying anything.
std::unique_ptr<Connection> open_copier(const std::string& file) {
  auto conn = Connection::open(file);
  if (!conn) return nullptr;
  auto mode = conn->query_one<std::string>("PRAGMA journal_mode");
  if (!mode || *mode != "wal") return nullptr;
  return std::make_unique<Connection>(std::move(*conn));
}

// As much of the log as SQLite can copy without waiting for anyone.
bool checkpoint_passive(sqlite3* conn, const char* schema) {
  return sqlite3_wal_checkpoint_v2(conn, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

Database::WorkScope::WorkScope() { ++work_depth; }
Database::WorkScope::~WorkScope() { --work_depth; }
bool Database::inside_work() { return work_depth > 0; }

LockedConnection::LockedConnection(std::unique_lock<std::mutex> lock, Database* db)
    : lock_(std::move(lock)), db_(db), conn_(&db->conn_), exceptions_at_entry_(std::uncaught_exceptions()) {}

LockedConnection::~LockedConnection() {
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) {
    db_->poisoned_.store(true, std::memory_order_release);
  }
}

Connection LockedConnection::replace(Connection fresh) {
  // No read may meet the file while it changes, nor keep the old one open.
  db_->reopen_readers(file_of(fresh));
  if (conn_->is_open()) sqlite3_wal_hook(conn_->raw(), nullptr, nullptr);
  db_->follow_log(fresh);
  Connection old = std::move(*conn_);
  *conn_ = std::move(fresh);
  return old;
}

Database::Database(std::filesystem::path path, Connection conn, LogCopyLimits limits)
    : path_(std::move(path)), conn_(std::move(conn)), readers_file_(file_of(conn_)), limits_(limits) {
  if (readers_file_.empty()) readers_state_ = Readers::unusable;
  follow_log(conn_);
}

Database::~Database() {
  {
    std::lock_guard guard(queue_mutex_);
    stopping_ = true;
  }
  queue_ready_.notify_all();
  if (server_.joinable()) server_.join();
  // No commit can wake the copier any more; a copy under way ends first.
  std::unique_ptr<Connection> copier_conn;
  {
    std::lock_guard guard(copier_mutex_);
    copier_stopping_ = true;
  }
  copier_wanted_.notify_all();
  if (copier_.joinable()) copier_.join();
  {
    std::lock_guard guard(copier_mutex_);
    copier_conn = std::move(copier_conn_);
  }
  copier_conn.reset();
  if (conn_.is_open()) sqlite3_wal_hook(conn_.raw(), nullptr, nullptr);
  reopen_readers({});
  // The shared connection closes last, and SQLite copies the whole log then.
}

void Database::hand_over(Job& job) {
  if (inside_work()) {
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
  WorkScope inside;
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
  if (poisoned_.load(std::memory_order_acquire)) return err(std::string(kPoisonedLockText));
  return LockedConnection(std::move(lk), this);
}

// ---- the read-only pool ----

Database::ReaderLease::~ReaderLease() {
  if (conn) db->give_back(*this);
}

Database::ReaderLease Database::borrow_reader() {
  std::unique_lock lock(readers_mutex_);
  for (;;) {
    if (readers_state_ == Readers::unusable || readers_state_ == Readers::closed) return {};
    std::unique_ptr<Connection> conn;
    if (!idle_.empty()) {
      conn = std::move(idle_.back());
      idle_.pop_back();
    } else if (lent_ + idle_.size() >= kReaders) {
      reader_returned_.wait(lock);
      continue;
    }
    ++lent_;
    const std::uint64_t generation = readers_generation_;
    const std::string file = conn ? std::string() : readers_file_;
    lock.unlock();
    if (!conn) conn = open_reader(file);
    // One read transaction for the whole read: its statements see one moment.
    if (conn && !conn->execute("BEGIN")) conn.reset();
    if (conn) return ReaderLease(this, std::move(conn), generation);
    lock.lock();
    --lent_;
    reader_returned_.notify_all();
    // A file that gives no reader at first never will; one that did may
    // have failed for a moment (out of descriptors): the work goes to the
    // shared connection this time.
    if (readers_state_ == Readers::untried && generation == readers_generation_) readers_state_ = Readers::unusable;
    return {};
  }
}

void Database::give_back(ReaderLease& lease) {
  std::unique_ptr<Connection> conn = std::move(lease.conn);
  if (!lease.spoiled && !conn->execute("COMMIT")) lease.spoiled = true;
  {
    std::lock_guard lock(readers_mutex_);
    --lent_;
    if (!lease.spoiled && lease.generation == readers_generation_ && readers_state_ != Readers::closed) {
      readers_state_ = Readers::usable;
      idle_.push_back(std::move(conn));
    }
  }
  reader_returned_.notify_all();
  // A connection not kept closes here, outside the pool's lock.
}

void Database::reopen_readers(std::string file) {
  std::vector<std::unique_ptr<Connection>> closing;
  {
    std::unique_lock lock(readers_mutex_);
    ++readers_generation_;
    readers_state_ = Readers::closed;
    reader_returned_.wait(lock, [&] { return lent_ == 0; });
    closing.swap(idle_);
    readers_file_ = std::move(file);
    readers_state_ = readers_file_.empty() ? Readers::unusable : Readers::untried;
  }
  reader_returned_.notify_all();
}

std::size_t Database::open_reader_count() {
  std::lock_guard lock(readers_mutex_);
  return lent_ + idle_.size();
}

// ---- the log's copier ----

void Database::follow_log(Connection& conn) {
  std::string file = log_file_of(conn);
  std::unique_ptr<Connection> closing;
  {
    std::unique_lock lock(copier_mutex_);
    copy_ended_.wait(lock, [&] { return !copying_; });
    closing = std::move(copier_conn_);
    log_file_ = std::move(file);
    copy_asked_ = false;
    log_frames_.store(0, std::memory_order_relaxed);
    // Hooking the connection ends SQLite's copies inside its commits.
    if (!log_file_.empty()) sqlite3_wal_hook(conn.raw(), &Database::note_commit, this);
  }
  // The old file's connection closes here, outside the lock.
}

int Database::note_commit(void* self, sqlite3* conn, const char* schema, int frames) {
  auto& db = *static_cast<Database*>(self);
  if (std::string_view(schema) != "main") {
    // An attached file's log: SQLite's own rule, since the copier copies
    // the main file's only.
    if (frames >= kSqliteCheckpointFrames) (void)checkpoint_passive(conn, schema);
    return SQLITE_OK;
  }
  db.log_frames_.store(frames, std::memory_order_relaxed);
  if (frames >= db.limits_.commit_frames) {
    // A copy under way makes this one return at once: the copier is at work.
    if (checkpoint_passive(conn, schema)) db.copies_by_commits_.fetch_add(1, std::memory_order_relaxed);
  } else if (frames >= db.limits_.copier_frames) {
    db.wake_copier();
  }
  return SQLITE_OK;
}

bool Database::copies_log() {
  std::lock_guard lock(copier_mutex_);
  return !log_file_.empty();
}

void Database::request_log_copy() { wake_copier(); }

void Database::wake_copier() {
  {
    std::lock_guard lock(copier_mutex_);
    if (log_file_.empty() || copier_stopping_) return;
    copy_asked_ = true;
    if (!copier_.joinable()) {
      try {
        copier_ = std::thread([this] { copy_when_asked(); });
      } catch (const std::system_error&) {
        // No thread to be had: the commit past commit_frames copies.
        copy_asked_ = false;
        return;
      }
    }
  }
  copier_wanted_.notify_all();
}

void Database::copy_when_asked() {
  std::unique_lock lock(copier_mutex_);
  for (;;) {
    copier_wanted_.wait(lock, [&] { return copier_stopping_ || (copy_asked_ && holds_ == 0 && !copying_); });
    if (copier_stopping_) return;
    copy_asked_ = false;
    (void)copy_once(lock);
  }
}

bool Database::copy_once(std::unique_lock<std::mutex>& lock) {
  if (log_file_.empty()) return false;
  copying_ = true;
  std::unique_ptr<Connection> conn = std::move(copier_conn_);
  const std::string file = log_file_;
  lock.unlock();
  if (!conn) conn = open_copier(file);
  const bool copied = conn && checkpoint_passive(conn->raw(), "main");
  lock.lock();
  copying_ = false;
  // follow_log() waits for the copy to end, so the file is still the same.
  copier_conn_ = std::move(conn);
  if (copied) copies_by_copier_.fetch_add(1, std::memory_order_relaxed);
  copy_ended_.notify_all();
  copier_wanted_.notify_all();
  return copied;
}

void Database::copy_log() {
  std::unique_lock lock(copier_mutex_);
  copy_ended_.wait(lock, [&] { return !copying_ && holds_ == 0; });
  (void)copy_once(lock);
}

Database::LogCopies Database::log_copies() const {
  return {copies_by_copier_.load(std::memory_order_relaxed), copies_by_commits_.load(std::memory_order_relaxed)};
}

Database::LogCopyHold::LogCopyHold(Database& db) : db_(db) {
  std::unique_lock lock(db_.copier_mutex_);
  ++db_.holds_;
  db_.copy_ended_.wait(lock, [&] { return !db_.copying_; });
}

Database::LogCopyHold::~LogCopyHold() {
  {
    std::lock_guard lock(db_.copier_mutex_);
    --db_.holds_;
  }
  db_.copy_ended_.notify_all();
  db_.copier_wanted_.notify_all();
}

}  // namespace tavolyn::db
