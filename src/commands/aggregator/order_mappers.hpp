#pragma once
// From a platform's webhook records to the platform-neutral records of the
// intake: a new order to an IncomingAggregatorOrder, a cancellation, status
// change or rider update to an AggregatorStatusUpdate.
//
// Pure conversions: no database, no clock, no network, nothing kept. They
// cannot fail; an unknown value falls back to its stated default and every
// check of the result (an empty order id, no lines) is the intake's. Texts
// are copied exactly, amounts unrounded. The one side effect is a warning
// for a payment mode outside the platform's table ("[Zomato Mapper] Unknown
// payment mode 'x', defaulting to 'cod'", targets
// tavolyn_lib::aggregator::zomato::order_mapper and
// tavolyn_lib::aggregator::urbanpiper::order_mapper).
//
// They live beside the family's records rather than with the intake, which
// sits in a tier above the orders it writes: the intake, the webhook routes
// and the simulated receipt all reach them from here.
//
// Platform data (the order's `platformData`, stored with the platform order):
// a compact JSON object of fixed members in ascending byte order of their
// keys, an absent value as null, a whole amount with one decimal (250.0).
//   Zomato: delivery_charge, discount, order_type, packaging_charge,
//           restaurant_id, subtotal, taxes, timestamp.
//   UrbanPiper: biz_id, channel, channel_order_id, delivery_charges, discount,
//           order_state, order_subtotal, order_type, packaging_charges,
//           store_ref_id, total_taxes.

#include "commands/aggregator/aggregator_args.hpp"
#include "commands/aggregator/events.hpp"
#include "models/aggregator/urbanpiper.hpp"
#include "models/aggregator/zomato.hpp"

namespace tavolyn::aggregator {

using commands::IncomingAggregatorOrder;
using commands::IncomingOrderItem;

IncomingAggregatorOrder map_zomato_order(models::ZomatoOrderPayload payload);
IncomingOrderItem map_zomato_order_item(const models::ZomatoOrderItem& item);
// "order_cancelled", the reason as `cancelReason` and its code as `data`.
AggregatorStatusUpdate zomato_cancellation_to_status_update(models::ZomatoCancellationPayload payload);
// The update type follows `event_type` (the envelope's, not the record's):
// the four rider and delivery events by their wire text, "unknown" otherwise.
AggregatorStatusUpdate zomato_rider_to_status_update(models::ZomatoRiderPayload payload,
                                                     models::ZomatoEventType event_type);

IncomingAggregatorOrder map_urbanpiper_order(models::UrbanPiperOrderPayload payload);
IncomingOrderItem map_urbanpiper_order_item(const models::UrbanPiperOrderItem& item);
AggregatorStatusUpdate urbanpiper_cancellation_to_status_update(models::UrbanPiperCancellationPayload payload);
// "order_ready", "order_accepted", "order_dispatched", "order_delivered",
// "order_cancelled" by the lower-cased new status, else "status_changed";
// `data` keeps the status as sent.
AggregatorStatusUpdate urbanpiper_status_change_to_status_update(models::UrbanPiperStatusChangePayload payload);
// "rider_assigned", "rider_arrived", "order_picked", "order_delivered" by the
// lower-cased rider status, else "rider_update".
AggregatorStatusUpdate urbanpiper_rider_to_status_update(models::UrbanPiperRiderPayload payload);

}  // namespace tavolyn::aggregator
