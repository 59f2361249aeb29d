#pragma once
// The run's local web server, as the host keeps it: the kitchen feed that
// sits in front of the run's sync sender (so that every kitchen change
// reaches the open displays), the start-up's hook that starts the server
// once the run's services exist, and the stop before those services go.
//
// Order of use: make the slot, hand sender() to the run's services as their
// sync sender, plug the hook into the start-up, provide() the run's
// services and the commands' Database once they are built, stop() before
// they are destroyed. The hook waits for provide() (or stop()) on the task
// that runs it.
//
// Thread safety: every member may be called from any thread.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "commands/kit/services.hpp"
#include "lib/startup.hpp"
#include "sync/messages/sender.hpp"
#include "web_server/kitchen_feed.hpp"
#include "web_server/server.hpp"

namespace tavolyn::app {

class WebServerSlot : public std::enable_shared_from_this<WebServerSlot> {
 public:
  // `next` (may be null) is the run's sync sender; `terminal_id` names this
  // terminal in the messages the displays receive.
  WebServerSlot(std::shared_ptr<sync::SyncSender> next, web::KitchenFeed::TerminalId terminal_id);
  ~WebServerSlot();

  std::shared_ptr<sync::SyncSender> sender() const { return feed_; }
  // The same feed, which also carries what other terminals send.
  std::shared_ptr<web::KitchenFeed> feed() const { return feed_; }
  // Sets hooks.start_web_server.
  void plug(StartupHooks& hooks);
  // `tills_db` is the Database the run's commands write through: the
  // server's long imports go in slices there, in turn with the tills'
  // commands, rather than beside them on its own connection.
  void provide(commands::Services services, std::shared_ptr<db::Database> tills_db);
  // Stops the server (if it runs) and any start still waiting.
  void stop();
  // What the hook does, for a start outside the start-up (sync started after
  // the set-up wizard): waits for provide(), then serves on `db` with
  // `sync_token` for the LAN routes. Fails when the port cannot be bound;
  // the server is then tried again every `retry` on a thread of the slot's
  // own until it serves or the slot stops, and every try is reported on the
  // services' board (sync/service_board.hpp). A start while the server
  // serves, or while it is being tried, changes nothing and succeeds.
  Status serve(std::shared_ptr<db::Database> db, std::optional<std::string> sync_token);
  // Between two tries of a server that could not start (tests shorten it).
  void set_retry(std::chrono::milliseconds retry) { retry_ = retry; }

  // The port the server listens on; 0 before it runs.
  std::uint16_t port() const;

 private:

  std::shared_ptr<sync::SyncSender> next_;
  std::shared_ptr<web::KitchenFeed> feed_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<commands::Services> services_;   // guarded by mutex_
  std::shared_ptr<db::Database> tills_db_;        // guarded by mutex_
  bool stopped_ = false;                          // guarded by mutex_
  std::unique_ptr<web::WebServer> server_;        // guarded by mutex_
  bool trying_ = false;                           // guarded by mutex_: a start is under way
  std::thread retry_thread_;                      // started under mutex_, joined at stop()
  std::chrono::milliseconds retry_{std::chrono::seconds(5)};
};

}  // namespace tavolyn::app
