/*
 * Builds sync bundles from the local database in three shapes: the full bundle, a range of
 * business dates, and just the records a change names. The full bundle has one member sequence,
 * written as a template over its destination, so the in-memory and the streamed form read the same
 * lists in the same order. An ExportMode carries the filter, the moment of the export and the
 * optional stream to the exporters. The first list that fails ends the run, while unreadable
 * settings, and master tables in the full and range bundles, are merely left out. Users' secrets
 * are removed here on each path that sends users.
 */
#include "sync/full_sync/export.hpp"

#include <algorithm>

#include "common/log.hpp"
#include "sync/full_sync/export_members.hpp"
#include "sync/full_sync/export_rows.hpp"
#include "sync/full_sync/export_writers.hpp"
#include "sync/table_export.hpp"

namespace tavolyn::sync::full_sync {
using namespace export_rows;

namespace {

constexpr std::string_view kLogTarget = "tavolyn_lib::sync::full_sync";

// `bundle` names the bundle in the line of a table that is passed over.
std::map<std::string, SortedJson> dump_master_tables(db::Connection& conn, std::string_view bundle = "sync bundle") {
  std::map<std::string, SortedJson> out;
  for (std::string_view table : kMasterTables) {
    auto rows = sync::export_table_as_json(conn, table);
    // A table that fails leaves no key at all, whereas an empty table is sent as an empty list, so
    // a reader can tell the two apart.
    if (!rows) {
      log::get(kLogTarget)->debug("Skipping table {} in {}: {}", table, bundle, rows.error());
      continue;
    }
    if (table == "users") {
      for (auto& row : *rows) {
        if (!row.is_object()) continue;
        // The users table is dumped here as raw columns, apart from the typed users list, so the
        // secrets have to be taken out a second time. Here the keys vanish; in the typed list the
        // fields stay, emptied.
        std::erase_if(row.as_object(), [](const json::Member& m) { return m.key == "password_hash" || m.key == "pin"; });
      }
    }
    // The map sorts by table name, so the order of reading does not show in the result.
    out.emplace(std::string(table), SortedJson{json::Value(std::move(rows).value())});
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- the bundle

namespace {

using export_members::B;
using export_members::Fill;
using export_members::ledger_lists;

// No bundle carries a user's password hash or PIN.
Result<std::vector<models::SyncUser>> users_without_secrets(db::Connection& conn) {
  auto users = TRY(export_users(conn));
  for (auto& user : users) {
    // Changes only the records just read; the stored rows keep their hash and PIN.
    user.password_hash.clear();
    user.pin.reset();
  }
  return users;
}

// Turns a failed read into none and drops its error, so missing settings do not end an export the
// way a failed list does.
std::optional<SortedJson> bundle_settings(db::Connection& conn) {
  if (auto settings = sync::export_bundle_settings(conn)) return SortedJson{std::move(settings).value()};
  return std::nullopt;
}

// The dated lists of sales and money, read first in every bundle.
template <class Out>
Status sales_lists(db::Connection& conn, const ExportMode& mode, Out& out) {
  // Each list is handed over as a member pointer and a function that reads it, which leaves the
  // running of the read to the destination. The full and the range bundle both come through here,
  // so a list added or moved changes both. Keep the order of the bundle's declaration: the
  // streamed form writes while it reads.
  TRY(out.list(&B::orders, [&] { return export_orders(conn, mode); }));
  TRY(out.list(&B::order_items, [&] { return export_order_items(conn, mode); }));
  TRY(out.list(&B::kots, [&] { return export_kots(conn, mode); }));
  TRY(out.list(&B::kot_items, [&] { return export_kot_items(conn, mode); }));
  TRY(out.list(&B::payments, [&] { return export_payments(conn, mode); }));
  TRY(out.list(&B::credit_notes, [&] { return export_credit_notes(conn, mode); }));
  return out.list(&B::payment_refunds, [&] { return export_payment_refunds(conn, mode); });
}

// Every member of the full bundle after its date, in the order they are read.
template <class Out>
Status full_bundle_members(db::Connection& conn, const ExportMode& mode, Out& out) {
  // Exporters that take the mode filter by it; those called with the connection alone send the
  // same rows whatever the mode. A member added here reaches the in-memory and the streamed bundle
  // together, but the range export has its own sequence and needs it separately.
  TRY(sales_lists(conn, mode, out));
  TRY(out.list(&B::users, [&] { return users_without_secrets(conn); }));
  TRY(out.list(&B::role_permissions, [&] { return export_role_permissions(conn); }));
  TRY(out.list(&B::aggregator_orders, [&] { return export_aggregator_orders(conn, mode); }));
  TRY(out.list(&B::audit_logs, [&] { return export_audit_logs(conn, mode); }));
  TRY(out.list(&B::z_reports, [&] { return export_z_reports(conn); }));
  TRY(out.list(&B::reservations, [&] { return export_reservations(conn, mode); }));
  TRY(out.list(&B::waitlist, [&] { return export_waitlist(conn, mode); }));
  TRY(out.list(&B::order_tax_breakdowns, [&] { return export_order_tax_breakdowns(conn, mode); }));
  TRY(out.list(&B::credit_note_tax_breakdowns, [&] { return export_credit_note_tax_breakdowns(conn, mode); }));
  TRY(out.list(&B::payment_refund_tax_breakdowns, [&] { return export_payment_refund_tax_breakdowns(conn, mode); }));
  TRY(out.list(&B::z_report_tax_breakdowns, [&] { return export_z_report_tax_breakdowns(conn); }));
  TRY(out.list(&B::credit_transactions, [&] { return export_credit_transactions(conn, mode); }));
  TRY(out.list(&B::categories, [&] { return export_categories(conn); }));
  TRY(out.list(&B::menu_items, [&] { return export_menu_items(conn); }));
  TRY(out.list(&B::suppliers, [&] { return export_suppliers(conn); }));
  TRY(out.list(&B::stock_items, [&] { return export_stock_items(conn); }));
  TRY(out.list(&B::stock_movements, [&] { return export_stock_movements(conn, mode); }));
  TRY(out.list(&B::purchase_orders, [&] { return export_purchase_orders(conn, mode); }));
  TRY(out.list(&B::purchase_order_items, [&] { return export_purchase_order_items(conn, mode); }));
  // Takes only the moment, not the mode, because its window of resolved alerts is counted back
  // from now even in a full-history export.
  TRY(out.list(&B::stock_alerts, [&] { return export_stock_alerts(conn, mode.now); }));
  TRY(out.list(&B::bar_wastage_records, [&] { return export_bar_wastage_records(conn, mode); }));
  TRY(out.list(&B::customers, [&] { return export_customers(conn); }));
  TRY(out.value(&B::settings, bundle_settings(conn)));
  // Read before the ledgers, though the bundle writes it after them.
  std::optional<std::map<std::string, SortedJson>> master = dump_master_tables(conn);
  TRY(ledger_lists(conn, mode, out));
  return out.value(&B::master_data, std::move(master));
}

}  // namespace

Result<FullSyncBundle> export_full_sync_bundle(db::Connection& conn, std::string_view terminal_id, bool full_history,
                                               std::optional<std::string> since) {
  // The clock is read once, so an export that runs across midnight still uses one day for its
  // filters and its sync date.
  return export_full_sync_bundle(conn, terminal_id,
                                 ExportMode{full_history, std::move(since), std::chrono::system_clock::now()});
}

Result<FullSyncBundle> export_full_sync_range(db::Connection& conn, std::string_view terminal_id,
                                              std::string_view from_date, std::string_view to_date,
                                              bool include_master_data) {
  ExportMode mode;
  mode.now = std::chrono::system_clock::now();
  // The end date is left out: from 2024-03-01 to 2024-03-08 covers the seven days 1 to 7 March,
  // and the next chunk can start at 2024-03-08 without sending a day twice. The sync date of this
  // bundle is then 2024-03-08.
  mode.range = DateRange{std::string(from_date), std::string(to_date)};
  mode.wording = ExportMode::Wording::range_head;
  FullSyncBundle b;
  Fill out{b};
  TRY(sales_lists(conn, mode, out));
  TRY(out.list(&B::aggregator_orders, [&] { return export_aggregator_orders(conn, mode); }));
  TRY(out.list(&B::audit_logs, [&] { return export_audit_logs(conn, mode); }));
  TRY(out.list(&B::reservations, [&] { return export_reservations(conn, mode); }));
  TRY(out.list(&B::waitlist, [&] { return export_waitlist(conn, mode); }));
  TRY(out.list(&B::order_tax_breakdowns, [&] { return export_order_tax_breakdowns(conn, mode); }));
  TRY(out.list(&B::credit_note_tax_breakdowns, [&] { return export_credit_note_tax_breakdowns(conn, mode); }));
  TRY(out.list(&B::payment_refund_tax_breakdowns, [&] { return export_payment_refund_tax_breakdowns(conn, mode); }));
  TRY(out.list(&B::credit_transactions, [&] { return export_credit_transactions(conn, mode); }));
  TRY(out.list(&B::stock_movements, [&] { return export_stock_movements(conn, mode); }));
  TRY(out.list(&B::purchase_orders, [&] { return export_purchase_orders(conn, mode); }));
  TRY(out.list(&B::purchase_order_items, [&] { return export_purchase_order_items(conn, mode); }));
  TRY(out.list(&B::bar_wastage_records, [&] { return export_bar_wastage_records(conn, mode); }));
  b.terminal_id = std::string(terminal_id);
  b.sync_date = std::string(to_date);
  // Apart from the alerts' window, which hangs on the current moment, nothing in this block
  // depends on the dates, so a history fetched in chunks needs it with one chunk only.
  if (include_master_data) {
    TRY(out.list(&B::users, [&] { return users_without_secrets(conn); }));
    TRY(out.list(&B::role_permissions, [&] { return export_role_permissions(conn); }));
    TRY(out.list(&B::z_reports, [&] { return export_z_reports(conn); }));
    TRY(out.list(&B::z_report_tax_breakdowns, [&] { return export_z_report_tax_breakdowns(conn); }));
    TRY(out.list(&B::categories, [&] { return export_categories(conn); }));
    TRY(out.list(&B::menu_items, [&] { return export_menu_items(conn); }));
    TRY(out.list(&B::suppliers, [&] { return export_suppliers(conn); }));
    TRY(out.list(&B::stock_items, [&] { return export_stock_items(conn); }));
    TRY(out.list(&B::stock_alerts, [&] { return export_stock_alerts(conn, mode.now); }));
    TRY(out.list(&B::customers, [&] { return export_customers(conn); }));
    b.settings = bundle_settings(conn);
    b.master_data = dump_master_tables(conn, "range sync bundle");
  }
  // The wording affects error texts alone, not which rows are taken. It has to change after the
  // lists above are read and before the ledgers, which report in the other form.
  mode.wording = ExportMode::Wording::range_tail;
  TRY(ledger_lists(conn, mode, out));
  return b;
}

Result<FullSyncBundle> export_named_records(db::Connection& conn, std::string_view terminal_id,
                                            const std::vector<std::string>& changed, bool authority) {
  FullSyncBundle b;
  b.terminal_id = std::string(terminal_id);
  for (const std::string& name : changed) {
    // A name splits at its first slash: "shifts/s-17" gives table "shifts" and id "s-17", and a
    // later slash would stay in the id. Without a slash, find returns npos and substr takes the
    // whole name, so "settings" is its own table.
    const auto slash = name.find('/');
    const std::string_view table = std::string_view(name).substr(0, slash);
    if (slash != std::string::npos) {
      const std::string_view id = std::string_view(name).substr(slash + 1);
      if (table == "cash_entries") {
        // Rows are appended, since several names of one change may point into the same table; an
        // id stored nowhere adds nothing.
        for (auto& row : TRY(export_cash_entry_row(conn, id))) b.cash_entries.push_back(std::move(row));
      } else if (table == "shifts") {
        for (auto& row : TRY(export_shift_row(conn, id))) b.shifts.push_back(std::move(row));
      } else if (table == "customers") {
        for (auto& row : TRY(export_customer_row(conn, id))) b.customers.push_back(std::move(row));
      } else {
        log::get(kLogTarget)->debug("No rows of {} travel on their own", name);
      }
      // Single rows are done before the authority test below, so a terminal that is not the
      // primary can still send its drawer rows and customers.
      continue;
    }
    // The restaurant's set-up is the primary's: another terminal's copy of it
    // never travels.
    if (!authority) {
      log::get(kLogTarget)->debug("Not sending {}: only the primary's travels", name);
    } else if (table == "settings") {
      b.settings = bundle_settings(conn);
    } else if (table == "users") {
      b.users = TRY(users_without_secrets(conn));
    } else if (table == "role_permissions") {
      b.role_permissions = TRY(export_role_permissions(conn));
    } else if (std::find(kSetUpTables.begin(), kSetUpTables.end(), table) != kSetUpTables.end()) {
      auto rows = sync::export_table_as_json(conn, table);
      // Stricter than the dump for the full bundle: a table asked for by name that does not read
      // ends the export with its error.
      if (!rows) return err(rows.error());
      // Master data stays absent until a set-up table is named, so a change of other records does
      // not carry an empty set.
      if (!b.master_data) b.master_data.emplace();
      // Rows go out as read, with no removal of secrets; that holds because users are caught by
      // their own branch above. A table named twice is read again and replaces its first entry.
      b.master_data->insert_or_assign(std::string(table), SortedJson{json::Value(std::move(rows).value())});
    } else {
      log::get(kLogTarget)->debug("No table {} travels on its own", name);
    }
  }
  return b;
}

Result<FullSyncBundle> export_full_sync_bundle(db::Connection& conn, std::string_view terminal_id,
                                               const ExportMode& mode) {
  FullSyncBundle b;
  b.terminal_id = std::string(terminal_id);
  b.sync_date = local_date(mode.now);
  ExportMode in_memory = mode;
  // Cleared on a copy of the caller's mode, so that the exporters return their rows to fill the
  // bundle and do not send them to a stream the caller may have set.
  in_memory.stream = nullptr;
  Fill out{b};
  TRY(full_bundle_members(conn, in_memory, out));
  return b;
}

Status stream_full_sync_bundle(db::Connection& conn, std::string_view terminal_id, const ExportMode& mode,
                               BundleStream& out) {
  ExportMode streamed = mode;
  // The exporters and the member sequence must share one destination, so a stream already in the
  // caller's mode is replaced by this one.
  streamed.stream = &out;
  // Opening writes the terminal id and date ahead of the members, and finishing comes last. An
  // error in between returns at once, without the finish.
  TRY(out.open(terminal_id, local_date(mode.now)));
  TRY(full_bundle_members(conn, streamed, out));
  return out.finish();
}

}  // namespace tavolyn::sync::full_sync
