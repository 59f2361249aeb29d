#pragma once
// The duplicate-message filter: remembers the message ids of the most recent
// messages (10000 at every creation site) and tells whether an id is new.
// It is a bounded memory, not a log: once `capacity` newer ids have been
// recorded, an old id is forgotten and would be accepted again. A repeat
// does not make its id younger.
//
// Thread safety: one filter may be shared by many threads. The set's lock is
// always taken first and, for a new id only, the list's lock while holding
// it, so the order never inverts; the look-up and the recording of a new id
// happen under the set's lock without a gap, so of two threads that check
// the same new id at once exactly one is told it is new.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tavolyn::sync {

inline constexpr std::size_t kDeduplicatorCapacity = 10000;

// The longest message id taken: a UUID's text, 36 characters.
inline constexpr std::size_t kMaxMessageIdLength = 36;

class MessageDeduplicator {
 public:
  explicit MessageDeduplicator(std::size_t capacity = kDeduplicatorCapacity);
  MessageDeduplicator(const MessageDeduplicator&) = delete;
  MessageDeduplicator& operator=(const MessageDeduplicator&) = delete;

  std::size_t capacity() const { return capacity_; }

  // True when `message_id` was not among the kept ids (it is now recorded,
  // evicting the oldest id when the filter is full); false when it was
  // (nothing changes), and false for an id longer than a UUID's text, which
  // is never recorded: the filter's memory stays within capacity short ids.
  // Ids compare exactly, letter case included.
  bool seen_message_check(std::string_view message_id);

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  const std::size_t capacity_;
  std::mutex seen_mutex_;
  std::unordered_set<std::string, Hash, std::equal_to<>> seen_;  // guarded by seen_mutex_
  std::mutex order_mutex_;
  std::deque<std::string> order_;  // guarded by order_mutex_; oldest first
};

}  // namespace tavolyn::sync
