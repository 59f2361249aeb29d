/*
 * Reads the tables of people, purchasing, front of house and cash into the row lists of a full
 * sync. A typical function joins a SELECT, whose columns come from the model's own column list,
 * with a filter built from the ExportMode, and passes both to a shared helper with the caller's
 * connection. The SELECT heads built here are function-local statics, made on the first call and
 * reused, so nothing that depends on the mode may enter them. Lists such as users, customers and
 * suppliers take no mode at all. The reads by id pass a default ExportMode, which has neither a
 * range nor a stream.
 */
#include "sync/full_sync/export.hpp"

#include <algorithm>

#include "json/json.hpp"
#include "sync/full_sync/export_rows.hpp"

namespace tavolyn::sync::full_sync {
using namespace export_rows;

namespace {

// A credit transaction with the number of its order, which the ledger's own
// record reads from no column of its table.
struct CreditTransactionRow {
  // Filled from the flat "ct." columns of the result row; the query returns no column called
  // transaction.
  models::CreditTransaction transaction;
  // Empty when the transaction has no order or names one that is not in orders, because the LEFT
  // JOIN then gives NULL.
  std::optional<std::string> order_number;
};

// The argument carries only a type, so the overload is chosen without building a row. The name
// "order_number" here has to equal the alias in the SELECT of credit_transactions_where.
constexpr auto json_record(std::type_identity<CreditTransactionRow>) {
  using R = CreditTransactionRow;
  return json::record<R>("CreditTransactionRow", models::same_row("transaction", &R::transaction),
                         models::column("order_number", &R::order_number));
}

// The credit transactions `filter` keeps (on the alias "ct."), each with
// its order's number.
Result<std::vector<models::CreditTransaction>> credit_transactions_where(db::Connection& conn, const ExportMode& mode,
                                                                        const ExportFilter& filter) {
  // The LEFT JOIN keeps transactions that belong to no order; an inner join would drop them. Both
  // tables have an id column, so the ledger's columns need their "ct." prefix, and so do the
  // filters passed in.
  static const std::string select = "SELECT " + select_list<models::CreditTransaction>("ct.") +
                                    ", o.order_number AS order_number"
                                    " FROM credit_transactions ct LEFT JOIN orders o ON ct.order_id = o.id";
  // Rows are read as CreditTransactionRow and handed on as CreditTransaction; the lambda is the
  // step between the two types.
  return filtered<models::CreditTransaction, CreditTransactionRow>(
      conn, mode, "credit_transactions", select, filter, [](CreditTransactionRow&& row) {
        // The number has to go in before the transaction is moved out on the next line.
        row.transaction.order_number = std::move(row.order_number);
        // A member of a parameter is not moved implicitly on return, so without std::move the
        // whole transaction would be copied.
        return std::move(row.transaction);
      });
}

}  // namespace

// ---------------------------------------------------------------- people

Result<std::vector<models::SyncUser>> export_users(db::Connection& conn) {
  // The replacement expressions are keyed by column name. The two flags with a second argument
  // have different fallbacks: must_change_password falls back to 0 and alert_sound_enabled to 1.
  static const std::string sql =
      "SELECT " +
      select_list<models::SyncUser>("", {{"is_active", equal_to_one("is_active")},
                                         {"must_change_password", equal_to_one_or("must_change_password", "0")},
                                         {"alert_sound_enabled", equal_to_one_or("alert_sound_enabled", "1")}}) +
      " FROM users";
  return whole_table<models::SyncUser>(conn, "users", sql);
}

Result<std::vector<models::SyncRolePermission>> export_role_permissions(db::Connection& conn) {
  // The list is labelled role_permissions while its rows come from role_permissions_v2. The
  // columns are written by hand here, so a field added to the model must be added to this text
  // too.
  return whole_table<models::SyncRolePermission>(conn, "role_permissions",
                                                 "SELECT role_id, permission_id, created_at FROM role_permissions_v2");
}

Result<std::vector<models::AuditLog>> export_audit_logs(db::Connection& conn, const ExportMode& mode) {
  // A row that names no terminal and that another terminal sent here is its
  // sender's (db/audit_origins.hpp): a copy of it goes naming its sender,
  // so that every terminal that takes it from here places it in that
  // terminal's rows, not in this one's. A signed row stays as its writer
  // hashed it; its place is read from its hash links where it lands.
  static const std::vector<Expr> kSenderNamed{
      {"terminal_id",
       "CASE WHEN terminal_id IS NULL AND entry_hash IS NULL THEN (SELECT o.terminal_id FROM audit_log_origins o "
       "WHERE o.audit_log_id = audit_logs.id) ELSE terminal_id END"}};
  // The subquery refers to audit_logs.id, so the outer query has to read the table under its own
  // name, without an alias. An unsigned row that has no entry in audit_log_origins gets NULL from
  // it and still names no terminal.
  return by_calendar_day<models::AuditLog>(conn, mode, "audit_logs", NaiveTimes::local, kSenderNamed);
}

Result<std::vector<models::Customer>> export_customers(db::Connection& conn) {
  static const std::string sql = "SELECT " + select_list<models::Customer>("") + " FROM customers";
  return whole_table<models::Customer>(conn, "customers", sql);
}

// ---------------------------------------------------------------- purchasing

Result<std::vector<models::SyncSupplier>> export_suppliers(db::Connection& conn) {
  // A supplier whose is_active is 0 or NULL is left out, so absence from this list can mean
  // inactive as well as unknown.
  static const std::string sql =
      "SELECT " + select_list<models::SyncSupplier>("") + " FROM suppliers WHERE is_active = 1";
  return whole_table<models::SyncSupplier>(conn, "suppliers", sql);
}

Result<std::vector<models::SyncStockItem>> export_stock_items(db::Connection& conn) {
  // A NULL is_liquor is sent as zero, and only active items are read, as with suppliers.
  static const std::string sql =
      "SELECT " + select_list<models::SyncStockItem>("", {{"is_liquor", zero_if_null("is_liquor")}}) +
      " FROM stock_items WHERE is_active = 1";
  return whole_table<models::SyncStockItem>(conn, "stock_items", sql);
}

Result<std::vector<models::SyncPurchaseOrder>> export_purchase_orders(db::Connection& conn, const ExportMode& mode) {
  static const std::string select = "SELECT " + select_list<models::SyncPurchaseOrder>("") + " FROM purchase_orders";
  // Both the day test and the since test read order_date, so a later edit that leaves the date
  // alone does not select the order. A date without a clock time reads as local midnight, which
  // equals the start of the day and passes because that bound is inclusive.
  return filtered<models::SyncPurchaseOrder>(
      conn, mode, "purchase_orders", select,
                                             today_or_since_filter(mode, "order_date", NaiveTimes::local));
}

Result<std::vector<models::SyncPurchaseOrderItem>> export_purchase_order_items(db::Connection& conn,
                                                                              const ExportMode& mode) {
  // A line is selected by the date of its order, which is why the join is needed. It is an inner
  // join, so a line whose order row is absent does not travel.
  static const std::string select =
      "SELECT " + select_list<models::SyncPurchaseOrderItem>("poi.", {{"tax_rate", zero_if_null("poi.tax_rate")}}) +
      " FROM purchase_order_items poi JOIN purchase_orders po ON po.id = poi.purchase_order_id";
  return filtered<models::SyncPurchaseOrderItem>(
      conn, mode, "purchase_order_items", select,
                                                 today_or_since_filter(mode, "po.order_date", NaiveTimes::local));
}

Result<std::vector<models::CreditTransaction>> export_credit_transactions(db::Connection& conn,
                                                                         const ExportMode& mode) {
  // The column carries the "ct." alias because the SELECT joins orders, and an unqualified name
  // could be ambiguous there.
  return credit_transactions_where(conn, mode, today_or_since_filter(mode, "ct.created_at", NaiveTimes::utc));
}

Result<std::vector<models::SyncLoyaltyTransaction>> export_loyalty_transactions(db::Connection& conn,
                                                                               const ExportMode& mode) {
  return by_calendar_day<models::SyncLoyaltyTransaction>(conn, mode, "loyalty_transactions", NaiveTimes::utc);
}

// Gathers the named ledger rows first and the customers last, because the customer ids are partly
// taken from the rows just read. The default ExportMode matters here: with a stream set, the
// filtered lists would come back empty and their customers would be missed. A failed read ends the
// function through TRY, and no partial bundle is returned.
Result<FullSyncBundle> export_ledger_rows(db::Connection& conn, const LedgerRowIds& ids) {
  FullSyncBundle b;
  // The whole id list is bound as one JSON array, such as ["a","b"], and json_each unfolds it into
  // rows. The SQL therefore keeps a single placeholder however many ids there are, and no id
  // enters its text.
  const auto named = [](const char* column, const std::vector<std::string>& of) {
    return ExportFilter{std::string(column) + " IN (SELECT value FROM json_each(?))", {json::to_json(of)}};
  };
  // With no ids the query is skipped and the bundle's list stays empty; the same goes for the
  // points and the customers below.
  if (!ids.credit.empty()) {
    b.credit_transactions = TRY(credit_transactions_where(conn, ExportMode{}, named("ct.id", ids.credit)));
  }
  if (!ids.points.empty()) {
    static const std::string select =
        "SELECT " + select_list<models::SyncLoyaltyTransaction>("") + " FROM loyalty_transactions";
    b.loyalty_transactions = TRY(filtered<models::SyncLoyaltyTransaction>(conn, ExportMode{}, "loyalty_transactions",
                                                                          select, named("id", ids.points)));
  }
  // Every customer the rows name, beside those asked for: a till that holds
  // none of them takes the customer before its rows.
  std::vector<std::string> customers = ids.customers;
  for (const auto& t : b.credit_transactions) customers.push_back(t.customer_id);
  for (const auto& t : b.loyalty_transactions) customers.push_back(t.customer_id);
  // std::unique drops only equal neighbours, so the sort has to come first: {c2, c1, c2} becomes
  // {c1, c2, c2} and then {c1, c2}.
  std::sort(customers.begin(), customers.end());
  customers.erase(std::unique(customers.begin(), customers.end()), customers.end());
  if (!customers.empty()) {
    static const std::string select = "SELECT " + select_list<models::Customer>("") + " FROM customers";
    b.customers = TRY(filtered<models::Customer>(conn, ExportMode{}, "customers", select, named("id", customers)));
  }
  return b;
}

// ---------------------------------------------------------------- front of house

db::DbResult<models::WaitlistEntry> waitlist_entry_from_row(const db::Row& row) {
  return models::from_row<models::WaitlistEntry>(row);
}

// A plain function like its waitlist counterpart, so that its address can be passed to
// collect_readable as the row reader.
db::DbResult<models::Reservation> reservation_from_row(const db::Row& row) {
  return models::from_row<models::Reservation>(row);
}

Result<std::vector<models::Reservation>> export_reservations(db::Connection& conn, const ExportMode& mode) {
  static const std::string select = "SELECT " + select_list<models::Reservation>("") + " FROM reservations";
  // Full history is tested before the range, so it wins when both are set, and it needs no WHERE
  // clause or values.
  if (mode.full_history) return collect_readable<models::Reservation>(conn, mode, "reservations", select, {},
                                                                       &reservation_from_row);
  if (mode.range) {
    // The range goes by the date of the booking, not by when it was made or changed. From
    // 2024-05-01 to 2024-05-03 it takes the bookings of the 1st and the 2nd.
    ExportFilter in_range = date_range_filter("reservation_date", mode.range->from, mode.range->to);
    return collect_readable<models::Reservation>(conn, mode, "reservations", select + " WHERE " + in_range.fragment,
                                                 in_range.values, &reservation_from_row);
  }
  // Today's and later bookings, and any booking changed today.
  DayBounds day = local_day_bounds(mode.now);
  // Used twice below and once more with a since value; updated_at without an offset is read as
  // UTC.
  const std::string changed = instant_sql("updated_at", NaiveTimes::utc);
  // The date test has no upper end, so all future bookings travel. The second test brings in a
  // past booking that was edited today.
  std::string where = "reservation_date >= ? OR (" + changed + " >= julianday(?) AND " + changed + " < julianday(?))";
  // The order follows the placeholders: the local date, then the two UTC bounds of the same local
  // day.
  std::vector<std::string> values = {local_date(mode.now), day.start, day.end};
  // A since value only widens the selection, since it is joined with OR. Its value goes last
  // because its placeholder is last.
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
    // With a range set and full history already ruled out, this call returns the range condition
    // on DATE(created_at); its today and since parts are not reached.
    ExportFilter in_range = today_or_since_filter(mode, "created_at", NaiveTimes::local);
    return collect_readable<models::WaitlistEntry>(conn, mode, "waitlist", select + " WHERE " + in_range.fragment,
                                                   in_range.values, &waitlist_entry_from_row);
  }
  // Created since today's local midnight (not merely changed today).
  std::string where = instant_sql("created_at", NaiveTimes::local) + " >= julianday(?)";
  // Only the start of the day is bound; there is no upper limit on created_at.
  std::vector<std::string> values = {local_day_bounds(mode.now).start};
  // Without a since value, an older entry that was changed today stays out. With one, a later
  // updated_at brings it in.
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
  // The first ten characters of created_at are its date: "2024-05-02 09:15:00" gives "2024-05-02",
  // which is compared with the business date. The since test reads updated_at instead, so a shift
  // opened on an earlier day travels again once it is changed.
  return filtered<models::SyncShift>(
      conn, mode, "shifts", select,
      date_or_since_filter(mode, conn, "SUBSTR(created_at, 1, 10)", "updated_at", NaiveTimes::local));
}

Result<std::vector<models::SyncShift>> export_shift_row(db::Connection& conn, std::string_view id) {
  static const std::string select = "SELECT " + select_list<models::SyncShift>("") + " FROM shifts";
  // The id is copied into the filter's values, and an unknown id simply matches no row. The two
  // functions below work the same way.
  return filtered<models::SyncShift>(conn, ExportMode{}, "shifts", select, ExportFilter{"id = ?", {std::string(id)}});
}

Result<std::vector<models::Customer>> export_customer_row(db::Connection& conn, std::string_view id) {
  static const std::string select = "SELECT " + select_list<models::Customer>("") + " FROM customers";
  return filtered<models::Customer>(conn, ExportMode{}, "customers", select, ExportFilter{"id = ?", {std::string(id)}});
}

Result<std::vector<models::SyncCashEntry>> export_cash_entry_row(db::Connection& conn, std::string_view id) {
  static const std::string select = "SELECT " + select_list<models::SyncCashEntry>("") + " FROM cash_entries";
  return filtered<models::SyncCashEntry>(conn, ExportMode{}, "cash_entries", select,
                                         ExportFilter{"id = ?", {std::string(id)}});
}

Result<std::vector<models::SyncCashDeclaration>> export_cash_declarations(db::Connection& conn,
                                                                         const ExportMode& mode) {
  return by_calendar_day<models::SyncCashDeclaration>(conn, mode, "cash_declarations", NaiveTimes::utc);
}

Result<std::vector<models::SyncCashEntry>> export_cash_entries(db::Connection& conn, const ExportMode& mode) {
  static const std::string select = "SELECT " + select_list<models::SyncCashEntry>("") + " FROM cash_entries";
  // An entry's own business_date comes before the date of its stamp. One created at 2024-05-03
  // 01:20 with business_date 2024-05-02 counts for the 2nd; without a business_date it would count
  // for the 3rd.
  return filtered<models::SyncCashEntry>(
      conn, mode, "cash_entries", select,
      date_or_since_filter(mode, conn, "COALESCE(business_date, SUBSTR(created_at, 1, 10))", "created_at",
                           NaiveTimes::local));
}

Result<std::vector<models::SyncSettlementRecord>> export_settlement_records(db::Connection& conn,
                                                                           const ExportMode& mode) {
  static const std::string select =
      "SELECT " + select_list<models::SyncSettlementRecord>("") + " FROM settlement_records";
  // A range selects by opening or change, as for shifts, and so does not go through
  // date_or_since_filter, whose range test would look at the creation date alone.
  if (mode.range) {
    return filtered<models::SyncSettlementRecord>(
      conn, mode, "settlement_records", select,
                                                  opened_or_changed_in_range(*mode.range));
  }
  return filtered<models::SyncSettlementRecord>(
      conn, mode, "settlement_records", select,
      date_or_since_filter(mode, conn, "SUBSTR(created_at, 1, 10)", "updated_at", NaiveTimes::local));
}


}  // namespace tavolyn::sync::full_sync

TAVOLYN_FULL_SYNC_WRITERS(TAVOLYN_FULL_SYNC_ACCOUNTS_RECORDS)
