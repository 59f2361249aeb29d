#pragma once
// The local web server on a loopback port over a fresh database, with the
// test's clock and recording outbox, a small built-in front end, and a plain
// HTTP client that speaks to it over a real socket.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/system/error_code.hpp>

#include "assets/asset_table.hpp"
#include "orders/orders_fixture.hpp"
#include "web_server/kitchen_feed.hpp"
#include "web_server/server.hpp"

namespace tavolyn::testing {

struct HttpAnswer {
  int status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
  bool keep_alive = false;                      // the server keeps the connection
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  bool has(const std::string& name) const { return headers.contains(name); }
};

// A connection of its own that sends bytes as given, for what no client
// sends: a head whose body never comes, a body in slow pieces, a reader that
// takes a little and goes. Beast's stream stays in web_fixture.cpp.
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Sends every byte of `bytes`; the error once the server is gone.
  boost::system::error_code send(std::string_view bytes);
  // Up to `n` bytes of the answer; the error when none came.
  boost::system::error_code read_some(std::size_t n = 1024);
  // The whole answer; a failure of the test (and status 0) when none came.
  HttpAnswer answer(const std::string& what);
  void close();

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

// One request on a connection of its own from the local address `from`
// (any of 127.0.0.0/8 is this machine), closed after the answer, as a
// device that comes and goes sends it; status 0 when the connection was
// refused or closed before an answer.
HttpAnswer request_from(std::uint16_t port, const std::string& from, const std::string& method,
                        const std::string& target, const std::string& body = "",
                        const std::vector<std::pair<std::string, std::string>>& headers = {});

// The program's outbox in small: events recorded, sync payloads through the
// kitchen feed (which records them in turn).
class FeedOutbox final : public commands::Outbox {
 public:
  FeedOutbox(RecordingOutbox& events, web::KitchenFeed& feed) : events_(events), feed_(feed) {}
  void emit(std::string_view event, json::Value payload) override { events_.emit(event, std::move(payload)); }
  bool send_sync_message(sync::SyncPayload payload) override { return feed_.send_sync_message(std::move(payload)); }

 private:
  RecordingOutbox& events_;
  web::KitchenFeed& feed_;
};

class WebServerTest : public OrdersTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One request on a connection of its own; `headers` are sent as given.
  HttpAnswer request(const std::string& method, const std::string& target, const std::string& body = "",
                     const std::vector<std::pair<std::string, std::string>>& headers = {});
  // A request whose header announces `length` bytes of JSON that are never sent.
  HttpAnswer request_header_only(const std::string& method, const std::string& target, std::size_t length);
  HttpAnswer get(const std::string& target, const std::string& token = "");
  HttpAnswer post_json(const std::string& target, const std::string& body, const std::string& token = "");

  // A display's session for `user_id` on `device`, written as a sign-in
  // writes it (without its bcrypt cost); the bearer token.
  std::string kds_session(const std::string& user_id, const std::string& device = "kds-tab-1");

  // `terminal` joined this primary before credentials came: the
  // installation's shared token speaks for it.
  void record_join(const std::string& terminal) {
    exec("INSERT INTO terminal_heartbeats (terminal_id, terminal_name, last_seen, is_online, updated_at) VALUES ('" +
         terminal + "', 'Till " + terminal + "', '2026-01-01 10:00:00', 0, '2026-01-01 10:00:00') "
         "ON CONFLICT(terminal_id) DO NOTHING");
  }

  std::uint16_t port() const { return server_->port(); }
  // The server's options before it starts; a fixture may change them.
  virtual void adjust(web::WebServerOptions&) {}

  std::shared_ptr<web::WebServerState> state_;
  std::unique_ptr<web::KitchenFeed> feed_;
  std::unique_ptr<FeedOutbox> outbox_;
  std::unique_ptr<web::WebServer> server_;
  assets::AssetTable assets_;
};

}  // namespace tavolyn::testing
