#include "commands/cancellations/cancellation_store.hpp"
#include "commands/cancellations/cancellations.hpp"
#include "models/row.hpp"
#include "sync/messages/relay_orders.hpp"

namespace tavolyn::cancellations {
namespace {

// The rows of a list read; a row that cannot be read is left out.
template <class T>
Result<std::vector<T>> readable_rows(db::Connection& conn, const std::string& sql,
                                     const std::vector<std::string>& params) {
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return err(stmt.error().text());
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (auto b = stmt->bind(static_cast<int>(i + 1), params[i]); !b) return err(b.error().text());
  }
  models::RowReader<T> reader;
  std::vector<T> out;
  while (true) {
    auto more = stmt->step();
    if (!more) return err(more.error().text());
    if (!*more) break;
    auto row = reader(stmt->row());
    if (row) out.push_back(std::move(row).value());
  }
  return out;
}

}  // namespace

Result<models::CreditNote> get_credit_note(db::Connection& conn, const Services&, const Actor&, std::string_view id) {
  auto note = read_credit_note(conn, id);
  if (!note) return err("Credit note not found: " + note.error().text());
  return std::move(note).value();
}

Result<std::vector<models::CreditNote>> get_credit_notes(db::Connection& conn, const Services&, const Actor&,
                                                         const std::optional<std::string>& start_date,
                                                         const std::optional<std::string>& end_date) {
  std::string select = std::string("SELECT ") + kCreditNoteColumns + " FROM credit_notes ";
  if (start_date && end_date) {
    return readable_rows<models::CreditNote>(
        conn, select + "WHERE business_date >= ?1 AND business_date <= ?2 ORDER BY created_at DESC",
        {*start_date, *end_date});
  }
  return readable_rows<models::CreditNote>(conn, select + "ORDER BY created_at DESC LIMIT 100", {});
}

Result<VoidCreditNote> prepare_credit_note_void(db::Connection& conn, const Services& services, const Actor&,
                                                std::string_view id, std::string reason, std::string_view pin) {
  VoidCreditNote v;
  v.id = id;
  v.reason = std::move(reason);
  v.pin_check = TRY(auth::ManagerPinCheck::read(conn, services, pin, auth::kManagerPinNotConfigured));
  return v;
}

Result<models::CreditNote> finish_credit_note_void(db::Connection& conn, const Services& services,
                                                   const Actor& actor, VoidCreditNote&& v) {
  if (v.pin_check) TRY(v.pin_check->outcome());
  auto status = read_credit_note_status(conn, v.id);
  if (!status) return err("Credit note not found");
  if (*status == "voided") return err("Credit note is already voided");
  auto r = conn.execute(
      "UPDATE credit_notes SET status = 'voided', voided_at = ?2, voided_by = ?3, voided_by_name = ?4, "
      "void_reason = ?5 WHERE id = ?1",
      v.id, services.now_text(), actor.user_id, actor.username, v.reason);
  if (!r) return err("Failed to void credit note: " + r.error().text());
  auto note = read_credit_note(conn, v.id);
  if (!note) return err("Credit note not found: " + note.error().text());
  // The void goes to the other terminals with the order's rows.
  sync::relay_order_rows(services.sync(), {note->original_order_id});
  return std::move(note).value();
}

Result<std::vector<models::PaymentRefund>> get_refund_report(db::Connection& conn, const Services&, const Actor&,
                                                             std::string_view start_date, std::string_view end_date) {
  return readable_rows<models::PaymentRefund>(
      conn,
      std::string("SELECT ") + kPaymentRefundColumns +
          " FROM payment_refunds r JOIN orders o ON o.id = r.order_id WHERE o.business_date IS NOT NULL "
          "AND o.business_date >= ?1 AND o.business_date <= ?2 ORDER BY r.created_at DESC",
      {std::string(start_date), std::string(end_date)});
}

}  // namespace tavolyn::cancellations
