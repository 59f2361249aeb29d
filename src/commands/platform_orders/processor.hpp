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
//
// In one immediate transaction: the order (this terminal's id, the day's next
// number, source = the platform text, type "delivery"), one line per incoming
// line (a mapped dish priced and taxed by the till's rule, orders::menu_line,
// an unmapped one as "UNMAPPED: " + its name on the placeholder item at the
// platform's price), the totals as
// the till computes them (no service or packaging charge for a platform's
// order; GST left out while `skip_tax_for_aggregators` is on), the
// `aggregator_orders` row and, when the platform's `auto_accept` is exactly
// 1, its acceptance queued (3 attempts), the row "accepted" and the order's
// KOTs (kitchen_handoff.hpp: a KOT that cannot be made is reported and
// leaves the order booked). Then the
// stored order is read back and "aggregator-order-received" is handed to
// `services` (delivered after the caller's lock).
//
// Errors, in the order they are checked:
//   InvalidRequest "platform_order_id is required", "platform is required",
//     "Order must have at least one item", "Invalid payment mode: <m>. Must
//     be 'prepaid' or 'cod'" (exact case), then per line (n from 1) "Item
//     <n> has invalid quantity: must be > 0", "Item <n> has invalid price: "
//     + why the platform's unit price is no amount (not finite, beyond
//     10,000,000 either way, not whole paise: records/money.hpp) or "must be
//     >= 0", and "Invalid platform commission: " + why it is not finite or
//     beyond those bounds, all before the database is read;
//   PlatformNotConfigured <platform> (no configuration row, or unreadable);
//   PlatformDisabled <platform> (`enabled` other than 1);
//   InvalidRequest "Order <id> already exists for platform <platform>";
//   InvalidRequest "Item <n> has invalid amounts: " / "Invalid order totals: "
//     + why a line's price or total, or the order's subtotal, taxes or grand
//     total as computed here, is not finite or beyond 10,000,000 either way
//     (a mapped dish's price times a huge quantity); nothing of it is kept;
//   Internal "Menu item not found: " + the database's text (a mapped dish
//     without its row, name, price or tax rate), the order number's,
//     the totals' ("Unknown tax regime: ...") or the database's text;
//   Internal "Order not found: ..." when the read-back fails (the order stays).
Result<ProcessedAggregatorOrder, models::AggregatorError> process_aggregator_order(
    db::Connection& conn, const commands::Services& services, const commands::IncomingAggregatorOrder& order);

// Applies one status or rider change to the stored platform order, in one
// transaction with the read of where it stands. Statuses only move forward:
// a delivered, cancelled or rejected order takes no later news, one whose
// rejection is pending only the platform's cancellation, a picked one
// no rider assignment or arrival, an arrived rider no second arrival; such
// news changes nothing (logged at info) and still succeeds, as does an
// unknown type (warned). A cancellation gives up every notice of the order
// still waiting in the queue (aggregator_store.hpp,
// drop_notices_of_cancelled_order), and also cancels the POS order (unless
// it is cancelled already), withdraws its unfinished KOTs with their status
// rows, and audits it ("order_cancel" by "system", the platform named);
// after the commit the other terminals and the kitchen's screens hear of the
// order's and each KOT's new status. "aggregator-status-update" follows for
// every stored order. Errors: OrderNotFound "<platform>:<id>" when never
// stored; Internal with the database's (or the audit's) text, nothing kept.
Result<void, models::AggregatorError> process_aggregator_status_update(
    db::Connection& conn, const commands::Services& services, const aggregator::AggregatorStatusUpdate& update);

}  // namespace tavolyn::platform_orders
