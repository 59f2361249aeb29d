/*
 * Reads orders with their items, addons, cancellations, offers and discounts, either by date
 * across the tables or for a single order. The dated exporters pair a select with a filter built
 * from the mode and hand both to filtered(), directly or through by_calendar_day(). The one-order
 * functions reuse the order and item selects here and those of the money and kitchen lists, but
 * filter them by order id. They fill a bundle list by list, and the first failure is returned in
 * place of a partial bundle.
 */
#include "sync/full_sync/export.hpp"

#include "sync/full_sync/export_rows.hpp"

namespace tavolyn::sync::full_sync {
using namespace export_rows;

// ---------------------------------------------------------------- orders

namespace {
// Values the record should not carry are replaced in SQL, row by row. finite_or_zero catches
// infinity as well as NULL, zero_if_null only NULL. A version of 3 stays 3, while one that is not
// a 32-bit integer reads as 1. synced is true for 1 alone but sc_refunded for any non-zero 32-bit
// integer, so a stored 2 is false in the first and true in the second.
const std::string& orders_select() {
  static const std::string select =
      "SELECT " +
      select_list<models::Order>(
          "", {{"subtotal", finite_or_zero("subtotal")},
               {"tax_amount", finite_or_zero("tax_amount")},
               {"cgst_amount", finite_or_zero("cgst_amount")},
               {"sgst_amount", finite_or_zero("sgst_amount")},
               {"service_charge", finite_or_zero("service_charge")},
               {"packaging_charge", finite_or_zero("packaging_charge")},
               {"round_off", finite_or_zero("round_off")},
               {"grand_total", finite_or_zero("grand_total")},
               {"discount_amount", zero_if_null("discount_amount")},
               {"offer_discount_amount", zero_if_null("offer_discount_amount")},
               {"loyalty_points_redeemed", zero_if_null("loyalty_points_redeemed")},
               {"loyalty_redemption_amount", zero_if_null("loyalty_redemption_amount")},
               {"loyalty_points_earned", zero_if_null("loyalty_points_earned")},
               {"loyalty_points_reversed", zero_if_null("loyalty_points_reversed")},
               {"loyalty_amount_restored", zero_if_null("loyalty_amount_restored")},
               {"version", int_or("version", "1")},
               {"synced", "(typeof(synced) = 'integer' AND synced = 1)"},
               {"source", text_or("source", "pos")},
               {"vat_amount", zero_if_null("vat_amount")},
               {"food_subtotal", zero_if_null("food_subtotal")},
               {"liquor_subtotal", zero_if_null("liquor_subtotal")},
               {"sc_refunded", non_zero("sc_refunded")},
               {"pkg_refunded", non_zero("pkg_refunded")},
               // The lock of a payment in progress stays with the terminal that holds it.
               {"payment_locked", "0"}}) +
      " FROM orders";
  return select;
}
}  // namespace

// The row is the order itself, so its own id is the order column given to of_others_orders; the
// child lists pass their link to the order instead.
Result<std::vector<models::Order>> export_orders(db::Connection& conn, const ExportMode& mode) {
  const std::string& select = orders_select();
  return filtered<models::Order>(
      conn, mode, "orders", select,
      of_others_orders(mode, date_or_since_filter(mode, conn, "business_date", "updated_at", NaiveTimes::utc), "id"));
}

namespace {
// The join lends the order's dates to the filter and adds no columns to the result. The
// expressions need oi. because orders has a discount_amount as well.
const std::string& order_items_select() {
  static const std::string select =
      "SELECT " +
      select_list<models::OrderItem>("oi.", {{"unit_price", finite_or_zero("oi.unit_price")},
                                             {"total_price", finite_or_zero("oi.total_price")},
                                             {"discount_percent", zero_if_null("oi.discount_percent")},
                                             {"discount_amount", zero_if_null("oi.discount_amount")},
                                             {"is_comp", zero_if_null("oi.is_comp")},
                                             {"is_liquor", zero_if_null("oi.is_liquor")},
                                             {"refunded_qty", zero_if_null("oi.refunded_qty")}}) +
      " FROM order_items oi JOIN orders o ON o.id = oi.order_id";
  return select;
}
}  // namespace

// Items go by their order's dates, so a changed order is read with its unchanged items too.
Result<std::vector<models::OrderItem>> export_order_items(db::Connection& conn, const ExportMode& mode) {
  const std::string& select = order_items_select();
  return filtered<models::OrderItem>(
      conn, mode, "order_items", select,
      of_others_orders(mode, date_or_since_filter(mode, conn, "o.business_date", "o.updated_at", NaiveTimes::utc),
                       "oi.order_id"));
}

// Unlike items, addons are chosen by their own created_at. Their order is reached through
// order_item_id, so a correlated subquery stands in for the order column; it gives NULL when the
// item row is gone.
Result<std::vector<models::SyncOrderItemAddon>> export_order_item_addons(db::Connection& conn, const ExportMode& mode) {
  static const std::string select =
      "SELECT " + select_list<models::SyncOrderItemAddon>("") + " FROM order_item_addons";
  return filtered<models::SyncOrderItemAddon>(
      conn, mode, "order_item_addons", select,
      of_others_orders(mode, today_or_since_filter(mode, "created_at", NaiveTimes::utc),
                       "(SELECT order_id FROM order_items WHERE id = order_item_id)"));
}

Result<std::vector<models::SyncOrderCancellation>> export_order_cancellations(db::Connection& conn,
                                                                             const ExportMode& mode) {
  // Times without an offset are read as local here, while the offer and discount lists below read
  // theirs as UTC. At UTC+5:30, a cancellation stamped 20:00 would, if read as UTC, count as 01:30
  // on the next day.
  return by_calendar_day<models::SyncOrderCancellation>(conn, mode, "order_cancellations", NaiveTimes::local);
}

// ---------------------------------------------------------------- offers and discounts

Result<std::vector<models::SyncOrderOffer>> export_order_offers(db::Connection& conn, const ExportMode& mode) {
  // The name is used twice, as the table to read and as the word in the failure texts. The row's
  // created_at alone decides, without a look at its order.
  return by_calendar_day<models::SyncOrderOffer>(conn, mode, "order_offers", NaiveTimes::utc);
}

Result<std::vector<models::SyncOfferUsage>> export_offer_usages(db::Connection& conn, const ExportMode& mode) {
  return by_calendar_day<models::SyncOfferUsage>(conn, mode, "offer_usages", NaiveTimes::utc);
}

Result<std::vector<models::SyncCouponUsage>> export_coupon_usages(db::Connection& conn, const ExportMode& mode) {
  return by_calendar_day<models::SyncCouponUsage>(conn, mode, "coupon_usages", NaiveTimes::utc);
}

Result<std::vector<models::SyncDiscountLog>> export_discount_logs(db::Connection& conn, const ExportMode& mode) {
  return by_calendar_day<models::SyncDiscountLog>(conn, mode, "discount_logs", NaiveTimes::utc);
}

// ---------------------------------------------------------------- one order

Result<FullSyncBundle> export_order_records(db::Connection& conn, std::string_view terminal_id,
                                            std::string_view order_id) {
  const std::vector<std::string> id{std::string(order_id)};
  // One placeholder and one value, a match that bind_values checks. The column is pasted into the
  // SQL, so it has to be a literal such as those below; the order id is bound.
  auto of_order = [&](std::string_view column) { return ExportFilter{std::string(column) + " = ?", id}; };
  const ExportMode mode{};  // one order's lists name a failure as the full export's do
  FullSyncBundle b;
  b.terminal_id = std::string(terminal_id);
  b.orders = TRY(filtered<models::Order>(conn, mode, "orders", orders_select(), of_order("id")));
  // The bundle's date is the order's business date, or empty text if that is NULL. An unknown id
  // is no error: orders stays empty, sync_date keeps its default and the queries below still run.
  if (!b.orders.empty()) b.sync_date = b.orders.front().business_date.value_or("");
  b.order_items = TRY(filtered<models::OrderItem>(conn, mode, "order_items", order_items_select(), of_order("oi.order_id")));
  // Joined to order_items so that the filter can use oi.order_id; the a. prefix keeps the addon's
  // id apart from the item's.
  static const std::string addons = "SELECT " + select_list<models::SyncOrderItemAddon>("a.") +
                                    " FROM order_item_addons a JOIN order_items oi ON oi.id = a.order_item_id";
  b.order_item_addons =
      TRY(filtered<models::SyncOrderItemAddon>(conn, mode, "order_item_addons", addons, of_order("oi.order_id")));
  b.order_tax_breakdowns =
      TRY(filtered<models::OrderTaxBreakdown>(conn, mode, "order_tax_breakdown", order_tax_select(), of_order("tb.order_id")));
  b.payments = TRY(filtered<models::Payment>(conn, mode, "payments", payments_select(), of_order("p.order_id")));
  b.payment_refunds =
      TRY(filtered<models::PaymentRefund>(conn, mode, "payment_refunds", payment_refunds_select(), of_order("pr.order_id")));
  // Refund tax rows, and below them a note's lines and tax rows, are reached through their parent:
  // the select joins it, and the filter names the parent's order column.
  b.payment_refund_tax_breakdowns = TRY(filtered<models::PaymentRefundTaxBreakdown>(
      conn, mode, "payment_refund_tax_breakdown", refund_tax_select(), of_order("pr.order_id")));
  b.credit_notes =
      TRY(filtered<models::CreditNote>(conn, mode, "credit_notes", credit_notes_select(), of_order("original_order_id")));
  b.credit_note_items = TRY(filtered<models::SyncCreditNoteItem>(conn, mode, "credit_note_items",
                                                                 credit_note_items_select(), of_order("cn.original_order_id")));
  b.credit_note_tax_breakdowns = TRY(filtered<models::CreditNoteTaxBreakdown>(
      conn, mode, "cn_tax_breakdown", cn_tax_select(), of_order("cn.original_order_id")));
  // The filter's column must fit the select's aliases: bare order_id for kots_select, k.order_id
  // for kot_items_select. A wrong prefix makes the statement fail to prepare.
  b.kots = TRY(filtered<models::SyncKot>(conn, mode, "kots", kots_select(), of_order("order_id")));
  b.kot_items = TRY(filtered<models::SyncKotItem>(conn, mode, "kot_items", kot_items_select(), of_order("k.order_id")));
  // Read by order without a date, so cancellations made on different days come together.
  static const std::string line_cancellations =
      "SELECT " + select_list<models::SyncOrderCancellation>("") + " FROM order_cancellations";
  b.order_cancellations = TRY(filtered<models::SyncOrderCancellation>(conn, mode, "order_cancellations",
                                                                      line_cancellations, of_order("order_id")));
  static const std::string kot_cancellations =
      "SELECT " + select_list<models::SyncKotCancellation>("") + " FROM kot_cancellations";
  b.kot_cancellations = TRY(filtered<models::SyncKotCancellation>(conn, mode, "kot_cancellations", kot_cancellations,
                                                                  of_order("order_id")));
  return b;
}

// Exports just what c names. Its id lists, such as lines or payments, pick single rows; its flags,
// such as tax_rows, read the order's whole set of that kind. A list not asked for stays empty,
// which looks the same as one that was asked for and matched no rows.
Result<FullSyncBundle> export_order_changes(db::Connection& conn, std::string_view terminal_id,
                                            std::string_view order_id, const OrderChanges& c) {
  const std::vector<std::string> id{std::string(order_id)};
  auto of_order = [&](std::string_view column) { return ExportFilter{std::string(column) + " = ?", id}; };
  // The ids a change wrote, of this order only: a row of another order
  // that shares an id is no row of this one.
  auto of_ids = [&](std::string_view column, std::string_view order_column, const std::vector<std::string>& ids) {
    // For two ids on oi.id this gives oi.order_id = ? AND oi.id IN (?, ?) with the values order,
    // first, second. Values are bound by position, so the order id has to go in first.
    std::string fragment = std::string(order_column) + " = ? AND " + std::string(column) + " IN (";
    std::vector<std::string> values{std::string(order_id)};
    for (std::size_t i = 0; i < ids.size(); ++i) {
      fragment += i == 0 ? "?" : ", ?";
      values.push_back(ids[i]);
    }
    // Without ids this would end in IN (), which SQLite takes as matching nothing; the calls below
    // test for an empty list first and skip the query.
    return ExportFilter{fragment + ")", std::move(values)};
  };
  const ExportMode mode{};
  FullSyncBundle b;
  b.terminal_id = std::string(terminal_id);
  // sync_date is taken from the order row, so without top the bundle keeps its default date.
  if (c.top) {
    b.orders = TRY(filtered<models::Order>(conn, mode, "orders", orders_select(), of_order("id")));
    if (!b.orders.empty()) b.sync_date = b.orders.front().business_date.value_or("");
  }
  if (!c.lines.empty()) {
    b.order_items = TRY(filtered<models::OrderItem>(conn, mode, "order_items", order_items_select(),
                                                    of_ids("oi.id", "oi.order_id", c.lines)));
  }
  if (!c.addons.empty()) {
    // The same text as in export_order_records, held in a separate static, as are the two
    // cancellation selects below; a change to one has to be made in both functions.
    static const std::string addons = "SELECT " + select_list<models::SyncOrderItemAddon>("a.") +
                                      " FROM order_item_addons a JOIN order_items oi ON oi.id = a.order_item_id";
    b.order_item_addons = TRY(filtered<models::SyncOrderItemAddon>(conn, mode, "order_item_addons", addons,
                                                                   of_ids("a.id", "oi.order_id", c.addons)));
  }
  if (c.tax_rows) {
    b.order_tax_breakdowns = TRY(
        filtered<models::OrderTaxBreakdown>(conn, mode, "order_tax_breakdown", order_tax_select(), of_order("tb.order_id")));
  }
  if (!c.payments.empty()) {
    b.payments =
        TRY(filtered<models::Payment>(conn, mode, "payments", payments_select(), of_ids("p.id", "p.order_id", c.payments)));
  }
  if (!c.refunds.empty()) {
    b.payment_refunds = TRY(filtered<models::PaymentRefund>(conn, mode, "payment_refunds", payment_refunds_select(),
                                                            of_ids("pr.id", "pr.order_id", c.refunds)));
  }
  // A named refund brings tax rows even when the flag is off, and those of all the order's
  // refunds, not just of the named one.
  if (c.refund_tax_rows || !c.refunds.empty()) {
    b.payment_refund_tax_breakdowns = TRY(filtered<models::PaymentRefundTaxBreakdown>(
        conn, mode, "payment_refund_tax_breakdown", refund_tax_select(), of_order("pr.order_id")));
  }
  // With one id in refunds and the flags off, payment_refunds gets that one row, yet the notes are
  // read for the whole order. Their lines and tax rows are read in the same step, so the parts of
  // a note stay together.
  if (c.credit_notes || !c.refunds.empty()) {
    b.credit_notes = TRY(
        filtered<models::CreditNote>(conn, mode, "credit_notes", credit_notes_select(), of_order("original_order_id")));
    b.credit_note_items = TRY(filtered<models::SyncCreditNoteItem>(
        conn, mode, "credit_note_items", credit_note_items_select(), of_order("cn.original_order_id")));
    b.credit_note_tax_breakdowns = TRY(filtered<models::CreditNoteTaxBreakdown>(
        conn, mode, "cn_tax_breakdown", cn_tax_select(), of_order("cn.original_order_id")));
  }
  if (!c.kots.empty()) {
    b.kots = TRY(filtered<models::SyncKot>(conn, mode, "kots", kots_select(), of_ids("id", "order_id", c.kots)));
  }
  // A kitchen line is picked by ki.id but tied to the order through k.order_id. Its kot is added
  // only if c.kots names it as well.
  if (!c.kot_lines.empty()) {
    b.kot_items = TRY(filtered<models::SyncKotItem>(conn, mode, "kot_items", kot_items_select(),
                                                    of_ids("ki.id", "k.order_id", c.kot_lines)));
  }
  if (c.line_cancellations) {
    static const std::string line_cancellations =
        "SELECT " + select_list<models::SyncOrderCancellation>("") + " FROM order_cancellations";
    b.order_cancellations = TRY(filtered<models::SyncOrderCancellation>(conn, mode, "order_cancellations",
                                                                        line_cancellations, of_order("order_id")));
  }
  if (c.kot_cancellations) {
    static const std::string kot_cancellations =
        "SELECT " + select_list<models::SyncKotCancellation>("") + " FROM kot_cancellations";
    b.kot_cancellations = TRY(filtered<models::SyncKotCancellation>(conn, mode, "kot_cancellations",
                                                                    kot_cancellations, of_order("order_id")));
  }
  // If c names nothing, no query has run and terminal_id is the only field set here.
  return b;
}

}  // namespace tavolyn::sync::full_sync

TAVOLYN_FULL_SYNC_WRITERS(TAVOLYN_FULL_SYNC_SALES_RECORDS)
