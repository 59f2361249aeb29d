// The opening-stock import, the probe of whether opening stock was entered,
// and the consistency checks between item totals and their locations.

#include <set>

#include <fmt/format.h>

#include "commands/audit/audit_chain.hpp"
#include "commands/recipes/inventory_periods.hpp"
#include "commands/stock/alerts.hpp"
#include "commands/stock/stock.hpp"
#include "commands/stock/stock_store.hpp"
#include "common/random.hpp"
#include "common/utf8.hpp"
#include "db/business_date.hpp"
#include "db/terminal.hpp"
#include "records/money.hpp"

namespace tavolyn::stock {
namespace {

// Imports opening stock from rows, tells whether opening stock was ever entered, and finds and
// repairs item totals that differ from their locations. The import first collects the faults of
// the whole sheet and writes nothing if there is one; otherwise all rows go into a single
// transaction. Names and SKUs are compared in folded case within the sheet, and against the tables
// by query. Repair takes the locations as the truth and brings the item's total to them, leaving
// an adjustment movement that explains the difference.
constexpr const char* kUnitLookup = "SELECT id FROM units WHERE LOWER(name) = LOWER(?1) OR LOWER(symbol) = LOWER(?1)";
// check_rows counts locations under the same condition. Keep the two alike: the import ignores a
// lookup that finds nothing, so a name that passed the check but missed here would be placed as if
// no location had been given.
constexpr const char* kLocationLookup =
    "SELECT id FROM storage_locations WHERE LOWER(name) = LOWER(?1) AND is_active = 1";

// Lower case of every letter, not only ASCII: "Ä" and "ä" are one SKU.
std::string fold_case(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto cp = decode_code_point(text, pos);
    // A byte that doesn't decode is copied as it is and skipped alone, so the loop still moves
    // forward and two differently broken texts stay different.
    if (!cp) {
      out.push_back(text[pos++]);
      continue;
    }
    char32_t c = cp->value;
    // Beyond ASCII, capitals of Latin-1, Greek and basic Cyrillic lie 0x20 below their small
    // letters, and U+0400 to U+040F lie 0x50 below: "Ä" U+00C4 becomes U+00E4, "Ё" U+0401 becomes
    // U+0451. U+00D7 is left out because it is the multiplication sign. Characters outside these
    // ranges are kept unchanged.
    if (c < 0x80) c = static_cast<char32_t>(std::tolower(static_cast<int>(c)));
    else if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB) || (c >= 0x410 && c <= 0x42F))
      c += 0x20;
    else if (c >= 0x400 && c <= 0x40F)
      c += 0x50;
    append_utf8(out, c);
    pos += cp->length;
  }
  return out;
}

// Gathers all messages instead of stopping at the first, so that a sheet can be corrected in one
// go. One row can give several, and rows are numbered from 1.
std::vector<std::string> check_rows(db::Connection& conn, const std::vector<commands::OpeningStockRow>& rows) {
  std::vector<std::string> errors;
  std::set<std::string> skus;
  std::set<std::string> names;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    const std::string head = "Row " + std::to_string(i + 1);
    const std::string name(trim_white_space(row.name));
    // A row gets at most one message about its name. The test for duplicates also stores the name,
    // so of two equal rows the second is reported. A failed lookup counts as taken, which refuses
    // the row instead of letting it through.
    if (name.empty()) {
      errors.push_back(head + ": name is required");
    } else if (!names.insert(fold_case(name)).second) {
      errors.push_back(head + ": duplicate name '" + name + "' in import");
    } else if (auto taken = active_item_name_taken(conn, name); !taken || *taken) {
      errors.push_back(head + ": stock item '" + name + "' already exists");
    }
    auto unit = conn.query_optional<std::string>(kUnitLookup, row.unit_name);
    if (!unit || !*unit) errors.push_back(head + ": unknown unit '" + row.unit_name + "'");
    // The sign is tested only when the bound holds, so a bad quantity gives one message, not two.
    // The cost below works the same way, except that a cost of 0 is accepted.
    if (auto bound = commands::check_quantity(row.quantity, "Quantity"); !bound) {
      errors.push_back(head + ": " + bound.error());
    } else if (row.quantity <= 0) {
      errors.push_back(head + ": quantity must be positive");
    }
    if (auto bound = commands::money_input(row.cost_per_unit, "Cost"); !bound) {
      errors.push_back(head + ": " + bound.error());
    } else if (row.cost_per_unit < 0) {
      errors.push_back(head + ": cost cannot be negative");
    }
    if (row.location_name && !row.location_name->empty()) {
      auto count = conn.query_one<std::int64_t>(
          "SELECT COUNT(*) FROM storage_locations WHERE LOWER(name) = LOWER(?1) AND is_active = 1", *row.location_name);
      if (!count || *count == 0) errors.push_back(head + ": unknown location '" + *row.location_name + "'");
    }
    if (row.sku && !row.sku->empty()) {
      // Folding makes "ab-1" and "AB-1" the same SKU within the sheet.
      if (!skus.insert(fold_case(*row.sku)).second) {
        errors.push_back(head + ": duplicate SKU '" + *row.sku + "' in import");
      }
      // There is no filter on active items here, so the SKU of a deactivated item counts as in
      // use.
      auto count = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM stock_items WHERE LOWER(sku) = LOWER(?1)", *row.sku);
      if (count && *count > 0) errors.push_back(head + ": SKU '" + *row.sku + "' already exists");
    }
  }
  return errors;
}

}  // namespace

// All rows or none: an error on row 40 returns before the commit, so the 39 before it aren't kept
// either.
Result<models::OpeningStockImportResult> bulk_import_opening_stock(db::Connection& conn, const Services& services,
                                                                   const Actor& actor,
                                                                   const std::vector<commands::OpeningStockRow>& rows) {
  TRY(db::require_primary_terminal(conn));
  if (rows.empty()) return err("No items to import");
  models::OpeningStockImportResult result;
  result.errors = check_rows(conn, rows);
  // A refused sheet is returned as a result with its messages, not as an error. Callers have to
  // look at errors or success, not just at whether the call worked.
  if (!result.errors.empty()) return result;

  auto tx = conn.immediate_transaction();
  if (!tx) return err(tx.error().text());
  // Time and business day are taken once, so all rows of an import carry the same ones and a
  // single period check covers them.
  const std::string now = services.now_text();
  const std::string business_date = db::current_business_date(conn, services.now());
  TRY(recipes::ensure_period_open(conn, business_date));
  double total = 0;
  std::int32_t imported = 0;
  for (const auto& row : rows) {
    auto unit = conn.query_one<std::string>(kUnitLookup, row.unit_name);
    if (!unit) return err(unit.error().text());
    std::optional<std::string> location;
    if (row.location_name && !row.location_name->empty()) {
      if (auto found = conn.query_one<std::string>(kLocationLookup, *row.location_name)) location = *found;
    }
    NewStockItem item;
    item.id = new_uuid_v4();
    item.name = std::string(trim_white_space(row.name));
    item.sku = row.sku;
    // The id of the units row is stored, not the text of the sheet: a row may say the name or the
    // symbol and ends up with the same unit.
    item.unit = *unit;
    item.current_stock = row.quantity;
    item.cost_per_unit = row.cost_per_unit;
    item.default_peg_ml = 30;
    item.created_at = now;
    item.location_id = location;
    // Stock without a named location is held where such stock goes, so that
    // the item's total is its locations' sum from the start.
    auto placed = insert_item(conn, item);
    if (!placed) return err(placed.error().text());
    // insert_item reports where the stock was put, and the movement must name that same place.
    // Using the location from the row would leave it empty for rows that gave none.
    location = *placed;
    NewMovement m;
    m.id = new_uuid_v4();
    m.stock_item_id = item.id;
    m.movement_type = "stock_in";
    m.quantity = row.quantity;
    m.unit_cost = row.cost_per_unit;
    m.reference_type = "opening_stock";
    m.location_id = location;
    // has_opening_stock_been_used searches for this reason. Changing the text here alone would
    // make the probe overlook imports.
    m.reason = "opening_stock";
    m.created_by = actor.username;
    m.created_at = now;
    m.business_date = business_date;
    m.batch_number = row.batch_number;
    m.batch_expiry_date = row.batch_expiry_date;
    if (auto r = insert_movement(conn, m); !r) return err(r.error().text());
    ++imported;
    // 10 units at 2.50 add 25.00 to the total value.
    total += row.quantity * row.cost_per_unit;
  }
  (void)audit::record_audit_entry(
      conn, services,
      {actor.user_id, actor.username, "bulk_opening_stock_imported", std::string("inventory"), std::nullopt,
       "Imported " + std::to_string(imported) + " items, total value " + fmt::format("{:.2f}", total)});
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());
  // Set after the commit has succeeded, so success can't be reported for rows that weren't kept.
  result.success = true;
  result.imported = imported;
  result.total_value = total;
  return result;
}

Result<bool> has_opening_stock_been_used(db::Connection& conn, const Services&, const Actor&) {
  // Stops at the first such movement: the ledger only grows after the import.
  auto used = conn.query_one<bool>("SELECT EXISTS(SELECT 1 FROM stock_movements WHERE reason = 'opening_stock')");
  if (!used) return err(used.error().text());
  return *used;
}

Result<std::vector<models::StockDriftRow>> verify_stock_consistency(db::Connection& conn, const Services&,
                                                                    const Actor&) {
  return find_stock_drift(conn);
}

Status reconcile_stock_consistency(db::Connection& conn, const Services& services, const Actor& actor,
                                   const std::string& stock_item_id) {
  TRY(db::require_primary_terminal(conn));
  // Locations hold sealed bottles of a liquor item; its open ones count on top.
  auto held = conn.query_one<double>(
      "SELECT COALESCE((SELECT SUM(quantity) FROM location_stock WHERE stock_item_id = ?1), 0) + COALESCE((SELECT "
      "CASE WHEN is_liquor = 1 THEN COALESCE(current_open_bottles, 0) ELSE 0 END FROM stock_items WHERE id = ?1), 0)",
      stock_item_id);
  if (!held) return err(held.error().text());
  auto stock = conn.query_one<double>("SELECT current_stock FROM stock_items WHERE id = ?1", stock_item_id);
  if (!stock) return err(stock.error().text());
  // Positive when the locations hold more than the item says. With 10 sealed in the locations, 2
  // open and a stored total of 11, held is 12 and the movement is +1.
  const double difference = *held - *stock;
  const std::string now = services.now_text();
  auto tx = conn.immediate_transaction();
  if (!tx) return err(tx.error().text());
  // Sums of doubles may differ in the last digits, so a gap below 0.001 isn't treated as drift. In
  // that case no movement is written and no period is checked, but the audit entry below still
  // records that the reconciliation was run.
  if (std::abs(difference) >= 0.001) {
    const std::string business_date = db::current_business_date(conn, services.now());
    TRY(recipes::ensure_period_open(conn, business_date));
    NewMovement m;
    m.id = new_uuid_v4();
    m.stock_item_id = stock_item_id;
    m.movement_type = "adjustment";
    m.quantity = difference;
    m.reason = "system_reconciliation";
    m.created_at = now;
    m.business_date = business_date;
    // The movement and the recount belong together in this transaction: the first explains the
    // correction, the second makes it. The movement names no location, since it is the item's
    // total that is being corrected.
    if (auto r = insert_movement(conn, m); !r) return err(r.error().text());
    if (auto r = recount_stock(conn, stock_item_id, now); !r) return err(r.error().text());
  }
  (void)audit::record_audit_entry(conn, services,
                                  {actor.user_id, actor.username, "stock_reconciled", std::string("stock_item"),
                                   stock_item_id, "System reconciliation for item " + stock_item_id});
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());
  return {};
}

// Runs the same check that follows a stock in, but here its result goes back to the caller.
Result<int> check_expiry_alerts(db::Connection& conn, const Services& services, const Actor&) {
  return check_expiry_alerts_for_items(conn, expiry_alert_days(conn), services.now_text());
}

}  // namespace tavolyn::stock
