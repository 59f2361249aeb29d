#pragma once
// The order tables' one home: the column list through which every order query
// selects an `Order`, the line lists, the single-order and single-line
// lookups, and every statement that changes `orders`, `order_items`,
// `order_item_addons` or `order_tax_breakdown`. Other families change an
// order only through the named writes below, so that the order's rules (the
// payment lock, who may move its status, what a line change leaves to
// recompute) are written in one place.
//
// Every function runs on the caller's connection, inside whatever lock and
// transaction the caller holds, and sees that transaction's changes. A row
// that cannot be read fails as a whole; no partial record is returned.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"
#include "models/kots/kot.hpp"
#include "models/kots/projections.hpp"
#include "models/orders/order.hpp"
#include "models/orders/order_item.hpp"
#include "models/orders/order_logs.hpp"
#include "models/record_binding.hpp"
#include "models/row.hpp"
#include "records/orders/merged_away.hpp"
#include "tax/tax.hpp"

namespace tavolyn::orders {

using models::Order;
using models::OrderItem;
using models::OrderItemView;

// The order column list, for "SELECT " + kOrderColumns + " FROM orders ...".
// NULL discounts, loyalty figures, VAT and subtotals read as 0; `source` reads
// as "pos" and `version` as 1 whenever they cannot be read; `synced` is true
// only for 1, the refund flags and `payment_locked` for anything but 0 (false
// for NULL or another kind). `covers` is not read: the record leaves it absent
// on this path. The aggregator fields are filled by the lists that need them.
extern const std::string kOrderColumns;

// The order-item column list of `get_order_items`: `is_comp` true only for 1,
// NULL `refunded_qty` as 0; a NULL discount, status or time fails the row.
extern const std::string kOrderItemViewColumns;

// One order by id. "Order not found: " + the database's text ("Query returned
// no rows" for an id that matches no order); a statement that cannot be
// prepared gives the database's text alone.
Result<Order> fetch_order(db::Connection& conn, std::string_view order_id);

// One line by id with the columns of OrderItem (NULL discounts, flags and
// refunded quantity as 0). "Order item not found: " + the database's text.
Result<OrderItem> fetch_order_item(db::Connection& conn, std::string_view order_item_id);

// The orders of a query that selects kOrderColumns; the first row that cannot
// be read fails the list with the database's text.
template <class... Args>
db::DbResult<std::vector<Order>> query_orders(db::Connection& conn, std::string_view sql, const Args&... args);

// The delivery platform of an order and the platform's display number, from
// the first `aggregator_orders` row of the order; nothing when there is no
// such row or it cannot be read.
struct PlatformLink {
  std::string platform;
  std::optional<std::string> platform_order_number;
};

template <class = void>
constexpr auto json_record(std::type_identity<PlatformLink>) {
  return json::record<PlatformLink>("PlatformLink", models::column("platform", &PlatformLink::platform),
                                    models::column("platform_order_number", &PlatformLink::platform_order_number));
}
std::optional<PlatformLink> platform_link(db::Connection& conn, std::string_view order_id);

// Fills the two aggregator fields of each order not taken at a terminal.
void attach_platform_links(db::Connection& conn, std::vector<Order>& orders);

// The add-ons chosen on the given lines (one read for all of them). Lines
// without add-ons, and ids that name no line, have no entry.
db::DbResult<models::AddonsByLine> query_line_addons(db::Connection& conn,
                                                     const std::vector<std::string>& order_item_ids);

// Fills `addon_names` of each KOT line from the add-ons of its order line,
// in the order they were chosen; lines whose order line has none have them
// absent. One statement for all the lines.
db::DbResult<void> attach_addon_names(db::Connection& conn, const std::vector<models::KotItem*>& lines);

// The order's KOTs in status "ready". A statement that cannot be prepared or
// bound is an error; an unreadable row is left out and a failing step ends
// the list.
Result<std::vector<models::KotHeadline>> ready_kots_of_order(db::Connection& conn, std::string_view order_id);

// ---- Writes ----
//
// One statement each, on the caller's connection and inside the caller's
// transaction; none checks a session or a status, and none announces
// anything. Each gives the number of rows it changed, or the database's error
// unchanged, so that the caller words its own refusal. Stamps (`at`) are the
// caller's text, in the one form every merge weighs (RFC 3339 to the last digit); the
// writes that take no stamp and stamp `updated_at` with this terminal's clock
// say "stamped now", in the same form.

// What a status change does to the payment lock, which holds while an order
// is part paid, so that its lines and charges cannot move under a payment.
enum class PaymentLock { Keep, Release };

// Status "cancelled" with the reason; Release also lifts the payment lock.
db::DbResult<int> cancel_order(db::Connection& conn, std::string_view order_id, std::string_view reason,
                               std::string_view at, PaymentLock lock = PaymentLock::Keep);
// The same for an order left open too long: only while it is "active" or
// "held", so 0 when it has moved on.
db::DbResult<int> cancel_stale_order(db::Connection& conn, std::string_view order_id, std::string_view reason,
                                     std::string_view at);
// A paid order whose KOTs are all completed or cancelled and which has no
// line waiting for the kitchen becomes "completed"; 0 otherwise.
db::DbResult<int> complete_paid_order_if_done(db::Connection& conn, std::string_view order_id, std::string_view at);

// What a payment that covers the bill leaves the order as: "paid" while the
// kitchen still has work on it, else "completed". Either lifts the lock.
enum class Settled { Paid, Completed };
db::DbResult<int> mark_paid(db::Connection& conn, std::string_view order_id, Settled settled, std::string_view at);
// Status "partially_paid", payment lock taken.
db::DbResult<int> mark_partially_paid(db::Connection& conn, std::string_view order_id, std::string_view at);
// Status "active", payment lock lifted: no completed payment is left.
db::DbResult<int> reopen_order(db::Connection& conn, std::string_view order_id, std::string_view at);
// An order whose business day its terminal has closed (a closed Z of that
// day) moves to `open_date`, so that the closed Z keeps its figures and the
// sale counts on the day open now; 0 when the order's day is still open.
db::DbResult<int> move_off_closed_day(db::Connection& conn, std::string_view order_id, std::string_view open_date);

// The service or the packaging charge.
enum class Charge { Service, Packaging };
// An override of the charge and its reason (both absent: back to the default);
// `updated_at` is stamped now.
db::DbResult<int> set_charge_override(db::Connection& conn, std::string_view order_id, Charge charge,
                                      std::optional<double> amount, const std::optional<std::string>& reason);
// The charge has been refunded (once per order).
db::DbResult<int> mark_charge_refunded(db::Connection& conn, std::string_view order_id, Charge charge);
// Both charges count as not refunded again.
db::DbResult<int> clear_charge_refunds(db::Connection& conn, std::string_view order_id);
// What the order's voided credit notes refunded counts as sold again: each
// line that a voided note named counts as refunded what the notes still
// standing give back of it, and a charge only while a standing note refunds
// it. Only a sale that still stands (paid or completed) is touched; its other
// lines, and every other order, are left as they are. Idempotent, so a
// terminal that receives a void applies it as the voiding one did.
db::DbResult<int> restore_voided_refunds(db::Connection& conn, std::string_view order_id);

// The manual bill discount (type and reason as given); `updated_at` is stamped now.
db::DbResult<int> set_bill_discount(db::Connection& conn, std::string_view order_id, double amount,
                                    std::string_view type, std::string_view reason);
// A coupon's discount in place of the bill discount; `updated_at` is stamped now.
db::DbResult<int> apply_coupon(db::Connection& conn, std::string_view order_id, double amount, std::string_view reason,
                               std::string_view coupon_id, std::string_view coupon_code);
// No bill discount and no coupon; `updated_at` is stamped now.
db::DbResult<int> clear_bill_discount(db::Connection& conn, std::string_view order_id);
// The offer on the order and its discount, or none; `updated_at` is stamped now.
db::DbResult<int> set_offer(db::Connection& conn, std::string_view order_id, double discount,
                            std::string_view offer_id);
db::DbResult<int> clear_offer(db::Connection& conn, std::string_view order_id);

// The loyalty columns: points the order earned (stamped now), and
// the running totals taken back and given back, which only grow.
db::DbResult<int> set_loyalty_points_earned(db::Connection& conn, std::string_view order_id, std::int32_t points);
db::DbResult<int> add_loyalty_points_reversed(db::Connection& conn, std::string_view order_id, std::int64_t points);
db::DbResult<int> add_loyalty_amount_restored(db::Connection& conn, std::string_view order_id, double amount);

db::DbResult<int> set_token_number(db::Connection& conn, std::string_view order_id, std::int32_t number);
db::DbResult<int> set_covers(db::Connection& conn, std::string_view order_id, std::optional<std::int32_t> covers,
                             std::string_view at);
db::DbResult<int> set_table_number(db::Connection& conn, std::string_view order_id, std::string_view table_number,
                                   std::string_view at);
// Gives the customer the orders taken with their phone number that name no
// customer yet (cancelled ones stay as they are).
db::DbResult<int> attach_customer_by_phone(db::Connection& conn, std::string_view customer_id, std::string_view phone,
                                           std::string_view at);

// A new "active" order with this terminal's id (D11) and `at` as both its
// creation and update time. The billing snapshot is copied from the settings
// row in the same statement: a NULL setting becomes its default, except the
// service charge percent and the packaging charge, which are copied as they
// are; without a settings row every snapshot column stays NULL.
struct NewOrder {
  std::string id;
  std::string order_number;
  std::string order_type;
  std::optional<std::string> payment_mode;
  std::optional<std::string> table_number;
  std::optional<std::string> customer_id;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::optional<std::string> customer_gstin;
  std::optional<std::string> reservation_id;
  std::int32_t loyalty_points_redeemed = 0;
  std::optional<std::int32_t> covers;
  std::string source;
  std::optional<std::string> shift_id;
  std::optional<double> service_charge_override;
  std::optional<double> packaging_charge_override;
  std::string business_date;
  // The local calendar date at the moment the order is opened
  // (models::invoice_date_at): its tax invoice's date, numbered in the
  // terminal's series of that date (models/orders/invoice_serial.hpp).
  std::string invoice_date;
  std::string at;
};
db::DbResult<int> insert_order(db::Connection& conn, const NewOrder& order);

// What makes an order one opened at its table (`table_number`) before any
// ticket seated it there: a dine-in order that is active, held or part
// paid. A condition on `orders` written as the partial index of such orders
// (idx_orders_opened_at_table) is written, so that a lookup by table number
// reads only the open ones. The floor reads a free table holding such an
// order as taken by it, as the doors below refuse a second order there.
inline constexpr std::string_view kOpenedAtTableCondition =
    "order_type = 'dine_in' AND status IN ('active', 'held', 'partially_paid')";

// The order in which the open orders seated at one table take it: the first
// seated runs it. By the instant each was opened, its stamp read in its own
// zone, or on this terminal's clock where it names none (an older till's
// "YYYY-MM-DD HH:MM:SS"), never as text, whose forms sort apart from their
// instants; then by id. A stamp that names no time comes after every other.
// An ORDER BY list for the orders named `alias`: every read that decides
// which order a table runs (the floor, the doors that refuse a second order,
// a received table put back on its first order, a move's source) orders by
// it.
std::string seated_first_order_by(std::string_view alias);

// The order a dine-in table holds: the order the table runs (its
// `current_order_id`) while it is seated there (its table that table; a
// pointer alone, at an order seated elsewhere, holds none) and not
// completed or cancelled, a paid one
// whose kitchen is still at work among them, or else an open one (active,
// held or part paid) that names the table. Nothing when it holds none.
struct TableOrder {
  std::string id;
  std::string status;
};
template <class = void>
constexpr auto json_record(std::type_identity<TableOrder>) {
  return json::record<TableOrder>("TableOrder", models::column("id", &TableOrder::id),
                                  models::column("status", &TableOrder::status));
}
db::DbResult<std::optional<TableOrder>> order_at_table(db::Connection& conn, std::string_view table_number);
// A table holds one order, by the one rule the floor reads: the order it
// runs, or an order opened there that no ticket has seated yet
// (order_at_table). Every door that puts an order on a table (a new order
// from the till or a handheld, a transfer, a split, a merge) refuses a table
// where another order stands, in words that name that order, where it was
// opened and what to do; a split alone puts a second bill on a table it
// leaves. `except`: the order the caller seats itself (a merge's own bill).
enum class Seating : std::uint8_t { new_order, transfer, split, merge };

// The order standing at the table other than `except`, with what names it:
// its number and status, who opened it (a user's display name) and on what
// (a waiter's handheld: opened by a waiter, or sending tickets from a
// handheld; else the terminal it was opened on, by its name as this
// terminal knows it).
struct StandingOrder {
  std::string id;
  std::string order_number;
  std::string status;
  std::string terminal_id;
  std::optional<std::string> opened_by;
  std::optional<std::string> terminal_name;
  std::int64_t on_handheld = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<StandingOrder>) {
  using S = StandingOrder;
  return json::record<S>("StandingOrder", models::column("id", &S::id),
                         models::column("order_number", &S::order_number), models::column("status", &S::status),
                         models::column("terminal_id", &S::terminal_id), models::column("opened_by", &S::opened_by),
                         models::column("terminal_name", &S::terminal_name),
                         models::column("on_handheld", &S::on_handheld));
}
db::DbResult<std::optional<StandingOrder>> order_standing_at(db::Connection& conn, std::string_view table_number,
                                                             std::string_view except = {});

// The refusal of `seating` at table `table_number` where `standing` stands:
//   "Table T3 already has an open order, T1-002, opened on Waiter 1's
//   handheld: open that order from the floor to go on with it" (a held or part-paid order is
//   named so), or "Table T3 still has a paid order in the kitchen, T1-002:
//   a new order opens there once it is served";
// what to do after the colon follows the door: a new order goes on with
// the one there, a transfer or a split goes to a free table (or merges the
// tables), a merge waits for that order to be settled.
std::string standing_order_text(std::string_view table_number, const StandingOrder& standing, Seating seating);

// standing_order_text() of the order standing at the table, when one does;
// the database's text when the table cannot be read. Run it in the
// transaction that seats.
Status refuse_order_standing_at(db::Connection& conn, std::string_view table_number, Seating seating,
                                std::string_view except = {});

// A new dine-in order's check: refuse_order_standing_at() for a new order.
Status refuse_second_order_at(db::Connection& conn, std::string_view table_number);

// A dine-in order is seated at a table of the floor: one named by a number
// no table has would be an order nobody sees on the floor, and a take-over
// of that number could never be given back. "Table T9 is not on the floor:
// choose one of the floor's tables"; the database's text when the tables
// cannot be read. Run it in the transaction that opens the order.
Status refuse_table_off_floor(db::Connection& conn, std::string_view table_number);

// One column of the order's header and the value it takes; the column names
// are the caller's constants, never input.
struct OrderField {
  const char* column;
  db::Value value;
};
// The given columns in the given order, in one statement prepared for them.
db::DbResult<int> set_order_fields(db::Connection& conn, std::string_view order_id,
                                   const std::vector<OrderField>& fields);

// One of the guest's details on the order, stamped `at`.
enum class CustomerDetail { Id, Name, Phone, Gstin };
db::DbResult<int> set_customer_detail(db::Connection& conn, std::string_view order_id, CustomerDetail detail,
                                      const std::optional<std::string>& value, std::string_view at);

// The order has been handed over; 0 when it already had been.
db::DbResult<int> mark_picked_up(db::Connection& conn, std::string_view order_id, std::string_view at);

// ---- Totals ----
// Written only by the recalculation (totals.hpp), inside its transaction.

// The bill discount or the offer discount, lowered to what the order can absorb.
enum class Discount { Manual, Offer };
db::DbResult<int> store_capped_discount(db::Connection& conn, std::string_view order_id, Discount discount,
                                        double amount);

// The figures of one recalculation, stamped `updated_at`.
struct OrderFigures {
  double subtotal = 0;
  double tax_amount = 0;
  double cgst_amount = 0;
  double sgst_amount = 0;
  double service_charge = 0;
  double packaging_charge = 0;
  double loyalty_redemption_amount = 0;
  double round_off = 0;
  double grand_total = 0;
  double vat_amount = 0;
  double food_subtotal = 0;
  double liquor_subtotal = 0;
  std::string updated_at;
};
// The two discounts as they stand after capping, written with the figures.
struct StoredDiscounts {
  double manual = 0;
  double offer = 0;
};
db::DbResult<int> store_totals(db::Connection& conn, std::string_view order_id, const OrderFigures& figures,
                               std::optional<StoredDiscounts> discounts = std::nullopt);

// The order's tax rows become one per given component that carries tax.
db::DbResult<void> replace_tax_breakdown(db::Connection& conn, std::string_view order_id,
                                         const std::vector<tax::TaxComponent>& components);

// A new "active" order split off `source_order_id`: its number, type,
// creator, terminal, shift and table as given, no lines and zero totals, and
// the source's guest, customer, charge overrides, business day and whole
// billing snapshot copied, so that its bill follows the same rules and lands
// on the same day as the bill it came from.
struct SplitOrder {
  std::string id;
  std::string order_number;
  std::string order_type;
  std::optional<std::string> table_number;
  std::string created_by;
  std::optional<std::string> terminal_id;
  std::optional<std::string> shift_id;
  std::string invoice_date;  // as NewOrder's: a split-off bill is an invoice of its own
  std::string at;
};
db::DbResult<int> insert_split_order(db::Connection& conn, const SplitOrder& order, std::string_view source_order_id);

// ---- Line writes ----
// A change of a line's quantity, price, discount or presence leaves the
// order's totals behind: the caller re-checks the order's offer and then
// recomputes them (totals.hpp) in the same transaction, as every command that
// changes lines does before it commits.

// A new line; its UNIQUE idempotency key refuses a second line of the same
// request with the database's "UNIQUE constraint failed" text. A line that
// no request of a terminal made (a platform's order) has none.
struct NewLine {
  std::string id;
  std::string order_id;
  std::string item_id;
  std::string item_name;
  std::optional<std::string> variant_id;
  std::optional<std::string> variant_name;
  std::int32_t quantity = 0;
  double unit_price = 0;
  double tax_rate = 0;
  double total_price = 0;
  bool is_liquor = false;
  std::optional<std::string> notes;
  std::optional<std::string> hsn_code;
  std::optional<std::string> idempotency_key;
  std::string created_at;
  std::optional<double> food_cost;  // one portion's, from its recipe; none when it cannot be costed
};
db::DbResult<int> insert_line(db::Connection& conn, const NewLine& line);
db::DbResult<int> insert_line_addon(db::Connection& conn, std::string_view order_item_id, std::string_view addon_id,
                                    std::string_view addon_name, double price, std::string_view at);
db::DbResult<int> reprice_line(db::Connection& conn, std::string_view order_item_id, double unit_price,
                               double total_price);
db::DbResult<int> delete_line(db::Connection& conn, std::string_view order_item_id);
db::DbResult<int> delete_line_addons(db::Connection& conn, std::string_view order_item_id);
db::DbResult<int> set_line_quantity(db::Connection& conn, std::string_view order_item_id, std::int32_t quantity,
                                    double total_price);
db::DbResult<int> set_line_discount(db::Connection& conn, std::string_view order_item_id, double percent,
                                    double amount, double total_price);
db::DbResult<int> clear_line_discount(db::Connection& conn, std::string_view order_item_id, double total_price);
// Free of charge: the whole `amount` as a 100% discount, with the reason.
db::DbResult<int> comp_line(db::Connection& conn, std::string_view order_item_id, double amount,
                            std::string_view reason);
db::DbResult<int> uncomp_line(db::Connection& conn, std::string_view order_item_id, double total_price);
// Every line of the order counts as refunded in full.
db::DbResult<int> mark_lines_refunded(db::Connection& conn, std::string_view order_id);
// `quantity` more of the line refunded; 0 (nothing written) when that would
// refund more than the line holds.
db::DbResult<int> add_refunded_quantity(db::Connection& conn, std::string_view order_item_id, std::int32_t quantity);
// No line of the order counts as refunded.
db::DbResult<int> clear_refunded_quantities(db::Connection& conn, std::string_view order_id);
db::DbResult<int> mark_line_sent_to_kitchen(db::Connection& conn, std::string_view order_item_id);
// The lines on the KOT are ready.
db::DbResult<int> mark_kot_lines_ready(db::Connection& conn, std::string_view kot_id);
// Every line of one order moves to another; or one line does.
db::DbResult<int> move_lines(db::Connection& conn, std::string_view from_order_id, std::string_view to_order_id);
db::DbResult<int> move_line(db::Connection& conn, std::string_view order_item_id, std::string_view to_order_id);

// ---- Copies received from another terminal ----
// A full sync merges, never replaces: these writes hold the rules by which a
// received copy may change what this terminal stores, so that a stale copy
// never undoes a later change made here.

// An order merged away into another: records/orders/merged_away.hpp.
// The SQL of "the order `order` (a table name or alias) is merged away".
std::string merged_away_sql(std::string_view order);
// The order a merged-away order went into, by the number or id its reason
// names (the order of that id, else of that number on the merged-away
// order's business day, else the latest of that number), and on through
// the orders that one went into in turn, to one not merged away: nothing
// when the order is not merged away, or an order on the way names one not
// held here (or one passed already).
db::DbResult<std::optional<std::string>> merged_into(db::Connection& conn, std::string_view order_id);

// A new order is stored as received (its covers and payment lock take the
// table's defaults). A stored order takes the copy only when the copy's
// `updatedAt` names a later instant than its own `updated_at`, to the last
// digit of either and whichever form each is in (a NULL never does),
// and keeps its number, type, creator, terminal, creation time, covers and
// payment lock. A merge stands over the stamps: a stored order merged away
// takes no copy, and a copy merged away is taken over a stored order open
// and unpaid, whatever their stamps (a till that had not heard of the merge
// changed it apart). 1 when written, 0 when the stored order stands.
db::DbResult<int> merge_received_order(db::Connection& conn, const Order& order);
// kRowsPerWrite orders in one statement, each under the rule above, in list
// order; the rows written. A refused order undoes the whole statement.
db::DbResult<int> merge_received_orders(db::Connection& conn, std::span<const Order, models::kRowsPerWrite> orders);
// A new line is stored as received. A stored line only ever gains: a larger
// refunded quantity, a status further along "pending", "sent_to_kitchen",
// "preparing", "ready", "served", "cancelled" (a line sent to the kitchen on
// one terminal while the other held it unsent), the complimentary flag (with
// the copy's reason) and a food cost it lacked; nothing else of it moves. 1
// when written, 0 when nothing grew.
db::DbResult<int> merge_received_line(db::Connection& conn, const OrderItem& line);
// kRowsPerWrite lines in one statement, as merge_received_orders.
db::DbResult<int> merge_received_lines(db::Connection& conn, std::span<const OrderItem, models::kRowsPerWrite> lines);
// A received line of an order whose stored row was replaced by the copy the
// line came with, while that order's `updated_at` is still `stamp` (the
// copy's): stored as merge_received_line stores it, and a stored line also
// takes the copy's quantity, prices, discounts, variant and note, since the
// copy's lines are those of the bill now held. A cancelled line, a line held
// under another order and one whose copy counts fewer units than are
// refunded keep theirs. 1 when written, 0 when nothing moved.
db::DbResult<int> merge_received_line_of_replaced_order(db::Connection& conn, const OrderItem& line,
                                                        std::string_view stamp);

// A received add-on of a line is stored once; a stored one stands. 1 when
// written.
db::DbResult<int> merge_received_addon(db::Connection& conn, const models::SyncOrderItemAddon& addon);
// kRowsPerWrite add-ons in one statement, as merge_received_orders.
db::DbResult<int> merge_received_addons(db::Connection& conn,
                                        std::span<const models::SyncOrderItemAddon, models::kRowsPerWrite> addons);
// A received tax row of an order takes the place of the stored row of its
// id (or of its order's component) where `order_stamp`, the `updated_at` of
// the copy of the order it came with, is not older than the stored order's:
// the copy's figures are those of the bill it came with, and a newer bill's
// rows stand. Without a stamp (the copy carried no order row) a stored row
// of the id or component stands and only a new one is written. 1 when
// written, 0 when a stored row stood.
db::DbResult<int> store_received_tax_row(db::Connection& conn, const models::OrderTaxBreakdown& row,
                                         std::optional<std::string_view> order_stamp);
// kRowsPerWrite tax rows in one statement, each with its order's stamp, as
// merge_received_orders; a row without a stamp goes through the one above.
db::DbResult<int> store_received_tax_rows(
    db::Connection& conn, std::span<const models::OrderTaxBreakdown, models::kRowsPerWrite> rows,
    std::span<const std::optional<std::string_view>, models::kRowsPerWrite> order_stamps);

// The copy that another terminal relays right after its own change, live:
// stored as merge_received_order stores it, except that a copy stamped at the
// same instant as the stored order also stands (a relay may follow a change
// made within the same tick) but leaves a status further along as it is,
// the stamps are compared as instants where both read as times, and a
// stored order without a business date (an announced headline) always takes
// the copy; a merge stands over the stamps as above. 1 when written.
db::DbResult<int> merge_relayed_order(db::Connection& conn, const Order& order);
// The quantity, prices, discounts, variant, note, free flag and status
// (sent to the kitchen, served) of a stored line as the relaying terminal
// holds them; a cancelled line stays as it is. 1 when written.
db::DbResult<int> update_relayed_line(db::Connection& conn, const OrderItem& line);
// The order's tax rows other than those named in `kept` go: a relayed whole
// copy's rows take the place of this terminal's, which a recalculation here
// wrote under other ids. The rows deleted.
db::DbResult<int> keep_only_tax_rows(db::Connection& conn, std::string_view order_id,
                                     std::span<const std::string> kept);
// The order's tax rows named in `ids` go, those of other orders stay: the
// rows another terminal's recalculation deleted. The rows deleted.
db::DbResult<int> delete_tax_rows(db::Connection& conn, std::string_view order_id,
                                  std::span<const std::string> ids);
// The order's `updated_at` set on to `stamp` (now): its row, as it stands
// here, made this terminal's newest change of it, which every terminal then
// takes whole over any copy of the same moment. 1 when written.
db::DbResult<int> restamp(db::Connection& conn, std::string_view order_id, std::string_view stamp);
// The order's `updated_at` set back to `stamp`, the one it had before a
// recalculation made here only so that its bill agrees with the rows it
// holds: the stamp stays the last real change's, so that the next real
// change on any terminal still wins. 1 when written.
db::DbResult<int> restore_stamp(db::Connection& conn, std::string_view order_id,
                                const std::optional<std::string>& stamp);

// An order that another terminal created, announced before any full sync
// brings it whole: its headline, stamped with the creating terminal (whose
// day end counts it) and this terminal's business date (the dashboard and
// the full sync select orders by it). 0 when this terminal already has the order.
struct AnnouncedOrder {
  std::string_view id;
  std::string_view order_number;
  std::string_view order_type;
  std::string_view status;
  const std::optional<std::string>& table_number;
  const std::optional<std::string>& customer_name;
  double grand_total = 0;
  std::string_view created_at;
  std::string_view terminal_id;
};
db::DbResult<int> insert_announced_order(db::Connection& conn, const AnnouncedOrder& order);
// How far an order status has come: "active" and "held" 0, "partially_paid"
// 1, "paid" 2, "completed" 3, "cancelled" 4; nothing for a text that is no
// order status. What another terminal reports may keep the rank or raise it,
// never lower it: its copy may be older than what this terminal did since.
std::optional<int> order_status_rank(std::string_view status);

// What became of a status that another terminal reported.
enum class PeerStatus { Applied, NotAnOrderStatus, NoSuchOrder, MovesBack };

// The status that another terminal gave the order, stamped with this
// terminal's local time now, when it is an order status and does not lower
// the stored one's rank; otherwise nothing is written.
db::DbResult<PeerStatus> set_status_from_peer(db::Connection& conn, std::string_view order_id,
                                              std::string_view status);

}  // namespace tavolyn::orders

namespace tavolyn::orders {

template <class... Args>
db::DbResult<std::vector<Order>> query_orders(db::Connection& conn, std::string_view sql, const Args&... args) {
  return conn.query_map(sql, models::RowReader<Order>{}, args...);
}

}  // namespace tavolyn::orders
