/*
 * Builds the purchasing part of the command table at compile time, as one constant array. A row
 * ties an argument record and a handler address, both given as template arguments, to a name, the
 * number 24, a mode and, where needs is passed, a permission. The handlers come from
 * commands/purchasing/commands.hpp, so a new command must be declared there before a row can point
 * at it. The rows stand in alphabetical order by name.
 */
#pragma once
// The rows of purchasing in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/purchasing/commands.hpp"

namespace tavolyn::purchasing {

// The lambda is called on the spot, so the using directive inside it stays local, and including
// this header does not open the commands namespace inside tavolyn::purchasing. Because the
// variable is inline, the sources that include it share one array.
inline constexpr auto kRows = [] {
  using namespace commands;
  // The element type and length are deduced from the list, so a new row needs no count to be
  // updated, but command and read_command must return the same type or the deduction fails. Rows
  // that change orders name purchase_order:manage, those that change suppliers supplier:manage,
  // and those that change alerts inventory:adjust. The read_command rows pass no permission.
  // sync_purchase_data is the one row in Mode::task.
  return std::array{
      // 24 Purchasing, suppliers and stock alerts
      command<AddPurchaseOrderItemArgs, &add_purchase_order_item_command>("add_purchase_order_item", 24, Mode::sync, needs("purchase_order:manage")),
      command<CancelPurchaseOrderArgs, &cancel_purchase_order_command>("cancel_purchase_order", 24, Mode::sync, needs("purchase_order:manage")),
      command<TokenArgs, &check_low_stock_alerts_command>("check_low_stock_alerts", 24, Mode::sync, needs("inventory:adjust")),
      command<CleanupOldAlertsArgs, &cleanup_old_alerts_command>("cleanup_old_alerts", 24, Mode::sync, needs("inventory:adjust")),
      command<ClosePurchaseOrderArgs, &close_purchase_order_with_shortage_command>("close_purchase_order_with_shortage", 24, Mode::sync, needs("purchase_order:manage")),
      command<CreatePurchaseOrderArgs, &create_purchase_order_command>("create_purchase_order", 24, Mode::sync, needs("purchase_order:manage")),
      command<CreateSupplierArgs, &create_supplier_command>("create_supplier", 24, Mode::sync, needs("supplier:manage")),
      command<TokenIdArgs, &delete_purchase_order_command>("delete_purchase_order", 24, Mode::sync, needs("purchase_order:manage")),
      command<TokenIdArgs, &delete_supplier_command>("delete_supplier", 24, Mode::sync, needs("supplier:manage")),
      read_command<TokenIdArgs, &get_purchase_order_command>("get_purchase_order", 24, Mode::sync),
      read_command<GetPurchaseOrdersArgs, &get_purchase_orders_command>("get_purchase_orders", 24, Mode::sync),
      read_command<GetStockAlertsArgs, &get_stock_alerts_command>("get_stock_alerts", 24, Mode::sync),
      read_command<TokenIdArgs, &get_supplier_command>("get_supplier", 24, Mode::sync),
      read_command<GetSuppliersArgs, &get_suppliers_command>("get_suppliers", 24, Mode::sync),
      read_command<TokenArgs, &get_unread_alert_count_command>("get_unread_alert_count", 24, Mode::sync),
      command<TokenIdArgs, &mark_alert_read_command>("mark_alert_read", 24, Mode::sync, needs("inventory:adjust")),
      command<TokenArgs, &mark_all_alerts_read_command>("mark_all_alerts_read", 24, Mode::sync, needs("inventory:adjust")),
      command<ReceivePurchaseOrderArgs, &receive_purchase_order_command>("receive_purchase_order", 24, Mode::sync, needs("purchase_order:manage")),
      command<RemovePurchaseOrderItemArgs, &remove_purchase_order_item_command>("remove_purchase_order_item", 24, Mode::sync, needs("purchase_order:manage")),
      command<ResolveAlertArgs, &resolve_alert_command>("resolve_alert", 24, Mode::sync, needs("inventory:adjust")),
      command<ReversePoReceiptArgs, &reverse_po_receipt_command>("reverse_po_receipt", 24, Mode::sync, needs("purchase_order:manage")),
      command<TokenIdArgs, &submit_purchase_order_command>("submit_purchase_order", 24, Mode::sync, needs("purchase_order:manage")),
      command<TokenArgs, &sync_purchase_data_command>("sync_purchase_data", 24, Mode::task),
      command<UpdatePurchaseOrderArgs, &update_purchase_order_command>("update_purchase_order", 24, Mode::sync, needs("purchase_order:manage")),
      command<UpdateSupplierArgs, &update_supplier_command>("update_supplier", 24, Mode::sync, needs("supplier:manage")),
  };
}();

}  // namespace tavolyn::purchasing
