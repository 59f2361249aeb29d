#include "sync/origin_turns.hpp"

#include <algorithm>
#include <utility>
#include <variant>

namespace tavolyn::sync {

void OriginTurns::push(SyncMessage message) {
  std::lock_guard lock(mutex_);
  if (std::holds_alternative<PaymentRequestEvent>(message.payload)) {
    asks_.push_back(std::move(message));
    return;
  }
  std::string sender = message.terminal_id;
  queues_[std::move(sender)].push_back(std::move(message));
}

std::optional<SyncMessage> OriginTurns::next() {
  std::lock_guard lock(mutex_);
  if (!asks_.empty()) {
    SyncMessage out = std::move(asks_.front());
    asks_.pop_front();
    return out;
  }
  if (queues_.empty()) return std::nullopt;
  auto turn = queues_.upper_bound(last_);
  if (turn == queues_.end()) turn = queues_.begin();
  SyncMessage out = std::move(turn->second.front());
  turn->second.pop_front();
  last_ = turn->first;
  if (turn->second.empty()) queues_.erase(turn);
  return out;
}

bool OriginTurns::empty() const {
  std::lock_guard lock(mutex_);
  return queues_.empty() && asks_.empty();
}

std::size_t OriginTurns::waiting(std::string_view terminal_id) const {
  std::lock_guard lock(mutex_);
  auto at = queues_.find(terminal_id);
  const std::size_t asked = static_cast<std::size_t>(
      std::count_if(asks_.begin(), asks_.end(), [&](const SyncMessage& m) { return m.terminal_id == terminal_id; }));
  return (at == queues_.end() ? 0 : at->second.size()) + asked;
}

}  // namespace tavolyn::sync
