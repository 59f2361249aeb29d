#pragma once
// Platform orders that reached the restaurant by hand (read off a platform's
// own tablet) rather than by webhook: a till order linked to its platform
// order afterwards, or the whole order recorded in one step. Both store the
// platform order already "accepted" and queue nothing: the platform heard
// of the acceptance on its own tablet.
//
// Platform names are checked as a person types them: their full lower case
// must be "zomato", "swiggy" or "urbanpiper" ("Invalid platform: <as sent>.
// Must be one of: [\"zomato\", \"swiggy\", \"urbanpiper\"]"), and that lower
// case is stored, in the order's source too.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/aggregator/aggregator_args.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/orders/order.hpp"

namespace tavolyn::platform_orders {

// Links a stored POS order, after the permission check. Refusals in this
// order, each changing nothing: the platform's, "Platform order ID is
// required" (blank after trimming), "Order not found: <orderId>". An order
// that already has a platform order is left as it is (null, no change).
// Otherwise, in one immediate transaction: the platform order (trimmed id,
// the rest as sent, the order's business day), the order's source, its
// notes extended by "Address: ..." and "Instructions: ..." (trimmed, joined
// by " | "), and its totals recomputed for the new source. A failure there
// rolls all of it back with its own text ("Failed to get order
// business_date: ..." for an order without a day, the recalculation's).
Status link_aggregator_order(db::Connection& conn, const commands::Services& services, const commands::Actor& actor,
                             const commands::LinkAggregatorOrderInput& input);

// A manual order's input with its texts checked and normalised.
struct ManualOrderPlan {
  std::string platform;           // lower case
  std::string platform_order_id;  // trimmed
  std::string payment_mode;       // "prepaid" / "cod"
  std::string order_type;         // "delivery" / "takeaway"
  std::optional<std::string> notes;  // composed, at most 500 bytes
  commands::CreateManualAggregatorOrderInput input;
};

// The checks that need no database, in this order: the platform's, "Invalid
// payment mode: <as sent>. Must be one of: [\"prepaid\", \"cod\"]",
// "Invalid order type: <as sent>. Must be 'delivery' or 'takeaway'", "At
// least one item is required", "Item <n> has invalid quantity: must be > 0"
// (the first, counted from 1), "Platform order ID is required", "Customer
// phone is too long (max 20 characters)" (over 20 bytes once trimmed).
Result<ManualOrderPlan> plan_manual_order(commands::CreateManualAggregatorOrderInput input);

// The order's notes: "Address: ", "Instructions: " and the notes themselves,
// each trimmed and only when not blank, joined by " | "; none when all are
// blank. A text over 500 bytes keeps its longest beginning of whole
// characters within 497 bytes, followed by "...".
std::optional<std::string> manual_order_notes(const commands::CreateManualAggregatorOrderInput& input);

// Who must hold the permission, checked inside the order's transaction.
struct PermissionCheck {
  std::string_view token;
  commands::RowCode code;
};

// Records a planned order in one immediate transaction and gives it back as
// stored. The duplicate test ("An order with platform order ID '<id>'
// already exists for <platform>") comes before the permission, so that a
// retried order is named as a duplicate to anyone; the permission is checked
// after the order number is drawn, and any refusal from there rolls the
// number back with everything else. Then the order (this terminal's id, the
// business day, created by the session's user), each line priced from the
// menu: an override in place of the menu price and variant modifier, the
// add-ons on top ("Menu item not found '<id>': ...", "Variant not found
// '<id>': ...", "Item <n> has invalid price override: must be >= 0",
// "Addon '<id>' not found for item '<item>': ..."), each line taxed by the
// till's rule (orders::menu_line: liquor at the liquor VAT rate under GST
// only); each line's key is "agg-" + the
// platform + "-" + the platform order id + "-" + item id + "-" + its
// position from 0, so two platforms' orders of one id never collide. Then
// the totals and the platform order with its discount.
Result<models::Order> record_manual_aggregator_order(db::Connection& conn, const commands::Services& services,
                                                     const PermissionCheck& permission, const ManualOrderPlan& plan);

}  // namespace tavolyn::platform_orders
