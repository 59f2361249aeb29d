#pragma once
// The event processor: the one consumer of the outbound queue
// (`aggregator_events`), run on the primary terminal. Each cycle it checks
// that this terminal is still the primary and that the integration switch is
// on, picks the pending notices that are due and hands them to their
// platforms' senders (below), which send each through its platform's client,
// then waits 5 s. Every 100th counted cycle it drops finished notices older
// than 7 days.
//
// Which notices a cycle hands out (at most `batch_size` to each platform):
//   - one notice per platform order at a time, in the order they were
//     queued: a ready notice waits while its order's acceptance is pending;
//     notices without a platform order keep their order per platform and type;
//   - a notice that failed waits its own time since its last attempt: the
//     delay "Next retry in" reports (2 s, 4 s, 8 s, 16 s, then 30 s; a rate
//     limit's wait when longer), so a failing notice holds no other back;
//   - the least recently tried first (never tried before tried), so that a
//     breaker's half-open trial is not always spent on the same notice.
// Each platform has a sender of its own, which takes the platform's notices
// of a cycle one after the other on a thread of its own while the loop keeps
// its schedule; a cycle gives a platform whose sender is still busy nothing.
// So a platform that does not answer holds up only its own notices, each
// platform's notices go out in their order (one turn at a time), and after a
// call that ran out of time the rest of its turn waits for the next cycle
// that finds its sender free. A client makes one attempt per call; the
// retries are the queue's.
//
// One notice (process_event); a notice is never given up for its attempts
// or its age before it was tried once:
//   no longer pending    nothing, no call (sent meanwhile, or given up as
//                        its platform cancelled the order: processor.hpp)
//   tried, attempts used up
//                        expired "Max retries (<max>) exceeded", no call
//   tried, 24 hours old or more
//                        expired "Event too old", no call
//   a platform unknown   expired with the error
//   no client            held: left pending, untried, with the error as its
//                        reason (switch off, not configured, disabled,
//                        credentials missing or unreadable here), until
//                        the owner mends it
//   sent                 marked sent, "aggregator-event-sent"; an accepted
//                        order's lines still in no KOT are sent to the kitchen;
//                        a rejected order still "rejecting" becomes "rejected"
//   Network, Timeout, RateLimited, Api >= 500
//                        one attempt more, left pending until it is due again
//   CircuitOpen          left exactly as it was
//   any other error      expired with the error's text, "aggregator-event-failed"
// A failed attempt and an expiry also become the statistics' `lastError`
// ("Event <id> (<type>) for <platform>: <error>"), as a failed fetch does.
//
// The client of a platform is built on its first notice and kept while the
// platform's stored configuration stays as it is, so its circuit breaker
// counts across notices; a saved change of the key, the secret or the
// restaurant id builds a new client (and breaker) for the next notice, and a
// platform switched off or removed loses its client at once.
//
// Threads and locks: run() occupies the thread that calls it until the
// terminal stops being the primary or `wait` reports the stop; nothing else
// may call run(), run_cycle() or process_event() meanwhile. As the loop ends
// the senders take no further notice and a request in flight is cut short
// within about a second (the notice counts one failed attempt), so that a
// platform that does not answer keeps no stop waiting; run() returns once
// every sender's thread has ended. run_cycle() on its own returns once the
// turns it gave out have ended. The database lock is taken for each step's
// statements only, never across a platform call or a wait; what the
// processor announces is handed to `services` one thread at a time, the KOT
// follow-up's after the lock is released. stats() and running() may be
// called from any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "commands/aggregator/aggregator_http.hpp"
#include "commands/kit/event_processor.hpp"
#include "commands/kit/outbox.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/database.hpp"
#include "models/aggregator/aggregator.hpp"
#include "models/aggregator/platform.hpp"

namespace tavolyn::platform_orders {

struct EventProcessorConfig {
  std::chrono::milliseconds poll_interval{5000};  // after each cycle's work
  std::uint64_t retry_base_delay_ms = 1000;       // of the delay the log reports
  std::uint64_t retry_max_delay_ms = 30000;
  std::uint64_t cleanup_every_polls = 100;  // at least 1
  std::int32_t batch_size = 50;
  std::int32_t max_event_age_hours = 24;
  std::int32_t cleanup_after_days = 7;
};

// The delay "Next retry in" reports for the n-th failed attempt, and what a
// notice waits after it: min(max, base * 2^n), saturating.
std::uint64_t reported_retry_delay_ms(const EventProcessorConfig& config, std::uint64_t attempt);

// Builds one platform's client from its decrypted credentials; `pause` is
// the processor's (cut short when it stops) and outlives the client.
using PlatformClientFactory = std::function<std::unique_ptr<models::AggregatorPlatform>(
    models::Platform, models::AggregatorCredentials, const aggregator::RetryPause& pause)>;
// How the processor's clients send: one attempt per call (a notice's
// retries wait in the queue), the other settings the defaults.
aggregator::AggregatorHttpConfig processor_http_config();
// The real clients, over the system's HTTPS client.
PlatformClientFactory system_platform_clients();

class EventProcessor final : public commands::EventProcessorView {
 public:
  // Waits the time given; false once the processor is to stop.
  using Wait = std::function<bool(std::chrono::milliseconds)>;

  // `db`: the processor's own connection. `services`: the clock, the data
  // key for the credentials, and where events and sync messages go (both
  // must outlive the processor).
  EventProcessor(std::shared_ptr<db::Database> db, commands::Services services, PlatformClientFactory clients,
                 EventProcessorConfig config = {});
  ~EventProcessor() override;
  EventProcessor(const EventProcessor&) = delete;
  EventProcessor& operator=(const EventProcessor&) = delete;

  // The loop. A second call while one runs returns at once.
  void run(const Wait& wait);
  // One cycle; false when the loop is to end (the terminal is no longer the primary).
  bool run_cycle();
  // One notice, as above; fails only when its outcome cannot be written.
  Result<void, models::AggregatorError> process_event(const models::AggregatorEvent& event);

  commands::EventProcessorStats stats() const override;
  bool running() const override { return running_.load(); }

 private:
  class Pause final : public aggregator::RetryPause {
   public:
    explicit Pause(const EventProcessor& owner) : owner_(owner) {}
    bool pause(std::chrono::milliseconds delay) const override;
    bool stopped() const override { return owner_.stopping_.load(); }

   private:
    const EventProcessor& owner_;
  };

  // A platform's client and the stored configuration it was built from.
  struct Client {
    std::string built_from;
    std::shared_ptr<models::AggregatorPlatform> platform;
  };

  // One platform's sender: its turn's thread, the last one it was given.
  struct Sender {
    std::thread turn;
    std::atomic<bool> busy{false};  // from the turn's start until its last notice is written
  };

  // What a notice's attempt leaves for the rest of its platform's turn.
  enum class Outcome { Settled, TimedOut };
  Result<Outcome, models::AggregatorError> attempt(const models::AggregatorEvent& event);
  Result<std::shared_ptr<models::AggregatorPlatform>, models::AggregatorError> client_for(const std::string& platform);
  bool start_cycle();
  void start_turn(Sender& sender, std::vector<models::AggregatorEvent> events);
  void send_in_turn(const std::vector<models::AggregatorEvent>& events);
  void finish_turns();
  Result<void, models::AggregatorError> send(models::AggregatorPlatform& client,
                                             const models::AggregatorEvent& event);
  Result<void, models::AggregatorError> expire(const models::AggregatorEvent& event, const std::string& why);
  Result<void, models::AggregatorError> hold(const models::AggregatorEvent& event, const std::string& why);
  void create_missing_kots(const models::AggregatorEvent& event);
  void announce(std::string_view event, json::Value payload);
  void announce(commands::DeferredOutbox& held);
  void note_failure(const models::AggregatorEvent& event, const std::string& why);
  template <class F>
  void count(F&& change) {
    std::lock_guard lock(stats_mutex_);
    change(stats_);
  }

  std::shared_ptr<db::Database> db_;
  commands::Services services_;
  PlatformClientFactory make_client_;
  EventProcessorConfig config_;
  Pause pause_{*this};
  const Wait* wait_ = nullptr;  // run()'s, while it runs
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};  // set as the loop ends: the senders give up
  std::uint64_t poll_count_ = 0;  // the loop's thread only
  std::map<std::string, Sender> senders_;  // by platform; the loop's thread only
  std::mutex clients_mutex_;
  std::map<models::Platform, Client> clients_;  // guarded by clients_mutex_
  std::mutex announce_mutex_;  // one thread at a time hands services_ what it announces
  mutable std::mutex stats_mutex_;
  commands::EventProcessorStats stats_;  // guarded by stats_mutex_
};

}  // namespace tavolyn::platform_orders
