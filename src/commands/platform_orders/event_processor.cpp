#include "commands/platform_orders/event_processor.hpp"

#include <algorithm>
#include <limits>
#include <thread>
#include <utility>

#include "commands/aggregator/aggregator_store.hpp"
#include "commands/aggregator/credentials.hpp"
#include "commands/aggregator/event_payloads.hpp"
#include "commands/aggregator/events.hpp"
#include "commands/aggregator/platform_clients.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/outbox.hpp"
#include "commands/kots/kots.hpp"
#include "commands/orders/events.hpp"
#include "common/log.hpp"
#include "db/terminal.hpp"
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

// The KOTs an accepted platform order gets are nobody's at the till: no
// session stands behind them, and the KOT records no user.
commands::Actor system_actor() { return commands::Actor{"system", "Aggregator", "system", nullptr}; }

// The order's lines that still wait for the kitchen: pending and on no KOT.
db::DbResult<std::int64_t> lines_in_no_kot(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM order_items oi WHERE oi.order_id = ?1 AND oi.status = 'pending' "
      "AND NOT EXISTS (SELECT 1 FROM kot_items ki WHERE ki.order_item_id = oi.id)",
      order_id);
}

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

}  // namespace

std::uint64_t reported_retry_delay_ms(const EventProcessorConfig& config, std::uint64_t attempt) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t factor = attempt >= 64 ? kMax : (std::uint64_t{1} << attempt);
  std::uint64_t delay =
      config.retry_base_delay_ms != 0 && factor > kMax / config.retry_base_delay_ms ? kMax
                                                                                    : config.retry_base_delay_ms * factor;
  return std::min(config.retry_max_delay_ms, delay);
}

PlatformClientFactory system_platform_clients() {
  return [](models::Platform platform, models::AggregatorCredentials credentials, const aggregator::RetryPause& pause) {
    return aggregator::new_platform_client(platform, std::move(credentials), net::system_http_client(),
                                           commands::system_clock(), pause);
  };
}

EventProcessor::EventProcessor(std::shared_ptr<db::Database> db, commands::Services services,
                               PlatformClientFactory clients, EventProcessorConfig config)
    : db_(std::move(db)), services_(services), make_client_(std::move(clients)), config_(config) {
  if (config_.cleanup_every_polls == 0) config_.cleanup_every_polls = 1;
}

bool EventProcessor::Pause::pause(std::chrono::milliseconds delay) const {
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
  wait_ = &wait;
  count([](auto& s) { s.is_running = true; });
  logger()->info("Starting aggregator event processor with {}ms poll interval", config_.poll_interval.count());
  while (run_cycle()) {
    if (!wait(config_.poll_interval)) break;
  }
  logger()->info("Aggregator event processor stopped");
  count([](auto& s) { s.is_running = false; });
  wait_ = nullptr;
  running_.store(false);
}

bool EventProcessor::run_cycle() {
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
  if (auto conn = db_->lock()) batch = aggregator::fetch_pending_aggregator_events(**conn, config_.batch_size);
  if (batch) {
    if (!batch->empty()) logger()->debug("Processing batch of {} events", batch->size());
    for (const auto& event : *batch) {
      if (auto done = process_event(event); !done) {
        logger()->error("Error processing event {}: {}", event.id, models::error_text(done.error()));
      }
      count([](auto& s) { ++s.events_processed; });
    }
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

Result<models::AggregatorPlatform*, AggregatorError> EventProcessor::client_for(const std::string& platform) {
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
    if (auto found = clients_.find(parsed); found != clients_.end()) return found->second.get();
    row = TRY(aggregator::fetch_aggregator_config(**conn, parsed));
  }
  if (!row) return err(AggregatorError::of(Kind::PlatformNotConfigured, platform));
  if (!row->config.enabled) return err(AggregatorError::of(Kind::PlatformDisabled, platform));
  auto credentials = TRY(aggregator::credentials_from(row, parsed, services_.keys));
  auto client = make_client_(parsed, std::move(credentials), pause_);
  if (!client) return err(internal("Failed to create HTTP client: no client for " + platform));
  return clients_.emplace(parsed, std::move(client)).first->second.get();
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
  logger()->debug("Processing event {} (type: {}, platform: {}, attempts: {})", event.id, event.event_type,
                  event.platform, event.attempts);
  if (event.attempts >= event.max_attempts) {
    return expire(event, "Max retries (" + std::to_string(event.max_attempts) + ") exceeded");
  }
  if (auto hours = age_in_hours(event.created_at, services_.now()); hours && *hours >= config_.max_event_age_hours) {
    return expire(event, "Event too old");
  }
  auto client = client_for(event.platform);
  if (!client) return expire(event, models::error_text(client.error()));

  auto sent = send(**client, event);
  if (sent) {
    {
      auto conn = db_->lock();
      if (!conn) return err(internal(kPoisoned));
      TRY(aggregator::mark_aggregator_event_sent(**conn, event.id, services_.now()));
    }
    count([](auto& s) { ++s.events_sent; });
    services_.emit(aggregator::kAggregatorEventSentEvent,
                   orders::in_field_order(aggregator::AggregatorEventSent{event.id, event.platform, event.event_type}));
    logger()->info("Event {} ({}) sent successfully to {}", event.id, event.event_type, event.platform);
    if (event.event_type == aggregator::kOrderAcceptedEvent) create_missing_kots(event);
    return {};
  }
  const AggregatorError& error = sent.error();
  if (error.kind == Kind::CircuitOpen) {
    logger()->debug("Circuit open for platform {}, skipping event {}", event.platform, event.id);
    return {};
  }
  std::string why = models::error_text(error);
  if (!error.retryable()) return expire(event, why);
  {
    auto conn = db_->lock();
    if (!conn) return err(internal(kPoisoned));
    TRY(aggregator::mark_aggregator_event_failed(**conn, event.id, why, services_.now()));
  }
  count([](auto& s) { ++s.events_failed; });
  std::uint64_t attempt = static_cast<std::uint64_t>(std::max(event.attempts, 0)) + 1;
  logger()->warn("Event {} ({}) failed (attempt {}): {}. Next retry in {}ms", event.id, event.event_type, attempt, why,
                 reported_retry_delay_ms(config_, attempt));
  return {};
}

Result<void, AggregatorError> EventProcessor::expire(const AggregatorEvent& event, const std::string& why) {
  {
    auto conn = db_->lock();
    if (!conn) return err(internal(kPoisoned));
    TRY(aggregator::mark_aggregator_event_expired(**conn, event.id, why, services_.now()));
  }
  count([](auto& s) { ++s.events_expired; });
  services_.emit(aggregator::kAggregatorEventFailedEvent,
                 orders::in_field_order(aggregator::AggregatorEventFailed{event.id, event.platform, event.event_type,
                                                                          why, event.attempts}));
  logger()->warn("Event {} ({}) expired after {} attempts: {}", event.id, event.event_type, event.attempts, why);
  return {};
}

// The platform now expects the food: what of the order has not reached the
// kitchen goes there on KOTs, as the till would send it. A line whose menu
// item is gone cannot be placed on a station and stays behind; the staff
// hear of it rather than the platform's rider waiting for a dish nobody cooks.
void EventProcessor::create_missing_kots(const AggregatorEvent& event) {
  auto payload = aggregator::read_event_payload<aggregator::OrderAcceptedPayload>(event.payload);
  if (!payload) return;
  const std::string& order_id = payload->pos_order_id;
  commands::DeferredOutbox announced;
  std::optional<AggregatorError> failure;
  {
    auto conn = db_->lock();
    if (!conn) {
      failure = internal(kPoisoned);
    } else if (auto status = (*conn)->query_one<std::string>("SELECT status FROM orders WHERE id = ?1", order_id);
               !status) {
      failure = internal("Order not found: " + status.error().text());
    } else if (*status != "active") {
      logger()->debug("Skipping KOT auto-creation for order {} with status {}", order_id, *status);
    } else if (auto waiting = lines_in_no_kot(**conn, order_id).value_or(0); waiting == 0) {
      logger()->debug("No items need KOT for order {}, skipping auto-creation", order_id);
    } else {
      logger()->info("Auto-creating KOT for aggregator order {} ({} items)", order_id, waiting);
      commands::Services held = services_;
      held.outbox = &announced;
      auto created = kots::create_kot(**conn, held, system_actor(), commands::CreateKotInput{order_id, std::nullopt});
      auto left = lines_in_no_kot(**conn, order_id);
      if (!created) {
        failure = internal("Failed to create KOT: " + created.error());
      } else if (!left) {
        failure = internal("Failed to count items without a KOT: " + left.error().text());
      } else if (*left > 0) {
        failure = internal(std::to_string(*left) + " item(s) could not be sent to the kitchen");
      }
    }
  }
  announced.deliver_to(*services_.outbox);
  if (!failure) return;
  std::string why = models::error_text(*failure);
  logger()->error("Failed to auto-create KOT for order {}: {}", order_id, why);
  services_.emit(aggregator::kAggregatorKotCreationFailedEvent,
                 orders::in_field_order(aggregator::AggregatorKotCreationFailed{order_id, why}));
}

}  // namespace tavolyn::platform_orders
