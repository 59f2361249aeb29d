#include "sync/manager_slot.hpp"

#include <algorithm>

namespace tavolyn::sync {

SyncManagerSlot::~SyncManagerSlot() {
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
  std::vector<std::pair<std::string, std::vector<std::string>>> removed;
  for (auto& p : payloads) {
    if (!is_note(p)) continue;
    auto& note = std::get<OrderRecordsEvent>(p);
    if (std::find(orders.begin(), orders.end(), note.order_id) == orders.end()) orders.push_back(note.order_id);
    removed.emplace_back(note.order_id, std::move(note.removed_item_ids));
  }
  std::erase_if(payloads, is_note);
  if (!payloads.empty()) manager_->send_sync_messages(std::move(payloads));
  if (!orders.empty()) send_order_records(*manager_, orders, removed);
  return true;
}

void SyncManagerSlot::set_order_records_reader(OrderRecordsReader reader) {
  std::lock_guard lock(reader_mutex_);
  records_reader_ = std::move(reader);
}

void SyncManagerSlot::send_order_records(
    SyncManager& manager, const std::vector<std::string>& orders,
    const std::vector<std::pair<std::string, std::vector<std::string>>>& removed) const {
  OrderRecordsReader reader;
  {
    std::lock_guard lock(reader_mutex_);
    reader = records_reader_;
  }
  // Away from every peer the rows would be dropped anyway; the full sync
  // after the reconnection brings them.
  if (!reader || !manager.has_live_link()) return;
  const std::string terminal = manager.current_terminal_id();
  std::vector<SyncPayload> records;
  for (const auto& id : orders) {
    auto read = reader(terminal, id);
    if (!read) continue;
    if (auto* rows = std::get_if<OrderRecordsEvent>(&*read)) {
      for (const auto& [order, lines] : removed) {
        if (order == id) rows->removed_item_ids.insert(rows->removed_item_ids.end(), lines.begin(), lines.end());
      }
    }
    records.push_back(std::move(*read));
  }
  if (!records.empty()) manager.send_sync_messages(std::move(records));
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
