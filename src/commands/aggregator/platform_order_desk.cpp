/*
 * Serves the counter's side of platform orders: it lists the day's orders and alerts, accepts a
 * received order and queues notices for the platform. The functions work on the caller's
 * connection and take the time from the services' clock. Notices are put in the event queue rather
 * than sent from here, so success means queued, not delivered. A notice that ends as "expired"
 * shows up in get_aggregator_order_alerts, and its event id is what retry_aggregator_event takes
 * to queue it anew.
 */
#include "commands/aggregator/platform_order_desk.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "commands/aggregator/aggregator_store.hpp"
#include "commands/aggregator/event_payloads.hpp"
#include "commands/aggregator/events.hpp"
#include "commands/aggregator/status_hooks.hpp"
#include "common/log.hpp"
#include "common/time.hpp"
#include "common/utf8.hpp"
#include "db/business_date.hpp"

namespace tavolyn::aggregator {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::aggregator";
// An acceptance from the counter is worth more tries than an automatic one.
constexpr std::int32_t kAcceptAttempts = 5;
constexpr std::int32_t kDefaultListLimit = 50;

// Case is folded so that "Zomato" and "zomato" filter alike; an absent filter stays absent rather
// than becoming an empty text.
std::optional<std::string> lowered(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return unicode_lower(*text);
}

// Enqueueing fails with an AggregatorError while the commands here fail with plain text; this
// bridges the two and passes the event id through.
Result<std::int64_t> queued_or_text(Result<std::int64_t, models::AggregatorError> queued) {
  if (!queued) return err(models::error_text(queued.error()));
  return *queued;
}

// The platform order behind the POS order, for the two unconditional notices.
Result<AggregatorOrderRef> platform_order_of(db::Connection& conn, const std::string& pos_order_id) {
  auto found = read_aggregator_order_for_pos_order(conn, pos_order_id);
  if (!found) return err("Aggregator order not found for POS order " + pos_order_id + ": " + found.error().text());
  return std::move(found).value();
}

}  // namespace

Result<std::vector<models::AggregatorOrder>> get_aggregator_orders(db::Connection& conn,
                                                                   const commands::Services& services,
                                                                   const commands::Actor&,
                                                                   const std::optional<std::string>& platform,
                                                                   const std::optional<std::string>& status,
                                                                   std::optional<std::int32_t> limit) {
  // The day is the current business date worked out from the service clock, so orders of earlier
  // business days are not listed whatever the filters say.
  auto rows = list_day_orders(conn, db::current_business_date(conn, services.now()), lowered(platform),
                              lowered(status), limit.value_or(kDefaultListLimit));
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

// Checks the order, marks it accepted, then queues the notice. Both writes use the caller's
// connection and nothing here commits or rolls back, so a caller that needs them to stand or fall
// together must hold the transaction. The returned reference names the order on both sides,
// platform and POS.
Result<AggregatorOrderRef> accept_received_order(db::Connection& conn, const commands::Services& services,
                                                 const std::string& aggregator_order_id,
                                                 std::optional<std::int32_t> prep_time_minutes) {
  if (prep_time_minutes && *prep_time_minutes < 0) return err("Preparation time cannot be negative");
  auto order = read_acceptance_target(conn, aggregator_order_id);
  if (!order) return err("Aggregator order not found: " + order.error().text());
  // An order in any other status, such as a cancelled one, is refused here before anything is
  // written or queued.
  if (order->status != "received") {
    return err("Order cannot be accepted - current status is '" + order->status + "'");
  }
  if (auto accepted = mark_aggregator_order_accepted(conn, aggregator_order_id, platform_order_stamp(services.now()));
      !accepted) {
    return err(accepted.error().text());
  }
  std::optional<std::uint32_t> minutes;
  // The negative check at the top is what makes this cast sound: without it -1 would become
  // 4294967295 minutes. An absent time stays absent.
  if (prep_time_minutes) minutes = static_cast<std::uint32_t>(*prep_time_minutes);
  if (auto queued = enqueue_order_accepted(conn, order->platform, order->platform_order_id, order->order_id, minutes,
                                           kAcceptAttempts, services.now());
      !queued) {
    return err(models::error_text(queued.error()));
  }
  return AggregatorOrderRef{order->platform, order->platform_order_id, order->order_id};
}

// The time is written as "Some(15)" when given and "None" when not.
void log_acceptance(const std::string& aggregator_order_id, const std::string& platform,
                    std::optional<std::int32_t> prep_time_minutes) {
  log::get(kLogTarget)
      ->info("Accepted aggregator order {} (platform: {}, prep_time: {})", aggregator_order_id, platform,
             prep_time_minutes ? "Some(" + std::to_string(*prep_time_minutes) + ")" : std::string("None"));
}

Result<std::vector<models::AggregatorOrderAlert>> get_aggregator_order_alerts(db::Connection& conn,
                                                                              const commands::Services& services,
                                                                              const commands::Actor&) {
  const std::string day = db::current_business_date(conn, services.now());
  // A business day's notices are all younger than two days; older rows of
  // the queue (a week is kept) belong to other days' orders.
  auto notices = list_day_order_notices(conn, day, services.now() - std::chrono::hours(48));
  if (!notices) return err(notices.error().text());
  // The latest notice of each type stands for the platform order: one sent
  // (or sent again by the cashier) clears the failures before it.
  std::map<std::pair<std::string, std::string>, models::AggregatorOrderAlert> latest;
  // The last notice listed for a key wins, so this relies on the list running from oldest to
  // newest. If event 10 expired and event 12 of the same order and type was sent, 12 replaces 10
  // and no alert is left.
  for (auto& notice : *notices) {
    // The key copies its texts before the notice is moved from on the next line; the two steps
    // cannot be swapped.
    auto key = std::make_pair(notice.aggregator_order_id, notice.event_type.value_or(""));
    latest.insert_or_assign(std::move(key), std::move(notice));
  }
  std::vector<models::AggregatorOrderAlert> out;
  for (auto& [key, notice] : latest) {
    bool given_up = notice.event_status == "expired";
    // A pending notice without an error message is merely waiting for its turn and raises no
    // alert.
    bool failing = notice.event_status == "pending" && notice.error_message.has_value();
    if (given_up || failing) out.push_back(std::move(notice));
  }
  // The map yields notices by order id and type, so they are sorted into event order here. The
  // kitchen alerts are appended after the sort and therefore stay behind the notices.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.event_id < b.event_id; });
  auto kitchen = list_day_orders_not_in_kitchen(conn, day);
  if (!kitchen) return err(kitchen.error().text());
  for (auto& order : *kitchen) out.push_back(std::move(order));
  return out;
}

// Sending again means queueing a new event with the old one's platform, type, payload and number
// of tries. The given-up row is not changed here; in the alerts the newer event takes its place.
Result<std::int64_t> retry_aggregator_event(db::Connection& conn, const commands::Services& services,
                                            const commands::Actor&, std::int64_t event_id) {
  auto event = read_aggregator_event(conn, event_id);
  if (!event) return err("Aggregator event not found: " + event.error().text());
  // A pending notice may still go out by itself, and queueing a copy could tell the platform
  // twice.
  if (event->status != "expired") {
    return err("Only a notice that was given up can be sent again (status '" + event->status + "')");
  }
  // This comes before the exception for rejections below, so a rejection given up for this reason
  // is not sent again either.
  if (event->error_message == kNotSentOrderCancelled) {
    return err("The platform cancelled this order: its notice is not sent again");
  }
  // Given up for its tries before the order was cancelled (by the platform
  // or at the till), a notice would now tell the platform of an order that
  // no longer runs; only the restaurant's rejection still has its use.
  if (event->event_type != kOrderRejectedEvent) {
    auto order_status = notice_order_status(conn, event_id);
    if (!order_status) return err("Failed to read the notice's order: " + order_status.error().text());
    if (*order_status == "cancelled") return err("This order is cancelled: its notice is not sent again");
  }
  auto queued = queue_aggregator_event(conn, event->platform, event->event_type, event->payload,
                                       event->max_attempts, services.now());
  if (!queued) return err(models::error_text(queued.error()));
  log::get(kLogTarget)->info("Queued event {} again as event {} ({} to {})", event_id, *queued, event->event_type,
                             event->platform);
  return *queued;
}

// The caller knows only the POS order; the platform and its own order id are looked up first, and
// a POS order without a platform order ends in an error with nothing queued.
Result<std::int64_t> queue_order_ready_event(db::Connection& conn, const commands::Services& services,
                                             const commands::Actor&, const std::string& pos_order_id) {
  auto order = TRY(platform_order_of(conn, pos_order_id));
  return queued_or_text(enqueue_order_ready(conn, order.platform, order.platform_order_id, pos_order_id, services.now()));
}

Result<std::int64_t> queue_order_picked_event(db::Connection& conn, const commands::Services& services,
                                              const commands::Actor&, const std::string& pos_order_id) {
  auto order = TRY(platform_order_of(conn, pos_order_id));
  return queued_or_text(
      enqueue_order_picked(conn, order.platform, order.platform_order_id, pos_order_id, services.now()));
}

// No lookup is made, since the caller names the platform order itself; `pos_order_id` may be
// absent for an order that has none.
Result<std::int64_t> queue_order_rejected_event(db::Connection& conn, const commands::Services& services,
                                                const commands::Actor&, const std::string& platform,
                                                const std::string& platform_order_id, const std::string& reason,
                                                const std::optional<std::string>& pos_order_id) {
  return queued_or_text(enqueue_order_rejected(conn, platform, platform_order_id, pos_order_id, reason, services.now()));
}

// Needs only that the POS order exists. Unlike queue_order_picked_event, it does not fail for want
// of a platform order and returns no event id.
Status mark_aggregator_order_picked(db::Connection& conn, const commands::Services& services, const commands::Actor&,
                                    const std::string& pos_order_id) {
  if (!pos_order_exists(conn, pos_order_id)) return err("Order not found: " + pos_order_id);
  queue_order_picked_status_event(conn, pos_order_id, services.now());
  return {};
}

}  // namespace tavolyn::aggregator
