/*
 * Freezes a span of business dates with a stored copy of the stock and its value, and answers for
 * the rest of the module whether a date lies inside such a span. A freeze passes from
 * begin_period_freeze through check_period_freeze_pin to finish_period_freeze, in that order, with
 * one PeriodFreeze carrying the request and the PIN check between them. The last step works out
 * the start date, values the active items and stores the result as JSON text, which
 * get_period_closing_stock parses back. Dates are "YYYY-MM-DD" text throughout, so plain string
 * comparison puts them in calendar order.
 */
#include "commands/recipes/inventory_periods.hpp"

#include "commands/audit/audit_chain.hpp"
#include "commands/recipes/recipe_store.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "db/terminal.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "models/inventory/stock.hpp"
#include "models/row.hpp"

namespace tavolyn::recipes {
namespace {

// One entry of the stored snapshot; its keys are the stored text's, in
// the stored (alphabetical) order.
struct SnapshotEntry {
  double cost_per_unit = 0;
  std::string name;
  double quantity = 0;
  std::string stock_item_id;
  double total_value = 0;
};
// Each field carries a JSON key and, where it is read from a row, the column it comes from:
// "quantity" is filled from current_stock and "stock_item_id" from id. total_value has no column,
// because finish_period_freeze computes it.
constexpr auto json_record(std::type_identity<SnapshotEntry>) {
  using namespace tavolyn::json;
  using R = SnapshotEntry;
  return record<R>("SnapshotEntry", field("cost_per_unit", &R::cost_per_unit).column("cost_per_unit"),
                   field("name", &R::name).column("name"), field("quantity", &R::quantity).column("current_stock"),
                   field("stock_item_id", &R::stock_item_id).column("id"), field("total_value", &R::total_value));
}

// An item as the snapshot reads it: a liquor item's bottles with the open
// ones by what they still hold.
struct SnapshotItem {
  SnapshotEntry entry;
  std::int32_t is_liquor = 0;
  double sealed_bottles = 0;
  // Empty when the item has no open bottle, since SUM over no rows is NULL; that differs from open
  // bottles holding 0 ml.
  std::optional<double> open_ml;
  std::optional<std::int32_t> bottle_size_ml;
};
constexpr auto json_record(std::type_identity<SnapshotItem>) {
  using models::column;
  using R = SnapshotItem;
  return json::record<R>("SnapshotItem", models::same_row("entry", &R::entry), column("is_liquor", &R::is_liquor),
                         column("sealed_bottles", &R::sealed_bottles), column("open_ml", &R::open_ml),
                         column("bottle_size_ml", &R::bottle_size_ml));
}

// The column aliases must match the names in the two json_record functions above. The order by
// name carries through to the stored array and to what get_period_closing_stock returns.
constexpr const char* kSnapshotItems =
    "SELECT s.id AS id, s.name AS name, s.current_stock AS current_stock, s.cost_per_unit AS cost_per_unit, "
    "COALESCE(s.is_liquor, 0) AS is_liquor, COALESCE(s.current_sealed_bottles, 0) AS sealed_bottles, "
    "CAST(s.bottle_size_ml AS INTEGER) AS bottle_size_ml, (SELECT SUM(ob.current_ml) FROM open_bottles ob "
    "WHERE ob.stock_item_id = s.id AND ob.status = 'open') AS open_ml "
    "FROM stock_items s WHERE s.is_active = 1 ORDER BY s.name";

// Tests the shape only: ten characters, dashes at indexes 4 and 7, digits elsewhere. That is what
// the text comparisons in finish_period_freeze rely on.
bool is_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Folds a failed read, a missing row and an empty text into nullopt, so callers have a single "no
// date" case to handle.
std::optional<std::string> non_empty(db::DbResult<std::optional<std::string>> text) {
  if (!text || !*text || (*text)->empty()) return std::nullopt;
  return **text;
}

}  // namespace

Status ensure_period_open(db::Connection& conn, std::string_view business_date) {
  auto frozen = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM inventory_periods WHERE ?1 BETWEEN period_start AND period_end", business_date);
  if (frozen && *frozen > 0) return err(kClosedPeriodText);
  return {};
}

std::string first_open_business_date(db::Connection& conn, std::string business_date) {
  const std::string asked = business_date;
  // Periods never overlap, so each step moves past one of them.
  for (int step = 0; step < 1000; ++step) {
    // With periods ending 2025-01-31 and 2025-02-28 back to back, 2025-01-15 becomes 2025-02-01,
    // then 2025-03-01, and the third query finds no period and ends the loop.
    auto after = non_empty(conn.query_optional<std::string>(
        "SELECT DATE(MAX(period_end), '+1 day') FROM inventory_periods WHERE ?1 BETWEEN period_start AND period_end",
        business_date));
    if (!after) break;
    business_date = std::move(*after);
  }
  if (business_date != asked) {
    log::get("tavolyn_lib::commands::inventory")
        ->info("Stock movement of business date {} falls in a frozen period: booked on {}", asked, business_date);
  }
  return business_date;
}

Result<PeriodFreeze> begin_period_freeze(db::Connection& conn, const commands::Services& services,
                                         const commands::Actor&, std::string_view period_end_date,
                                         std::string_view manager_pin, const std::optional<std::string>& notes) {
  TRY(db::require_primary_terminal(conn));
  // The end date is copied into an owned string because the freeze outlives this call, while the
  // caller's view need not.
  PeriodFreeze freeze{std::string(period_end_date), notes, std::nullopt};
  freeze.pin =
      TRY(auth::ManagerPinCheck::read(conn, services, manager_pin, auth::kManagerPinNotConfiguredForSettings));
  return freeze;
}

void check_period_freeze_pin(PeriodFreeze& freeze) {
  // The verdict stays inside the check; finish_period_freeze reads it through outcome(). No
  // connection is needed here, which lets this step run without the lock.
  if (freeze.pin) freeze.pin->verify();
}

Result<models::InventoryPeriod> finish_period_freeze(db::Connection& conn, const commands::Services& services,
                                                     const commands::Actor& actor, PeriodFreeze&& freeze) {
  // Comes first, so a refused PIN ends the freeze before any period is looked up or written.
  if (freeze.pin) TRY(freeze.pin->outcome());
  // The role may have changed while the PIN was checked.
  TRY(db::require_primary_terminal(conn));
  const std::string& end = freeze.period_end_date;
  // A text that is no date would compare as one and give a start of no date.
  if (!is_date(end)) return err("Invalid period end date");
  std::string now = services.now_text();
  // The first ten characters of the timestamp are its date; a period ending today is accepted.
  if (end > now.substr(0, 10)) return err("Cannot freeze a future period");
  // The comparison includes equality, so freezing the same end date twice is refused too.
  auto later = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM inventory_periods WHERE period_end >= ?1", end);
  if (later && *later > 0) return err("A later period is already frozen");

  auto start = non_empty(conn.query_optional<std::string>(
      "SELECT DATE(MAX(period_end), '+1 day') FROM inventory_periods"));
  if (!start) {
    // For the first freeze the start is the date of the earliest stock movement, taken from
    // created_at where a movement has no business date.
    start = non_empty(conn.query_optional<std::string>(
        "SELECT MIN(COALESCE(business_date, SUBSTR(created_at, 1, 10))) FROM stock_movements"));
  }
  // With no movements either, the period starts on the first of the end date's month: 2025-03-31
  // gives "2025-03" + "-01".
  if (!start) start = end.substr(0, 7) + "-01";
  // Matters for a first freeze: with the earliest movement on 2025-03-10, an end date of
  // 2025-02-28 is refused.
  if (end < *start) return err(kPeriodEndsBeforeStartText + *start);

  // The whole snapshot is gathered before the insert below, so a failing read returns with nothing
  // written.
  auto stmt = conn.prepare_cached(kSnapshotItems);
  if (!stmt) return err(stmt.error().text());
  std::vector<SnapshotEntry> snapshot;
  models::RowReader<SnapshotItem> read;
  while (true) {
    auto more = stmt->step();
    if (!more) return err(more.error().text());
    if (!*more) break;
    if (auto item = read(stmt->row())) {
      SnapshotEntry& entry = item->entry;
      // A liquor item's stock counts an open bottle as a whole one; its
      // closing stock is what the bottles still hold.
      if (item->is_liquor == 1) {
        entry.quantity = models::liquor_bottles_held(item->sealed_bottles, item->open_ml, item->bottle_size_ml);
      }
      // Must follow the liquor correction above, so that the value matches the quantity stored: 12
      // units at 2.5 give 30.
      entry.total_value = entry.quantity * entry.cost_per_unit;
      snapshot.push_back(std::move(entry));
    }
  }

  models::InventoryPeriod period{new_uuid_v4(), *start, end, now, actor.username, freeze.notes};
  if (auto put = insert_inventory_period(conn, period, json::to_json(snapshot)); !put) return err(put.error().text());

  // Written only once the period is stored, and its result is dropped: a failed audit entry does
  // not turn the freeze into an error.
  audit::AuditEntry entry;
  entry.user_id = actor.user_id;
  entry.username = actor.username;
  entry.action = "inventory_period_frozen";
  entry.entity_type = "inventory_period";
  entry.entity_id = period.id;
  entry.details = "Period " + period.period_start + " to " + end + " frozen with " + std::to_string(snapshot.size()) +
                  " items";
  (void)audit::record_audit_entry(conn, services, entry);
  return period;
}

Result<std::vector<models::InventoryPeriod>> get_inventory_periods(db::Connection& conn, const commands::Services&,
                                                                   const commands::Actor&) {
  auto stmt = conn.prepare_cached(
      "SELECT id, period_start, period_end, frozen_at, frozen_by, notes FROM inventory_periods "
      "ORDER BY period_end DESC");
  if (!stmt) return err(stmt.error().text());
  std::vector<models::InventoryPeriod> out;
  models::RowReader<models::InventoryPeriod> read;
  while (true) {
    auto more = stmt->step();
    if (!more) return err(more.error().text());
    if (!*more) break;
    if (auto period = read(stmt->row())) out.push_back(std::move(period).value());
  }
  return out;
}

Result<std::vector<models::PeriodClosingStock>> get_period_closing_stock(db::Connection& conn,
                                                                         const commands::Services&,
                                                                         const commands::Actor&,
                                                                         std::string_view period_id) {
  // The layers are the query's success, the row's existence and the column being non-NULL; lacking
  // any of them gives the same "Period not found".
  auto text = conn.query_optional<std::optional<std::string>>(
      "SELECT closing_stock_snapshot FROM inventory_periods WHERE id = ?1", period_id);
  if (!text || !*text || !**text) return err("Period not found");
  auto parsed = json::parse(***text);
  if (!parsed) return err("Failed to parse snapshot: " + parsed.error());
  std::vector<models::PeriodClosingStock> out;
  if (!parsed->is_array()) return out;
  // A missing key or a value of another type reads as an empty text, or as 0.0 in number_of, so
  // one odd field does not lose the entry.
  auto text_of = [](const json::Value& entry, std::string_view key) {
    const json::Value* v = entry.find(key);
    return v && v->is_string() ? v->as_string() : std::string();
  };
  auto number_of = [](const json::Value& entry, std::string_view key) {
    const json::Value* v = entry.find(key);
    return v && v->is_number() ? v->to_double() : 0.0;
  };
  for (const auto& entry : parsed->as_array()) {
    if (!entry.is_object()) continue;
    out.push_back({text_of(entry, "stock_item_id"), text_of(entry, "name"), number_of(entry, "quantity"),
                   number_of(entry, "cost_per_unit"), number_of(entry, "total_value")});
  }
  return out;
}

}  // namespace tavolyn::recipes
