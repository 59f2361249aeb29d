#pragma once
// A prepaid platform order was paid by its guest on the platform, which pays
// the restaurant later: no cashier takes money for it. Once the restaurant
// has taken the order (accepted at the counter or automatically, or recorded
// off a platform's tablet), its balance is settled as the platform's own
// payment method, "aggregator", which the Z report shows on its "Aggregator"
// line. A cash-on-delivery order is left to the cashier.
//
// The amount is the order's grand total as booked here, less what was
// already paid. Platform orders carry no packaging, delivery or service
// charge of this system's (their totals leave them out), so what a platform
// charged its guest beyond the dishes stays on the platform's side and shows
// in its payout, not on this bill.

#include <optional>
#include <string>
#include <string_view>

#include "commands/kit/services.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::platform_orders {

// On the caller's connection, outside any transaction (the payment is one of
// its own): the POS order's balance paid as "aggregator" when the order is a
// platform's ("source" other than "pos"), prepaid, and still open ("active"
// or "partially_paid"). Once per order: a second call finds nothing to pay.
// A refusal (the payments' text) is logged and given back; the order then
// waits for the cashier, whose dialog offers only "Aggregator" for it.
std::optional<std::string> settle_prepaid_platform_order(db::Connection& conn, const commands::Services& services,
                                                         std::string_view pos_order_id);

}  // namespace tavolyn::platform_orders
