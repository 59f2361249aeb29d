#pragma once
// The managed state "processor": this terminal's event processor, which
// delivers the notices queued for the delivery platforms, or nothing. The
// commands read its statistics and running flag through this slot; the host
// fills it once at start-up (only on a set-up primary; the processor idles
// while the integration is off) and empties it after the processor's thread
// has been joined.
//
// Thread safety: the slot and every view may be read from any thread; the
// view's implementation guards its own counters.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "json/record.hpp"

namespace tavolyn::commands {

// What the processor has done since it was created; never reset.
struct EventProcessorStats {
  std::uint64_t events_processed = 0;  // taken from a batch, whatever became of them
  std::uint64_t events_sent = 0;
  std::uint64_t events_failed = 0;   // failed attempts left pending for another
  std::uint64_t events_expired = 0;  // given up
  std::optional<std::string> last_poll_at;  // UTC RFC 3339; none before the first poll
  // Of the latest failed fetch, attempt or expiry ("Event <id> (<type>) for
  // <platform>: <error>" for a notice); a good poll keeps it.
  std::optional<std::string> last_error;
  bool is_running = false;
  bool operator==(const EventProcessorStats&) const = default;
};
template <class = void>
constexpr auto json_record(std::type_identity<EventProcessorStats>) {
  using namespace tavolyn::json;
  using S = EventProcessorStats;
  return record<S>("EventProcessorStats", field("eventsProcessed", &S::events_processed),
                   field("eventsSent", &S::events_sent), field("eventsFailed", &S::events_failed),
                   field("eventsExpired", &S::events_expired), field("lastPollAt", &S::last_poll_at),
                   field("lastError", &S::last_error), field("isRunning", &S::is_running));
}

class EventProcessorView {
 public:
  virtual ~EventProcessorView() = default;
  virtual EventProcessorStats stats() const = 0;
  // True from the start of its loop until the loop ends.
  virtual bool running() const = 0;
};

class EventProcessorSlot {
 public:
  void fill(std::shared_ptr<const EventProcessorView> processor) {
    std::lock_guard lock(mutex_);
    processor_ = std::move(processor);
  }
  void clear() { fill(nullptr); }
  std::shared_ptr<const EventProcessorView> get() const {
    std::lock_guard lock(mutex_);
    return processor_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const EventProcessorView> processor_;  // guarded by mutex_
};

}  // namespace tavolyn::commands
