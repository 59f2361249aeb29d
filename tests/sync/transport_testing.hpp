#pragma once
// Loopback peers for the sync transport tests: a bare WebSocket terminal
// that sends and reads raw texts, and a way to wait for a condition.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/system_error.hpp>

#include "sync/messages/sync_message.hpp"
#include "sync/websocket_link.hpp"
#include "testing/eventually.hpp"

namespace tavolyn::sync::testing {

using tavolyn::testing::eventually;

// Drives the link's own WebSocket on a private loop, so that the tests that
// include this compile none of Beast's stream operations themselves.
class RawTerminal {
 public:
  // `from`: the local address it connects from (any of 127.0.0.0/8 is this machine).
  explicit RawTerminal(std::uint16_t port, const char* from = "127.0.0.1") {
    namespace asio = boost::asio;
    ws_.socket().open(asio::ip::tcp::v4());
    ws_.socket().bind(asio::ip::tcp::endpoint(asio::ip::make_address(from), 0));
    ws_.socket().connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    if (auto ec = finish(ws_.handshake("127.0.0.1:" + std::to_string(port), "/"))) {
      throw boost::system::system_error(ec);
    }
  }
  void send(const std::string& text) {
    if (auto ec = finish(ws_.write(text))) throw boost::system::system_error(ec);
  }
  void send(const SyncMessage& m) { send(serialize_sync_message(m)); }
  // The next text frame within `timeout`; nothing on a timeout, a close or
  // an error. A read that times out stays pending and is picked up by the
  // next call (cancelling it would leave the stream unusable).
  std::optional<std::string> read(std::chrono::milliseconds timeout = tavolyn::testing::kPatience) {
    if (!pending_) {
      pending_ = true;
      received_.reset();
      boost::asio::co_spawn(io_, ws_.read(), [this](std::exception_ptr e, link::WebSocket::Message m) {
        if (e) std::rethrow_exception(e);
        received_ = std::move(m);
      });
    }
    io_.restart();
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!received_ && std::chrono::steady_clock::now() < until) {
      io_.run_one_for(until - std::chrono::steady_clock::now());
    }
    if (!received_) return std::nullopt;
    pending_ = false;
    last_error_ = received_->error;
    if (last_error_) return std::nullopt;
    return std::move(received_->data);
  }
  // Whether the last read ended with the link (closed, reset or ended).
  bool ended() const { return static_cast<bool>(last_error_); }
  // Reads until the primary closes; its close reason, or "" when none came in time.
  std::string close_reason(std::chrono::milliseconds timeout = tavolyn::testing::kPatience) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (read(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()))) continue;
      if (last_error_ == link::websocket::error::closed) {
        return std::to_string(ws_.peer_close_code()) + " " + ws_.peer_close_reason();
      }
      return "";
    }
    return "";
  }
  // Ends the link with a close frame (1008, no reason: the primary reads no
  // code) and waits for the primary's.
  void close() { (void)finish(ws_.close("")); }
  void drop() {
    boost::system::error_code ec;
    ws_.socket().close(ec);
  }

 private:
  // Runs `op` to its end on the loop, a pending read's completion included.
  template <class T>
  T finish(boost::asio::awaitable<T> op) {
    std::optional<T> result;
    boost::asio::co_spawn(io_, std::move(op), [&](std::exception_ptr e, T value) {
      if (e) std::rethrow_exception(e);
      result = std::move(value);
    });
    io_.restart();
    while (!result) io_.run_one();
    return std::move(*result);
  }

  boost::asio::io_context io_;
  link::WebSocket ws_{io_};
  boost::system::error_code last_error_;
  std::optional<link::WebSocket::Message> received_;
  bool pending_ = false;
};

inline SyncMessage hello(const std::string& id, std::optional<std::string> token) {
  return new_sync_message(id, ClientConnectEvent{id, "Till " + id, db::TerminalRole::Client, std::move(token)});
}

}  // namespace tavolyn::sync::testing
