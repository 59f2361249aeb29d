#pragma once
// The back end's side of the bridge, shared by every window host: takes a
// front-end call (name, body, responder), reads its body, and hands it to the
// framework operations ("plugin:event|emit", "plugin:store|set", ...) or to
// the command dispatcher.
//
// Framework operations run on the caller's thread and are quick; commands go
// through CommandRuntime::deliver (the event loop). Operations that depend on
// the host (windows, dialogs, start at login) have defaults that fit a host
// without native windows; a host replaces them with set_operation.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "commands/dispatch/dispatcher.hpp"
#include "commands/kit/event_bus.hpp"
#include "commands/kit/invocation.hpp"
#include "shell/context/access_table.hpp"
#include "shell/frontend_call.hpp"
#include "shell/key_value_store.hpp"
#include "common/save_dialog_paths.hpp"

namespace tavolyn::shell {

class FrontendCalls {
 public:
  using Operation = std::function<void(const commands::InvocationBody& body, commands::ReplyChannel reply)>;
  // An operation on the calling window ("plugin:window|destroy" and the like).
  using WindowOperation =
      std::function<void(const std::string& window_label, const commands::InvocationBody& body, commands::ReplyChannel reply)>;

  // `dialog_paths` is where the save dialogs record what they returned; a
  // FrontendCalls without one keeps its own.
  FrontendCalls(commands::CommandRuntime& runtime, commands::EventBus& events, std::filesystem::path data_dir,
                std::shared_ptr<SaveDialogPaths> dialog_paths = nullptr);
  FrontendCalls(const FrontendCalls&) = delete;
  FrontendCalls& operator=(const FrontendCalls&) = delete;

  // Adds or replaces the framework operation `name` ("plugin:window|destroy").
  void set_operation(std::string name, Operation operation);
  void set_window_operation(std::string name, WindowOperation operation);

  // One call of the front end. A "plugin:" name passes the access table for
  // the calling window first ("Command <name> not allowed by ACL"); a granted
  // operation that this host does not offer, and an unknown command name,
  // give "Command <name> not found". A body that is not JSON is refused with
  // the reader's message. Callable from any thread.
  void call(FrontendCall call, FrontendResponder responder);

  // The paths this run's save dialogs returned (hosts with a save dialog feed it).
  const std::shared_ptr<SaveDialogPaths>& save_dialog_paths() const { return dialog_paths_; }

  // call() as a FrontendTarget; the FrontendCalls must outlive every host using it.
  FrontendTarget target() {
    return [this](FrontendCall c, FrontendResponder r) { call(std::move(c), std::move(r)); };
  }

 private:
  void add_event_operations();
  void add_store_operations();
  void add_windowless_operations();
  void add_autostart_operations();

  commands::CommandRuntime& runtime_;
  commands::EventBus& events_;
  KeyValueStores stores_;
  std::shared_ptr<SaveDialogPaths> dialog_paths_;
  AccessTable access_ = AccessTable::standard();
  std::map<std::string, WindowOperation, std::less<>> operations_;  // filled before the hosts start
  std::atomic<std::uint64_t> next_listener_{1};
};

}  // namespace tavolyn::shell
