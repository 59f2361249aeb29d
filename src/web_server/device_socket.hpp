#pragma once
// One device's WebSocket on the local web server, as the kitchen displays
// and the waiters' handhelds hold theirs: the handshake (echoing the
// subprotocol the device offered, where the route names one), one write in
// flight with the rest waiting in order, every frame from the device counted
// as activity and its data discarded (its pings are answered by the
// WebSocket layer), and the end, which drops the socket without a close
// frame of its own. A subclass may answer a text frame (text_received()). What a kind of device is sent, and when, is the
// subclass's.
//
// Threads: everything runs on the socket's strand (the connection's). The
// hooks and the completions of sends are called there; from another thread
// a subclass hands work in with post().

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "web_server/http.hpp"

namespace tavolyn::web {

// Open while the server runs. Other threads hand sockets their messages
// through it; once closed (the server is going) nothing more is handed on,
// so that nothing is posted to a loop that has begun to go.
class SocketGate {
 public:
  template <class F>
  void through(F&& deliver) {
    std::lock_guard lock(mutex_);
    if (open_) deliver();
  }
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }

 private:
  std::mutex mutex_;
  bool open_ = true;  // guarded by mutex_
};

// `deliver` through `gate`; a socket without a server's gate (none) is open.
template <class F>
void through(const std::shared_ptr<SocketGate>& gate, F&& deliver) {
  if (gate) {
    gate->through(std::forward<F>(deliver));
  } else {
    deliver();
  }
}

// The refusal of a request to a socket route that is no WebSocket upgrade.
std::optional<Response> upgrade_refusal(const Request& req);

class DeviceSocket : public std::enable_shared_from_this<DeviceSocket> {
 public:
  using Clock = std::chrono::steady_clock;
  // How a send went; given one, a send that failed is the caller's to handle.
  using Sent = std::function<void(bool ok)>;

  virtual ~DeviceSocket() = default;
  DeviceSocket(const DeviceSocket&) = delete;
  DeviceSocket& operator=(const DeviceSocket&) = delete;

  // Answers the upgrade `req` (with `subprotocol` in the answer when given),
  // then calls opened(). A failed handshake ends nothing: the socket goes
  // with its last holder.
  void run(Request req, std::optional<std::string> subprotocol = std::nullopt);

 protected:
  explicit DeviceSocket(boost::asio::ip::tcp::socket&& socket);

  // Once the handshake is answered.
  virtual void opened() = 0;
  // A pong from the device.
  virtual void pong_received() {}
  // A text frame from the device, whole (at most 64 KiB); what it may ask is
  // the subclass's, and nothing by default.
  virtual void text_received(std::string_view) {}
  // After a write, when nothing more waits to be written.
  virtual void writes_done() {}
  // Once, when the socket has been dropped.
  virtual void ended() {}

  // Queued behind what waits. Without `sent`, a failed send ends the socket.
  // A text sent counts as activity. Nothing is queued once a close is.
  void send_text(std::string text, Sent sent = {});
  void send_ping(Sent sent = {});
  // The close frame; the socket ends once it is sent or has failed.
  void send_close(std::uint16_t code, std::string reason);
  // Reads the device's frames until the stream ends (which ends the socket).
  void start_reading();
  // Drops the socket at once; what waits is not sent.
  void end();

  // Calls `step` once `period` has passed, unless the socket has ended by then.
  template <class T>
  void after(boost::asio::steady_timer& timer, Clock::duration period, void (T::*step)()) {
    timer.expires_after(period);
    timer.async_wait([self = self<T>(), step](boost::beast::error_code ec) {
      if (ec || self->has_ended()) return;
      ((*self).*step)();
    });
  }
  // The hours since the last activity, when more than `limit` has passed.
  std::optional<double> idle_hours_beyond(Clock::duration limit) const;

  bool busy() const { return writing_; }
  bool has_ended() const { return ended_; }
  Clock::time_point last_activity() const { return last_activity_; }
  void touch() { last_activity_ = Clock::now(); }
  boost::asio::any_io_executor executor() { return ws_.get_executor(); }
  template <class F>
  void post(F&& f) {
    boost::asio::post(ws_.get_executor(), std::forward<F>(f));
  }
  template <class T>
  std::shared_ptr<T> self() {
    return std::static_pointer_cast<T>(shared_from_this());
  }

 private:
  struct Outgoing {
    enum Kind { Text, Ping, Close } kind;
    std::string text;
    boost::beast::websocket::close_reason reason;
    Sent sent;
  };
  void queue(Outgoing out);
  void write_next();
  void written(bool ok);

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::flat_buffer buffer_;
  Clock::time_point last_activity_ = Clock::now();
  std::deque<Outgoing> queue_;
  bool writing_ = false;
  bool closing_ = false;
  bool ended_ = false;
};

}  // namespace tavolyn::web
