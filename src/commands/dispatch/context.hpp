#pragma once
// The managed state that command bodies receive: the objects that live as
// long as the program and that commands take by name ("db", "syncManager",
// "appHandle"). Later subsystems add their members here.
//
// Thread safety: the context itself is read-only once the runtime runs; each
// member guards its own state (the database behind its lock, the event bus).

#include <functional>
#include <memory>
#include <string_view>

#include "commands/dispatch/event_bus.hpp"
#include "db/database.hpp"
#include "json/value.hpp"

namespace tavolyn::commands {

// What a command may do to the application's windows: emit events to the
// front end of every window, and restart the application.
class AppHandle {
 public:
  // Ends the application in order and starts it again from the beginning
  // (a new start-up opens the database file then in place). Set by the host
  // before the runtime serves; called from any thread; must not block.
  using RestartHook = std::function<void()>;

  AppHandle() = default;
  explicit AppHandle(EventBus* events, RestartHook restart = {}) : events_(events), restart_(std::move(restart)) {}

  // Emits `event` with `payload` to every window. Without an event bus (a
  // test without windows) the event goes nowhere. Never fails.
  void emit(std::string_view event, const json::Value& payload) const;

  EventBus* events() const { return events_; }

  // Asks the host to restart; false when the host cannot (a test without one).
  bool restart() const {
    if (!restart_) return false;
    restart_();
    return true;
  }

 private:
  EventBus* events_ = nullptr;
  RestartHook restart_;
};

struct CommandContext {
  std::shared_ptr<db::Database> db;  // "db": the one connection to pos.db
  AppHandle app;                     // "appHandle"
};

// Which managed state a command takes; checked before its arguments are read.
enum class State : unsigned {
  none = 0,
  db = 1u << 0,
};
constexpr State operator|(State a, State b) { return State(unsigned(a) | unsigned(b)); }
constexpr bool takes(State set, State one) { return (unsigned(set) & unsigned(one)) != 0; }

}  // namespace tavolyn::commands
