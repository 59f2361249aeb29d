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

#include "sync/messages/sender.hpp"
#include "sync/sync_manager.hpp"

namespace tavolyn::sync {

class SyncServices;

class SyncManagerSlot final : public SyncSender {
 public:
  ~SyncManagerSlot() override;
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

  // SyncSender: the manager's send_sync_message under a shared hold; false,
  // doing nothing, when the slot is empty.
  bool send_sync_message(SyncPayload payload) override;
  bool send_sync_messages(std::vector<SyncPayload> payloads) override;

  // Reads an order's stored rows for the other terminals (the run's
  // database); none until set, and then no rows go with a change. After each
  // send of a change that names orders, while a link is up, one
  // "order_records" message per named order follows the change's own. The
  // rows are read and sent by one thread of the slot's, never on the
  // sender's: a command returns without waiting for the database again, and
  // the copies of one order leave in the order they were read, each read
  // after the change it follows, so no terminal meets an older copy after a
  // newer one (it would bring back a line the newer one deleted). Changes
  // still waiting when the thread comes to them are read once.
  using OrderRecordsReader =
      std::function<std::optional<SyncPayload>(std::string_view terminal_id, std::string_view order_id)>;
  void set_order_records_reader(OrderRecordsReader reader);

  // Reads the rows that a change's "records_changed" note names, as one
  // "records_changed" message with its bundle, on the same thread and by
  // the same rules as an order's rows, after the orders of the same change.
  // `authority` is true on the primary, whose copy of the restaurant's
  // set-up is the one every terminal takes; elsewhere those tables are not
  // read. None until set, and then such notes send nothing.
  using RecordsReader = std::function<std::optional<SyncPayload>(
      std::string_view terminal_id, const std::vector<std::string>& changed, bool authority)>;
  void set_records_reader(RecordsReader reader);

  // Returns once the rows of every change sent before the call have been
  // handed to the manager, or the slot's thread stops, or `at_most` has
  // passed. What the caller sends next then leaves after those rows: a table
  // let go once its order is settled never reaches a terminal before the
  // order's own settled rows, which that terminal checks before seating the
  // table again. Never from under the database lock (the rows are read from
  // the database).
  void wait_for_sent_records(std::chrono::milliseconds at_most);

  // One listener told of every message received from another terminal once
  // it is applied (the run's kitchen feed); none until set.
  void set_received_listener(std::function<void(const SyncMessage&)> listener);
  void notify_received(const SyncMessage& message) const;

 private:
  using RemovedLines = std::vector<std::pair<std::string, std::vector<std::string>>>;
  // The orders a change named, and (order id, its deleted lines) to ride on
  // the rows of that order.
  struct RecordsJob {
    std::vector<std::string> orders;
    RemovedLines removed;
    std::vector<std::string> records;  // what "records_changed" notes named
  };
  void queue_order_records(RecordsJob job);
  void records_loop();
  // The rows of the job's orders, sent after the change that named them.
  void send_order_records(const RecordsJob& job) const;
  void stop_records_thread();

  mutable std::mutex reader_mutex_;
  OrderRecordsReader records_reader_;  // guarded by reader_mutex_
  RecordsReader rows_reader_;          // guarded by reader_mutex_
  std::mutex jobs_mutex_;
  std::condition_variable jobs_cv_;
  std::deque<RecordsJob> jobs_;   // guarded by jobs_mutex_
  bool jobs_stopping_ = false;    // guarded by jobs_mutex_
  std::uint64_t jobs_queued_ = 0;  // guarded by jobs_mutex_; every job ever queued
  std::uint64_t jobs_sent_ = 0;    // guarded by jobs_mutex_; of those, the ones sent
  std::condition_variable sent_cv_;
  std::thread records_thread_;    // started by the first job, under jobs_mutex_
  mutable std::mutex listener_mutex_;
  std::function<void(const SyncMessage&)> listener_;  // guarded by listener_mutex_
  mutable std::shared_mutex mutex_;
  std::shared_ptr<SyncManager> manager_;  // guarded by mutex_
  mutable std::mutex kept_mutex_;
  std::vector<std::shared_ptr<void>> kept_;  // guarded by kept_mutex_
  std::weak_ptr<SyncServices> services_;     // guarded by kept_mutex_
};

}  // namespace tavolyn::sync
