// What a refund would pay back, said before a manager approves it. The
// refund itself is run to its end in a rehearsal and rolled back, so that
// the dialog's promise comes from the very rules that then pay it: the
// shares of each payment, what goes back to her account, and the cash
// rounded as the drawer pays it.
#include "commands/cancellations/cancellations.hpp"
#include "common/log.hpp"

namespace tavolyn::cancellations {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::billing";
// The reason a rehearsed refund carries; nothing of it is kept.
constexpr const char* kPreviewReason = "Refund preview";

// The services of a rehearsal: nothing it does is told to anyone, this
// terminal's screens, the other terminals or the platforms.
Services quiet(const Services& services) {
  Services out = services;
  out.outbox = &commands::no_outbox();
  out.report_days = nullptr;
  out.event_processor = nullptr;
  out.settings_follow_up = nullptr;
  out.till_tasks = nullptr;
  out.sync_slot = nullptr;
  out.relay = nullptr;
  return out;
}

}  // namespace

Result<models::RefundPreview> preview_refund(db::Connection& conn, const Services& services, const Actor& actor,
                                             std::string_view order_id, const commands::RefundPreviewInput& input) {
  const Services silent = quiet(services);
  const std::string code = TRY(validate_credit_note_reason_code(std::nullopt));
  const bool whole = input.items.empty() && !input.refund_service_charge.value_or(false) &&
                     !input.refund_packaging_charge.value_or(false);
  auto log = log::get(kLogTarget);
  // The refund's own log lines follow: they are of a refund that is not kept.
  log->info("Rehearsing a refund of order {} to preview it; nothing of it is kept", order_id);
  models::RefundPreview out;
  {
    auto rehearsal = TRY(conn.rehearse());
    if (whole) {
      auto done = TRY(finish_order_refund(conn, silent, actor,
                                          OrderRefund{.order_id = std::string(order_id),
                                                      .reason = kPreviewReason,
                                                      .reason_code = code,
                                                      .refund_method = input.refund_method,
                                                      .pin_check = std::nullopt}));
      out = {done.refund_amount, std::move(done.payment_refunds)};
    } else {
      models::PartialRefundInput asked;
      asked.reason = kPreviewReason;
      asked.items = input.items;
      asked.refund_service_charge = input.refund_service_charge;
      asked.refund_packaging_charge = input.refund_packaging_charge;
      asked.refund_method = input.refund_method;
      auto done = TRY(finish_partial_refund(conn, silent, actor,
                                            PartialRefund{.order_id = std::string(order_id),
                                                          .reason = kPreviewReason,
                                                          .reason_code = code,
                                                          .input = std::move(asked),
                                                          .pin_check = std::nullopt}));
      out = {done.refund_amount, std::move(done.payment_refunds)};
    }
  }
  log->info("Refund preview of order {} rolled back", order_id);
  return out;
}

}  // namespace tavolyn::cancellations
