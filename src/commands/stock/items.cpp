// Stock items: the list, one item, an item by SKU, editing, deactivation and
// creation with the opening stock.

#include <charconv>

#include "commands/audit/audit_chain.hpp"
#include "commands/bar/open_bottle_store.hpp"
#include "commands/recipes/inventory_periods.hpp"
#include "commands/recipes/recipe_store.hpp"
#include "commands/stock/stock.hpp"
#include "commands/stock/stock_store.hpp"
#include "commands/stock/stock_texts.hpp"
#include "commands/stock/units.hpp"
#include "common/random.hpp"
#include "common/utf8.hpp"
#include "db/business_date.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"
#include "records/money.hpp"

namespace tavolyn::stock {
namespace {

// Reads, edits, deactivates and creates stock items, with small checks that return a Status whose
// message goes straight to the caller. The three commands that write require the primary terminal
// first, then trim and check the input, and touch the tables after that. Creation and deactivation
// run in a transaction, so the item, its first movement, its open bottles or its recipes change
// together or not at all. Editing is a single update guarded beforehand by the unit check, which
// has to see the stored unit. Update and create both end in get_stock_item, so the caller receives
// the item as stored, not an echo of the input.
json::Value optional_text(const std::optional<std::string>& v) { return v ? json::Value(*v) : json::Value(nullptr); }

// An edit passes the item's own id as except_id, so saving an item under the name it already has
// is no clash. A failed lookup is returned as an error and never read as a free name.
Status check_name_free(db::Connection& conn, std::string_view name, std::string_view except_id) {
  auto taken = active_item_name_taken(conn, name, except_id);
  if (!taken) return err(taken.error().text());
  if (*taken) return err("Stock item '" + std::string(name) + "' already exists");
  return {};
}

// The shortest text that reads back as the same number: 800, 750.5.
std::string shortest(double v) {
  // The shortest form of a double fits in about 24 characters, so 64 leaves ample room; to_string
  // is the fallback should to_chars report an error.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}

// Both ends are allowed: with a 750 ml bottle, 0 and 750 pass and 750.5 is refused. Bottles are
// numbered from 1 in the messages, and the first bad one ends the check. The caller must have
// established a positive bottle_size beforehand, or any bottle with something in it would be
// refused with a misleading message.
Status check_open_bottles(const std::vector<commands::OpenBottleInput>& bottles, std::int32_t bottle_size) {
  for (std::size_t i = 0; i < bottles.size(); ++i) {
    std::string n = std::to_string(i + 1);
    double ml = bottles[i].remaining_ml;
    if (ml < 0) return err("Open bottle " + n + " has negative remaining ml");
    if (ml > bottle_size) {
      return err("Open bottle " + n + " remaining ml (" + shortest(ml) + ") exceeds bottle size (" +
                 std::to_string(bottle_size) + "ml)");
    }
  }
  return {};
}

// How a deactivated item is named in the audit trail.
struct NameSku {
  std::string name;
  std::optional<std::string> sku;
};
// The type_identity argument carries the type alone, so the layout can be asked for without a
// NameSku at hand. The column names here match the SELECT in delete_stock_item; change the two
// together.
constexpr auto json_record(std::type_identity<NameSku>) {
  return json::record<NameSku>("NameSku", models::column("name", &NameSku::name), models::column("sku", &NameSku::sku));
}

// A unit change while the item holds stock would turn 1 kg into 1 g: the
// balance, its locations and bottles, and every movement, count, order line
// and period snapshot behind them are in the stored unit, so converting the
// balance alone would mix units in the ledger. The change waits until the
// stock is 0 (the same unit under another name, "kg" for "unit_kg", is no
// change).
Status check_unit_change(db::Connection& conn, const std::string& id, const std::string& unit) {
  auto item = load_item(conn, id);
  // An item that can't be loaded passes here on purpose of order: update_item then changes no row,
  // and the caller answers "Stock item not found".
  if (!item || item->unit == unit) return {};
  // One unit is converted to see whether the two names mean the same size. If 1 comes back as 1,
  // the figures stay true under the new name; if kg to g gives 1000, or no conversion exists, the
  // stock test below decides.
  if (auto same = convert_unit_quantity(conn, 1.0, item->unit, unit); same && *same == 1.0) return {};
  // The locations are asked separately from the item's total, because a total of 0 could also be
  // the sum of 5 in one place and -5 in another. The test is <> 0, so a negative row counts as
  // held stock too.
  auto located = conn.query_one<bool>(
      "SELECT EXISTS(SELECT 1 FROM location_stock WHERE stock_item_id = ?1 AND quantity <> 0)", id);
  if (!located) return err(located.error().text());
  // Any one of the three is enough to block the change; the unit may change when the total, the
  // location rows and the open bottles are all at zero.
  const bool holds = item->current_stock != 0 || *located || item->current_open_bottles > 0;
  if (!holds) return {};
  return err("Cannot change the unit from " + item->unit + " to " + unit + " while the item holds stock (" +
             shortest(item->current_stock) + " " + item->unit + "): its stock and history are kept in " +
             item->unit + ". Bring the stock to 0 first, or add a new item in " + unit + ".");
}

}  // namespace

// The limit counts code points, not bytes, so an accented letter stored in two UTF-8 bytes uses up
// one character. Text of exactly the limit passes.
Status check_length(std::string_view label, std::string_view text, std::size_t limit) {
  if (count_code_points(text) > limit) {
    return err(std::string(label) + " must be " + std::to_string(limit) + " characters or less");
  }
  return {};
}

Result<std::vector<models::StockItem>> get_stock_items(db::Connection& conn, const Services&, const Actor&,
                                                       const std::optional<commands::StockItemFilter>& filter) {
  auto items = list_items(conn, filter);
  if (!items) return err(items.error().text());
  return std::move(items).value();
}

Result<models::StockItem> get_stock_item(db::Connection& conn, const Services&, const Actor&, const std::string& id) {
  auto item = load_item(conn, id);
  if (!item) return err("Stock item not found");
  return std::move(item).value();
}

// Blank text answers with an empty optional and asks the database nothing. No match is also an
// empty optional, so an error from here means the lookup itself failed.
Result<std::optional<models::StockItem>> get_stock_item_by_sku(db::Connection& conn, const Services&, const Actor&,
                                                               const std::string& sku) {
  std::string_view wanted = trim_white_space(sku);
  if (wanted.empty()) return std::optional<models::StockItem>{};
  auto item = active_item_by_sku(conn, wanted);
  if (!item) return err(item.error().text());
  return std::move(item).value();
}

// A partial edit: an absent field is neither checked nor put in the audit details, while a field
// that is present goes through its own check first.
Result<models::StockItem> update_stock_item(db::Connection& conn, const Services& services, const Actor& actor,
                                            const std::string& id, const commands::UpdateStockItemInput& input) {
  TRY(db::require_primary_terminal(conn));
  // The trimmed copy feeds the checks, the update and the audit entry alike, so what is recorded
  // is what was stored. Reading input further down would bring the untrimmed text back.
  commands::UpdateStockItemInput in = input;
  in.name = trimmed(input.name);
  in.sku = trimmed(input.sku);
  in.unit = trimmed(input.unit);
  in.storage_location = trimmed(input.storage_location);
  in.notes = trimmed(input.notes);
  // Absent and empty differ: no name means leave it alone, while a name that trims down to nothing
  // is refused.
  if (in.name && in.name->empty()) return err("Name cannot be empty");
  if (in.name) TRY(check_length("Name", *in.name, 100));
  if (in.name) TRY(check_name_free(conn, *in.name, id));
  if (in.minimum_stock) TRY(commands::check_quantity(*in.minimum_stock, "Minimum stock"));
  if (in.cost_per_unit) TRY(commands::money_input(*in.cost_per_unit, "Cost per unit"));
  if (in.sku) TRY(check_length("SKU", *in.sku, 50));
  if (in.notes) TRY(check_length("Notes", *in.notes, 500));

  // This must run before update_item. It compares the new unit with the stored one, and after the
  // update the two would be equal and each change would pass.
  if (in.unit) TRY(check_unit_change(conn, id, *in.unit));

  const std::string now = services.now_text();
  auto changed = update_item(conn, id, in, now);
  if (!changed) return err(changed.error().text());
  // No row changed means no item has this id, since nothing earlier in the command refuses an
  // unknown id.
  if (*changed == 0) return err("Stock item not found");

  json::Object details;
  auto text = [&](const char* key, const std::optional<std::string>& v) {
    if (v) details.push_back({key, *v});
  };
  auto number = [&](const char* key, const std::optional<double>& v) {
    if (v) details.push_back({key, *v});
  };
  auto flag = [&](const char* key, const std::optional<bool>& v) {
    if (v) details.push_back({key, *v});
  };
  text("name", in.name);
  text("sku", in.sku);
  text("unit", in.unit);
  number("minimum_stock", in.minimum_stock);
  number("cost_per_unit", in.cost_per_unit);
  text("supplier_id", in.supplier_id);
  text("expiry_date", in.expiry_date);
  text("storage_location", in.storage_location);
  text("notes", in.notes);
  flag("is_active", in.is_active);
  flag("alerts_enabled", in.alerts_enabled);
  audit_stock_item(conn, services, actor, "stock_item_updated", id, std::move(details));
  return get_stock_item(conn, services, actor, id);
}

// The row is kept and marked inactive, so movements that refer to the item still find it. Item,
// recipes and audit entry share one transaction, and each early return leaves before the commit.
Status delete_stock_item(db::Connection& conn, const Services& services, const Actor& actor, const std::string& id) {
  TRY(db::require_primary_terminal(conn));
  const std::string now = services.now_text();
  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  auto changed = deactivate_item(conn, id, now);
  if (!changed) return err(changed.error().text());
  if (*changed == 0) return err("Stock item not found");
  if (auto r = recipes::deactivate_recipes_of_stock_item(conn, id, now); !r) return err(r.error().text());
  // The SELECT has no filter on active items, so it finds the row that was just deactivated. If
  // the read fails, the entry is written under the name "unknown" and the deactivation still goes
  // through.
  auto row = conn.query_row("SELECT name, sku FROM stock_items WHERE id = ?1", models::RowReader<NameSku>{}, id);
  NameSku named = row ? std::move(row).value() : NameSku{"unknown", std::nullopt};
  audit_stock_item(conn, services, actor, "stock_item_deactivated", id,
        json::Object{{"item_id", id}, {"name", named.name}, {"sku", optional_text(named.sku)}});
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());
  return {};
}

// Everything that can be refused from the input is refused before the transaction opens; inside it
// remain the period check and the writes. The item may start with no stock, in which case no
// location is needed and no movement is written.
Result<models::StockItem> create_stock_item(db::Connection& conn, const Services& services, const Actor& actor,
                                            const commands::CreateStockItemInput& in) {
  TRY(db::require_primary_terminal(conn));
  std::string name(trim_white_space(in.name));
  if (name.empty()) return err("Name is required");
  TRY(check_length("Name", name, 100));
  TRY(check_name_free(conn, name, {}));
  auto sku = trimmed(in.sku);
  if (sku) TRY(check_length("SKU", *sku, 50));
  auto notes = trimmed(in.notes);
  if (notes) TRY(check_length("Notes", *notes, 500));
  std::string unit(trim_white_space(in.unit));
  if (unit.empty()) return err("Unit is required");

  // For an item that isn't liquor, open and sealed bottles in the input are dropped here, so the
  // steps below can use open and sealed without asking again.
  const bool liquor = in.is_liquor.value_or(false);
  const std::vector<commands::OpenBottleInput> open = liquor ? in.open_bottles.value_or(std::vector<commands::OpenBottleInput>{})
                                                             : std::vector<commands::OpenBottleInput>{};
  const std::int32_t bottle_size = in.bottle_size_ml.value_or(0);
  const std::int32_t peg = in.default_peg_ml.value_or(30);
  const double sealed = liquor ? in.sealed_bottles.value_or(0) : 0;
  if (liquor) {
    if (bottle_size <= 0) return err("Bottle size is required for liquor items");
    if (peg <= 0) return err("Default peg size is required for liquor items");
    if (in.alcohol_percentage && (*in.alcohol_percentage < 0 || *in.alcohol_percentage > 100)) {
      return err("Alcohol percentage must be between 0 and 100");
    }
    // Comes after the bottle size check, because the bottles are measured against that size.
    TRY(check_open_bottles(open, bottle_size));
  }
  // A negative opening stock would stand on the item with no location row
  // and no movement to explain it.
  TRY(commands::check_quantity(in.current_stock.value_or(0), "Quantity"));
  TRY(commands::check_quantity(sealed, "Sealed bottles"));
  TRY(commands::check_quantity(in.minimum_stock.value_or(0), "Minimum stock"));
  if (in.cost_per_unit) TRY(commands::money_input(*in.cost_per_unit, "Cost per unit"));
  if (in.current_stock.value_or(0) < 0 || (liquor && sealed < 0)) return err("Quantity cannot be negative");
  // For liquor the locations hold sealed bottles and the item counts the
  // open ones on top of them.
  const double opening = liquor ? sealed + static_cast<double>(open.size()) : in.current_stock.value_or(0);
  if (opening > 0 && !in.location_id) return err("Storage location is required when adding initial stock");

  const std::string now = services.now_text();
  // The opening stock stands at the time it was entered, on the day it is
  // dated: a date alone read as midnight, which put an item made at 18:33
  // at 12:00 am.
  std::string opening_time = now;
  if (in.opening_date) {
    std::string_view date = trim_white_space(*in.opening_date);
    // The typed date replaces the first ten characters of now and the rest is kept: "2025-03-01"
    // entered at "2025-03-04 18:33:00" becomes "2025-03-01 18:33:00". The min keeps substr from
    // throwing if now were shorter than ten characters.
    if (!date.empty()) opening_time = std::string(date) + now.substr(std::min<std::size_t>(10, now.size()));
  }
  // A location that is named must exist even when there is no opening stock to put in it.
  if (in.location_id && !active_location_name(conn, *in.location_id)) return err("Storage location not found");

  NewStockItem item;
  item.id = new_uuid_v4();
  item.name = name;
  item.sku = sku;
  item.unit = unit;
  item.current_stock = opening;
  item.minimum_stock = in.minimum_stock.value_or(0);
  item.cost_per_unit = in.cost_per_unit.value_or(0);
  item.supplier_id = in.supplier_id;
  item.expiry_date = in.expiry_date;
  item.storage_location = trimmed(in.storage_location);
  item.notes = notes;
  item.is_liquor = liquor;
  if (liquor) {
    item.bottle_size_ml = bottle_size;
    item.default_peg_ml = peg;
    item.current_open_bottles = static_cast<std::int32_t>(open.size());
    item.current_sealed_bottles = sealed;
  }
  item.alcohol_percentage = in.alcohol_percentage;
  item.created_at = now;

  auto tx = conn.immediate_transaction();
  if (!tx) return err(tx.error().text());
  // The period check and the movement's business_date go by the current business day. The opening
  // date reaches the movement's created_at and the time given to the open bottles, and nothing
  // else.
  const std::string business_date = db::current_business_date(conn, services.now());
  // Opening stock is a stock change like any other: a frozen day takes none.
  if (opening > 0) TRY(recipes::ensure_period_open(conn, business_date));
  if (opening > 0) item.location_id = in.location_id;
  if (auto r = insert_item(conn, item); !r) return err(r.error().text());
  if (opening > 0) {
    const std::string& location = *in.location_id;
    NewMovement m;
    m.id = new_uuid_v4();
    m.stock_item_id = item.id;
    m.movement_type = "stock_in";
    m.quantity = opening;
    m.unit_cost = item.cost_per_unit;
    m.reference_type = "initial";
    m.location_id = location;
    // The default is the reason that has_opening_stock_been_used looks for, so an item created
    // with stock and no reason of its own makes that probe answer yes.
    m.reason = in.reason.value_or("opening_stock");
    m.notes = notes ? *notes : std::string("Initial stock");
    m.created_by = actor.username;
    m.created_at = opening_time;
    m.business_date = business_date;
    if (auto r = insert_movement(conn, m); !r) return err(r.error().text());
    // The movement above already counts these bottles, one unit each; the rows here add how much
    // is left in each. A failure leaves before the commit, so no item stays behind with part of
    // its bottles.
    for (const auto& bottle : open) {
      if (auto r = bar::insert_open_bottle(
              conn, {item.id, location, bottle_size, bottle.remaining_ml, trimmed(bottle.notes), opening_time});
          !r) {
        return err(r.error().text());
      }
    }
  }
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());

  audit_stock_item(conn, services, actor, "stock_item_created", item.id,
        json::Object{{"cost_per_unit", in.cost_per_unit ? json::Value(*in.cost_per_unit) : json::Value(nullptr)},
                     {"initial_stock", in.current_stock ? json::Value(*in.current_stock) : json::Value(nullptr)},
                     {"name", in.name},
                     {"sku", optional_text(in.sku)},
                     {"unit", in.unit}});
  return get_stock_item(conn, services, actor, item.id);
}

}  // namespace tavolyn::stock
