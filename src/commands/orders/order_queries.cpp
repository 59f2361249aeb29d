/*
 * Reads the facts that cancelling, refunding, charge calculation and credit notes need about an
 * order, and turns the rows into plain structs. A single value goes through query_one, a single
 * row through query_row with a reader, and a list through query_map. Most readers here take
 * columns by position, so a SELECT list and its reader have to change together. The macros are
 * string literals which the compiler joins into the SQL, so they hold no runtime values; ids and
 * dates are bound as parameters. Nothing is cached between calls except what the connection keeps,
 * so an answer reflects the caller's connection, including writes of its own open transaction.
 */
#include "commands/orders/order_queries.hpp"

#include "models/row.hpp"

namespace tavolyn::orders {
namespace {

// For an order without a stored business date, the first ten characters of created_at stand in,
// which is the date part when the text starts as YYYY-MM-DD. The column names carry no table
// alias, so this fits queries on `orders` alone; joined to another table with a created_at column,
// the name would be ambiguous.
#define BUSINESS_DATE "COALESCE(business_date, substr(created_at, 1, 10))"

// The order's snapshot value, else the settings row's, else the default.
#define SNAPSHOT(order_column, settings_column, fallback) \
  "COALESCE(o." order_column ", s." settings_column ", " fallback ")"
// Without a fallback the result is NULL when neither the order nor the settings row has a value.
// The reader of these columns asks for a plain double, so no default rate or amount is made up
// here.
#define SNAPSHOT_NO_DEFAULT(order_column, settings_column) "COALESCE(o." order_column ", s." settings_column ")"
// Supplies the aliases o and s that both SNAPSHOT macros rely on. The LEFT JOIN keeps the order's
// row even when settings row 1 is absent; s.* is then NULL and the fallbacks apply. The leading
// space lets it follow the last column directly.
#define ORDER_WITH_SETTINGS " FROM orders o LEFT JOIN settings s ON s.id = 1 WHERE o.id = ?1"

// Statuses of KOTs that the kitchen started, for the cancellation questions
// and, with "cancelled" in place of "served", for the refund questions.
#define STARTED_FOR_CANCEL "('preparing', 'ready', 'served', 'completed')"
#define STARTED_FOR_REFUND "('preparing', 'ready', 'completed', 'cancelled')"

// The two flag readers differ for values other than 0 and 1: a stored 2 is false here and true in
// flag_not_zero. Both read a plain integer, so the queries that use them replace NULL with
// COALESCE first.
db::DbResult<bool> flag_is_one(const db::Row& row, int index) { return TRY(row.get<std::int64_t>(index)) == 1; }
db::DbResult<bool> flag_not_zero(const db::Row& row, int index) { return TRY(row.get<std::int64_t>(index)) != 0; }

}  // namespace

// The table number is read as optional because an order may have none; status and order type are
// read as plain strings.
Answer<OrderStatusRow> query_order_status_in_cancel_order(db::Connection& conn, std::string_view order_id) {
  return conn.query_row(
      "SELECT status, order_type, table_number FROM orders WHERE id = ?1",
      [](const db::Row& r) -> Answer<OrderStatusRow> {
        return OrderStatusRow{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)),
                              TRY(r.get<std::optional<std::string>>(2))};
      },
      order_id);
}

Answer<std::string> query_order_status_in_reset_order_charge(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<std::string>("SELECT status FROM orders WHERE id = ?1", order_id);
}

// A NULL source reads as 'pos', so the caller never has to tell an unset source from a
// point-of-sale order.
Answer<OrderStatusAndSource> query_order_status_and_source_in_override_order_charge(db::Connection& conn,
                                                                                    std::string_view order_id) {
  return conn.query_row(
      "SELECT status, COALESCE(source, 'pos') FROM orders WHERE id = ?1",
      [](const db::Row& r) -> Answer<OrderStatusAndSource> {
        return OrderStatusAndSource{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1))};
      },
      order_id);
}

Answer<double> query_order_grand_total_in_cancel_order(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<double>("SELECT grand_total FROM orders WHERE id = ?1", order_id);
}

// Only the VAT amount has a NULL replacement, reading as 0; the other amounts are read as stored.
// The last column falls back to the date part of created_at, so the business date can be a plain
// string while the customer's GSTIN stays optional.
Answer<OrderCreditNoteFigures> query_order_for_credit_note_in_cancel_order(db::Connection& conn,
                                                                          std::string_view order_id) {
  return conn.query_row(
      "SELECT order_number, subtotal, tax_amount, cgst_amount, sgst_amount, COALESCE(vat_amount, 0), grand_total, "
      "created_at, customer_gstin, " BUSINESS_DATE " FROM orders WHERE id = ?1",
      [](const db::Row& r) -> Answer<OrderCreditNoteFigures> {
        return OrderCreditNoteFigures{TRY(r.get<std::string>(0)), TRY(r.get<double>(1)), TRY(r.get<double>(2)),
                                      TRY(r.get<double>(3)),      TRY(r.get<double>(4)), TRY(r.get<double>(5)),
                                      TRY(r.get<double>(6)),      TRY(r.get<std::string>(7)),
                                      TRY(r.get<std::optional<std::string>>(8)), TRY(r.get<std::string>(9))};
      },
      order_id);
}

// Holds the same money figures as the credit-note query of cancelling, plus status, order type and
// table. The order of columns differs: grand_total is at index 3, ahead of the order number at 4,
// so indexes cannot be copied from one reader to the other.
Answer<OrderRefundFigures> query_order_for_refund_in_refund_order(db::Connection& conn, std::string_view order_id) {
  return conn.query_row(
      "SELECT status, order_type, table_number, grand_total, order_number, subtotal, tax_amount, cgst_amount, "
      "sgst_amount, COALESCE(vat_amount, 0), created_at, customer_gstin, " BUSINESS_DATE " FROM orders WHERE id = ?1",
      [](const db::Row& r) -> Answer<OrderRefundFigures> {
        return OrderRefundFigures{TRY(r.get<std::string>(0)),  TRY(r.get<std::string>(1)),
                                  TRY(r.get<std::optional<std::string>>(2)), TRY(r.get<double>(3)),
                                  TRY(r.get<std::string>(4)),  TRY(r.get<double>(5)),
                                  TRY(r.get<double>(6)),       TRY(r.get<double>(7)),
                                  TRY(r.get<double>(8)),       TRY(r.get<double>(9)),
                                  TRY(r.get<std::string>(10)), TRY(r.get<std::optional<std::string>>(11)),
                                  TRY(r.get<std::string>(12))};
      },
      order_id);
}

// Carries no amounts: a partial refund gets its figures from the item, charge and tax queries
// below. Six of the seven fields are plain strings, so two swapped columns would still read
// without an error and end up in the wrong field.
Answer<OrderPartialRefundHeader> query_order_for_partial_refund_in_partial_refund_order(db::Connection& conn,
                                                                                       std::string_view order_id) {
  return conn.query_row(
      "SELECT status, order_number, created_at, customer_gstin, COALESCE(source, 'pos'), order_type, " BUSINESS_DATE
      " FROM orders WHERE id = ?1",
      [](const db::Row& r) -> Answer<OrderPartialRefundHeader> {
        return OrderPartialRefundHeader{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)),
                                        TRY(r.get<std::string>(2)), TRY(r.get<std::optional<std::string>>(3)),
                                        TRY(r.get<std::string>(4)), TRY(r.get<std::string>(5)),
                                        TRY(r.get<std::string>(6))};
      },
      order_id);
}

// Uses the same expression as the last column of the partial refund header, so both give the same
// day for the same order.
Answer<std::string> query_order_business_date_in_partial_refund_order(db::Connection& conn,
                                                                      std::string_view order_id) {
  return conn.query_one<std::string>("SELECT " BUSINESS_DATE " FROM orders WHERE id = ?1", order_id);
}

// Gives the order's side of the charge calculation: its type, its source and the subtotal. The
// rates and the switches per order type come from
// query_charge_settings_in_compute_default_order_charges for the same order id.
Answer<OrderChargeBase> query_order_for_charges_in_compute_default_order_charges(db::Connection& conn,
                                                                                std::string_view order_id) {
  return conn.query_row(
      "SELECT order_type, COALESCE(source, 'pos'), subtotal FROM orders WHERE id = ?1",
      [](const db::Row& r) -> Answer<OrderChargeBase> {
        return OrderChargeBase{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)), TRY(r.get<double>(2))};
      },
      order_id);
}

// A charge that was never set reads as 0 and a refund flag that was never set as false. For
// example, service_charge 40, packaging_charge NULL, sc_refunded 1 and pkg_refunded NULL give 40,
// 0, true, false.
Answer<OrderChargeRefunds> query_order_charge_refunds_in_partial_refund_order(db::Connection& conn,
                                                                             std::string_view order_id) {
  return conn.query_row(
      "SELECT COALESCE(service_charge, 0), COALESCE(packaging_charge, 0), COALESCE(sc_refunded, 0), "
      "COALESCE(pkg_refunded, 0) FROM orders WHERE id = ?1",
      [](const db::Row& r) -> Answer<OrderChargeRefunds> {
        return OrderChargeRefunds{TRY(r.get<double>(0)), TRY(r.get<double>(1)), TRY(flag_not_zero(r, 2)),
                                  TRY(flag_not_zero(r, 3))};
      },
      order_id);
}

// The regime stored on the order wins over the current setting, so changing the setting later does
// not alter the regime of an order that has its own snapshot.
Answer<std::string> query_order_tax_regime_in_issue_order_credit_note_and_refunds(db::Connection& conn,
                                                                                  std::string_view order_id) {
  return conn.query_one<std::string>(
      "SELECT " SNAPSHOT("billing_tax_regime", "tax_regime", "'india_gst'") ORDER_WITH_SETTINGS, order_id);
}

// Each value is resolved on its own, so one order can mix snapshot and settings values. COALESCE
// skips only NULL: with a settings vat_rate of 5, an order rate of NULL gives 5, but an order rate
// of 0 stays 0. With neither present, tax counts as not inclusive, aggregator orders skip tax, and
// the rates are 0.
Answer<OrderTaxFlags> query_order_tax_flags_in_partial_refund_order(db::Connection& conn, std::string_view order_id) {
  return conn.query_row(
      "SELECT " SNAPSHOT("billing_tax_inclusive", "tax_inclusive", "0") ", "
      SNAPSHOT("billing_skip_tax_for_aggregators", "skip_tax_for_aggregators", "1") ", "
      SNAPSHOT("billing_tax_regime", "tax_regime", "'india_gst'") ", "
      SNAPSHOT("billing_vat_rate", "vat_rate", "0") ", "
      SNAPSHOT("billing_vat_reduced_rate", "vat_reduced_rate", "0") ", "
      SNAPSHOT("billing_state_tax_rate", "state_tax_rate", "0") ", "
      SNAPSHOT("billing_city_tax_rate", "city_tax_rate", "0") ", "
      SNAPSHOT("billing_county_tax_rate", "county_tax_rate", "0") ", "
      SNAPSHOT("billing_alcohol_additional_tax_rate", "alcohol_additional_tax_rate", "0") ORDER_WITH_SETTINGS,
      [](const db::Row& r) -> Answer<OrderTaxFlags> {
        // Indexes 0 and 1 are flags, 2 is the regime, and 3 to 8 are the rates in SELECT order.
        // The six rates share one type, so a swapped pair would go unnoticed by the compiler and
        // by the read.
        return OrderTaxFlags{TRY(flag_is_one(r, 0)), TRY(flag_is_one(r, 1)), TRY(r.get<std::string>(2)),
                             TRY(r.get<double>(3)),  TRY(r.get<double>(4)),  TRY(r.get<double>(5)),
                             TRY(r.get<double>(6)),  TRY(r.get<double>(7)),  TRY(r.get<double>(8))};
      },
      order_id);
}

// Resolves each setting like the tax flags do. Where neither order nor settings decide, the
// service charge applies to dine-in only, and packaging to takeaway and delivery but not dine-in.
// The service charge percent and the packaging charge have no such default, because no figure
// could be assumed for them.
Answer<OrderChargeSettings> query_charge_settings_in_compute_default_order_charges(db::Connection& conn,
                                                                                  std::string_view order_id) {
  return conn.query_row(
      "SELECT " SNAPSHOT("billing_service_charge_type", "service_charge_type", "'percent'") ", "
      SNAPSHOT_NO_DEFAULT("billing_service_charge_percent", "service_charge_percent") ", "
      SNAPSHOT("billing_service_charge_amount", "service_charge_amount", "0") ", "
      SNAPSHOT("billing_apply_sc_dine_in", "apply_service_charge_dine_in", "1") ", "
      SNAPSHOT("billing_apply_sc_takeaway", "apply_service_charge_takeaway", "0") ", "
      SNAPSHOT("billing_apply_sc_delivery", "apply_service_charge_delivery", "0") ", "
      SNAPSHOT_NO_DEFAULT("billing_packaging_charge", "packaging_charge") ", "
      SNAPSHOT("billing_apply_pkg_dine_in", "apply_packaging_charge_dine_in", "0") ", "
      SNAPSHOT("billing_apply_pkg_takeaway", "apply_packaging_charge_takeaway", "1") ", "
      SNAPSHOT("billing_apply_pkg_delivery", "apply_packaging_charge_delivery", "1") ORDER_WITH_SETTINGS,
      [](const db::Row& r) -> Answer<OrderChargeSettings> {
        return OrderChargeSettings{TRY(r.get<std::string>(0)), TRY(r.get<double>(1)), TRY(r.get<double>(2)),
                                   TRY(flag_is_one(r, 3)),     TRY(flag_is_one(r, 4)), TRY(flag_is_one(r, 5)),
                                   TRY(r.get<double>(6)),      TRY(flag_is_one(r, 7)), TRY(flag_is_one(r, 8)),
                                   TRY(flag_is_one(r, 9))};
      },
      order_id);
}

// COALESCE covers a NULL column, not an absent row: without settings row 1 the statement returns
// no row at all, rather than a 0.
Answer<bool> query_auto_deduction_enabled_in_cancel_order(db::Connection& conn) {
  return conn.query_row("SELECT COALESCE(auto_deduction_enabled, 0) FROM settings WHERE id = 1",
                        [](const db::Row& r) { return flag_is_one(r, 0); });
}

// Both ids must match, so an item id that belongs to another order finds no row instead of that
// order's line.
Answer<OrderItemForCancel> query_order_item_for_cancel_in_cancel_order_item(db::Connection& conn,
                                                                           std::string_view order_item_id,
                                                                           std::string_view order_id) {
  return conn.query_row(
      "SELECT item_name, item_id, quantity, unit_price, tax_rate FROM order_items WHERE id = ?1 AND order_id = ?2",
      [](const db::Row& r) -> Answer<OrderItemForCancel> {
        return OrderItemForCancel{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)),
                                  TRY(r.get<std::int32_t>(2)), TRY(r.get<double>(3)), TRY(r.get<double>(4))};
      },
      order_item_id, order_id);
}

// Looks the line up by its own id alone and returns its order_id, which tells the caller which
// order the line belongs to. A NULL refunded_qty reads as 0, meaning nothing refunded yet, and a
// NULL is_liquor as not liquor.
Answer<OrderItemForRefund> query_order_item_for_refund_in_partial_refund_order(db::Connection& conn,
                                                                              std::string_view order_item_id) {
  return conn.query_row(
      "SELECT item_name, variant_name, quantity, unit_price, tax_rate, COALESCE(refunded_qty, 0), order_id, "
      "COALESCE(is_liquor, 0), hsn_code FROM order_items WHERE id = ?1",
      [](const db::Row& r) -> Answer<OrderItemForRefund> {
        return OrderItemForRefund{TRY(r.get<std::string>(0)),  TRY(r.get<std::optional<std::string>>(1)),
                                  TRY(r.get<std::int32_t>(2)), TRY(r.get<double>(3)),
                                  TRY(r.get<double>(4)),       TRY(r.get<std::int32_t>(5)),
                                  TRY(r.get<std::string>(6)),  TRY(flag_not_zero(r, 7)),
                                  TRY(r.get<std::optional<std::string>>(8))};
      },
      order_item_id);
}

// Goes from the id of the order line to the item_id stored on it; the two ids are not
// interchangeable.
Answer<std::string> query_order_item_menu_item_in_partial_refund_order(db::Connection& conn,
                                                                       std::string_view order_item_id) {
  return conn.query_one<std::string>("SELECT item_id FROM order_items WHERE id = ?1", order_item_id);
}

// Counts lines, not pieces: one line with quantity 3 counts as 1. COUNT(*) always returns a row,
// so an order without lines gives 0.
Answer<std::int32_t> query_order_item_count_in_cancel_order_item(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<std::int32_t>("SELECT COUNT(*) FROM order_items WHERE order_id = ?1", order_id);
}

// KOTs of the whole order count here, whichever items they hold. With KOTs in 'preparing',
// 'served' and 'cancelled' the answer is 2, since 'cancelled' is not among the started statuses
// for cancelling.
Answer<std::int32_t> query_kitchen_started_kot_count_in_cancel_order(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<std::int32_t>(
      "SELECT COUNT(*) FROM kots WHERE order_id = ?1 AND status IN " STARTED_FOR_CANCEL, order_id);
}

// Reaches the KOT through kot_items, so only KOTs that list this order line count. It counts
// joined rows: a KOT that lists the line twice adds 2.
Answer<std::int32_t> query_item_kitchen_started_kot_count_in_cancel_order_item(db::Connection& conn,
                                                                               std::string_view order_item_id) {
  return conn.query_one<std::int32_t>(
      "SELECT COUNT(*) FROM kots k JOIN kot_items ki ON k.id = ki.kot_id WHERE ki.order_item_id = ?1 "
      "AND k.status IN " STARTED_FOR_CANCEL,
      order_item_id);
}

Answer<std::string> query_kitchen_started_kots_of_item_in_cancel_order_item(db::Connection& conn,
                                                                            std::string_view order_item_id) {
  return conn.query_one<std::string>(
      "SELECT DISTINCT k.id FROM kots k JOIN kot_items ki ON k.id = ki.kot_id WHERE ki.order_item_id = ?1 "
      "AND k.status IN " STARTED_FOR_CANCEL,
      order_item_id);
}

// EXISTS returns 0 or 1 in a single row, so a line that was never sent to the kitchen reads as
// false rather than as no row.
Answer<bool> query_item_in_kitchen_in_partial_refund_order(db::Connection& conn, std::string_view order_item_id) {
  return conn.query_one<bool>(
      "SELECT EXISTS(SELECT 1 FROM kot_items ki JOIN kots k ON k.id = ki.kot_id WHERE ki.order_item_id = ?1 "
      "AND k.status IN " STARTED_FOR_REFUND ")",
      order_item_id);
}

// Has the same join and status list as the yes-or-no question above, so a true answer there means
// that a row exists here. Keep both conditions alike. The statement sets no order, so with several
// matching KOTs it does not determine which id comes first.
Answer<std::string> query_kitchen_started_kot_of_item_in_partial_refund_order(db::Connection& conn,
                                                                              std::string_view order_item_id) {
  return conn.query_one<std::string>(
      "SELECT k.id FROM kot_items ki JOIN kots k ON k.id = ki.kot_id WHERE ki.order_item_id = ?1 "
      "AND k.status IN " STARTED_FOR_REFUND,
      order_item_id);
}

// Uses the same filter as completed_payments_of_order, so this count and that list speak of the
// same payments.
Answer<std::int32_t> query_completed_payment_count_in_cancel_order(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<std::int32_t>("SELECT COUNT(*) FROM payments WHERE order_id = ?1 AND status = 'completed'",
                                      order_id);
}

// A payment drops out as soon as any payment_refunds row points to it, whatever that row's amount
// or status. Two cancelled payments, one of them with a refund row, give 1.
// unrefunded_cancelled_payments_of_order lists the same payments, so the two conditions have to
// stay equal.
Answer<std::int32_t> query_unrefunded_cancelled_payment_count_in_cancel_order(db::Connection& conn,
                                                                              std::string_view order_id) {
  return conn.query_one<std::int32_t>(
      "SELECT COUNT(*) FROM payments p WHERE p.order_id = ?1 AND p.status = 'cancelled' "
      "AND NOT EXISTS (SELECT 1 FROM payment_refunds r WHERE r.original_payment_id = p.id)",
      order_id);
}

// SUM over no rows is NULL, which COALESCE turns into 0 for an order without credit notes. Only
// 'issued' notes count: issued notes of 100 and 50 and one of 30 in another status give 150.
Answer<double> query_issued_credit_total_in_partial_refund_order(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<double>(
      "SELECT COALESCE(SUM(total_amount), 0) FROM credit_notes WHERE original_order_id = ?1 AND status = 'issued'",
      order_id);
}

Answer<std::string> query_credit_note_status_in_void_credit_note(db::Connection& conn,
                                                                 std::string_view credit_note_id) {
  return conn.query_one<std::string>("SELECT status FROM credit_notes WHERE id = ?1", credit_note_id);
}

// The statement goes into the SQL text as it is and only the report id is bound. It must therefore
// be a SELECT that ends before any WHERE, ORDER BY or LIMIT, and must not use ?1 for something
// else.
Answer<models::ZReport> query_z_report_by_id(db::Connection& conn, std::string_view statement,
                                             std::string_view report_id) {
  return conn.query_row(std::string(statement) + " WHERE id = ?1", models::RowReader<models::ZReport>{}, report_id);
}

// ---- List readers ----

namespace {

// Credit notes as the credit-note commands read them: `businessDate` is not
// selected, and NULL VAT and charge refunds read as 0.
const std::string kCreditNoteColumns =
    "id, credit_note_number, original_order_id, original_order_number, reason, subtotal, tax_amount, cgst_amount, "
    "sgst_amount, COALESCE(vat_amount, 0) AS vat_amount, total_amount, status, issued_by, issued_by_name, "
    "terminal_id, created_at, NULL AS business_date, original_invoice_date, reason_code, recipient_gstin, "
    "COALESCE(service_charge_refund, 0) AS service_charge_refund, "
    "COALESCE(packaging_charge_refund, 0) AS packaging_charge_refund, voided_at, voided_by, voided_by_name, "
    "void_reason";

// The pr prefix is needed because the report joins `orders`, which has an id and a created_at too;
// AS then gives each column its bare name back. The typeof test lets only text through as
// refund_type, so NULL or a number reads as 'refund'. Missing tax shares read as 0.
const std::string kRefundColumns =
    "pr.id AS id, pr.original_payment_id AS original_payment_id, pr.order_id AS order_id, "
    "pr.credit_note_id AS credit_note_id, pr.amount AS amount, pr.reason AS reason, "
    "pr.refund_method AS refund_method, pr.authorized_by AS authorized_by, "
    "pr.authorized_by_name AS authorized_by_name, pr.status AS status, pr.terminal_id AS terminal_id, "
    "pr.created_at AS created_at, "
    "CASE WHEN typeof(pr.refund_type) = 'text' THEN pr.refund_type ELSE 'refund' END AS refund_type, "
    "COALESCE(pr.cgst_refunded, 0) AS cgst_refunded, COALESCE(pr.sgst_refunded, 0) AS sgst_refunded, "
    "COALESCE(pr.vat_refunded, 0) AS vat_refunded";

}  // namespace

// Wraps the model's generic reader in a named function, which can be passed as a row reader, as
// credit_note_by_id does.
Answer<models::CreditNote> credit_note_from_row(const db::Row& row) { return models::from_row<models::CreditNote>(row); }

Answer<models::CreditNote> credit_note_by_id(db::Connection& conn, std::string_view credit_note_id) {
  return conn.query_row("SELECT " + kCreditNoteColumns + " FROM credit_notes WHERE id = ?1", credit_note_from_row,
                        credit_note_id);
}

// The range applies only when both dates are given; a single date is ignored and the unfiltered
// list is returned. BETWEEN includes both end days. It tests the stored business_date without a
// fallback, so a note where that is NULL is in no range, though it can appear in the unfiltered
// list.
Answer<std::vector<models::CreditNote>> credit_notes_between(db::Connection& conn,
                                                             const std::optional<std::string>& start_date,
                                                             const std::optional<std::string>& end_date) {
  if (start_date && end_date) {
    return conn.query_map("SELECT " + kCreditNoteColumns +
                              " FROM credit_notes WHERE business_date BETWEEN ?1 AND ?2 ORDER BY created_at DESC",
                          models::RowReader<models::CreditNote>{}, *start_date, *end_date);
  }
  // The cap of 100 newest notes holds only for this branch; a date range returns all its notes.
  return conn.query_map("SELECT " + kCreditNoteColumns + " FROM credit_notes ORDER BY created_at DESC LIMIT 100",
                        models::RowReader<models::CreditNote>{});
}

// Filters by the business day of the order, not the day of the refund: an order of Monday refunded
// on Tuesday is in Monday's report. The inner join leaves out refunds whose order row is gone, and
// orders with a NULL business_date match no range. Rows come newest refund first.
Answer<std::vector<models::PaymentRefund>> get_refund_report_rows(db::Connection& conn, std::string_view start_date,
                                                                  std::string_view end_date) {
  return conn.query_map("SELECT " + kRefundColumns +
                            " FROM payment_refunds pr JOIN orders o ON o.id = pr.order_id "
                            "WHERE o.business_date BETWEEN ?1 AND ?2 ORDER BY pr.created_at DESC",
                        models::RowReader<models::PaymentRefund>{}, start_date, end_date);
}

// Returns the tax components stored for the order, in their display order, instead of working them
// out again from rates. An order without a stored breakdown has no rows to return.
Answer<std::vector<TaxRow>> issue_order_credit_note_and_refunds_tax_rows(db::Connection& conn,
                                                                         std::string_view order_id) {
  return conn.query_map(
      "SELECT component_code, component_name, rate, taxable_amount, tax_amount, display_order "
      "FROM order_tax_breakdown WHERE order_id = ?1 ORDER BY display_order",
      [](const db::Row& r) -> Answer<TaxRow> {
        return TaxRow{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)), TRY(r.get<double>(2)),
                      TRY(r.get<double>(3)),      TRY(r.get<double>(4)),      TRY(r.get<std::int32_t>(5))};
      },
      order_id);
}

// Expects id, station and kot_number in that order. All three are strings, so a changed SELECT
// order would fill the wrong fields without a read error.
Answer<ReadyKot> mark_order_picked_up_rows(const db::Row& r) {
  return ReadyKot{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)), TRY(r.get<std::string>(2))};
}

// Steps the statement by hand rather than through query_map, which gives it its own handling of
// row errors. Failures to prepare or bind are returned to the caller.
Result<std::vector<ReadyKot>> ready_kots_of_order(db::Connection& conn, std::string_view order_id) {
  auto stmt = TRY(conn.prepare_cached("SELECT id, station, kot_number FROM kots WHERE order_id = ?1 AND status = 'ready'"));
  TRY(stmt.bind_all(order_id));
  std::vector<ReadyKot> out;
  while (true) {
    // A failed step ends the loop just as the last row does, and the rows gathered so far are
    // returned. A row that cannot be read is left out while the others are kept.
    auto has_row = stmt.step();
    if (!has_row || !*has_row) break;
    if (auto kot = mark_order_picked_up_rows(stmt.row())) out.push_back(std::move(kot).value());
  }
  return out;
}

// Shared by both payment lists below, so each of their SELECTs must keep id, amount and
// payment_method in this order.
Answer<PaymentLine> read_payment_row(const db::Row& r) {
  return PaymentLine{TRY(r.get<std::string>(0)), TRY(r.get<double>(1)), TRY(r.get<std::string>(2))};
}

// Oldest payment first, so a caller that works through the list meets the payments in the order
// they were made.
Answer<std::vector<PaymentLine>> completed_payments_of_order(db::Connection& conn, std::string_view order_id) {
  return conn.query_map(
      "SELECT id, amount, payment_method FROM payments WHERE order_id = ?1 AND status = 'completed' "
      "ORDER BY created_at",
      read_payment_row, order_id);
}

// The alias p is needed for the inner query to refer back to the payment being tested. Once a
// refund row exists for a payment, a repeated call no longer lists it.
Answer<std::vector<PaymentLine>> unrefunded_cancelled_payments_of_order(db::Connection& conn,
                                                                        std::string_view order_id) {
  return conn.query_map(
      "SELECT p.id, p.amount, p.payment_method FROM payments p WHERE p.order_id = ?1 AND p.status = 'cancelled' "
      "AND NOT EXISTS (SELECT 1 FROM payment_refunds r WHERE r.original_payment_id = p.id) ORDER BY p.created_at",
      read_payment_row, order_id);
}

// Index 7, the HSN code, is read as a plain string because the query replaces NULL; the variant
// name has no replacement and stays optional.
Answer<CreditNoteLine> read_credit_note_line_row(const db::Row& r) {
  return CreditNoteLine{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)),
                        TRY(r.get<std::optional<std::string>>(2)), TRY(r.get<std::int32_t>(3)),
                        TRY(r.get<double>(4)),      TRY(r.get<double>(5)),
                        TRY(r.get<double>(6)),      TRY(r.get<std::string>(7)),
                        TRY(flag_not_zero(r, 8))};
}

Answer<std::vector<CreditNoteLine>> credit_note_lines_of_order(db::Connection& conn, std::string_view order_id) {
  return conn.query_map(
      "SELECT id, item_name, variant_name, quantity, unit_price, tax_rate, total_price, COALESCE(hsn_code, ''), "
      "COALESCE(is_liquor, 0) FROM order_items WHERE order_id = ?1",
      read_credit_note_line_row, order_id);
}

// The pair is (line total, tax rate), in that order. Both are doubles, so only the position tells
// them apart.
Answer<std::pair<double, double>> read_food_tax_line_row(const db::Row& r) {
  return std::pair{TRY(r.get<double>(0)), TRY(r.get<double>(1))};
}

// A NULL is_liquor counts as food: of three lines with is_liquor 0, NULL and 1, the first two are
// returned. Comparing the bare column with 0 would drop the NULL line, since NULL = 0 is not true
// in SQL.
Answer<std::vector<std::pair<double, double>>> query_food_item_tax_lines(db::Connection& conn,
                                                                         std::string_view order_id) {
  return conn.query_map(
      "SELECT total_price, tax_rate FROM order_items WHERE order_id = ?1 AND COALESCE(is_liquor, 0) = 0",
      read_food_tax_line_row, order_id);
}

#undef BUSINESS_DATE
#undef SNAPSHOT
#undef SNAPSHOT_NO_DEFAULT
#undef ORDER_WITH_SETTINGS
#undef STARTED_FOR_CANCEL
#undef STARTED_FOR_REFUND

}  // namespace tavolyn::orders
