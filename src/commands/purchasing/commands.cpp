/*
 * Puts each purchasing command behind its checks, then hands its arguments to the operation that
 * does the work. Reads go through with_session, supplier and alert writes through with_permission,
 * and purchase-order writes through on_primary, which looks at the terminal role first. Two
 * commands are staged because they have slow work that must not hold the connection lock: the
 * receipt reversal verifies a PIN between its two holds, and the purchase data pull makes its HTTP
 * request there. What the first hold reads reaches the later stages in a value passed from one to
 * the next.
 */
#include "commands/purchasing/commands.hpp"

#include "commands/auth/manager_pin.hpp"
#include "commands/kit/lock_text.hpp"
#include "commands/kit/run.hpp"
#include "commands/purchasing/purchasing.hpp"
#include "commands/purchasing/rows.hpp"
#include "common/web_port.hpp"
#include "db/database.hpp"
#include "db/terminal.hpp"
#include "json/reader.hpp"
#include "net/http_client.hpp"
#include "sync/manager_slot.hpp"
#include "sync/sync_manager.hpp"

namespace tavolyn::purchasing {

using namespace commands;

namespace {

// The purchase-order writes: this terminal must be the primary before the
// session and the permission are looked at.
template <class Op, class... A>
auto on_primary(CommandContext& ctx, std::string_view token, RowCode code, Op&& op, A&&... a) {
  // The role check, the authorization and the operation share one with_connection call, so the
  // write runs under the same hold in which its checks passed.
  return with_connection(ctx, [&](db::Connection& conn, const Services& s) {
    using R = decltype(op(conn, s, std::declval<const Actor&>(), a...));
    // Each return is wrapped in R, the operation's own result type, because a lambda with a
    // deduced return type needs the same type on every path; this lets one helper serve operations
    // answering Status as well as Result.
    if (auto primary = db::require_primary_terminal(conn); !primary) return R(err(std::move(primary).error()));
    auto actor = authorize(conn, s.now_text(), token, {code.text()});
    if (!actor) return R(err(std::move(actor).error()));
    // The arguments go on as lvalues, not forwarded, matching the decltype above; an operation
    // that takes an rvalue reference would not compile here.
    return R(op(conn, s, *actor, a...));
  });
}

// A value that a header line can carry as it is.
bool fits_in_header(std::string_view value) {
  // The bytes are read as unsigned so that UTF-8 bytes from 128 up stay above 32; as a signed char
  // they would be negative and refused. Tab is the one control character let through. CR and LF
  // are refused because either could end the header line early. An empty value passes.
  for (unsigned char c : value) {
    if (c != '\t' && (c < 32 || c == 127)) return false;
  }
  return true;
}

}  // namespace

Result<std::vector<models::Supplier>> get_suppliers_command(CommandContext& ctx, GetSuppliersArgs args) {
  // An absent is_active is passed on as absent, which is different from false: list_suppliers then
  // applies no filter.
  return with_session(ctx, args.token, get_suppliers, args.is_active);
}

Result<models::Supplier> get_supplier_command(CommandContext& ctx, TokenIdArgs args) {
  return with_session(ctx, args.token, get_supplier, args.id);
}

Result<models::Supplier> create_supplier_command(CommandContext& ctx, CreateSupplierArgs args) {
  // The permission is looked up in kRows by the address of the command itself, so the row in the
  // table decides what is checked. A command copied from this one must name itself here, or it is
  // checked against another command's row.
  return with_permission(ctx, args.token, row_code<&create_supplier_command>(kRows), create_supplier, args.input);
}

Result<models::Supplier> update_supplier_command(CommandContext& ctx, UpdateSupplierArgs args) {
  return with_permission(ctx, args.token, row_code<&update_supplier_command>(kRows), update_supplier, args.id,
                         args.input);
}

Status delete_supplier_command(CommandContext& ctx, TokenIdArgs args) {
  return with_permission(ctx, args.token, row_code<&delete_supplier_command>(kRows), delete_supplier, args.id);
}

Result<std::vector<models::PurchaseOrder>> get_purchase_orders_command(CommandContext& ctx,
                                                                       GetPurchaseOrdersArgs args) {
  // Order reads skip the primary check that the order writes make, so a client terminal can list
  // the orders in its own database.
  return with_session(ctx, args.token, get_purchase_orders, args.status, args.supplier_id);
}

Result<models::PurchaseOrderDetail> get_purchase_order_command(CommandContext& ctx, TokenIdArgs args) {
  return with_session(ctx, args.token, get_purchase_order, args.id);
}

Result<models::PurchaseOrder> create_purchase_order_command(CommandContext& ctx, CreatePurchaseOrderArgs args) {
  // A client terminal is turned away before its token is looked at, so even an expired session
  // gets the terminal message there.
  return on_primary(ctx, args.token, row_code<&create_purchase_order_command>(kRows), create_purchase_order,
                    args.input);
}

Result<models::PurchaseOrder> update_purchase_order_command(CommandContext& ctx, UpdatePurchaseOrderArgs args) {
  return on_primary(ctx, args.token, row_code<&update_purchase_order_command>(kRows), update_purchase_order,
                    args.id, args.input);
}

Status delete_purchase_order_command(CommandContext& ctx, TokenIdArgs args) {
  return on_primary(ctx, args.token, row_code<&delete_purchase_order_command>(kRows), delete_purchase_order,
                    args.id);
}

Result<models::PurchaseOrder> submit_purchase_order_command(CommandContext& ctx, TokenIdArgs args) {
  return on_primary(ctx, args.token, row_code<&submit_purchase_order_command>(kRows), submit_purchase_order,
                    args.id);
}

Result<models::PurchaseOrder> cancel_purchase_order_command(CommandContext& ctx, CancelPurchaseOrderArgs args) {
  return on_primary(ctx, args.token, row_code<&cancel_purchase_order_command>(kRows), cancel_purchase_order,
                    args.id, args.reason);
}

Result<models::PurchaseOrderDetail> add_purchase_order_item_command(CommandContext& ctx,
                                                                    AddPurchaseOrderItemArgs args) {
  return on_primary(ctx, args.token, row_code<&add_purchase_order_item_command>(kRows), add_purchase_order_item,
                    args.po_id, args.input);
}

Status remove_purchase_order_item_command(CommandContext& ctx, RemovePurchaseOrderItemArgs args) {
  // Only the line's id is passed, so the operation has to find the order from the line.
  return on_primary(ctx, args.token, row_code<&remove_purchase_order_item_command>(kRows),
                    remove_purchase_order_item, args.item_id);
}

Result<models::PurchaseOrderDetail> receive_purchase_order_command(CommandContext& ctx,
                                                                   ReceivePurchaseOrderArgs args) {
  // The whole argument struct goes to the operation here, not single fields as in the neighbouring
  // commands.
  return on_primary(ctx, args.token, row_code<&receive_purchase_order_command>(kRows), receive_purchase_order,
                    args);
}

Result<models::PurchaseOrder> close_purchase_order_with_shortage_command(CommandContext& ctx,
                                                                         ClosePurchaseOrderArgs args) {
  return on_primary(ctx, args.token, row_code<&close_purchase_order_with_shortage_command>(kRows),
                    close_purchase_order_with_shortage, args.id, args.reason);
}

Result<models::ReversePOReceiptResult> reverse_po_receipt_command(CommandContext& ctx, ReversePoReceiptArgs args) {
  // The bcrypt check of the PIN runs between two holds of the lock; the
  // reversal re-reads everything it needs in the second.
  return run_staged(
      ctx, Permitted{args.token, row_code<&reverse_po_receipt_command>(kRows)},
      [&](db::Connection& conn, const Services& s, const Actor&) -> Result<auth::ManagerPinCheck> {
        // Checked before the PIN is read, so a client terminal is refused without the cost of a
        // bcrypt run.
        TRY(db::require_primary_terminal(conn));
        return auth::ManagerPinCheck::read(conn, s, args.input.manager_pin, auth::kManagerPinNotConfiguredForSettings);
      },
      [](auth::ManagerPinCheck& check) { check.verify(); },
      [&](db::Connection& conn, const Services& s, const Actor& actor,
          auth::ManagerPinCheck&& check) -> Result<models::ReversePOReceiptResult> {
        // The PIN's verdict is taken first in the second hold, so a wrong PIN ends the command
        // before the reversal touches any stock or order.
        TRY(check.outcome());
        // The role is asked again because the lock was free during the PIN check, and the
        // terminal's configuration may have changed meanwhile.
        TRY(db::require_primary_terminal(conn));
        return reverse_po_receipt(conn, s, actor, args.input);
      });
}

Result<std::vector<models::StockAlert>> get_stock_alerts_command(CommandContext& ctx, GetStockAlertsArgs args) {
  return with_session(ctx, args.token, get_stock_alerts, args.is_read, args.is_resolved);
}

Result<std::int64_t> get_unread_alert_count_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, get_unread_alert_count);
}

Status mark_alert_read_command(CommandContext& ctx, TokenIdArgs args) {
  return with_permission(ctx, args.token, row_code<&mark_alert_read_command>(kRows), mark_alert_read, args.id);
}

Status mark_all_alerts_read_command(CommandContext& ctx, TokenArgs args) {
  return with_permission(ctx, args.token, row_code<&mark_all_alerts_read_command>(kRows), mark_all_alerts_read);
}

Status resolve_alert_command(CommandContext& ctx, ResolveAlertArgs args) {
  return with_permission(ctx, args.token, row_code<&resolve_alert_command>(kRows), resolve_alert, args.id,
                         args.resolved_by);
}

Result<std::int32_t> check_low_stock_alerts_command(CommandContext& ctx, TokenArgs args) {
  return with_permission(ctx, args.token, row_code<&check_low_stock_alerts_command>(kRows), check_low_stock_alerts);
}

Result<std::int32_t> cleanup_old_alerts_command(CommandContext& ctx, CleanupOldAlertsArgs args) {
  return with_permission(ctx, args.token, row_code<&cleanup_old_alerts_command>(kRows), cleanup_old_alerts,
                         args.days_old);
}

namespace {

// The role and address under the lock, the request without it, the merge
// under the lock again.
Result<std::string> pull_purchase_data(CommandContext& ctx, const std::string& token, const net::HttpClient& http) {
  // Carries the pull across the stages: the first hold fills url, the request stage fills answer,
  // the second hold consumes both.
  struct Pull {
    std::string url;
    // Starts as an error, so the merge can run only after the request stage has stored a parsed
    // body.
    Result<json::Value> answer = err(std::string());
  };
  return run_staged(
      ctx, SignedIn{token},
      [&](db::Connection& conn, const Services&, const Actor&) -> Result<Pull> {
        auto role = conn.query_one<std::string>("SELECT role FROM terminal_config WHERE id = 1");
        // A role that can't be read is refused like "primary"; any other role goes on.
        if (!role || *role == "primary") return err("Sync is only available on Client terminals");
        auto address = conn.query_one<std::string>("SELECT primary_address FROM terminal_config WHERE id = 1");
        if (!address) return err("Primary terminal address not configured");
        Pull pull;
        pull.url = purchase_data_url(*address, primary_web_port());
        return pull;
      },
      [&](Pull& pull) {
        // Stays absent when there is no slot, no manager or no token; the request is then sent
        // without an authorization header. The manager pointer is used only inside the callback,
        // and just the token text leaves it.
        std::optional<std::string> sync_token;
        if (ctx.services.sync_slot != nullptr) {
          sync_token = ctx.services.sync_slot->with_manager([](sync::SyncManager* manager) {
            return manager != nullptr ? manager->get_sync_auth_token() : std::nullopt;
          });
        }
        net::HttpRequest request;
        request.method = net::Method::Get;
        request.url = pull.url;
        request.timeout = std::chrono::seconds(30);
        // The complete header value is tested. A token that does not fit is left out and the
        // request still goes, so the primary's answer decides the outcome.
        if (sync_token && fits_in_header("Bearer " + *sync_token)) {
          request.headers.emplace_back("authorization", "Bearer " + *sync_token);
        }
        auto response = http.send(request);
        if (!response) {
          // This stage returns nothing, so a failure is stored in answer and reported by the next
          // stage.
          pull.answer = err("Failed to connect to Primary: " + response.error());
          return;
        }
        // Only 200 to 299 counts as success; a redirect such as 302 that reaches this point is
        // reported as an error.
        if (response->status < 200 || response->status > 299) {
          pull.answer = err("Primary returned error: " + net::status_line(response->status));
          return;
        }
        auto parsed = json::parse(response->body);
        if (!parsed) {
          pull.answer = err("Failed to parse response: " + parsed.error());
          return;
        }
        pull.answer = std::move(parsed).value();
      },
      [](db::Connection& conn, const Services&, const Actor&, Pull&& pull) -> Result<std::string> {
        // Leaves before the merge, so a failed request or an unreadable body changes no row.
        if (!pull.answer) return err(std::move(pull.answer).error());
        return purchase_data_counts_text(TRY(merge_purchase_data(conn, *pull.answer)));
      });
}

}  // namespace

Result<std::string> sync_purchase_data(CommandContext& ctx, const std::string& token, const net::HttpClient& http) {
  auto synced = pull_purchase_data(ctx, token, http);
  // Only the poisoned lock text gets the prefix; every other error passes through unchanged.
  if (!synced && synced.error() == db::kPoisonedLockText) return err("DB lock failed: " + synced.error());
  return synced;
}

Result<std::string> sync_purchase_data_command(CommandContext& ctx, TokenArgs args) {
  return sync_purchase_data(ctx, args.token, net::system_http_client());
}

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::purchasing
