/*
 * Lists credit notes and refunds, and voids a credit note in two steps. The first step only
 * gathers the request and a manager PIN check; the second consumes them, tests whether the void is
 * still allowed and carries it out. All tests and writes of the second step share one immediate
 * transaction, so an early return leaves without committing and the note, its refunds, the
 * customer's credit, the points and the wastage change together. The day figures event and the
 * relay to other terminals wait until the commit has succeeded.
 */
#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "commands/cancellations/cancellation_store.hpp"
#include "commands/cancellations/cancellations.hpp"
#include "commands/credit/adjustments.hpp"
#include "commands/kit/day_figures.hpp"
#include "commands/loyalty/reversal.hpp"
#include "commands/recipes/kot_cancel_wastage.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"
#include "records/orders/order_store.hpp"
#include "records/payments/payment_store.hpp"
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
    // SQL placeholders count from 1 and the vector from 0, so params[0] binds to ?1.
    if (auto b = stmt->bind(static_cast<int>(i + 1), params[i]); !b) return err(b.error().text());
  }
  models::RowReader<T> reader;
  std::vector<T> out;
  while (true) {
    auto more = stmt->step();
    // A step that fails ends the whole read with an error; only a row that was fetched but cannot
    // be converted is skipped below.
    if (!more) return err(more.error().text());
    if (!*more) break;
    auto row = reader(stmt->row());
    if (row) out.push_back(std::move(row).value());
  }
  return out;
}

// "2027-01-02" as "02-01-2027", as the screens show a day.
std::string day_month_year(const std::string& iso) {
  // Only the length and the two dashes are tested. Text of another shape, such as "2027-1-2" with
  // its 8 characters, comes back unchanged, so a message still shows something.
  if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-') return iso;
  return iso.substr(8, 2) + "-" + iso.substr(5, 2) + "-" + iso.substr(0, 4);
}

}  // namespace

Result<models::CreditNote> get_credit_note(db::Connection& conn, const Services&, const Actor&, std::string_view id) {
  auto note = read_credit_note(conn, id);
  if (!note) return err("Credit note not found: " + note.error().text());
  return std::move(note).value();
}

// The range applies only when both dates are given, includes both end days and has no row limit.
// In all other cases the newest 100 notes are returned. The dates are bound as text, so they must
// be written in the same form as business_date for the comparison to follow the calendar.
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

// Reads what the PIN check needs but does not look at its outcome, and does not read the note
// either. A wrong PIN, an unknown id or a note that may not be voided is therefore reported by
// finish_credit_note_void.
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
  // The PIN outcome is settled before the transaction opens, so a refused PIN returns without ever
  // taking the write lock.
  if (v.pin_check) TRY(v.pin_check->outcome());
  // Read inside the write transaction, so that no refund or payment of the
  // order moves between the checks and the void.
  auto tx = conn.immediate_transaction();
  if (!tx) return err(tx.error().text());
  auto state = read_credit_note_void_state(conn, v.id);
  if (!state) return err("Credit note not found");
  // Because the status is read under the write lock, the second of two voids of one note sees
  // "voided" here and stops before money or points are given back twice.
  if (state->status == "voided") return err("Credit note is already voided");
  const std::string& number = state->credit_note_number;
  // A note's money went back from its own terminal's drawer, and only that
  // terminal's copy of it travels to the others.
  const std::string here = db::get_terminal_id_or_default(conn);
  // A note that carries no terminal id passes this test and can be voided here.
  if (!state->terminal_id.empty() && state->terminal_id != here) {
    return err("Credit note " + number + " was issued on terminal " + state->terminal_id +
               ": void it there, where its refund was paid out");
  }
  // Voiding puts what the note refunded back into the sale, so the sale must
  // still stand as the note left it.
  if (state->order_status.empty()) {
    return err("Cannot void credit note " + number + ": its order " + state->original_order_number +
               " is no longer kept here");
  }
  if (state->order_status != "paid" && state->order_status != "completed") {
    return err("Cannot void credit note " + number + ": order " + state->original_order_number +
               " has been cancelled, so the sale it refunded no longer stands");
  }
  // One such refund is enough to refuse, since a note is voided as a whole or not at all.
  if (state->refunds_taken_back > 0) {
    return err("Cannot void credit note " + number + ": a payment it refunded has since been cancelled");
  }
  // A closed day's figures stay as its Z report filed them, the note's
  // refund among them; what undoes it now enters today's, once.
  if (state->day_closed) {
    return err("Cannot void credit note " + number + ": its day, " + day_month_year(state->business_date) +
               ", is closed and its refund stays in that day's Z report. If the refund was a mistake, ring up what "
               "it refunded as a new sale today");
  }

  // The note is marked first, then its refunds, then the order. The order step receives the order
  // id and no note id, so the void must already stand in the rows when it runs.
  if (auto r = mark_credit_note_voided(conn, v.id, services.now_text(), actor.user_id, actor.username, v.reason); !r) {
    return err("Failed to void credit note: " + r.error().text());
  }
  if (auto r = payments::void_refunds_of_note(conn, v.id); !r) {
    return err("Failed to void credit note: " + r.error().text());
  }
  if (auto r = orders::restore_voided_refunds(conn, state->original_order_id); !r) {
    return err("Failed to void credit note: " + r.error().text());
  }
  TRY(credit::void_credit_reversal_of_note(conn, services, actor, state->original_order_id, v.id, number));
  // The points are given back for the lines this note covered, not for the whole order, so their
  // ids are collected first.
  auto lines = conn.query_column<std::string>("SELECT order_item_id FROM credit_note_items WHERE credit_note_id = ?1",
                                              v.id);
  if (!lines) return err("Failed to void credit note: " + lines.error().text());
  if (auto points = loyalty::give_back_note_loyalty(conn, state->original_order_id, v.id, number, *lines); !points) {
    return err("Failed to void credit note: " + points.error());
  }
  // Wastage is reversed by the note's number, while the refunds above are found by its id.
  if (auto r = recipes::reverse_refund_wastage(conn, number, services.now()); !r) {
    return err("Failed to void credit note: " + r.error());
  }
  // The audit entry is written before the commit, so a void whose entry cannot be written is not
  // committed.
  auto audited = audit::record_audit_entry(conn, services,
                                           {.user_id = actor.user_id,
                                            .username = actor.username,
                                            .action = "credit_note_void",
                                            .entity_type = "credit_note",
                                            .entity_id = v.id,
                                            .details = audit::Details(audit::Details::Style::Compact)
                                                           .text("credit_note", number)
                                                           .text("order_number", state->original_order_number)
                                                           .text("reason", v.reason)
                                                           .str()});
  if (!audited) return err("Audit log failed for credit note void: " + audited.error());
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());

  commands::emit_day_figures_changed(services, "refund");
  // Read again so that the caller gets the note as it stands after the void. The commit is already
  // done, so an error from here on does not take the void back.
  auto note = read_credit_note(conn, v.id);
  if (!note) return err("Credit note not found: " + note.error().text());
  // The void goes to the other terminals with the order's rows.
  sync::relay_order_rows(services.sync(), {note->original_order_id});
  return std::move(note).value();
}

// The range is matched against the order's business date, not the time of the refund. An order of
// the 1st refunded on the 3rd appears in a report for the 1st and not in one for the 3rd. Orders
// without a business date are left out.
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
