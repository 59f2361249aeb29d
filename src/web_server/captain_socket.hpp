#pragma once
// The waiters' handheld WebSocket, GET "/api/captain/ws?device_id=...", with
// the session token offered as the subprotocol "bearer.<token>" (echoed in
// the 101 answer). Refusals are ApiErrors: 401 MISSING_TOKEN without a
// usable "bearer." entry, 500 DB_ERROR, 401 INVALID_TOKEN with the device
// check's text.
//
// Once open, the primary greets the handheld
// ({"deviceId","message":"Captain WebSocket connected","minClientVersion":
// "1.0.0","protocolVersion":1,"type":"connected"}), pings it every minute,
// asks for its session again every 15 minutes (when it has ended:
// {"message":"Session expired","type":"auth_expired"} and a close with 4001
// "token_expired"), and drops it at a ping that finds more than 8 hours gone
// without a frame from it or a text sent to it. Every other end just drops
// the socket.
//
// Beside the socket, a forwarder reads the sync server's broadcast channel
// (subscribing once the server runs, retrying every 5 s until then) and
// hands each message a waiter follows (captain_ws_route), whole, to the
// socket through a queue of kCaptainSocketQueue texts. It never waits for the
// device: when the queue is full the message is lost and the handheld is
// told {"reason":"buffer_full","type":"catch_up_needed"} if there is room
// for that; when the channel overran this connection it is told
// {"missed_count":n,"type":"catch_up_needed"}. A user_changed that
// deactivates this waiter, or leaves them no handheld role, is passed on,
// followed by {"reason":<changeType>,"type":"auth_revoked"}, and the socket
// is dropped. The objects the socket builds have their keys in byte order.
//
// Log target "tavolyn_lib::web_server::captain_routes"; the connection's
// lines begin "[Captain WS <device>] ", the forwarder's "[Captain WS
// <device> fwd] ".
//
// Threads: both halves of a connection run on its strand; connections share
// nothing but the broadcast channel. There is no registry: a device may
// hold several sockets at once.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sync/messages/sync_message.hpp"
#include "web_server/router.hpp"
#include "web_server/state.hpp"

namespace tavolyn::web {

inline constexpr std::size_t kCaptainSocketQueue = 100;
inline constexpr std::uint16_t kCaptainSessionExpiredCloseCode = 4001;

struct CaptainSocketTimings {
  std::chrono::milliseconds ping{std::chrono::seconds(60)};
  std::chrono::milliseconds session_check{std::chrono::seconds(900)};
  std::chrono::milliseconds inactivity{std::chrono::seconds(28800)};
  std::chrono::milliseconds subscribe_retry{std::chrono::seconds(5)};
};

enum class CaptainRoute { Drop, Forward, Revoke };

// Which way a broadcast message goes for the handheld of `user_id`.
// `lock_holder(tableNumber)` is the waiter whose lock holds that table in
// this terminal's map, if any. Orders, tables, KOTs created or re-prioritised,
// line statuses, instruction chips and payments always go; a KOT status
// goes when the KOT is cancelled, is this waiter's, or is at a table this
// waiter holds; a user_changed only when it is this waiter's (Revoke when it
// deactivates them or leaves them none of the handheld roles); nothing else.
using CaptainLockHolder = std::function<std::optional<std::string>(std::string_view table_number)>;
CaptainRoute captain_ws_route(const sync::SyncMessage& message, const std::optional<std::string>& user_id,
                              const CaptainLockHolder& lock_holder);

// GET "/ws", mounted at "/api/captain".
Router captain_socket_router(const std::shared_ptr<WebServerState>& state);

}  // namespace tavolyn::web
