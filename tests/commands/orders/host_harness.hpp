#pragma once
// The browser host over a given database, on two threads of its own, called
// as a page calls it (commands/host_client.hpp). Used by the order road test
// and the order benchmarks; links against tavolyn_shell.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "commands/dispatch/dispatcher.hpp"
#include "commands/host_client.hpp"
#include "commands/kit/outbox.hpp"
#include "shell/browser_host/server.hpp"
#include "shell/frontend_calls.hpp"

namespace tavolyn::testing {

class HostHarness {
 public:
  static constexpr const char* kHostKey = "orders-host-key-0123";

  // Starts the host; throws std::runtime_error when it cannot listen.
  HostHarness(std::shared_ptr<db::Database> database, const std::filesystem::path& data_dir)
      : HostHarness(
            [this, &database](commands::EventBus&) {
              return commands::CommandContext{std::move(database), commands::Services{.outbox = &outbox_}, {}};
            },
            data_dir) {}
  // The same over the commands' context that `make_context` builds around the
  // host's event bus (a program's own services, say).
  HostHarness(const std::function<commands::CommandContext(commands::EventBus&)>& make_context,
              const std::filesystem::path& data_dir)
      : runtime_(io_, make_context(bus_)), calls_(runtime_, bus_, data_dir) {
    shell::BrowserHostOptions options;
    options.port = 0;
    options.frontend_dir = "/nonexistent";
    auto host = shell::BrowserHost::start(io_, options, *shell::HostSecrets::with_key(kHostKey), calls_.target(), bus_);
    if (!host) throw std::runtime_error("browser host: " + host.error());
    host_ = std::move(*host);
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  HostHarness(const HostHarness&) = delete;
  HostHarness& operator=(const HostHarness&) = delete;
  ~HostHarness() {
    host_.reset();
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
  }

  unsigned short port() const { return host_->port(); }
  std::string host_header() const { return "127.0.0.1:" + std::to_string(port()); }
  commands::EventBus& bus() { return bus_; }

  // The reply's status and body.
  std::pair<unsigned, std::string> invoke(const std::string& command, const std::string& body) {
    return invoke_host(port(), kHostKey, command, body);
  }

 private:
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_{io_.get_executor()};
  commands::EventBus bus_;
  commands::LiveOutbox outbox_{&bus_};
  commands::CommandRuntime runtime_;
  shell::FrontendCalls calls_;
  std::unique_ptr<shell::BrowserHost> host_;
  std::vector<std::thread> threads_;
};

}  // namespace tavolyn::testing
