#pragma once
// What the sync server and client share of their WebSocket layer: the
// completion token that hands errors back as values, the size limit of one
// message, a role as the log lines write it, and the WebSocket itself.
//
// The WebSocket's operations are Beast's stream templates, instantiated for
// the coroutines that await them. Instantiated in each unit of the server
// and the client, they took most of a minute to compile there; so they are
// compiled once, in the units that websocket_stream.hpp names, behind the
// class below, and those units see only its declarations.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/websocket/error.hpp>

#include "db/terminal.hpp"

namespace tavolyn::sync::link {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// co_await op(..., nothrow) gives a tuple (error_code, ...) and never throws.
inline constexpr auto nothrow = asio::as_tuple(asio::use_awaitable);
// A frame or message from a peer; larger ones end the link.
inline constexpr std::size_t kMaxMessageBytes = 1 << 20;

// "Primary", "Backup" or "Client".
inline const char* role_name(db::TerminalRole role) {
  switch (role) {
    case db::TerminalRole::Primary: return "Primary";
    case db::TerminalRole::Backup: return "Backup";
    case db::TerminalRole::Client: return "Client";
  }
  return "Client";
}

// One WebSocket over TCP. Errors come back as values, as Beast's stream
// gives them (compare them with websocket::error, asio::error and
// beast::error). Like the stream beneath it: touched only on the thread that
// runs its executor, one read and one write in flight at a time, and a close
// besides them.
class WebSocket {
 public:
  // An accepted connection, for accept().
  explicit WebSocket(tcp::socket socket);
  // Not yet connected, for connect() and handshake().
  explicit WebSocket(asio::io_context& io);
  ~WebSocket();
  WebSocket(const WebSocket&) = delete;
  WebSocket& operator=(const WebSocket&) = delete;

  // The TCP socket beneath: its peer, its options, shutting it and closing it.
  tcp::socket& socket();

  // Settings; made before the handshake.
  void read_message_max(std::size_t bytes);
  // Beast's suggested timeouts for a server: a handshake within 30 s, a
  // ping after 150 s of silence, and the end of the link after 300 s.
  void use_server_timeouts();
  enum class Control { ping, pong, close };
  // Told of each control frame that arrives, during a read.
  void on_control(std::function<void(Control kind, std::string_view payload)> callback);

  asio::awaitable<error_code> connect(const tcp::resolver::results_type& endpoints);
  // The client's opening handshake: "GET target" with Host: host.
  asio::awaitable<error_code> handshake(std::string host, std::string target);
  // The server's side of it.
  asio::awaitable<error_code> accept();

  struct Message {
    error_code error;
    bool text = false;  // a text message, else binary
    std::string data;   // a text message's bytes; empty for a binary one
  };
  // The next whole message.
  asio::awaitable<Message> read();
  asio::awaitable<error_code> write(std::string_view text);

  // Sends a close frame with code 1008 (policy violation) and `reason`, and
  // waits for the peer's.
  asio::awaitable<error_code> close(std::string_view reason);
  // The same from a handler that is not a coroutine; `done` is called when it ends.
  void close_then(std::string_view reason, std::function<void(error_code)> done);

  bool is_open() const;
  // The code and the reason in the close frame the peer sent; 0 and empty
  // when it sent none or gave none.
  std::uint16_t peer_close_code() const;
  std::string peer_close_reason() const;

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

}  // namespace tavolyn::sync::link
