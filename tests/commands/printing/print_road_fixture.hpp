/*
 * Drives the print commands through real HTTP and websocket connections on the loopback address. A
 * test calls start with its seed SQL, sends commands with invoke, waits for pushed messages with
 * next_event, and checks the stored rows through the SQL helpers. start builds from the bottom up
 * (database, printers, runtime, calls, host), because each layer is handed the ones before it. Two
 * threads run the host's io_context, while the client end of the event socket has its own context
 * that runs on the test thread.
 */
#pragma once
// The print commands on their whole road, shared by the KOT and bill road
// tests: the browser host on a free port over a fresh database with a
// waiter's session, the commands reaching the printer twin, and the host's
// event socket.

#include <chrono>
#include <optional>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "commands/auth/session.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "commands/kit/outbox.hpp"
#include "host_client.hpp"
#include "print_fixture.hpp"
#include "printing/print_testing.hpp"
#include "shell/browser_host/server.hpp"
#include "shell/frontend_calls.hpp"
#include "testing/eventually.hpp"

namespace tavolyn::print_commands::road {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using printing::testing::ZoneFor;

inline constexpr const char* kHostKey = "print-road-test-host-key";

// The JSON string the host answered, as text (ticket previews hold no other escapes).
inline std::string json_text(const std::string& body) {
  std::string out;
  // The bounds skip the opening and closing quotes. Writing i + 1 < size() rather than i < size()
  // - 1 keeps an empty body from wrapping the unsigned size.
  for (std::size_t i = 1; i + 1 < body.size(); ++i) {
    if (body[i] == '\\' && body[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else if (body[i] == '\\') {
      out += body[++i];
    } else {
      out += body[i];
    }
  }
  return out;
}

class PrintRoadTest : public ::testing::Test {
 protected:
  // A fresh database with `seed` written, a waiter's session, the host on a
  // free port and its event socket open.
  void start(const std::string& seed) {
    test_db_ = tavolyn::testing::open_fresh_database();
    printers_ = std::make_unique<tavolyn::testing::TwinPrinters>(test_db_->db);
    {
      // The block gives the connection lock back before the runtime and the host start to use the
      // database.
      auto c = test_db_->db->lock();
      ASSERT_TRUE(c.ok());
      tavolyn::testing::ensure_auth_schema(**c);
      auto session = auth::create_session(**c, commands::Services{}, tavolyn::testing::kWaiterId, "waiter", std::nullopt);
      ASSERT_TRUE(session.ok());
      token_ = session->token;
      ASSERT_TRUE((*c)->execute_batch(seed).ok()) << seed;
    }
    runtime_ = std::make_unique<commands::CommandRuntime>(
        io_, commands::CommandContext{test_db_->db, commands::Services{.outbox = &outbox_, .printers = printers_.get()},
                                      {}});
    calls_ = std::make_unique<shell::FrontendCalls>(*runtime_, bus_, dir_.path());
    shell::BrowserHostOptions options;
    // Port 0 lets the system choose a free port; the chosen one is read back through
    // host_->port().
    options.port = 0;
    options.frontend_dir = "/nonexistent";
    auto host = shell::BrowserHost::start(io_, options, *shell::HostSecrets::with_key(kHostKey), calls_->target(), bus_);
    ASSERT_TRUE(host.ok()) << host.error();
    host_ = std::move(*host);
    // work_ keeps run() from returning while the host is idle, so both threads stay until
    // TearDown.
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
    open_events();
  }
  // The client socket and the host go first, while the threads still run. The threads are joined
  // here because destroying a joinable std::thread terminates the process.
  void TearDown() override {
    events_.reset();
    host_.reset();
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
  }

  std::pair<unsigned, std::string> invoke(const std::string& command, const std::string& body) {
    return testing::invoke_host(host_->port(), kHostKey, command, body);
  }

  void open_events() {
    events_ = std::make_unique<websocket::stream<tcp::socket>>(events_io_);
    events_->next_layer().connect({asio::ip::address_v4::loopback(), host_->port()});
    // The decorator edits the upgrade request, so it has to be set before the handshake.
    events_->set_option(websocket::stream_base::decorator(
        [](websocket::request_type& req) { req.set(http::field::authorization, std::string("Bearer ") + kHostKey); }));
    events_->handshake("127.0.0.1:" + std::to_string(host_->port()), "/__host/events");
    // The client's handshake can finish before the host's subscription is counted; waiting here
    // keeps a test from publishing to a bus without a listener.
    tavolyn::testing::eventually([&] { return bus_.subscriber_count() != 0; });
    ASSERT_EQ(bus_.subscriber_count(), 1u);
  }
  // The next event message, or "<none>" after 5 s.
  std::string next_event() {
    beast::flat_buffer buffer;
    bool done = false;
    events_->async_read(buffer, [&](beast::error_code ec, std::size_t) { done = !ec; });
    // A context that ran out of work stays stopped, and without restart the next run_for would
    // return at once.
    events_io_.restart();
    events_io_.run_for(std::chrono::seconds(5));
    if (!done) return "<none>";
    return beast::buffers_to_string(buffer.data());
  }
  // A failed query gives -1, which no COUNT(*) can return.
  std::int64_t number(const std::string& sql) {
    auto c = test_db_->db->lock();
    auto n = (*c)->query_one<std::int64_t>(sql);
    return n.ok() ? *n : -1;
  }
  // SQL NULL and a failed query both read as "<null>".
  std::string text(const std::string& sql) {
    auto c = test_db_->db->lock();
    auto v = (*c)->query_one<std::optional<std::string>>(sql);
    return v.ok() && *v ? **v : "<null>";
  }
  void exec(const std::string& sql) {
    auto c = test_db_->db->lock();
    ASSERT_TRUE((*c)->execute_batch(sql).ok()) << sql;
  }

  ZoneFor zone_{"Asia/Kolkata"};
  tavolyn::testing::TempDir dir_;
  std::unique_ptr<tavolyn::testing::TestDatabase> test_db_;
  std::unique_ptr<tavolyn::testing::TwinPrinters> printers_;
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{io_.get_executor()};
  std::vector<std::thread> threads_;
  commands::EventBus bus_;
  commands::LiveOutbox outbox_{&bus_};
  std::unique_ptr<commands::CommandRuntime> runtime_;
  std::unique_ptr<shell::FrontendCalls> calls_;
  std::unique_ptr<shell::BrowserHost> host_;
  asio::io_context events_io_;
  std::unique_ptr<websocket::stream<tcp::socket>> events_;
  std::string token_;
};

}  // namespace tavolyn::print_commands::road
