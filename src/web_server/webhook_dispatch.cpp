/*
 * Turns the body of a platform's webhook into a database change and an HTTP reply. A dispatcher
 * picks the payload type, the mapper and the texts for the event, then hands them to a shared
 * path: order events go through order_payload and order_event, the others through status_event and
 * apply_update. Both paths end in under_lock, which runs the work on the server's connection and
 * delivers the held announcements afterwards. Failures of that work travel as AggregatorError and
 * become a status in failure_status. Signatures are not looked at here, so a caller must
 * authenticate the body first.
 */
#include "web_server/webhook_dispatch.hpp"

#include <string>
#include <utility>

#include "commands/aggregator/order_mappers.hpp"
#include "commands/kit/outbox.hpp"
#include "commands/platform_orders/processor.hpp"
#include "common/log.hpp"
#include "json/json.hpp"

namespace tavolyn::web {
namespace {

using models::AggregatorError;
using Kind = AggregatorError::Kind;

// The same target as in webhook_routes.cpp, so the receipt, the checks and the outcome of a
// request appear under one name.
auto logger() { return log::get("tavolyn_lib::web_server::webhook_routes"); }

// The trailing space matters: the log formats join prefix and text with nothing between them.
constexpr const char* kZomato = "[Zomato Webhook] ";
constexpr const char* kUrbanPiper = "[UrbanPiper Webhook] ";

// The work of one webhook on the server's connection, under its lock; what
// the work announces is held until the lock is let go.
template <class T, class F>
Result<T, AggregatorError> under_lock(WebServerState& state, F&& work) {
  // Declared outside the lambda because it must outlive the lock: the work fills it while locked,
  // and deliver_to empties it out afterwards.
  commands::DeferredOutbox held;
  // A copy, so that swapping the outbox touches this call alone and state.services keeps the real
  // one for the delivery below.
  commands::Services services = state.services;
  services.outbox = &held;
  // The lambda is there for its scope: locked is destroyed when it returns, and that lets go of
  // the lock before deliver_to. Without it the announcements would go out under the lock, and a
  // receiver that needs the database would have to wait for this thread.
  Result<T, AggregatorError> done = [&]() -> Result<T, AggregatorError> {
    auto locked = state.db->lock();
    if (!locked) return err(AggregatorError::of(Kind::Internal, locked.error()));
    return work(**locked, services);
  }();
  // Runs after failed work too and passes on whatever was announced until then. When the lock
  // itself could not be taken, the work never ran and nothing is held.
  held.deliver_to(*state.services.outbox);
  return done;
}

// A fault on our side or in the platform's set-up: the platform sends it
// again. Anything else is final.
unsigned failure_status(const AggregatorError& error) {
  // A lock that cannot be taken arrives here as Internal and gives 500. A kind added later falls
  // to the default and gives 400, so one that is worth a second delivery needs its own case.
  switch (error.kind) {
    case Kind::Internal:
    case Kind::PlatformNotConfigured:
    case Kind::PlatformDisabled:
      return 500;
    default:
      return 400;
  }
}

Response refused(unsigned status, std::string message) { return webhook_reply(status, false, std::move(message)); }

// The texts of one kind of event, as the log and the reply word them.
struct EventTexts {
  const char* prefix;       // "[Zomato Webhook] "
  const char* payload;      // "cancellation": "Failed to parse cancellation payload", "Invalid cancellation payload"
  const char* failed_log;   // "cancellation": "Failed to process cancellation"
  const char* failed_reply; // the same in the reply ("status update" for Zomato's rider news)
  const char* done_log;     // "Cancellation processed successfully"
  const char* received;     // "Cancellation received"
};

// On failure the reply is left in refusal and the result is empty; on success refusal is not
// touched, so a caller may use it only after an empty result. With the payload text "rider" the
// reply reads "Invalid rider payload: " and the reader's error.
template <class Payload>
std::optional<Payload> read_payload(std::string_view body, const EventTexts& texts, Response& refusal) {
  auto read = json::from_json<Payload>(body);
  if (read) return std::move(read).value();
  logger()->error("{}Failed to parse {} payload: {}", texts.prefix, texts.payload, read.error());
  refusal = refused(400, std::string("Invalid ") + texts.payload + " payload: " + read.error());
  return std::nullopt;
}

// The cause is worded once, so log and reply agree on it even where the words before it differ:
// for Zomato's rider news the log says "Failed to process rider update" and the reply "Failed to
// process status update".
Response apply_update(WebServerState& state, const aggregator::AggregatorStatusUpdate& update,
                      const EventTexts& texts) {
  // Capturing update by reference is enough, since under_lock runs the work before it returns.
  auto done = under_lock<void>(state, [&](db::Connection& conn, const commands::Services& services) {
    return platform_orders::process_aggregator_status_update(conn, services, update);
  });
  if (!done) {
    const std::string why = models::error_text(done.error());
    logger()->error("{}Failed to process {}: {}", texts.prefix, texts.failed_log, why);
    return refused(failure_status(done.error()), std::string("Failed to process ") + texts.failed_reply + ": " + why);
  }
  logger()->info("{}{}", texts.prefix, texts.done_log);
  return webhook_reply(200, true, texts.received);
}

// Reads the payload, logs what it is about, maps it and applies it.
template <class Payload, class Describe, class Map>
Response status_event(WebServerState& state, std::string_view body, const EventTexts& texts, Describe&& describe,
                      Map&& map) {
  Response refusal;
  auto payload = read_payload<Payload>(body, texts, refusal);
  if (!payload) return refusal;
  // The description has to come before the mapping: map takes the payload by move, and its texts
  // cannot be relied on afterwards.
  logger()->info("{}{}", texts.prefix, describe(*payload));
  return apply_update(state, map(std::move(*payload)), texts);
}

Result<platform_orders::ProcessedAggregatorOrder, AggregatorError> book_order(
    WebServerState& state, const commands::IncomingAggregatorOrder& order) {
  // The result type appears only in the return type of under_lock, so it cannot be deduced and
  // must be named.
  return under_lock<platform_orders::ProcessedAggregatorOrder>(
      state, [&](db::Connection& conn, const commands::Services& services) {
        return platform_orders::process_aggregator_order(conn, services, order);
      });
}

// Tea and Naan give ["Tea", "Naan"]; an empty list gives [].
std::string quoted_names(const std::vector<platform_orders::UnmappedAggregatorItem>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += "\"" + items[i].name + "\"";
  }
  return out + "]";
}

Response order_event(WebServerState& state, const char* prefix, commands::IncomingAggregatorOrder order) {
  // "no display id" stands in for the log line only; the order is booked with its number still
  // absent.
  logger()->info("{}Processing order: {} ({})", prefix, log::clip(order.platform_order_id),
                 log::clip(order.platform_order_number.value_or("no display id")));
  auto booked = book_order(state, order);
  if (!booked) {
    const std::string why = models::error_text(booked.error());
    logger()->error("{}Failed to process order: {}", prefix, why);
    return refused(failure_status(booked.error()), "Failed to process order: " + why);
  }
  // A reference into booked, valid only as long as booked is, which here means to the end of the
  // function.
  const models::Order& stored = booked->order;
  logger()->info("{}Order processed successfully: {} -> {} (auto_accepted: {})", prefix, stored.order_number,
                 stored.id, booked->auto_accepted);
  // Unmapped items do not fail the order. It is already stored at this point, so the platform
  // still gets its 200, and the names of the items are left in the log as a warning.
  if (!booked->unmapped_items.empty()) {
    logger()->warn("{}Order {} has {} unmapped items: {}", prefix, stored.order_number, booked->unmapped_items.size(),
                   quoted_names(booked->unmapped_items));
  }
  return webhook_reply(200, true, "Order received successfully", stored.id, stored.order_number);
}

template <class Payload, class Map>
Response order_payload(WebServerState& state, std::string_view body, const char* prefix, Map&& map) {
  // On this path only prefix and payload are used, by read_payload. order_event words its own
  // results, which is why the last two texts can stay empty.
  const EventTexts texts{prefix, "order", "order", "order", "", ""};
  Response refusal;
  auto payload = read_payload<Payload>(body, texts, refusal);
  if (!payload) return refusal;
  return order_event(state, prefix, map(std::move(*payload)));
}

}  // namespace

Response dispatch_zomato_webhook(WebServerState& state, std::string_view body) {
  // Only the event type is kept from this first reading. The same body is read again below as the
  // event's own record, so it can pass here and still be refused with "Invalid order payload".
  auto envelope = json::from_json<models::ZomatoEventEnvelope>(body);
  if (!envelope) {
    logger()->error("{}Failed to parse event envelope: {}", kZomato, envelope.error());
    return refused(400, "Invalid payload: " + envelope.error());
  }
  const models::ZomatoEventType type = envelope->event_type;
  logger()->info("{}Event type: {}", kZomato, models::zomato_event_type_name(type));
  switch (type) {
    case models::ZomatoEventType::OrderRelay:
      return order_payload<models::ZomatoOrderPayload>(state, body, kZomato, [](models::ZomatoOrderPayload p) {
        return aggregator::map_zomato_order(std::move(p));
      });
    case models::ZomatoEventType::OrderCancelled: {
      // The texts are matched to the fields of EventTexts by position. They are all plain strings,
      // so two swapped ones would still compile and show up only in the log or the reply.
      const EventTexts texts{kZomato, "cancellation", "cancellation", "cancellation",
                             "Cancellation processed successfully", "Cancellation received"};
      return status_event<models::ZomatoCancellationPayload>(
          state, body, texts,
          [](const models::ZomatoCancellationPayload& p) {
            return "Processing cancellation: " + log::clip(p.order_id) + " (reason: " + log::clip(p.reason) + ")";
          },
          [](models::ZomatoCancellationPayload p) {
            return aggregator::zomato_cancellation_to_status_update(std::move(p));
          });
    }
    // Whatever is neither a relay nor a cancellation is treated as rider news, so a new event type
    // of another sort needs its own case above this one.
    default: {
      const EventTexts texts{kZomato, "rider", "rider update", "status update", "Rider update processed successfully",
                             "Status update received"};
      return status_event<models::ZomatoRiderPayload>(
          state, body, texts,
          [type](const models::ZomatoRiderPayload& p) {
            return "Processing rider update: " + log::clip(p.order_id) + " (type: " +
                   std::string(models::zomato_event_type_name(type)) + ")";
          },
          // The envelope's event decides, never the record's own member.
          [type](models::ZomatoRiderPayload p) { return aggregator::zomato_rider_to_status_update(std::move(p), type); });
    }
  }
}

// The caller has already settled the type, so the body is read once here, directly as the record
// of that event.
Response dispatch_urbanpiper_webhook(WebServerState& state, std::string_view body, UrbanPiperEventType type) {
  switch (type) {
    case UrbanPiperEventType::OrderPlaced:
      return order_payload<models::UrbanPiperOrderPayload>(state, body, kUrbanPiper,
                                                           [](models::UrbanPiperOrderPayload p) {
                                                             return aggregator::map_urbanpiper_order(std::move(p));
                                                           });
    case UrbanPiperEventType::OrderCancelled: {
      const EventTexts texts{kUrbanPiper, "cancellation", "cancellation", "cancellation",
                             "Cancellation processed successfully", "Cancellation received"};
      return status_event<models::UrbanPiperCancellationPayload>(
          state, body, texts,
          [](const models::UrbanPiperCancellationPayload& p) {
            return "Processing cancellation: " + log::clip(p.order_id) + " (reason: " + log::clip(p.reason) + ")";
          },
          [](models::UrbanPiperCancellationPayload p) {
            return aggregator::urbanpiper_cancellation_to_status_update(std::move(p));
          });
    }
    case UrbanPiperEventType::OrderStatusChange: {
      const EventTexts texts{kUrbanPiper, "status change", "status change", "status change",
                             "Status change processed successfully", "Status change received"};
      return status_event<models::UrbanPiperStatusChangePayload>(
          state, body, texts,
          [](const models::UrbanPiperStatusChangePayload& p) {
            return "Processing status change: " + log::clip(p.order_id) +
                   " (new status: " + log::clip(p.new_status) + ")";
          },
          [](models::UrbanPiperStatusChangePayload p) {
            return aggregator::urbanpiper_status_change_to_status_update(std::move(p));
          });
    }
    case UrbanPiperEventType::RiderStatusUpdate: {
      const EventTexts texts{kUrbanPiper, "rider", "rider update", "rider update",
                             "Rider update processed successfully", "Rider update received"};
      return status_event<models::UrbanPiperRiderPayload>(
          state, body, texts,
          [](const models::UrbanPiperRiderPayload& p) {
            return "Processing rider update: " + log::clip(p.order_id) + " (status: " + log::clip(p.rider_status) + ")";
          },
          [](models::UrbanPiperRiderPayload p) { return aggregator::urbanpiper_rider_to_status_update(std::move(p)); });
    }
  }
  // Each case above returns, so this is reached only by a type without a case. It gives the same
  // status and text as the route gives for a header it cannot match.
  return refused(400, "Missing or invalid event type header");
}

}  // namespace tavolyn::web
