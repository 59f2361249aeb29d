#pragma once
// Loopback peers for the sync transport tests: a bare WebSocket terminal
// that sends and reads raw texts, and a way to wait for a condition.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "sync/messages/sync_message.hpp"
#include "testing/eventually.hpp"

namespace tavolyn::sync::testing {

using tavolyn::testing::eventually;

class RawTerminal {
 public:
  explicit RawTerminal(std::uint16_t port) {
    namespace asio = boost::asio;
    asio::ip::tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
    boost::beast::get_lowest_layer(ws_).connect(ep);
    ws_.handshake("127.0.0.1:" + std::to_string(port), "/");
  }
  void send(const std::string& text) { ws_.write(boost::asio::buffer(text)); }
  void send(const SyncMessage& m) { send(serialize_sync_message(m)); }
  // The next text frame within `timeout`; nothing on a timeout, a close or
  // an error. A read that times out stays pending and is picked up by the
  // next call (cancelling it would leave the stream unusable).
  std::optional<std::string> read(std::chrono::milliseconds timeout = tavolyn::testing::kPatience) {
    if (!pending_) {
      pending_ = true;
      done_ = false;
      buffer_.clear();
      ws_.async_read(buffer_, [this](boost::system::error_code ec, std::size_t) {
        result_ = ec;
        done_ = true;
      });
    }
    io_.restart();
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!done_ && std::chrono::steady_clock::now() < until) io_.run_one_for(until - std::chrono::steady_clock::now());
    if (!done_) return std::nullopt;
    pending_ = false;
    last_error_ = result_;
    if (result_) return std::nullopt;
    return boost::beast::buffers_to_string(buffer_.data());
  }
  // Reads until the primary closes; its close reason, or "" when none came in time.
  std::string close_reason(std::chrono::milliseconds timeout = tavolyn::testing::kPatience) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (read(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()))) continue;
      if (last_error_ == boost::beast::websocket::error::closed) {
        return std::to_string(ws_.reason().code) + " " + std::string(ws_.reason().reason.c_str());
      }
      return "";
    }
    return "";
  }
  void close() {
    boost::system::error_code ec;
    ws_.close(boost::beast::websocket::close_code::normal, ec);
  }
  void drop() {
    boost::system::error_code ec;
    boost::beast::get_lowest_layer(ws_).socket().close(ec);
  }

 private:
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_{io_};
  boost::system::error_code last_error_;
  boost::beast::flat_buffer buffer_;
  boost::system::error_code result_;
  bool pending_ = false;
  bool done_ = false;
};

inline SyncMessage hello(const std::string& id, std::optional<std::string> token) {
  return new_sync_message(id, ClientConnectEvent{id, "Till " + id, db::TerminalRole::Client, std::move(token)});
}

}  // namespace tavolyn::sync::testing
