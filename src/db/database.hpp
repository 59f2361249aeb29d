#pragma once
// The managed database state that every command shares: the path of "pos.db",
// one connection that writes, behind a mutual-exclusion lock, and a small pool
// of read-only connections to the same file for work that only reads.
//
// A command locks the connection for its whole body. When a holder unwinds
// with an exception (an unexpected fault, not an error result) the lock is
// poisoned for good and every later lock() fails with
// "poisoned lock: another task failed inside".
//
// Commands hand their bodies to run(), which locks the connection on a thread
// of its own and runs them there one after another, while the caller waits.
// Run on whichever thread asked, each body met the connection cold: SQLite's
// pages, the prepared statements and the connection itself followed the lock
// from processor to processor, and that roughly doubled what a small read
// held the connection for. On one thread they stay in one processor's caches.
// The caller sleeps until its work is done and is woken by the thread that
// did it; the thread sleeps while nothing is queued and is woken by the next
// caller. Nobody waits by spinning: a till on a small fanless machine would
// pay for every spin in heat.
//
// Work that only reads goes to read() instead, which runs it on the caller's
// own thread on a read-only connection of the pool, beside the writes and
// beside other reads. The file is in WAL mode, so such a read sees every
// write committed before its first statement, and one read's statements all
// see the same moment (they run inside one read transaction). It never sees
// what a write in progress has not committed yet, and it can never write:
// the connection is opened read-only. Where there is no pool (a database in
// memory, a file not in WAL mode, a file being replaced) read() serves the
// work through run() on the shared connection instead, so that callers need
// not care.
//
// Copying the log into the file. In WAL mode SQLite appends each commit to
// the log, and by default the commit that finds the log past 1,000 pages
// copies it into the file (a checkpoint) before it returns: that commit held
// the till's write for 20-60 ms while it copied and waited for the disk,
// about every 60 order lines. For a file in WAL mode the shared connection
// copies nothing itself: its commits only note how many frames the log
// holds (SQLite's WAL hook), and once it holds `copier_frames` they wake a
// thread of the Database's own, which copies as much as it can (a PASSIVE
// checkpoint) from a connection of its own, with no lock held, beside the
// writes. A commit never waits for it. The next write that finds the whole
// log copied starts it afresh. No copy can pass a reader still on older
// pages; there, as SQLite has it, the log grows until the reader ends and
// the next copy catches up, since bounding it harder would make a till wait
// for a report. Should the copier fall behind anyway (no thread to be had,
// a disk slower than the writes), a commit that finds the log past
// `commit_frames` copies it itself, as every commit past 1,000 pages did
// before, so the log stays bounded; in normal operation no commit copies.
// At the end the last connection to close copies the whole log (SQLite's
// own close), so a file copied after the Database is gone is whole.
// One file has one copier in this process, whatever the Databases on it
// (the full sync opens a second one on pos.db beside the commands'): they
// share it, each commit of either wakes it, and a LogCopyHold of either
// keeps all its copies out. Two copiers would meet as SQLite's checkpoint
// lock refuses one of them, and a hold taken on one Database would leave
// the other's copies free to refuse the holder's own checkpoint as busy.
// The WAL hook of the shared connection belongs to the Database: setting
// `PRAGMA wal_autocheckpoint` on it hands the copying back to the commits.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::db {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

class Database;
class LogCopier;  // the copier of one file's log (database.cpp)
class FileGroup;  // every Database of this process on one file (database.cpp)
class LockedConnection;

// Replacing the file. Every Database of this process on one file (the
// commands', the web server's, the platforms' processor's, a background
// task's) is one of that file's group, and a replacement of the file
// (db/replace.hpp) moves every one of them onto the new file together:
// from its beginning every lock() of any of them waits, the locks taken
// before are given back, the replacement locks each of them, moves its
// connection, and lets the waiting locks go on, onto the new file. No write
// of any of them can land on the old file once it is being replaced, nor
// be answered and lost with it. A thread that already holds one of the
// group's locks takes the others without waiting, so that work nested that
// way ends and lets the replacement begin.
//
// A hold of the file while it lives: what a lock() holds, and what opening
// a connection of one's own and making it a Database holds (hold_file),
// so that a connection opened just before a replacement is not made into
// a Database after it, on the old file. Move-only; belongs to the thread
// that took it.
class FileHold {
 public:
  FileHold() = default;
  FileHold(FileHold&& other) noexcept;
  FileHold& operator=(FileHold&&) = delete;
  FileHold(const FileHold&) = delete;
  ~FileHold();

 private:
  friend class Database;
  friend FileHold hold_file(const std::filesystem::path& path);
  explicit FileHold(std::shared_ptr<FileGroup> group);

  std::shared_ptr<FileGroup> group_;  // none: a database in memory
  std::thread::id holder_;
};

// Waits for a replacement of the file under way, then holds it.
FileHold hold_file(const std::filesystem::path& path);

// The replacement's side (db/replace.cpp): begin() holds back every new
// lock() of the group but the calling thread's and waits, `patience` at
// most, for every hold taken before to be given back; others() then locks
// every other Database of the group. The waiting locks go on once the
// FileSwap is gone. Errors of begin(): "another task kept the database
// file for N s", "a replacement was started from inside database work".
class FileSwap {
 public:
  static Result<FileSwap, std::string> begin(Database& db, std::chrono::milliseconds patience);
  FileSwap(FileSwap&& other) noexcept;
  FileSwap& operator=(FileSwap&&) = delete;
  FileSwap(const FileSwap&) = delete;
  ~FileSwap();

  // The group's other Databases, each locked (one whose lock is poisoned
  // is left out: it writes nothing more).
  std::vector<LockedConnection> lock_others();

 private:
  FileSwap(std::shared_ptr<FileGroup> group, Database* db) : group_(std::move(group)), db_(db) {}
  std::shared_ptr<FileGroup> group_;  // none: nothing to hold back
  Database* db_ = nullptr;
};

// When the log is copied; see above. A page is one frame of the log.
struct LogCopyLimits {
  int copier_frames = 1000;   // SQLite's own point for a checkpoint
  int commit_frames = 32768;  // 128 MB of 4 KB pages: only a copier far behind
};

// Exclusive access to the shared connection for as long as it lives.
class LockedConnection {
 public:
  LockedConnection(LockedConnection&&) noexcept = default;
  ~LockedConnection();

  Connection& operator*() const { return *conn_; }
  Connection* operator->() const { return conn_; }
  Connection& connection() const { return *conn_; }

  // Swaps in another connection (replacement of the database file); the old
  // connection is returned so that the caller closes it at a moment of its
  // choosing. The read-only connections are closed first (after the reads
  // that use them have ended) and open again only on the file of `fresh`;
  // the log's copier lets go of the old file likewise (after a copy under
  // way) and copies only the log of `fresh`, when it has one.
  Connection replace(Connection fresh);

 private:
  friend class Database;
  LockedConnection(FileHold hold, std::unique_lock<std::mutex> lock, Database* db);

  FileHold hold_;  // let go after the lock
  std::unique_lock<std::mutex> lock_;
  Database* db_;
  Connection* conn_;
  int exceptions_at_entry_;
};

inline constexpr const char* kNestedRunText = "database work was started from inside other database work";

class Database {
 public:
  // How many read-only connections the pool opens at most; a read that finds
  // all of them lent waits for the first one back. As many as the threads
  // that read at once at most: the command pool's eight and the browser
  // host's eight connection loops, which serve reads where they arrive.
  // With fewer, reads queued for a connection under load, each wait a
  // sleep and a wake-up. They open only as they are needed, so a till
  // with few callers keeps few.
  static constexpr std::size_t kReaders = 16;

  Database(std::filesystem::path path, Connection conn, LogCopyLimits limits = {});
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  const std::filesystem::path& path() const { return path_; }

  // Waits for the connection; fails with kPoisonedLockText once poisoned.
  Result<LockedConnection, std::string> lock();

  // Calls work(locked) with the connection locked, on the connection's own
  // thread, and returns what it returned; R(err(kPoisonedLockText)) once the
  // lock is poisoned, and R(err(kNestedRunText)) when called from inside
  // such work or inside read() (which would otherwise wait for itself). An
  // exception thrown by the work poisons the lock and is rethrown here, in
  // the caller's thread.
  template <class F, class R = std::invoke_result_t<F&, LockedConnection&>>
    requires std::is_constructible_v<R, Err<std::string>>
  R run(F&& work) {
    struct Call final : Job {
      explicit Call(F& f) : f(f) {}
      void run(LockedConnection& locked) override { result.emplace(f(locked)); }
      void refuse(std::string text) override { result.emplace(err(std::move(text))); }
      F& f;
      std::optional<R> result;
    } call(work);
    hand_over(call);
    return std::move(*call.result);
  }

  // Calls work(conn) on a read-only connection, on the caller's thread, and
  // returns what it returned; where there is no pool, through run() on the
  // shared connection. The errors of run() alike: R(err(kPoisonedLockText))
  // once the lock is poisoned (a fault inside read work poisons it too, as
  // it would have inside run()), R(err(kNestedRunText)) from inside other
  // database work. Never give it work that writes: it fails there with
  // SQLite's "attempt to write a readonly database".
  template <class F, class R = std::invoke_result_t<F&, Connection&>>
    requires std::is_constructible_v<R, Err<std::string>>
  R read(F&& work) {
    if (inside_work()) return R(err(std::string(kNestedRunText)));
    if (poisoned_.load(std::memory_order_acquire)) return R(err(std::string(kPoisonedLockText)));
    ReaderLease lease = borrow_reader();
    if (!lease) return run([&](LockedConnection& locked) -> R { return work(*locked); });
    std::optional<R> result;
    {
      WorkScope inside;
      try {
        result.emplace(work(*lease.conn));
      } catch (...) {
        lease.spoiled = true;
        poisoned_.store(true, std::memory_order_release);
        throw;
      }
    }
    return std::move(*result);
  }

  // Work done to the shared connection now, and to every connection that
  // replaces it (a restored or downloaded file) before any other work meets
  // it: what every writer of this file must carry (the change log's capture
  // of what a commit changed). Runs under the connection's lock; a failure
  // of the first run is returned, one at a replacement is logged.
  Status set_connection_setup(std::function<Status(Connection&)> setup);

  // How many times the shared connection was put on another file (a restored
  // backup, a downloaded copy) since the Database was made. What a reader
  // keeps of the file in memory (a position in it, a number read from it) is
  // the old file's once this has moved: read it again before acting on it.
  std::uint64_t file_generation() const { return file_generation_.load(std::memory_order_acquire); }

  // How many read-only connections are open now, lent or idle: what tests
  // watch to see the pool at work.
  std::size_t open_reader_count();

  // The log's copier. Each call is safe from any thread, inside database
  // work or outside it; none takes the connection's lock.
  //
  // Whether the log is copied by the copier (a file in WAL mode).
  bool copies_log();
  // Frames in the log after the shared connection's last commit; 0 once the
  // log starts afresh, and always without a copier.
  int log_frames() const { return log_frames_.load(std::memory_order_relaxed); }
  // Wakes the copier as a commit past `copier_frames` would.
  void request_log_copy();
  // Copies the log on the caller's thread, after the copy under way if
  // any, and returns when done: for work that bounds the log itself between
  // its own transactions (the full-sync import). Nothing without a copier.
  void copy_log();
  // Copies that ran to the end: by the copier of this Database's file
  // since it began (also for the other Databases on that file, and by
  // copy_log), and by this Database's commits.
  struct LogCopies {
    std::uint64_t by_copier = 0;
    std::uint64_t by_commits = 0;
  };
  LogCopies log_copies() const;

  // While it lives no copy starts and none is under way: for a caller that
  // runs a checkpoint of its own, which SQLite would refuse as busy beside
  // the copier's (PRAGMA wal_checkpoint(TRUNCATE) before a file is swapped).
  class LogCopyHold {
   public:
    explicit LogCopyHold(Database& db);
    ~LogCopyHold();
    LogCopyHold(const LogCopyHold&) = delete;
    LogCopyHold& operator=(const LogCopyHold&) = delete;

   private:
    std::shared_ptr<LogCopier> copier_;  // none without a copier
  };

 private:
  friend class LockedConnection;
  friend class FileSwap;

  std::function<Status(Connection&)> connection_setup_;  // guarded by the connection's lock
  std::atomic<std::uint64_t> file_generation_{0};        // moved under the connection's lock

  // One call of run(), on its caller's stack until it is done.
  struct Job {
    virtual void run(LockedConnection& locked) = 0;
    virtual void refuse(std::string text) = 0;
    std::exception_ptr fault;
    std::atomic<std::uint32_t> state{0};  // 0 queued, 1 done, 2 queued with its caller asleep

   protected:
    ~Job() = default;
  };
  void hand_over(Job& job);
  void serve();

  // Marks the calling thread as inside database work while it lives.
  class WorkScope {
   public:
    WorkScope();
    ~WorkScope();
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;
  };
  static bool inside_work();

  // A read-only connection lent to one read, inside a read transaction;
  // empty when there is none to lend. Given back (or closed, when spoiled or
  // when the pool was closed meanwhile) as it goes away.
  struct ReaderLease {
    ReaderLease() = default;
    ReaderLease(Database* db, std::unique_ptr<Connection> conn, std::uint64_t generation)
        : db(db), conn(std::move(conn)), generation(generation) {}
    ReaderLease(ReaderLease&& o) noexcept = default;
    ReaderLease& operator=(ReaderLease&&) = delete;
    ~ReaderLease();
    explicit operator bool() const { return conn != nullptr; }

    Database* db = nullptr;
    std::unique_ptr<Connection> conn;
    std::uint64_t generation = 0;
    bool spoiled = false;
  };
  ReaderLease borrow_reader();
  void give_back(ReaderLease& lease);
  // Closes every read-only connection once no read uses one; with `file`
  // empty the pool stays closed, else it opens again on that file.
  void reopen_readers(std::string file);

  // The copier. follow_log() hooks `conn` (the new shared connection) and
  // takes the copier of its file, after any copy under way of the old one.
  void follow_log(Connection& conn);
  static int note_commit(void* self, sqlite3* conn, const char* schema, int frames);
  std::shared_ptr<LogCopier> copier() const;

  std::filesystem::path path_;
  std::shared_ptr<FileGroup> group_;  // none for a database in memory
  std::mutex mutex_;
  Connection conn_;                   // guarded by mutex_
  std::atomic<bool> poisoned_{false};  // set with mutex_ held, or by a read's fault

  std::mutex queue_mutex_;
  std::condition_variable queue_ready_;
  std::deque<Job*> queue_;                // guarded by queue_mutex_
  std::atomic<bool> stopping_{false};     // set under queue_mutex_
  bool server_asleep_ = false;            // guarded by queue_mutex_
  std::thread server_;                    // started by the first run()

  // The pool. A connection is opened when a read finds none idle and fewer
  // than kReaders open; the most recently returned is lent first, so that a
  // lone caller keeps meeting the same warm statements and pages.
  enum class Readers : std::uint8_t { untried, usable, unusable, closed };
  std::mutex readers_mutex_;
  std::condition_variable reader_returned_;
  std::string readers_file_;                          // guarded by readers_mutex_
  Readers readers_state_ = Readers::untried;          // guarded by readers_mutex_
  std::vector<std::unique_ptr<Connection>> idle_;     // guarded by readers_mutex_
  std::size_t lent_ = 0;                              // guarded by readers_mutex_
  std::uint64_t readers_generation_ = 0;              // guarded by readers_mutex_

  // The copier. Lock order: mutex_ (a commit, a replacement) before the
  // copier's own; the copier never takes mutex_, so that nothing holding
  // the connection waits for a copy that waits for the connection.
  const LogCopyLimits limits_;
  std::atomic<int> log_frames_{0};
  std::atomic<std::uint64_t> copies_by_commits_{0};
  LogCopier* hooked_copier_ = nullptr;      // guarded by mutex_: what the commits wake
  mutable std::mutex copier_ref_mutex_;
  std::shared_ptr<LogCopier> copier_;       // guarded by copier_ref_mutex_; empty: no copier
};

}  // namespace tavolyn::db
