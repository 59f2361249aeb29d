#include "db/database.hpp"

#include <atomic>
#include <map>
#include <set>
#include <string_view>
#include <system_error>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/log.hpp"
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

// SQLite never shortens the log's file by itself: the file would keep the
// length of the longest stretch of log for as long as the Database lives,
// and under load the copier trails a burst of commits (or a read holds it
// back) and a stretch runs to several times `copier_frames`. With
// `PRAGMA journal_size_limit` on the shared connection, the first commit
// of a log started afresh cuts its file back to `frames` frames of this
// file's pages; the Database asks for twice `copier_frames`, so that a
// normal stretch, which ends a little past them, is never cut. Left to
// SQLite's default (never cut) when the page size cannot be read, which
// costs disk only.
void keep_log_file_short(Connection& conn, int frames) {
  constexpr std::int64_t kLogHeader = 32, kFrameHeader = 24;
  auto page = conn.query_one<std::int64_t>("PRAGMA page_size");
  if (!page) return;
  const std::int64_t bytes = kLogHeader + static_cast<std::int64_t>(frames) * (*page + kFrameHeader);
  if (auto set = conn.query_one<std::int64_t>("PRAGMA journal_size_limit = " + std::to_string(bytes)); !set) {
    log::get("tavolyn_lib::db")->warn("Failed to bound the log's file: {}", set.error().text());
  }
}

}  // namespace

// The copier of one file's log: a thread that copies it (a PASSIVE
// checkpoint) from a connection of its own when asked, shared by every
// Database of this process on the file. Its lock is taken after a
// Database's mutex_ (a commit asks for a copy inside its hook), never
// before; the registry's lock comes before its own.
class LogCopier {
 public:
  // The copier of `file`, made for the first Database on it; every call is
  // matched by one leave() of what it returned.
  static std::shared_ptr<LogCopier> serving(const std::string& file) {
    // One name for one file, however the caller spelled its path.
    std::error_code unresolved;
    std::string key = std::filesystem::weakly_canonical(file, unresolved).string();
    if (unresolved) key = file;
    Registry& registry = copiers();
    std::lock_guard guard(registry.mutex);
    std::shared_ptr<LogCopier>& slot = registry.by_file[key];
    if (!slot) slot = std::shared_ptr<LogCopier>(new LogCopier(file, key));
    ++slot->users_;
    return slot;
  }

  // The last Database to leave ends the thread (after a copy under way)
  // and closes its connection before another can take the file, so that
  // two copiers never run on one file, not even for a moment.
  static void leave(const std::shared_ptr<LogCopier>& copier) {
    if (!copier) return;
    Registry& registry = copiers();
    std::lock_guard guard(registry.mutex);
    if (--copier->users_ > 0) return;
    registry.by_file.erase(copier->key_);
    copier->stop();
  }

  LogCopier(const LogCopier&) = delete;
  LogCopier& operator=(const LogCopier&) = delete;
  ~LogCopier() { stop(); }

  // Asks for a copy; the thread starts at the first. Without a thread to
  // be had, nothing: the commit past commit_frames copies.
  void wake() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      asked_ = true;
      if (!thread_.joinable()) {
        try {
          thread_ = std::thread([this] { copy_when_asked(); });
        } catch (const std::system_error&) {
          asked_ = false;
          return;
        }
      }
    }
    wanted_.notify_all();
  }

  // One copy on the caller's thread, after the copy under way and the holds.
  void copy_now() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return !copying_ && holds_ == 0; });
    if (!stopping_) (void)copy_once(lock);
  }

  void hold() {
    std::unique_lock lock(mutex_);
    ++holds_;
    ended_.wait(lock, [&] { return !copying_; });
  }

  void release() {
    {
      std::lock_guard lock(mutex_);
      --holds_;
    }
    ended_.notify_all();
    wanted_.notify_all();
  }

  // The file under this name was replaced (a restore): the connection on
  // the old one closes after a copy under way, the next copy opens anew.
  void forget_connection() {
    std::unique_ptr<Connection> closing;
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return !copying_; });
    closing = std::move(conn_);
    lock.unlock();
  }

  std::uint64_t copies() const { return copies_.load(std::memory_order_relaxed); }

 private:
  struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<LogCopier>> by_file;  // guarded by mutex
  };
  // Never destroyed: a Database of a static object may leave after main.
  static Registry& copiers() {
    static Registry* registry = new Registry;
    return *registry;
  }

  LogCopier(std::string file, std::string key) : file_(std::move(file)), key_(std::move(key)) {}

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wanted_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::unique_ptr<Connection> closing;
    std::lock_guard lock(mutex_);
    closing = std::move(conn_);
  }

  void copy_when_asked() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wanted_.wait(lock, [&] { return stopping_ || (asked_ && holds_ == 0 && !copying_); });
      if (stopping_) return;
      asked_ = false;
      (void)copy_once(lock);
    }
  }

  // Runs one copy with mutex_ held by `lock` on entry and exit (not during
  // the copy); false when SQLite could not copy.
  bool copy_once(std::unique_lock<std::mutex>& lock) {
    copying_ = true;
    std::unique_ptr<Connection> conn = std::move(conn_);
    lock.unlock();
    if (!conn) conn = open_copier(file_);
    const bool copied = conn && checkpoint_passive(conn->raw(), "main");
    lock.lock();
    copying_ = false;
    conn_ = std::move(conn);
    if (copied) copies_.fetch_add(1, std::memory_order_relaxed);
    ended_.notify_all();
    wanted_.notify_all();
    return copied;
  }

  const std::string file_;
  const std::string key_;  // in the registry
  int users_ = 0;  // guarded by the registry's mutex

  std::mutex mutex_;
  std::condition_variable wanted_;  // a copy asked for, a hold ended, stopping
  std::condition_variable ended_;   // a copy or a hold ended
  std::unique_ptr<Connection> conn_;  // guarded by mutex_; lent while copying_
  bool asked_ = false;                // guarded by mutex_
  bool copying_ = false;              // guarded by mutex_
  int holds_ = 0;                     // guarded by mutex_
  bool stopping_ = false;             // guarded by mutex_
  std::thread thread_;                // started by the first copy asked for
  std::atomic<std::uint64_t> copies_{0};
};

// Every Database of this process on one file, its holds and the
// replacement under way (database.hpp). Its lock is taken before a
// Database's mutex_ and never while one waits for the copier.
class FileGroup {
 public:
  // The group of `file`; none for a database in memory.
  static std::shared_ptr<FileGroup> of(const std::filesystem::path& file) {
    if (file.empty() || file == ":memory:") return nullptr;
    std::error_code unresolved;
    std::string key = std::filesystem::weakly_canonical(file, unresolved).string();
    if (unresolved) key = file.string();
    static std::mutex* registry_mutex = new std::mutex;  // never destroyed, as the copiers' registry
    static auto* registry = new std::map<std::string, std::weak_ptr<FileGroup>>;
    std::lock_guard guard(*registry_mutex);
    for (auto it = registry->begin(); it != registry->end();) {
      it = it->second.expired() ? registry->erase(it) : std::next(it);
    }
    std::weak_ptr<FileGroup>& slot = (*registry)[key];
    auto group = slot.lock();
    if (!group) {
      group = std::make_shared<FileGroup>();
      slot = group;
    }
    return group;
  }

  void join(Database* db) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !working_; });
    members_.insert(db);
  }

  // A replacement that is moving the members waits for none of them, and
  // none leaves while it moves them.
  void leave(Database* db) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !working_; });
    members_.erase(db);
  }

  void enter() {
    const auto me = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !swapping_ || swapper_ == me || holders_.contains(me); });
    ++holders_[me];
    ++held_;
  }

  void exit(std::thread::id holder) {
    {
      std::lock_guard lock(mutex_);
      auto it = holders_.find(holder);
      if (it != holders_.end() && --it->second == 0) holders_.erase(it);
      --held_;
      if (!swapping_ || held_ > 0) return;
    }
    changed_.notify_all();
  }

  Status begin_swap(std::chrono::milliseconds patience) {
    const auto me = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    if (holders_.contains(me) || swapper_ == me) return err("a replacement was started from inside database work");
    changed_.wait(lock, [&] { return !swapping_; });
    swapping_ = true;
    swapper_ = me;
    if (!changed_.wait_for(lock, patience, [&] { return held_ == 0; })) {
      swapping_ = false;
      swapper_ = {};
      lock.unlock();
      changed_.notify_all();
      return err("another task kept the database file for " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(patience).count()) + " s");
    }
    working_ = true;
    return {};
  }

  std::vector<Database*> members_but(const Database* db) {
    std::lock_guard lock(mutex_);
    std::vector<Database*> out;
    for (Database* m : members_) {
      if (m != db) out.push_back(m);
    }
    return out;
  }

  void end_swap() {
    {
      std::lock_guard lock(mutex_);
      swapping_ = false;
      working_ = false;
      swapper_ = {};
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<Database*> members_;                 // guarded by mutex_
  std::map<std::thread::id, int> holders_;      // guarded by mutex_: each thread's holds
  int held_ = 0;                                // guarded by mutex_
  bool swapping_ = false;                       // guarded by mutex_: new holds wait
  bool working_ = false;                        // guarded by mutex_: the members are being moved
  std::thread::id swapper_;                     // guarded by mutex_
};

FileHold::FileHold(std::shared_ptr<FileGroup> group) : group_(std::move(group)) {
  if (!group_) return;
  group_->enter();
  holder_ = std::this_thread::get_id();
}

FileHold::FileHold(FileHold&& other) noexcept
    : group_(std::move(other.group_)), holder_(std::exchange(other.holder_, {})) {}

FileHold::~FileHold() {
  if (group_) group_->exit(holder_);
}

FileHold hold_file(const std::filesystem::path& path) { return FileHold(FileGroup::of(path)); }

Result<FileSwap, std::string> FileSwap::begin(Database& db, std::chrono::milliseconds patience) {
  if (!db.group_) return FileSwap(nullptr, &db);
  if (auto begun = db.group_->begin_swap(patience); !begun) return err(std::move(begun).error());
  return FileSwap(db.group_, &db);
}

FileSwap::FileSwap(FileSwap&& other) noexcept : group_(std::move(other.group_)), db_(other.db_) {}

FileSwap::~FileSwap() {
  if (group_) group_->end_swap();
}

std::vector<LockedConnection> FileSwap::lock_others() {
  std::vector<LockedConnection> out;
  if (!group_) return out;
  for (Database* other : group_->members_but(db_)) {
    if (auto locked = other->lock()) out.push_back(std::move(*locked));
  }
  return out;
}

Database::WorkScope::WorkScope() { ++work_depth; }
Database::WorkScope::~WorkScope() { --work_depth; }
bool Database::inside_work() { return work_depth > 0; }

LockedConnection::LockedConnection(FileHold hold, std::unique_lock<std::mutex> lock, Database* db)
    : hold_(std::move(hold)), lock_(std::move(lock)), db_(db), conn_(&db->conn_), exceptions_at_entry_(std::uncaught_exceptions()) {}

LockedConnection::~LockedConnection() {
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) {
    db_->poisoned_.store(true, std::memory_order_release);
    return;
  }
  // What the work left for its commits to carry, when it wrote outside a
  // transaction, is carried now, before anyone else meets the connection.
  if (lock_.owns_lock() && conn_->is_open() && !conn_->in_transaction()) {
    if (const auto& hooks = conn_->commit_hooks(); hooks && hooks->idle) hooks->idle(*conn_);
  }
}

Connection LockedConnection::replace(Connection fresh) {
  // No read may meet the file while it changes, nor keep the old one open.
  db_->reopen_readers(file_of(fresh));
  if (conn_->is_open()) sqlite3_wal_hook(conn_->raw(), nullptr, nullptr);
  db_->follow_log(fresh);
  fresh.set_immediate_transactions(true);
  // The placeholder a swap parks the connection on holds no tables and takes
  // no work: what every writer carries is set up on the file that follows it.
  const bool on_a_file = fresh.is_open() && !file_of(fresh).empty();
  if (db_->connection_setup_ && on_a_file) {
    if (auto set = db_->connection_setup_(fresh); !set) {
      log::get("tavolyn_lib::db")->error("Failed to set up the replaced database connection: {}", set.error());
    }
  }
  Connection old = std::move(*conn_);
  *conn_ = std::move(fresh);
  // Once a swap, when the connection lands on the new file: a reader that
  // saw the placeholder's step too would read every position twice over.
  if (on_a_file) db_->file_generation_.fetch_add(1, std::memory_order_acq_rel);
  return old;
}

Database::Database(std::filesystem::path path, Connection conn, LogCopyLimits limits)
    : path_(std::move(path)), conn_(std::move(conn)), readers_file_(file_of(conn_)), limits_(limits) {
  if (readers_file_.empty()) readers_state_ = Readers::unusable;
  if (!readers_file_.empty()) group_ = FileGroup::of(path_);
  if (group_) group_->join(this);
  // The file's other writers (the web server's Database, the full sync's)
  // meet this one's transactions only at their start.
  conn_.set_immediate_transactions(true);
  follow_log(conn_);
}

Status Database::set_connection_setup(std::function<Status(Connection&)> setup) {
  return run([&](LockedConnection& locked) -> Status {
    connection_setup_ = std::move(setup);
    if (!connection_setup_ || !locked->is_open()) return {};
    return connection_setup_(*locked);
  });
}

Database::~Database() {
  if (group_) group_->leave(this);
  {
    std::lock_guard guard(queue_mutex_);
    stopping_ = true;
  }
  queue_ready_.notify_all();
  if (server_.joinable()) server_.join();
  // No commit can wake the copier any more. Leaving it ends it after a
  // copy under way when no other Database on the file shares it.
  if (conn_.is_open()) sqlite3_wal_hook(conn_.raw(), nullptr, nullptr);
  hooked_copier_ = nullptr;
  std::shared_ptr<LogCopier> leaving;
  {
    std::lock_guard guard(copier_ref_mutex_);
    leaving = std::move(copier_);
  }
  LogCopier::leave(leaving);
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
  FileHold hold(group_);
  std::unique_lock lk(mutex_);
  if (poisoned_.load(std::memory_order_acquire)) return err(std::string(kPoisonedLockText));
  return LockedConnection(std::move(hold), std::move(lk), this);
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
  std::shared_ptr<LogCopier> before;
  {
    std::lock_guard guard(copier_ref_mutex_);
    before = copier_;
  }
  std::shared_ptr<LogCopier> after;
  if (!file.empty()) {
    after = LogCopier::serving(file);
    // Also when it is the copier it was: the file under its name may be
    // another now, and its connection would copy into the old one.
    after->forget_connection();
  }
  {
    std::lock_guard guard(copier_ref_mutex_);
    copier_ = after;
  }
  hooked_copier_ = after.get();
  log_frames_.store(0, std::memory_order_relaxed);
  // Hooking the connection ends SQLite's copies inside its commits.
  if (after) {
    sqlite3_wal_hook(conn.raw(), &Database::note_commit, this);
    keep_log_file_short(conn, 2 * limits_.copier_frames);
  }
  LogCopier::leave(before);
}

std::shared_ptr<LogCopier> Database::copier() const {
  std::lock_guard guard(copier_ref_mutex_);
  return copier_;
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
  } else if (frames >= db.limits_.copier_frames && db.hooked_copier_ != nullptr) {
    db.hooked_copier_->wake();
  }
  return SQLITE_OK;
}

bool Database::copies_log() { return copier() != nullptr; }

void Database::request_log_copy() {
  if (auto c = copier()) c->wake();
}

void Database::copy_log() {
  if (auto c = copier()) c->copy_now();
}

Database::LogCopies Database::log_copies() const {
  auto c = copier();
  return {c ? c->copies() : 0, copies_by_commits_.load(std::memory_order_relaxed)};
}

Database::LogCopyHold::LogCopyHold(Database& db) : copier_(db.copier()) {
  if (copier_) copier_->hold();
}

Database::LogCopyHold::~LogCopyHold() {
  if (copier_) copier_->release();
}

}  // namespace tavolyn::db
