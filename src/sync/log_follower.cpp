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

}  // namespace

LogFollower::LogFollower(std::shared_ptr<SyncLog> log, std::shared_ptr<MessageHandler> handler,
                         std::string terminal_id, std::shared_ptr<SyncClientTransport> client,
                         std::function<std::uint64_t()> connections)
    : log_(std::move(log)),
      handler_(std::move(handler)),
      me_(std::move(terminal_id)),
      client_(std::move(client)),
      connections_(std::move(connections)) {}

void LogFollower::take(const SyncMessage& message) {
  if (const auto* position = std::get_if<LogPositionEvent>(&message.payload)) {
    if (client_) answer_position(*position);
    return;
  }
  if (const auto* asked = std::get_if<LogRequestEvent>(&message.payload)) {
    // The primary met one of this terminal's changes out of turn.
    if (!client_ || !log_) return;
    for (const LogCursor& c : asked->cursors) {
      if (c.origin == me_) resend_own(c.seq);
    }
    return;
  }
  if (!log_ || !message.seq || !is_logged_change(message.payload) || message.terminal_id == me_) {
    handler_->handle(message);
    return;
  }
  const std::string& origin = message.terminal_id;
  const std::uint64_t seq = *message.seq;
  const std::uint64_t cursor = log_->applied(origin);
  if (seq <= cursor) return;
  if (seq > cursor + 1) {
    if (!client_) {
      // The primary stored every change before this one as it came.
      apply_from_log(origin, cursor, seq - 1);
      if (log_->applied(origin) + 1 != seq) {
        logger()->warn("Change {} of {} applied without {} to {}: not in the log", seq, origin,
                       log_->applied(origin) + 1, seq - 1);
      }
    } else {
      auto& asked = asked_[origin];
      const auto now = std::chrono::steady_clock::now();
      if (asked.cursor != cursor || asked.at == std::chrono::steady_clock::time_point{} ||
          now - asked.at >= kAskAgainAfter) {
        asked = Asked{cursor, now};
        logger()->info("Change {} of {} came before {} \u2014 asking the primary for the changes after it", seq, origin,
                       cursor + 1);
        request(LogRequestEvent{me_, {LogCursor{origin, cursor}}, true});
      }
      return;
    }
  }
  apply(message);
}

void LogFollower::apply(const SyncMessage& message) {
  handler_->handle_in_turn(message);
  log_->set_applied(message.terminal_id, *message.seq);
}

void LogFollower::apply_from_log(const std::string& origin, std::uint64_t after, std::uint64_t upto) {
  while (after < upto) {
    auto texts = log_->texts_after(origin, after, std::min<std::uint64_t>(kResendChunk, upto - after));
    if (texts.empty()) return;
    for (const auto& text : texts) {
      auto held = deserialize_sync_message(text);
      if (!held || !held->seq || *held->seq != after + 1) return;
      apply(*held);
      after = *held->seq;
    }
  }
}

void LogFollower::apply_held() {
  if (!log_) return;
  for (const LogCursor& head : log_->heads()) {
    if (head.origin == me_) continue;
    const std::uint64_t cursor = log_->applied(head.origin);
    if (cursor >= head.seq) continue;
    logger()->info("Applying {} held changes of {}", head.seq - cursor, head.origin);
    apply_from_log(head.origin, cursor, head.seq);
  }
}

void LogFollower::answer_position(const LogPositionEvent& position) {
  if (!log_) return;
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
      for (const LogCursor& head : position.heads) {
        if (head.origin != me_) log_->set_applied(head.origin, head.seq);
      }
      if (log_->applied(position.terminal_id) == 0) log_->set_applied(position.terminal_id, 0);
      logger()->info("Joined the change log of {} origins at the primary's position", position.heads.size());
    }
    std::vector<LogCursor> cursors;
    for (auto& c : log_->applied_cursors()) {
      if (c.origin != me_) cursors.push_back(std::move(c));
    }
    request(LogRequestEvent{me_, std::move(cursors), false});
  }
  log_->advance_own(me_, held_of_mine);
  // The answer to this link's own request names the same head while what was
  // sent again is still on its way.
  resend_own(std::max(held_of_mine, resent_upto_));
}

void LogFollower::resend_own(std::uint64_t after) {
  const std::uint64_t head = log_->head(me_);
  if (after >= head) return;
  logger()->info("Sending changes {} to {} again: the primary holds up to {}", after + 1, head, after);
  while (after < head) {
    auto texts = log_->texts_after(me_, after, kResendChunk);
    if (texts.empty()) return;
    for (const auto& text : texts) {
      auto own = deserialize_sync_message(text);
      if (!own || !own->seq) return;
      after = *own->seq;
      resent_upto_ = after;
      if (auto sent = client_->send(std::move(own).value()); !sent) {
        logger()->warn("Failed to send change {} again: {}", after, sent.error());
        return;
      }
    }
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
