#include "sync/log_follower.hpp"

#include <algorithm>
#include <chrono>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/log.hpp"
#include "db/number_series.hpp"
#include "db/terminal.hpp"

namespace tavolyn::sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::log"); }

constexpr std::size_t kResendChunk = 256;
constexpr auto kAskAgainAfter = std::chrono::seconds(1);
// While more than half of this terminal's window is on its way, the
// primary is asked where it stands at most this often.
constexpr auto kPositionEvery = std::chrono::milliseconds(100);
// How long one turn applies held changes before the handler's other work.
constexpr auto kDrainSlice = std::chrono::milliseconds(200);
// While a restored file still lacks some of this terminal's own changes and
// none came back for this long, the linked clients are asked again: one that
// was asked while it was behind, or whose answer could not be applied then,
// holds them still.
constexpr auto kTakeBackAskAgain = std::chrono::seconds(3);
// While nothing comes back (no client holds them, or none carries this
// terminal's seal: a file brought from another machine), ever more rarely.
constexpr auto kTakeBackAskMost = std::chrono::seconds(60);

// What the primary stores and relays in the place of a change it refused:
// its number, so that the others' cursors move on, and none of its rows.
SyncMessage refused_stand_in(const SyncMessage& refused) {
  SyncMessage stand_in = new_sync_message(refused.terminal_id, RecordsChangedEvent{});
  stand_in.timestamp = refused.timestamp;
  stand_in.seq = refused.seq;
  return stand_in;
}

constexpr const char* kNotNext = "not the next change of its origin in this file";
// A row whose owner (its order, its line, its customer) is not held here.
bool awaits_owner(std::string_view failure) {
  return failure.find("FOREIGN KEY constraint failed") != std::string_view::npos;
}
// Behind an origin with nothing arriving nor asked for this long: its
// changes are asked for again. What a restored primary takes back from one
// client, another client that lacks it hears of only by asking.
constexpr auto kStalledAfter = std::chrono::seconds(2);
constexpr auto kStalledMost = std::chrono::seconds(30);

// An announcement of a change whose rows come as entries: it only tells the
// screens, and may wait for the changes around it, which then go to the
// database together rather than one transaction each between announcements.
bool only_tells(const SyncMessage& message) {
  if (message.seq) return false;  // an older release's numbered one is an entry
  return std::visit(
      [](const auto& payload) {
        using P = std::decay_t<decltype(payload)>;
        return std::is_same_v<P, OrderCreatedEvent> || std::is_same_v<P, OrderUpdatedEvent> ||
               std::is_same_v<P, OrderStatusChangedEvent> || std::is_same_v<P, OrderItemAddedEvent> ||
               std::is_same_v<P, KotCreatedEvent> || std::is_same_v<P, KotStatusChangedEvent> ||
               std::is_same_v<P, KotPriorityChangedEvent> || std::is_same_v<P, KotPrintedEvent> ||
               std::is_same_v<P, KotItemStatusChangedEvent> || std::is_same_v<P, PaymentCreatedEvent> ||
               std::is_same_v<P, PaymentCancelledEvent> || std::is_same_v<P, UserChangedEvent> ||
               std::is_same_v<P, HeartbeatEvent>;
      },
      message.payload);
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
      relay_(std::move(relay)) {
  if (client_) own_ = std::make_shared<OwnSends>();
}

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

bool LogFollower::has_held_in_turn() const {
  for (const auto& [origin, held] : ahead_) {
    if (held.empty() || waiting_.contains(origin)) continue;
    auto at = cursors_.find(origin);
    if (at != cursors_.end() && held.begin()->first == at->second + 1) return true;
  }
  return false;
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

void LogFollower::set_linked_clients(std::function<std::vector<std::string>()> linked) { linked_ = std::move(linked); }

void LogFollower::note_stored(const SyncMessage& stored) {
  auto& last = stored_[stored.terminal_id];
  last = std::max(last, *stored.seq);
  // Only once the log holds it: a link that comes up meanwhile is answered
  // from the log, or hears it here.
  if (relay_) relay_(stored);
}

void LogFollower::follow_file() {
  if (!log_) return;
  const std::uint64_t now = log_->database()->file_generation();
  if (generation_read_ && now == generation_) return;
  const bool moved = generation_read_;
  generation_read_ = true;
  generation_ = now;
  if (!moved) return;
  logger()->warn("The database file was replaced: every change log position is read again from it");
  cursors_.clear();
  stored_.clear();
  asked_.clear();
  stalls_.clear();
  waiting_.clear();
  gaps_.reset();
  forged_.clear();
  take_back_wait_ = kTakeBackAskAgain;
  take_back_waited_ = false;
  resumed_on_ = 0;
  ahead_.clear();
  gap_since_.clear();
  if (!client_) {
    apply_held();
    ask_linked_after_swap();
  }
}

void LogFollower::take(const SyncMessage& message) { take(std::span(&message, 1)); }

void LogFollower::take(std::span<const SyncMessage> messages) {
  const auto began = std::chrono::steady_clock::now();
  follow_file();
  // Changes that are each the next of their origin, in the order they came,
  // go to the database together; anything else first lets them go.
  // The announcements among them follow the run they came in, in their
  // order, once its changes are in.
  std::vector<SyncMessage> run;
  std::vector<const SyncMessage*> told;
  std::map<std::string, std::uint64_t, std::less<>> run_upto;
  auto flush = [&] {
    if (!run.empty()) {
      std::vector<SyncMessage> going;
      going.swap(run);
      run_upto.clear();
      for (const auto& origin : apply_run(going)) drain(origin);
    }
    for (const SyncMessage* message : told) take_one(*message);
    told.clear();
  };
  for (const SyncMessage& message : messages) {
    if (joins_run(message, run_upto)) {
      run.push_back(message);
      continue;
    }
    // On the primary its own changes come back to its handler too, each
    // among the clients' in its turn: taken back only into a gap of its
    // own, they would otherwise end a client's run, and a long backlog went
    // one change to a commit while the primary logged changes of its own (a
    // push passed on).
    if (!run.empty() && (only_tells(message) || own_change_without_gaps(message))) {
      told.push_back(&message);
      continue;
    }
    flush();
    take_one(message);
  }
  flush();
  // What came is heard as of the end of its applying: a batch that waited
  // seconds for the writer (a catch-up's import beside it, a busy machine)
  // is no silence of the link, and asked again as one, everything on its
  // way would come twice.
  const auto now = std::chrono::steady_clock::now();
  if (heard_any_ >= began) heard_any_ = now;
  for (auto& [origin, at] : heard_) {
    if (at >= began) at = now;
  }
  report();
}

bool LogFollower::own_change_without_gaps(const SyncMessage& message) {
  return log_ && !client_ && is_logged_change(message) && message.terminal_id == me_ && own_gaps().empty();
}

bool LogFollower::joins_run(const SyncMessage& message, std::map<std::string, std::uint64_t, std::less<>>& run_upto) {
  if (!log_ || !is_logged_change(message) || message.terminal_id == me_) return false;
  // A restored file takes its own lost changes back, and another's change
  // of one of its orders waits for it: each goes on its own.
  if (!client_ && !own_gaps().empty()) return false;
  const std::string& origin = message.terminal_id;
  if (waiting_.contains(origin)) return false;
  auto at = run_upto.find(origin);
  const std::uint64_t cursor = at != run_upto.end() ? at->second : cursor_of(origin);
  if (*message.seq != cursor + 1) return false;
  note_known(origin, *message.seq);
  heard(origin);
  run_upto[origin] = *message.seq;
  return true;
}

void LogFollower::take_one(const SyncMessage& message) {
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
    if (!log_) return;
    if (!client_) {
      // A client's word of how far it holds this terminal's changes.
      heard_how_far(message.terminal_id, *asked);
      return;
    }
    // The primary met one of this terminal's changes out of turn, or lost
    // its own (a restored file).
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
  heard(origin);
  if (waiting_.contains(origin)) {
    // Behind one that failed: applied in its turn once that one is in.
    hold(message);
    report();
    return;
  }
  // At most twice: a change found out of turn in the file reads its cursor
  // again and is placed by that one.
  for (int placed = 0; placed < 2; ++placed) {
    const std::uint64_t cursor = cursor_of(origin);
    if (seq <= cursor) {
      if (!client_) {
        store_passed(message);
      } else {
        take_passed(message);
      }
      break;
    }
    if (seq > cursor + 1) {
      fill_before(message);
      if (cursor_of(origin) + 1 != seq || waiting_.contains(origin)) {
        hold(message);
        break;
      }
    }
    if (apply(message) != Turn::OutOfTurn) break;
  }
  drain(origin);
  report();
}

void LogFollower::heard(const std::string& origin) {
  const auto now = std::chrono::steady_clock::now();
  heard_[origin] = now;
  heard_any_ = now;
}

std::chrono::steady_clock::time_point LogFollower::last_heard(const std::string& origin) const {
  // A client hears every origin on its one link, each origin's backlog after
  // another's: while any comes, the rest is on its way.
  if (client_) return heard_any_;
  auto at = heard_.find(origin);
  return at == heard_.end() ? std::chrono::steady_clock::time_point{} : at->second;
}

void LogFollower::hold(const SyncMessage& message) {
  const std::string& origin = message.terminal_id;
  auto& held = ahead_[origin];
  if (held.size() >= kHeldAhead && !held.contains(*message.seq)) {
    // Asked for again once those before it are in.
    logger()->debug("Change {} of {} not kept: {} of its later changes wait already", *message.seq, origin,
                    held.size());
    return;
  }
  held.try_emplace(*message.seq, message);
  gap_since_.try_emplace(origin, std::chrono::steady_clock::now());
}

void LogFollower::drain(const std::string& origin) {
  // A long backlog goes a slice at a time between the handler's other work
  // (the retries, this terminal's own sends, the word of where the primary
  // stands): the rest waits for the next turn (tick).
  const auto began = std::chrono::steady_clock::now();
  for (;;) {
    if (std::chrono::steady_clock::now() - began >= kDrainSlice) return;
    auto at = ahead_.find(origin);
    if (at == ahead_.end()) return;
    auto& held = at->second;
    const std::uint64_t cursor = cursor_of(origin);
    // What the cursor passed meanwhile came another way.
    while (!held.empty() && held.begin()->first <= cursor) {
      SyncMessage passed = std::move(held.begin()->second);
      held.erase(held.begin());
      if (!client_) {
        store_passed(passed);
      } else {
        take_passed(passed);
      }
    }
    if (held.empty()) {
      ahead_.erase(at);
      gap_since_.erase(origin);
      return;
    }
    if (waiting_.contains(origin)) return;
    if (held.begin()->first != cursor + 1) {
      // What the primary's own log holds goes first.
      if (!client_) apply_from_log(origin, cursor, held.begin()->first - 1);
      if (cursor_of(origin) != cursor) continue;
      return;  // a hole: its changes come, or are asked for (tick)
    }
    std::vector<SyncMessage> run;
    for (std::uint64_t next = cursor + 1;
         !held.empty() && held.begin()->first == next && run.size() < kApplyBatch; ++next) {
      run.push_back(std::move(held.begin()->second));
      held.erase(held.begin());
    }
    if (held.empty()) ahead_.erase(at);
    gap_since_.erase(origin);
    // Every transaction of the run waits its turn for the database behind a
    // catch-up's slices and the tills' sales: a run of hundreds kept the
    // handler from the others' payments and locks for seconds.
    (void)apply_run(run, began + kDrainSlice);
    if (cursor_of(origin) == cursor) return;
    if (ahead_.contains(origin)) gap_since_.try_emplace(origin, std::chrono::steady_clock::now());
  }
}

std::set<std::string, std::less<>> LogFollower::apply_run(std::vector<SyncMessage>& run,
                                                           std::chrono::steady_clock::time_point until) {
  std::set<std::string, std::less<>> touched;
  std::size_t from = 0;
  while (from < run.size()) {
    if (from > 0 && std::chrono::steady_clock::now() >= until) {
      for (; from < run.size(); ++from) hold(run[from]);
      break;
    }
    const std::span<const SyncMessage> batch(run.data() + from, std::min(kApplyBatch, run.size() - from));
    std::vector<Landing> landings(batch.size());
    auto outcomes = handler_->apply_entries(
        batch, [&](db::Connection& conn, std::size_t i) { return land(batch[i], landings[i], conn); });
    // A client taking in a long backlog keeps its own changes going out
    // meanwhile, as the primary's word opens its window.
    if (client_) pump_own();
    std::size_t done = 0;
    bool stopped = false;
    for (; done < outcomes.size(); ++done) {
      touched.insert(batch[done].terminal_id);
      const Turn turn = settle(batch[done], outcomes[done], landings[done]);
      if (turn == Turn::Applied) continue;
      // Placed again by the file's cursor.
      if (turn == Turn::OutOfTurn) take_one(batch[done]);
      ++done;
      stopped = true;
      break;
    }
    from += done;
    if (stopped) {
      // The rest goes its own way: behind a failure its origin's changes
      // wait, the others' go on.
      if (from < run.size()) take(std::span<const SyncMessage>(run.data() + from, run.size() - from));
      break;
    }
  }
  return touched;
}

void LogFollower::fill_before(const SyncMessage& message) {
  // What the primary's own log holds goes first; the rest is on its way
  // (the link brings its changes in their order, this one came early) or is
  // asked for once the hole has stood a while (tick).
  if (!client_) apply_from_log(message.terminal_id, cursor_of(message.terminal_id), *message.seq - 1);
}

std::uint64_t LogFollower::stored_of(const std::string& origin) {
  auto at = stored_.find(origin);
  if (at == stored_.end()) at = stored_.emplace(origin, log_->head(origin)).first;
  return at->second;
}

void LogFollower::store_passed(const SyncMessage& message) {
  const std::string& origin = message.terminal_id;
  const std::uint64_t seq = *message.seq;
  const std::uint64_t stored = stored_of(origin);
  if (seq <= stored) {
    logger()->debug("Change {} of {} is held here already: it came again", seq, origin);
    return;
  }
  if (seq != stored + 1) {
    ask_for(origin, stored, true);
    return;
  }
  // A number this file refused is kept as its stand-in, never as what was refused.
  SyncMessage kept_as = message;
  auto kept = log_->database()->run([&](db::LockedConnection& conn) -> Result<SyncLog::Stored> {
    auto tx = conn->immediate_transaction();
    if (!tx) return err(tx.error().text());
    auto refused = log_->refused_in(*conn, origin, seq);
    if (!refused) return err(refused.error().text());
    if (*refused) kept_as = refused_stand_in(message);
    auto stored_now = log_->store_relayed(*conn, kept_as);
    if (!stored_now) return err(stored_now.error().text());
    if (auto r = tx->commit(); !r) return err(r.error().text());
    return *stored_now;
  });
  if (!kept) {
    logger()->warn("Failed to keep change {} of {}, applied already: {}", seq, origin, kept.error());
    return;
  }
  if (*kept == SyncLog::Stored::OutOfTurn) {
    stored_.erase(origin);
    ask_for(origin, stored_of(origin), true);
    return;
  }
  note_stored(kept_as);
}

void LogFollower::take_passed(const SyncMessage& message, int tries) {
  const std::string& origin = message.terminal_id;
  const std::uint64_t seq = *message.seq;
  // Only the primary's changes are kept here, to be told apart by.
  std::optional<SyncMessage> copy;
  if (!primary_.empty() && origin == primary_ && seq > 0) {
    if (auto kept = log_->texts_after(origin, seq - 1, 1); !kept.empty()) {
      if (auto read = deserialize_sync_message(kept.front()); read && read->seq == seq) copy = std::move(*read);
    }
  }
  const auto* stand_in = std::get_if<RecordsChangedEvent>(&message.payload);
  if (!copy || copy->message_id == message.message_id || (stand_in != nullptr && stand_in->bundle.empty()) ||
      beside_.contains(message.message_id) ||
      serialize_sync_payload(copy->payload) == serialize_sync_payload(message.payload)) {
    logger()->debug("Change {} of {} is applied here already: it came again", seq, origin);
    return;
  }
  // Taken once: the log keeps no copy of it to tell it by when it comes again.
  if (beside_.size() >= kHeldAhead) beside_.clear();
  beside_.insert(message.message_id);
  // Another change under a number this terminal applied: the primary's log
  // went back below what is held here of it. It is read and taken as what
  // it is, beside the log, never passed over as the one applied before.
  logger()->error("Change {} of {} is not the change this terminal applied under that number: the primary's log "
                  "went back below what this terminal holds of it. Taking it beside the log",
                  seq, origin);
  const EntryOutcome outcome = handler_->apply_entry(message, [](db::Connection&) -> db::DbResult<void> { return {}; });
  if (outcome.kind == EntryOutcome::Kind::Applied) {
    logger()->info("Took change {} of {} beside the log", seq, origin);
    return;
  }
  if (outcome.kind == EntryOutcome::Kind::Retry && tries + 1 < kBesideTries && beside_again_.size() < kHeldAhead) {
    // Nothing of it taken: it is not taken already when it is tried again.
    beside_.erase(message.message_id);
    const auto wait = std::min(kRetryFirst * (1 << tries), kRetryMost);
    beside_again_.push_back(BesideAgain{message, tries + 1, std::chrono::steady_clock::now() + wait});
    logger()->warn("Failed to take change {} of {} beside the log: {} \u2014 trying again in {} ms", seq, origin,
                   outcome.reason, wait.count());
    return;
  }
  const std::string reason = outcome.kind == EntryOutcome::Kind::Refused
                                 ? outcome.reason
                                 : "It reuses a number this terminal applied to another change, and could not be "
                                   "taken beside the log: " + outcome.reason;
  auto kept = log_->database()->run([&](db::LockedConnection& conn) -> Status {
    if (auto r = log_->refuse(*conn, message, reason, outcome.order_id); !r) return err(r.error().text());
    return {};
  });
  if (!kept) logger()->warn("Failed to keep change {} of {} as refused: {}", seq, origin, kept.error());
  logger()->error("Refused change {} of {}{}: {}", seq, origin,
                  outcome.order_id ? " (order " + *outcome.order_id + ")" : "", reason);
}

void LogFollower::park(const SyncMessage& message, const std::string& reason) {
  const std::string& origin = message.terminal_id;
  const bool import = waits_for_import(reason);
  auto [at, fresh] = waiting_.try_emplace(origin, Waiting{message, {}, import ? kImportRetry : kRetryFirst, reason,
                                                          0, std::chrono::steady_clock::now()});
  Waiting& w = at->second;
  if (!fresh) {
    ++w.tries;
    w.backoff = import ? kImportRetry : std::min(std::max(w.backoff, kRetryFirst) * 2, kRetryMost);
    w.reason = reason;
  }
  w.next = std::chrono::steady_clock::now() + w.backoff;
  if (fresh || (!import && w.tries % 10 == 0)) {
    logger()->warn("Failed to apply change {} of {}: {} \u2014 trying again in {} ms, its later changes waiting",
                   *message.seq, origin, reason, w.backoff.count());
  }
}

bool LogFollower::awaits_lost_order(const SyncMessage& message) {
  if (client_ || own_gaps().empty()) return false;
  const auto* rows = std::get_if<OrderRecordsEvent>(&message.payload);
  if (rows == nullptr || rows->orders.empty() || rows->orders.front().terminal_id != me_) return false;
  auto held = log_->database()->read([&](db::Connection& conn) -> Result<bool> {
    auto n = conn.query_one<std::int64_t>("SELECT EXISTS (SELECT 1 FROM orders WHERE id = ?1)", rows->order_id);
    if (!n) return err(n.error().text());
    return *n == 1;
  });
  return held && !*held;
}

db::DbResult<void> LogFollower::land(const SyncMessage& message, Landing& landing, db::Connection& conn) {
  const std::string& origin = message.terminal_id;
  const std::uint64_t seq = *message.seq;
  const std::uint64_t at = TRY(log_->applied_in(conn, origin));
  if (at + 1 != seq) {
    landing.file_cursor = at;
    return err(db::DbError::other(kNotNext));
  }
  // The primary keeps every client's changes, for the others to ask for;
  // a client the primary's, for a primary restored from an older file.
  if (!client_) {
    if (TRY(log_->store_relayed(conn, message)) == SyncLog::Stored::OutOfTurn) {
      landing.log_head = TRY(SyncLog::own_head_in(conn, origin));
      return err(db::DbError::other(kNotNext));
    }
  } else if (origin == primary_) {
    TRY(log_->keep_copy(conn, message));
  }
  return log_->set_applied(conn, origin, seq);
}

LogFollower::Turn LogFollower::apply(const SyncMessage& message) {
  if (awaits_lost_order(message)) {
    // Taken here as it stands, its order's figures would be made again
    // from no lines at all.
    park(message, "its order " + std::get<OrderRecordsEvent>(message.payload).order_id +
                      " is one of this terminal's that the restored file lost, and is not taken back yet");
    return Turn::Waiting;
  }
  Landing landing;
  const EntryOutcome outcome =
      handler_->apply_entry(message, [&](db::Connection& conn) { return land(message, landing, conn); });
  return settle(message, outcome, landing);
}

LogFollower::Turn LogFollower::settle(const SyncMessage& message, const EntryOutcome& outcome,
                                      const Landing& landing) {
  const std::string& origin = message.terminal_id;
  const std::uint64_t seq = *message.seq;
  const bool on_primary = !client_;
  if (landing.file_cursor || landing.log_head) {
    if (auto held = waiting_.find(origin); held != waiting_.end() && *held->second.entry.seq == seq) waiting_.erase(held);
    if (landing.file_cursor) {
      logger()->warn("Change {} of {} is not the next one in this file, which has applied up to {}", seq, origin,
                     *landing.file_cursor);
      cursors_[origin] = *landing.file_cursor;
    } else {
      // Applied here yet never stored: whatever it lacks is asked for, and
      // stored alone as it comes (store_passed) before this one applies.
      logger()->warn("Change {} of {} not applied: this terminal's log holds its changes only up to {}", seq, origin,
                     *landing.log_head);
      stored_[origin] = *landing.log_head;
      ask_for(origin, *landing.log_head, true);
      return Turn::Waiting;
    }
    return Turn::OutOfTurn;
  }
  if (outcome.kind == EntryOutcome::Kind::Refused) return refuse(message, outcome.reason, outcome.order_id);
  if (outcome.kind == EntryOutcome::Kind::Applied) {
    cursors_[origin] = seq;
    stalls_[origin] = Stall{std::chrono::steady_clock::now(), kStalledAfter};
    if (on_primary) note_stored(message);
    if (auto held = waiting_.find(origin); held != waiting_.end() && *held->second.entry.seq == seq) {
      logger()->info("Applied change {} of {} after {} tries", seq, origin, held->second.tries + 1);
      waiting_.erase(held);
    }
    return Turn::Applied;
  }
  if (awaits_owner(outcome.reason)) {
    // The order a change of it refused here never comes by the log: what
    // follows of it goes the same way, and its origin's later changes go on.
    if (outcome.order_id && log_->order_refused(origin, *outcome.order_id)) {
      return refuse(message,
                    "Refused: its order " + log::clip(*outcome.order_id) + " was refused here before (" +
                        outcome.reason + ")",
                    outcome.order_id);
    }
    // A record that never comes must not hold every later change of its
    // sender for good: the full sync brings it whole.
    if (auto held = waiting_.find(origin); held != waiting_.end() && *held->second.entry.seq == seq &&
                                          std::chrono::steady_clock::now() - held->second.since >= owner_wait_) {
      const auto waited = std::chrono::duration_cast<std::chrono::seconds>(owner_wait_).count();
      const std::string record =
          outcome.order_id ? " (order " + log::clip(*outcome.order_id) + ")" : std::string();
      if (!on_primary) {
        return refuse(message,
                      "Refused: it names a record this terminal does not hold" + record + ", and none came within " +
                          std::to_string(waited) + " s (" + outcome.reason +
                          "). The next catch-up brings it as the primary holds it",
                      outcome.order_id);
      }
      return refuse(message,
                    "Refused: it names a record the primary does not hold" + record + ", and none came within " +
                        std::to_string(waited) + " s (" + outcome.reason + "). " + origin +
                        "'s full sync brings the record where " + origin + " holds it; the change can then be made "
                        "again",
                    outcome.order_id);
    }
  }
  park(message, outcome.reason);
  return Turn::Waiting;
}

LogFollower::Turn LogFollower::refuse(const SyncMessage& message, const std::string& reason,
                                      const std::optional<std::string>& order_id) {
  const std::string origin = message.terminal_id;
  const std::uint64_t seq = *message.seq;
  const bool on_primary = !client_;
  // None of a refused change's rows goes on to the others.
  const SyncMessage stand_in = refused_stand_in(message);
  std::optional<std::uint64_t> file_cursor;
  std::optional<std::uint64_t> log_head;  // on the primary: the log's, when the stand-in would leave a hole
  auto kept = log_->database()->run([&](db::LockedConnection& conn) -> Status {
    auto tx = conn->immediate_transaction();
    if (!tx) return err(tx.error().text());
    auto at = log_->applied_in(*conn, origin);
    if (!at) return err(at.error().text());
    if (*at + 1 != seq) {
      file_cursor = *at;
      return err(std::string(kNotNext));
    }
    if (auto r = log_->refuse(*conn, message, reason, order_id); !r) return err(r.error().text());
    if (on_primary) {
      auto r = log_->store_stand_in(*conn, stand_in);
      if (!r) return err(r.error().text());
      if (*r == SyncLog::Stored::OutOfTurn) {
        auto head = SyncLog::own_head_in(*conn, origin);
        if (!head) return err(head.error().text());
        log_head = *head;
        return err(std::string(kNotNext));
      }
    }
    if (auto r = log_->set_applied(*conn, origin, seq); !r) return err(r.error().text());
    if (auto r = tx->commit(); !r) return err(r.error().text());
    return {};
  });
  if (file_cursor) {
    cursors_[origin] = *file_cursor;
    waiting_.erase(origin);
    return Turn::OutOfTurn;
  }
  if (log_head) {
    // Its number is kept only once the log holds every one before it: those
    // are asked for and stored alone as they come (store_passed), and this
    // one comes again behind them.
    logger()->warn("Change {} of {} not kept as refused yet: this terminal's log holds its changes only up to {}", seq,
                   origin, *log_head);
    waiting_.erase(origin);
    stored_[origin] = *log_head;
    ask_for(origin, *log_head, true);
    return Turn::Waiting;
  }
  if (!kept) {
    logger()->warn("Failed to keep change {} of {} as refused: {}", seq, origin, kept.error());
    park(message, reason);
    return Turn::Waiting;
  }
  logger()->error("Refused change {} of {}{}: {}", seq, origin, order_id ? " (order " + *order_id + ")" : "",
                  reason);
  cursors_[origin] = seq;
  stalls_[origin] = Stall{std::chrono::steady_clock::now(), kStalledAfter};
  waiting_.erase(origin);
  if (on_primary) {
    note_stored(stand_in);
    if (ask_client_) ask_client_(origin, new_sync_message(me_, ChangeRefusedEvent{origin, seq, reason, order_id}));
  }
  return Turn::Applied;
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
  follow_file();
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::string> due;
  for (const auto& [origin, w] : waiting_) {
    if (w.next <= now) due.push_back(origin);
  }
  for (const auto& origin : due) {
    auto at = waiting_.find(origin);
    if (at == waiting_.end()) continue;
    const SyncMessage entry = at->second.entry;
    if (apply(entry) != Turn::Waiting) {
      // What came behind it waited here; on the primary, what its log holds
      // goes first.
      if (!client_) apply_from_log(origin, cursor_of(origin), known_[origin]);
      drain(origin);
    }
  }
  if (!beside_again_.empty()) {
    std::vector<BesideAgain> again;
    std::erase_if(beside_again_, [&](BesideAgain& b) {
      if (b.next > now) return false;
      again.push_back(std::move(b));
      return true;
    });
    for (const BesideAgain& b : again) take_passed(b.message, b.tries);
  }
  // Changes held for their turn go on where the last turn left them.
  std::vector<std::string> holding;
  for (const auto& [origin, held] : ahead_) holding.push_back(origin);
  for (const auto& origin : holding) drain(origin);
  std::vector<std::string> linked;
  if (!client_ && linked_) linked = linked_();
  // An origin this terminal is behind is asked again only when nothing
  // brings its changes: a hole that has stood kAskAgainAfter (what came
  // after it is here, so it is not on its way), or a link that has brought
  // nothing of it for a while (ever more rarely while nothing comes). While
  // its changes come, they are on their way: asking again would only have
  // them all sent twice.
  for (const auto& [origin, known] : known_) {
    const std::uint64_t cursor = cursor_of(origin);
    if (waiting_.contains(origin) || known <= cursor) continue;
    // Only of whom can be asked now: the primary while linked to it, a
    // client while linked.
    if (client_ ? !client_->is_connected() : std::find(linked.begin(), linked.end(), origin) == linked.end()) {
      continue;
    }
    Stall& stall = stalls_[origin];
    // The catch-up's pull brings what it lacks, and the link its backlog
    // beside it: the wait for them begins once the catch-up ends.
    if (client_ && catching_up_ && catching_up_()) {
      stall.moved = now;
      continue;
    }
    const auto asked = asked_.find(origin);
    const auto last_asked = asked == asked_.end() ? std::chrono::steady_clock::time_point{} : asked->second.at;
    if (auto hole = gap_since_.find(origin); hole != gap_since_.end()) {
      if (now - std::max(hole->second, last_asked) < kAskAgainAfter) continue;
      ask_for(origin, cursor, false);
      continue;
    }
    if (now - std::max({last_asked, stall.moved, last_heard(origin)}) < stall.wait) continue;
    ask_for(origin, cursor, false);
    // Nothing there to be had (changes lost for good): asked ever more rarely.
    stall.wait = std::min<std::chrono::milliseconds>(stall.wait * 2, kStalledMost);
  }
  if (client_) pump_own();
  if (!client_ && !own_gaps().empty()) {
    // Read afresh: what is taken back, and the server's start, move its
    // noted time on.
    gaps_.reset();
    if (own_gaps().empty()) return report();
    const std::uint64_t from = own_gaps().front().after;
    // Once the gap has stood still for the wait, a round of asks tells
    // which places no till holds (take_back).
    const bool waited = db::take_back_waited(own_gaps().front().noted_at, std::chrono::system_clock::now());
    if (from != take_back_from_) {
      // Some came back since the last ask: the rest is on its way.
      take_back_from_ = from;
      take_back_asked_ = now;
      take_back_wait_ = kTakeBackAskAgain;
      take_back_waited_ = waited;
      lowest_offered_ = 0;
    } else if (waited && !take_back_waited_) {
      // The wait just ran out: a round of asks, which ends soon.
      take_back_waited_ = true;
      lowest_offered_ = 0;
      take_back_wait_ = kTakeBackAskAgain;
      ask_linked_for_lost_changes();
    } else if (now - take_back_asked_ >= take_back_wait_) {
      // A round asked since the wait ran out brought nothing for the first
      // places, only later ones: no till holds those. One that brought
      // nothing sealed at all from the tills it reached: no till holds any
      // of the gap (a word of more than the file's life ever numbered, or
      // of changes every copy of which is gone), and all of it is passed over.
      const std::uint64_t beyond = own_gaps().front().upto + 1;
      if (take_back_waited_ && waited && take_back_round_reached_ &&
          ((lowest_offered_ > from + 1 && pass_over_lost(lowest_offered_)) ||
           (lowest_offered_ == 0 && pass_over_lost(beyond)))) {
        take_back_wait_ = kTakeBackAskAgain;
      }
      take_back_waited_ = waited;
      lowest_offered_ = 0;
      ask_linked_for_lost_changes();
      take_back_wait_ = std::min<std::chrono::milliseconds>(take_back_wait_ * 2, kTakeBackAskMost);
    }
  }
  report();
}

void LogFollower::ask_for(const std::string& origin, std::uint64_t after, bool throttled) {
  auto& asked = asked_[origin];
  const auto now = std::chrono::steady_clock::now();
  // What was asked a moment ago from there or before is on its way: a
  // second ask would only have it all sent twice.
  if (throttled && after >= asked.cursor && asked.at != std::chrono::steady_clock::time_point{} &&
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
  follow_file();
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
  const bool resumed = link == resumed_on_;
  if (resumed && held_of_mine < primary_holds_) {
    // The primary's file went back (a restored backup): what it held of
    // this terminal's is to be sent again, however much went on this link.
    logger()->warn("The primary holds this terminal's changes up to {} now, up to {} before: sending them again",
                   held_of_mine, primary_holds_);
    (void)own_->ask_again(link, held_of_mine);
  } else if (resumed) {
    own_->acked(link, held_of_mine);
  }
  primary_holds_ = held_of_mine;
  if (!resumed) {
    resumed_on_ = link;
    for (const LogCursor& head : position.heads) {
      if (head.origin != position.terminal_id || head.origin == me_) continue;
      if (const std::uint64_t applied = cursor_of(head.origin); head.seq < applied) {
        logger()->error("The primary's log of its own changes stands at {}, below the {} applied here: its file went "
                        "back without its numbering. What it numbers again is told apart from what was applied "
                        "here under those numbers, and taken beside the log",
                        head.seq, applied);
      }
    }
    if (!position.terminal_id.empty()) {
      auto noted = log_->database()->run([&](db::LockedConnection& conn) -> Result<int> {
        auto r = db::note_primary_terminal(*conn, position.terminal_id);
        if (!r) return err(r.error().text());
        return *r;
      });
      if (!noted) logger()->warn("Failed to note the primary {}: {}", position.terminal_id, noted.error());
    }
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
    // Every origin's changes after its cursor are on their way from here,
    // each origin's backlog after another's: none is asked for again while
    // they come (tick).
    const auto now = std::chrono::steady_clock::now();
    for (const LogCursor& c : cursors) asked_[c.origin] = Asked{c.seq, now};
    for (const LogCursor& head : position.heads) {
      if (head.origin != me_) asked_.try_emplace(head.origin, Asked{cursor_of(head.origin), now});
    }
    request(LogRequestEvent{me_, std::move(cursors), false});
    own_->resume(link, held_of_mine);
    if (const std::uint64_t head = log_->head(me_); head > held_of_mine) {
      logger()->info("Sending changes {} to {}: the primary holds up to {}", held_of_mine + 1, head, held_of_mine);
    }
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
  pump_own();
}

void LogFollower::resend_own(std::uint64_t after) {
  const std::uint64_t link = connections_ ? connections_() : 0;
  if (auto had = own_->ask_again(link, after)) {
    logger()->info("Sending changes {} to {} again: the primary asks for those after {}", after + 1, *had, after);
  }
  pump_own();
}

void LogFollower::pump_own() {
  if (!client_ || !log_ || !client_->is_connected()) return;
  if (holding_own_ && holding_own_()) return;
  const std::uint64_t link = connections_ ? connections_() : 0;
  if (!own_->resumed(link)) return;
  // An older release's entries still coming in: this terminal's own below
  // its head are among them, and go in their order once in (a tick comes
  // back here), never pushed as gone.
  if (log_->older_pending()) return;
  const std::uint64_t head = own_->has_room(link) ? log_->head(me_) : 0;
  const std::uint64_t sent = own_->sent(link);
  if (sent < head) {
    // What the log holds no longer is said so first: its rows went with the pushes.
    std::uint64_t resumes = head + 1;
    if (auto first = log_->texts_after(me_, sent, 1); !first.empty()) {
      if (auto held = deserialize_sync_message(first.front()); held && held->seq) resumes = *held->seq;
    }
    if (resumes > sent + 1) {
      logger()->warn("This terminal's log holds its changes {} to {} no longer: pushing its rows by a full sync, "
                     "then telling the primary",
                     sent + 1, resumes - 1);
      // Their rows reach the primary first: a terminal that hears they are
      // gone takes them from the primary's copy at once.
      if (full_sync_) {
        if (Status pushed = full_sync_(); !pushed) {
          logger()->warn("Failed to push the rows of changes gone from the log: {}", pushed.error());
          return;
        }
      }
      if (auto told = client_->send(new_sync_message(me_, LogGoneEvent{me_, sent, resumes - 1})); !told) {
        logger()->warn("Failed to tell the primary of changes gone from the log: {}", told.error());
        return;
      }
      own_->skip_to(link, resumes - 1);
    }
    (void)own_->pump(
        link, head, [&](std::uint64_t after, std::size_t limit) { return log_->texts_after(me_, after, limit); },
        [&](const SyncMessage& entry) {
          auto went = client_->try_send(entry);
          if (!went) logger()->debug("Change {} of this terminal waits for room on the link: {}", *entry.seq, went.error());
          return went.ok();
        });
  }
  // Half the window on its way: the primary's word of where it stands
  // opens it again.
  const auto now = std::chrono::steady_clock::now();
  if (own_->half_full(link) && now - position_asked_ >= kPositionEvery) {
    position_asked_ = now;
    request(LogRequestEvent{me_, {}, true});
  }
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
  // What follows them is on its way behind this word, or waits here.
  if (!client_) apply_from_log(gone.origin, gone.upto, known_[gone.origin]);
  drain(gone.origin);
}

void LogFollower::resend_held(const std::string& origin, std::uint64_t after) {
  const std::uint64_t head = log_->head(origin);
  if (after >= head) return;
  logger()->info("Sending the primary {}'s changes {} to {} that it lacks", origin, after + 1, head);
  send_from_log(origin, after, head);
}

void LogFollower::send_from_log(const std::string& origin, std::uint64_t after, std::uint64_t head) {
  while (after < head) {
    auto texts = log_->texts_after(origin, after, kResendChunk);
    if (texts.empty()) return;
    for (const auto& text : texts) {
      auto held = deserialize_sync_message(text);
      if (!held || !held->seq) return;
      after = *held->seq;
      if (auto sent = client_->send(std::move(held).value()); !sent) {
        logger()->warn("Failed to send change {} of {} again: {}", after, origin, sent.error());
        return;
      }
    }
  }
}

const std::vector<SyncLog::Gap>& LogFollower::own_gaps() {
  if (!gaps_) gaps_ = log_->gaps(me_);
  return *gaps_;
}

bool LogFollower::refuse_taken_back(const SyncMessage& message, const std::string& reason, bool fill) {
  auto kept = log_->database()->run([&](db::LockedConnection& conn) -> Result<bool> {
    auto tx = conn->immediate_transaction();
    if (!tx) return err(tx.error().text());
    if (auto r = log_->refuse(*conn, message, reason, std::nullopt); !r) return err(r.error().text());
    if (fill) {
      // Its place in the log goes to its stand-in: a client that lacks it
      // moves past it, and takes none of what was refused. Sealed as every
      // entry of this terminal's own is, so that a file restored again takes
      // it back from a client's copy and the place does not stay open.
      SyncMessage stand_in = refused_stand_in(message);
      log_->seal_own(stand_in);
      auto filled = log_->fill_gap(*conn, stand_in);
      if (!filled) return err(filled.error().text());
      if (!*filled) return false;  // another took its place meanwhile
    }
    if (auto r = tx->commit(); !r) return err(r.error().text());
    return true;
  });
  if (!kept) logger()->warn("Failed to keep change {} of this terminal as refused: {}", *message.seq, kept.error());
  gaps_.reset();
  return kept && *kept;
}

void LogFollower::take_back(const SyncMessage& message) {
  const std::uint64_t seq = *message.seq;
  const auto& gaps = own_gaps();
  const auto in = std::find_if(gaps.begin(), gaps.end(),
                               [&](const SyncLog::Gap& g) { return g.after < seq && seq <= g.upto; });
  if (in == gaps.end()) return;
  // A later one waits for those before it. Once the gap has stood still
  // for the wait (read afresh: the server's start moves its noted time on),
  // the lowest a round of asks brings is noted, and the places below it,
  // which no till handed back, are passed over at the round's end (tick).
  const bool next = in->after + 1 == seq;
  if (!next) {
    const auto now = std::chrono::system_clock::now();
    const auto fresh = log_->gaps(me_);
    if (std::none_of(fresh.begin(), fresh.end(), [&](const SyncLog::Gap& g) {
          return g.after + 1 < seq && seq <= g.upto && db::take_back_waited(g.noted_at, now);
        })) {
      return;
    }
  }
  if (!log_->seal_holds(message)) {
    // Not written here, or altered on its way: whoever handed it back, it
    // takes nothing and its place stays open for the real one.
    if (forged_.insert(seq).second) {
      logger()->error("Refused change {} of this terminal handed back by another: it does not carry this "
                      "terminal's seal",
                      seq);
      (void)refuse_taken_back(message, "Refused: it does not carry this terminal's seal", false);
    }
    return;
  }
  if (!next) {
    lowest_offered_ = lowest_offered_ == 0 ? seq : std::min(lowest_offered_, seq);
    return;
  }
  // Sealed, it is this terminal's own as it wrote it; it then meets the one
  // screen of what another terminal hands over, in the transaction that
  // applies it, as every change a client brings does (handlers.hpp).
  bool not_next = false;
  // A file that numbers in a later life than the change's: a till that
  // asked meanwhile may have passed its place as gone (it was, then), and
  // would never take it under its old number. It goes out again as a change
  // of this life, carrying what it carried, in the same transaction.
  std::optional<SyncMessage> again;
  auto also = [&](db::Connection& conn) -> db::DbResult<void> {
    if (!TRY(log_->fill_gap(conn, message))) {
      not_next = true;
      return err(db::DbError::other("taken back already"));
    }
    if (TRY(SyncLog::own_head_in(conn, me_)) / kEpochSize > seq / kEpochSize) {
      SyncMessage later = new_sync_message(me_, message.payload);
      later.timestamp = message.timestamp;
      later.seq = TRY(log_->take_number(conn, me_));
      TRY(log_->write_own_entry(conn, later, true));
      again = std::move(later);
    }
    return {};
  };
  EntryOutcome outcome = handler_->apply_entry(message, also);
  gaps_.reset();
  if (not_next) return;
  if (outcome.kind == EntryOutcome::Kind::Applied) {
    logger()->info("Took back change {} of this terminal, which its file had lost{}", seq,
                   again ? " (again as its change " + std::to_string(*again->seq) + ", for the tills past its place)"
                         : std::string());
    if (again && relay_) relay_(*again);
    forged_.erase(seq);
  } else if (outcome.kind == EntryOutcome::Kind::Refused) {
    logger()->error("Refused change {} of this terminal, taken back{}: {}", seq,
                    outcome.order_id ? " (order " + *outcome.order_id + ")" : "", outcome.reason);
    (void)refuse_taken_back(message, outcome.reason, true);
  } else {
    // Asked for again while some are missing (tick).
    logger()->warn("Failed to take back change {} of this terminal: {} \u2014 asking for it again", seq,
                   outcome.reason);
  }
}

bool LogFollower::pass_over_lost(std::uint64_t seq) {
  auto passed = log_->database()->run([&](db::LockedConnection& conn) -> Result<std::optional<SyncLog::Gap>> {
    auto tx = conn->immediate_transaction();
    if (!tx) return err(tx.error().text());
    auto gap = SyncLog::pass_over_lost(*conn, me_, seq, std::chrono::system_clock::now());
    if (!gap) return err(gap.error().text());
    if (auto r = tx->commit(); !r) return err(r.error().text());
    return *gap;
  });
  gaps_.reset();
  if (!passed) {
    logger()->warn("Failed to pass over the changes of this terminal before {} that no terminal holds: {}", seq,
                   passed.error());
    return false;
  }
  if (!*passed) return false;
  logger()->error("This terminal's changes {} to {}, which its file lost, were handed back by no terminal within "
                  "the wait after the restore: passed over, lost for good. Taking back what follows from {}",
                  (*passed)->after + 1, (*passed)->upto, seq);
  return true;
}

void LogFollower::heard_how_far(const std::string& client, const LogRequestEvent& request) {
  const auto mine = std::find_if(request.cursors.begin(), request.cursors.end(),
                                 [&](const LogCursor& c) { return c.origin == me_; });
  if (mine == request.cursors.end() || client.empty() || client == me_) return;
  auto noted = log_->database()->run([&](db::LockedConnection& conn) -> Result<std::optional<SyncLog::Gap>> {
    auto tx = conn->immediate_transaction();
    if (!tx) return err(tx.error().text());
    auto gap = SyncLog::note_report(*conn, me_, client, mine->seq);
    if (!gap) return err(gap.error().text());
    if (auto r = tx->commit(); !r) return err(r.error().text());
    return *gap;
  });
  if (!noted) {
    logger()->warn("Failed to note how far {} holds this terminal's changes: {}", client, noted.error());
    return;
  }
  if (*noted) {
    logger()->warn("{} holds this terminal's changes up to {}, which its restored file knew only up to {}: taking "
                   "back {} to {} from it",
                   client, (*noted)->upto, (*noted)->after, (*noted)->after + 1, (*noted)->upto);
    gaps_.reset();
    ask_for_lost_changes(client);
  }
}

void LogFollower::ask_for_lost_changes(const std::string& client) {
  if (!ask_client_) return;
  take_back_asked_ = std::chrono::steady_clock::now();
  for (const SyncLog::Gap& gap : own_gaps()) {
    take_back_from_ = own_gaps().front().after;
    logger()->warn("This terminal's file lacks its changes {} to {}: asking {} for them", gap.after + 1, gap.upto,
                   client);
    ask_client_(client, new_sync_message(me_, LogRequestEvent{me_, {LogCursor{me_, gap.after}}, true}));
  }
}

void LogFollower::ask_linked_for_lost_changes() {
  take_back_asked_ = std::chrono::steady_clock::now();
  take_back_round_reached_ = false;
  if (!linked_) return;
  for (const auto& client : linked_()) {
    ask_for_lost_changes(client);
    take_back_round_reached_ = true;
  }
}

void LogFollower::ask_linked_after_swap() {
  if (!linked_) return;
  for (const auto& client : linked_()) {
    // Its own changes since where this file stands; relayed ones come from
    // their own origins as each is asked in turn.
    ask_for(client, cursor_of(client), false);
    ask_for_lost_changes(client);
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
