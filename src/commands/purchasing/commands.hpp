#pragma once
// The commands of purchasing as the command table calls them: each body is
// one call of the helpers of commands/kit/run.hpp around an operation of
// purchasing.hpp.
//
// Checks, in order: the reads and the supplier commands check the session
// (and "supplier:manage" for the supplier writes) on every terminal; the
// purchase-order writes check that this terminal is the primary before the
// session and "purchase_order:manage", so a client answers "This feature is
// only available on the Primary terminal" whoever asks; the reversal checks
// the permission, then the terminal, then the manager PIN (without the lock,
// limited per source); the alert writes need "inventory:adjust".

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "commands/purchasing/purchasing_args.hpp"
#include "common/result.hpp"
#include "models/inventory/purchasing.hpp"

namespace tavolyn::net {
class HttpClient;
}

namespace tavolyn::purchasing {

using commands::CommandContext;

Result<std::vector<models::Supplier>> get_suppliers_command(CommandContext& ctx, commands::GetSuppliersArgs args);
Result<models::Supplier> get_supplier_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<models::Supplier> create_supplier_command(CommandContext& ctx, commands::CreateSupplierArgs args);
Result<models::Supplier> update_supplier_command(CommandContext& ctx, commands::UpdateSupplierArgs args);
Status delete_supplier_command(CommandContext& ctx, commands::TokenIdArgs args);

Result<std::vector<models::PurchaseOrder>> get_purchase_orders_command(CommandContext& ctx,
                                                                       commands::GetPurchaseOrdersArgs args);
Result<models::PurchaseOrderDetail> get_purchase_order_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<models::PurchaseOrder> create_purchase_order_command(CommandContext& ctx,
                                                            commands::CreatePurchaseOrderArgs args);
Result<models::PurchaseOrder> update_purchase_order_command(CommandContext& ctx,
                                                            commands::UpdatePurchaseOrderArgs args);
Status delete_purchase_order_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<models::PurchaseOrder> submit_purchase_order_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<models::PurchaseOrder> cancel_purchase_order_command(CommandContext& ctx,
                                                            commands::CancelPurchaseOrderArgs args);
Result<models::PurchaseOrderDetail> add_purchase_order_item_command(CommandContext& ctx,
                                                                    commands::AddPurchaseOrderItemArgs args);
Status remove_purchase_order_item_command(CommandContext& ctx, commands::RemovePurchaseOrderItemArgs args);
Result<models::PurchaseOrderDetail> receive_purchase_order_command(CommandContext& ctx,
                                                                   commands::ReceivePurchaseOrderArgs args);
Result<models::ReversePOReceiptResult> reverse_po_receipt_command(CommandContext& ctx,
                                                                  commands::ReversePoReceiptArgs args);
Result<models::PurchaseOrder> close_purchase_order_with_shortage_command(CommandContext& ctx,
                                                                         commands::ClosePurchaseOrderArgs args);

Result<std::vector<models::StockAlert>> get_stock_alerts_command(CommandContext& ctx,
                                                                 commands::GetStockAlertsArgs args);
Result<std::int64_t> get_unread_alert_count_command(CommandContext& ctx, commands::TokenArgs args);
Status mark_alert_read_command(CommandContext& ctx, commands::TokenIdArgs args);
Status mark_all_alerts_read_command(CommandContext& ctx, commands::TokenArgs args);
Status resolve_alert_command(CommandContext& ctx, commands::ResolveAlertArgs args);
Result<std::int32_t> check_low_stock_alerts_command(CommandContext& ctx, commands::TokenArgs args);
Result<std::int32_t> cleanup_old_alerts_command(CommandContext& ctx, commands::CleanupOldAlertsArgs args);

// Pulls the primary's purchasing data (client and backup terminals): the
// role and address read under the lock, the request made without it (30 s),
// the merge under the lock again. Answers the counts text.
Result<std::string> sync_purchase_data_command(CommandContext& ctx, commands::TokenArgs args);
// The same through `http` (tests hand in a loopback twin of the primary).
Result<std::string> sync_purchase_data(CommandContext& ctx, const std::string& token, const net::HttpClient& http);

// The rows of purchasing (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::purchasing
