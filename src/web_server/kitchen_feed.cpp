#include "web_server/kitchen_feed.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace tavolyn::web {

KitchenFeed::KitchenFeed(sync::SyncSender* next, TerminalId terminal_id)
    : next_(next), terminal_id_(std::move(terminal_id)) {}

bool KitchenFeed::carries(const sync::SyncPayload& payload) {
  constexpr std::array<std::string_view, 5> kKitchenTypes = {"kot_created", "kot_status_changed",
                                                             "kot_priority_changed", "kot_item_status_changed",
                                                             "kds_session_invalidated"};
  auto type = sync::message_type_name(payload);
  return std::find(kKitchenTypes.begin(), kKitchenTypes.end(), type) != kKitchenTypes.end();
}

void KitchenFeed::publish_payload(const sync::SyncPayload& payload) {
  if (!carries(payload)) return;
  {
    std::lock_guard lock(mutex_);
    if (sinks_.empty()) return;
  }
  publish(sync::new_sync_message(terminal_id_ ? terminal_id_() : std::string("T1"), payload));
}

bool KitchenFeed::send_sync_message(sync::SyncPayload payload) {
  publish_payload(payload);
  return next_ != nullptr && next_->send_sync_message(std::move(payload));
}

bool KitchenFeed::send_sync_messages(std::vector<sync::SyncPayload> payloads) {
  for (const auto& payload : payloads) publish_payload(payload);
  return next_ != nullptr && next_->send_sync_messages(std::move(payloads));
}

bool KitchenFeed::send_detached(sync::SyncPayload payload) {
  publish_payload(payload);
  return next_ != nullptr && next_->send_detached(std::move(payload));
}

void KitchenFeed::publish(const sync::SyncMessage& message) {
  if (!carries(message.payload)) return;
  std::vector<std::shared_ptr<const Sink>> sinks;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, sink] : sinks_) sinks.push_back(sink);
  }
  if (sinks.empty()) return;
  auto text = std::make_shared<const std::string>(sync::serialize_sync_message(message));
  for (const auto& sink : sinks) (*sink)(text);
}

std::uint64_t KitchenFeed::subscribe(Sink sink) {
  std::lock_guard lock(mutex_);
  std::uint64_t id = next_id_++;
  sinks_.emplace_back(id, std::make_shared<const Sink>(std::move(sink)));
  return id;
}

void KitchenFeed::unsubscribe(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(sinks_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace tavolyn::web
