#include "sync/log_follower.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/log.hpp"

namespace tavolyn::sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::log"); }

constexpr std::size_t kResendChunk = 256;
constexpr auto kAskAgainAfter = std::chrono::seconds(1);

// What the primary stores and relays in the place of a change it refused:
// its number, so that the others' cursors move on, and none of its rows.
SyncMessage refused_stand_in(const SyncMessage& refused) {
  SyncMessage stand_in = new_sync_message(refused.terminal_id, RecordsChangedEvent{});
  stand_in.timestamp = refused.timestamp;
  stand_in.seq = refused.seq;
  return stand_in;
}

}  // namespace

LogFollower::LogFollower(std::shared_ptr<SyncLog> log, std::shared_ptr<MessageHandler> handler,
                         std::string terminal_id, std::shared_ptr<SyncClientTransport> client,
                         std::function<std::uint64_t()> connections, AskClient ask_client,
                         std::function<void(std::uint64_t)> behind, Relay relay)
    : log_(std::move(log)),
      handler_(std::move(handler)),
      me_(std::move(terminal_id)),
      client_(std::move(client)),
      connections_(std::move(connections)),
      ask_client_(std::move(ask_client)),
      behind_(std::move(behind)),
      relay_(std::move(relay)) {}

std::uint64_t LogFollower::cursor_of(const std::string& origin) {
  auto at = cursors_.find(origin);
  if (at == cursors_.end()) at = cursors_.emplace(origin, log_->applied(origin)).first;
  return at->second;
}

void LogFollower::note_known(const std::string& origin, std::uint64_t seq) {
  if (origin == me_) return;
  // What is behind is counted against the cursor as stored.
  (void)cursor_of(origin);
  auto& known = known_[origin];
  known = std::max(known, seq);
}

std::uint64_t LogFollower::behind() const {
  std::uint64_t total = 0;
  for (const auto& [origin, known] : known_) {
    auto at = cursors_.find(origin);
    const std::uint64_t cursor = at == cursors_.end() ? 0 : at->second;
    if (known > cursor) total += known - cursor;
  }
  return total;
}

void LogFollower::report() {
  const std::uint64_t now = behind();
  if (now == reported_) return;
  reported_ = now;
  if (behind_) behind_(now);
}

void LogFollower::take(const SyncMessage& message) {
  if (const auto* position = std::get_if<LogPositionEvent>(&message.payload)) {
    if (client_) answer_position(*position);
    report();
    return;
  }
  if (const auto* gone = std::get_if<LogGoneEvent>(&message.payload)) {
    pass_gone(message.terminal_id, *gone);
    report();
    return;
  }
  if (const auto* refused = std::get_if<ChangeRefusedEvent>(&message.payload)) {
    if (client_ && log_ && refused->terminal_id == me_) keep_refusal(*refused);
    return;
  }
  if (const auto* asked = std::get_if<LogRequestEvent>(&message.payload)) {
    // The primary met one of this terminal's changes out of turn, or lost
    // its own (a restored file).
    if (!client_ || !log_) return;
    for (const LogCursor& c : asked->cursors) {
      if (c.origin == me_) {
        resend_own(c.seq);
      } else if (!primary_.empty() && c.origin == primary_) {
        resend_held(c.origin, c.seq);
      }
    }
    return;
  }
  if (log_ && !client_ && is_logged_change(message) && message.terminal_id == me_) {
    take_back(message);
    return;
  }
  if (log_ && !client_) {
    if (const auto* joined = std::get_if<ClientConnectedEvent>(&message.payload)) ask_for_lost_changes(joined->terminal_id);
  }
  if (!log_ || !is_logged_change(message) || message.terminal_id == me_) {
    handler_->handle(message);
    return;
  }
  const std::string& origin = message.terminal_id;
  const std::uint64_t seq = *message.seq;
  note_known(origin, seq);
  const std::uint64_t cursor = cursor_of(origin);
  if (seq <= cursor || waiting_.contains(origin)) {
    // Applied already, or behind one that failed: asked for again once that one is in.
    report();
    return;
  }
  if (seq > cursor + 1) {
    if (!client_) {
      // What the primary's own log holds goes first.
      apply_from_log(origin, cursor, seq - 1);
    }
    if (cursor_of(origin) + 1 != seq || waiting_.contains(origin)) {
      if (!waiting_.contains(origin)) ask_for(origin, cursor_of(origin), true);
      report();
      return;
    }
  }
  (void)apply(message);
  report();
}

LogFollower::Turn LogFollower::apply(const SyncMessage& message) {
  const std::string origin = message.terminal_id;
  const std::uint64_t seq = *message.seq;
  const bool on_primary = !client_;
  auto also = [&](db::Connection& conn) -> db::DbResult<void> {
    // The primary keeps every client's changes, for the others to ask for;
    // a client the primary's, for a primary restored from an older file.
    if (on_primary) {
      (void)TRY(log_->store_relayed(conn, message));
    } else if (origin == primary_) {
      TRY(log_->keep_copy(conn, message));
    }
    return log_->set_applied(conn, origin, seq);
  };
  EntryOutcome outcome = handler_->apply_entry(message, also);
  if (outcome.kind == EntryOutcome::Kind::Refused) {
    if (refuse(message, outcome.reason, outcome.order_id)) return Turn::Applied;
    outcome.kind = EntryOutcome::Kind::Retry;
  }
  if (outcome.kind == EntryOutcome::Kind::Applied) {
    cursors_[origin] = seq;
    if (on_primary && relay_) relay_(message);
    if (auto held = waiting_.find(origin); held != waiting_.end() && *held->second.entry.seq == seq) {
      logger()->info("Applied change {} of {} after {} tries", seq, origin, held->second.tries + 1);
      waiting_.erase(held);
    }
    return Turn::Applied;
  }
  auto [at, fresh] = waiting_.try_emplace(origin, Waiting{message, {}, kRetryFirst, outcome.reason, 0});
  Waiting& w = at->second;
  if (!fresh) {
    ++w.tries;
    w.backoff = std::min(w.backoff * 2, kRetryMost);
    w.reason = outcome.reason;
  }
  w.next = std::chrono::steady_clock::now() + w.backoff;
  if (fresh || w.tries % 10 == 0) {
    logger()->warn("Failed to apply change {} of {}: {} \u2014 trying again in {} ms, its later changes waiting", seq,
                   origin, outcome.reason, w.backoff.count());
  }
  return Turn::Waiting;
}

bool LogFollower::refuse(const SyncMessage& message, const std::string& reason,
                         const std::optional<std::string>& order_id) {
  const std::string origin = message.terminal_id;
  const std::uint64_t seq = *message.seq;
  const bool on_primary = !client_;
  // None of a refused change's rows goes on to the others.
  const SyncMessage stand_in = refused_stand_in(message);
  auto kept = log_->database()->run([&](db::LockedConnection& conn) -> Status {
    auto tx = conn->immediate_transaction();
    if (!tx) return err(tx.error().text());
    if (auto r = log_->refuse(*conn, message, reason, order_id); !r) return err(r.error().text());
    if (on_primary) {
      if (auto r = log_->store_relayed(*conn, stand_in); !r) return err(r.error().text());
    }
    if (auto r = log_->set_applied(*conn, origin, seq); !r) return err(r.error().text());
    if (auto r = tx->commit(); !r) return err(r.error().text());
    return {};
  });
  if (!kept) {
    logger()->warn("Failed to keep change {} of {} as refused: {}", seq, origin, kept.error());
    return false;
  }
  logger()->error("Refused change {} of {}{}: {}", seq, origin, order_id ? " (order " + *order_id + ")" : "",
                  reason);
  cursors_[origin] = seq;
  waiting_.erase(origin);
  if (on_primary) {
    if (relay_) relay_(stand_in);
    if (ask_client_) ask_client_(origin, new_sync_message(me_, ChangeRefusedEvent{origin, seq, reason, order_id}));
  }
  return true;
}

void LogFollower::keep_refusal(const ChangeRefusedEvent& refused) {
  // The change as this terminal logged it, kept with the primary's reason.
  auto own = refused.seq > 0 ? log_->texts_after(me_, refused.seq - 1, 1) : std::vector<std::string>{};
  std::optional<SyncMessage> change;
  if (!own.empty()) {
    if (auto read = deserialize_sync_message(own.front()); read && read->seq == refused.seq) change = std::move(*read);
  }
  if (!change) {
    change = new_sync_message(me_, RecordsChangedEvent{});
    change->seq = refused.seq;
  }
  auto kept = log_->database()->run([&](db::LockedConnection& conn) -> Status {
    if (auto r = log_->refuse(*conn, *change, refused.reason, refused.order_id); !r) return err(r.error().text());
    return {};
  });
  if (!kept) {
    logger()->warn("Failed to keep the primary's refusal of change {}: {}", refused.seq, kept.error());
    return;
  }
  logger()->error("The primary refused this terminal's change {}{}: {}", refused.seq,
                  refused.order_id ? " (order " + *refused.order_id + ")" : "", refused.reason);
}

void LogFollower::tick() {
  if (!log_) return;
  const auto now = std::chrono::steady_clock::now();
  // An origin known to be ahead that has not moved for kAskAgainAfter since
  // it was asked (or seen behind) is asked again: its answer may have come
  // before the changes were held, and a later sign of the gap within the
  // throttle asked nothing.
  for (const auto& [origin, known] : known_) {
    const std::uint64_t cursor = cursor_of(origin);
    if (waiting_.contains(origin) || known <= cursor) continue;
    auto asked = asked_.find(origin);
    if (asked == asked_.end() || asked->second.cursor != cursor) {
      asked_[origin] = Asked{cursor, now};
      continue;
    }
    ask_for(origin, cursor, true);
  }
  std::vector<std::string> due;
  for (const auto& [origin, w] : waiting_) {
    if (w.next <= now) due.push_back(origin);
  }
  for (const auto& origin : due) {
    auto at = waiting_.find(origin);
    if (at == waiting_.end()) continue;
    const SyncMessage entry = at->second.entry;
    if (apply(entry) == Turn::Applied) {
      // What came behind it was dropped meanwhile: asked for again now.
      if (!client_) apply_from_log(origin, *entry.seq, known_[origin]);
      ask_for(origin, cursor_of(origin), false);
    }
  }
  report();
}

void LogFollower::ask_for(const std::string& origin, std::uint64_t after, bool throttled) {
  auto& asked = asked_[origin];
  const auto now = std::chrono::steady_clock::now();
  if (throttled && asked.cursor == after && asked.at != std::chrono::steady_clock::time_point{} &&
      now - asked.at < kAskAgainAfter) {
    return;
  }
  asked = Asked{after, now};
  LogRequestEvent request{me_, {LogCursor{origin, after}}, true};
  if (client_) {
    logger()->info("Asking the primary for the changes of {} after {}", origin, after);
    this->request(std::move(request));
  } else if (ask_client_) {
    logger()->info("Asking {} for its changes after {}", origin, after);
    ask_client_(origin, new_sync_message(me_, std::move(request)));
  }
}

void LogFollower::apply_from_log(const std::string& origin, std::uint64_t after, std::uint64_t upto) {
  while (after < upto && !waiting_.contains(origin)) {
    auto texts = log_->texts_after(origin, after, std::min<std::uint64_t>(kResendChunk, upto - after));
    if (texts.empty()) return;
    for (const auto& text : texts) {
      auto held = deserialize_sync_message(text);
      if (!held || !held->seq || *held->seq != after + 1) return;
      note_known(origin, *held->seq);
      if (apply(*held) != Turn::Applied) return;
      after = *held->seq;
    }
  }
}

void LogFollower::apply_held() {
  if (!log_) return;
  for (const LogCursor& head : log_->heads()) {
    if (head.origin == me_) continue;
    note_known(head.origin, head.seq);
    const std::uint64_t cursor = cursor_of(head.origin);
    if (cursor >= head.seq) continue;
    logger()->info("Applying {} held changes of {}", head.seq - cursor, head.origin);
    apply_from_log(head.origin, cursor, head.seq);
  }
  report();
}

void LogFollower::answer_position(const LogPositionEvent& position) {
  if (!log_) return;
  primary_ = position.terminal_id;
  std::uint64_t held_of_mine = 0;
  for (const LogCursor& head : position.heads) {
    if (head.origin == me_) held_of_mine = head.seq;
  }
  const std::uint64_t link = connections_ ? connections_() : 0;
  if (link != resumed_on_) {
    resumed_on_ = link;
    resent_upto_ = 0;
    if (!log_->has_cursors()) {
      // Joining the log: what came before is in this terminal's full sync.
      auto joined = log_->database()->run([&](db::LockedConnection& conn) -> Status {
        auto tx = conn->immediate_transaction();
        if (!tx) return err(tx.error().text());
        for (const LogCursor& head : position.heads) {
          if (head.origin == me_) continue;
          if (auto r = log_->set_applied(*conn, head.origin, head.seq); !r) return err(r.error().text());
        }
        if (auto r = log_->set_applied(*conn, position.terminal_id, log_->applied_in(*conn, position.terminal_id)
                                                                           .value_or(0));
            !r) {
          return err(r.error().text());
        }
        if (auto r = tx->commit(); !r) return err(r.error().text());
        return {};
      });
      if (joined) {
        cursors_.clear();
        logger()->info("Joined the change log of {} origins at the primary's position", position.heads.size());
      } else {
        logger()->warn("Failed to join the change log at the primary's position: {}", joined.error());
      }
    }
    std::vector<LogCursor> cursors;
    for (auto& c : log_->applied_cursors()) {
      if (c.origin != me_) cursors.push_back(std::move(c));
    }
    request(LogRequestEvent{me_, std::move(cursors), false});
  }
  for (const LogCursor& head : position.heads) note_known(head.origin, head.seq);
  auto advanced = log_->database()->run([&](db::LockedConnection& conn) -> Result<bool> {
    auto moved = log_->advance_own(*conn, me_, held_of_mine);
    if (!moved) return err(moved.error().text());
    return *moved;
  });
  if (advanced && *advanced) {
    logger()->warn("The primary holds changes of {} up to {}, beyond this terminal's log: numbering on from there",
                   me_, held_of_mine);
  } else if (!advanced) {
    logger()->warn("Failed to move this terminal's numbering past the primary's: {}", advanced.error());
  }
  // The answer to this link's own request names the same head while what was
  // sent again is still on its way.
  resend_own(std::max(held_of_mine, resent_upto_));
}

void LogFollower::resend_own(std::uint64_t after) {
  const std::uint64_t head = log_->head(me_);
  if (after >= head) return;
  logger()->info("Sending changes {} to {} again: the primary holds up to {}", after + 1, head, after);
  // What the log holds no longer is said so first: its rows went with the pushes.
  std::uint64_t resumes = head + 1;
  if (auto first = log_->texts_after(me_, after, 1); !first.empty()) {
    if (auto held = deserialize_sync_message(first.front()); held && held->seq) resumes = *held->seq;
  }
  if (resumes > after + 1) {
    logger()->warn("This terminal's log holds its changes {} to {} no longer: pushing its rows by a full sync, then "
                   "telling the primary",
                   after + 1, resumes - 1);
    // Their rows reach the primary first: a terminal that hears they are
    // gone takes them from the primary's copy at once.
    if (full_sync_) {
      if (Status pushed = full_sync_(); !pushed) {
        logger()->warn("Failed to push the rows of changes gone from the log: {}", pushed.error());
        return;
      }
    }
    if (auto sent = client_->send(new_sync_message(me_, LogGoneEvent{me_, after, resumes - 1})); !sent) {
      logger()->warn("Failed to tell the primary of changes gone from the log: {}", sent.error());
      return;
    }
    resent_upto_ = std::max(resent_upto_, resumes - 1);
  }
  send_from_log(me_, after, head, [this](std::uint64_t sent) { resent_upto_ = sent; });
}

void LogFollower::pass_gone(const std::string& sender, const LogGoneEvent& gone) {
  if (!log_ || gone.origin == me_ || gone.upto <= gone.after) return;
  // A client speaks for its own log alone; a client hears it of the primary.
  if (!client_ && gone.origin != sender) return;
  if (cursor_of(gone.origin) >= gone.upto) return;
  if (client_) {
    if (!full_sync_) {
      logger()->warn("The primary holds the changes {} to {} of {} no longer, and no full sync can bring them here",
                     gone.after + 1, gone.upto, gone.origin);
      return;
    }
    logger()->info("The primary holds the changes {} to {} of {} no longer: taking them from a full sync",
                   gone.after + 1, gone.upto, gone.origin);
    if (Status synced = full_sync_(); !synced) {
      logger()->warn("Failed to take the changes {} to {} of {} from a full sync: {}", gone.after + 1, gone.upto,
                     gone.origin, synced.error());
      return;
    }
  }
  auto passed = log_->database()->run([&](db::LockedConnection& conn) -> Status {
    auto tx = conn->immediate_transaction();
    if (!tx) return err(tx.error().text());
    if (auto r = log_->pass_gone(*conn, gone.origin, gone.upto); !r) return err(r.error().text());
    if (auto r = tx->commit(); !r) return err(r.error().text());
    return {};
  });
  if (!passed) {
    logger()->warn("Failed to move the cursor of {} past the changes gone from the log: {}", gone.origin,
                   passed.error());
    return;
  }
  if (!client_) {
    logger()->info("{} holds its changes {} to {} no longer: their rows came with its push; going on from {}",
                   gone.origin, gone.after + 1, gone.upto, gone.upto + 1);
  }
  cursors_[gone.origin] = std::max(cursors_[gone.origin], gone.upto);
  note_known(gone.origin, gone.upto);
  if (auto held = waiting_.find(gone.origin); held != waiting_.end() && *held->second.entry.seq <= gone.upto) {
    waiting_.erase(held);
  }
  if (!client_) apply_from_log(gone.origin, gone.upto, known_[gone.origin]);
  ask_for(gone.origin, cursor_of(gone.origin), false);
}

void LogFollower::resend_held(const std::string& origin, std::uint64_t after) {
  const std::uint64_t head = log_->head(origin);
  if (after >= head) return;
  logger()->info("Sending the primary {}'s changes {} to {} that it lacks", origin, after + 1, head);
  send_from_log(origin, after, head, [](std::uint64_t) {});
}

void LogFollower::send_from_log(const std::string& origin, std::uint64_t after, std::uint64_t head,
                                const std::function<void(std::uint64_t)>& sent_one) {
  while (after < head) {
    auto texts = log_->texts_after(origin, after, kResendChunk);
    if (texts.empty()) return;
    for (const auto& text : texts) {
      auto held = deserialize_sync_message(text);
      if (!held || !held->seq) return;
      after = *held->seq;
      sent_one(after);
      if (auto sent = client_->send(std::move(held).value()); !sent) {
        logger()->warn("Failed to send change {} of {} again: {}", after, origin, sent.error());
        return;
      }
    }
  }
}

void LogFollower::take_back(const SyncMessage& message) {
  const std::uint64_t seq = *message.seq;
  const auto gaps = log_->gaps(me_);
  if (std::none_of(gaps.begin(), gaps.end(), [&](const SyncLog::Gap& g) { return g.after + 1 == seq; })) return;
  auto also = [&](db::Connection& conn) -> db::DbResult<void> {
    if (!TRY(log_->fill_gap(conn, message))) return err(db::DbError::other("taken back already"));
    return {};
  };
  EntryOutcome outcome = handler_->apply_entry(message, also);
  if (outcome.kind == EntryOutcome::Kind::Applied) {
    logger()->info("Took back change {} of this terminal, which its file had lost", seq);
  } else {
    logger()->warn("Failed to take back change {} of this terminal: {}", seq, outcome.reason);
  }
}

void LogFollower::ask_for_lost_changes(const std::string& client) {
  if (!ask_client_) return;
  for (const SyncLog::Gap& gap : log_->gaps(me_)) {
    logger()->warn("This terminal's file lacks its changes {} to {}: asking {} for them", gap.after + 1, gap.upto,
                   client);
    ask_client_(client, new_sync_message(me_, LogRequestEvent{me_, {LogCursor{me_, gap.after}}, true}));
  }
}

void LogFollower::ask_position() {
  if (client_) request(LogRequestEvent{me_, {}, true});
}

void LogFollower::request(LogRequestEvent r) {
  if (!client_) return;
  if (auto sent = client_->send(new_sync_message(me_, std::move(r))); !sent) {
    logger()->warn("Failed to ask the primary for changes: {}", sent.error());
  }
}

}  // namespace tavolyn::sync
