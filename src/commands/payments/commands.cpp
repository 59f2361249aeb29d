/*
 * Carries each payment, cash, shift, gateway rate and settlement command to the function that does
 * its work. The shorter commands hand their arguments to with_session or with_permission, the
 * latter with the code found for the command in kRows. Taking a payment is longer: it plans under
 * the database, asks the primary with the database free, writes, and then lets the table go.
 * Taking and cancelling a payment both run inside run_table_act and refuse a bill on a held table
 * before a payment is written or cancelled.
 */
#include "commands/payments/commands.hpp"

#include "commands/kit/run.hpp"
#include "commands/kit/table_locks.hpp"
#include "commands/kit/take_overs.hpp"
#include "commands/payments/drawer.hpp"
#include "commands/payments/payment_grant.hpp"
#include "commands/payments/payments.hpp"
#include "commands/payments/rate_limiter.hpp"
#include "commands/payments/rows.hpp"
#include "commands/payments/settlements.hpp"
#include "records/money.hpp"

namespace tavolyn::payments {

using namespace commands;

// A dine-in order paid in full lets its table go, whoever held it: the
// guests are done and the next ones are seated from any till. The lock map
// is never taken under the database lock: the release follows the payment.
Result<CreatePaymentResult> create_payment_command(CommandContext& ctx, CreatePaymentArgs args) {
  return run_table_act(ctx, EditOf::order, args.input.order_id, [&]() -> Result<CreatePaymentResult> {
    TRY(check_payment_rate_limit(args.input.order_id));
    // args.input is moved from here, so the steps below read request. What comes back has a
    // non-empty idempotency key, and the dereferences of request.idempotency_key further down rely
    // on that.
    auto request = TRY(check_payment_request(std::move(args.input)));
    // A bill is paid where its table is this till's, as a line is added there.
    TRY(refuse_edit_on_held_table(ctx, EditOf::order, request.order_id));
    // Two tills paying one bill at once: the primary grants one of them, and
    // its answer is waited for with the database free.
    bool asked = false;
    // Three stages share one PlannedPayment. The first and last are handed a connection; the
    // middle one is not, and fills in plan.answer, which the last then acts on. The state may
    // change between the stages, so the last one checks the order again.
    auto taken = run_staged(
        ctx, Permitted{args.token, row_code<&create_payment_command>(kRows)},
        [&](db::Connection& conn, const Services& services, const Actor& actor) {
          return plan_payment(conn, services, actor, request);
        },
        [&](PlannedPayment& plan) {
          // A replayed payment is already stored, and a zero amount, possible only for a
          // complimentary payment, takes nothing off the bill. Neither needs a grant: plan.answer
          // stays empty.
          if (plan.replayed || request.amount == 0) return;
          // Set before the call, so that the ask is ended below even when asking comes back with
          // an error.
          asked = true;
          plan.answer = ask_for_payment(ctx.services, *ctx.db,
                                        {request.order_id, *request.idempotency_key, request.amount, plan.grand_total});
        },
        [&](db::Connection& conn, const Services& services, const Actor& actor, PlannedPayment&& plan) {
          return take_planned_payment(conn, services, actor, request, std::move(plan));
        });
    // Its payment written or refused, this till's grant holds the bill no longer.
    if (asked) {
      // Only a completed payment counts as paid: 250.50 ends the ask with 25050 paise, while a
      // refusal or a failure ends it with 0.
      const std::int64_t paid = taken && taken->status == "completed" ? commands::to_paise(taken->amount) : 0;
      // Must come before the TRY on taken, which returns early on an error and would leave the ask
      // open.
      end_payment_ask(ctx.services, *request.idempotency_key, paid);
    }
    auto paid = TRY(std::move(taken));
    // The order's status is read back once the payment is stored. An order not yet paid or
    // completed gives no row, and its table stays locked. A replayed payment passes here too.
    auto table = ctx.db->run([&](db::LockedConnection& conn) -> Result<std::optional<std::string>> {
      auto t = conn->query_one<std::optional<std::string>>(
          "SELECT table_number FROM orders WHERE id = ?1 AND order_type = 'dine_in' AND "
          "status IN ('paid', 'completed')",
          paid.order_id);
      // No row, a failed read and a NULL table number all end as nullopt. The payment is committed
      // by now, so trouble here must not be reported as a failed payment.
      return t ? *t : std::nullopt;
    });
    if (table && *table) {
      release_table_lock(ctx.services, **table, true, "Released table lock for table {} after order {} paid",
                         paid.order_id);
    }
    return paid;
  });
}

// args.id names the payment, not the order, so both calls pass EditOf::payment. The held table is
// checked before the permission.
Result<Payment> cancel_payment_command(CommandContext& ctx, CancelPaymentArgs args) {
  return run_table_act(ctx, EditOf::payment, args.id, [&]() -> Result<Payment> {
    TRY(refuse_edit_on_held_table(ctx, EditOf::payment, args.id));
    return with_permission(ctx, args.token, row_code<&cancel_payment_command>(kRows), cancel_payment, args.id,
                           args.reason);
  });
}

// with_session calls the named function with the connection, the services and the actor, followed
// by the arguments given here. No permission code is named.
Result<std::vector<Payment>> get_payments_command(CommandContext& ctx, OrderPaymentsArgs args) {
  return with_session(ctx, args.token, get_payments, args.order_id);
}

Result<PaymentSummary> get_payment_summary_command(CommandContext& ctx, OrderPaymentsArgs args) {
  return with_session(ctx, args.token, get_payment_summary, args.order_id);
}

Result<std::vector<models::OverpaidOrder>> get_overpaid_orders_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, get_overpaid_orders);
}

Result<CashEntry> add_cash_entry_command(CommandContext& ctx, AddCashEntryArgs args) {
  return with_session(ctx, args.token, add_cash_entry, args.input);
}

Result<std::vector<CashEntry>> get_cash_entries_command(CommandContext& ctx, GetCashEntriesArgs args) {
  return with_session(ctx, args.token, get_cash_entries, args.date);
}

Result<std::string> delete_cash_entry_command(CommandContext& ctx, DeleteCashEntryArgs args) {
  // row_code is given this very command as its template argument. A command copied from another
  // must name itself here, or it would ask for the other one's permission.
  return with_permission(ctx, args.token, row_code<&delete_cash_entry_command>(kRows), delete_cash_entry,
                         args.entry_id);
}

Result<Shift> open_shift_command(CommandContext& ctx, OpenShiftArgs args) {
  return with_session(ctx, args.token, open_shift, args.input);
}

Result<Shift> close_shift_command(CommandContext& ctx, CloseShiftArgs args) {
  return with_session(ctx, args.token, close_shift, args.shift_id, args.input);
}

Result<std::optional<Shift>> get_current_shift_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, get_current_shift);
}

Result<std::vector<Shift>> get_shift_history_command(CommandContext& ctx, ShiftHistoryArgs args) {
  return with_session(ctx, args.token, get_shift_history, args.limit);
}

Result<ShiftSummary> get_shift_summary_command(CommandContext& ctx, ShiftIdArgs args) {
  return with_session(ctx, args.token, get_shift_summary, args.shift_id);
}

Result<std::vector<GatewayRate>> get_gateway_rates_command(CommandContext& ctx, TokenArgs args) {
  // Even reading the rates names a permission, unlike the payment and cash reads above, which need
  // a session only.
  return with_permission(ctx, args.token, row_code<&get_gateway_rates_command>(kRows), get_gateway_rates);
}

Result<GatewayRate> create_gateway_rate_command(CommandContext& ctx, CreateGatewayRateArgs args) {
  return with_permission(ctx, args.token, row_code<&create_gateway_rate_command>(kRows), create_gateway_rate,
                         args.input);
}

Result<GatewayRate> update_gateway_rate_command(CommandContext& ctx, UpdateGatewayRateArgs args) {
  return with_permission(ctx, args.token, row_code<&update_gateway_rate_command>(kRows), update_gateway_rate, args.id,
                         args.input);
}

Result<std::string> delete_gateway_rate_command(CommandContext& ctx, TokenIdArgs args) {
  return with_permission(ctx, args.token, row_code<&delete_gateway_rate_command>(kRows), delete_gateway_rate, args.id);
}

Result<std::vector<GatewayRate>> auto_seed_gateway_rates_command(CommandContext& ctx, TokenArgs args) {
  return with_permission(ctx, args.token, row_code<&auto_seed_gateway_rates_command>(kRows), auto_seed_gateway_rates);
}

Result<SettlementValidation> validate_settlement_command(CommandContext& ctx, ValidateSettlementArgs args) {
  return with_permission(ctx, args.token, row_code<&validate_settlement_command>(kRows), validate_settlement,
                         args.input);
}

Result<SettlementSaveResult> record_settlement_command(CommandContext& ctx, RecordSettlementArgs args) {
  return with_permission(ctx, args.token, row_code<&record_settlement_command>(kRows), record_settlement, args.input);
}

Result<SettlementRecord> update_settlement_status_command(CommandContext& ctx, UpdateSettlementStatusArgs args) {
  return with_permission(ctx, args.token, row_code<&update_settlement_status_command>(kRows), update_settlement_status,
                         args.record_id, args.status, args.notes);
}

Result<std::string> delete_settlement_record_command(CommandContext& ctx, SettlementRecordIdArgs args) {
  return with_permission(ctx, args.token, row_code<&delete_settlement_record_command>(kRows), delete_settlement_record,
                         args.record_id);
}

Result<SettlementReport> get_settlement_report_command(CommandContext& ctx, SettlementReportArgs args) {
  // The filters are filled by position: method, gateway, status. Keep this order in step with
  // SettlementReportFilters.
  return with_permission(ctx, args.token, row_code<&get_settlement_report_command>(kRows), get_settlement_report,
                         args.start_date, args.end_date,
                         SettlementReportFilters{args.method_filter, args.gateway_filter, args.status_filter});
}

// The span views kRows itself, the same rows that row_code reads above, so the table handed out
// and the codes checked come from one source.
std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::payments
