// Accepting connections and a newcomer's handshake (see sync_server_session.hpp).
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include "common/log.hpp"
#include "common/secret_compare.hpp"
#include "sync/sync_server_session.hpp"

// GCC 12 takes the coroutine frames' own operator delete (Asio's, which frees
// what its operator new took with aligned_alloc) for a mismatched one, once
// it inlines that operator new into a coroutine small enough.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavolyn::sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::server"); }

// A line that a flood would repeat without end, written at most once an
// interval, with how many were left out since the last.
class RareLine {
 public:
  template <class Write>
  void note(Write&& write) {
    const auto now = std::chrono::steady_clock::now();
    if (written_ && now - last_ < kAcceptLogInterval) {
      ++left_out_;
      return;
    }
    write(left_out_ == 0 ? std::string() : " (" + std::to_string(left_out_) + " more since the last report)");
    written_ = true;
    last_ = now;
    left_out_ = 0;
  }

 private:
  bool written_ = false;
  std::chrono::steady_clock::time_point last_{};
  std::size_t left_out_ = 0;
};

}  // namespace

asio::awaitable<void> SyncServer::Shared::accept_loop() {
  RareLine failures;
  RareLine refusals;
  asio::steady_timer retry(io);
  auto pause = kAcceptRetryFirst;
  for (;;) {
    if (!running || !acceptor || !acceptor->is_open()) break;
    auto [ec, socket] = co_await acceptor->async_accept(nothrow);
    if (!running || !acceptor || !acceptor->is_open() || ec == asio::error::operation_aborted) break;
    if (ec) {
      failures.note([&](const std::string& more) { logger()->error("Accept error: {}{}", ec.message(), more); });
      retry.expires_after(pause);
      co_await retry.async_wait(nothrow);
      pause = std::min<std::chrono::milliseconds>(pause * 2, kAcceptRetryLast);
      continue;
    }
    pause = kAcceptRetryFirst;
    boost::system::error_code peer_ec;
    auto peer = socket.remote_endpoint(peer_ec);
    std::optional<ConnectionCaps::Ticket> place;
    if (!peer_ec) place = connections.admit(peer.address().to_string());
    if (!place) {
      if (!peer_ec) {
        refusals.note([&](const std::string& more) {
          logger()->warn("Refused connection from {}: {} of {} connections open, {} of {} from that address{}",
                         peer.address().to_string(), connections.open(), kMaxSyncConnections,
                         connections.open_from(peer.address().to_string()), kMaxSyncConnectionsPerAddress, more);
        });
      }
      boost::system::error_code ignored;
      socket.close(ignored);
      continue;
    }
    // Small messages go at once (see the client's link).
    boost::system::error_code nodelay;
    socket.set_option(tcp::no_delay(true), nodelay);
    auto s = std::make_shared<Session>(*this, std::move(socket));
    s->connection = next_connection++;
    s->place = std::move(place);
    logger()->info("New connection from {}", s->address);
    std::erase_if(sessions, [](const auto& w) { return w.expired(); });
    sessions.push_back(s);
    asio::co_spawn(io, serve(s), asio::detached);
  }
}

asio::awaitable<std::optional<std::string>> SyncServer::Shared::admit(std::shared_ptr<Session> s) {
  s->ws.use_server_timeouts();
  s->ws.read_message_max(kMaxMessageBytes);
  s->ws.on_control([weak = std::weak_ptr<Session>(s)](WebSocket::Control kind, std::string_view payload) {
    auto session = weak.lock();
    if (!session || kind != WebSocket::Control::ping) return;
    std::string bytes = "[";
    for (std::size_t i = 0; i < payload.size(); ++i) {
      bytes += (i ? ", " : "") + std::to_string(static_cast<unsigned char>(payload[i]));
    }
    logger()->debug("Ping from {}: {}]", session->address, bytes);
  });
  if (auto ec = co_await s->ws.accept(); ec) co_return "WebSocket handshake failed: " + ec.message();

  if (is_auth_rate_limited(s->ip)) {
    logger()->warn("Rate limited WebSocket auth from {}", s->ip);
    co_await s->ws.close(kTooManyAttempts);
    co_return "Rate limited";
  }

  // The first text frame, under the deadline; the deadline's own Close ends the read.
  bool timed_out = false;
  s->deadline.expires_after(options.handshake_timeout);
  s->deadline.async_wait([s, &timed_out](boost::system::error_code ec) {
    if (ec || !s->admitting) return;
    timed_out = true;
    s->ws.close_then("Authentication timeout", [s](boost::system::error_code) { s->close_socket(); });
  });
  std::optional<std::string> text;
  std::string failure;
  while (!text) {
    auto [ec, is_text, data] = co_await s->ws.read();
    if (timed_out) break;
    if (ec == websocket::error::closed) {
      failure = "Client closed during handshake";
    } else if (ec == asio::error::eof || ec == beast::error::timeout || ec == asio::error::connection_reset) {
      failure = "Connection closed before handshake";
    } else if (ec) {
      failure = "WebSocket error during handshake: " + ec.message();
    }
    if (ec) break;
    if (is_text) text = std::move(data);
  }
  s->admitting = false;
  s->deadline.cancel();
  if (timed_out) {
    logger()->warn("Auth timeout from {} \u2014 no ClientConnect within {}s", s->address,
                   std::chrono::duration_cast<std::chrono::seconds>(options.handshake_timeout).count());
    co_return "Authentication timeout";
  }
  if (!text) {
    logger()->warn("Handshake failed from {}: {}", s->address, failure);
    if (s->ws.is_open()) co_await s->ws.close("Handshake failed");
    co_return failure;
  }

  auto first = deserialize_sync_message(*text);
  if (!first) {
    logger()->warn("Invalid handshake message from {}: {}", s->address, first.error());
    co_return "Invalid handshake message: " + first.error();
  }
  const auto* hello = std::get_if<ClientConnectEvent>(&first->payload);
  if (hello == nullptr) {
    logger()->warn("Expected ClientConnect from {}, got {}", s->address, message_type_name(*first));
    co_await s->ws.close("First message must be ClientConnect");
    co_return "First message was not ClientConnect";
  }
  if (!hello->auth_token) {
    logger()->warn("Auth FAILED for {} from {} \u2014 no token provided", hello->terminal_id, s->address);
    record_auth_failure(s->ip);
    co_await s->ws.close(kTokenMissing);
    co_return "Auth token missing";
  }
  std::optional<Speaker> speaker;
  if (credentials) {
    speaker = credentials->identify(*hello->auth_token, token);
  } else if (token && same_secret(*hello->auth_token, *token)) {
    speaker = Speaker{};
  }
  if (!speaker) {
    logger()->warn("Auth FAILED for {} from {} \u2014 token mismatch", hello->terminal_id, s->address);
    record_auth_failure(s->ip);
    co_await s->ws.close(kTokenRefused);
    co_return "Auth token mismatch";
  }
  // The link acts as the terminal it names from here on: its every message
  // naming another is dropped (take).
  if (credentials) {
    if (Status allowed = credentials->may_act_as(*speaker, hello->terminal_id); !allowed) {
      logger()->warn("Auth FAILED for {} from {} \u2014 {}", hello->terminal_id, s->address, allowed.error());
      record_auth_failure(s->ip);
      co_await s->ws.close(kNotThisTerminal);
      co_return "Refused terminal: " + allowed.error();
    }
  }
  logger()->info("Auth succeeded for {} from {}", hello->terminal_id, s->address);
  clear_auth_failures(s->ip);

  // A terminal keeps one link at a time: an older one of the same terminal
  // is a cable pulled and not noticed yet, where an ask for its changes
  // would go unheard, and whatever it still brings in comes again on this
  // one.
  for (const auto& weak : sessions) {
    auto older = weak.lock();
    if (!older || older == s || older->ended || older->admitting || older->terminal_id != hello->terminal_id) continue;
    logger()->info("Ending the older link of {} ({}): its link from {} takes its place", older->terminal_id,
                   older->address, s->address);
    older->ended = true;
    older->close_socket();
  }
  s->terminal_id = hello->terminal_id;
  s->release = release_told(hello->release);
  register_client(s->terminal_id, s->address, s->connection, s->release);
  logger()->info("Client {} ({}) connected from {}", s->terminal_id, role_name(hello->role), s->address);
  if (s->release < kSyncRelease) {
    logger()->warn("{} runs an older release of the sync messages ({}, this terminal speaks {}): speaking its "
                   "release to it; update it",
                   s->terminal_id, s->release, kSyncRelease);
  }
  // Subscribed first, so that nothing sent from here on passes it by; its
  // position goes first and tells it that its token was taken.
  s->receiver = fanout.subscribe(
      [this, weak = std::weak_ptr<Session>(s)] {
        asio::post(io, [weak] {
          if (auto session = weak.lock()) session->wake.cancel();
        });
      },
      Hearer::link);
  s->send_direct(log_position_text());
  fanout.send(new_sync_message(s->terminal_id, ClientConnectedEvent{hello->terminal_id, hello->terminal_name,
                                                                     hello->role, s->ip}));
  asio::co_spawn(io, forward(s), asio::detached);
  co_return std::nullopt;
}

}  // namespace tavolyn::sync
