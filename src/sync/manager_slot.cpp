#include "sync/manager_slot.hpp"

#include <algorithm>

namespace tavolyn::sync {

SyncManagerSlot::~SyncManagerSlot() {
  // Before the services and the manager go: the thread sends through them.
  stop_records_thread();
  std::vector<std::shared_ptr<void>> kept;
  {
    std::lock_guard lock(kept_mutex_);
    kept.swap(kept_);
  }
  kept.clear();
}

void SyncManagerSlot::keep_alive(std::shared_ptr<void> object) {
  std::lock_guard lock(kept_mutex_);
  kept_.push_back(std::move(object));
}

void SyncManagerSlot::set_services(std::shared_ptr<SyncServices> services) {
  std::lock_guard lock(kept_mutex_);
  services_ = services;
  kept_.push_back(std::move(services));
}

std::shared_ptr<SyncServices> SyncManagerSlot::services() const {
  std::lock_guard lock(kept_mutex_);
  return services_.lock();
}

void SyncManagerSlot::fill(std::shared_ptr<SyncManager> manager) {
  std::unique_lock lock(mutex_);
  manager_ = std::move(manager);
}

std::shared_ptr<SyncManager> SyncManagerSlot::manager() const {
  std::shared_lock lock(mutex_);
  return manager_;
}

bool SyncManagerSlot::send_sync_message(SyncPayload payload) {
  std::vector<SyncPayload> one;
  one.push_back(std::move(payload));
  return send_sync_messages(std::move(one));
}

bool SyncManagerSlot::send_sync_messages(std::vector<SyncPayload> payloads) {
  std::shared_lock lock(mutex_);
  if (!manager_) return false;
  std::vector<std::string> orders = orders_named(payloads);
  // A change's note of the lines it deleted is no message of its own: it
  // goes with the order's rows, read after the change.
  auto is_note = [](const SyncPayload& p) {
    const auto* note = std::get_if<OrderRecordsEvent>(&p);
    return note != nullptr && note->orders.empty();
  };
  RemovedLines removed;
  for (auto& p : payloads) {
    if (!is_note(p)) continue;
    auto& note = std::get<OrderRecordsEvent>(p);
    if (std::find(orders.begin(), orders.end(), note.order_id) == orders.end()) orders.push_back(note.order_id);
    removed.emplace_back(note.order_id, std::move(note.removed_item_ids));
  }
  // A note of rows written outside an order: they follow as the order's do.
  auto is_records_note = [](const SyncPayload& p) {
    const auto* note = std::get_if<RecordsChangedEvent>(&p);
    return note != nullptr && note->bundle.empty();
  };
  std::vector<std::string> records;
  for (auto& p : payloads) {
    if (!is_records_note(p)) continue;
    for (auto& name : std::get<RecordsChangedEvent>(p).changed) {
      if (std::find(records.begin(), records.end(), name) == records.end()) records.push_back(std::move(name));
    }
  }
  std::erase_if(payloads, [&](const SyncPayload& p) { return is_note(p) || is_records_note(p); });
  if (!payloads.empty()) manager_->send_sync_messages(std::move(payloads));
  // Away from every peer the rows go into the change log, which hands them
  // to each terminal as it comes back; without a log they would be dropped,
  // and the full sync after the reconnection brings them.
  if ((!orders.empty() || !records.empty()) && (manager_->has_live_link() || manager_->sync_log())) {
    queue_order_records({std::move(orders), std::move(removed), std::move(records)});
  }
  return true;
}

void SyncManagerSlot::set_order_records_reader(OrderRecordsReader reader) {
  std::lock_guard lock(reader_mutex_);
  records_reader_ = std::move(reader);
}

void SyncManagerSlot::set_records_reader(RecordsReader reader) {
  std::lock_guard lock(reader_mutex_);
  rows_reader_ = std::move(reader);
}

void SyncManagerSlot::queue_order_records(RecordsJob job) {
  {
    std::lock_guard lock(reader_mutex_);
    if (!records_reader_) job.orders.clear();
    if (!rows_reader_) job.records.clear();
    if (job.orders.empty() && job.records.empty()) return;
  }
  std::lock_guard lock(jobs_mutex_);
  if (jobs_stopping_) return;
  jobs_.push_back(std::move(job));
  ++jobs_queued_;
  if (!records_thread_.joinable()) records_thread_ = std::thread([this] { records_loop(); });
  jobs_cv_.notify_one();
}

void SyncManagerSlot::records_loop() {
  while (true) {
    RecordsJob job;
    std::uint64_t taken = 0;
    {
      std::unique_lock lock(jobs_mutex_);
      jobs_cv_.wait(lock, [&] { return jobs_stopping_ || !jobs_.empty(); });
      if (jobs_stopping_) return;
      taken = jobs_queued_;
      // Every change queued meanwhile: one read after all of them is as
      // fresh as a read after each.
      for (; !jobs_.empty(); jobs_.pop_front()) {
        for (auto& id : jobs_.front().orders) {
          if (std::find(job.orders.begin(), job.orders.end(), id) == job.orders.end()) job.orders.push_back(id);
        }
        for (auto& lines : jobs_.front().removed) job.removed.push_back(std::move(lines));
        for (auto& name : jobs_.front().records) {
          if (std::find(job.records.begin(), job.records.end(), name) == job.records.end()) {
            job.records.push_back(std::move(name));
          }
        }
      }
    }
    send_order_records(job);
    {
      std::lock_guard lock(jobs_mutex_);
      jobs_sent_ = taken;
    }
    sent_cv_.notify_all();
  }
}

void SyncManagerSlot::wait_for_sent_records(std::chrono::milliseconds at_most) {
  std::unique_lock lock(jobs_mutex_);
  const std::uint64_t upto = jobs_queued_;
  sent_cv_.wait_for(lock, at_most, [&] { return jobs_stopping_ || jobs_sent_ >= upto; });
}

void SyncManagerSlot::stop_records_thread() {
  std::thread thread;
  {
    std::lock_guard lock(jobs_mutex_);
    jobs_stopping_ = true;
    thread.swap(records_thread_);
  }
  jobs_cv_.notify_all();
  sent_cv_.notify_all();
  if (thread.joinable()) thread.join();
}

void SyncManagerSlot::send_order_records(const RecordsJob& job) const {
  OrderRecordsReader reader;
  RecordsReader rows_reader;
  {
    std::lock_guard lock(reader_mutex_);
    reader = records_reader_;
    rows_reader = rows_reader_;
  }
  std::shared_ptr<SyncManager> manager = this->manager();
  if (!manager || !(manager->has_live_link() || manager->sync_log())) return;
  const std::string terminal = manager->current_terminal_id();
  std::vector<SyncPayload> records;
  for (const auto& id : job.orders) {
    if (!reader) break;
    auto read = reader(terminal, id);
    if (!read) continue;
    if (auto* rows = std::get_if<OrderRecordsEvent>(&*read)) {
      for (const auto& [order, lines] : job.removed) {
        if (order == id) rows->removed_item_ids.insert(rows->removed_item_ids.end(), lines.begin(), lines.end());
      }
    }
    records.push_back(std::move(*read));
  }
  if (rows_reader && !job.records.empty()) {
    if (auto rows = rows_reader(terminal, job.records, manager->has_sync_server())) records.push_back(std::move(*rows));
  }
  if (!records.empty()) manager->send_sync_messages(std::move(records));
}

void SyncManagerSlot::set_received_listener(std::function<void(const SyncMessage&)> listener) {
  std::lock_guard lock(listener_mutex_);
  listener_ = std::move(listener);
}

void SyncManagerSlot::notify_received(const SyncMessage& message) const {
  std::function<void(const SyncMessage&)> listener;
  {
    std::lock_guard lock(listener_mutex_);
    listener = listener_;
  }
  if (listener) listener(message);
}

}  // namespace tavolyn::sync
