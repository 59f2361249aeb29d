#pragma once
// The managed state that command bodies receive: the one database, the
// program's services, and the application handle. Start-up builds it once;
// later subsystems add their members to Services.
//
// Thread safety: the context itself is read-only once the runtime runs; each
// member guards its own state (the database behind its lock, the senders).

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/database.hpp"

namespace tavolyn::commands {

// The program's own windows, by label, as a command may move them. Each call
// waits until the window's event loop has done it; call from a task of the
// runtime, never from the window thread. Errors are the window system's text.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual bool exists(std::string_view label) const = 0;
  virtual Status show(std::string_view label) const = 0;
  virtual Status focus(std::string_view label) const = 0;
  virtual Status hide(std::string_view label) const = 0;
};

// What a command may do to the application as a whole: restart it, move its
// windows.
class AppHandle {
 public:
  // Ends the application in order and starts it again from the beginning
  // (a new start-up opens the database file then in place). Set by the host
  // before the runtime serves; called from any thread; must not block.
  using RestartHook = std::function<void()>;

  AppHandle() = default;
  explicit AppHandle(RestartHook restart, const WindowControl* windows = nullptr)
      : restart_(std::move(restart)), windows_(windows) {}

  // Asks the host to restart; false when the host cannot (a test without one).
  bool restart() const {
    if (!restart_) return false;
    restart_();
    return true;
  }

  // The host's windows; nullptr in a host without windows (the browser host,
  // tests). Owned by the host, which outlives every command.
  const WindowControl* windows() const { return windows_; }

 private:
  RestartHook restart_;
  const WindowControl* windows_ = nullptr;
};

// What a command does to the database, as its row in the command table
// declares it. A read's locked steps run on a read-only connection of the
// database's pool (db::Database::read): it sees every committed write and
// no uncommitted one, and it cannot write. Only a command whose every step
// reads, writes no audit entry and sends no change may be declared a read.
enum class Work : std::uint8_t { write, read };

struct CommandContext {
  std::shared_ptr<db::Database> db;  // "db": the one connection to pos.db
  Services services;
  AppHandle app;                     // "appHandle"
  // The running command's kind: the dispatcher hands read bodies a context
  // that says so; every other context writes.
  Work work = Work::write;
};

// Which managed state a command takes; checked before its arguments are read.
enum class State : unsigned {
  none = 0,
  db = 1u << 0,
};
constexpr State operator|(State a, State b) { return State(unsigned(a) | unsigned(b)); }
constexpr bool takes(State set, State one) { return (unsigned(set) & unsigned(one)) != 0; }

}  // namespace tavolyn::commands
