/*
 * Sets and reads the outlet status kept per platform, and gives a view of the outbound notice
 * queue and its processor. Setting a status writes to the configuration and to the queue in one
 * transaction, so the notice to the platform is recorded with the change and sent later by the
 * processor. The queue reads only pass a limit or filter to the store, and the processor reads go
 * through a holder in the services that may be absent or empty.
 */
#include "commands/aggregator/notices.hpp"

#include "commands/aggregator/aggregator_store.hpp"
#include "common/log.hpp"
#include "common/time.hpp"
#include "models/aggregator/platform.hpp"

namespace tavolyn::aggregator {

Status set_outlet_status(db::Connection& conn, const commands::Services& services, const commands::Actor&,
                         const std::string& platform, const std::string& status,
                         const std::optional<std::string>& reason) {
  // Storage works with the parsed platform's name, while the error text and the log below keep the
  // caller's spelling.
  const std::string key = models::platform_name(TRY(models::parse_platform(platform)));
  const models::OutletStatus parsed = TRY(models::parse_outlet_status(status));
  if (!config_exists(conn, key)) return err("Platform " + platform + " is not configured");

  ConfigChange change;
  change.outlet_status = models::outlet_status_name(parsed);
  // The stored status and its notice go together: a status the platform was
  // never told of would stand as if it had been.
  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  if (auto stored = update_config(conn, key, format_local_rfc3339(services.now()), change); !stored) {
    return err(stored.error().text());
  }
  if (auto queued = enqueue_outlet_status_changed(conn, key, parsed, reason, services.now()); !queued) {
    return err(models::error_text(queued.error()));
  }
  // Reached only when both the update and the enqueue succeeded; the log line comes after it so
  // that it never reports an uncommitted status.
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());
  log::get("tavolyn_lib::commands::aggregator")
      ->info("Set outlet status for {} to {}{}", platform, status, reason ? " (" + *reason + ")" : "");
  return {};
}

Status check_outlet_status_platform(const std::optional<std::string>& platform) {
  if (platform) TRY(models::parse_platform(*platform));
  return {};
}

Result<std::vector<models::AggregatorOutletStatus>> get_outlet_status(db::Connection& conn, const commands::Services&,
                                                                      const commands::Actor&,
                                                                      const std::optional<std::string>& platform) {
  std::optional<std::string> key;
  // A given platform must parse, so a misspelt one is an error and not an empty list; without one,
  // key stays empty and no platform filter is passed.
  if (platform) key = models::platform_name(TRY(models::parse_platform(*platform)));
  auto rows = list_outlet_statuses(conn, key);
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

Result<std::vector<models::AggregatorEvent>> get_pending_events(db::Connection& conn, const commands::Services&,
                                                                const commands::Actor&,
                                                                std::optional<std::int32_t> limit) {
  auto events = fetch_pending_aggregator_events(conn, limit.value_or(50));
  if (!events) return err(models::error_text(events.error()));
  return std::move(events).value();
}

Result<std::vector<models::AggregatorEvent>> get_undelivered_events(db::Connection& conn, const commands::Services&,
                                                                    const commands::Actor&,
                                                                    std::optional<std::int32_t> limit) {
  auto events = list_undelivered_events(conn, limit.value_or(50));
  if (!events) return err(events.error().text());
  return std::move(events).value();
}

Result<std::int64_t> get_pending_event_count(db::Connection& conn, const commands::Services&, const commands::Actor&,
                                             const std::optional<std::string>& platform) {
  // Unlike get_outlet_status, this passes the platform on unparsed, so an unknown name is not
  // rejected here.
  auto count = count_aggregator_events(conn, platform);
  if (!count) return err(models::error_text(count.error()));
  return *count;
}

commands::EventProcessorStats processor_stats(const commands::Services& services) {
  // Two things can be missing: the holder itself, or the processor inside it. The result is kept
  // in a local so that the check and the call use the same processor.
  auto processor = services.event_processor != nullptr ? services.event_processor->get() : nullptr;
  return processor ? processor->stats() : commands::EventProcessorStats{};
}

bool processor_running(const commands::Services& services) {
  auto processor = services.event_processor != nullptr ? services.event_processor->get() : nullptr;
  // Tests for a processor first, so a terminal without one answers false.
  return processor && processor->running();
}

}  // namespace tavolyn::aggregator
