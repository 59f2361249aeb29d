#pragma once
// An accepted platform order goes to the kitchen at once, whatever its
// platform answers: the acceptance (automatic at the intake, or at the
// counter) makes the order's KOTs in its own transaction, and the
// "order_accepted" notice travels on its own, with its retries. The event
// processor runs the same hand-off once more after the platform took the
// acceptance, for what could not reach the kitchen the first time.
//
// The KOTs are the system's (no user stands behind them); their numbers come
// from the one KOT allocator. A failure never undoes the acceptance: it is
// logged ("Failed to auto-create KOT for order <id>: <why>") and announced
// ("aggregator-kot-creation-failed" {posOrderId, error}) through `services`,
// and the aggregator panel shows the order as not in the kitchen until its
// lines are sent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/aggregator/platform.hpp"

namespace tavolyn::platform_orders {

// On the caller's connection (and inside its transaction, when one is open:
// the KOTs commit or roll back with it): the POS order's pending lines on no
// KOT go to the kitchen when the order is "active" (or "paid": a prepaid one
// settled on acceptance, prepaid_settlement.hpp). Nothing happens for
// another status (debug "Skipping KOT auto-creation for order <id> with
// status <s>") or when every line is already on a KOT. The failure, already
// reported, or none:
//   Internal "Order not found: " + the database's text;
//   Internal "Failed to create KOT: " + the KOT creation's refusal;
//   Internal "<n> item(s) could not be sent to the kitchen" (a line whose
//     dish can reach no station stays behind).
std::optional<models::AggregatorError> send_accepted_order_to_kitchen(db::Connection& conn,
                                                                      const commands::Services& services,
                                                                      std::string_view pos_order_id);

// The counter's acceptance of a "received" platform order
// (aggregator::accept_received_order's refusals and notice), with the
// order's KOTs, in one immediate transaction; what the KOTs announce waits
// for its commit. A prepaid order is then settled as its platform's payment.
Status accept_aggregator_order(db::Connection& conn, const commands::Services& services,
                               const commands::Actor& actor, const std::string& aggregator_order_id,
                               std::optional<std::int32_t> prep_time_minutes);

// The orders panel's "Send to Kitchen" for a platform order whose KOTs
// could not be made: the same hand-off, its failure as the answer
// ("Aggregator order not found for POS order <id>" for an order of the
// till's own).
Status send_aggregator_order_to_kitchen(db::Connection& conn, const commands::Services& services,
                                        const commands::Actor& actor, const std::string& pos_order_id);

}  // namespace tavolyn::platform_orders
