#include "sync/own_sends.hpp"

#include <algorithm>

namespace tavolyn::sync {

void OwnSends::resume(std::uint64_t link, std::uint64_t primary_holds) {
  std::lock_guard lock(mutex_);
  link_ = link;
  sent_ = primary_holds;
  acked_ = primary_holds;
}

void OwnSends::acked(std::uint64_t link, std::uint64_t primary_holds) {
  std::lock_guard lock(mutex_);
  if (!on(link) || primary_holds <= acked_) return;
  acked_ = primary_holds;
  // What it holds beyond what went here came another way (an earlier link).
  sent_ = std::max(sent_, acked_);
}

std::optional<std::uint64_t> OwnSends::ask_again(std::uint64_t link, std::uint64_t after) {
  std::lock_guard lock(mutex_);
  if (!on(link) || after >= sent_) return std::nullopt;
  const std::uint64_t had = sent_;
  sent_ = after;
  acked_ = std::min(acked_, after);
  return had;
}

void OwnSends::skip_to(std::uint64_t link, std::uint64_t from) {
  std::lock_guard lock(mutex_);
  if (!on(link) || from <= sent_) return;
  sent_ = from;
}

bool OwnSends::send_live(std::uint64_t link, const SyncMessage& entry, const Send& send) {
  std::lock_guard lock(mutex_);
  if (!on(link) || !entry.seq || *entry.seq != sent_ + 1 || !room()) return false;
  if (!send(entry)) return false;
  sent_ = *entry.seq;
  return true;
}

std::optional<OwnSends::Sent> OwnSends::pump(std::uint64_t link, std::uint64_t head, const Read& read,
                                             const Send& send) {
  std::lock_guard lock(mutex_);
  std::optional<Sent> went;
  while (on(link) && sent_ < head && room()) {
    const std::uint64_t limit = std::min<std::uint64_t>(head - sent_, acked_ + window_ - sent_);
    auto texts = read(sent_, static_cast<std::size_t>(std::min<std::uint64_t>(limit, 256)));
    if (texts.empty()) return went;
    for (const auto& text : texts) {
      auto entry = deserialize_sync_message(text);
      // What the log holds next: a later number than asked is the caller's
      // to tell the primary of first (skip_to).
      if (!entry || !entry->seq || *entry->seq != sent_ + 1) return went;
      if (!send(*entry)) return went;
      sent_ = *entry->seq;
      if (!went) went = Sent{sent_, sent_};
      went->last = sent_;
    }
  }
  return went;
}

bool OwnSends::resumed(std::uint64_t link) const {
  std::lock_guard lock(mutex_);
  return on(link);
}

bool OwnSends::has_room(std::uint64_t link) const {
  std::lock_guard lock(mutex_);
  return on(link) && room();
}

std::uint64_t OwnSends::sent(std::uint64_t link) const {
  std::lock_guard lock(mutex_);
  return on(link) ? sent_ : 0;
}

bool OwnSends::half_full(std::uint64_t link) const {
  std::lock_guard lock(mutex_);
  return on(link) && sent_ >= acked_ + window_ / 2;
}

}  // namespace tavolyn::sync
