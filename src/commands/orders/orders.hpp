#pragma once
// Orders: opening them with a daily number and a snapshot of the billing
// settings, adding priced lines, editing the header and moving it through
// its statuses, the read-only questions of the billing screen, and the
// follow-up of takeaway and delivery orders until they are picked up.
//
// Every operation runs on the caller's locked connection as the signed-in
// Actor (commands/kit/run.hpp); what it announces to this terminal's screens
// is handed to `services` and delivered after the lock is released. Texts of
// refusals are the screens' own and reach the user unchanged. Log lines go to
// `tavolyn_lib::commands::billing`. Time stamps are local RFC 3339 with the
// offset (common/time.hpp, format_local_rfc3339).
//
// Changes go to the other terminals as sync messages (order created, order
// updated, line added, KOT status changed) through `services.sync()`, held
// with the events until the lock is released; a terminal that runs no sync
// manager sends nothing. Table locks between terminals are not taken here:
// the sync manager keeps none yet.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/orders/orders_args.hpp"
#include "commands/printing/kot_jobs.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/orders/order.hpp"
#include "models/menu/projections.hpp"
#include "models/orders/order_item.hpp"

namespace tavolyn::orders {

using commands::Actor;
using commands::AddOrderItemInput;
using commands::Services;
using models::CreateOrderInput;
using models::Order;
using models::OrderItem;
using models::OrderItemView;
using models::UpdateOrderInput;

// A GST identification number: 15 bytes, two digits, five upper-case
// letters, four digits, an upper-case letter, a digit 1-9 or a letter, "Z",
// and a digit or letter.
bool is_valid_gstin(std::string_view text);

inline constexpr const char* kInvalidGstinText =
    "Invalid GSTIN format. Expected: 15-character alphanumeric (e.g., 22AAAAA0000A1Z5)";

// A GST number as an order stores it: without the white space around it,
// nothing when that leaves nothing, kInvalidGstinText when it is not valid.
Result<std::optional<std::string>> stored_gstin(std::string_view text);

// A list of allowed values as messages write it: ["a", "b"], [] when empty.
std::string quoted_list(const std::vector<std::string_view>& values);

// ---- Creation ----

// Opens an empty "active" order of this terminal with the next number of the
// business day, the billing snapshot, the user's open shift (when shifts are
// on) and, for a dine-in order with a table, the table's covers; redeems the
// requested loyalty points in the same transaction. The number is drawn in
// that transaction too (one commit for the whole order), so a later failure
// gives it back and leaves no gap in the day's numbers. Refusals (nothing written): "Invalid order type: ...", the phone
// texts, kInvalidGstinText, "Invalid payment mode: ...", "Invalid source: ...",
// "Invalid loyalty points: ...", "Cannot redeem loyalty points without a
// customer", "Loyalty program is not enabled", a dine-in order at a number
// no table of the floor has (orders::refuse_table_off_floor), and one at a table
// where an order stands (orders::refuse_second_order_at, whoever holds the
// table's lock: a till that opened an order there goes on with it). A
// failing insert or redemption rolls everything back with the database's or
// the redemption's text.
Result<Order> create_order(db::Connection& conn, const Services& services, const Actor& actor,
                           const CreateOrderInput& input);
// The same checks and writes on the caller's connection, inside its
// transaction, which a refusal leaves for the caller to roll back; the new
// order's id. Announces nothing: the caller announces the order once its
// transaction is committed (announce_order_created).
Result<std::string> open_order(db::Connection& conn, const Services& services, const Actor& actor,
                               const CreateOrderInput& input);
void announce_order_created(const Services& services, const Order& order);

// The most loyalty points one order may redeem.
inline constexpr std::int32_t kMaxLoyaltyPoints = 1000000;

// Redeems `points` of the order's customer on an order already stored, as
// create_order redeems them on a new one: the order carries the points, her
// ledger the redemption, and the bill is made again with their value off
// it, all in one transaction, so that the payment that follows is of the
// reduced bill. Only an open order ("active" or "held") that carries a
// customer, no payment yet and no points, under a programme that is on.
// Refusals (nothing written): "Invalid loyalty points: must be between 1
// and ...", "Order not found: " + the database's text, "Points can be
// redeemed only on an open order", kPaymentLockedText, "Cannot redeem
// loyalty points without a customer", "Points are already redeemed on this
// order", "Loyalty program is not enabled", and the redemption's own
// ("Insufficient points. Available: ..."). Tells the other terminals of the
// order's change once committed.
Result<Order> redeem_order_points(db::Connection& conn, const Services& services, const Actor& actor,
                                  std::string_view order_id, std::int32_t points);

// ---- Lines ----

inline constexpr std::int32_t kMaxLineQuantity = 99;

// The checks that need no database and run before the session's:
// "Quantity must be a positive number", "Quantity cannot exceed 99",
// "Idempotency key is required to prevent duplicate order items".
Status check_order_item_input(const AddOrderItemInput& input);

// Why a line was not stored: the kind, which each door answers in its own
// words, the till's text, and the variant or add-on concerned.
struct LineRefusal {
  enum class Kind {
    item_not_found,      // "Menu item not found: ..."
    unavailable,         // "Cannot add \"<name>\": it is marked unavailable in the menu"
    order_not_found,     // the liquor rule could not read the order
    liquor_off_dine_in,  // "Alcoholic beverages can only be added to dine-in orders"
    no_drink_recipe,     // a bar liquor item without its drink recipe
    invalid_variant,     // not a variant of this item, or inactive
    invalid_addon,       // not an add-on of this item, or inactive
    addon_limit,         // "Maximum N addon(s) allowed for group '...'"
    repeated_key,        // another writer stored a line under the key first
    addon_not_stored,    // the add-on's row could not be written
    database,
  };
  Kind kind = Kind::database;
  std::string message;
  std::string subject;
  const std::string& text() const { return message; }
};
// A refusal read as the till's text, for commands that answer text.
inline const std::string& error_text(const LineRefusal& refusal) { return refusal.message; }

// A line as `store_priced_line` stored it.
struct StoredLine {
  std::string id;
  std::string item_name;
  double unit_price = 0;
};

// Pricing and storing one line, for every door that takes one (the till, a
// handheld, a delivery intake): an item the menu still sells (one switched
// off or deleted is refused by its name), the menu's price, the variant and
// add-ons of this item only (active ones, within their groups' limits), the
// liquor rule and its tax rate, the drink recipe a bar liquor needs, then
// the line, its add-ons and its food cost. On the caller's connection and inside its
// transaction, which a refusal leaves for the caller to roll back; the
// order's status, its offer and its totals are the caller's.
Result<StoredLine, LineRefusal> store_priced_line(db::Connection& conn, std::string_view order_id,
                                                  const AddOrderItemInput& input, const std::string& created_at);

// What a menu line costs and is taxed at, the one rule of every door that
// takes one (the till and a handheld through store_priced_line, a
// platform's webhook and its manual order directly, as the platform has
// already sold the dish): the menu item, active or not (the database's text
// when it has no row or a NULL name, price or tax rate; a NULL station
// reads as the kitchen); whether it is liquor (its category or any category
// above it alcoholic; false when that cannot be read, and a loop in the
// parents ends the walk); and its tax rate: under "india_gst" a liquor line
// takes the settings' liquor VAT rate (0 when unset or unreadable), any
// other line, and every line under another regime, the item's own rate.
struct MenuLine {
  models::MenuItemForLine item;
  bool is_liquor = false;
  double tax_rate = 0;
};
db::DbResult<MenuLine> menu_line(db::Connection& conn, std::string_view item_id);

// The pieces each door still decides on its own terms (an inactive variant
// refuses the till's line and only loses its modifier on a platform's):
//   the item's own active variant; the database's text for any other.
db::DbResult<models::VariantPrice> active_variant_of(db::Connection& conn, std::string_view variant_id,
                                                     std::string_view item_id);
//   the item's own active add-on; the database's text for any other.
db::DbResult<models::AddonPrice> active_addon_of(db::Connection& conn, std::string_view addon_id,
                                                 std::string_view item_id);

// Prices the line from the menu (variant and add-ons of this item only),
// applies the liquor rules, stores it with its add-ons and food cost,
// re-checks the order's offer and recalculates the order, in one
// transaction. A key already used returns its stored line unchanged and
// writes nothing, whatever order the line is on. A paid, completed or cancelled order takes no new line
// ("Cannot add items to a paid order. Start a new order instead."). Refusals
// roll everything back; see the command's texts in the definition.
Result<OrderItem> add_order_item(db::Connection& conn, const Services& services, const Actor& actor,
                                 std::string_view order_id, const AddOrderItemInput& input);
// The same on the caller's connection, inside its transaction, which a
// refusal leaves for the caller to roll back: the line's id, `repeated` when
// its key was already used (nothing written). Announces nothing: the caller
// announces each new line once its transaction is committed
// (announce_line_added). `keys`: whose line a used key may answer with,
// any order's (add_order_item's replay by key alone) or this order's only
// (a kitchen send, which answers with the lines and tickets of its own
// order): there a key of another order's line is refused, "Item key <key>
// belongs to order <its number>".
struct AddedLine {
  std::string id;
  bool repeated = false;
};
enum class KeyAnswers : std::uint8_t { any_order, this_order_only };
Result<AddedLine> add_line(db::Connection& conn, const Services& services, std::string_view order_id,
                           const AddOrderItemInput& input, KeyAnswers keys = KeyAnswers::any_order);
void announce_line_added(const Services& services, std::string_view order_id, const OrderItem& line);

// ---- Editing ----

// The order as stored after an edit, and the KOT reprints to send once the
// lock is released.
struct EditedOrder {
  Order order;
  std::vector<print_commands::KotReprintJob> reprints;
};

// Edits the header in one transaction: status (along the transition table),
// manual discount, its reason, notes and customer fields, then recalculates.
// Parking withdraws the KOTs the kitchen has not started; cancelling
// withdraws every unfinished KOT, books the wastage of started ones, appends
// the "order_cancel" audit entry, tells the order's delivery platform, gives
// back the offer's use and reverses loyalty points. After the commit, a
// customer change on an order that is not dine-in prepares "CUSTOMER
// UPDATED" reprints of its printed unfinished KOTs and announces
// "kot:customer_changed"; every withdrawn KOT is announced with
// "kot:status_changed".
Result<EditedOrder> update_order(db::Connection& conn, const Services& services, const Actor& actor,
                                 std::string_view order_id, const UpdateOrderInput& input);
void send_reprints(const printing::Printers& printers, EditedOrder& edited);

// ---- Queries ----

Result<Order> get_order(db::Connection& conn, const Services& services, const Actor& actor,
                        std::string_view order_id);
// The order's lines with their add-on ids, in stored order.
Result<std::vector<OrderItemView>> get_order_items(db::Connection& conn, const Services& services,
                                                   const Actor& actor, std::string_view order_id);
// The newest orders (100 unless `limit`, kept within 1 to 1000), optionally of
// one status; "Invalid status: ..." for a status outside the five listed.
Result<std::vector<Order>> list_orders(db::Connection& conn, const Services& services, const Actor& actor,
                                       const std::optional<std::string>& status, std::optional<std::int32_t> limit);
// How far the kitchen got with a line: the status of its furthest KOT, or
// nothing (also when the question cannot be asked).
Result<std::optional<std::string>> get_item_kot_status(db::Connection& conn, const Services& services,
                                                       const Actor& actor, std::string_view order_item_id);
// Orders "active", "held" or "paid", over all days and terminals.
Result<std::int32_t> get_open_order_count(db::Connection& conn, const Services& services, const Actor& actor);

// ---- Pickup ----

// Stamps `picked_up_at` once ("order:picked_up" the first time), completes
// the order's "ready" KOTs ("kot:status_changed" each) and completes a paid
// order with nothing left in the kitchen; a platform's order has its
// "order_picked" notice queued for its platform (once: not while one is
// pending or sent). Runs without a transaction: each
// statement stands on its own, and a second call finishes what a failed one
// left.
Result<Order> mark_order_picked_up(db::Connection& conn, const Services& services, const Actor& actor,
                                   std::string_view order_id);

// A ticket the kitchen handed over at its pass ("ready" to "completed"): a
// takeaway or delivery order with no ticket left at the pass or being made
// is collected there as mark_order_picked_up collects it at the till,
// `picked_up_at` stamped once at `at` and a platform's "order_picked" notice
// queued once, so that the till's pickup list drops it too. Nothing for any
// other order. Runs on the caller's connection inside its transaction; what
// it tells waits for the commit (PassPickup::announce). Errors: the
// database's text.
struct PassPickup {
  std::string order_id;
  std::string at;
  bool first = false;  // this hand-over stamped the order
  // "order:picked_up" the first time, then the order-updated message with
  // the order's `status` as it reads after the commit.
  void announce(const Services& services, std::optional<std::string> status) const;
};
Result<std::optional<PassPickup>> collect_at_pass(db::Connection& conn, const Services& services,
                                                  std::string_view order_id, const std::string& at);

// The follow-up lists, at most 50 orders each.
Result<std::vector<Order>> list_pending_cod_orders(db::Connection& conn, const Services& services, const Actor& actor);
Result<std::vector<Order>> list_aging_cod_orders(db::Connection& conn, const Services& services, const Actor& actor,
                                                 std::optional<std::int32_t> threshold_minutes);
Result<std::vector<Order>> list_needs_repayment_orders(db::Connection& conn, const Services& services,
                                                       const Actor& actor);
Result<std::vector<Order>> list_ready_for_pickup_orders(db::Connection& conn, const Services& services,
                                                        const Actor& actor);

}  // namespace tavolyn::orders
