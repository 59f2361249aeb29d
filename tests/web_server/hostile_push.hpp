#pragma once
// What a joined terminal's push may try against the primary's numbers and
// rows: an order of its own as rows straight into the tables, and the bends
// that claim another terminal's credit-note series, a row as the primary's,
// and counts beyond the stored lines.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/cancellations/commands.hpp"
#include "common/result.hpp"
#include "crypto/credentials.hpp"
#include "db/database.hpp"
#include "sync/full_sync/bundle.hpp"
#include "sync/full_sync/export.hpp"

namespace tavolyn::testing {

// The record `id` of a bundle's table; throws when the bundle has none.
template <class R>
R& by_id(std::vector<R>& records, const std::string& id) {
  auto found = std::find_if(records.begin(), records.end(), [&](const R& r) { return r.id == id; });
  if (found == records.end()) throw std::runtime_error("no record " + id + " in the bundle");
  return *found;
}

// An order of `terminal` with one line of Dal ("li-" + id) at quantity 2, as SQL.
inline std::string terminal_order_sql(const std::string& id, const std::string& terminal, const std::string& status) {
  return "INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount, "
         "service_charge, packaging_charge, round_off, grand_total, business_date, created_at, updated_at, "
         "terminal_id) VALUES ('" + id + "', 'N-" + id + "', 'takeaway', '" + status + "', 250, 12.5, 6.25, 6.25, "
         "0, 0, 0.5, 263, '2025-03-14', '2025-03-14T09:00:00+05:30', '2025-03-14T09:00:00+05:30', '" + terminal +
         "');"
         "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
         "status, created_at) VALUES ('li-" + id + "', '" + id + "', 'item-1', 'Dal', 2, 125, 5, 250, 'pending', "
         "'2025-03-14T09:00:00+05:30');"
         // The tax rows of its bill.
         "INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
         "tax_amount, display_order) VALUES ('tc-" + id + "', '" + id + "', 'CGST', 'CGST', 2.5, 250, 6.25, 1), ('ts-" +
         id + "', '" + id + "', 'SGST', 'SGST', 2.5, 250, 6.25, 2)";
}

// T9's paid order "o-t9" at quantity 1, with a served KOT line of it.
inline std::string t9_order_sql() {
  return terminal_order_sql("o-t9", "T9", "paid") +
         ";UPDATE order_items SET quantity = 1 WHERE id = 'li-o-t9';"
         "INSERT INTO kots (id, order_id, kot_number, station, status, terminal_id, created_at) VALUES "
         "('k-t9', 'o-t9', 'K-T9-001', 'kitchen', 'served', 'T9', '2025-03-14T09:00:00+05:30');"
         "INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, status, created_at) VALUES "
         "('kl-t9', 'k-t9', 'li-o-t9', 'Dal', 1, 'pending', '2025-03-14T09:00:00+05:30')";
}

// Bends T9's export of t9_order_sql(): a new order of its own ("o-t9-new",
// T9-002, open, with its line "li-o-t9-new" and its tax rows, billed as its
// line makes it) which
// may land, one claimed as the primary's, credit notes
// numbered in the primary's series CN-000001 and CN-000002, one claimed as
// the primary's, and o-t9's lines pushed at quantity 5 with 3 refunded and 4
// cancelled. None but o-t9-new may land.
inline void claim_other_terminals_numbers(sync::full_sync::FullSyncBundle& bundle) {
  auto fresh = by_id(bundle.orders, "o-t9");
  fresh.id = "o-t9-new";
  fresh.order_number = "T9-002";
  fresh.status = "active";  // a new sale, not yet paid
  bundle.orders.push_back(fresh);
  auto fresh_line = by_id(bundle.order_items, "li-o-t9");
  fresh_line.id = "li-o-t9-new";
  fresh_line.order_id = "o-t9-new";
  bundle.order_items.push_back(fresh_line);
  for (const char* code : {"tc-", "ts-"}) {
    auto fresh_tax = by_id(bundle.order_tax_breakdowns, std::string(code) + "o-t9");
    fresh_tax.id = std::string(code) + "o-t9-new";
    fresh_tax.order_id = "o-t9-new";
    bundle.order_tax_breakdowns.push_back(fresh_tax);
  }
  auto as_primary = fresh;
  as_primary.id = "o-t9-as-t1";
  as_primary.order_number = "T9-003";
  as_primary.terminal_id = "T1";
  bundle.orders.push_back(as_primary);
  models::CreditNote note;
  note.original_order_id = "o-t9-new";
  note.original_order_number = "T9-002";
  note.reason = "Cold";
  note.status = "issued";
  note.terminal_id = "T9";
  note.created_at = "2025-03-14T10:00:00+05:30";
  for (const char* number : {"CN-000001", "CN-000002"}) {
    note.id = std::string("cn-") + number;
    note.credit_note_number = number;
    bundle.credit_notes.push_back(note);
  }
  note.id = "cn-as-t1";
  note.credit_note_number = "CN-T9-000001";
  note.original_order_id = "o-t9";
  note.terminal_id = "T1";
  bundle.credit_notes.push_back(note);
  auto& line = by_id(bundle.order_items, "li-o-t9");
  line.quantity = 5;
  line.refunded_qty = 3;
  auto& ticket_line = by_id(bundle.kot_items, "kl-t9");
  ticket_line.quantity = 5;
  ticket_line.cancelled_qty = 4;
}

// What `terminal` would push of everything it may hold, as of `now`.
inline Result<sync::full_sync::FullSyncBundle> export_for(db::Database& db, std::string_view terminal,
                                                          SystemTime now) {
  auto conn = TRY(db.lock());
  return sync::full_sync::export_full_sync_bundle(*conn, terminal,
                                                  sync::full_sync::ExportMode{true, std::nullopt, now});
}

// The primary's manager PIN set to "1234", then a refund of `order_id` by
// the holder of `token` with it.
inline Result<models::RefundOrderResult> refund_with_manager_pin(commands::CommandContext& ctx, db::Database& db,
                                                                 const std::string& token,
                                                                 const std::string& order_id) {
  auto hash = TRY(crypto::hash_pin("1234"));
  {
    auto conn = TRY(db.lock());
    TRY(conn->execute("UPDATE settings SET manager_pin = ?1 WHERE id = 1", hash));
  }
  commands::RefundOrderInput input;
  input.reason = "Cold";
  input.manager_pin = "1234";
  return cancellations::refund_order_command(ctx, {token, order_id, input});
}

}  // namespace tavolyn::testing
