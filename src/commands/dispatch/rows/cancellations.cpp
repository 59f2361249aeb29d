// The command table's rows of cancellations, refunds, credit notes and order charges.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/dispatch/handlers.hpp"
#include "commands/cancellations/cancellations_args.hpp"

namespace tavolyn::commands::rows {
namespace {

constexpr CommandRow kRows[] = {
    // 10 Cancellations, refunds, credit notes and order charges
    not_built<CancelOrderArgs>("cancel_order", 10, Mode::task),
    not_built<CancelOrderItemArgs>("cancel_order_item", 10, Mode::task),
    not_built<NoArgs>("get_credit_note", 10, Mode::sync),
    not_built<NoArgs>("get_credit_notes", 10, Mode::sync),
    not_built<NoArgs>("get_refund_report", 10, Mode::sync),
    not_built<OverrideOrderChargeArgs>("override_order_charge", 10, Mode::task),
    not_built<PartialRefundOrderArgs>("partial_refund_order", 10, Mode::task),
    not_built<RefundOrderArgs>("refund_order", 10, Mode::task),
    not_built<NoArgs>("reset_order_charge", 10, Mode::task),
    not_built<NoArgs>("void_credit_note", 10, Mode::sync),
};

}  // namespace

std::span<const CommandRow> cancellations() { return kRows; }

}  // namespace tavolyn::commands::rows
