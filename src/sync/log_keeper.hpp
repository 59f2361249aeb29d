#pragma once
// Keeps this terminal's change log small while the program runs, on a thread
// of its own, beside the tills' writes (sync_log.hpp says what goes):
//   1. once, what an older release left: the entries of its "sync_log.db"
//      beside the database, then of the log's table in its former form,
//      slice by slice (SyncLog::import_older_file, import_older_table);
//      the log says they are on their way from the keeper's start to the
//      end of this pass (SyncLog::older_pending);
//   2. then every `every`, and at once when woken: this terminal's applied
//      cursors read afresh (its answers to the primary's heartbeats carry
//      them), and a prune of what no terminal needs any more.
// A failure is logged under "tavolyn_lib::sync::log" and tried again at the
// next pass; none reaches a caller.
//
// Its end (the destructor) stops the thread between two slices and joins it:
// keep it where it ends on its owner's thread, never on the database's
// (plug_change_log hands it to the sync manager slot).
//
// Thread safety: wake() and the reads may be called from any thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "sync/sync_log.hpp"

namespace tavolyn::sync {

inline constexpr std::chrono::milliseconds kKeepEvery{60'000};

class LogKeeper {
 public:
  LogKeeper(std::shared_ptr<SyncLog> log, std::filesystem::path older_file, std::chrono::milliseconds every = kKeepEvery);
  ~LogKeeper();
  LogKeeper(const LogKeeper&) = delete;
  LogKeeper& operator=(const LogKeeper&) = delete;

  // A pass now, without waiting for the period.
  void wake();
  // Waits until `passes` passes have ended (the import counting as the
  // first), or `timeout` has gone; true when they have.
  bool wait_passes(std::uint64_t passes, std::chrono::milliseconds timeout);

 private:
  void run();
  bool stopping() const;

  std::shared_ptr<SyncLog> log_;
  std::filesystem::path older_file_;
  std::chrono::milliseconds every_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable passed_;
  bool stopping_ = false;   // guarded by mutex_
  bool woken_ = false;      // guarded by mutex_
  std::uint64_t passes_ = 0;  // guarded by mutex_
  std::thread thread_;  // last: started once the fields above exist
};

}  // namespace tavolyn::sync
