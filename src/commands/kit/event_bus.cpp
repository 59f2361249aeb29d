/*
 * Turns each emitted event into one JSON text and passes it to the subscribed sinks in the order
 * they subscribed. A subscription is a move-only handle that removes its sink by number when it
 * ends. Listener counts per event name decide whether a held payload is stored; the next listener
 * to register takes it out and has it emitted again to every sink.
 */
#include "commands/kit/event_bus.hpp"

#include <algorithm>
#include <optional>

#include "json/write.hpp"

namespace tavolyn::commands {

EventBus::Subscription::Subscription(Subscription&& other) noexcept
    : bus_(std::move(other.bus_)), id_(other.id_) {
  // Id 0 marks a handle without a registration, so the moved-from object's destructor leaves the
  // sink alone.
  other.id_ = 0;
}

EventBus::Subscription& EventBus::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // Must come before id_ is overwritten, or the old sink could no longer be unsubscribed.
    release();
    bus_ = std::move(other.bus_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

EventBus::Subscription::~Subscription() { release(); }

void EventBus::Subscription::release() {
  if (id_ == 0) return;
  if (auto bus = bus_.lock()) (*bus)->unsubscribe(id_);
  id_ = 0;
}

EventBus::EventBus() : self_(std::make_shared<EventBus*>(this)) {}

EventBus::~EventBus() = default;

EventBus::Subscription EventBus::subscribe(Sink sink) {
  std::lock_guard lock(mutex_);
  std::uint64_t id = next_sink_++;
  sinks_.push_back(Entry{id, std::make_shared<const Sink>(std::move(sink))});
  return Subscription(self_, id);
}

void EventBus::unsubscribe(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(sinks_, [id](const Entry& e) { return e.id == id; });
}

std::size_t EventBus::subscriber_count() const {
  std::lock_guard lock(mutex_);
  return sinks_.size();
}

void EventBus::emit_held(std::string_view event, std::string_view payload_json) {
  {
    std::lock_guard lock(mutex_);
    auto heard = listeners_.find(event);
    if (heard == listeners_.end() || heard->second == 0) held_.insert_or_assign(std::string(event), std::string(payload_json));
  }
  emit(event, payload_json);
}

void EventBus::listener_added(std::string_view event) {
  std::optional<std::string> payload;
  {
    std::lock_guard lock(mutex_);
    auto [count, inserted] = listeners_.try_emplace(std::string(event), 0);
    ++count->second;
    if (auto kept = held_.find(event); kept != held_.end()) {
      payload = std::move(kept->second);
      held_.erase(kept);
    }
  }
  // Outside the lock: a sink may call back into the bus.
  if (payload) emit(event, *payload);
}

void EventBus::listener_removed(std::string_view event) {
  std::lock_guard lock(mutex_);
  // The entry stays at zero, which is why emit_held tests for a zero count as well as a missing
  // name.
  if (auto count = listeners_.find(event); count != listeners_.end() && count->second > 0) --count->second;
}

std::uint64_t EventBus::emit(std::string_view event, std::string_view payload_json) {
  std::vector<std::shared_ptr<const Sink>> targets;
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    // Numbered under the lock but delivered after it, so messages from two threads may reach a
    // sink out of id order.
    id = next_event_++;
    targets.reserve(sinks_.size());
    // The shared pointers keep each sink alive through its call even if it is unsubscribed
    // meanwhile.
    for (const auto& e : sinks_) targets.push_back(e.sink);
  }
  std::string text;
  text.reserve(event.size() + payload_json.size() + 48);
  text += "{\"event\":";
  json::write_string(text, event);
  text += ",\"id\":";
  text += std::to_string(id);
  text += ",\"payload\":";
  // Inserted unescaped, so it must already be valid JSON; a first event "a" with empty text gives
  // {"event":"a","id":1,"payload":null}.
  text += payload_json.empty() ? std::string_view("null") : payload_json;
  text += '}';
  auto message = std::make_shared<const std::string>(std::move(text));
  // Called outside the lock so that a sink may subscribe, unsubscribe or emit.
  for (const auto& sink : targets) (*sink)(message);
  return id;
}

}  // namespace tavolyn::commands
