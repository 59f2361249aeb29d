#pragma once
// The managed state "syncManager": one reader-writer lock over this
// terminal's sync manager, empty until the start-up fills it and kept for the
// rest of the program. Commands reach it as a SyncSender; the sync tasks use
// the manager itself through with_manager().
//
// Thread safety: any number of users hold the slot shared for the whole of
// an operation (a send included); fill() waits until they have finished.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "sync/service_board.hpp"
#include "sync/messages/sender.hpp"
#include "sync/sync_manager.hpp"

namespace tavolyn::sync {

class SyncServices;

class SyncManagerSlot;

// The way into a slot for what may outlive it or runs on its services' own
// threads (a database's capture, the message handlers' callbacks). A share
// of the slot taken there could be the last one once its owner lets go, and
// would end the slot, and with it the services, on one of their own threads,
// which cannot join itself. Through this a call finds the slot while it
// lives and nothing once it goes; the slot's end waits for the calls under
// way. Thread safe.
class SlotCalls {
 public:
  // Calls f(slot) and returns true, or returns false once the slot is going.
  template <class F>
  bool with(F&& f) {
    SyncManagerSlot* slot = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (slot_ == nullptr) return false;
      slot = slot_;
      ++under_way_;
    }
    struct Done {
      SlotCalls* calls;
      ~Done() { calls->done(); }
    } done{this};
    std::forward<F>(f)(*slot);
    return true;
  }

 private:
  friend class SyncManagerSlot;
  void done() {
    std::lock_guard lock(mutex_);
    if (--under_way_ == 0) idle_.notify_all();
  }
  // The slot begins to go: no call starts any more, and those under way end.
  void close() {
    std::unique_lock lock(mutex_);
    slot_ = nullptr;
    idle_.wait(lock, [&] { return under_way_ == 0; });
  }
  std::mutex mutex_;
  std::condition_variable idle_;
  SyncManagerSlot* slot_ = nullptr;  // guarded by mutex_
  int under_way_ = 0;                // guarded by mutex_
};

class SyncManagerSlot final : public SyncSender {
 public:
  SyncManagerSlot() { calls_->slot_ = this; }
  ~SyncManagerSlot() override;
  // What the services' threads call the slot through.
  const std::shared_ptr<SlotCalls>& calls() const { return calls_; }
  void fill(std::shared_ptr<SyncManager> manager);
  // Keeps `object` (the running sync services) for the slot's life; it goes
  // first when the slot goes, while the manager is still in it.
  void keep_alive(std::shared_ptr<void> object);

  // Runs `f(SyncManager*)` under a shared hold; null when the slot is empty.
  template <class F>
  decltype(auto) with_manager(F&& f) const {
    std::shared_lock lock(mutex_);
    return std::forward<F>(f)(manager_.get());
  }

  // A share of the manager, for a task that keeps one field of it alive.
  std::shared_ptr<SyncManager> manager() const;

  // The run's sync services (their tasks and the discovery slot), kept as
  // keep_alive keeps an object; none until the start-up makes them.
  void set_services(std::shared_ptr<SyncServices> services);
  std::shared_ptr<SyncServices> services() const;

  // SyncSender: the manager's send_sync_message under a shared hold, after
  // the entries posted before it; false, doing nothing, when the slot is
  // empty. A command's note of the rows it changed is no message of its own
  // any more (the capture logs the rows): it is dropped.
  bool send_sync_message(SyncPayload payload) override;
  bool send_sync_messages(std::vector<SyncPayload> payloads) override;

  // This terminal's own change log entries, just committed (the change
  // capture's hand-over, change_capture.hpp): queued here, on the committing
  // thread under the database lock, and sent by the slot's thread in their
  // order, or by the next send of this terminal, which hands them on before
  // what it sends itself (so a change's announcement follows its rows).
  void post_logged(std::vector<SyncMessage> entries);
  // The same through a handle that may outlive the slot (a database's
  // capture): once the slot is gone, posting does nothing (the entries wait
  // in the log).
  std::function<void(std::vector<SyncMessage>)> logged_sink();

  // Returns once every entry posted before the call has been handed to the
  // manager, or `at_most` has passed. What the caller sends next then leaves
  // after those rows: a table let go once its order is settled never
  // reaches a terminal before the order's own settled rows, which that
  // terminal checks before seating the table again.
  void wait_for_sent_records(std::chrono::milliseconds at_most);

  // This terminal's change log and the capture of what the writers of its
  // database commit (change_capture.hpp plug_change_log sets both): every
  // Database the program writes through is captured alike. None until set.
  void set_change_log(std::shared_ptr<SyncLog> log, std::function<Status(db::Database&)> capture);
  std::shared_ptr<SyncLog> change_log() const;
  // Captures what `db`'s connection commits; nothing without a change log.
  Status capture_writes_of(db::Database& db) const;

  // One listener told of every message received from another terminal once
  // it is applied (the run's kitchen feed); none until set.
  void set_received_listener(std::function<void(const SyncMessage&)> listener);
  void notify_received(const SyncMessage& message) const;

  // What this run's network services are doing (the sync server, the local
  // web server), for the screens; kept for the slot's life.
  ServiceBoard& service_board() const { return *service_board_; }

 private:
  // Hands every posted entry on, in their order; under sending_mutex_.
  void send_posted();
  void sender_loop();
  void stop_sender_thread();

  std::mutex posted_mutex_;
  std::condition_variable posted_cv_;
  std::vector<SyncMessage> posted_;  // guarded by posted_mutex_
  bool sender_stopping_ = false;     // guarded by posted_mutex_
  std::thread sender_thread_;        // started by the first post, under posted_mutex_
  std::mutex sending_mutex_;         // held while posted entries are handed on, in order
  std::shared_ptr<SlotCalls> calls_ = std::make_shared<SlotCalls>();
  mutable std::mutex log_mutex_;
  std::shared_ptr<SyncLog> change_log_;                   // guarded by log_mutex_
  std::function<Status(db::Database&)> capture_;          // guarded by log_mutex_
  mutable std::mutex listener_mutex_;
  std::function<void(const SyncMessage&)> listener_;  // guarded by listener_mutex_
  mutable std::shared_mutex mutex_;
  std::shared_ptr<SyncManager> manager_;  // guarded by mutex_
  mutable std::mutex kept_mutex_;
  std::vector<std::shared_ptr<void>> kept_;  // guarded by kept_mutex_
  std::weak_ptr<SyncServices> services_;     // guarded by kept_mutex_
  std::shared_ptr<ServiceBoard> service_board_ = std::make_shared<ServiceBoard>();
};

}  // namespace tavolyn::sync
