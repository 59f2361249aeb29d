#include "sync/manager_slot.hpp"

#include <algorithm>
#include <tuple>

namespace tavolyn::sync {

SyncManagerSlot::~SyncManagerSlot() {
  calls_->close();
  // Before the services and the manager go: the thread sends through them.
  stop_sender_thread();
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
  // The entries committed before this send leave first: its announcement
  // speaks of their rows.
  send_posted();
  std::shared_lock lock(mutex_);
  if (!manager_) return false;
  // A command's note of the rows it changed (the lines it deleted, the rows
  // outside an order it wrote) is no message: its commit logged the rows.
  std::erase_if(payloads, [](const SyncPayload& p) {
    if (const auto* rows = std::get_if<OrderRecordsEvent>(&p)) return rows->orders.empty();
    if (const auto* rows = std::get_if<RecordsChangedEvent>(&p)) return rows->bundle.empty();
    return false;
  });
  if (!payloads.empty()) manager_->send_sync_messages(std::move(payloads));
  return true;
}

void SyncManagerSlot::post_logged(std::vector<SyncMessage> entries) {
  if (entries.empty()) return;
  // With no terminal to hear them they wait in the log, which every
  // terminal asks for as its link comes up: no thread is woken for nothing,
  // and the status counts them among what waits.
  {
    std::shared_lock held(mutex_);
    if (!manager_) return;
    if (!manager_->has_live_link()) {
      manager_->count_waiting(entries);
      return;
    }
  }
  std::lock_guard lock(posted_mutex_);
  if (sender_stopping_) return;  // they wait in the log
  for (auto& e : entries) posted_.push_back(std::move(e));
  if (!sender_thread_.joinable()) sender_thread_ = std::thread([this] { sender_loop(); });
  posted_cv_.notify_one();
}

std::function<void(std::vector<SyncMessage>)> SyncManagerSlot::logged_sink() {
  return [calls = calls_](std::vector<SyncMessage> entries) {
    calls->with([&](SyncManagerSlot& slot) { slot.post_logged(std::move(entries)); });
  };
}

void SyncManagerSlot::send_posted() {
  std::lock_guard sending(sending_mutex_);
  std::vector<SyncMessage> entries;
  {
    std::lock_guard lock(posted_mutex_);
    entries.swap(posted_);
  }
  if (entries.empty()) return;
  // Two writers' commits may hand theirs over in either order: their numbers tell.
  std::stable_sort(entries.begin(), entries.end(), [](const SyncMessage& a, const SyncMessage& b) {
    return std::tie(a.terminal_id, *a.seq) < std::tie(b.terminal_id, *b.seq);
  });
  std::shared_lock lock(mutex_);
  if (manager_) manager_->send_logged(entries);
}

void SyncManagerSlot::sender_loop() {
  while (true) {
    {
      std::unique_lock lock(posted_mutex_);
      posted_cv_.wait(lock, [&] { return sender_stopping_ || !posted_.empty(); });
      if (sender_stopping_) return;
    }
    send_posted();
  }
}

void SyncManagerSlot::wait_for_sent_records(std::chrono::milliseconds) {
  // Sent on the caller's thread: what was posted before the call is handed
  // on before it returns, or is being handed on by the slot's thread, which
  // holds the sending lock until it is.
  send_posted();
}

void SyncManagerSlot::stop_sender_thread() {
  std::thread thread;
  {
    std::lock_guard lock(posted_mutex_);
    sender_stopping_ = true;
    thread.swap(sender_thread_);
  }
  posted_cv_.notify_all();
  if (thread.joinable()) thread.join();
}

void SyncManagerSlot::set_change_log(std::shared_ptr<SyncLog> log, std::function<Status(db::Database&)> capture) {
  std::lock_guard lock(log_mutex_);
  change_log_ = std::move(log);
  capture_ = std::move(capture);
}

std::shared_ptr<SyncLog> SyncManagerSlot::change_log() const {
  std::lock_guard lock(log_mutex_);
  return change_log_;
}

Status SyncManagerSlot::capture_writes_of(db::Database& db) const {
  std::function<Status(db::Database&)> capture;
  {
    std::lock_guard lock(log_mutex_);
    capture = capture_;
  }
  return capture ? capture(db) : Status{};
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
