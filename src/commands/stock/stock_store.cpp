/*
 * Runs the SQLite statements for stock items, their quantities per location, the movement ledger,
 * units, storage locations and alerts. Item, location and movement reads join a fixed SELECT text
 * with a WHERE clause, and read_rows turns the result into models through a row reader. Quantities
 * are held twice, in location_stock rows and in counters on stock_items, so move_stock, set_stock
 * and put_stock change the row first and then bring the counters into line. insert_movement writes
 * the ledger on its own and moves no quantity. No function here begins a transaction, so a caller
 * that needs several writes to stand or fall together has to group them itself.
 */
#include "commands/stock/stock_store.hpp"

#include <algorithm>

#include "common/random.hpp"
#include "models/row.hpp"

namespace tavolyn::stock {
namespace {

using models::column;
using models::IfReadable;

// ---- stock items ----

constexpr std::string_view kItemSelect =
    "SELECT s.id, s.name, s.sku, s.unit, s.current_stock, s.minimum_stock, s.cost_per_unit, s.supplier_id, "
    "sup.name as supplier_name, s.expiry_date, s.storage_location, s.notes, s.is_active, s.created_at, s.updated_at, "
    "s.is_liquor, s.bottle_size_ml, s.default_peg_ml, s.current_open_bottles, s.current_sealed_bottles, "
    "s.alcohol_percentage, (SELECT SUM(ob.current_ml) FROM open_bottles ob WHERE ob.stock_item_id = s.id AND "
    "ob.status = 'open') as open_bottles_total_ml, s.alerts_enabled FROM stock_items s LEFT JOIN suppliers sup ON "
    "s.supplier_id = sup.id";

// The liquor columns came later than the rest and may hold anything an old
// database left there: each falls back to its default instead of failing the list.
struct ItemRow {
  // The columns from here to updated_at are read as plain types or optionals, without the fallback
  // that the liquor columns get. A field added to this struct also needs its column in
  // kItemSelect, its entry in json_record and its copy in item().
  std::string id;
  std::string name;
  std::optional<std::string> sku;
  std::string unit;
  double current_stock = 0;
  double minimum_stock = 0;
  double cost_per_unit = 0;
  std::optional<std::string> supplier_id;
  std::optional<std::string> supplier_name;
  std::optional<std::string> expiry_date;
  std::optional<std::string> storage_location;
  std::optional<std::string> notes;
  // Kept as the stored integer; item() turns it into a bool that is true for 1 and false for any
  // other number.
  std::int64_t is_active = 0;
  std::string created_at;
  std::string updated_at;
  IfReadable<std::int64_t> is_liquor;
  IfReadable<std::int32_t> bottle_size_ml;
  IfReadable<std::int32_t> default_peg_ml;
  IfReadable<std::int32_t> current_open_bottles;
  IfReadable<double> current_sealed_bottles;
  IfReadable<double> alcohol_percentage;
  // Comes from a SUM over the item's open bottles, which SQL gives as NULL, not 0, when there are
  // none.
  IfReadable<double> open_bottles_total_ml;
  IfReadable<std::int64_t> alerts_enabled;

  // Callable on an rvalue only, because it moves the strings out and leaves the row emptied.
  models::StockItem item() && {
    models::StockItem s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.sku = std::move(sku);
    s.unit = std::move(unit);
    s.current_stock = current_stock;
    s.minimum_stock = minimum_stock;
    s.cost_per_unit = cost_per_unit;
    s.supplier_id = std::move(supplier_id);
    s.supplier_name = std::move(supplier_name);
    s.expiry_date = std::move(expiry_date);
    s.storage_location = std::move(storage_location);
    s.notes = std::move(notes);
    s.is_active = is_active == 1;
    // The comparison is strict and has no test for a minimum of 0: stock 5 with minimum 5 is not
    // low, while stock -1 with minimum 0 is. A location row follows a different rule, see
    // read_location_stock.
    s.is_low_stock = current_stock < minimum_stock;
    // An empty optional never equals 1, so a missing flag reads as not liquor.
    s.is_liquor = is_liquor.value == 1;
    s.bottle_size_ml = bottle_size_ml.value;
    s.default_peg_ml = default_peg_ml.value;
    // The two bottle counters become 0 when nothing is there, whereas the bottle size, peg size
    // and alcohol percentage above and below keep their emptiness, so "not set" stays distinct
    // from 0.
    s.current_open_bottles = current_open_bottles.value.value_or(0);
    s.current_sealed_bottles = current_sealed_bottles.value.value_or(0);
    s.alcohol_percentage = alcohol_percentage.value;
    s.open_bottles_total_ml = open_bottles_total_ml.value;
    // A missing flag counts as 1, so alerts are on unless the column holds some other number, such
    // as 0.
    s.alerts_enabled = alerts_enabled.value.value_or(1) == 1;
    s.created_at = std::move(created_at);
    s.updated_at = std::move(updated_at);
    return s;
  }
};

// Ties each field to a result column by name. The names have to match what kItemSelect yields,
// including the aliases supplier_name and open_bottles_total_ml, which are not columns of
// stock_items.
constexpr auto json_record(std::type_identity<ItemRow>) {
  using R = ItemRow;
  return json::record<R>("ItemRow", column("id", &R::id), column("name", &R::name), column("sku", &R::sku),
                         column("unit", &R::unit), column("current_stock", &R::current_stock),
                         column("minimum_stock", &R::minimum_stock), column("cost_per_unit", &R::cost_per_unit),
                         column("supplier_id", &R::supplier_id), column("supplier_name", &R::supplier_name),
                         column("expiry_date", &R::expiry_date), column("storage_location", &R::storage_location),
                         column("notes", &R::notes), column("is_active", &R::is_active),
                         column("created_at", &R::created_at), column("updated_at", &R::updated_at),
                         column("is_liquor", &R::is_liquor), column("bottle_size_ml", &R::bottle_size_ml),
                         column("default_peg_ml", &R::default_peg_ml),
                         column("current_open_bottles", &R::current_open_bottles),
                         column("current_sealed_bottles", &R::current_sealed_bottles),
                         column("alcohol_percentage", &R::alcohol_percentage),
                         column("open_bottles_total_ml", &R::open_bottles_total_ml),
                         column("alerts_enabled", &R::alerts_enabled));
}

// Reads the raw row first and converts it afterwards, so the defaults and the low-stock flag are
// worked out in one place for both single items and lists.
db::DbResult<models::StockItem> read_item(const db::Row& row) {
  auto r = TRY(models::RowReader<ItemRow>{}(row));
  return std::move(r).item();
}

// Binds `binds` in order (?1, ?2, ...) and reads every row with `read`.
template <class T, class Read>
db::DbResult<std::vector<T>> read_rows(db::Connection& conn, const std::string& sql,
                                       const std::vector<db::Value>& binds, Read read) {
  // Statements are cached by the connection, so callers that keep their SQL text constant and pass
  // values through binds can have the same statement used again.
  auto stmt = TRY(conn.prepare_cached(sql));
  for (std::size_t i = 0; i < binds.size(); ++i) TRY(stmt.bind(static_cast<int>(i + 1), binds[i]));
  // One row that fails to read ends the whole call with its error, and the rows gathered so far
  // are dropped. No match is not an error: the vector comes back empty.
  std::vector<T> out;
  while (TRY(stmt.step())) out.push_back(TRY(read(stmt.row())));
  return out;
}

// ---- location stock ----

constexpr std::string_view kLocationStockSelect =
    "SELECT ls.id, ls.stock_item_id, si.name as stock_item_name, ls.location_id, sl.name as location_name, "
    "ls.quantity, ls.minimum_stock, ls.created_at, ls.updated_at, (SELECT COUNT(*) FROM open_bottles ob WHERE "
    "ob.stock_item_id = ls.stock_item_id AND ob.location_id = ls.location_id AND ob.status = 'open') as "
    "open_bottles_count, (SELECT SUM(ob.current_ml) FROM open_bottles ob WHERE ob.stock_item_id = ls.stock_item_id "
    "AND ob.location_id = ls.location_id AND ob.status = 'open') as open_bottles_total_ml FROM location_stock ls "
    "JOIN stock_items si ON ls.stock_item_id = si.id JOIN storage_locations sl ON ls.location_id = sl.id";

// Holds one result row of kLocationStockSelect. The two open-bottle columns are subqueries matched
// on both item and location, so they count only bottles opened at this location, unlike the total
// in ItemRow.
struct LocationStockRow {
  std::string id;
  std::string stock_item_id;
  std::optional<std::string> stock_item_name;
  std::string location_id;
  std::optional<std::string> location_name;
  double quantity = 0;
  double minimum_stock = 0;
  std::string created_at;
  std::string updated_at;
  // COUNT(*) gives 0 when no bottle is open here, while the SUM in the next field gives NULL, so
  // the two differ for the same empty case.
  IfReadable<std::int32_t> open_bottles_count;
  IfReadable<double> open_bottles_total_ml;
};

constexpr auto json_record(std::type_identity<LocationStockRow>) {
  using R = LocationStockRow;
  return json::record<R>("LocationStockRow", column("id", &R::id), column("stock_item_id", &R::stock_item_id),
                         column("stock_item_name", &R::stock_item_name), column("location_id", &R::location_id),
                         column("location_name", &R::location_name), column("quantity", &R::quantity),
                         column("minimum_stock", &R::minimum_stock), column("created_at", &R::created_at),
                         column("updated_at", &R::updated_at), column("open_bottles_count", &R::open_bottles_count),
                         column("open_bottles_total_ml", &R::open_bottles_total_ml));
}

// Copies the row into the model and works out the low-stock flag, which is not stored in the
// table.
db::DbResult<models::LocationStock> read_location_stock(const db::Row& row) {
  auto r = TRY(models::RowReader<LocationStockRow>{}(row));
  models::LocationStock ls;
  ls.id = std::move(r.id);
  ls.stock_item_id = std::move(r.stock_item_id);
  ls.stock_item_name = std::move(r.stock_item_name);
  ls.location_id = std::move(r.location_id);
  ls.location_name = std::move(r.location_name);
  ls.quantity = r.quantity;
  ls.minimum_stock = r.minimum_stock;
  // A minimum of 0 means no threshold is set for this location, so the row is never low then, even
  // at quantity -2. With minimum 4, quantity 3 is low and quantity 4 is not.
  ls.is_low_stock = r.minimum_stock > 0 && r.quantity < r.minimum_stock;
  ls.open_bottles_count = r.open_bottles_count.value;
  ls.open_bottles_total_ml = r.open_bottles_total_ml.value;
  ls.created_at = std::move(r.created_at);
  ls.updated_at = std::move(r.updated_at);
  return ls;
}

// ---- units and locations: the flag is true exactly when it is 1 ----

struct FlagRow {
  std::int32_t is_active = 0;
};
constexpr auto json_record(std::type_identity<FlagRow>) {
  return json::record<FlagRow>("FlagRow", column("is_active", &FlagRow::is_active));
}

// Reads the same row twice: once for the whole model and once for the flag as an integer. The
// second reading has the last word on is_active, so a stored 2 gives false. The SELECT used with
// it must therefore include an is_active column.
template <class R>
db::DbResult<R> read_flagged(const db::Row& row) {
  R out = TRY(models::RowReader<R>{}(row));
  out.is_active = TRY(models::RowReader<FlagRow>{}(row)).is_active == 1;
  return out;
}

constexpr std::string_view kLocationSelect =
    "SELECT id, name, description, is_active, display_order, created_at, updated_at FROM storage_locations";

// ---- the ledger ----

// The account is named by its display name, whether the movement kept its
// sign-in name or its id; the KOT or purchase order by its number.
constexpr std::string_view kMovementSelect =
    "SELECT m.id, m.stock_item_id, s.name as stock_item_name, m.movement_type, m.quantity, m.unit_cost, "
    "m.reference_type, m.reference_id, m.from_outlet, m.to_outlet, m.location_id, sl.name as location_name, "
    "m.reason, m.notes, m.created_by, m.terminal_id, m.created_at, s.bottle_size_ml, m.permit_number, "
    "m.invoice_number, m.batch_number, m.batch_expiry_date, "
    "COALESCE((SELECT u.display_name FROM users u WHERE u.username = m.created_by), "
    "(SELECT u.display_name FROM users u WHERE u.id = m.created_by)) AS created_by_name, "
    "CASE WHEN m.reference_type IN ('kot_consumption', 'kot_cancel') THEN (SELECT k.kot_number FROM kots k "
    "WHERE k.id = m.reference_id) WHEN m.reference_type = 'purchase_order' THEN (SELECT po.po_number FROM "
    "purchase_orders po WHERE po.id = m.reference_id) WHEN m.reference_type = 'po_receipt_reversal' THEN "
    "(SELECT po.po_number FROM purchase_order_items poi JOIN purchase_orders po ON po.id = poi.purchase_order_id "
    "WHERE poi.id = m.reference_id) END AS reference_number "
    "FROM stock_movements m JOIN stock_items s ON m.stock_item_id = s.id "
    "LEFT JOIN storage_locations sl ON m.location_id = sl.id";

// Needs no row struct in between, since the aliases in kMovementSelect are read straight into the
// model.
db::DbResult<models::StockMovement> read_movement(const db::Row& row) {
  return models::RowReader<models::StockMovement>{}(row);
}

// A movement's time as an instant: its stored RFC 3339 text keeps its offset,
// a local "%Y-%m-%d %H:%M:%S" text is read as local time. Both forms begin
// with the calendar date, so a text bound one day wide around the instant's
// bound keeps the index on created_at usable.
constexpr std::string_view kMovementInstant =
    "(CASE WHEN instr(m.created_at, 'T') > 0 THEN julianday(m.created_at) ELSE julianday(m.created_at, 'utc') END)";

// Used when there is no filter at all as well as when the filter leaves out its limit.
constexpr std::int64_t kDefaultPageSize = 50;
// The upper end of the clamp in movement_page: a request for 2000 rows gets at most 500.
constexpr std::int64_t kMaxPageSize = 500;

}  // namespace

// A version 4 UUID has 32 hex digits once its hyphens are gone, and the first 12 are kept. They
// stand before the fixed version digit, so all 48 bits are random. The prefix "ls_" gives an id of
// 15 characters.
std::string short_id(std::string_view prefix) {
  std::string hex = new_uuid_v4();
  hex.erase(std::remove(hex.begin(), hex.end(), '-'), hex.end());
  return std::string(prefix) + hex.substr(0, 12);
}

// Finds inactive items too, so a caller that needs an active one must check is_active. An unknown
// id comes back as the no_rows error, not as an empty value.
db::DbResult<models::StockItem> load_item(db::Connection& conn, std::string_view id) {
  auto rows = TRY(read_rows<models::StockItem>(conn, std::string(kItemSelect) + " WHERE s.id = ?1",
                                               {db::Value(std::string(id))}, read_item));
  if (rows.empty()) return err(db::DbError::no_rows());
  return std::move(rows.front());
}

// Here a missing SKU is an ordinary answer, an empty optional, and an error means that the query
// itself failed. If several active items share the SKU, the first row returned is taken, and no
// order is set between them.
db::DbResult<std::optional<models::StockItem>> active_item_by_sku(db::Connection& conn, std::string_view sku) {
  auto rows = TRY(read_rows<models::StockItem>(conn, std::string(kItemSelect) + " WHERE s.sku = ?1 AND s.is_active = 1",
                                               {db::Value(std::string(sku))}, read_item));
  if (rows.empty()) return std::optional<models::StockItem>{};
  return std::optional<models::StockItem>(std::move(rows.front()));
}

// Builds the WHERE clause from the filters that are present and joins them with AND. Without an
// is_active filter the list holds active and inactive items alike.
db::DbResult<std::vector<models::StockItem>> list_items(db::Connection& conn,
                                                        const std::optional<commands::StockItemFilter>& filter) {
  // The condition that is always true lets each filter below add its own " AND ..." without
  // knowing whether it is the first.
  std::string sql = std::string(kItemSelect) + " WHERE 1=1";
  std::vector<db::Value> binds;
  // Stores the value and returns its placeholder. The number is the list's size after the push, so
  // it matches the position at which read_rows binds it: with a search and a supplier, they become
  // ?1 and ?2.
  auto bind = [&](db::Value v) {
    binds.push_back(std::move(v));
    return "?" + std::to_string(binds.size());
  };
  if (filter) {
    // One bound value serves both comparisons because the placeholder is numbered. An item without
    // a SKU can still match by name, since a NULL on one side of OR does not cancel a true on the
    // other.
    if (filter->search) {
      std::string p = bind("%" + *filter->search + "%");
      sql += " AND (s.name LIKE " + p + " OR s.sku LIKE " + p + ")";
    }
    if (filter->supplier_id) sql += " AND s.supplier_id = " + bind(*filter->supplier_id);
    // Absent and false mean the same here: neither narrows the list. For the two flags below,
    // false is a filter of its own and selects the rows holding 0.
    if (filter->low_stock_only.value_or(false)) sql += " AND s.current_stock < s.minimum_stock";
    if (filter->is_active) sql += " AND s.is_active = " + bind(std::int64_t{*filter->is_active ? 1 : 0});
    if (filter->is_liquor) sql += " AND s.is_liquor = " + bind(std::int64_t{*filter->is_liquor ? 1 : 0});
  }
  sql += " ORDER BY s.name";
  return read_rows<models::StockItem>(conn, sql, binds, read_item);
}

// An empty result covers an unknown id, an inactive item and a failed query alike. A caller that
// has to tell a database error apart needs load_item instead.
std::optional<std::string> active_item_name(db::Connection& conn, std::string_view item_id) {
  auto name = conn.query_one<std::string>("SELECT name FROM stock_items WHERE id = ?1 AND is_active = 1", item_id);
  if (!name) return std::nullopt;
  return std::move(name).value();
}

// The comparison ignores case, and an item that is no longer active gives its name free again.
// Passing the item's own id as except_id lets a rename keep the same name without clashing with
// itself.
db::DbResult<bool> active_item_name_taken(db::Connection& conn, std::string_view name, std::string_view except_id) {
  return conn.query_one<bool>(
      "SELECT EXISTS(SELECT 1 FROM stock_items WHERE LOWER(name) = LOWER(?1) AND is_active = 1 AND id != ?2)", name,
      std::string(except_id));  // an empty view would bind as NULL and match no row
}

// As with active_item_name, a failed query looks the same as a location that is unknown or
// inactive.
std::optional<std::string> active_location_name(db::Connection& conn, std::string_view location_id) {
  auto name =
      conn.query_one<std::string>("SELECT name FROM storage_locations WHERE id = ?1 AND is_active = 1", location_id);
  if (!name) return std::nullopt;
  return std::move(name).value();
}

// Returns 0 for a pair without a row, and also when the query fails, so 0 does not prove that the
// row exists.
double quantity_at(db::Connection& conn, std::string_view item_id, std::string_view location_id) {
  return conn
      .query_one<double>(
          "SELECT COALESCE(quantity, 0) FROM location_stock WHERE stock_item_id = ?1 AND location_id = ?2", item_id,
          location_id)
      .value_or(0.0);
}

// Reads the item's overall counter, not the sum of its location rows. An unknown item and a failed
// query both give 0.
double current_stock_or_zero(db::Connection& conn, std::string_view item_id) {
  return conn.query_one<double>("SELECT current_stock FROM stock_items WHERE id = ?1", item_id).value_or(0.0);
}

// Turns database errors into message text for callers that use Result. Both failures share a
// prefix, so a missing movement and a failed query differ only in what follows it.
Result<models::StockMovement> load_movement(db::Connection& conn, std::string_view id) {
  auto rows = read_rows<models::StockMovement>(conn, std::string(kMovementSelect) + " WHERE m.id = ?1",
                                               {db::Value(std::string(id))}, read_movement);
  if (!rows) return err("Failed to get stock movement: " + rows.error().text());
  if (rows->empty()) return err("Failed to get stock movement: " + db::DbError::no_rows().text());
  return std::move(rows->front());
}

// Gives the id of the movement already stored under this key, or an empty optional. Looking here
// before insert_movement lets a repeated request find its earlier result.
db::DbResult<std::optional<std::string>> movement_by_key(db::Connection& conn, std::string_view key) {
  return conn.query_optional<std::string>("SELECT id FROM stock_movements WHERE idempotency_key = ?1", key);
}

// Runs two queries with one WHERE text and one list of binds, so the total and the page always
// describe the same filter. The conditions may therefore name only columns of stock_movements,
// under the alias m: the count query has no other table.
db::DbResult<models::StockMovementPage> movement_page(db::Connection& conn,
                                                      const std::optional<commands::StockMovementFilter>& filter) {
  std::string where = " WHERE 1=1";
  std::vector<db::Value> binds;
  auto bind = [&](db::Value v) {
    binds.push_back(std::move(v));
    return "?" + std::to_string(binds.size());
  };
  std::int64_t limit = kDefaultPageSize;
  std::int64_t offset = 0;
  if (filter) {
    // The placeholders are numbered in the order in which the filters are found present, as in
    // list_items.
    if (filter->stock_item_id) where += " AND m.stock_item_id = " + bind(*filter->stock_item_id);
    if (filter->movement_type) where += " AND m.movement_type = " + bind(*filter->movement_type);
    if (filter->location_id) where += " AND m.location_id = " + bind(*filter->location_id);
    // The day starts at local midnight. The first condition is a coarse text bound one day
    // earlier, because a stored offset can put a different calendar date in the text; the second
    // compares the exact instants. For day 10, texts from day 9 onward are considered, and those
    // before local midnight of day 10 are then dropped.
    if (filter->date_from) {
      std::string p = bind(*filter->date_from);
      where += " AND m.created_at >= date(" + p + ", '-1 day') AND " + std::string(kMovementInstant) +
               " >= julianday(" + p + ", 'utc')";
    }
    // The end day counts in full, up to 23:59:59 local time. The coarse bound again leaves a day
    // to spare: for day 10 it lets through texts that sort before day 12, and the exact comparison
    // cuts off what falls after day 10.
    if (filter->date_to) {
      std::string p = bind(*filter->date_to + " 23:59:59");
      where += " AND m.created_at < date(" + p + ", '+2 days') AND " + std::string(kMovementInstant) +
               " <= julianday(" + p + ", 'utc')";
    }
    if (filter->batch_number) where += " AND m.batch_number = " + bind(*filter->batch_number);
    // A negative bound would lift the page's cap or read as no offset.
    limit = std::clamp<std::int64_t>(filter->limit.value_or(kDefaultPageSize), 0, kMaxPageSize);
    // With no filter this block is skipped and the defaults set above stand. A limit of 0 is
    // allowed and gives an empty page that still carries the total count.
    offset = std::max<std::int64_t>(filter->offset.value_or(0), 0);
  }
  models::StockMovementPage page;
  {
    // Every movement has its item (a foreign key), so the count needs no join.
    auto counts = TRY(read_rows<std::int64_t>(conn, "SELECT COUNT(*) FROM stock_movements m" + where, binds,
                                              db::first_column<std::int64_t>));
    if (!counts.empty()) page.total_count = counts.front();
  }
  // Limit and offset are written as digits instead of being bound, so this query takes exactly the
  // same binds as the count. Both are integers already held to their ranges.
  page.movements = TRY(read_rows<models::StockMovement>(
      conn,
      std::string(kMovementSelect) + where + "\nORDER BY m.created_at DESC LIMIT " + std::to_string(limit) +
          " OFFSET " + std::to_string(offset),
      binds, read_movement));
  return page;
}

// Looks up by the id of the location_stock row, the one that put_stock returns, not by item or
// location.
db::DbResult<models::LocationStock> load_location_stock(db::Connection& conn, std::string_view row_id) {
  auto rows = TRY(read_rows<models::LocationStock>(conn, std::string(kLocationStockSelect) + " WHERE ls.id = ?1",
                                                   {db::Value(std::string(row_id))}, read_location_stock));
  if (rows.empty()) return err(db::DbError::no_rows());
  return std::move(rows.front());
}

// Leaves out rows at inactive locations. The counters on the item are summed over all its rows, so
// the quantities listed here can add up to less than the item's stock.
db::DbResult<std::vector<models::LocationStock>> stock_of_item(db::Connection& conn, std::string_view item_id) {
  return read_rows<models::LocationStock>(
      conn,
      std::string(kLocationStockSelect) +
          " WHERE ls.stock_item_id = ?1 AND sl.is_active = 1 ORDER BY sl.display_order, sl.name",
      {db::Value(std::string(item_id))}, read_location_stock);
}

// The counterpart for one location: it hides inactive items but does not check whether the
// location itself is active.
db::DbResult<std::vector<models::LocationStock>> stock_at_location(db::Connection& conn,
                                                                   std::string_view location_id) {
  return read_rows<models::LocationStock>(
      conn, std::string(kLocationStockSelect) + " WHERE ls.location_id = ?1 AND si.is_active = 1 ORDER BY si.name",
      {db::Value(std::string(location_id))}, read_location_stock);
}

// Returns the location whether it is active or not, and no_rows for an unknown id.
db::DbResult<models::StorageLocation> load_location(db::Connection& conn, std::string_view id) {
  auto rows = TRY(read_rows<models::StorageLocation>(conn, std::string(kLocationSelect) + " WHERE id = ?1",
                                                     {db::Value(std::string(id))},
                                                     read_flagged<models::StorageLocation>));
  if (rows.empty()) return err(db::DbError::no_rows());
  return std::move(rows.front());
}

// The name settles the order between locations that share a display_order, so the list does not
// shuffle from call to call.
db::DbResult<std::vector<models::StorageLocation>> list_locations(db::Connection& conn, bool active_only) {
  std::string sql = std::string(kLocationSelect) + " WHERE 1=1";
  if (active_only) sql += " AND is_active = 1";
  sql += " ORDER BY display_order, name";
  return read_rows<models::StorageLocation>(conn, sql, {}, read_flagged<models::StorageLocation>);
}

// With active_only false the list includes units that have been switched off; the order is by
// display_order, then name.
db::DbResult<std::vector<models::Unit>> list_units(db::Connection& conn, bool active_only) {
  std::string sql = "SELECT id, name, symbol, category, display_order, is_active, created_at, updated_at FROM units";
  if (active_only) sql += " WHERE is_active = 1";
  sql += " ORDER BY display_order, name";
  return read_rows<models::Unit>(conn, sql, {}, read_flagged<models::Unit>);
}

// ---- writes ----

namespace {

// An offset ("+05:30", "-04:00") or "Z" after the clock.
constexpr std::string_view kHasOffset =
    "(?1 GLOB '*[Zz]' OR ?1 GLOB '*[0-9][+-][0-9][0-9]:[0-9][0-9]')";

// Brings a timestamp to local wall time before it is stored. Text without a "T" is returned as it
// is, with no query. On a machine at +05:30, a clock of 10:00:00Z becomes 15:30:00. Text with a
// "T" but no offset stays unchanged, and so does text that SQLite cannot parse, because datetime()
// then gives NULL and COALESCE falls back to the input.
db::DbResult<std::string> local_stamp(db::Connection& conn, std::string_view stamp) {
  if (stamp.find('T') == std::string_view::npos && stamp.find('t') == std::string_view::npos) {
    return std::string(stamp);
  }
  return conn.query_one<std::string>(
      "SELECT CASE WHEN " + std::string(kHasOffset) + " THEN COALESCE(datetime(?1, 'localtime'), ?1) ELSE ?1 END",
      stamp);
}

// Writes the row alone; bringing the item's counters into line is left to the caller. Both
// timestamps take the same value.
db::DbResult<void> insert_location_row(db::Connection& conn, std::string_view row_id, std::string_view item_id,
                                       std::string_view location_id, double quantity, double minimum,
                                       std::string_view now) {
  TRY(conn.execute(
      "INSERT INTO location_stock (id, stock_item_id, location_id, quantity, minimum_stock, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
      row_id, item_id, location_id, quantity, minimum, now));
  return {};
}

// Adds delta to the quantity of this item at this location, creating the row when there is none.
// Delta may be negative and there is no floor: taking 2 from a pair without a row creates one
// holding -2. The item's counters are not touched.
db::DbResult<void> add_to_row(db::Connection& conn, std::string_view item_id, std::string_view location_id,
                              double delta, std::string_view now) {
  const int moved = TRY(conn.execute(
      "UPDATE location_stock SET quantity = quantity + ?1, updated_at = ?2 WHERE stock_item_id = ?3 AND "
      "location_id = ?4",
      delta, now, item_id, location_id));
  // SQLite counts the rows that matched, even if their values stay the same, so a delta of 0 on an
  // existing row still ends here and does not insert a second one.
  if (moved > 0) return {};
  return insert_location_row(conn, short_id("ls_"), item_id, location_id, delta, 0, now);
}

// The row's quantity (and minimum when given) overwritten, or the row made; its id.
db::DbResult<std::string> overwrite_row(db::Connection& conn, std::string_view item_id, std::string_view location_id,
                                        double quantity, std::optional<double> minimum, std::string_view now) {
  // The id is looked up first because callers need it back whether the row is updated or created.
  auto id = TRY(conn.query_optional<std::string>(
      "SELECT id FROM location_stock WHERE stock_item_id = ?1 AND location_id = ?2", item_id, location_id));
  if (id) {
    // A missing minimum is bound as NULL, and COALESCE then keeps the stored one.
    TRY(conn.execute(
        "UPDATE location_stock SET quantity = ?1, minimum_stock = COALESCE(?2, minimum_stock), updated_at = ?3 "
        "WHERE id = ?4",
        quantity, minimum, now, *id));
    return std::move(*id);
  }
  // A new row has no earlier minimum to keep, so a missing one becomes 0, which means no
  // threshold.
  std::string row_id = short_id("ls_");
  TRY(insert_location_row(conn, row_id, item_id, location_id, quantity, minimum.value_or(0), now));
  return row_id;
}

// The item id is fixed as ?1, so each statement that embeds this text must bind the item as its
// first parameter. Rows at inactive locations are included, and an item without rows gives 0.
constexpr const char* kRowsSum = "(SELECT COALESCE(SUM(quantity), 0) FROM location_stock WHERE stock_item_id = ?1)";

// current_stock moved by delta; a liquor item's sealed counter set to the sum of its rows.
db::DbResult<void> settle_item(db::Connection& conn, std::string_view item_id, double delta, std::string_view now) {
  TRY(conn.execute(std::string("UPDATE stock_items SET current_stock = current_stock + ?2, current_sealed_bottles = "
                               "CASE WHEN is_liquor = 1 THEN MAX(0, ") +
                       kRowsSum + ") ELSE current_sealed_bottles END, updated_at = ?3 WHERE id = ?1",
                   item_id, delta, now));
  return {};
}

}  // namespace

// Records the movement only; the quantities are changed by move_stock and the functions around it.
// The columns and the arguments are matched by position, so a new column must be added at the same
// place in both lists.
db::DbResult<void> insert_movement(db::Connection& conn, const NewMovement& m) {
  // The stamp is converted before the insert, so a time that came with an offset is stored as
  // local time, the plain form that kMovementInstant reads back as local.
  const std::string created_at = TRY(local_stamp(conn, m.created_at));
  TRY(conn.execute(
      "INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, unit_cost, reference_type, "
      "reference_id, from_outlet, to_outlet, location_id, reason, notes, created_by, terminal_id, business_date, "
      "idempotency_key, created_at, batch_number, batch_expiry_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
      "?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)",
      m.id, m.stock_item_id, m.movement_type, m.quantity, m.unit_cost, m.reference_type, m.reference_id,
      m.from_outlet, m.to_outlet, m.location_id, m.reason, m.notes, m.created_by, m.terminal_id, m.business_date,
      m.idempotency_key, created_at, m.batch_number, m.batch_expiry_date));
  return {};
}

// Picks the location that stands for an item when none is named. Among the item's own rows the
// largest quantity wins, and the active flag only breaks ties: 5 at an inactive location beats 3
// at an active one. The LEFT JOIN keeps rows whose location is gone and ranks them as inactive.
db::DbResult<std::optional<std::string>> home_location(db::Connection& conn, std::string_view item_id) {
  auto held = TRY(conn.query_optional<std::string>(
      "SELECT ls.location_id FROM location_stock ls LEFT JOIN storage_locations sl ON sl.id = ls.location_id "
      "WHERE ls.stock_item_id = ?1 ORDER BY ls.quantity DESC, COALESCE(sl.is_active, 0) DESC, sl.display_order, "
      "sl.name LIMIT 1",
      item_id));
  if (held) return held;
  // Reached only when the item has no row at all; rows holding 0 still count as rows. The result
  // is empty if there is no active location either.
  return conn.query_optional<std::string>(
      "SELECT id FROM storage_locations WHERE is_active = 1 ORDER BY display_order, name LIMIT 1");
}

// Changes the quantity at one location by delta and the item's total by the same amount. The row
// comes first because settle_item sums the rows.
db::DbResult<void> move_stock(db::Connection& conn, std::string_view item_id, std::string_view location_id,
                              double delta, std::string_view now) {
  TRY(add_to_row(conn, item_id, location_id, delta, now));
  return settle_item(conn, item_id, delta, now);
}

// Sets the quantity at one location and returns the change: from 10 to 7 gives -3. The item's
// total moves by that difference and is not set to the quantity, because other locations hold
// stock of their own.
db::DbResult<double> set_stock(db::Connection& conn, std::string_view item_id, std::string_view location_id,
                               double quantity, std::string_view now) {
  // The old quantity has to be read before the overwrite, or the difference would always be 0. A
  // pair without a row counts as 0, so its whole new quantity is the change.
  const double before = TRY(conn.query_optional<double>(
                                "SELECT quantity FROM location_stock WHERE stock_item_id = ?1 AND location_id = ?2",
                                item_id, location_id))
                            .value_or(0);
  // No minimum is passed, so an existing row keeps its own threshold.
  TRY(overwrite_row(conn, item_id, location_id, quantity, std::nullopt, now));
  TRY(settle_item(conn, item_id, quantity - before, now));
  return quantity - before;
}

// Overwrites both quantity and minimum, then rebuilds the item's counters from all its rows.
// Unlike set_stock, it does not carry forward a difference that had already crept in between rows
// and total.
db::DbResult<std::string> put_stock(db::Connection& conn, std::string_view item_id, std::string_view location_id,
                                    double quantity, double minimum, std::string_view now) {
  std::string row_id = TRY(overwrite_row(conn, item_id, location_id, quantity, minimum, now));
  TRY(recount_stock(conn, item_id, now));
  return row_id;
}

// Moves a quantity between two locations of one item. The sum of the rows stays the same, so the
// item's counters need no update. Nothing checks that the source holds enough; a caller that wants
// this must look first, for instance with quantity_at.
db::DbResult<void> transfer_stock(db::Connection& conn, std::string_view item_id, std::string_view from_location,
                                  std::string_view to_location, double quantity, std::string_view now) {
  TRY(add_to_row(conn, item_id, from_location, -quantity, now));
  TRY(add_to_row(conn, item_id, to_location, quantity, now));
  return {};
}

// Rebuilds the counters from the location rows. For liquor the rows hold sealed bottles only, so
// the open ones are added to the stock: rows of 4 and 2 with 1 open give 6 sealed and stock 7. For
// any other item the stock is just the sum, 6, and the sealed counter is left alone.
db::DbResult<void> recount_stock(db::Connection& conn, std::string_view item_id, std::string_view now) {
  TRY(conn.execute(std::string("UPDATE stock_items SET current_stock = ") + kRowsSum +
                       " + CASE WHEN is_liquor = 1 THEN COALESCE(current_open_bottles, 0) ELSE 0 END, "
                       "current_sealed_bottles = CASE WHEN is_liquor = 1 THEN MAX(0, " +
                       kRowsSum + ") ELSE current_sealed_bottles END, updated_at = ?2 WHERE id = ?1",
                   item_id, now));
  return {};
}

// Turns one sealed bottle at a location into an open one. current_stock stays as it is because it
// counts both kinds: 3 sealed and 0 open become 2 sealed and 1 open, and the stock is still 3. The
// result tells which of the two places had no whole bottle to give.
db::DbResult<SealedBottleTaken> take_sealed_bottle(db::Connection& conn, std::string_view item_id,
                                                   std::string_view location_id, std::string_view now) {
  // The test and the subtraction are one statement, so the quantity cannot change between them. A
  // remainder such as 0.5 is below 1 and counts as no bottle.
  const int moved = TRY(conn.execute(
      "UPDATE location_stock SET quantity = quantity - 1, updated_at = ?1 WHERE stock_item_id = ?2 AND "
      "location_id = ?3 AND quantity >= 1",
      now, item_id, location_id));
  if (moved == 0) return SealedBottleTaken::none_at_location;
  const int counted = TRY(conn.execute(
      "UPDATE stock_items SET current_sealed_bottles = current_sealed_bottles - 1, current_open_bottles = "
      "current_open_bottles + 1, updated_at = ?1 WHERE id = ?2 AND current_sealed_bottles >= 1",
      now, item_id));
  // The row had a bottle but the item's counter did not, so the bottle goes back to the row before
  // the refusal is reported.
  if (counted == 0) {
    (void)conn.execute(
        "UPDATE location_stock SET quantity = quantity + 1, updated_at = ?1 WHERE stock_item_id = ?2 AND "
        "location_id = ?3",
        now, item_id, location_id);
    return SealedBottleTaken::none_in_counter;
  }
  return SealedBottleTaken::taken;
}

// The later step after take_sealed_bottle: the bottle leaves the item for good, so the open
// counter and the stock both fall by one. From 2 sealed, 1 open and stock 3 it becomes 2, 0 and 2.
// Location rows are not touched, because they lost the bottle when it was opened. Neither value
// goes below 0.
db::DbResult<void> drop_open_bottle(db::Connection& conn, std::string_view item_id, std::string_view now) {
  TRY(conn.execute(
      "UPDATE stock_items SET current_open_bottles = CASE WHEN current_open_bottles > 0 THEN current_open_bottles - 1 "
      "ELSE 0 END, current_stock = MAX(current_stock - 1, 0), updated_at = ?1 WHERE id = ?2",
      now, item_id));
  return {};
}

// Takes a positive number of bottles and subtracts them from the row, the stock and, for liquor,
// the sealed counter. Open bottles are unaffected.
db::DbResult<void> lose_sealed_bottles(db::Connection& conn, std::string_view item_id, std::string_view location_id,
                                       double bottles, std::string_view now) {
  return move_stock(conn, item_id, location_id, -bottles, now);
}

// Replaces the expiry date only if none is set or the stored one is later. The dates are compared
// as text, so they must be in year-month-day form, where text order and time order agree. If the
// stored date is the same or earlier, the row stays untouched, updated_at included.
db::DbResult<void> keep_earliest_expiry(db::Connection& conn, std::string_view item_id, std::string_view date,
                                        std::string_view now) {
  TRY(conn.execute(
      "UPDATE stock_items SET expiry_date = ?1, updated_at = ?2 WHERE id = ?3 AND (expiry_date IS NULL OR "
      "expiry_date = '' OR expiry_date > ?1)",
      date, now, item_id));
  return {};
}

// Creates an active item with alerts on, and its first location row where one is needed. Returns
// the location used, or an empty optional when no row was made. The counters are stored as given
// and are not derived from the row.
db::DbResult<std::optional<std::string>> insert_item(db::Connection& conn, const NewStockItem& i) {
  TRY(conn.execute(
      "INSERT INTO stock_items (id, name, sku, unit, current_stock, minimum_stock, cost_per_unit, supplier_id, "
      "expiry_date, storage_location, notes, is_active, is_liquor, bottle_size_ml, default_peg_ml, "
      "current_open_bottles, current_sealed_bottles, alcohol_percentage, alerts_enabled, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 1, ?12, ?13, ?14, ?15, ?16, ?17, 1, ?18, ?18)",
      i.id, i.name, i.sku, i.unit, i.current_stock, i.minimum_stock, i.cost_per_unit, i.supplier_id, i.expiry_date,
      i.storage_location, i.notes, std::int64_t{i.is_liquor ? 1 : 0}, i.bottle_size_ml, i.default_peg_ml,
      i.current_open_bottles, i.current_sealed_bottles, i.alcohol_percentage, i.created_at));
  // A location row holds only sealed bottles for liquor, so open ones are left out: an item with
  // stock 7, of which 6 are sealed and 1 is open, starts with a row of 6.
  const double held = i.is_liquor ? i.current_sealed_bottles : i.current_stock;
  std::optional<std::string> location = i.location_id;
  // A location is looked up only when there is something to place. The new item has no rows yet,
  // so home_location gives the first active location here. A location named by the caller gets its
  // row even at quantity 0.
  if (!location && held != 0) location = TRY(home_location(conn, i.id));
  if (location) TRY(insert_location_row(conn, short_id("ls_"), i.id, *location, held, i.minimum_stock, i.created_at));
  return location;
}

// A field left out is bound as NULL and COALESCE keeps the stored value, so this call cannot clear
// a field back to NULL. Stock and bottle counters are not among the columns, since they have to
// change together with the location rows. Returns the number of rows changed, 0 for an unknown id.
db::DbResult<int> update_item(db::Connection& conn, std::string_view id, const commands::UpdateStockItemInput& in,
                              std::string_view now) {
  // Keeps three states apart: absent becomes NULL and leaves the column alone, while false becomes
  // 0, which is not NULL and does overwrite it.
  auto flag = [](const std::optional<bool>& b) -> std::optional<std::int64_t> {
    if (!b) return std::nullopt;
    return *b ? 1 : 0;
  };
  return conn.execute(
      "UPDATE stock_items SET name = COALESCE(?1, name), sku = COALESCE(?2, sku), unit = COALESCE(?3, unit), "
      "minimum_stock = COALESCE(?4, minimum_stock), cost_per_unit = COALESCE(?5, cost_per_unit), supplier_id = "
      "COALESCE(?6, supplier_id), expiry_date = COALESCE(?7, expiry_date), storage_location = COALESCE(?8, "
      "storage_location), notes = COALESCE(?9, notes), is_active = COALESCE(?10, is_active), alerts_enabled = "
      "COALESCE(?11, alerts_enabled), updated_at = ?12 WHERE id = ?13",
      in.name, in.sku, in.unit, in.minimum_stock, in.cost_per_unit, in.supplier_id, in.expiry_date,
      in.storage_location, in.notes, flag(in.is_active), flag(in.alerts_enabled), now, id);
}

// The item is only marked inactive, so its movements and location rows still have a stock_items
// row to join to. The result is 0 for an unknown id.
db::DbResult<int> deactivate_item(db::Connection& conn, std::string_view id, std::string_view now) {
  return conn.execute("UPDATE stock_items SET is_active = 0, updated_at = ?1 WHERE id = ?2", now, id);
}

// The unit is stored as active whatever u.is_active says, because the statement writes a fixed 1.
db::DbResult<void> insert_unit(db::Connection& conn, const models::Unit& u) {
  TRY(conn.execute(
      "INSERT INTO units (id, name, symbol, category, display_order, is_active, created_at, updated_at) VALUES (?1, "
      "?2, ?3, ?4, ?5, 1, ?6, ?7)",
      u.id, u.name, u.symbol, u.category, u.display_order, u.created_at, u.updated_at));
  return {};
}

// Like insert_unit, writes a fixed 1 for is_active and ignores the flag in the model.
db::DbResult<void> insert_location(db::Connection& conn, const models::StorageLocation& l) {
  TRY(conn.execute(
      "INSERT INTO storage_locations (id, name, description, display_order, is_active, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6)",
      l.id, l.name, l.description, l.display_order, l.created_at, l.updated_at));
  return {};
}

// Builds the SET list from the fields that are present, so the others are not mentioned in the
// statement at all. The column names come from the literals below, and the values are always
// bound.
db::DbResult<int> update_location(db::Connection& conn, std::string_view id,
                                  const commands::UpdateStorageLocationInput& in, std::string_view now) {
  std::vector<std::string> sets;
  std::vector<db::Value> binds;
  auto assign = [&](std::string_view column_name, db::Value v) {
    binds.push_back(std::move(v));
    sets.push_back(std::string(column_name) + " = ?" + std::to_string(binds.size()));
  };
  if (in.name) assign("name", *in.name);
  if (in.description) assign("description", *in.description);
  if (in.display_order) assign("display_order", std::int64_t{*in.display_order});
  if (in.is_active) assign("is_active", std::int64_t{*in.is_active ? 1 : 0});
  // Added without a condition, so the SET list is never empty and the statement stays valid even
  // when the input has no fields.
  assign("updated_at", std::string(now));
  std::string sql = "UPDATE storage_locations SET ";
  for (std::size_t i = 0; i < sets.size(); ++i) sql += (i ? ", " : "") + sets[i];
  // The id is bound last, after all assignments, so its placeholder is the final size of the list:
  // with a name given, name is ?1, updated_at is ?2 and the id is ?3.
  binds.emplace_back(std::string(id));
  sql += " WHERE id = ?" + std::to_string(binds.size());
  auto stmt = TRY(conn.prepare(sql));
  for (std::size_t i = 0; i < binds.size(); ++i) TRY(stmt.bind(static_cast<int>(i + 1), binds[i]));
  TRY(stmt.step());
  // Must follow the step directly, since it reports the rows changed by the connection's latest
  // write.
  return conn.changes();
}

// Rows held at the location stay in place and still count in the item sums, although stock_of_item
// no longer lists them.
db::DbResult<int> deactivate_location(db::Connection& conn, std::string_view id, std::string_view now) {
  return conn.execute("UPDATE storage_locations SET is_active = 0, updated_at = ?1 WHERE id = ?2", now, id);
}

// The order matters: location rows and movements refer to items, so they go before stock_items,
// and location rows also go before their storage locations.
db::DbResult<void> clear_all_stock(db::Connection& conn) {
  return conn.execute_batch(
      "DELETE FROM location_stock; DELETE FROM stock_movements; DELETE FROM units; DELETE FROM storage_locations; "
      "DELETE FROM stock_items;");
}

// Returns true if the alert was stored and false if SQLite skipped it because of a constraint,
// such as a uniqueness rule on the table. A skipped alert is therefore not an error here, unlike
// in add_stock_alert.
db::DbResult<bool> insert_stock_alert(db::Connection& conn, const NewStockAlert& a) {
  int changed = TRY(conn.execute(
      "INSERT OR IGNORE INTO stock_alerts (id, stock_item_id, alert_type, message, threshold_value, current_value, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      new_uuid_v4(), a.stock_item_id, a.alert_type, a.message, a.threshold_value, a.current_value, a.created_at));
  return changed > 0;
}

db::DbResult<void> set_item_cost(db::Connection& conn, std::string_view item_id, double cost, std::string_view now) {
  TRY(conn.execute("UPDATE stock_items SET cost_per_unit = ?1, updated_at = ?2 WHERE id = ?3", cost, now, item_id));
  return {};
}

// Inserts an item received from elsewhere, or updates the local one if the incoming updated_at is
// strictly later; equal times keep the local row. An update leaves current_stock, both bottle
// counters and created_at alone, so the local quantities stay in step with the local rows. A
// stored time that cannot be read counts as -1, so any readable incoming time wins, while an
// unreadable incoming time changes nothing.
db::DbResult<void> merge_pulled_stock_item(db::Connection& conn, const models::SyncStockItem& r) {
  TRY(conn.execute(
      "INSERT INTO stock_items (id, name, sku, unit, current_stock, minimum_stock, cost_per_unit, supplier_id, "
      "expiry_date, storage_location, notes, is_active, is_liquor, bottle_size_ml, default_peg_ml, "
      "current_open_bottles, current_sealed_bottles, alcohol_percentage, created_at, updated_at) VALUES (?1, ?2, ?3, "
      "?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, COALESCE(?16, 0), COALESCE(?17, 0), ?18, ?19, ?20) "
      "ON CONFLICT(id) DO UPDATE SET name = excluded.name, sku = excluded.sku, unit = excluded.unit, minimum_stock = "
      "excluded.minimum_stock, cost_per_unit = excluded.cost_per_unit, supplier_id = excluded.supplier_id, "
      "expiry_date = excluded.expiry_date, storage_location = excluded.storage_location, notes = excluded.notes, "
      "is_active = excluded.is_active, is_liquor = excluded.is_liquor, bottle_size_ml = excluded.bottle_size_ml, "
      "default_peg_ml = excluded.default_peg_ml, alcohol_percentage = excluded.alcohol_percentage, updated_at = "
      "excluded.updated_at WHERE julianday(excluded.updated_at, 'utc') > COALESCE(julianday(stock_items.updated_at, 'utc'), -1)",
      r.id, r.name, r.sku, r.unit, r.current_stock, r.minimum_stock, r.cost_per_unit, r.supplier_id, r.expiry_date,
      r.storage_location, r.notes, r.is_active, r.is_liquor, r.bottle_size_ml, r.default_peg_ml,
      r.current_open_bottles, r.current_sealed_bottles, r.alcohol_percentage, r.created_at, r.updated_at));
  return {};
}

// Each filter has three states: absent lists everything, true and false select one side. The
// newest alerts come first, and the LEFT JOIN keeps an alert whose item no longer exists.
db::DbResult<std::vector<models::StockAlert>> list_alerts(db::Connection& conn, std::optional<bool> is_read,
                                                          std::optional<bool> is_resolved) {
  std::optional<std::int64_t> read_flag, resolved_flag;
  if (is_read) read_flag = *is_read ? 1 : 0;
  if (is_resolved) resolved_flag = *is_resolved ? 1 : 0;
  // An absent flag is bound as NULL, which makes "?1 IS NULL" true and switches that condition
  // off, so a single SQL text serves all the combinations.
  return conn.query_map(
      "SELECT a.id, a.stock_item_id, s.name AS stock_item_name, a.alert_type, a.message, a.threshold_value, "
      "a.current_value, (a.is_read = 1) AS read_flag, (a.is_resolved = 1) AS resolved_flag, a.resolved_at, "
      "a.resolved_by, a.created_at FROM stock_alerts a LEFT JOIN stock_items s ON s.id = a.stock_item_id "
      "WHERE (?1 IS NULL OR a.is_read = ?1) AND (?2 IS NULL OR a.is_resolved = ?2) ORDER BY a.created_at DESC",
      models::RowReader<models::StockAlert>{}, read_flag, resolved_flag);
}

// Resolved alerts are left out even if their read flag is still 0.
db::DbResult<std::int64_t> unread_alert_count(db::Connection& conn) {
  return conn.query_one<std::int64_t>("SELECT COUNT(*) FROM stock_alerts WHERE is_read = 0 AND is_resolved = 0");
}

db::DbResult<int> mark_alert_read(db::Connection& conn, std::string_view id) {
  return conn.execute("UPDATE stock_alerts SET is_read = 1 WHERE id = ?1", id);
}

// The WHERE clause limits the returned count to alerts that were in fact unread.
db::DbResult<int> mark_all_alerts_read(db::Connection& conn) {
  return conn.execute("UPDATE stock_alerts SET is_read = 1 WHERE is_read = 0");
}

// Resolving also marks the alert as read. Once it is resolved, it no longer holds back a new
// low-stock alert for the same item, see items_needing_low_stock_alert.
db::DbResult<int> resolve_alert(db::Connection& conn, std::string_view id,
                                const std::optional<std::string>& resolved_by, std::string_view now) {
  return conn.execute(
      "UPDATE stock_alerts SET is_resolved = 1, is_read = 1, resolved_at = ?1, resolved_by = ?2 WHERE id = ?3", now,
      resolved_by, id);
}

// A value of 30 gives the modifier "-30 days". A row whose resolved_at is NULL or cannot be read
// compares as NULL and is kept.
db::DbResult<int> delete_resolved_alerts_older_than(db::Connection& conn, std::int32_t days) {
  // resolved_at is local wall time, so the cut-off is taken in local time too.
  return conn.execute(
      "DELETE FROM stock_alerts WHERE is_resolved = 1 AND datetime(resolved_at) < datetime('now', 'localtime', ?1)",
      "-" + std::to_string(days) + " days");
}

// The column names have to match the aliases in the query below.
constexpr auto json_record(std::type_identity<LowStockCandidate>) {
  using R = LowStockCandidate;
  return json::record<R>("LowStockCandidate", column("id", &R::id), column("name", &R::name),
                         column("current_stock", &R::current_stock), column("minimum_stock", &R::minimum_stock));
}

// Lists active items below their minimum that have no unresolved low_stock alert. One that has
// been read but not resolved still blocks a new one, so an item is not reported again on each run.
// The comparison is strict: stock 5 with minimum 5 does not qualify.
db::DbResult<std::vector<LowStockCandidate>> items_needing_low_stock_alert(db::Connection& conn) {
  return conn.query_map(
      "SELECT s.id AS id, s.name AS name, s.current_stock AS current_stock, s.minimum_stock AS minimum_stock FROM "
      "stock_items s WHERE s.is_active = 1 AND s.current_stock < s.minimum_stock AND NOT EXISTS (SELECT 1 FROM "
      "stock_alerts a WHERE a.stock_item_id = s.id AND a.alert_type = 'low_stock' AND a.is_resolved = 0)",
      models::RowReader<LowStockCandidate>{});
}

// A plain INSERT: a constraint that refuses the row comes back as an error, where
// insert_stock_alert would return false.
db::DbResult<void> add_stock_alert(db::Connection& conn, const NewStockAlert& a) {
  TRY(conn.execute(
      "INSERT INTO stock_alerts (id, stock_item_id, alert_type, message, threshold_value, current_value, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      new_uuid_v4(), a.stock_item_id, a.alert_type, a.message, a.threshold_value, a.current_value, a.created_at));
  return {};
}

}  // namespace tavolyn::stock
