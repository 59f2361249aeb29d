/*
 * SetUp opens the database, builds the host over it and creates an owner session, whose token
 * invoke puts into the JSON of every call. Events travel apart from the calls: a test opens the
 * websocket itself with open_events, before the action it wants to hear about, and takes one
 * message at a time with next_event. exec goes round the host and writes straight to the same
 * database. The derived fixture swaps in a host whose services it owns itself.
 */
#pragma once
// A test against the browser host: a fresh database, the host over it, the
// owner's session, calls as the page makes them, and the page's event socket.

#include <sys/socket.h>

#include <thread>

#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "commands/auth/session.hpp"
#include "commands/kit/attempt_limiter.hpp"
#include "commands/kit/outbox.hpp"
#include "crypto/credentials.hpp"
#include "json/json.hpp"
#include "orders/host_harness.hpp"
#include "testing/eventually.hpp"

namespace tavolyn::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

class HostRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_db_ = open_fresh_database();
    host_ = std::make_unique<HostHarness>(test_db_->db, dir_.path());
    auto conn = test_db_->db->lock();
    ASSERT_TRUE(conn.ok());
    auto session = auth::create_session(**conn, commands::Services{}, kOwnerId, "owner", std::nullopt);
    ASSERT_TRUE(session.ok()) << session.error();
    token_ = session->token;
  }
  void TearDown() override {
    // Closes the TCP socket directly, without a websocket closing handshake, while the host is
    // still up.
    if (events_) events_->next_layer().close();
    host_.reset();
  }

  std::pair<unsigned, std::string> invoke(const std::string& command, const std::string& args) {
    // args is the inside of a JSON object, without braces: with token T, "id":"o1" gives
    // {"token":"T","id":"o1"}, and empty args give {"token":"T"}.
    return host_->invoke(command, R"({"token":")" + token_ + "\"" + (args.empty() ? "" : "," + args) + "}");
  }

  // The page's event socket; reads give up after a few seconds.
  void open_events() {
    events_ = std::make_unique<websocket::stream<tcp::socket>>(events_io_);
    events_->next_layer().connect({asio::ip::address_v4::loopback(), host_->port()});
    timeval limit{5, 0};
    ::setsockopt(events_->next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Set before the handshake, because the decorator adds the host key to the upgrade request
    // itself.
    events_->set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
      req.set(http::field::authorization, std::string("Bearer ") + HostHarness::kHostKey);
    }));
    events_->handshake(host_->host_header(), "/__host/events");
    // The handshake can return before the host has subscribed this socket to its bus; an event
    // published in between would be missed.
    tavolyn::testing::eventually([&] { return host_->bus().subscriber_count() >= 1; });
    ASSERT_EQ(host_->bus().subscriber_count(), 1u);
  }
  // The next message's event name and payload, as JSON text.
  std::pair<std::string, std::string> next_event() {
    beast::flat_buffer buffer;
    beast::error_code ec;
    events_->read(buffer, ec);
    // A failed read comes back as an event name in angle brackets, so a test comparing names shows
    // the reason.
    if (ec) return {"<" + ec.message() + ">", ""};
    auto message = json::parse(beast::buffers_to_string(buffer.data()));
    if (!message.ok()) return {"<unreadable>", ""};
    return {message->find("event")->as_string(), json::to_string(*message->find("payload"))};
  }

  void exec(const std::string& sql) {
    auto conn = test_db_->db->lock();
    ASSERT_TRUE(conn.ok());
    auto r = (*conn)->execute_batch(sql);
    ASSERT_TRUE(r.ok()) << r.error().text();
  }

  // Members are destroyed in reverse order: the socket before its io_context, the host before its
  // database and directory.
  TempDir dir_;
  std::unique_ptr<TestDatabase> test_db_;
  std::unique_ptr<HostHarness> host_;
  asio::io_context events_io_;
  std::unique_ptr<websocket::stream<tcp::socket>> events_;
  std::string token_;
};

// The host again, over services that limit wrong manager PINs as the
// program's do, and with the manager PIN "1234".
class PinHostRoadTest : public HostRoadTest {
 protected:
  void SetUp() override {
    HostRoadTest::SetUp();
    // Assignment alone would build the new host while the old one still stood.
    host_.reset();
    host_ = std::make_unique<HostHarness>(
        [this](commands::EventBus& bus) {
          // The bus is first available inside this callback, so the outbox is made here; the
          // context gets only a raw pointer to it.
          outbox_ = std::make_unique<commands::LiveOutbox>(&bus);
          return commands::CommandContext{test_db_->db,
                                          commands::Services{.outbox = outbox_.get(), .pin_attempts = &pins_}, {}};
        },
        dir_.path());
    auto pin = crypto::hash_pin("1234");
    ASSERT_TRUE(pin.ok());
    exec("UPDATE settings SET manager_pin = '" + *pin + "' WHERE id = 1");
  }
  void TearDown() override {
    HostRoadTest::TearDown();
    // Derived members are destroyed before the base's, so the host must already be gone when the
    // outbox and limiter it points to go.
    outbox_.reset();
  }

  commands::AttemptLimiter pins_;
  std::unique_ptr<commands::LiveOutbox> outbox_;
};

}  // namespace tavolyn::testing
