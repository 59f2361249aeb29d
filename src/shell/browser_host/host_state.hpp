#pragma once
// What the browser host's two units share: its state, the connections it
// closes when it stops, and the hand-over of an upgraded request to the
// events' WebSocket. server.cpp listens and serves HTTP; event_socket.cpp
// serves the events. Each instantiates Beast's templates for its own
// protocol: in one unit the two took over a minute to compile.
//
// Threads: as server.hpp says.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "commands/kit/event_bus.hpp"
#include "shell/browser_host/server.hpp"
#include "shell/browser_host/static_files.hpp"

namespace tavolyn::shell {

// Only the two units of the host include this header.
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;

// Something the host can close when it stops.
class Closable {
 public:
  virtual ~Closable() = default;
  virtual void close() = 0;
};

struct BrowserHost::State {
  BrowserHostOptions options;
  HostSecrets secrets;
  FrontendTarget target;
  commands::EventBus& events;
  StaticFiles files;
  std::uint16_t port = 0;
  std::string page_policy;  // the pages' policy before their script hashes
  std::optional<tcp::acceptor> acceptor;

  std::mutex mutex;
  std::vector<std::weak_ptr<Closable>> open;  // guarded by mutex
  bool stopped = false;                       // guarded by mutex

  State(BrowserHostOptions o, HostSecrets s, FrontendTarget t, commands::EventBus& e)
      : options(std::move(o)), secrets(std::move(s)), target(std::move(t)), events(e), files(options.frontend_dir) {}

  // Registers a connection; false when the host is stopping.
  bool track(const std::shared_ptr<Closable>& c) {
    std::lock_guard lock(mutex);
    if (stopped) return false;
    std::erase_if(open, [](const std::weak_ptr<Closable>& w) { return w.expired(); });
    open.push_back(c);
    return true;
  }
};

// Takes over the socket of an HTTP connection whose request `upgrade` asks
// for the events' WebSocket: answers the upgrade, then sends each event of
// the host's bus as one text message. Nothing when the host is stopping.
void serve_events(tcp::socket&& socket, Request upgrade, std::shared_ptr<BrowserHost::State> state);

}  // namespace tavolyn::shell
