// The kitchen display's WebSocket over loopback: the handshake's checks, the
// welcome, one socket per device, the kitchen messages, and the session
// asked again at each ping.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "web_fixture.hpp"

namespace tavolyn::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

class DisplaySocket {
 public:
  DisplaySocket(std::uint16_t port, const std::string& target) : ws_(io_) {
    beast::get_lowest_layer(ws_).connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(10));
    ws_.handshake("127.0.0.1", target, ec_);
  }
  const beast::error_code& handshake_error() const { return ec_; }
  void send(const std::string& text) {
    ws_.text(true);
    ws_.write(asio::buffer(text));
  }
  // The next text message, or the close reason's code as "closed:<code>:<reason>".
  std::string next() {
    beast::flat_buffer buffer;
    beast::error_code ec;
    ws_.read(buffer, ec);
    if (ec == websocket::error::closed) {
      return "closed:" + std::to_string(ws_.reason().code) + ":" + std::string(ws_.reason().reason.data(), ws_.reason().reason.size());
    }
    if (ec) return "error:" + ec.message();
    return beast::buffers_to_string(buffer.data());
  }

 private:
  asio::io_context io_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::error_code ec_;
};

class KdsSocketTest : public WebServerTest {
 protected:
  std::string target(const std::string& token, const std::string& device = "kds-tab-1") {
    return "/api/kds/ws?token=" + token + "&device_id=" + device;
  }
};

TEST_F(KdsSocketTest, TheHandshakeChecksTheDeviceSession) {
  auto token = kds_session(kKitchenId);
  auto mismatch = request("GET", target(token, "kds-other"), "",
                          {{"Connection", "Upgrade"}, {"Upgrade", "websocket"}, {"Sec-WebSocket-Version", "13"},
                           {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}});
  EXPECT_EQ(mismatch.status, 401);
  EXPECT_EQ(mismatch.body, R"({"error":"Device ID mismatch","code":"INVALID_TOKEN"})");
  DisplaySocket empty(port(), target(""));
  EXPECT_TRUE(empty.handshake_error());
}

TEST_F(KdsSocketTest, WelcomeThenKitchenMessagesWholeAndNothingElse) {
  auto token = kds_session(kKitchenId);
  DisplaySocket display(port(), target(token));
  ASSERT_FALSE(display.handshake_error()) << display.handshake_error().message();
  EXPECT_EQ(display.next(), R"({"deviceId":"kds-tab-1","message":"KDS WebSocket connected","type":"connected"})");

  feed_->send_sync_message(sync::KotPrintedEvent{});  // not a display's type
  insert_order("o1", "dine_in");
  insert_line("o1", "l1", 100, 5);
  insert_kot("o1", "k1", "pending", {"l1"});
  ASSERT_EQ(post_json("/api/kds/kots/k1/status", R"({"status":"acknowledged"})", token).status, 200);
  std::string message = display.next();
  EXPECT_TRUE(message.starts_with(R"({"version":1,"messageId":")")) << message;
  EXPECT_NE(message.find(R"("payload":{"type":"kot_status_changed")"), std::string::npos) << message;
  EXPECT_NE(message.find(R"("kotId":"k1")"), std::string::npos) << message;
}

TEST_F(KdsSocketTest, ANewerSocketOfTheDeviceReplacesTheOlder) {
  auto token = kds_session(kKitchenId);
  DisplaySocket first(port(), target(token));
  ASSERT_FALSE(first.handshake_error());
  first.next();
  DisplaySocket second(port(), target(token));
  ASSERT_FALSE(second.handshake_error());
  second.next();
  EXPECT_EQ(first.next(), "closed:4000:Connection replaced by new login");
  insert_order("o1", "dine_in");
  insert_kot("o1", "k1", "pending");
  ASSERT_EQ(post_json("/api/kds/kots/k1/status", R"({"status":"acknowledged"})", token).status, 200);
  EXPECT_NE(second.next().find("kot_status_changed"), std::string::npos);
}

// A tab's reconnections are its own: of its attempts the latest stays,
// whichever the server takes first (a server that thaws after a freeze takes
// every attempt queued meanwhile at once), and the others are closed as
// superseded, never as replaced; another tab of the device does replace it.
TEST_F(KdsSocketTest, ATabsLatestAttemptStaysAndOnlyAnotherTabReplacesIt) {
  auto token = kds_session(kKitchenId);
  auto of_tab = [&](const std::string& tab, int attempt) {
    return target(token) + "&tab_id=" + tab + "&attempt=" + std::to_string(attempt);
  };
  const std::string superseded = "closed:4002:Superseded by a newer connection of this tab";
  const std::string replaced = "closed:4000:Connection replaced by new login";
  // The attempts in the orders a thawed server may take them.
  const std::vector<std::vector<int>> orders = {{1, 2, 3}, {3, 1, 2}, {2, 3, 1}};
  int kot = 0;
  for (const auto& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    std::map<int, std::unique_ptr<DisplaySocket>> attempts;
    for (int attempt : order) {
      attempts[attempt] = std::make_unique<DisplaySocket>(port(), of_tab("t1", attempt));
      ASSERT_FALSE(attempts[attempt]->handshake_error());
    }
    // Each earlier attempt hears why it goes; the latest is welcomed and hears the kitchen.
    for (int attempt : {1, 2}) {
      std::string heard = attempts[attempt]->next();
      if (heard.find("\"type\":\"connected\"") != std::string::npos) heard = attempts[attempt]->next();
      EXPECT_EQ(heard, superseded) << "attempt " << attempt;
    }
    EXPECT_NE(attempts[3]->next().find("\"type\":\"connected\""), std::string::npos);
    const std::string id = "k" + std::to_string(++kot);
    insert_order("o" + id, "dine_in");
    insert_kot("o" + id, id, "pending");
    ASSERT_EQ(post_json("/api/kds/kots/" + id + "/status", R"({"status":"acknowledged"})", token).status, 200);
    EXPECT_NE(attempts[3]->next().find("kot_status_changed"), std::string::npos);
    // A reload of the tab counts on from its last attempt, and takes over as the same tab.
    DisplaySocket reloaded(port(), of_tab("t1", 4));
    ASSERT_FALSE(reloaded.handshake_error());
    EXPECT_EQ(attempts[3]->next(), superseded);
    // Another tab of the device takes it over: the one it replaces is told so.
    DisplaySocket other(port(), of_tab("t2", 1));
    ASSERT_FALSE(other.handshake_error());
    reloaded.next();
    EXPECT_EQ(reloaded.next(), replaced);
    // A display that names no tab is another tab with every socket, as before tabs were named.
    DisplaySocket unnamed(port(), target(token));
    ASSERT_FALSE(unnamed.handshake_error());
    other.next();
    EXPECT_EQ(other.next(), replaced);
    unnamed.next();
    DisplaySocket next_round(port(), of_tab("t1", 0));
    next_round.next();
    EXPECT_EQ(unnamed.next(), replaced);
  }
}

// A browser sees no pings: it asks in text how its server is, and a server
// that answers at once is one that is there. Other texts stay unanswered; a
// burst of asks leaves the kitchen's messages flowing behind the answers.
TEST_F(KdsSocketTest, APingInTextIsAnsweredAtOnce) {
  auto token = kds_session(kKitchenId);
  DisplaySocket display(port(), target(token));
  ASSERT_FALSE(display.handshake_error());
  display.next();
  for (const char* other : {"ping", R"({"type":"pong"})", R"({"type":1})", "[]"}) display.send(other);
  display.send(R"({"type":"ping"})");
  EXPECT_EQ(display.next(), R"({"type":"pong"})");
  display.send(R"( {"type":"ping","at":1} )");
  EXPECT_EQ(display.next(), R"({"type":"pong"})");
  for (int i = 0; i < 200; ++i) display.send(R"({"type":"ping"})");
  insert_order("o1", "dine_in");
  insert_kot("o1", "k1", "pending");
  ASSERT_EQ(post_json("/api/kds/kots/k1/status", R"({"status":"acknowledged"})", token).status, 200);
  // A burst of asks is answered, not each ask: at least one answer comes,
  // and the kitchen's message gets through, in whichever order the server
  // read them.
  int pongs = 0;
  for (std::string m = display.next(); m.find("kot_status_changed") == std::string::npos; m = display.next()) {
    ASSERT_EQ(m, R"({"type":"pong"})");
    ++pongs;
  }
  if (pongs == 0) {
    EXPECT_EQ(display.next(), R"({"type":"pong"})");
  }
}

TEST_F(KdsSocketTest, ARevokedSignInIsClosedAtTheNextPing) {
  exec("UPDATE settings SET kds_heartbeat_interval = 1 WHERE id = 1");
  auto token = kds_session(kKitchenId);
  DisplaySocket display(port(), target(token));
  ASSERT_FALSE(display.handshake_error());
  display.next();
  exec("UPDATE kds_sessions SET is_active = 0");
  EXPECT_EQ(display.next(), "closed:4001:Invalid or expired token");
}

}  // namespace
}  // namespace tavolyn::testing
