#include "commands/platform_orders/event_processor.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>
#include <thread>
#include <utility>

#include "commands/aggregator/aggregator_store.hpp"
#include "commands/aggregator/credentials.hpp"
#include "commands/aggregator/event_payloads.hpp"
#include "commands/aggregator/events.hpp"
#include "commands/aggregator/platform_clients.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/outbox.hpp"
#include "commands/orders/events.hpp"
#include "commands/platform_orders/kitchen_handoff.hpp"
#include "common/log.hpp"
#include "db/terminal.hpp"
#include "json/json.hpp"
#include "net/http_client.hpp"
#include "sync/messages/utc_time.hpp"

namespace tavolyn::platform_orders {
namespace {

using models::AggregatorError;
using models::AggregatorEvent;
using Kind = AggregatorError::Kind;

constexpr const char* kLogTarget = "tavolyn_lib::aggregator::event_processor";
constexpr const char* kPoisoned = "poisoned lock: another task failed inside";

std::shared_ptr<spdlog::logger> logger() { return log::get(kLogTarget); }

AggregatorError internal(std::string text) { return AggregatorError::of(Kind::Internal, std::move(text)); }

template <class P>
Result<P, AggregatorError> payload_of(const AggregatorEvent& event) {
  auto read = aggregator::read_event_payload<P>(event.payload);
  if (!read) return err(AggregatorError::of(Kind::InvalidRequest, "Invalid payload: " + read.error()));
  return std::move(read).value();
}

Result<models::OutletStatus, AggregatorError> outlet_status_of(std::string_view text) {
  auto parsed = models::parse_outlet_status(text);
  if (!parsed) return err(AggregatorError::of(Kind::InvalidRequest, "Invalid outlet status: " + std::string(text)));
  return *parsed;
}

// Whole hours from `created_at` to now, none when it does not read as a time.
std::optional<std::int64_t> age_in_hours(std::string_view created_at, SystemTime now) {
  auto created = sync::parse_utc_time(created_at);
  if (!created) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::hours>(now - created->instant).count();
}

// What a notice waits behind: an earlier pending notice of the same
// platform order, or, without one, of the same platform and type.
std::string chain_of(const AggregatorEvent& event) {
  if (auto payload = json::parse(event.payload); payload && payload->is_object()) {
    if (const json::Value* id = payload->find("platformOrderId"); id != nullptr && id->is_string()) {
      return event.platform + '\n' + std::string(id->as_string());
    }
  }
  return event.platform + '\n' + '\n' + event.event_type;
}

// The wait a rate limit asked for, from the error text it left.
std::optional<std::chrono::milliseconds> rate_limit_wait(const std::optional<std::string>& error) {
  constexpr std::string_view kRateLimited = "Rate limited, retry after ";
  if (!error || !error->starts_with(kRateLimited)) return std::nullopt;
  std::uint64_t seconds = 0;
  const char* first = error->data() + kRateLimited.size();
  if (std::from_chars(first, error->data() + error->size(), seconds).ec != std::errc{}) return std::nullopt;
  return std::chrono::milliseconds(seconds > 1'000'000 ? 1'000'000'000 : seconds * 1000);
}

// When the notice was last tried; none before its first attempt or when the
// stamp does not read.
std::optional<SystemTime> last_tried(const AggregatorEvent& event) {
  if (!event.last_attempt) return std::nullopt;
  auto at = sync::parse_utc_time(*event.last_attempt);
  if (!at) return std::nullopt;
  return std::chrono::time_point_cast<SystemTime::duration>(at->instant);
}

// Whose sender takes a notice: its platform however the text is cased, or
// the text itself when it names none (the notice is then given up).
std::string sender_of(const std::string& platform) {
  auto parsed = models::parse_event_platform(platform);
  return parsed ? models::platform_name(*parsed) : platform;
}

struct Due {
  const AggregatorEvent* event;
  std::optional<SystemTime> tried;
};

// The notices of `pending` (oldest first) that this cycle sends, in order.
std::vector<const AggregatorEvent*> due_notices(const std::vector<AggregatorEvent>& pending,
                                                const EventProcessorConfig& config, SystemTime now) {
  std::set<std::string> taken;
  std::vector<Due> due;
  for (const auto& event : pending) {
    if (!taken.insert(chain_of(event)).second) continue;
    auto tried = last_tried(event);
    if (event.attempts > 0 && tried) {
      std::chrono::milliseconds wait(
          reported_retry_delay_ms(config, static_cast<std::uint64_t>(event.attempts)));
      if (auto limited = rate_limit_wait(event.error_message)) wait = std::max(wait, *limited);
      if (now < *tried + wait) continue;
    }
    due.push_back({&event, tried});
  }
  std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
    if (!a.tried || !b.tried) return !a.tried && b.tried;
    return *a.tried < *b.tried;
  });
  // The limit is each platform's: notices held back for one platform (its
  // keys unreadable here, say) never crowd another's out of the cycle.
  std::vector<const AggregatorEvent*> out;
  std::map<std::string, std::size_t> per_platform;
  for (const auto& d : due) {
    auto& given = per_platform[sender_of(d.event->platform)];
    if (given >= static_cast<std::size_t>(std::max(config.batch_size, 0))) continue;
    ++given;
    out.push_back(d.event);
  }
  return out;
}

// What of the stored configuration a client is built from; a saved change of
// it makes a new client.
std::string built_from(const models::StoredAggregatorConfig& row) {
  auto part = [](const std::optional<std::string>& v) { return v ? "+" + *v : std::string("-"); };
  return part(row.api_key) + '\n' + part(row.api_secret) + '\n' + part(row.config.restaurant_id);
}

}  // namespace

std::uint64_t reported_retry_delay_ms(const EventProcessorConfig& config, std::uint64_t attempt) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t factor = attempt >= 64 ? kMax : (std::uint64_t{1} << attempt);
  std::uint64_t delay =
      config.retry_base_delay_ms != 0 && factor > kMax / config.retry_base_delay_ms ? kMax
                                                                                    : config.retry_base_delay_ms * factor;
  return std::min(config.retry_max_delay_ms, delay);
}

aggregator::AggregatorHttpConfig processor_http_config() {
  // Retried inside the call, a notice would hold every notice behind it for
  // its pauses; retried from the queue, it holds none.
  aggregator::AggregatorHttpConfig http;
  http.max_retries = 0;
  return http;
}

PlatformClientFactory system_platform_clients() {
  return [](models::Platform platform, models::AggregatorCredentials credentials, const aggregator::RetryPause& pause) {
    return aggregator::new_platform_client(platform, std::move(credentials), net::system_http_client(),
                                           commands::system_clock(), pause, processor_http_config());
  };
}

EventProcessor::EventProcessor(std::shared_ptr<db::Database> db, commands::Services services,
                               PlatformClientFactory clients, EventProcessorConfig config)
    : db_(std::move(db)), services_(services), make_client_(std::move(clients)), config_(config) {
  if (config_.cleanup_every_polls == 0) config_.cleanup_every_polls = 1;
}

EventProcessor::~EventProcessor() { finish_turns(); }

bool EventProcessor::Pause::pause(std::chrono::milliseconds delay) const {
  if (owner_.stopping_.load()) return false;
  if (owner_.wait_ != nullptr) return (*owner_.wait_)(delay);
  std::this_thread::sleep_for(delay);
  return true;
}

commands::EventProcessorStats EventProcessor::stats() const {
  std::lock_guard lock(stats_mutex_);
  return stats_;
}

void EventProcessor::run(const Wait& wait) {
  if (running_.exchange(true)) {
    logger()->warn("Event processor is already running");
    return;
  }
  stopping_.store(false);
  wait_ = &wait;
  count([](auto& s) { s.is_running = true; });
  logger()->info("Starting aggregator event processor with {}ms poll interval", config_.poll_interval.count());
  while (start_cycle()) {
    if (!wait(config_.poll_interval)) break;
  }
  stopping_.store(true);
  finish_turns();
  logger()->info("Aggregator event processor stopped");
  count([](auto& s) { s.is_running = false; });
  wait_ = nullptr;
  running_.store(false);
}

bool EventProcessor::run_cycle() {
  bool more = start_cycle();
  finish_turns();
  return more;
}

bool EventProcessor::start_cycle() {
  bool enabled = false;
  {
    auto conn = db_->lock();
    if (!conn) return true;  // a poisoned lock: every cycle idles
    if (db::load_terminal_config(**conn).role != db::TerminalRole::Primary) {
      logger()->warn("Terminal role changed from Primary \xE2\x80\x94 stopping aggregator event processor");
      return false;
    }
    enabled = aggregator::load_aggregator_runtime_config(**conn).value_or(false);
  }
  if (!enabled) return true;

  Result<std::vector<AggregatorEvent>, AggregatorError> batch = err(internal(kPoisoned));
  if (auto conn = db_->lock()) batch = aggregator::fetch_pending_aggregator_events(**conn, -1);
  if (batch) {
    // A platform whose sender is still at its last turn is left out whole,
    // so that none of its notices is sent twice or out of its order.
    std::vector<AggregatorEvent> free;
    for (auto& event : *batch) {
      auto sender = senders_.find(sender_of(event.platform));
      if (sender == senders_.end() || !sender->second.busy.load()) free.push_back(std::move(event));
    }
    auto chosen = due_notices(free, config_, services_.now());
    if (!chosen.empty()) logger()->debug("Processing batch of {} events", chosen.size());
    std::map<std::string, std::vector<AggregatorEvent>> turns;
    for (const auto* event : chosen) turns[sender_of(event->platform)].push_back(*event);
    for (auto& [platform, events] : turns) start_turn(senders_[platform], std::move(events));
  } else {
    std::string why = models::error_text(batch.error());
    logger()->error("Error processing event batch: {}", why);
    count([&](auto& s) { s.last_error = why; });
  }
  std::string polled = sync::format_utc_time_offset(sync::UtcTime::from(services_.now()));
  count([&](auto& s) { s.last_poll_at = polled; });

  std::uint64_t before = poll_count_++;
  if (before != 0 && before % config_.cleanup_every_polls == 0) {
    Result<int, AggregatorError> cleaned = err(internal(kPoisoned));
    if (auto conn = db_->lock()) {
      cleaned = aggregator::cleanup_aggregator_events(**conn, config_.cleanup_after_days, services_.now());
    }
    if (!cleaned) logger()->error("Error during event cleanup: {}", models::error_text(cleaned.error()));
  }
  return true;
}

void EventProcessor::start_turn(Sender& sender, std::vector<AggregatorEvent> events) {
  if (sender.turn.joinable()) sender.turn.join();  // not busy: its last turn has ended
  sender.busy.store(true);
  sender.turn = std::thread([this, &sender, events = std::move(events)] {
    send_in_turn(events);
    sender.busy.store(false);
  });
}

void EventProcessor::finish_turns() {
  for (auto& [platform, sender] : senders_) {
    if (sender.turn.joinable()) sender.turn.join();
  }
}

void EventProcessor::send_in_turn(const std::vector<AggregatorEvent>& events) {
  for (const auto& event : events) {
    if (stopping_.load()) break;
    auto done = attempt(event);
    if (!done) logger()->error("Error processing event {}: {}", event.id, models::error_text(done.error()));
    count([](auto& s) { ++s.events_processed; });
    // A platform that let one call run out of time would most likely let the
    // next ones too: its other notices wait for the next cycle rather than
    // hold this one for a time-out each.
    if (done && *done == Outcome::TimedOut) break;
  }
}

Result<std::shared_ptr<models::AggregatorPlatform>, AggregatorError> EventProcessor::client_for(
    const std::string& platform) {
  std::lock_guard held(clients_mutex_);
  std::optional<models::StoredAggregatorConfig> row;
  models::Platform parsed{};
  {
    auto conn = db_->lock();
    if (!conn) return err(internal(kPoisoned));
    // Asked for every notice: switched off between cycles, the rest of a
    // batch is given up rather than sent.
    if (!TRY(aggregator::load_aggregator_runtime_config(**conn))) {
      return err(AggregatorError::of(Kind::PlatformDisabled, "Aggregator integration is disabled"));
    }
    // Keyed by the platform, not by its text as stored: "Zomato" and
    // "zomato" are one platform with one breaker.
    parsed = TRY(models::parse_event_platform(platform));
    // Read for every notice, so that a saved change takes effect with the
    // next one rather than at the next start.
    row = TRY(aggregator::fetch_aggregator_config(**conn, parsed));
  }
  auto found = clients_.find(parsed);
  if (!row || !row->config.enabled) {
    if (found != clients_.end()) clients_.erase(found);
    if (!row) return err(AggregatorError::of(Kind::PlatformNotConfigured, platform));
    return err(AggregatorError::of(Kind::PlatformDisabled, platform));
  }
  std::string configuration = built_from(*row);
  if (found != clients_.end() && found->second.built_from == configuration) return found->second.platform;
  auto credentials = TRY(aggregator::credentials_from(row, parsed, services_.keys));
  std::shared_ptr<models::AggregatorPlatform> client = make_client_(parsed, std::move(credentials), pause_);
  if (!client) return err(internal("Failed to create HTTP client: no client for " + platform));
  if (found != clients_.end()) logger()->info("Configuration of {} changed: sending with its new settings", platform);
  clients_[parsed] = Client{std::move(configuration), client};
  return client;
}

Result<void, AggregatorError> EventProcessor::send(models::AggregatorPlatform& client, const AggregatorEvent& event) {
  using namespace aggregator;
  const std::string& type = event.event_type;
  if (type == kOrderReadyEvent) return client.mark_order_ready(TRY(payload_of<OrderReadyPayload>(event)).platform_order_id);
  if (type == kOrderPickedEvent) {
    return client.mark_order_picked(TRY(payload_of<OrderPickedPayload>(event)).platform_order_id);
  }
  if (type == kOrderAcceptedEvent) {
    auto payload = TRY(payload_of<OrderAcceptedPayload>(event));
    if (payload.prep_time_mins) return client.accept_order_with_prep_time(payload.platform_order_id, *payload.prep_time_mins);
    return client.accept_order(payload.platform_order_id);
  }
  if (type == kOrderRejectedEvent) {
    auto payload = TRY(payload_of<OrderRejectedPayload>(event));
    return client.reject_order(payload.platform_order_id, payload.reason);
  }
  if (type == kOutletStatusChangedEvent) {
    auto payload = TRY(payload_of<OutletStatusChangedPayload>(event));
    return client.set_outlet_status(TRY(outlet_status_of(payload.status)));
  }
  if (type == kItemAvailabilityChangedEvent) {
    auto payload = TRY(payload_of<ItemAvailabilityPayload>(event));
    return client.update_item_stock(payload.platform_item_id, payload.available);
  }
  logger()->warn("Unknown event type: {}", type);
  return err(AggregatorError::of(Kind::InvalidRequest, "Unknown event type: " + type));
}

Result<void, AggregatorError> EventProcessor::process_event(const AggregatorEvent& event) {
  TRY(attempt(event));
  return {};
}

Result<EventProcessor::Outcome, AggregatorError> EventProcessor::attempt(const AggregatorEvent& event) {
  logger()->debug("Processing event {} (type: {}, platform: {}, attempts: {})", event.id, event.event_type,
                  event.platform, event.attempts);
  // The batch was read a moment ago: the platform may have cancelled the
  // order since (which gives its notices up), and what it was owed must not
  // reach it after its cancel.
  {
    auto conn = db_->lock();
    if (!conn) return err(internal(kPoisoned));
    if (!TRY(aggregator::notice_still_pending(**conn, event.id))) return Outcome::Settled;
  }
  // Only a notice that was tried is given up for its attempts or its age: an
  // untried one (a restored till's, a till that stood still) goes out once.
  const bool tried = event.attempts > 0;
  if (tried && event.attempts >= event.max_attempts) {
    TRY(expire(event, "Max retries (" + std::to_string(event.max_attempts) + ") exceeded"));
    return Outcome::Settled;
  }
  if (auto hours = age_in_hours(event.created_at, services_.now());
      tried && hours && *hours >= config_.max_event_age_hours) {
    TRY(expire(event, "Event too old"));
    return Outcome::Settled;
  }
  auto client = client_for(event.platform);
  if (!client) {
    // A platform the text names none of can never be sent to; every other
    // cause is the owner's to mend (switch, configuration, keys), and the
    // notice waits for it, its reason shown.
    if (client.error().kind == Kind::InvalidRequest) {
      TRY(expire(event, models::error_text(client.error())));
      return Outcome::Settled;
    }
    TRY(hold(event, models::error_text(client.error())));
    return Outcome::Settled;
  }

  auto sent = send(**client, event);
  if (sent) {
    {
      auto conn = db_->lock();
      if (!conn) return err(internal(kPoisoned));
      // Given up while the call was out (the platform cancelled the order
      // meanwhile): the cancel's record stands, and nothing follows the send.
      if (!TRY(aggregator::mark_aggregator_event_sent(**conn, event.id, services_.now()))) {
        count([](auto& s) { ++s.events_sent; });
        logger()->warn("Event {} ({}) reached {} after it was given up: its order stays as the cancel left it",
                       event.id, event.event_type, event.platform);
        return Outcome::Settled;
      }
      // The platform took the restaurant's rejection: the order is settled.
      if (event.event_type == aggregator::kOrderRejectedEvent) {
        if (auto payload = aggregator::read_event_payload<aggregator::OrderRejectedPayload>(event.payload)) {
          auto settled = aggregator::settle_platform_rejection(**conn, event.platform, payload->platform_order_id,
                                                               aggregator::platform_order_stamp(services_.now()));
          if (!settled) {
            logger()->error("Failed to settle rejection of {}: {}", payload->platform_order_id, settled.error().text());
          }
        }
      }
    }
    count([](auto& s) { ++s.events_sent; });
    announce(aggregator::kAggregatorEventSentEvent,
             orders::in_field_order(aggregator::AggregatorEventSent{event.id, event.platform, event.event_type}));
    logger()->info("Event {} ({}) sent successfully to {}", event.id, event.event_type, event.platform);
    if (event.event_type == aggregator::kOrderAcceptedEvent) create_missing_kots(event);
    return Outcome::Settled;
  }
  const AggregatorError& error = sent.error();
  if (error.kind == Kind::CircuitOpen) {
    logger()->debug("Circuit open for platform {}, skipping event {}", event.platform, event.id);
    return Outcome::Settled;
  }
  std::string why = models::error_text(error);
  if (!error.retryable()) {
    TRY(expire(event, why));
    return Outcome::Settled;
  }
  {
    auto conn = db_->lock();
    if (!conn) return err(internal(kPoisoned));
    TRY(aggregator::mark_aggregator_event_failed(**conn, event.id, why, services_.now()));
  }
  count([](auto& s) { ++s.events_failed; });
  note_failure(event, why);
  std::uint64_t tries = static_cast<std::uint64_t>(std::max(event.attempts, 0)) + 1;
  logger()->warn("Event {} ({}) failed (attempt {}): {}. Next retry in {}ms", event.id, event.event_type, tries, why,
                 reported_retry_delay_ms(config_, tries));
  return error.kind == Kind::Timeout ? Outcome::TimedOut : Outcome::Settled;
}

Result<void, AggregatorError> EventProcessor::hold(const AggregatorEvent& event, const std::string& why) {
  bool changed = false;
  {
    auto conn = db_->lock();
    if (!conn) return err(internal(kPoisoned));
    changed = TRY(aggregator::hold_aggregator_event(**conn, event.id, why));
  }
  // Told once per reason, not every cycle it is looked at again.
  if (!changed) return {};
  note_failure(event, why);
  logger()->warn("Event {} ({}) waits unsent: {}", event.id, event.event_type, why);
  return {};
}

Result<void, AggregatorError> EventProcessor::expire(const AggregatorEvent& event, const std::string& why) {
  {
    auto conn = db_->lock();
    if (!conn) return err(internal(kPoisoned));
    // Given up meanwhile (the platform's cancel, which told the till why):
    // nothing more to say.
    if (!TRY(aggregator::mark_aggregator_event_expired(**conn, event.id, why, services_.now()))) return {};
  }
  count([](auto& s) { ++s.events_expired; });
  note_failure(event, why);
  announce(aggregator::kAggregatorEventFailedEvent,
           orders::in_field_order(
               aggregator::AggregatorEventFailed{event.id, event.platform, event.event_type, why, event.attempts}));
  logger()->warn("Event {} ({}) expired after {} attempts: {}", event.id, event.event_type, event.attempts, why);
  return {};
}

// The acceptance made the order's KOTs already; what could not reach the
// kitchen then (a dish with no station, a menu row gone) is tried once more
// now that the platform expects the food.
void EventProcessor::create_missing_kots(const AggregatorEvent& event) {
  auto payload = aggregator::read_event_payload<aggregator::OrderAcceptedPayload>(event.payload);
  if (!payload) return;
  commands::DeferredOutbox announced;
  commands::Services held = services_;
  held.outbox = &announced;
  if (auto conn = db_->lock()) {
    send_accepted_order_to_kitchen(**conn, held, payload->pos_order_id);
  } else {
    std::string why = models::error_text(internal(kPoisoned));
    logger()->error("Failed to auto-create KOT for order {}: {}", payload->pos_order_id, why);
    held.emit(aggregator::kAggregatorKotCreationFailedEvent,
              orders::in_field_order(aggregator::AggregatorKotCreationFailed{payload->pos_order_id, why}));
  }
  announce(announced);
}

void EventProcessor::announce(std::string_view event, json::Value payload) {
  std::lock_guard held(announce_mutex_);
  services_.emit(event, std::move(payload));
}

void EventProcessor::announce(commands::DeferredOutbox& held) {
  std::lock_guard one_at_a_time(announce_mutex_);
  held.deliver_to(*services_.outbox);
}

void EventProcessor::note_failure(const AggregatorEvent& event, const std::string& why) {
  std::string text = "Event " + std::to_string(event.id) + " (" + event.event_type + ") for " + event.platform + ": " + why;
  count([&](auto& s) { s.last_error = std::move(text); });
}

}  // namespace tavolyn::platform_orders
