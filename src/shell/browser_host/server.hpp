#pragma once
// The browser host: Tavolyn without a window. An HTTP and WebSocket server on
// 127.0.0.1 that serves the front end to a browser and carries its calls and
// events over the bridge contract:
//   POST /__host/invoke/<name>  body: JSON argument object, or raw bytes as
//                               application/octet-stream; answer 200 + the
//                               result as JSON, or 400 + the error as JSON
//   GET  /__host/events         WebSocket; one text message per event
//   GET  /__host/bridge.js      the bridge script
//   GET  anything else          the front end's files, bridge injected
// Every request must pass check_access (access.hpp). The check is made on the
// request's header: a refused request is answered and closed before any of
// its body is read, and a request that names Host, Origin, Authorization or
// Cookie twice is refused. Pages are served with the desktop's content
// security policy, its connect-src naming this host's own origin and
// WebSocket address; the front end's files travel Brotli-compressed to the
// browsers that accept it, with content-hashed assets cacheable for good and
// the page never cached.
//
// Threads: the host runs on the io_context it is given, which may be run by
// several threads; each connection keeps to its own strand. Given loops of
// their own (connection_loops), the connections are spread over those
// instead, in turn, and only the listening socket stays on the io_context.
// Calls are handed to the FrontendTarget on the connection's strand, marked
// as coming one at a time (a connection reads its next request only after
// answering this one); the target may reply from any thread, the calling
// one included, before it returns.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "commands/kit/event_bus.hpp"
#include "common/result.hpp"
#include "shell/browser_host/access.hpp"
#include "shell/frontend_call.hpp"

namespace tavolyn::shell {

inline constexpr std::uint16_t kDefaultBrowserHostPort = 7420;

struct BrowserHostOptions {
  std::uint16_t port = kDefaultBrowserHostPort;  // 0: a free port chosen by the system
  std::filesystem::path frontend_dir;            // the front end's dist folder; may not exist
  // Largest request bodies. An argument record, even a long list of rows,
  // stays far below 4 MiB. The commands that take a file as a list of
  // numbers need up to 4 characters per byte (44 MB: a 10 MiB file). A
  // wastage photo comes as Base64, 4 characters per 3 bytes: 18 MiB carry a
  // 13.5 MiB photo, so a photo somewhat above the 10 MiB it may have still
  // reaches the command for its own refusal. Raw bytes
  // (application/octet-stream) are taken up to 32 MiB.
  std::size_t json_body_limit = 4 * 1024 * 1024;
  std::size_t byte_list_body_limit = 44 * 1024 * 1024;
  std::size_t photo_body_limit = 18 * 1024 * 1024;
  std::size_t raw_body_limit = 32 * 1024 * 1024;
  std::size_t header_limit = 16 * 1024;
  std::chrono::seconds request_timeout{30};      // to receive one whole request
  std::size_t event_queue_limit = 1024;          // events waiting for one slow socket
  // The event loops that serve the connections, taken in turn; each is best
  // run by one thread of its own (app::EventLoops). They must outlive the
  // host and go before the io_context given to start(): what they still
  // hold when they go may hold the listening socket. Empty: the io_context
  // given to start().
  std::vector<boost::asio::io_context*> connection_loops;
};

class BrowserHost {
 public:
  // Binds 127.0.0.1:port and starts accepting. Fails when the port is taken.
  static Result<std::unique_ptr<BrowserHost>> start(boost::asio::io_context& io, BrowserHostOptions options,
                                                    HostSecrets secrets, FrontendTarget target,
                                                    commands::EventBus& events);
  ~BrowserHost();
  BrowserHost(const BrowserHost&) = delete;
  BrowserHost& operator=(const BrowserHost&) = delete;

  std::uint16_t port() const;

  // The address the user opens once: it carries the key, which the host
  // exchanges for its cookie. The one place where the key may be shown.
  std::string open_address() const;

  // Stops accepting and closes every open connection.
  void stop();

  struct State;

 private:
  explicit BrowserHost(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace tavolyn::shell
