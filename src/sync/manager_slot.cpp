#include "sync/manager_slot.hpp"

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
  std::shared_lock lock(mutex_);
  if (!manager_) return false;
  manager_->send_sync_message(std::move(payload));
  return true;
}

bool SyncManagerSlot::send_sync_messages(std::vector<SyncPayload> payloads) {
  std::shared_lock lock(mutex_);
  if (!manager_) return false;
  manager_->send_sync_messages(std::move(payloads));
  return true;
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
