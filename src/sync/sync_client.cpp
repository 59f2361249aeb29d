#include "sync/sync_client.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <future>
#include <random>
#include <thread>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/generic/raw_protocol.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

#include "common/log.hpp"
#include "sync/websocket_link.hpp"

// GCC 12 takes the coroutine frames' own operator delete (Asio's, which frees
// what its operator new took with aligned_alloc) for a mismatched one, once
// it inlines that operator new into a coroutine small enough.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavolyn::sync {
namespace {

using namespace link;
using Outgoing = asio::experimental::concurrent_channel<void(boost::system::error_code, SyncMessage)>;

auto logger() { return log::get("tavolyn_lib::sync::client"); }

// A message that only wakes the writer (an answer waits for it).
bool is_wake(const SyncMessage& m) { return m.message_id.empty(); }

}  // namespace

const char* client_connection_state_text(ClientConnectionState state) {
  switch (state) {
    case ClientConnectionState::Disconnected: return "disconnected";
    case ClientConnectionState::Connecting: return "connecting";
    case ClientConnectionState::Connected: return "connected";
    case ClientConnectionState::Reconnecting: return "reconnecting";
  }
  return "disconnected";
}

struct SyncClient::Shared {
  // One WebSocket to the primary and the three parts that use it.
  struct Link {
    explicit Link(asio::io_context& io) : ws(io), silence(io), acceptance(io) {}
    WebSocket ws;
    asio::steady_timer silence;
    asio::steady_timer acceptance;  // cancelled once accepted or over
    std::deque<SyncMessage> answers;
    bool over = false;
    bool accepted = false;  // the primary has taken this terminal's token
    bool writing = false;   // its writer reads the outgoing channel
  };

  Shared(std::string id, std::string name, db::TerminalRole r, std::optional<std::string> t, Options o)
      : terminal_id(std::move(id)), terminal_name(std::move(name)), role(r), token(std::move(t)), options(o) {}

  void set_state(ClientConnectionState s) { state = s; }
  // The primary's close reason, when it names this terminal's token.
  void note_refusal(const std::string& reason) {
    const bool names_token = reason == kTokenRefused || reason == kTokenMissing || reason == kNotThisTerminal;
    if (!names_token && reason != kTooManyAttempts) return;
    std::lock_guard lock(refusal_mutex);
    // The throttle's answer follows refusals of the token: the cause stays theirs.
    if (names_token || !refusal) refusal = reason;
  }
  void clear_refusal() {
    std::lock_guard lock(refusal_mutex);
    refusal.reset();
  }
  // Before the link's writer runs, no reader of the outgoing channel is
  // this link's to wake, and cancelling the channel would fail the sends
  // that wait there for the next link.
  void end_link(Link& link) {
    if (link.over) return;
    link.over = true;
    boost::system::error_code ec;
    link.ws.socket().shutdown(tcp::socket::shutdown_both, ec);
    link.ws.socket().close(ec);
    link.silence.cancel();
    link.acceptance.cancel();
    if (link.writing) outgoing.cancel();
  }
  std::chrono::milliseconds jitter(std::chrono::milliseconds upto) {
    std::lock_guard lock(random_mutex);
    return std::chrono::milliseconds(std::uniform_int_distribution<std::int64_t>(0, upto.count())(random));
  }

  asio::awaitable<void> run();
  void watch_network();
  void read_network_news();
  asio::awaitable<std::optional<std::string>> connection(std::string url);
  asio::awaitable<void> read(std::shared_ptr<Link> link);
  asio::awaitable<void> watch(std::shared_ptr<Link> link);
  asio::awaitable<void> write(std::shared_ptr<Link> link);

  const std::string terminal_id;
  const std::string terminal_name;
  const db::TerminalRole role;
  const std::optional<std::string> token;
  const Options options;

  std::atomic<bool> running{false};
  std::atomic<bool> started{false};
  std::atomic<bool> closing{false};
  std::atomic<ClientConnectionState> state{ClientConnectionState::Disconnected};
  mutable std::mutex refusal_mutex;
  std::optional<std::string> refusal;  // guarded by refusal_mutex; until a link is accepted
  mutable std::mutex url_mutex;
  std::optional<std::string> url;  // guarded by url_mutex
  std::function<std::vector<LogCursor>()> applied;  // guarded by url_mutex
  std::function<void(std::uint64_t, std::uint64_t)> position_heard;  // guarded by url_mutex
  std::function<void(const PaymentResponseEvent&)> answer_heard;    // guarded by url_mutex

  mutable std::mutex signal_mutex;
  std::condition_variable signal;
  std::uint64_t connection_count = 0;  // guarded by signal_mutex

  std::mutex random_mutex;
  std::mt19937_64 random{std::random_device{}()};  // guarded by random_mutex

  OlderReleaseSpeaker older;  // set before start
  // The live link's primary: its release (0 until its first message) and id.
  std::atomic<std::uint32_t> primary_release{0};
  mutable std::mutex primary_mutex;
  std::string primary_terminal;  // guarded by primary_mutex

  FanOut<SyncMessage> incoming{kUnbounded};
  // The live link's latest "log_position", for a subscriber that comes once
  // the link is up: the primary says it first and unasked, and sends none of
  // its log's changes until a request answers it, so a handler that missed
  // it would hear nothing of them for the whole link.
  std::mutex position_mutex;
  std::optional<SyncMessage> position;  // guarded by position_mutex, with the link it came on
  const Link* position_on = nullptr;    // guarded by position_mutex
  std::optional<SyncMessage> carried;  // io thread: taken from the channel as a link ended
  std::shared_ptr<Link> live;          // io thread

  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{io.get_executor()};
  Outgoing outgoing{io, kOutgoingCapacity};
  asio::steady_timer backoff_wait{io};
  // The kernel's word of links, addresses and routes changing (io thread):
  // a cable plugged back in or a network joined again cuts the back-off
  // short, shortly after it, so that a till linked again after a long cut
  // is linked at once rather than at its next try.
  std::optional<asio::generic::raw_protocol::socket> network_news;
  std::array<char, 8192> news_buffer{};
  asio::steady_timer news_settle{io};
  bool news_pending = false;
  std::thread thread;
};

// How long after the first word of a change a try waits: the link comes up
// before its address and route do.
constexpr std::chrono::milliseconds kNetworkNewsSettle{150};

void SyncClient::Shared::watch_network() {
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR | RTMGRP_IPV6_ROUTE;
  boost::system::error_code ec;
  network_news.emplace(io);
  network_news->open(asio::generic::raw_protocol(AF_NETLINK, NETLINK_ROUTE), ec);
  if (!ec) network_news->bind(asio::generic::raw_protocol::endpoint(&local, sizeof local), ec);
  if (ec) {
    // Without it the back-off alone decides when the next try comes.
    logger()->debug("Not watching the network for changes: {}", ec.message());
    network_news.reset();
    return;
  }
  read_network_news();
}

void SyncClient::Shared::read_network_news() {
  network_news->async_receive(asio::buffer(news_buffer), [this](boost::system::error_code ec, std::size_t) {
    // Changes that came faster than they were read are lost, not the watch.
    if (ec == asio::error::no_buffer_space) {
      read_network_news();
      return;
    }
    if (ec || closing || !network_news) return;
    if (state == ClientConnectionState::Reconnecting && !news_pending) {
      news_pending = true;
      news_settle.expires_after(kNetworkNewsSettle);
      news_settle.async_wait([this](boost::system::error_code waited) {
        news_pending = false;
        if (waited || closing || state != ClientConnectionState::Reconnecting) return;
        logger()->info("The network changed: trying the sync server now");
        backoff_wait.cancel();
      });
    }
    read_network_news();
  });
}

asio::awaitable<void> SyncClient::Shared::run() {
  watch_network();
  auto backoff = options.initial_backoff;
  while (running) {
    std::string target;
    {
      std::lock_guard lock(url_mutex);
      target = url.value_or("");
    }
    set_state(ClientConnectionState::Connecting);
    logger()->info("Connecting to sync server: {}", target);
    if (auto failed = co_await connection(target)) {
      logger()->error("Connection error: {}", *failed);
    } else {
      logger()->info("Connection closed");
      backoff = options.initial_backoff + jitter(std::chrono::milliseconds(2000) * options.initial_backoff.count() / 1000);
    }
    if (!running || closing) break;
    set_state(ClientConnectionState::Reconnecting);
    std::int64_t m = backoff.count(), q = m / 4;
    auto delay = std::chrono::milliseconds(m - q) + jitter(std::chrono::milliseconds(2 * q));
    logger()->info("Reconnecting in {}ms (jittered from {}ms)...", delay.count(), m);
    backoff_wait.expires_after(delay);
    co_await backoff_wait.async_wait(nothrow);
    if (closing) break;
    backoff = std::min(backoff * 2, options.max_backoff);
  }
  set_state(ClientConnectionState::Disconnected);
  // A send still waiting for room holds the io thread's work: it is told
  // the channel closed rather than left for a link that will not come.
  outgoing.cancel();
  outgoing.close();
}

asio::awaitable<std::optional<std::string>> SyncClient::Shared::connection(std::string target) {
  // "ws://host:port[/path]"
  std::string rest = target.starts_with("ws://") ? target.substr(5) : target;
  std::string path = "/";
  if (auto slash = rest.find('/'); slash != std::string::npos) {
    path = rest.substr(slash);
    rest.resize(slash);
  }
  auto colon = rest.rfind(':');
  std::string host = colon == std::string::npos ? rest : rest.substr(0, colon);
  std::string port = colon == std::string::npos ? "80" : rest.substr(colon + 1);

  auto link = std::make_shared<Link>(io);
  live = link;
  primary_release = 0;
  // A primary that takes the connection and never answers the upgrade (a
  // frozen program) must hold neither this attempt nor a stop for good: the
  // silence that ends a linked primary ends the attempt as well.
  link->silence.expires_after(options.silence);
  asio::co_spawn(io, watch(link), asio::detached);
  auto failed = [&](const std::string& why) {
    end_link(*link);
    return "Connection failed: " + why;
  };
  tcp::resolver resolver(io);
  auto [rec, endpoints] = co_await resolver.async_resolve(host, port, nothrow);
  if (rec) co_return failed(rec.message());
  // A stop that came while the name resolved has ended this link already;
  // connecting now would open a socket nothing would close.
  if (link->over) co_return failed("stopped");
  if (auto cec = co_await link->ws.connect(endpoints)) co_return failed(cec.message());
  if (link->over) co_return failed("stopped");
  // Small messages go at once: held back for the previous one's
  // acknowledgement, which the peer may delay, a relayed order waited tens
  // of milliseconds.
  boost::system::error_code nodelay;
  link->ws.socket().set_option(tcp::no_delay(true), nodelay);
  link->ws.read_message_max(kMaxMessageBytes);
  if (auto hec = co_await link->ws.handshake(host + ":" + port, path)) co_return failed(hec.message());
  if (closing) {
    end_link(*link);
    co_return std::nullopt;
  }
  logger()->info("WebSocket open to sync server: {}", target);

  // Connected only once the primary has accepted the token (see read): a
  // refused terminal must neither catch up nor send as if it were linked.
  std::string hello = serialize_sync_message(
      new_sync_message(terminal_id, ClientConnectEvent{terminal_id, terminal_name, role, token}));
  if (auto wec = co_await link->ws.write(hello)) {
    set_state(ClientConnectionState::Disconnected);
    end_link(*link);
    co_return "Failed to send connect message: " + wec.message();
  }
  // Pings and pongs from the primary are signs of life as well.
  link->ws.on_control([this, weak = std::weak_ptr<Link>(link)](WebSocket::Control, std::string_view) {
    if (auto l = weak.lock(); l && !l->over) l->silence.expires_after(options.silence);
  });
  link->silence.expires_after(options.silence);
  asio::co_spawn(io, read(link), asio::detached);
  link->writing = true;
  co_await write(link);
  set_state(ClientConnectionState::Disconnected);
  co_return std::nullopt;
}

asio::awaitable<void> SyncClient::Shared::read(std::shared_ptr<Link> link) {
  while (!link->over) {
    auto [ec, is_text, data] = co_await link->ws.read();
    if (link->over) break;
    if (ec == websocket::error::closed) {
      // A refusal names its cause ("Invalid auth token") in the close frame.
      const std::string reason = link->ws.peer_close_reason();
      if (reason.empty()) {
        logger()->info("Server closed connection");
      } else {
        logger()->warn("Server closed connection: {}", reason);
      }
      if (!link->accepted) note_refusal(reason);
      break;
    }
    if (ec == asio::error::eof || ec == beast::http::error::end_of_stream) break;
    if (ec) {
      logger()->error("WebSocket error: {}", ec.message());
      break;
    }
    // Only what arrives restarts the silence wait: a terminal that keeps
    // sending must still notice a primary that has gone.
    link->silence.expires_after(options.silence);
    if (!is_text) continue;
    auto message = deserialize_sync_message(data);
    if (!message) {
      logger()->warn("Invalid message from server: {}", message.error());
      continue;
    }
    // A refusal is only a close frame; any message means the primary took
    // the token (the first is its "client_connected" naming this terminal).
    if (!link->accepted) {
      // A primary's first word is its position, with the release it speaks;
      // one whose first word is anything else is of the first release.
      const auto* position = std::get_if<LogPositionEvent>(&message->payload);
      {
        std::lock_guard lock(primary_mutex);
        primary_terminal = position ? position->terminal_id : message->terminal_id;
      }
      primary_release = position ? release_told(position->release) : kFirstRelease;
      if (primary_release < kSyncRelease) {
        logger()->warn("The primary {} runs an older release of the sync messages ({}, this terminal speaks {}): "
                       "speaking its release to it; update it",
                       message->terminal_id, primary_release.load(), kSyncRelease);
      }
      link->accepted = true;
      clear_refusal();
      logger()->info("Connected to sync server as {}", terminal_id);
      set_state(ClientConnectionState::Connected);
      {
        std::lock_guard lock(signal_mutex);
        ++connection_count;
      }
      signal.notify_all();
      link->acceptance.cancel();
    }
    if (const auto* position = std::get_if<LogPositionEvent>(&message->payload)) {
      std::function<void(std::uint64_t, std::uint64_t)> heard;
      {
        std::lock_guard lock(url_mutex);
        heard = position_heard;
      }
      for (const LogCursor& head : position->heads) {
        if (heard && head.origin == terminal_id) {
          std::uint64_t link_count = 0;
          {
            std::lock_guard lock(signal_mutex);
            link_count = connection_count;
          }
          heard(link_count, head.seq);
        }
      }
    }
    if (const auto* answer = std::get_if<PaymentResponseEvent>(&message->payload)) {
      std::function<void(const PaymentResponseEvent&)> heard;
      {
        std::lock_guard lock(url_mutex);
        heard = answer_heard;
      }
      if (heard) heard(*answer);
    }
    if (const auto* beat = std::get_if<HeartbeatEvent>(&message->payload)) {
      std::function<std::vector<LogCursor>()> where;
      {
        std::lock_guard lock(url_mutex);
        where = applied;
      }
      HeartbeatAckEvent ack{terminal_id, beat->sequence, std::nullopt};
      if (where) {
        if (auto applied = where(); !applied.empty()) ack.applied = std::move(applied);
      }
      link->answers.push_back(new_sync_message(terminal_id, std::move(ack)));
      (void)outgoing.try_send(boost::system::error_code{}, SyncMessage{});
    }
    std::unique_lock<std::mutex> keeping_position;
    if (std::holds_alternative<LogPositionEvent>(message->payload)) {
      keeping_position = std::unique_lock(position_mutex);
      position = *message;
      position_on = link.get();
    }
    incoming.send(*message);
  }
  {
    std::lock_guard lock(position_mutex);
    if (position_on == link.get()) {
      position.reset();
      position_on = nullptr;
    }
  }
  end_link(*link);
}

asio::awaitable<void> SyncClient::Shared::watch(std::shared_ptr<Link> link) {
  while (!link->over) {
    co_await link->silence.async_wait(nothrow);
    if (link->over) break;
    if (link->silence.expiry() <= asio::steady_timer::clock_type::now()) {
      logger()->warn("No message from primary for {}s \u2014 assuming connection dead",
                     std::chrono::duration_cast<std::chrono::seconds>(options.silence).count());
      break;
    }
  }
  end_link(*link);
}

asio::awaitable<void> SyncClient::Shared::write(std::shared_ptr<Link> link) {
  auto put = [&](const SyncMessage& original) -> asio::awaitable<bool> {
    std::optional<std::string> text;
    if (const std::uint32_t release = primary_release; release != 0 && release < kSyncRelease) {
      if (older.message) {
        text = older.message(release, original);
      } else if (known_in_release(release, original.payload)) {
        text = serialize_sync_message(original);
      }
      if (!text) co_return true;  // nothing that release would read
    } else {
      text = serialize_sync_message(original);
    }
    auto ec = co_await link->ws.write(*text);
    if (ec && !link->over) logger()->warn("Failed to send outgoing message: {}", ec.message());
    co_return !ec;
  };
  // Nothing of this terminal's goes out before the primary has accepted it:
  // on a refused link it would be lost, while it waits here for the next one.
  while (!link->accepted && !link->over) {
    link->acceptance.expires_at(asio::steady_timer::time_point::max());
    co_await link->acceptance.async_wait(nothrow);
  }
  if (link->over) {
    end_link(*link);
    co_return;
  }
  if (carried) {
    SyncMessage m = std::move(*carried);
    carried.reset();
    if (!co_await put(m)) {
      end_link(*link);
      co_return;
    }
  }
  while (!link->over) {
    while (!link->answers.empty() && !link->over) {
      SyncMessage answer = std::move(link->answers.front());
      link->answers.pop_front();
      if (!co_await put(answer)) end_link(*link);
    }
    if (link->over) break;
    auto [ec, m] = co_await outgoing.async_receive(nothrow);
    if (link->over) {
      // Taken from the channel as the link went: it leads the next link.
      if (!ec && !is_wake(m)) carried = std::move(m);
      break;
    }
    if (ec) break;
    if (is_wake(m)) continue;
    if (!co_await put(m)) end_link(*link);
  }
  end_link(*link);
}

SyncClient::SyncClient(std::string terminal_id, std::string terminal_name, db::TerminalRole role,
                       std::optional<std::string> token, Options options)
    : shared_(std::make_shared<Shared>(std::move(terminal_id), std::move(terminal_name), role, std::move(token),
                                       options)) {
  shared_->thread = std::thread([s = shared_.get()] { s->io.run(); });
}

SyncClient::~SyncClient() {
  Shared* s = shared_.get();
  s->running = false;
  s->closing = true;
  asio::post(s->io, [s] {
    s->backoff_wait.cancel();
    s->news_settle.cancel();
    if (s->network_news) {
      boost::system::error_code ignored;
      s->network_news->close(ignored);
    }
    if (s->live) s->end_link(*s->live);
    s->outgoing.cancel();
    s->outgoing.close();
  });
  s->work.reset();
  s->thread.join();
  s->live.reset();
  s->incoming.close();
}

void SyncClient::set_older_speaker(OlderReleaseSpeaker speaker) { shared_->older = std::move(speaker); }

std::optional<std::uint32_t> SyncClient::primary_release() const {
  const std::uint32_t release = shared_->primary_release;
  if (release == 0) return std::nullopt;
  return release;
}

std::optional<std::string> SyncClient::primary_terminal() const {
  if (shared_->primary_release == 0) return std::nullopt;
  std::lock_guard lock(shared_->primary_mutex);
  return shared_->primary_terminal;
}

void SyncClient::set_sync_server_url(std::string url) {
  std::lock_guard lock(shared_->url_mutex);
  shared_->url = std::move(url);
}

void SyncClient::set_applied_cursors(std::function<std::vector<LogCursor>()> applied) {
  std::lock_guard lock(shared_->url_mutex);
  shared_->applied = std::move(applied);
}

void SyncClient::set_position_heard(std::function<void(std::uint64_t, std::uint64_t)> heard) {
  std::lock_guard lock(shared_->url_mutex);
  shared_->position_heard = std::move(heard);
}

void SyncClient::set_answer_heard(std::function<void(const PaymentResponseEvent&)> heard) {
  std::lock_guard lock(shared_->url_mutex);
  shared_->answer_heard = std::move(heard);
}

std::optional<std::string> SyncClient::server_url() const {
  std::lock_guard lock(shared_->url_mutex);
  return shared_->url;
}

Status SyncClient::start() {
  if (shared_->running.exchange(true)) return err("Client already running");
  if (!server_url()) return err("Server URL not set");
  if (shared_->started.exchange(true)) return err("Outgoing receiver already consumed (client already started?)");
  // A started client is connecting from this moment: the status commands read
  // this state, and would otherwise say "disconnected" until the loop runs.
  shared_->set_state(ClientConnectionState::Connecting);
  asio::co_spawn(shared_->io, shared_->run(), asio::detached);
  return {};
}

void SyncClient::stop() {
  shared_->running = false;
  logger()->info("Sync client stopped");
}

bool SyncClient::is_connected() const { return shared_->state == ClientConnectionState::Connected; }

ClientConnectionState SyncClient::state() const { return shared_->state; }

std::optional<std::string> SyncClient::refusal() const {
  std::lock_guard lock(shared_->refusal_mutex);
  return shared_->refusal;
}

Status SyncClient::send(SyncMessage message) {
  // The wait for room ends with the link: a full channel drains only into a
  // live link, and a thread that waited on through the cable's absence
  // would hold up whoever stops it (the sync services join their loops
  // before the client closes its channel). The message stays handed over
  // and goes out on the next link if there is room for it by then.
  std::future<void> sent;
  try {
    sent = shared_->outgoing.async_send(boost::system::error_code{}, std::move(message), asio::use_future);
    while (sent.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      if (shared_->closing || shared_->state != ClientConnectionState::Connected) {
        return err("Failed to send message: the link is down and the outgoing channel full");
      }
    }
    sent.get();
  } catch (const std::exception&) {
    return err("Failed to send message: channel closed");
  }
  return {};
}

Status SyncClient::try_send(SyncMessage message) {
  if (!shared_->outgoing.is_open()) return err("Failed to send message: channel closed");
  if (!shared_->outgoing.try_send(boost::system::error_code{}, std::move(message))) {
    return err("Failed to send message: outgoing channel full");
  }
  return {};
}

std::shared_ptr<FanOutReceiver<SyncMessage>> SyncClient::subscribe() {
  // Under the lock the reader sends a position by: the new receiver has it
  // either from the channel or from here, once.
  std::lock_guard lock(shared_->position_mutex);
  auto receiver = shared_->incoming.subscribe();
  if (shared_->position) shared_->incoming.send_to(receiver, *shared_->position);
  return receiver;
}

bool SyncClient::wait_for_connection(std::chrono::milliseconds timeout) {
  std::unique_lock lock(shared_->signal_mutex);
  std::uint64_t seen = shared_->connection_count;
  return shared_->signal.wait_for(lock, timeout, [&] { return shared_->connection_count > seen; });
}

std::uint64_t SyncClient::connections() const {
  std::lock_guard lock(shared_->signal_mutex);
  return shared_->connection_count;
}

}  // namespace tavolyn::sync
