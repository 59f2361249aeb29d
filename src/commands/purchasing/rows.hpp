#pragma once
// The rows of purchasing in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/purchasing/purchasing_args.hpp"

namespace tavolyn::purchasing {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 24 Purchasing, suppliers and stock alerts
      not_built<AddPurchaseOrderItemArgs>("add_purchase_order_item", 24, Mode::sync),
      not_built<NoArgs>("cancel_purchase_order", 24, Mode::sync),
      not_built<NoArgs>("check_low_stock_alerts", 24, Mode::sync),
      not_built<NoArgs>("cleanup_old_alerts", 24, Mode::sync),
      not_built<NoArgs>("close_purchase_order_with_shortage", 24, Mode::sync),
      not_built<CreatePurchaseOrderArgs>("create_purchase_order", 24, Mode::sync),
      not_built<CreateSupplierArgs>("create_supplier", 24, Mode::sync),
      not_built<NoArgs>("delete_purchase_order", 24, Mode::sync),
      not_built<NoArgs>("delete_supplier", 24, Mode::sync),
      not_built<NoArgs>("get_purchase_order", 24, Mode::sync),
      not_built<NoArgs>("get_purchase_orders", 24, Mode::sync),
      not_built<NoArgs>("get_stock_alerts", 24, Mode::sync),
      not_built<NoArgs>("get_supplier", 24, Mode::sync),
      not_built<NoArgs>("get_suppliers", 24, Mode::sync),
      not_built<NoArgs>("get_unread_alert_count", 24, Mode::sync),
      not_built<NoArgs>("mark_alert_read", 24, Mode::sync),
      not_built<NoArgs>("mark_all_alerts_read", 24, Mode::sync),
      not_built<ReceivePurchaseOrderArgs>("receive_purchase_order", 24, Mode::sync),
      not_built<NoArgs>("remove_purchase_order_item", 24, Mode::sync),
      not_built<NoArgs>("resolve_alert", 24, Mode::sync),
      not_built<ReversePoReceiptArgs>("reverse_po_receipt", 24, Mode::sync),
      not_built<NoArgs>("submit_purchase_order", 24, Mode::sync),
      not_built<NoArgs>("sync_purchase_data", 24, Mode::task),
      not_built<UpdatePurchaseOrderArgs>("update_purchase_order", 24, Mode::sync),
      not_built<UpdateSupplierArgs>("update_supplier", 24, Mode::sync),
  };
}();

}  // namespace tavolyn::purchasing
