/*
 * Holds each kept id twice, in a set for look-up and a queue for age, and changes both together.
 */
#include "sync/messages/deduplicator.hpp"

namespace tavolyn::sync {

MessageDeduplicator::MessageDeduplicator(std::size_t capacity) : capacity_(capacity) { seen_.reserve(capacity); }

bool MessageDeduplicator::seen_message_check(std::string_view message_id) {
  if (message_id.size() > kMaxMessageIdLength) return false;
  std::lock_guard seen_lock(seen_mutex_);
  if (seen_.find(message_id) != seen_.end()) return false;
  std::lock_guard order_lock(order_mutex_);
  if (capacity_ > 0 && order_.size() >= capacity_) {
    // The set is erased first, as pop_front() destroys the string that front() refers to.
    seen_.erase(order_.front());
    order_.pop_front();
  }
  seen_.emplace(message_id);
  order_.emplace_back(message_id);
  return true;
}

}  // namespace tavolyn::sync
