#pragma once
// The event bus: back-end code emits named events for the front end, and
// every window host fans them out to its windows. Each event becomes one
// message {"event": name, "id": number, "payload": value}, written to JSON
// text once and shared by every sink.
//
// Thread safety: emit, subscribe and unsubscribe may be called from any
// thread. Sinks are called on the emitting thread, outside the bus's lock, so
// a sink must not block: a window host hands the message to its own executor.
// A sink may still be called once after its Subscription has been destroyed
// when an emit raced with the destruction; sinks hold only weak references to
// what they feed.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tavolyn::commands {

class EventBus {
 public:
  // The JSON text of one event message.
  using Message = std::shared_ptr<const std::string>;
  using Sink = std::function<void(const Message&)>;

  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

   private:
    friend class EventBus;
    Subscription(std::weak_ptr<EventBus*> bus, std::uint64_t id) : bus_(std::move(bus)), id_(id) {}
    void release();
    std::weak_ptr<EventBus*> bus_;
    std::uint64_t id_ = 0;
  };

  EventBus();
  EventBus(const EventBus&) = delete;
  EventBus& operator=(const EventBus&) = delete;
  ~EventBus();

  // Registers a sink for every later event until the Subscription ends.
  Subscription subscribe(Sink sink);

  // Emits `event` with `payload_json` (JSON text of the payload, "null" when
  // there is none) to every sink. Returns the event's id: 1 for the first
  // event of the bus, then one more each time.
  std::uint64_t emit(std::string_view event, std::string_view payload_json);

  std::size_t subscriber_count() const;

  // An event that a front end must not miss by starting to listen late (the
  // start-up's report of a broken audit chain). It is emitted at once; when
  // no front end listens to `event` yet, the payload is also kept until one
  // does, and handed out (emitted once more) when that listener registers.
  // One payload per event name: a later one replaces it.
  void emit_held(std::string_view event, std::string_view payload_json);
  // A front end began or stopped listening to `event` (the framework's
  // listen and unlisten operations).
  void listener_added(std::string_view event);
  void listener_removed(std::string_view event);

 private:
  void unsubscribe(std::uint64_t id);

  struct Entry {
    std::uint64_t id;
    std::shared_ptr<const Sink> sink;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> sinks_;      // guarded by mutex_
  std::uint64_t next_sink_ = 1;   // guarded by mutex_
  std::uint64_t next_event_ = 1;  // guarded by mutex_
  std::map<std::string, std::string, std::less<>> held_;          // guarded by mutex_
  std::map<std::string, std::size_t, std::less<>> listeners_;     // guarded by mutex_
  // Subscriptions reach the bus through this; it dies with the bus, so a
  // Subscription that outlives the bus does nothing.
  std::shared_ptr<EventBus*> self_;
};

}  // namespace tavolyn::commands
