#pragma once
// The operations of purchasing: the supplier register, purchase orders from
// draft to receipt, reversal and shortage close, the stock-alert inbox and
// the pull of the primary's purchasing data. Each takes the caller's locked
// connection (commands/kit/run.hpp); the command bodies in commands.cpp make
// the session, terminal and PIN checks in the order each command needs.
//
// Texts: every refusal is returned whole, as the screens show it; a database
// failure answers the database's own text unless a prefix is named.
// Nothing here emits an event or sends a sync message: purchase orders change
// on the primary only and reach the other terminals by their pull.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/purchasing/purchasing_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "json/value.hpp"
#include "models/inventory/purchasing.hpp"

namespace tavolyn::purchasing {

using commands::Actor;
using commands::Services;

// ---- suppliers (local data of every terminal; no audit entry) ---------------

Result<std::vector<models::Supplier>> get_suppliers(db::Connection& conn, const Services& services,
                                                    const Actor& actor, std::optional<bool> is_active);
// "Supplier not found" for any failure.
Result<models::Supplier> get_supplier(db::Connection& conn, const Services& services, const Actor& actor,
                                      std::string_view id);
// Names and limits count bytes after trimming: "Supplier name is required",
// "<Label> must be <n> characters or less".
Result<models::Supplier> create_supplier(db::Connection& conn, const Services& services, const Actor& actor,
                                         const commands::CreateSupplierInput& input);
// "Supplier name cannot be empty", the limits, "Supplier not found".
Result<models::Supplier> update_supplier(db::Connection& conn, const Services& services, const Actor& actor,
                                         std::string_view id, const commands::UpdateSupplierInput& input);
// Soft delete; refused while an active stock item names the supplier.
Status delete_supplier(db::Connection& conn, const Services& services, const Actor& actor, std::string_view id);

// ---- purchase orders ----------------------------------------------------------

// Reads work on every terminal. "Purchase order not found".
Result<std::vector<models::PurchaseOrder>> get_purchase_orders(db::Connection& conn, const Services& services,
                                                               const Actor& actor,
                                                               const std::optional<std::string>& status,
                                                               const std::optional<std::string>& supplier_id);
Result<models::PurchaseOrderDetail> get_purchase_order(db::Connection& conn, const Services& services,
                                                       const Actor& actor, std::string_view id);
Result<models::PurchaseOrderDetail> fetch_purchase_order_detail(db::Connection& conn, std::string_view id);
Result<models::PurchaseOrder> fetch_purchase_order(db::Connection& conn, std::string_view id);

// The next "PO-" number: the counter raised past every stored number.
// "Failed to update PO counter: ", "Failed to read PO counter: " + cause.
Result<std::string> next_po_number(db::Connection& conn);

// The writes below are the primary's; the bodies check the terminal (and
// then the permission) before calling them. Create and update run without
// a transaction (an allocated number is skipped when the insert fails);
// delete, submit and cancel run in one and roll back on any failure.
Result<models::PurchaseOrder> create_purchase_order(db::Connection& conn, const Services& services,
                                                    const Actor& actor,
                                                    const commands::CreatePurchaseOrderInput& input);
Result<models::PurchaseOrder> update_purchase_order(db::Connection& conn, const Services& services,
                                                    const Actor& actor, std::string_view id,
                                                    const commands::UpdatePurchaseOrderInput& input);
// "Discount cannot be negative", "Only draft orders can be updated",
// "Discount cannot exceed order value" (0.001 of tolerance).
Status set_purchase_order_discount(db::Connection& conn, std::string_view id, double discount,
                                   std::string_view now);
Status delete_purchase_order(db::Connection& conn, const Services& services, const Actor& actor,
                             std::string_view id);
Result<models::PurchaseOrder> submit_purchase_order(db::Connection& conn, const Services& services,
                                                    const Actor& actor, std::string_view id);
Result<models::PurchaseOrder> cancel_purchase_order(db::Connection& conn, const Services& services,
                                                    const Actor& actor, std::string_view id,
                                                    const std::optional<std::string>& reason);

// Lines, while the order is a draft (no transaction, no audit entry).
Result<models::PurchaseOrderDetail> add_purchase_order_item(db::Connection& conn, const Services& services,
                                                            const Actor& actor, std::string_view po_id,
                                                            const commands::AddPOItemInput& input);
Status remove_purchase_order_item(db::Connection& conn, const Services& services, const Actor& actor,
                                  std::string_view item_id);

// A receipt into one location, in one transaction: per line one "stock_in"
// movement keyed `key + "_" + line id`, the item's stock (and sealed
// bottles of liquor), its stock at the location and its cost. A call whose
// key already booked a line of this order books nothing and answers the
// order as it stands. Refused inside a frozen inventory period.
Result<models::PurchaseOrderDetail> receive_purchase_order(db::Connection& conn, const Services& services,
                                                           const Actor& actor, const commands::ReceivePurchaseOrderArgs& args);

// A reversal, after the permission, terminal and manager PIN checks: per
// line one "stock_out" movement keyed `key + "_rev_" + line id`, taken off
// the line, the item and the location of the latest receipt. A key already
// used (compared as an exact prefix) reverses nothing and answers 0 and 0,
// and so does a call in which no entry has a quantity above 0.
Result<models::ReversePOReceiptResult> reverse_po_receipt(db::Connection& conn, const Services& services,
                                                          const Actor& actor,
                                                          const commands::ReversePOReceiptInput& input);

// "partial" to "received", the value of what never came written into the
// notes and `shortage_amount`; no stock moves.
Result<models::PurchaseOrder> close_purchase_order_with_shortage(db::Connection& conn, const Services& services,
                                                                 const Actor& actor, std::string_view id,
                                                                 std::string_view reason);

// ---- the stock-alert inbox (no audit entry, no event) ---------------------------

Result<std::vector<models::StockAlert>> get_stock_alerts(db::Connection& conn, const Services& services,
                                                         const Actor& actor, std::optional<bool> is_read,
                                                         std::optional<bool> is_resolved);
Result<std::int64_t> get_unread_alert_count(db::Connection& conn, const Services& services, const Actor& actor);
// "Alert not found".
Status mark_alert_read(db::Connection& conn, const Services& services, const Actor& actor, std::string_view id);
Status mark_all_alerts_read(db::Connection& conn, const Services& services, const Actor& actor);
Status resolve_alert(db::Connection& conn, const Services& services, const Actor& actor, std::string_view id,
                     const std::optional<std::string>& resolved_by);
// One "low_stock" alert per active item below its minimum that has none
// unresolved; answers how many. Alerts stored before a failed insert stay.
Result<std::int32_t> check_low_stock_alerts(db::Connection& conn, const Services& services, const Actor& actor);
Result<std::int32_t> cleanup_old_alerts(db::Connection& conn, const Services& services, const Actor& actor,
                                        std::int32_t days_old);

// ---- the pull of the primary's purchasing data ----------------------------------

struct PurchaseDataCounts {
  std::int64_t suppliers = 0;
  std::int64_t stock_items = 0;
  std::int64_t purchase_orders = 0;
  std::int64_t items = 0;
};
// "Synced 1 suppliers, 2 stock items, 3 purchase orders, 4 items".
std::string purchase_data_counts_text(const PurchaseDataCounts& counts);

// Where the pull goes: "http://" + the stored address, with `web_port`
// added when the address names no port.
std::string purchase_data_url(std::string_view primary_address, std::uint16_t web_port);

// Merges the primary's answer in one transaction (the caller's lock held):
// suppliers, stock items, orders, lines, each newer-wins on a clash; an
// element without an id, or whose statement fails, is skipped and not
// counted. "Failed to start sync transaction: ", "Failed to commit sync: ".
Result<PurchaseDataCounts> merge_purchase_data(db::Connection& conn, const json::Value& answer);

}  // namespace tavolyn::purchasing
