#pragma once
// What every route of the local web server receives. Built once per server
// start; each member is shared, and guarded by the object it points to.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "assets/asset_table.hpp"
#include "commands/kit/services.hpp"
#include "db/database.hpp"

namespace tavolyn::web {

class KitchenFeed;
class KdsSocketRegistry;
class RateLimiter;
struct CaptainSocketTimings;
class SocketGate;
class SerialWorker;

struct WebServerState {
  // The server's own connection to "pos.db", behind its own lock, so that
  // routes never wait on the commands' connection (nor they on the routes).
  std::shared_ptr<db::Database> db;
  // The Database the tills' commands write through (none: `db`). A long
  // import that met them only at the file's write lock would starve them:
  // SQLite lets no waiter in first, and the import takes the lock again the
  // moment it lets go. Its slices go through this one's queue instead, each
  // in turn with the commands waiting there.
  std::shared_ptr<db::Database> tills_db;
  // The run's services: the clock, and the outbox through which routes
  // announce their changes (events to this terminal's windows, sync
  // messages to the others), delivered after the route lets go of the lock.
  commands::Services services;
  // The installation's shared secret that terminals present to the LAN sync routes.
  std::optional<std::string> sync_token;
  std::shared_ptr<RateLimiter> limiter;
  // One pushed bundle imported at a time: two pushes' slices never meet,
  // nor does one's screening fall between the other's slices.
  std::shared_ptr<std::mutex> push_imports = std::make_shared<std::mutex>();
  // The joining terminals' PIN checks, one at a time off the I/O threads
  // (serial_worker.hpp); the server makes it and stops it as it goes.
  std::shared_ptr<SerialWorker> pin_checks;
  // What each push brings is passed on to the terminals linked here, after
  // the push is answered, so that the pusher's pull runs beside it; the
  // server makes it and lets it finish as it goes. None: passed on before
  // the answer.
  std::shared_ptr<SerialWorker> push_pass_ons;
  std::shared_ptr<KdsSocketRegistry> kds_sockets;
  // Closed when the server goes (device_socket.hpp); the server makes it.
  std::shared_ptr<SocketGate> socket_gate;
  // The kitchen's sync messages for the displays' sockets; none: the
  // sockets carry only their welcome and pings.
  KitchenFeed* feed = nullptr;
  // The handheld socket's periods (captain_socket.hpp); none: the product's.
  std::shared_ptr<const CaptainSocketTimings> captain_socket_timings;
  // The built-in front end (the program's own when null).
  const assets::AssetTable* assets = nullptr;
  // This machine's LAN address, which a joining terminal is told to reach
  // it at (sync::detect_local_ip when empty; tests name their own).
  std::function<std::optional<std::string>()> local_ip;
};

}  // namespace tavolyn::web
