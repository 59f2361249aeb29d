#pragma once
// What the sync server and client share of their WebSocket layer: the
// names, the completion token that hands errors back as values, the size
// limit of one message, and a role as the log lines write it.

#include <cstddef>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "db/terminal.hpp"

namespace tavolyn::sync::link {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Ws = websocket::stream<beast::tcp_stream>;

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

}  // namespace tavolyn::sync::link
