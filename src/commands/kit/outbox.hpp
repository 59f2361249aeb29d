#pragma once
// The two Outboxes of the program: the live one that start-up puts in the
// command context, and the deferred one that holds a command's
// announcements until its database lock is released.

#include <variant>
#include <vector>

#include "commands/kit/event_bus.hpp"
#include "commands/kit/services.hpp"

namespace tavolyn::commands {

// Events go to the event bus and from there to every window. User changes
// go nowhere until this terminal's sync takes them.
class LiveOutbox final : public Outbox {
 public:
  // `events` may be null (no windows); it must outlive this object.
  explicit LiveOutbox(EventBus* events) : events_(events) {}
  void emit(std::string_view event, json::Value payload) override;
  void send_user_changed(UserChange change) override;

 private:
  EventBus* events_;
};

// Keeps what one command announces, in order, and hands it on with
// deliver_to once the command has let go of the database. Used by one
// thread at a time.
class DeferredOutbox final : public Outbox {
 public:
  void emit(std::string_view event, json::Value payload) override;
  void send_user_changed(UserChange change) override;
  void deliver_to(Outbox& target);
  bool empty() const { return held_.empty(); }

 private:
  struct Event {
    std::string name;
    json::Value payload;
  };
  std::vector<std::variant<Event, UserChange>> held_;
};

}  // namespace tavolyn::commands
