#pragma once
// What a delivery platform tells this terminal, made into POS orders and
// changes of them: a new platform order booked as a priced, taxed delivery
// order beside its aggregator order, and a status or rider change applied to
// the stored ones. The webhook routes and the simulated receipt are the
// callers; both run these under the database lock.

#include <cstdint>
#include <string>
#include <vector>

#include "commands/aggregator/aggregator_args.hpp"
#include "commands/aggregator/events.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/aggregator/platform.hpp"
#include "models/orders/order.hpp"

namespace tavolyn::platform_orders {

// A line whose platform item has no mapping, as the platform sent it.
struct UnmappedAggregatorItem {
  std::string platform_item_id;
  std::string name;
  std::int32_t quantity = 0;

  bool operator==(const UnmappedAggregatorItem&) const = default;
};

struct ProcessedAggregatorOrder {
  models::Order order;  // as stored, read back
  std::string aggregator_order_id;
  std::vector<UnmappedAggregatorItem> unmapped_items;  // in line order
  bool auto_accepted = false;
};

// Books one platform order; nothing is stored when it fails. A platform order
// already stored is refused, so a redelivered webhook books nothing twice.
Result<ProcessedAggregatorOrder, models::AggregatorError> process_aggregator_order(
    db::Connection& conn, const commands::Services& services, const commands::IncomingAggregatorOrder& order);

// Applies one status or rider change to the stored platform order (and, for
// a cancellation, its POS order, in one transaction).
Result<void, models::AggregatorError> process_aggregator_status_update(
    db::Connection& conn, const commands::Services& services, const aggregator::AggregatorStatusUpdate& update);

}  // namespace tavolyn::platform_orders
