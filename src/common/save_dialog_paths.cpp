/*
 * Keeps recently chosen paths in a queue under one mutex, each held as its lexically normalised
 * text. Recording a path and asking about one both drop expired entries first, so even the const
 * question changes the queue.
 */
#include "common/save_dialog_paths.hpp"

#include <algorithm>

namespace tavolyn {
namespace {

std::string normal_form(const std::filesystem::path& path) { return path.lexically_normal().string(); }

}  // namespace

SaveDialogPaths::SaveDialogPaths(Clock::duration lifetime, std::function<Clock::time_point()> now)
    : lifetime_(lifetime), now_(std::move(now)) {}

// The caller must hold mutex_. An entry exactly lifetime_ old stays, since only a greater age
// drops it.
void SaveDialogPaths::drop_expired(Clock::time_point now) const {
  while (!entries_.empty() && now - entries_.front().at > lifetime_) entries_.pop_front();
}

void SaveDialogPaths::remember(const std::filesystem::path& path) {
  if (path.empty()) return;
  std::string key = normal_form(path);
  Clock::time_point now = now_();
  std::lock_guard lock(mutex_);
  drop_expired(now);
  // A path chosen again moves to the back with a fresh time instead of standing twice.
  std::erase_if(entries_, [&](const Entry& e) { return e.path == key; });
  entries_.push_back({std::move(key), now});
  while (entries_.size() > kCapacity) entries_.pop_front();
}

bool SaveDialogPaths::was_chosen(const std::filesystem::path& path) const {
  if (path.empty()) return false;
  std::string key = normal_form(path);
  Clock::time_point now = now_();
  std::lock_guard lock(mutex_);
  drop_expired(now);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == key; });
}

}  // namespace tavolyn
