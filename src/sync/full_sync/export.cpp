#include "sync/full_sync/export.hpp"

#include <algorithm>
#include <utility>

#include "common/log.hpp"
#include "db/business_date.hpp"
#include "models/row.hpp"
#include "sync/table_export.hpp"

namespace tavolyn::sync::full_sync {
namespace {

constexpr std::string_view kLogTarget = "tavolyn_lib::sync::full_sync";

// A credit transaction with the number of its order, which the ledger's own
// record reads from no column of its table.
struct CreditTransactionRow {
  models::CreditTransaction transaction;
  std::optional<std::string> order_number;
};

constexpr auto json_record(std::type_identity<CreditTransactionRow>) {
  using R = CreditTransactionRow;
  return json::record<R>("CreditTransactionRow", models::same_row("transaction", &R::transaction),
                         models::column("order_number", &R::order_number));
}

// A column whose value the reader takes in place of the stored one.
struct Expr {
  std::string_view column;
  std::string expression;
};

// Readers that never fail on their column: the value when it reads as a
// signed 32-bit integer (or text), the default otherwise.
std::string int_or(std::string_view c, std::string_view fallback) {
  const std::string col(c);
  return "CASE WHEN typeof(" + col + ") = 'integer' AND " + col + " BETWEEN -2147483648 AND 2147483647 THEN " + col +
         " ELSE " + std::string(fallback) + " END";
}
std::string text_or(std::string_view c, std::string_view fallback) {
  const std::string col(c);
  return "CASE WHEN typeof(" + col + ") = 'text' THEN " + col + " ELSE '" + std::string(fallback) + "' END";
}
// True only for a readable non-zero integer; never fails.
std::string non_zero(std::string_view c) {
  const std::string col(c);
  return "(typeof(" + col + ") = 'integer' AND " + col + " BETWEEN -2147483648 AND 2147483647 AND " + col + " <> 0)";
}
// True only for 1; a column that is no 32-bit integer (NULL included) gives
// NULL, which the boolean reader refuses.
std::string equal_to_one(std::string_view c) {
  const std::string col(c);
  return "CASE WHEN typeof(" + col + ") = 'integer' AND " + col + " BETWEEN -2147483648 AND 2147483647 THEN " + col +
         " = 1 END";
}
// As equal_to_one, with a default for NULL.
std::string equal_to_one_or(std::string_view c, std::string_view when_null) {
  return equal_to_one("COALESCE(" + std::string(c) + ", " + std::string(when_null) + ")");
}
std::string zero_if_null(std::string_view c) { return "COALESCE(" + std::string(c) + ", 0)"; }

// The select list of R: each column of its declaration in field order,
// from `alias` (with a trailing "."), or the given expression instead, each
// named as its column so that the record's reader finds it.
template <json::Record R>
std::string select_list(std::string_view alias, const std::vector<Expr>& exprs = {}) {
  using C = json::Codec<R>;
  std::string out;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          std::string_view column = std::get<I>(C::spec.fields).column_name;
          if (column.empty() || column == models::kSameRow) return;
          if (!out.empty()) out += ", ";
          auto e = std::find_if(exprs.begin(), exprs.end(), [&](const Expr& x) { return x.column == column; });
          if (e != exprs.end()) {
            out += e->expression;
          } else {
            out += alias;
            out += column;
          }
          out += " AS ";
          out += column;
        }(),
        ...);
  }(typename C::Indices{});
  return out;
}

// Binds the filter's values; a count that does not fit is the query error.
db::DbResult<void> bind_values(db::Statement& stmt, const std::vector<std::string>& values) {
  if (stmt.parameter_count() != static_cast<int>(values.size())) {
    return err(db::DbError::other("Wrong number of parameters passed to query. Got " + std::to_string(values.size()) +
                                  ", needed " + std::to_string(stmt.parameter_count())));
  }
  for (std::size_t i = 0; i < values.size(); ++i) TRY(stmt.bind(static_cast<int>(i) + 1, values[i]));
  return {};
}

// The three failure texts of one list.
struct Texts {
  std::string prepare, query, collect;
};

Texts texts_for(std::string_view word, ExportMode::Wording wording) {
  std::string name(word);
  if (wording == ExportMode::Wording::full) {
    return {"Failed to prepare " + name + " export: ", "Failed to query " + name + ": ",
            "Failed to collect " + name + ": "};
  }
  name += " range";
  return {"Failed to prepare " + name + (wording == ExportMode::Wording::range_head ? " export: " : ": "),
          "Failed to query " + name + ": ", "Failed to collect " + name + ": "};
}

// The exporter shape: prepare, bind, read every row, or one of the three texts.
template <json::Record R>
Result<std::vector<R>> collect(db::Connection& conn, const Texts& texts, const std::string& sql,
                               const std::vector<std::string>& values) {
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return err(texts.prepare + stmt.error().text());
  if (auto bound = bind_values(*stmt, values); !bound) return err(texts.query + bound.error().text());
  std::vector<R> out;
  models::RowReader<R> reader;
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row) return err(texts.collect + has_row.error().text());
    if (!*has_row) break;
    auto record = reader(stmt->row());
    if (!record) return err(texts.collect + record.error().text());
    out.push_back(std::move(record).value());
  }
  return out;
}

// Rows that do not read are passed over; a failed step ends the list.
template <json::Record R>
Result<std::vector<R>> collect_readable(db::Connection& conn, const ExportMode& mode, std::string_view word,
                                        const std::string& sql, const std::vector<std::string>& values,
                                        db::DbResult<R> (*map)(const db::Row&)) {
  const Texts texts = texts_for(word, mode.wording);
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return err(texts.prepare + stmt.error().text());
  if (auto bound = bind_values(*stmt, values); !bound) return err(texts.query + bound.error().text());
  std::vector<R> out;
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row || !*has_row) break;
    if (auto record = map(stmt->row())) out.push_back(std::move(record).value());
  }
  return out;
}

template <json::Record R>
Result<std::vector<R>> whole_table(db::Connection& conn, std::string_view word, const std::string& sql) {
  return collect<R>(conn, texts_for(word, ExportMode::Wording::full), sql, {});
}

template <json::Record R>
Result<std::vector<R>> filtered(db::Connection& conn, const ExportMode& mode, std::string_view word,
                                const std::string& select, const ExportFilter& filter) {
  return collect<R>(conn, texts_for(word, mode.wording), select + " WHERE " + filter.fragment, filter.values);
}

// Selects R's columns of one table (no alias) filtered by calendar day.
template <json::Record R>
Result<std::vector<R>> by_calendar_day(db::Connection& conn, const ExportMode& mode, std::string_view table,
                                       NaiveTimes naive, const std::vector<Expr>& exprs = {}) {
  return filtered<R>(conn, mode, table, "SELECT " + select_list<R>("", exprs) + " FROM " + std::string(table),
                     today_or_since_filter(mode, "created_at", naive));
}

// A row that lives on (a shift, a settlement) belongs to each range in which
// it was created or last changed: one opened before a range and closed in it
// is part of that range's history.
ExportFilter opened_or_changed_in_range(const DateRange& range, std::string_view changed_column = "updated_at") {
  ExportFilter opened = date_range_filter("DATE(created_at)", range.from, range.to);
  ExportFilter changed = date_range_filter("DATE(" + std::string(changed_column) + ")", range.from, range.to);
  opened.fragment = "(" + opened.fragment + ") OR (" + changed.fragment + ")";
  opened.values.insert(opened.values.end(), changed.values.begin(), changed.values.end());
  return opened;
}

// The calendar date: the business date of a day that starts at midnight.
std::string local_date(SystemTime now) { return db::business_date_at(now, 0); }

// `bundle` names the bundle in the line of a table that is passed over.
std::map<std::string, SortedJson> dump_master_tables(db::Connection& conn, std::string_view bundle = "sync bundle") {
  std::map<std::string, SortedJson> out;
  for (std::string_view table : kMasterTables) {
    auto rows = sync::export_table_as_json(conn, table);
    if (!rows) {
      log::get(kLogTarget)->debug("Skipping table {} in {}: {}", table, bundle, rows.error());
      continue;
    }
    if (table == "users") {
      for (auto& row : *rows) {
        if (!row.is_object()) continue;
        std::erase_if(row.as_object(), [](const json::Member& m) { return m.key == "password_hash" || m.key == "pin"; });
      }
    }
    out.emplace(std::string(table), SortedJson{json::Value(std::move(rows).value())});
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- orders

namespace {
const std::string& orders_select() {
  static const std::string select =
      "SELECT " +
      select_list<models::Order>(
          "", {{"discount_amount", zero_if_null("discount_amount")},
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

Result<std::vector<models::Order>> export_orders(db::Connection& conn, const ExportMode& mode) {
  const std::string& select = orders_select();
  return filtered<models::Order>(conn, mode, "orders", select,
                                 date_or_since_filter(mode, conn, "business_date", "updated_at", NaiveTimes::utc));
}

namespace {
const std::string& order_items_select() {
  static const std::string select =
      "SELECT " +
      select_list<models::OrderItem>("oi.", {{"discount_percent", zero_if_null("oi.discount_percent")},
                                             {"discount_amount", zero_if_null("oi.discount_amount")},
                                             {"is_comp", zero_if_null("oi.is_comp")},
                                             {"is_liquor", zero_if_null("oi.is_liquor")},
                                             {"refunded_qty", zero_if_null("oi.refunded_qty")}}) +
      " FROM order_items oi JOIN orders o ON o.id = oi.order_id";
  return select;
}
}  // namespace

Result<std::vector<models::OrderItem>> export_order_items(db::Connection& conn, const ExportMode& mode) {
  const std::string& select = order_items_select();
  return filtered<models::OrderItem>(
      conn, mode, "order_items", select,
      date_or_since_filter(mode, conn, "o.business_date", "o.updated_at", NaiveTimes::utc));
}

Result<std::vector<models::SyncOrderItemAddon>> export_order_item_addons(db::Connection& conn, const ExportMode& mode) {
  return by_calendar_day<models::SyncOrderItemAddon>(conn, mode, "order_item_addons", NaiveTimes::utc);
}

Result<std::vector<models::SyncOrderCancellation>> export_order_cancellations(db::Connection& conn,
                                                                             const ExportMode& mode) {
  return by_calendar_day<models::SyncOrderCancellation>(conn, mode, "order_cancellations", NaiveTimes::local);
}

// ---------------------------------------------------------------- offers and discounts

Result<std::vector<models::SyncOrderOffer>> export_order_offers(db::Connection& conn, const ExportMode& mode) {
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

// ---------------------------------------------------------------- kitchen

namespace {
const std::string& kots_select() {
  static const std::string select =
      "SELECT " +
      select_list<models::SyncKot>("", {{"priority", text_or("priority", "normal")},
                                        {"printed", non_zero("printed")},
                                        {"version", int_or("version", "1")}}) +
      " FROM kots";
  return select;
}
}  // namespace

Result<std::vector<models::SyncKot>> export_kots(db::Connection& conn, const ExportMode& mode) {
  const std::string& select = kots_select();
  return filtered<models::SyncKot>(
      conn, mode, "kots", select,
      date_or_since_filter(mode, conn, "COALESCE(business_date, SUBSTR(created_at, 1, 10))", "created_at",
                           NaiveTimes::utc));
}

namespace {
const std::string& kot_items_select() {
  static const std::string select =
      "SELECT " + select_list<models::SyncKotItem>("ki.", {{"cancelled_qty", zero_if_null("ki.cancelled_qty")}}) +
      " FROM kot_items ki JOIN kots k ON k.id = ki.kot_id";
  return select;
}
}  // namespace

Result<std::vector<models::SyncKotItem>> export_kot_items(db::Connection& conn, const ExportMode& mode) {
  const std::string& select = kot_items_select();
  return filtered<models::SyncKotItem>(
      conn, mode, "kot_items", select,
      date_or_since_filter(mode, conn, "COALESCE(k.business_date, SUBSTR(k.created_at, 1, 10))", "k.created_at",
                           NaiveTimes::utc));
}

Result<std::vector<models::SyncKotStatusChange>> export_kot_status_changes(db::Connection& conn,
                                                                          const ExportMode& mode) {
  return by_calendar_day<models::SyncKotStatusChange>(conn, mode, "kot_status_changes", NaiveTimes::utc);
}

Result<std::vector<models::SyncKotCancellation>> export_kot_cancellations(db::Connection& conn,
                                                                         const ExportMode& mode) {
  return by_calendar_day<models::SyncKotCancellation>(conn, mode, "kot_cancellations", NaiveTimes::utc);
}

// ---------------------------------------------------------------- menu

Result<std::vector<models::Category>> export_categories(db::Connection& conn) {
  static const std::string sql =
      "SELECT " +
      select_list<models::Category>("", {{"is_active", equal_to_one("is_active")},
                                         // Unset on a subcategory that takes its parent's; the menu reads it as 0.
                                         {"is_alcohol", equal_to_one_or("is_alcohol", "0")}}) +
      " FROM categories";
  return whole_table<models::Category>(conn, "categories", sql);
}

Result<std::vector<models::MenuItem>> export_menu_items(db::Connection& conn) {
  static const std::string sql =
      "SELECT " +
      select_list<models::MenuItem>("", {{"is_veg", equal_to_one("is_veg")},
                                         {"is_available", equal_to_one("is_available")},
                                         {"is_bar_item", non_zero("is_bar_item")},
                                         {"contains_nuts", non_zero("contains_nuts")},
                                         {"contains_gluten", non_zero("contains_gluten")},
                                         {"contains_dairy", non_zero("contains_dairy")},
                                         {"contains_shellfish", non_zero("contains_shellfish")},
                                         {"contains_eggs", non_zero("contains_eggs")},
                                         {"contains_soy", non_zero("contains_soy")},
                                         {"contains_sesame", non_zero("contains_sesame")},
                                         {"is_vegan", non_zero("is_vegan")}}) +
      " FROM menu_items";
  return whole_table<models::MenuItem>(conn, "menu_items", sql);
}

Result<std::vector<models::SyncMenuItemAudit>> export_menu_item_audit(db::Connection& conn, const ExportMode& mode) {
  return by_calendar_day<models::SyncMenuItemAudit>(conn, mode, "menu_item_audit", NaiveTimes::local);
}

Result<std::vector<models::SyncTableOperationsAudit>> export_table_operations_audit(db::Connection& conn,
                                                                                   const ExportMode& mode) {
  return by_calendar_day<models::SyncTableOperationsAudit>(conn, mode, "table_operations_audit", NaiveTimes::utc);
}

// ---------------------------------------------------------------- money

namespace {
const std::string& payments_select() {
  static const std::string select =
      "SELECT " + select_list<models::Payment>("p.") + " FROM payments p JOIN orders o ON o.id = p.order_id";
  return select;
}
}  // namespace

Result<std::vector<models::Payment>> export_payments(db::Connection& conn, const ExportMode& mode) {
  const std::string& select = payments_select();
  return filtered<models::Payment>(conn, mode, "payments", select,
                                   date_or_since_filter(mode, conn, "o.business_date", "o.updated_at", NaiveTimes::utc));
}

namespace {
const std::string& payment_refunds_select() {
  static const std::string select =
      "SELECT " +
      select_list<models::PaymentRefund>("pr.", {{"refund_type", "COALESCE(pr.refund_type, 'full')"},
                                                 {"cgst_refunded", zero_if_null("pr.cgst_refunded")},
                                                 {"sgst_refunded", zero_if_null("pr.sgst_refunded")},
                                                 {"vat_refunded", zero_if_null("pr.vat_refunded")}}) +
      " FROM payment_refunds pr JOIN orders o ON o.id = pr.order_id";
  return select;
}
}  // namespace

Result<std::vector<models::PaymentRefund>> export_payment_refunds(db::Connection& conn, const ExportMode& mode) {
  const std::string& select = payment_refunds_select();
  return filtered<models::PaymentRefund>(
      conn, mode, "payment_refunds", select,
      date_or_since_filter(mode, conn, "o.business_date", "o.updated_at", NaiveTimes::utc));
}

Result<std::vector<models::CreditNote>> export_credit_notes(db::Connection& conn, const ExportMode& mode) {
  static const std::string select =
      "SELECT " +
      select_list<models::CreditNote>("", {{"vat_amount", zero_if_null("vat_amount")},
                                           {"service_charge_refund", zero_if_null("service_charge_refund")},
                                           {"packaging_charge_refund", zero_if_null("packaging_charge_refund")}}) +
      " FROM credit_notes";
  return filtered<models::CreditNote>(
      conn, mode, "credit_notes", select,
                                      date_or_since_filter(mode, conn, "business_date", "created_at", NaiveTimes::utc));
}

Result<std::vector<models::SyncCreditNoteItem>> export_credit_note_items(db::Connection& conn, const ExportMode& mode) {
  return by_calendar_day<models::SyncCreditNoteItem>(conn, mode, "credit_note_items", NaiveTimes::utc);
}

Result<std::vector<models::ZReport>> export_z_reports(db::Connection& conn) {
  static const std::vector<std::string_view> kZeroIfNull = {
      "subtotal",          "service_charge_total",       "packaging_charge_total",     "vat_total",
      "round_off_total",   "unsettled_orders",           "active_orders",              "held_orders",
      "food_subtotal",     "liquor_subtotal",            "amendment_count",            "same_day_refund_count",
      "same_day_refund_amount", "prior_period_refund_count", "prior_period_refund_amount", "cash_in_total",
      "cash_out_total",    "manual_discount_total",      "offer_discount_total",       "direct_order_tax",
      "aggregator_order_tax", "exempt_order_count",      "exempt_order_amount",        "loyalty_redemption_total",
      "no_shift_opened",   "cash_sales_total",           "cash_refund_total",          "refund_tax_total"};
  static const std::string sql = [] {
    std::vector<Expr> exprs;
    for (auto c : kZeroIfNull) exprs.push_back({c, zero_if_null(c)});
    return "SELECT " + select_list<models::ZReport>("", exprs) + " FROM z_reports WHERE status = 'closed'";
  }();
  return whole_table<models::ZReport>(conn, "z_reports", sql);
}

template <json::Record R>
std::string breakdown_select(std::string_view from) {
  return "SELECT " + select_list<R>("tb.") + " FROM " + std::string(from);
}

namespace {
const std::string& order_tax_select() {
  static const std::string select = breakdown_select<models::OrderTaxBreakdown>(
      "order_tax_breakdown tb JOIN orders o ON o.id = tb.order_id");
  return select;
}
}  // namespace

Result<std::vector<models::OrderTaxBreakdown>> export_order_tax_breakdowns(db::Connection& conn,
                                                                          const ExportMode& mode) {
  const std::string& select = order_tax_select();
  return filtered<models::OrderTaxBreakdown>(
      conn, mode, "order_tax_breakdown", select,
      date_or_since_filter(mode, conn, "o.business_date", "o.updated_at", NaiveTimes::utc));
}

Result<std::vector<models::CreditNoteTaxBreakdown>> export_credit_note_tax_breakdowns(db::Connection& conn,
                                                                                     const ExportMode& mode) {
  static const std::string select = breakdown_select<models::CreditNoteTaxBreakdown>(
      "credit_note_tax_breakdown tb JOIN credit_notes cn ON cn.id = tb.credit_note_id");
  return filtered<models::CreditNoteTaxBreakdown>(
      conn, mode, "cn_tax_breakdown", select,
      date_or_since_filter(mode, conn, "cn.business_date", "cn.created_at", NaiveTimes::utc));
}

Result<std::vector<models::PaymentRefundTaxBreakdown>> export_payment_refund_tax_breakdowns(db::Connection& conn,
                                                                                           const ExportMode& mode) {
  static const std::string select = breakdown_select<models::PaymentRefundTaxBreakdown>(
      "payment_refund_tax_breakdown tb JOIN payment_refunds pr ON pr.id = tb.payment_refund_id");
  return filtered<models::PaymentRefundTaxBreakdown>(
      conn, mode, "payment_refund_tax_breakdown", select,
                                                     today_or_since_filter(mode, "pr.created_at", NaiveTimes::utc));
}

Result<std::vector<models::ZReportTaxBreakdown>> export_z_report_tax_breakdowns(db::Connection& conn) {
  static const std::string sql = breakdown_select<models::ZReportTaxBreakdown>("z_report_tax_breakdown tb");
  return whole_table<models::ZReportTaxBreakdown>(conn, "z_report_tax_breakdown", sql);
}

// ---------------------------------------------------------------- people

Result<std::vector<models::SyncUser>> export_users(db::Connection& conn) {
  static const std::string sql =
      "SELECT " +
      select_list<models::SyncUser>("", {{"is_active", equal_to_one("is_active")},
                                         {"must_change_password", equal_to_one_or("must_change_password", "0")},
                                         {"alert_sound_enabled", equal_to_one_or("alert_sound_enabled", "1")}}) +
      " FROM users";
  return whole_table<models::SyncUser>(conn, "users", sql);
}

Result<std::vector<models::SyncRolePermission>> export_role_permissions(db::Connection& conn) {
  return whole_table<models::SyncRolePermission>(conn, "role_permissions",
                                                 "SELECT role_id, permission_id, created_at FROM role_permissions_v2");
}

Result<std::vector<models::AuditLog>> export_audit_logs(db::Connection& conn, const ExportMode& mode) {
  return by_calendar_day<models::AuditLog>(conn, mode, "audit_logs", NaiveTimes::local);
}

Result<std::vector<models::Customer>> export_customers(db::Connection& conn) {
  static const std::string sql = "SELECT " + select_list<models::Customer>("") + " FROM customers";
  return whole_table<models::Customer>(conn, "customers", sql);
}

// ---------------------------------------------------------------- purchasing

Result<std::vector<models::SyncSupplier>> export_suppliers(db::Connection& conn) {
  static const std::string sql =
      "SELECT " + select_list<models::SyncSupplier>("") + " FROM suppliers WHERE is_active = 1";
  return whole_table<models::SyncSupplier>(conn, "suppliers", sql);
}

Result<std::vector<models::SyncStockItem>> export_stock_items(db::Connection& conn) {
  static const std::string sql =
      "SELECT " + select_list<models::SyncStockItem>("", {{"is_liquor", zero_if_null("is_liquor")}}) +
      " FROM stock_items WHERE is_active = 1";
  return whole_table<models::SyncStockItem>(conn, "stock_items", sql);
}

Result<std::vector<models::SyncPurchaseOrder>> export_purchase_orders(db::Connection& conn, const ExportMode& mode) {
  static const std::string select = "SELECT " + select_list<models::SyncPurchaseOrder>("") + " FROM purchase_orders";
  return filtered<models::SyncPurchaseOrder>(
      conn, mode, "purchase_orders", select,
                                             today_or_since_filter(mode, "order_date", NaiveTimes::local));
}

Result<std::vector<models::SyncPurchaseOrderItem>> export_purchase_order_items(db::Connection& conn,
                                                                              const ExportMode& mode) {
  static const std::string select =
      "SELECT " + select_list<models::SyncPurchaseOrderItem>("poi.", {{"tax_rate", zero_if_null("poi.tax_rate")}}) +
      " FROM purchase_order_items poi JOIN purchase_orders po ON po.id = poi.purchase_order_id";
  return filtered<models::SyncPurchaseOrderItem>(
      conn, mode, "purchase_order_items", select,
                                                 today_or_since_filter(mode, "po.order_date", NaiveTimes::local));
}

Result<std::vector<models::CreditTransaction>> export_credit_transactions(db::Connection& conn,
                                                                         const ExportMode& mode) {
  static const std::string select = "SELECT " + select_list<models::CreditTransaction>("ct.") +
                                    ", o.order_number AS order_number"
                                    " FROM credit_transactions ct LEFT JOIN orders o ON ct.order_id = o.id";
  auto rows = TRY(filtered<CreditTransactionRow>(conn, mode, "credit_transactions", select,
                                                 today_or_since_filter(mode, "ct.created_at", NaiveTimes::utc)));
  std::vector<models::CreditTransaction> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    row.transaction.order_number = std::move(row.order_number);
    out.push_back(std::move(row.transaction));
  }
  return out;
}

Result<std::vector<models::SyncLoyaltyTransaction>> export_loyalty_transactions(db::Connection& conn,
                                                                               const ExportMode& mode) {
  return by_calendar_day<models::SyncLoyaltyTransaction>(conn, mode, "loyalty_transactions", NaiveTimes::utc);
}

// ---------------------------------------------------------------- front of house

db::DbResult<models::WaitlistEntry> waitlist_entry_from_row(const db::Row& row) {
  return models::from_row<models::WaitlistEntry>(row);
}

db::DbResult<models::Reservation> reservation_from_row(const db::Row& row) {
  return models::from_row<models::Reservation>(row);
}

Result<std::vector<models::Reservation>> export_reservations(db::Connection& conn, const ExportMode& mode) {
  static const std::string select = "SELECT " + select_list<models::Reservation>("") + " FROM reservations";
  if (mode.full_history) return collect_readable<models::Reservation>(conn, mode, "reservations", select, {},
                                                                       &reservation_from_row);
  if (mode.range) {
    ExportFilter in_range = date_range_filter("reservation_date", mode.range->from, mode.range->to);
    return collect_readable<models::Reservation>(conn, mode, "reservations", select + " WHERE " + in_range.fragment,
                                                 in_range.values, &reservation_from_row);
  }
  // Today's and later bookings, and any booking changed today.
  DayBounds day = local_day_bounds(mode.now);
  const std::string changed = instant_sql("updated_at", NaiveTimes::utc);
  std::string where = "reservation_date >= ? OR (" + changed + " >= julianday(?) AND " + changed + " < julianday(?))";
  std::vector<std::string> values = {local_date(mode.now), day.start, day.end};
  if (mode.since) {
    where = "(" + where + ") OR " + changed + " > julianday(?)";
    values.push_back(since_instant_value(*mode.since));
  }
  return collect_readable<models::Reservation>(conn, mode, "reservations", select + " WHERE " + where, values,
                                               &reservation_from_row);
}

Result<std::vector<models::WaitlistEntry>> export_waitlist(db::Connection& conn, const ExportMode& mode) {
  static const std::string select = "SELECT " + select_list<models::WaitlistEntry>("") + " FROM waitlist";
  if (mode.full_history) return collect_readable<models::WaitlistEntry>(conn, mode, "waitlist", select, {},
                                                                         &waitlist_entry_from_row);
  if (mode.range) {
    ExportFilter in_range = today_or_since_filter(mode, "created_at", NaiveTimes::local);
    return collect_readable<models::WaitlistEntry>(conn, mode, "waitlist", select + " WHERE " + in_range.fragment,
                                                   in_range.values, &waitlist_entry_from_row);
  }
  // Created since today's local midnight (not merely changed today).
  std::string where = instant_sql("created_at", NaiveTimes::local) + " >= julianday(?)";
  std::vector<std::string> values = {local_day_bounds(mode.now).start};
  if (mode.since) {
    where += " OR " + instant_sql("updated_at", NaiveTimes::local) + " > julianday(?)";
    values.push_back(since_instant_value(*mode.since));
  }
  return collect_readable<models::WaitlistEntry>(conn, mode, "waitlist", select + " WHERE " + where, values,
                                                 &waitlist_entry_from_row);
}

// ---------------------------------------------------------------- cash

Result<std::vector<models::SyncShift>> export_shifts(db::Connection& conn, const ExportMode& mode) {
  static const std::string select = "SELECT " + select_list<models::SyncShift>("") + " FROM shifts";
  if (mode.range) {
    return filtered<models::SyncShift>(conn, mode, "shifts", select, opened_or_changed_in_range(*mode.range));
  }
  return filtered<models::SyncShift>(
      conn, mode, "shifts", select,
      date_or_since_filter(mode, conn, "SUBSTR(created_at, 1, 10)", "updated_at", NaiveTimes::local));
}

Result<std::vector<models::SyncCashDeclaration>> export_cash_declarations(db::Connection& conn,
                                                                         const ExportMode& mode) {
  return by_calendar_day<models::SyncCashDeclaration>(conn, mode, "cash_declarations", NaiveTimes::utc);
}

Result<std::vector<models::SyncCashEntry>> export_cash_entries(db::Connection& conn, const ExportMode& mode) {
  static const std::string select = "SELECT " + select_list<models::SyncCashEntry>("") + " FROM cash_entries";
  return filtered<models::SyncCashEntry>(
      conn, mode, "cash_entries", select,
      date_or_since_filter(mode, conn, "COALESCE(business_date, SUBSTR(created_at, 1, 10))", "created_at",
                           NaiveTimes::local));
}

Result<std::vector<models::SyncSettlementRecord>> export_settlement_records(db::Connection& conn,
                                                                           const ExportMode& mode) {
  static const std::string select =
      "SELECT " + select_list<models::SyncSettlementRecord>("") + " FROM settlement_records";
  if (mode.range) {
    return filtered<models::SyncSettlementRecord>(
      conn, mode, "settlement_records", select,
                                                  opened_or_changed_in_range(*mode.range));
  }
  return filtered<models::SyncSettlementRecord>(
      conn, mode, "settlement_records", select,
      date_or_since_filter(mode, conn, "SUBSTR(created_at, 1, 10)", "updated_at", NaiveTimes::local));
}

// ---------------------------------------------------------------- stock

Result<std::vector<models::SyncStockMovement>> export_stock_movements(db::Connection& conn, const ExportMode& mode) {
  static const std::string select = "SELECT " + select_list<models::SyncStockMovement>("") + " FROM stock_movements";
  return filtered<models::SyncStockMovement>(
      conn, mode, "stock_movements", select,
      date_or_since_filter(mode, conn, "business_date", "created_at", NaiveTimes::utc));
}

Result<std::vector<models::SyncStockAlert>> export_stock_alerts(db::Connection& conn, SystemTime now) {
  static const std::string select = "SELECT " + select_list<models::SyncStockAlert>("") +
                                    " FROM stock_alerts WHERE is_resolved = 0 OR (resolved_at IS NOT NULL AND " +
                                    instant_sql("resolved_at", NaiveTimes::local) + " >= julianday(?))";
  // From the local midnight that began the day seven days ago.
  return collect<models::SyncStockAlert>(conn, texts_for("stock_alerts", ExportMode::Wording::full), select,
                                         {local_day_bounds(now - std::chrono::days(7)).start});
}

// ---------------------------------------------------------------- bar

Result<std::vector<models::SyncBarWastageRecord>> export_bar_wastage_records(db::Connection& conn,
                                                                           const ExportMode& mode) {
  static const std::string select =
      "SELECT " + select_list<models::SyncBarWastageRecord>("") + " FROM bar_wastage_records";
  return filtered<models::SyncBarWastageRecord>(
      conn, mode, "bar_wastage_records", select,
      date_or_since_filter(mode, conn, "business_date", "updated_at", NaiveTimes::utc));
}

Result<std::vector<models::SyncBottlePour>> export_bottle_pours(db::Connection& conn, const ExportMode& mode) {
  return by_calendar_day<models::SyncBottlePour>(conn, mode, "bottle_pours", NaiveTimes::utc);
}

namespace {

// A row that lives on after its day (a bottle, a count, a reconciliation):
// by the day it was created, or when it changed since; a range takes it in
// the range of either.
template <json::Record R>
Result<std::vector<R>> created_or_changed(db::Connection& conn, const ExportMode& mode, std::string_view table,
                                          std::string_view changed, NaiveTimes naive,
                                          const std::vector<Expr>& exprs = {}) {
  const std::string select = "SELECT " + select_list<R>("", exprs) + " FROM " + std::string(table);
  if (mode.range && !mode.full_history) {
    return filtered<R>(conn, mode, table, select, opened_or_changed_in_range(*mode.range, changed));
  }
  return filtered<R>(conn, mode, table, select,
                     date_or_since_filter(mode, conn, "SUBSTR(created_at, 1, 10)", changed, naive));
}

}  // namespace

Result<std::vector<models::SyncOpenBottle>> export_open_bottles(db::Connection& conn, const ExportMode& mode) {
  return created_or_changed<models::SyncOpenBottle>(conn, mode, "open_bottles", "updated_at", NaiveTimes::utc);
}

// ---------------------------------------------------------------- counts and wastage

Result<std::vector<models::SyncPhysicalCount>> export_physical_counts(db::Connection& conn, const ExportMode& mode) {
  return created_or_changed<models::SyncPhysicalCount>(conn, mode, "physical_counts", "updated_at", NaiveTimes::utc);
}

Result<std::vector<models::SyncPhysicalCountItem>> export_physical_count_items(db::Connection& conn,
                                                                              const ExportMode& mode) {
  return by_calendar_day<models::SyncPhysicalCountItem>(conn, mode, "physical_count_items", NaiveTimes::utc);
}

Result<std::vector<models::SyncFoodWastageRecord>> export_food_wastage_records(db::Connection& conn,
                                                                             const ExportMode& mode) {
  static const std::string select =
      "SELECT " + select_list<models::SyncFoodWastageRecord>("") + " FROM food_wastage_records";
  return filtered<models::SyncFoodWastageRecord>(
      conn, mode, "food_wastage_records", select,
      date_or_since_filter(mode, conn, "COALESCE(business_date, SUBSTR(created_at, 1, 10))", "updated_at",
                           NaiveTimes::utc));
}

// ---------------------------------------------------------------- day summaries

Result<std::vector<models::SyncDailyAggregate>> export_daily_aggregates(db::Connection& conn,
                                                                       const ExportMode& mode) {
  return by_calendar_day<models::SyncDailyAggregate>(conn, mode, "daily_aggregates", NaiveTimes::utc);
}

// ---------------------------------------------------------------- delivery aggregators

Result<std::vector<models::AggregatorOrder>> export_aggregator_orders(db::Connection& conn, const ExportMode& mode) {
  static const std::string select =
      "SELECT " +
      select_list<models::AggregatorOrder>("ao.", {{"platform_commission", zero_if_null("ao.platform_commission")},
                                                   {"platform_discount", zero_if_null("ao.platform_discount")}}) +
      " FROM aggregator_orders ao JOIN orders o ON o.id = ao.order_id";
  return filtered<models::AggregatorOrder>(
      conn, mode, "aggregator_orders", select,
      date_or_since_filter(mode, conn, "o.business_date", "ao.updated_at", NaiveTimes::utc));
}

Result<std::vector<models::SyncAggregatorEvent>> export_aggregator_events(db::Connection& conn,
                                                                         const ExportMode& mode) {
  return by_calendar_day<models::SyncAggregatorEvent>(conn, mode, "aggregator_events", NaiveTimes::utc);
}

Result<std::vector<models::SyncAggregatorReconciliation>> export_aggregator_reconciliations(db::Connection& conn,
                                                                                           const ExportMode& mode) {
  return created_or_changed<models::SyncAggregatorReconciliation>(conn, mode, "aggregator_reconciliations",
                                                                  "updated_at", NaiveTimes::local);
}

Result<std::vector<models::SyncAggregatorPayoutRow>> export_aggregator_payout_rows(db::Connection& conn,
                                                                                 const ExportMode& mode) {
  return by_calendar_day<models::SyncAggregatorPayoutRow>(conn, mode, "aggregator_payout_rows", NaiveTimes::local);
}

Result<std::vector<models::SyncAggregatorReconResult>> export_aggregator_recon_results(db::Connection& conn,
                                                                                     const ExportMode& mode) {
  // A result counts as changed when it is resolved, and until then from its creation.
  return created_or_changed<models::SyncAggregatorReconResult>(conn, mode, "aggregator_recon_results",
                                                               "COALESCE(resolved_at, created_at)", NaiveTimes::local);
}

// ---------------------------------------------------------------- the bundle

namespace {

// The dated lists of sales and money, read first in every bundle.
Status export_sales_lists(db::Connection& conn, const ExportMode& mode, FullSyncBundle& b) {
  b.orders = TRY(export_orders(conn, mode));
  b.order_items = TRY(export_order_items(conn, mode));
  b.kots = TRY(export_kots(conn, mode));
  b.kot_items = TRY(export_kot_items(conn, mode));
  b.payments = TRY(export_payments(conn, mode));
  b.credit_notes = TRY(export_credit_notes(conn, mode));
  b.payment_refunds = TRY(export_payment_refunds(conn, mode));
  return {};
}

// The dated logs and ledgers, read after the whole tables.
Status export_ledger_lists(db::Connection& conn, const ExportMode& mode, FullSyncBundle& b) {
  b.order_item_addons = TRY(export_order_item_addons(conn, mode));
  b.order_offers = TRY(export_order_offers(conn, mode));
  b.credit_note_items = TRY(export_credit_note_items(conn, mode));
  b.order_cancellations = TRY(export_order_cancellations(conn, mode));
  b.kot_status_changes = TRY(export_kot_status_changes(conn, mode));
  b.kot_cancellations = TRY(export_kot_cancellations(conn, mode));
  b.loyalty_transactions = TRY(export_loyalty_transactions(conn, mode));
  b.coupon_usages = TRY(export_coupon_usages(conn, mode));
  b.offer_usages = TRY(export_offer_usages(conn, mode));
  b.discount_logs = TRY(export_discount_logs(conn, mode));
  b.shifts = TRY(export_shifts(conn, mode));
  b.cash_declarations = TRY(export_cash_declarations(conn, mode));
  b.cash_entries = TRY(export_cash_entries(conn, mode));
  b.settlement_records = TRY(export_settlement_records(conn, mode));
  b.bottle_pours = TRY(export_bottle_pours(conn, mode));
  b.open_bottles = TRY(export_open_bottles(conn, mode));
  b.physical_counts = TRY(export_physical_counts(conn, mode));
  b.physical_count_items = TRY(export_physical_count_items(conn, mode));
  b.food_wastage_records = TRY(export_food_wastage_records(conn, mode));
  b.daily_aggregates = TRY(export_daily_aggregates(conn, mode));
  b.menu_item_audit = TRY(export_menu_item_audit(conn, mode));
  b.table_operations_audit = TRY(export_table_operations_audit(conn, mode));
  b.aggregator_events = TRY(export_aggregator_events(conn, mode));
  b.aggregator_reconciliations = TRY(export_aggregator_reconciliations(conn, mode));
  b.aggregator_payout_rows = TRY(export_aggregator_payout_rows(conn, mode));
  b.aggregator_recon_results = TRY(export_aggregator_recon_results(conn, mode));
  return {};
}

// No bundle carries a user's password hash or PIN.
void blank_user_secrets(FullSyncBundle& b) {
  for (auto& user : b.users) {
    user.password_hash.clear();
    user.pin.reset();
  }
}

}  // namespace

Result<FullSyncBundle> export_full_sync_bundle(db::Connection& conn, std::string_view terminal_id, bool full_history,
                                               std::optional<std::string> since) {
  return export_full_sync_bundle(conn, terminal_id,
                                 ExportMode{full_history, std::move(since), std::chrono::system_clock::now()});
}

Result<FullSyncBundle> export_full_sync_range(db::Connection& conn, std::string_view terminal_id,
                                              std::string_view from_date, std::string_view to_date,
                                              bool include_master_data) {
  ExportMode mode;
  mode.now = std::chrono::system_clock::now();
  mode.range = DateRange{std::string(from_date), std::string(to_date)};
  mode.wording = ExportMode::Wording::range_head;
  FullSyncBundle b;
  TRY(export_sales_lists(conn, mode, b));
  b.aggregator_orders = TRY(export_aggregator_orders(conn, mode));
  b.audit_logs = TRY(export_audit_logs(conn, mode));
  b.reservations = TRY(export_reservations(conn, mode));
  b.waitlist = TRY(export_waitlist(conn, mode));
  b.order_tax_breakdowns = TRY(export_order_tax_breakdowns(conn, mode));
  b.credit_note_tax_breakdowns = TRY(export_credit_note_tax_breakdowns(conn, mode));
  b.payment_refund_tax_breakdowns = TRY(export_payment_refund_tax_breakdowns(conn, mode));
  b.credit_transactions = TRY(export_credit_transactions(conn, mode));
  b.stock_movements = TRY(export_stock_movements(conn, mode));
  b.purchase_orders = TRY(export_purchase_orders(conn, mode));
  b.purchase_order_items = TRY(export_purchase_order_items(conn, mode));
  b.bar_wastage_records = TRY(export_bar_wastage_records(conn, mode));
  b.terminal_id = std::string(terminal_id);
  b.sync_date = std::string(to_date);
  if (include_master_data) {
    b.users = TRY(export_users(conn));
    b.role_permissions = TRY(export_role_permissions(conn));
    b.z_reports = TRY(export_z_reports(conn));
    b.z_report_tax_breakdowns = TRY(export_z_report_tax_breakdowns(conn));
    b.categories = TRY(export_categories(conn));
    b.menu_items = TRY(export_menu_items(conn));
    b.suppliers = TRY(export_suppliers(conn));
    b.stock_items = TRY(export_stock_items(conn));
    b.stock_alerts = TRY(export_stock_alerts(conn, mode.now));
    b.customers = TRY(export_customers(conn));
    if (auto settings = sync::export_bundle_settings(conn)) b.settings = SortedJson{std::move(settings).value()};
    b.master_data = dump_master_tables(conn, "range sync bundle");
  }
  mode.wording = ExportMode::Wording::range_tail;
  TRY(export_ledger_lists(conn, mode, b));
  blank_user_secrets(b);
  return b;
}

Result<FullSyncBundle> export_full_sync_bundle(db::Connection& conn, std::string_view terminal_id,
                                               const ExportMode& mode) {
  FullSyncBundle b;
  b.terminal_id = std::string(terminal_id);
  b.sync_date = local_date(mode.now);
  TRY(export_sales_lists(conn, mode, b));
  b.users = TRY(export_users(conn));
  b.role_permissions = TRY(export_role_permissions(conn));
  b.aggregator_orders = TRY(export_aggregator_orders(conn, mode));
  b.audit_logs = TRY(export_audit_logs(conn, mode));
  b.z_reports = TRY(export_z_reports(conn));
  b.reservations = TRY(export_reservations(conn, mode));
  b.waitlist = TRY(export_waitlist(conn, mode));
  b.order_tax_breakdowns = TRY(export_order_tax_breakdowns(conn, mode));
  b.credit_note_tax_breakdowns = TRY(export_credit_note_tax_breakdowns(conn, mode));
  b.payment_refund_tax_breakdowns = TRY(export_payment_refund_tax_breakdowns(conn, mode));
  b.z_report_tax_breakdowns = TRY(export_z_report_tax_breakdowns(conn));
  b.credit_transactions = TRY(export_credit_transactions(conn, mode));
  b.categories = TRY(export_categories(conn));
  b.menu_items = TRY(export_menu_items(conn));
  b.suppliers = TRY(export_suppliers(conn));
  b.stock_items = TRY(export_stock_items(conn));
  b.stock_movements = TRY(export_stock_movements(conn, mode));
  b.purchase_orders = TRY(export_purchase_orders(conn, mode));
  b.purchase_order_items = TRY(export_purchase_order_items(conn, mode));
  b.stock_alerts = TRY(export_stock_alerts(conn, mode.now));
  b.bar_wastage_records = TRY(export_bar_wastage_records(conn, mode));
  b.customers = TRY(export_customers(conn));
  if (auto settings = sync::export_bundle_settings(conn)) b.settings = SortedJson{std::move(settings).value()};
  b.master_data = dump_master_tables(conn);
  TRY(export_ledger_lists(conn, mode, b));
  blank_user_secrets(b);
  return b;
}

// ---------------------------------------------------------------- one order

Result<FullSyncBundle> export_order_records(db::Connection& conn, std::string_view terminal_id,
                                            std::string_view order_id) {
  const std::vector<std::string> id{std::string(order_id)};
  auto of_order = [&](std::string_view column) { return ExportFilter{std::string(column) + " = ?", id}; };
  const ExportMode mode{};  // one order's lists name a failure as the full export's do
  FullSyncBundle b;
  b.terminal_id = std::string(terminal_id);
  b.orders = TRY(filtered<models::Order>(conn, mode, "orders", orders_select(), of_order("id")));
  if (!b.orders.empty()) b.sync_date = b.orders.front().business_date.value_or("");
  b.order_items = TRY(filtered<models::OrderItem>(conn, mode, "order_items", order_items_select(), of_order("oi.order_id")));
  static const std::string addons = "SELECT " + select_list<models::SyncOrderItemAddon>("a.") +
                                    " FROM order_item_addons a JOIN order_items oi ON oi.id = a.order_item_id";
  b.order_item_addons =
      TRY(filtered<models::SyncOrderItemAddon>(conn, mode, "order_item_addons", addons, of_order("oi.order_id")));
  b.order_tax_breakdowns =
      TRY(filtered<models::OrderTaxBreakdown>(conn, mode, "order_tax_breakdown", order_tax_select(), of_order("tb.order_id")));
  b.payments = TRY(filtered<models::Payment>(conn, mode, "payments", payments_select(), of_order("p.order_id")));
  b.payment_refunds =
      TRY(filtered<models::PaymentRefund>(conn, mode, "payment_refunds", payment_refunds_select(), of_order("pr.order_id")));
  b.kots = TRY(filtered<models::SyncKot>(conn, mode, "kots", kots_select(), of_order("order_id")));
  b.kot_items = TRY(filtered<models::SyncKotItem>(conn, mode, "kot_items", kot_items_select(), of_order("k.order_id")));
  return b;
}

}  // namespace tavolyn::sync::full_sync
