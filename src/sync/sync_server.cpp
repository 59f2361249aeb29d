#include "sync/sync_server.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include "common/log.hpp"
#include "db/number_series.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "sync/sync_server_session.hpp"

namespace tavolyn::sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::server"); }

// The types that the other terminals and the primary's own handler apply.
bool relayed(const SyncPayload& p) {
  std::size_t i = p.index();
  return i <= 6 || (i >= 8 && i <= 16) || std::holds_alternative<LockRequestEvent>(p) ||
         std::holds_alternative<LockReleaseEvent>(p) || std::holds_alternative<PaymentRequestEvent>(p) ||
         std::holds_alternative<OrderRecordsEvent>(p) || std::holds_alternative<RecordsChangedEvent>(p);
}

}  // namespace

asio::awaitable<void> SyncServer::Shared::forward(std::shared_ptr<Session> s) {
  std::deque<std::string> texts;
  // The first release follows the log at its own pace (next_followed_texts).
  const bool speaks_older = s->release < kWrittenRowsRelease;
  while (!s->ended) {
    if (speaks_older && std::chrono::steady_clock::now() >= s->next_follow) {
      s->follow_due = true;
      s->next_follow = std::chrono::steady_clock::now() + kOlderFollowPoll;
    }
    if (texts.empty()) {
      if (!s->direct.empty()) {
        texts.push_back(std::move(s->direct.front()));
        s->direct.pop_front();
      } else if (auto entries = speaks_older ? next_followed_texts(*s) : next_backlog_texts(*s); !entries.empty()) {
        for (auto& t : entries) texts.push_back(std::move(t));
      } else if (auto item = s->receiver->try_receive()) {
        if (item->closed) co_return;
        if (item->lagged > 0) continue;  // an unbounded channel never lags
        // A newcomer learns that it was taken from its position; telling it
        // of itself would only show it as its own peer.
        if (const auto* joined = std::get_if<ClientConnectedEvent>(&item->value->payload);
            joined && joined->terminal_id == s->terminal_id) {
          continue;
        }
        if (speaks_older && is_logged_change(*item->value)) {
          // It reaches this terminal from the log, once held here.
          s->follow_due = true;
          continue;
        }
        if (is_logged_change(*item->value)) {
          const SyncMessage& change = *item->value;
          auto& last = s->sent[change.terminal_id];
          // Before the terminal's first request its backlog from the log is
          // still to come, and carries it; at or below what went, it went.
          if (log && !s->asked) {
            auto [first, fresh] = s->passed_before_asked.try_emplace(change.terminal_id, *change.seq);
            if (!fresh) first->second = std::min(first->second, *change.seq);
            continue;
          }
          if (*change.seq <= last) continue;
          last = *change.seq;
        }
        if (auto text = text_for(*s, *item->value)) texts.push_back(std::move(*text));
      }
    }
    if (texts.empty()) {
      s->wake.expires_at(speaks_older ? s->next_follow : asio::steady_timer::time_point::max());
      co_await s->wake.async_wait(nothrow);
      continue;
    }
    if (const std::size_t behind = s->receiver->size(); behind > kMaxSessionBacklog) {
      logger()->warn("Client {} is {} messages behind \u2014 closing its link; it catches up from the log", s->terminal_id,
                     behind);
      s->ended = true;
      s->close_socket();
      co_return;
    }
    std::string text = std::move(texts.front());
    texts.pop_front();
    if (auto ec = co_await s->ws.write(text)) co_return;
  }
}

std::vector<std::string> SyncServer::Shared::next_backlog_texts(Session& s) {
  while (!s.backlog.empty()) {
    LogCursor& at = s.backlog.front();
    std::vector<std::string> texts = log ? log->texts_after(at.origin, at.seq, kBacklogChunk) : std::vector<std::string>{};
    // Where the log begins later than asked (pruned, or never held here), the
    // terminal is told first, and takes what is gone from the full sync.
    const std::uint64_t head = log ? log->head(at.origin) : 0;
    std::uint64_t resumes = head + 1;
    if (!texts.empty()) {
      if (auto first = deserialize_sync_message(texts.front()); first && first->seq) resumes = *first->seq;
    }
    // Not while a restored file takes back lost changes of its own among
    // them: they are on their way, while the gap moves on or until it has
    // stood still for twice the take-back's wait (the places no till holds
    // are passed over after one, LogFollower::take_back; a gap that nothing
    // at all comes back for is gone after two). The numbers a new epoch
    // passed over were never any change's.
    const auto gaps = log->gaps(at.origin);
    const auto now = std::chrono::system_clock::now();
    const bool on_their_way = std::any_of(gaps.begin(), gaps.end(), [&](const SyncLog::Gap& g) {
      return g.after + 1 < resumes && g.upto > at.seq && !db::take_back_waited(g.noted_at, now, 2 * db::kTakeBackWait);
    });
    if (resumes > at.seq + 1 && head > at.seq && !on_their_way) {
      logger()->info("The log holds the changes {} to {} of {} no longer: telling {} to take them from the full sync",
                     at.seq + 1, resumes - 1, at.origin, s.terminal_id);
      texts.insert(texts.begin(), serialize_sync_message(new_sync_message(
                                      terminal_id, LogGoneEvent{at.origin, at.seq, resumes - 1})));
    }
    // From the last entry's own number: the log may begin later than asked,
    // once older entries were pruned.
    std::optional<std::uint64_t> last_seq;
    if (!texts.empty()) {
      if (auto last = deserialize_sync_message(texts.back()); last && last->seq) last_seq = *last->seq;
    }
    if (last_seq) {
      auto& sent = s.sent[at.origin];
      sent = std::max(sent, *last_seq);
    }
    if (texts.size() < kBacklogChunk) {
      s.backlog.pop_front();
    } else if (last_seq) {
      at.seq = *last_seq;
    } else {
      at.seq += texts.size();
    }
    if (s.release < kSyncRelease && older.entries) texts = older.entries(s.release, std::move(texts));
    if (!texts.empty()) return texts;
  }
  return {};
}

std::vector<std::string> SyncServer::Shared::next_followed_texts(Session& s) {
  if (!s.followed || !s.follow_due || !log) return {};
  auto& followed = *s.followed;
  // An origin that appears after the terminal asked: from its first change,
  // as it would have come live.
  for (const LogCursor& head : log->heads()) {
    if (head.origin != s.terminal_id) followed.try_emplace(head.origin, 0);
  }
  for (auto& [origin, sent] : followed) {
    std::vector<std::string> texts = log->texts_after(origin, sent, kBacklogChunk);
    if (texts.empty()) continue;
    if (auto last = deserialize_sync_message(texts.back()); last && last->seq) {
      sent = *last->seq;
    } else {
      sent += texts.size();
    }
    auto spoken = older.entries ? older.entries(s.release, std::move(texts)) : std::move(texts);
    if (!spoken.empty()) return spoken;
  }
  s.follow_due = false;
  return {};
}

std::optional<std::string> SyncServer::Shared::text_for(const Session& s, const SyncMessage& message) {
  if (s.release >= kSyncRelease) return serialize_sync_message(message);
  if (older.message) return older.message(s.release, message);
  if (!known_in_release(s.release, message.payload)) return std::nullopt;
  return serialize_sync_message(message);
}

void SyncServer::Shared::send_direct_to(Session& s, const SyncMessage& message) {
  if (auto text = text_for(s, message)) s.send_direct(std::move(*text));
}

std::string SyncServer::Shared::log_position_text() {
  LogPositionEvent position{terminal_id, log ? log->heads() : std::vector<LogCursor>{}};
  return serialize_sync_message(new_sync_message(terminal_id, std::move(position)));
}

void SyncServer::Shared::answer_log_request(Session& s, const LogRequestEvent& r) {
  s.send_direct(log_position_text());
  // From the terminal's first request on (a link's resume, which names
  // every origin), the live changes follow its backlog.
  s.asked = true;
  if (!log) return;
  if (s.release < kWrittenRowsRelease) {
    // Followed from where it asks, one pass per origin as below.
    if (!s.followed) s.followed.emplace();
    for (const LogCursor& c : r.cursors) {
      if (c.origin != s.terminal_id) (*s.followed)[c.origin] = c.seq;
    }
    if (!r.only_listed) {
      for (const LogCursor& head : log->heads()) {
        const bool listed = std::any_of(r.cursors.begin(), r.cursors.end(),
                                        [&](const LogCursor& c) { return c.origin == head.origin; });
        if (head.origin != s.terminal_id && !listed) (*s.followed)[head.origin] = 0;
      }
    }
    s.follow_due = true;
    s.wake.cancel();
    return;
  }
  for (const LogCursor& head : log->heads()) {
    if (head.origin == s.terminal_id) continue;
    auto listed = std::find_if(r.cursors.begin(), r.cursors.end(),
                               [&](const LogCursor& c) { return c.origin == head.origin; });
    if (listed == r.cursors.end() && r.only_listed) continue;
    std::uint64_t after = listed == r.cursors.end() ? 0 : listed->seq;
    if (auto passed = s.passed_before_asked.find(head.origin);
        passed != s.passed_before_asked.end() && passed->second > 0) {
      after = std::min(after, passed->second - 1);
    }
    if (after >= head.seq) continue;
    // One pass per origin: a second request restarts it where it asks, and
    // what went after that point goes again.
    std::erase_if(s.backlog, [&](const LogCursor& c) { return c.origin == head.origin; });
    s.backlog.push_back(LogCursor{head.origin, after});
    if (auto sent = s.sent.find(head.origin); sent != s.sent.end()) sent->second = std::min(sent->second, after);
  }
  s.passed_before_asked.clear();
  if (!s.backlog.empty()) s.wake.cancel();
}

void SyncServer::Shared::take(Session& s, const SyncMessage& m) {
  // One of the primary's own changes that its file lost, brought back by a
  // client that kept a copy: only a number the primary still lacks passes,
  // as it came (its set-up is the primary's own, and its seal covers it
  // whole), and only to the primary's own handler, which takes it when it
  // carries the primary's seal and passes the one screen, and refuses it
  // otherwise.
  if (m.terminal_id == terminal_id && m.terminal_id != s.terminal_id && log && is_logged_change(m)) {
    const auto gaps = log->gaps(terminal_id);
    if (std::any_of(gaps.begin(), gaps.end(),
                    [&](const SyncLog::Gap& g) { return *m.seq > g.after && *m.seq <= g.upto; })) {
      std::shared_ptr<FanOutReceiver<SyncMessage>> handler;
      {
        std::lock_guard lock(own_handler_mutex);
        handler = own_handler.lock();
      }
      if (!fanout.send_to(handler, m)) {
        logger()->warn("Change {} of {} from {} left alone: no handler here takes it back", *m.seq, m.terminal_id,
                       s.terminal_id);
      }
      return;
    }
  }
  if (m.terminal_id != s.terminal_id) {
    logger()->warn("Dropping message from {} \u2014 terminal_id mismatch (authenticated as {}, claimed {})", s.address,
                   s.terminal_id, log::clip(m.terminal_id));
    return;
  }
  if (m.version != kSyncProtocolVersion) {
    logger()->warn("Protocol version mismatch from {} (got v{}, expected v{}) \u2014 sending VersionMismatch",
                   s.terminal_id, m.version, kSyncProtocolVersion);
    // For the offender alone, from the primary: the others have nothing to warn of.
    s.send_direct(serialize_sync_message(new_sync_message(terminal_id, version_mismatch_for(m.version))));
    return;
  }
  if (m.message_id.size() > kMaxMessageIdLength) {
    logger()->warn("Dropping message from {} \u2014 message id of {} characters (at most {})", s.terminal_id,
                   m.message_id.size(), kMaxMessageIdLength);
    return;
  }
  // A logged change is told apart by its number: one asked for again carries
  // the id it had the first time. It goes to the primary's own handler
  // alone, which screens, applies and stores it in its turn (asking its
  // sender again for what is missing); the other terminals get it from the
  // primary once it is applied there (relay_applied), and never one it
  // refused.
  if (is_logged_change(m)) {
    fanout.send_to(Hearer::listener, m);
    return;
  }
  if (const auto* request = std::get_if<LogRequestEvent>(&m.payload)) {
    // What it asks after is what it has applied.
    if (log) log->note_applied_by(s.terminal_id, request->cursors);
    answer_log_request(s, *request);
    // How far it holds the primary's own changes, for the primary's own
    // handler: a file restored where its numbering could not be carried
    // learns from it what it lost.
    if (log && std::any_of(request->cursors.begin(), request->cursors.end(),
                           [&](const LogCursor& c) { return c.origin == terminal_id; })) {
      fanout.send_to(Hearer::listener, m);
    }
    return;
  }
  if (std::holds_alternative<LogGoneEvent>(m.payload)) {
    // Its word on its own log, for the primary's handler alone.
    fanout.send_to(Hearer::listener, m);
    return;
  }
  if (!dedup.seen_message_check(m.message_id)) {
    logger()->debug("Dropping duplicate message {} ({}) from {}", m.message_id, message_type_name(m), m.terminal_id);
    return;
  }
  if (const auto* r = std::get_if<LockRequestEvent>(&m.payload)) {
    logger()->debug("Lock request from {} for table {}", r->terminal_id, r->table_id);
  } else if (const auto* l = std::get_if<LockReleaseEvent>(&m.payload)) {
    logger()->debug("Lock release from {} for table {}", l->terminal_id, l->table_id);
  }
  if (relayed(m.payload)) {
    fanout.send(m);
  } else if (const auto* ack = std::get_if<HeartbeatAckEvent>(&m.payload)) {
    // Its link is heard: serve() has refreshed the entry already.
    if (log && ack->applied) log->note_applied_by(s.terminal_id, *ack->applied);
    // A terminal of the second release hands this link's first word (the
    // position) to whatever listens when it comes, and its follower may
    // start listening after: one that answers the heartbeat but never asked
    // for the log has not heard it, and until it asks no logged change goes
    // to it. Told again, it asks for what it lacks.
    if (log && !s.asked && s.release >= kWrittenRowsRelease && s.release < kSyncRelease) {
      logger()->info("{} has not asked for the log on this link: telling it the log's position again", s.terminal_id);
      s.send_direct(log_position_text());
    }
  } else if (std::holds_alternative<FullSyncRequestEvent>(m.payload)) {
    logger()->info("Full sync request from {}", m.terminal_id);
  } else if (std::holds_alternative<VersionMismatchEvent>(m.payload)) {
    logger()->debug("Ignoring VersionMismatch from {}", m.terminal_id);
  } else if (std::holds_alternative<ClientConnectEvent>(m.payload)) {
    logger()->warn("Ignoring duplicate ClientConnect from {} ({})", m.terminal_id, s.address);
  } else {
    logger()->debug("Unhandled message type from {}: {}", m.terminal_id, message_type_name(m));
  }
}

void SyncServer::Shared::heard_from(const Session& s) {
  std::lock_guard lock(registry_mutex);
  auto at = now();
  auto it = registry.find(s.terminal_id);
  if (it == registry.end()) {
    logger()->info("Client {} ({}) heard again \u2014 counted as connected", s.terminal_id, s.address);
    registry.emplace(s.terminal_id, ConnectedClient{s.terminal_id, s.address, at, at, s.connection, s.release});
  } else if (it->second.connection == s.connection) {
    it->second.last_seen = at;
  }
}

asio::awaitable<void> SyncServer::Shared::serve(std::shared_ptr<Session> s) {
  if (auto refused = co_await admit(s)) {
    logger()->error("Connection error from {}: {}", s->address, *refused);
    s->close_socket();
    co_return;
  }
  for (;;) {
    co_await wait_for_room(s);
    auto [ec, is_text, data] = co_await s->ws.read();
    if (ec == websocket::error::closed) {
      logger()->info("Client {} closed connection", s->address);
      break;
    }
    if (ec) {
      logger()->error("WebSocket error from {}: {}", s->address, ec.message());
      break;
    }
    heard_from(*s);
    if (!is_text) continue;
    auto message = deserialize_sync_message(data);
    if (!message) {
      logger()->warn("Invalid message from {}: {}", s->address, message.error());
      continue;
    }
    take(*s, *message);
  }
  s->ended = true;
  s->receiver.reset();
  s->close_socket();
  // What held for this link ends before the terminal counts as gone.
  const bool still_linked = std::any_of(sessions.begin(), sessions.end(), [&](const std::weak_ptr<Session>& w) {
    auto other = w.lock();
    return other && other != s && !other->ended && !other->admitting && other->terminal_id == s->terminal_id;
  });
  if (!still_linked && link_ended) link_ended(s->terminal_id);
  unregister_client(s->terminal_id, s->connection);
  logger()->info("Client {} ({}) disconnected", s->terminal_id, s->address);
}

std::size_t SyncServer::Shared::unapplied_of(const std::string& terminal_id) {
  std::lock_guard lock(unapplied_mutex);
  return unapplied ? unapplied(terminal_id) : 0;
}

asio::awaitable<void> SyncServer::Shared::wait_for_room(std::shared_ptr<Session> s) {
  if (s->ended || unapplied_of(s->terminal_id) < kMaxUnappliedPerLink) co_return;
  asio::steady_timer pause(io);
  while (!s->ended && unapplied_of(s->terminal_id) >= kMaxUnappliedPerLink) {
    // Alive, only not read: its entry stays.
    heard_from(*s);
    pause.expires_after(kUnappliedPoll);
    co_await pause.async_wait(nothrow);
  }
}

SyncServer::SyncServer(std::uint16_t port, std::optional<std::string> token, std::string terminal_id, Options options)
    : shared_(std::make_shared<Shared>(port, std::move(token), std::move(terminal_id), std::move(options))) {
  shared_->thread = std::thread([s = shared_.get()] { s->io.run(); });
}

SyncServer::~SyncServer() {
  Shared* s = shared_.get();
  s->running = false;
  s->fanout.close();
  asio::post(s->io, [s] {
    boost::system::error_code ec;
    if (s->acceptor) s->acceptor->close(ec);
    for (auto& w : s->sessions)
      if (auto session = w.lock()) {
        session->ended = true;
        session->close_socket();
      }
  });
  s->work.reset();
  s->thread.join();
  s->acceptor.reset();
}

Status SyncServer::start() {
  Shared* s = shared_.get();
  std::string address = s->options.bind_address + ":" + std::to_string(s->port);
  boost::system::error_code ec;
  auto ip = asio::ip::make_address(s->options.bind_address, ec);
  tcp::acceptor acceptor(s->io);
  tcp::endpoint endpoint(ip, s->port);
  if (!ec) acceptor.open(endpoint.protocol(), ec);
  // A restart must not wait for the last links' TIME_WAIT; a port that a
  // listener holds still refuses the bind.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return err("Failed to bind to " + address + ": " + ec.message());
  s->bound_port = acceptor.local_endpoint(ec).port();
  logger()->info("WebSocket server listening on {}", address);
  if (s->log) {
    auto began = s->log->database()->run([&](db::LockedConnection& conn) -> Status {
      if (auto r = SyncLog::begin_serving(*conn, s->terminal_id); !r) return err(r.error().text());
      return {};
    });
    if (!began) logger()->warn("Failed to note when this terminal began serving its tills: {}", began.error());
  }
  s->running = true;
  {
    std::lock_guard lock(s->own_handler_mutex);
    if (s->own_handler.expired()) {
      s->own_waiting = s->fanout.subscribe();
      s->own_handler = s->own_waiting;
    }
  }
  std::promise<void> placed;
  asio::post(s->io, [s, &placed, a = std::move(acceptor)]() mutable {
    s->acceptor.emplace(std::move(a));
    asio::co_spawn(s->io, s->accept_loop(), asio::detached);
    placed.set_value();
  });
  placed.get_future().wait();
  return {};
}

void SyncServer::stop() {
  Shared* s = shared_.get();
  s->running = false;
  std::promise<void> closed;
  asio::post(s->io, [s, &closed] {
    boost::system::error_code ec;
    if (s->acceptor) s->acceptor->close(ec);
    closed.set_value();
  });
  closed.get_future().wait();
  logger()->info("WebSocket server stopped");
}

std::uint16_t SyncServer::port() const { return shared_->bound_port; }

void SyncServer::broadcast_sync_message(SyncMessage message) { shared_->fanout.send(message); }

void SyncServer::relay_applied(const SyncMessage& change) {
  // A numbered announcement (a table's state) also tells the handhelds
  // listening here; the primary's own handler has applied it already.
  if (is_data_change(change.payload)) {
    std::shared_ptr<FanOutReceiver<SyncMessage>> own;
    {
      std::lock_guard lock(shared_->own_handler_mutex);
      own = shared_->own_handler.lock();
    }
    shared_->fanout.send_except(own, change);
    return;
  }
  shared_->fanout.send_to(Hearer::link, change);
}

void SyncServer::set_sync_log(std::shared_ptr<SyncLog> log) { shared_->log = std::move(log); }

void SyncServer::set_unapplied(std::function<std::size_t(const std::string&)> unapplied) {
  std::lock_guard lock(shared_->unapplied_mutex);
  shared_->unapplied = std::move(unapplied);
}

void SyncServer::set_link_ended(std::function<void(const std::string&)> ended) {
  shared_->link_ended = std::move(ended);
}

void SyncServer::set_credential_check(std::shared_ptr<const CredentialCheck> check) {
  shared_->credentials = std::move(check);
}

void SyncServer::send_to(const std::string& terminal_id, const SyncMessage& message) {
  asio::post(shared_->io, [shared = shared_, terminal_id, message]() mutable {
    for (const auto& weak : shared->sessions) {
      auto session = weak.lock();
      if (session && !session->ended && !session->admitting && session->terminal_id == terminal_id) {
        shared->send_direct_to(*session, message);
        return;
      }
    }
  });
}

void SyncServer::set_older_speaker(OlderReleaseSpeaker speaker) { shared_->older = std::move(speaker); }

void SyncServer::end_links_of(const std::string& terminal_id) {
  asio::post(shared_->io, [shared = shared_, terminal_id] {
    for (const auto& weak : shared->sessions) {
      auto session = weak.lock();
      if (!session || session->ended || session->admitting || session->terminal_id != terminal_id) continue;
      logger()->info("Ending the link of {} ({}): its credential was retired", terminal_id, session->address);
      session->ended = true;
      session->close_socket();
    }
  });
}

std::uint64_t SyncServer::connected_client_count() const {
  std::lock_guard lock(shared_->registry_mutex);
  return shared_->registry.size();
}

std::shared_ptr<FanOutReceiver<SyncMessage>> SyncServer::subscribe_sync_broadcast(std::function<void()> on_ready) {
  return shared_->fanout.subscribe(std::move(on_ready));
}

std::shared_ptr<FanOutReceiver<SyncMessage>> SyncServer::subscribe_own_handler(std::function<void()> on_ready) {
  std::lock_guard lock(shared_->own_handler_mutex);
  auto waiting = std::exchange(shared_->own_waiting, nullptr);
  if (waiting && !on_ready) return waiting;
  auto receiver = shared_->fanout.subscribe(std::move(on_ready));
  shared_->own_handler = receiver;
  return receiver;
}

std::vector<ConnectedClient> SyncServer::clients() const {
  std::lock_guard lock(shared_->registry_mutex);
  std::vector<ConnectedClient> out;
  for (const auto& [id, c] : shared_->registry) out.push_back(c);
  return out;
}

std::size_t SyncServer::remove_stale_clients(std::chrono::milliseconds timeout) {
  auto now = shared_->now();
  std::lock_guard lock(shared_->registry_mutex);
  std::size_t removed = 0;
  for (auto it = shared_->registry.begin(); it != shared_->registry.end();) {
    // In full: whole seconds would let a terminal stay silent for nearly a second more.
    if (now - it->second.last_seen > timeout) {
      logger()->warn("Removing stale client: {}", it->first);
      it = shared_->registry.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  return removed;
}

}  // namespace tavolyn::sync
