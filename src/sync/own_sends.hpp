#pragma once
// A client's own change log entries on its link to the primary: each goes
// once per link, in the order of its number, and no more of them are on
// their way at once than kOwnWindow beyond what the primary last said it
// holds.
//
// Two senders share the work. The commit that made an entry hands it on at
// once (the live path, SyncManager::send_logged); the message handler sends
// from the log what the live path did not (the changes made while apart,
// those the window or a full channel held back), starting on each link
// where the primary says it stands (log_follower.hpp). Whoever has the
// link's next number sends it; a number the link has carried is never sent
// on it again unless the primary asks for it, and a number beyond the next
// waits for the handler, so the primary meets them in their order and has
// nothing to ask again. A link is told by the client's count of its links:
// a new one carries nothing until the handler resumes it.
//
// Thread safety: every operation may be called from any thread; a send
// runs under the lock, so the two senders never pass each other. The send
// given must not wait (the client's try_send).

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sync/messages/sync_message.hpp"

namespace tavolyn::sync {

// Entries on their way beyond what the primary said it holds: enough for
// the primary to apply a few batches while the word of its progress comes
// back, few enough that its handler never has a long backlog of one
// terminal's ahead of another terminal's change or a payment's question.
// This terminal's own questions go on the same link behind every one of
// them, and the primary reads a link in its order, a few batches at a time
// (kMaxUnappliedPerLink): the window is what a busy primary applies well
// within the answer time (kPaymentAnswerTimeout). Four times as many held a
// question past it after a long cut, while the catch-up took no less time
// with these.
inline constexpr std::uint64_t kOwnWindow = 512;

class OwnSends {
 public:
  // Sends one entry; false when it did not go (the channel had no room).
  using Send = std::function<bool(const SyncMessage&)>;
  // The log's texts of this terminal's entries after a number, at most a count.
  using Read = std::function<std::vector<std::string>(std::uint64_t after, std::size_t limit)>;

  explicit OwnSends(std::uint64_t window = kOwnWindow) : window_(window) {}

  // Link `link` resumes where the primary holds this terminal's changes.
  void resume(std::uint64_t link, std::uint64_t primary_holds);
  // The primary says where it stands on `link` (the link's own thread hears
  // it as it comes, ahead of whatever waits for the handler): the window
  // opens up to it. Never lowers what it said before.
  void acked(std::uint64_t link, std::uint64_t primary_holds);
  // The primary asks for this terminal's changes after `after`: they go
  // again. The last of them that had gone on this link, when some had.
  std::optional<std::uint64_t> ask_again(std::uint64_t link, std::uint64_t after);
  // A change goes from here on at `from` (those before it the log holds no
  // more, and the primary is told so): the next to send is from + 1.
  void skip_to(std::uint64_t link, std::uint64_t from);

  // The live path: sends `entry` when it is the next of the resumed `link`
  // and the window has room. True when it went.
  bool send_live(std::uint64_t link, const SyncMessage& entry, const Send& send);
  // The handler: sends from the log what follows the last sent, up to
  // `head`, while the window has room; stops at the first that does not go.
  // The numbers that went, as (first, last); none when nothing went.
  struct Sent {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
  };
  std::optional<Sent> pump(std::uint64_t link, std::uint64_t head, const Read& read, const Send& send);

  // On `link`: the last number sent, and whether more than half the window
  // is on its way (a word of where the primary stands would open it).
  bool resumed(std::uint64_t link) const;
  // Whether the window of `link` takes another entry now.
  bool has_room(std::uint64_t link) const;
  std::uint64_t sent(std::uint64_t link) const;
  bool half_full(std::uint64_t link) const;

 private:
  bool room() const { return sent_ < acked_ + window_; }
  bool on(std::uint64_t link) const { return link_ && *link_ == link; }

  const std::uint64_t window_;
  mutable std::mutex mutex_;
  std::optional<std::uint64_t> link_;  // guarded by mutex_: the link resumed last
  std::uint64_t sent_ = 0;   // guarded by mutex_: the last number sent on link_
  std::uint64_t acked_ = 0;  // guarded by mutex_: what the primary last said it holds
};

}  // namespace tavolyn::sync
