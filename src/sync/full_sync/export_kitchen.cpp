/*
 * Reads the kitchen tickets, their lines and records, the menu and two audit tables into full-sync
 * lists. Tickets and lines pass through two filters, first the business date or since test and
 * then the one that leaves out a terminal's own orders. Categories and menu items take no mode and
 * are read as whole tables.
 */
#include "sync/full_sync/export.hpp"

#include "sync/full_sync/export_rows.hpp"

namespace tavolyn::sync::full_sync {
using namespace export_rows;

// ---------------------------------------------------------------- kitchen

const std::string& export_rows::kots_select() {
  // Returned by reference from a static, so the text is built once and outlives each caller. It
  // has no WHERE clause; the caller adds its own condition.
  static const std::string select =
      "SELECT " +
      select_list<models::SyncKot>("", {{"priority", text_or("priority", "normal")},
                                        {"printed", non_zero("printed")},
                                        {"version", int_or("version", "1")}}) +
      " FROM kots";
  return select;
}

Result<std::vector<models::SyncKot>> export_kots(db::Connection& conn, const ExportMode& mode) {
  const std::string& select = kots_select();
  // The inner filter is built first and then narrowed, so the values run in the order business
  // date, since, terminal. A ticket's own business_date comes before the date of its stamp, which
  // keeps one printed after midnight with the day it was assigned to.
  return filtered<models::SyncKot>(
      conn, mode, "kots", select,
      of_others_orders(mode,
                       date_or_since_filter(mode, conn, "COALESCE(business_date, SUBSTR(created_at, 1, 10))",
                                            "created_at", NaiveTimes::utc),
                       "order_id"));
}

const std::string& export_rows::kot_items_select() {
  // Columns need the "ki." prefix because kots is joined in, and conditions on the ticket use
  // "k.". The inner join drops a line whose ticket is absent.
  static const std::string select =
      "SELECT " + select_list<models::SyncKotItem>("ki.", {{"cancelled_qty", zero_if_null("ki.cancelled_qty")}}) +
      " FROM kot_items ki JOIN kots k ON k.id = ki.kot_id";
  return select;
}

Result<std::vector<models::SyncKotItem>> export_kot_items(db::Connection& conn, const ExportMode& mode) {
  const std::string& select = kot_items_select();
  // A line is selected by its ticket's date, stamp and order, with the same tests as export_kots.
  // Change the two together, or lines could travel without their ticket or a ticket without its
  // lines.
  return filtered<models::SyncKotItem>(
      conn, mode, "kot_items", select,
      of_others_orders(mode,
                       date_or_since_filter(mode, conn, "COALESCE(k.business_date, SUBSTR(k.created_at, 1, 10))",
                                            "k.created_at", NaiveTimes::utc),
                       "k.order_id"));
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
  // The flags do not share one test: is_veg and is_available use equal_to_one, the others
  // non_zero. A new flag needs a deliberate choice between them.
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
  // Stamps without an offset are read as local time here, but as UTC in the table operations audit
  // below. The choice has to match how the column is written: five and a half hours ahead of UTC,
  // a local 02:00 read as UTC would count as 07:30 and could move a row to another day.
  return by_calendar_day<models::SyncMenuItemAudit>(conn, mode, "menu_item_audit", NaiveTimes::local);
}

Result<std::vector<models::SyncTableOperationsAudit>> export_table_operations_audit(db::Connection& conn,
                                                                                   const ExportMode& mode) {
  return by_calendar_day<models::SyncTableOperationsAudit>(conn, mode, "table_operations_audit", NaiveTimes::utc);
}


}  // namespace tavolyn::sync::full_sync

TAVOLYN_FULL_SYNC_WRITERS(TAVOLYN_FULL_SYNC_KITCHEN_RECORDS)
