#pragma once
// The rows of one order that a committed change wrote (change_capture.hpp),
// so that every other terminal holds the same bill (lines, add-ons, tax
// rows, payments, refunds with their credit notes, KOTs and their lines),
// not only the order's top. Each row is in its full-sync record form, its
// fields that hold nothing left out, and is applied by the same
// forward-only rules as a full-sync import; a list with no row is left out.
// In the entry's text a row of the order's own lists leaves out its
// "orderId" where it is the entry's "orderId" (a line moved from another
// order keeps its own), and the payload's reader puts it back before the
// rows are read (sync_message.cpp): every row in memory is whole.
// It is an entry of the change log, which hands it to a terminal that was
// away; it never waits in the offline queue.
//
// The cancellations of the order's lines and tickets travel with the rows:
// a receiver that holds a cancellation the sender had not heard of (or the
// other way round) can tell which of the copy's quantities predate it, so a
// cancelled line or unit never comes back from a copy read before the
// cancellation reached its sender. Older senders leave both lists out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/compact_rows.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "models/kots/kot.hpp"
#include "models/money/credit_note.hpp"
#include "models/money/payment.hpp"
#include "models/orders/order.hpp"
#include "models/orders/order_item.hpp"
#include "models/orders/order_logs.hpp"

namespace tavolyn::sync {

struct OrderRecordsEvent {
  static constexpr std::string_view kType = "order_records";
  static constexpr std::string_view kAlternative = "OrderRecords";
  std::string order_id;
  json::CompactRows<models::Order> orders;  // the order itself; empty when it is stored nowhere any more
  json::CompactRows<models::OrderItem> order_items;
  json::CompactRows<models::SyncOrderItemAddon> order_item_addons;
  json::CompactRows<models::OrderTaxBreakdown> order_tax_breakdowns;
  json::CompactRows<models::Payment> payments;
  json::CompactRows<models::PaymentRefund> payment_refunds;
  json::CompactRows<models::SyncKot> kots;
  json::CompactRows<models::SyncKotItem> kot_items;
  // The refunds' tax rows and the credit notes issued against the order,
  // with their lines and tax rows: a refund names its credit note, so the
  // one travels with the other.
  json::CompactRows<models::PaymentRefundTaxBreakdown> payment_refund_tax_breakdowns;
  json::CompactRows<models::CreditNote> credit_notes;
  json::CompactRows<models::SyncCreditNoteItem> credit_note_items;
  json::CompactRows<models::CreditNoteTaxBreakdown> credit_note_tax_breakdowns;
  json::CompactRows<models::SyncOrderCancellation> order_cancellations;
  json::CompactRows<models::SyncKotCancellation> kot_cancellations;
  // Lines of the order that the change deleted here. The rows alone cannot
  // say so: a line another terminal added meanwhile is missing from them too.
  std::vector<std::string> removed_item_ids;
  // With the order's own row: the digest of the lines and add-ons its bill
  // was made over where it was written (change_capture.hpp's
  // billed_digest). A copy carries only the rows its change wrote, so this
  // is how a receiver tells that it holds a line the bill does not count.
  // Empty in a whole copy, whose lines say it themselves.
  std::string billed_digest;
  // In place of the order's own row (then not in `orders`): the columns its
  // change wrote, by their keys in the row's record, beside "updatedAt",
  // the stamp the receiver weighs it by. Sent only where every terminal that
  // applied the sender's entries in their turn holds the row the change was
  // made on (its last entry of the order carried it); a receiver lays them
  // over the row it holds (change_capture.hpp order_from_columns).
  std::optional<json::Value> order_columns;
  // In place of lines of the order (then not in `orderItems`), and the same
  // way: each one's "id" and the columns its change wrote.
  std::optional<json::Value> line_columns;
  // In place of tax rows of the order (then not in `orderTaxBreakdowns`),
  // which a recalculation rewrites where they stand: each one's "id" and the
  // columns its change wrote, laid over the row held alike. With both lists
  // the order's tax rows are all there.
  std::optional<json::Value> tax_row_columns;
  // Tax rows of the order that the change deleted here (a recalculation
  // drops a component that no longer carries tax): a receiver deletes
  // these by name, since the rows a change wrote say nothing of the rest.
  std::vector<std::string> removed_tax_row_ids;
  // The entries of the orders this change moved lines or KOTs out of, each
  // as its own entry would carry it. A moved row travels in the entry of
  // the order it moved to, under that order's id; the order it left is
  // billed anew by the same change, so that a receiver takes both bills
  // with the move, in one transaction, and judges them together: the two
  // orders never stand apart between two entries. Older senders never send it.
  std::vector<OrderRecordsEvent> moved_from;
  // In an entry of its own of an order a move left, which carries nothing
  // else and comes before the move's entry: the order the rows moved to.
  // A receiver of this release takes the move with that entry; a terminal
  // of an earlier release, which cannot move a row, is sent in its place
  // this order's whole copy naming the moved rows as removed from it, so
  // that the moved-to order's copy that follows brings them anew
  // (older_peer.hpp).
  std::optional<std::string> moved_to = std::nullopt;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderRecordsEvent>) {
  using namespace tavolyn::json;
  using E = OrderRecordsEvent;
  return record<E>("OrderRecordsEvent", field("orderId", &E::order_id),
                   field("orders", &E::orders).skip_if_empty().defaults_to_empty(),
                   field("orderItems", &E::order_items).skip_if_empty().defaults_to_empty(),
                   field("orderItemAddons", &E::order_item_addons).skip_if_empty().defaults_to_empty(),
                   field("orderTaxBreakdowns", &E::order_tax_breakdowns).skip_if_empty().defaults_to_empty(),
                   field("payments", &E::payments).skip_if_empty().defaults_to_empty(),
                   field("paymentRefunds", &E::payment_refunds).skip_if_empty().defaults_to_empty(),
                   field("kots", &E::kots).skip_if_empty().defaults_to_empty(),
                   field("kotItems", &E::kot_items).skip_if_empty().defaults_to_empty(),
                   field("orderCancellations", &E::order_cancellations).skip_if_empty().defaults_to_empty(),
                   field("kotCancellations", &E::kot_cancellations).skip_if_empty().defaults_to_empty(),
                   field("removedItemIds", &E::removed_item_ids).skip_if_empty().defaults_to_empty(),
                   field("paymentRefundTaxBreakdowns", &E::payment_refund_tax_breakdowns).skip_if_empty().defaults_to_empty(),
                   field("creditNotes", &E::credit_notes).skip_if_empty().defaults_to_empty(),
                   field("creditNoteItems", &E::credit_note_items).skip_if_empty().defaults_to_empty(),
                   field("creditNoteTaxBreakdowns", &E::credit_note_tax_breakdowns).skip_if_empty().defaults_to_empty(),
                   field("billedDigest", &E::billed_digest).skip_if_empty().defaults_to_empty(),
                   field("orderColumns", &E::order_columns).skip_if_absent(),
                   field("lineColumns", &E::line_columns).skip_if_absent(),
                   field("taxRowColumns", &E::tax_row_columns).skip_if_absent(),
                   field("removedTaxRowIds", &E::removed_tax_row_ids).skip_if_empty().defaults_to_empty(),
                   field("movedFrom", &E::moved_from).skip_if_empty().defaults_to_empty(),
                   field("movedTo", &E::moved_to).skip_if_absent().defaults_to_empty());
}

// Rows a terminal wrote outside any order (its drawer's cash entries and
// shifts), and the primary's changes of what every terminal sells from (the
// menu, the floor plan, users, roles and the settings). A command names what
// it changed; the rows themselves are read after it has let go of the
// database and travel as a full-sync bundle's text (only the lists that
// changed, the master tables in its "masterData"), applied by the same
// forward-only import as a full sync. Only the primary's copy of the menu,
// floor plan, users, roles and settings is ever taken.
struct RecordsChangedEvent {
  static constexpr std::string_view kType = "records_changed";
  static constexpr std::string_view kAlternative = "RecordsChanged";
  // What changed: a table's name ("settings", "menu_items"), or "<table>/<id>"
  // for one row of a terminal's own (a cash entry, a shift).
  std::vector<std::string> changed;
  // The bundle's text; empty in a command's own note of what it changed.
  std::string bundle;
};

template <class = void>
constexpr auto json_record(std::type_identity<RecordsChangedEvent>) {
  using namespace tavolyn::json;
  using E = RecordsChangedEvent;
  return record<E>("RecordsChangedEvent", field("changed", &E::changed),
                   field("bundle", &E::bundle).skip_if_empty().defaults_to_empty());
}

}  // namespace tavolyn::sync
