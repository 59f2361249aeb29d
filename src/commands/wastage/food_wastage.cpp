/*
 * Manages food waste categories and carries a wastage record from pending to approved or rejected.
 * Recording inserts a pending row, and only finish_food_wastage_approval calls the stock store.
 * Both decisions run in the order begin, check_food_wastage_pin, finish: begin puts the id and the
 * PIN check into a FoodWastageDecision, and finish takes that decision over, stops on a failed PIN
 * and loads the record again before it writes. Apart from category creation, a write is answered
 * by reading the row back, so the caller sees what the database holds. The list functions at the
 * end build their SQL from optional filters.
 */
#include "commands/wastage/food_wastage.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "commands/kit/wastage_photos.hpp"
#include "commands/recipes/inventory_periods.hpp"
#include "commands/stock/stock_store.hpp"
#include "commands/wastage/wastage_store.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "common/utf8.hpp"
#include "db/business_date.hpp"
#include "db/terminal.hpp"
#include "models/inventory/projections.hpp"
#include "models/row.hpp"

namespace tavolyn::wastage {

namespace {

// Stops after the table name so that callers can append their own WHERE and ORDER BY. `is_active =
// 1` reduces the stored number to 0 or 1, in line with the `is_active = 1` tests in the queries
// below: a stored 2 reads as inactive here too.
constexpr const char* kCategoryColumns =
    "SELECT id, name, description, is_active = 1 AS is_active, sort_order, created_at, updated_at "
    "FROM food_waste_categories";

// Inner joins: a record comes back only while its item, location and category rows all exist. The
// aliases keep the three `name` columns apart for the row reader. As above, callers append the
// WHERE.
constexpr const char* kRecordSelect =
    "SELECT fw.id, fw.stock_item_id, si.name AS stock_item_name, fw.location_id, sl.name AS location_name, "
    "fw.category_id, fwc.name AS category_name, fw.quantity, fw.unit, fw.estimated_value, fw.reason, fw.status, "
    "fw.approved_by, fw.approval_at, fw.rejected_reason, fw.rejected_by, fw.rejected_at, fw.recorded_by, "
    "fw.terminal_id, fw.notes, fw.photo_path, fw.created_at, fw.updated_at "
    "FROM food_wastage_records fw JOIN stock_items si ON fw.stock_item_id = si.id "
    "JOIN storage_locations sl ON fw.location_id = sl.id "
    "JOIN food_waste_categories fwc ON fw.category_id = fwc.id";

// Compares names without regard to case and leaves out the row `own_id`, so an update may change
// "Soups" to "SOUPS" on the same category while a second category of that name is refused.
Status refuse_duplicate_name(db::Connection& conn, const std::string& name, std::string_view own_id) {
  // A failed check is left to the UNIQUE constraint at the write.
  auto taken = conn.query_one<bool>(
      "SELECT COUNT(*) > 0 FROM food_waste_categories WHERE LOWER(name) = LOWER(?1) AND id != ?2", name, own_id);
  // Refuses only when the query worked and found a match.
  if (taken && *taken) return err("Category '" + name + "' already exists");
  return {};
}

Result<std::string> trimmed_name(std::string_view name) {
  // Trimmed before the empty test, so a name of blanks alone is refused. The trimmed text is also
  // what gets compared and stored, so " Soups " collides with "Soups".
  std::string out(trim_white_space(name));
  if (out.empty()) return err("Category name cannot be empty");
  return out;
}

// The label names the signed-in user, not the PIN's holder.
std::string manager_label(db::Connection& conn, const Actor& actor) {
  // A failed lookup does not stop the decision. A display name of "Floor Lead" gives "Floor Lead
  // (Manager PIN)", and no name gives "Manager (Manager PIN)".
  auto name = conn.query_one<std::string>("SELECT display_name FROM users WHERE id = ?1", actor.user_id);
  return (name ? *name : std::string("Manager")) + " (Manager PIN)";
}

// The part of a record that finishing a decision needs: approval uses the item, location and
// quantity, rejection the photo path, and pending_record the status.
struct PendingState {
  std::string stock_item_id;
  std::string location_id;
  double quantity = 0;
  std::string status;
  std::optional<std::string> photo_path;
};
constexpr auto json_record(std::type_identity<PendingState>) {
  using R = PendingState;
  using models::column;
  // The column names must match those selected in pending_record, which is where this mapping is
  // used.
  return json::record<R>("PendingFoodWastage", column("stock_item_id", &R::stock_item_id),
                         column("location_id", &R::location_id), column("quantity", &R::quantity),
                         column("status", &R::status), column("photo_path", &R::photo_path));
}

// The gate both finish functions pass before writing: it lets through nothing but a pending
// record, so a decided one cannot be decided again.
Result<PendingState> pending_record(db::Connection& conn, std::string_view id) {
  auto row = conn.query_row(
      "SELECT stock_item_id, location_id, quantity, status, photo_path FROM food_wastage_records WHERE id = ?1",
      models::RowReader<PendingState>{}, id);
  if (!row) return err("Food wastage record not found");
  // Puts the stored status into the message, for example "Food wastage record is already
  // approved".
  if (row->status != "pending") return err("Food wastage record is already " + row->status);
  return std::move(row).value();
}

}  // namespace

// Shared by update and toggle to return the row as it stands after the write. A query error and a
// missing row give the same message.
Result<models::FoodWasteCategory> fetch_food_waste_category(db::Connection& conn, std::string_view id) {
  auto row = conn.query_row(std::string(kCategoryColumns) + " WHERE id = ?1",
                            models::RowReader<models::FoodWasteCategory>{}, id);
  if (!row) return err("Category not found");
  return std::move(row).value();
}

Result<std::vector<models::FoodWasteCategory>> get_food_waste_categories(db::Connection& conn, const Services&,
                                                                         const Actor&, bool active_only) {
  // Categories with equal sort_order fall back to name order, which matters because creation gives
  // 0 to each category sent without one.
  std::string sql = std::string(kCategoryColumns) + (active_only ? " WHERE is_active = 1" : "") +
                    " ORDER BY sort_order ASC, name ASC";
  auto rows = conn.query_map(sql, models::RowReader<models::FoodWasteCategory>{});
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

Result<models::FoodWasteCategory> create_food_waste_category(db::Connection& conn, const Services& services,
                                                             const Actor&,
                                                             const commands::CreateFoodWasteCategoryInput& input) {
  models::FoodWasteCategory c;
  c.name = TRY(trimmed_name(input.name));
  // Runs on the trimmed name and before the id is made, so a refusal leaves nothing behind.
  TRY(refuse_duplicate_name(conn, c.name, ""));
  c.id = new_uuid_v4();
  c.description = input.description;
  c.sort_order = input.sort_order.value_or(0);
  // One clock reading for both fields, so a new category has identical created and updated times.
  c.created_at = c.updated_at = format_local_rfc3339(services.now());
  auto written = insert_category(conn, c);
  if (!written) return err("Failed to create category: " + written.error().text());
  return c;
}

Result<models::FoodWasteCategory> update_food_waste_category(db::Connection& conn, const Services& services,
                                                             const Actor&, std::string_view id,
                                                             const commands::UpdateFoodWasteCategoryInput& input) {
  // Existence comes before the name checks: an unknown id with a blank name answers "Category not
  // found", not the complaint about the name.
  auto found = conn.query_optional<std::string>("SELECT id FROM food_waste_categories WHERE id = ?1", id);
  if (!found || !*found) return err("Category not found");
  std::string now = format_local_rfc3339(services.now());
  // Stays empty when the input has no name, and is handed on that way, so "not given" remains
  // distinct from a blank name, which is refused.
  std::optional<std::string> name;
  if (input.name) {
    name = TRY(trimmed_name(*input.name));
    // Passes the category's own id, without which saving it under its present name would be
    // refused as a duplicate.
    TRY(refuse_duplicate_name(conn, *name, id));
  }
  auto written = update_category(conn, id, name, input.description, input.sort_order, now);
  if (!written) return err("Failed to update category: " + written.error().text());
  return fetch_food_waste_category(conn, id);
}

Result<models::FoodWasteCategory> toggle_food_waste_category(db::Connection& conn, const Services& services,
                                                             const Actor&, std::string_view id) {
  auto changed = toggle_category(conn, id, format_local_rfc3339(services.now()));
  if (!changed) return err("Failed to toggle category: " + changed.error().text());
  // The write itself tells whether the id exists: zero changed rows means there was nothing to
  // toggle, so no lookup is needed beforehand.
  if (*changed == 0) return err("Category not found");
  return fetch_food_waste_category(conn, id);
}

Result<models::FoodWastageRecord> fetch_food_wastage_record(db::Connection& conn, std::string_view id) {
  auto row = conn.query_row(std::string(kRecordSelect) + " WHERE fw.id = ?1",
                            models::RowReader<models::FoodWastageRecord>{}, id);
  if (!row) return err("Food wastage record not found");
  return std::move(row).value();
}

Result<models::FoodWastageRecord> record_food_wastage(db::Connection& conn, const Services& services,
                                                      const Actor& actor,
                                                      const commands::RecordFoodWastageInput& input) {
  // This one reading gives both the creation time and the business date, so the two cannot fall on
  // either side of a day change.
  SystemTime clock = services.now();
  std::string now = format_local_rfc3339(clock);
  // A single query answers two questions, hence the double message: a missing item and a liquor
  // item both yield no row. Cost and unit are kept for the new record.
  auto item = conn.query_row("SELECT cost_per_unit, unit FROM stock_items WHERE id = ?1 AND is_liquor = 0",
                             models::RowReader<models::StockItemCost>{}, input.stock_item_id);
  if (!item) return err("Stock item not found or is a liquor item (use bar wastage instead)");
  // An inactive category can still belong to older records but takes no new ones.
  auto category = conn.query_one<std::string>(
      "SELECT id FROM food_waste_categories WHERE id = ?1 AND is_active = 1", input.category_id);
  if (!category) return err("Food waste category not found or inactive");
  auto location = conn.query_one<std::string>("SELECT id FROM storage_locations WHERE id = ?1", input.location_id);
  if (!location) return err("Storage location '" + input.location_id + "' not found");
  // Written as a negation so that NaN is refused as well; `quantity <= 0` would be false for NaN
  // and let it pass.
  if (!(input.quantity > 0)) return err("Quantity must be greater than 0");
  if (input.quantity > 10000) return err("Quantity cannot exceed 10000 in a single entry");

  // A second tap on the same entry, while the first is still pending,
  // answers the first rather than wasting the food twice.
  std::string cutoff = format_local_rfc3339(services.now() - std::chrono::seconds(300));
  // Times are compared as text, which works because both sides come from format_local_rfc3339. At
  // 10:05:00 the cutoff is 10:00:00, so an equal entry from 10:02 is found and one from 09:59 is
  // not. Reason, notes and photo play no part in the match.
  auto repeat = conn.query_one<std::string>(
      "SELECT id FROM food_wastage_records WHERE stock_item_id = ?1 AND location_id = ?2 AND category_id = ?3 "
      "AND quantity = ?4 AND status = 'pending' AND created_at > ?5 LIMIT 1",
      input.stock_item_id, input.location_id, input.category_id, input.quantity, cutoff);
  // No match and a failed query both fall through to a new record.
  if (repeat) return fetch_food_wastage_record(conn, *repeat);

  auto recorder = conn.query_one<std::string>("SELECT display_name FROM users WHERE id = ?1", actor.user_id);
  NewFoodWastage r;
  r.id = new_uuid_v4();
  r.stock_item_id = input.stock_item_id;
  r.location_id = input.location_id;
  r.category_id = input.category_id;
  r.quantity = input.quantity;
  // Unit and value are fixed from the item as it is now: 2.5 units at a cost of 120 are stored as
  // 300. Approval does not work the value out again.
  r.unit = item->unit;
  r.estimated_value = item->cost_per_unit * input.quantity;
  r.reason = input.reason;
  // An unreadable user does not block the entry; the record then carries "Unknown".
  r.recorded_by = recorder ? *recorder : "Unknown";
  r.notes = input.notes;
  r.photo_path = input.photo_path;
  r.created_at = now;
  r.business_date = db::current_business_date(conn, clock);
  auto written = insert_food_wastage(conn, r);
  if (!written) return err("Failed to record food wastage: " + written.error().text());
  // The three lookups above make sure that the inner joins of kRecordSelect have rows to match.
  return fetch_food_wastage_record(conn, r.id);
}

// Takes no connection, so this step can run while the database lock is free. The result stays
// inside the decision until finish asks for outcome().
void check_food_wastage_pin(FoodWastageDecision& decision) { decision.pin.verify(); }

Result<FoodWastageDecision> begin_food_wastage_approval(db::Connection& conn, const Services& services, const Actor&,
                                                        std::string_view id, std::string_view manager_pin) {
  TRY(db::require_primary_terminal(conn));
  // The check is read before the strings are built: a TRY leaving an
  // aggregate initialiser would skip destroying the members already made.
  auto pin = TRY(auth::ManagerPinCheck::read(conn, services, manager_pin, auth::kManagerPinNotConfiguredForSettings));
  // The reason is left empty, since only a rejection carries one.
  return FoodWastageDecision{std::string(id), {}, std::move(pin)};
}

Result<models::FoodWastageRecord> finish_food_wastage_approval(db::Connection& conn, const Services& services,
                                                               const Actor& actor, FoodWastageDecision&& decision) {
  // Comes first, so that a failed PIN ends the call before the record is read or anything is
  // written.
  TRY(decision.pin.outcome());
  // Asked again although begin asked already, because the lock was not held between the two steps.
  TRY(db::require_primary_terminal(conn));
  SystemTime clock = services.now();
  std::string now = format_local_rfc3339(clock);
  // Re-read under the lock: another approval may have finished while the PIN
  // was checked, and stock must never be taken twice.
  PendingState record = TRY(pending_record(conn, decision.id));
  std::string label = manager_label(conn, actor);
  std::string business_date = db::current_business_date(conn, clock);
  // Tests the same date that the movement is booked under below, and does so before the
  // transaction opens, so a closed period is refused with no write begun.
  TRY(recipes::ensure_period_open(conn, business_date));

  // The stock change, the movement and the new status belong together. An error return from any of
  // them skips the commit; if the status were written apart, stock could be taken while the record
  // stayed pending and open to a second approval.
  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  // The full quantity leaves both the location and the item, unfloored, so
  // that the ledger, the locations and `current_stock` keep agreeing.
  auto moved = stock::move_stock(conn, record.stock_item_id, record.location_id, -record.quantity, now);
  if (!moved) return err("Failed to deduct location stock: " + moved.error().text());
  stock::NewMovement movement;
  movement.id = new_uuid_v4();
  movement.stock_item_id = record.stock_item_id;
  movement.movement_type = "wastage";
  // Same sign and size as the change given to move_stock: a record of 2.5 is -2.5 in both places.
  movement.quantity = -record.quantity;
  movement.location_id = record.location_id;
  movement.reference_type = "food_wastage";
  movement.reference_id = decision.id;
  movement.reason = "Food wastage approved";
  movement.created_at = now;
  // The business date of the approval, not of the recording: waste entered on Monday and approved
  // on Tuesday is booked to Tuesday.
  movement.business_date = business_date;
  auto booked = stock::insert_movement(conn, movement);
  if (!booked) return err("Failed to create stock movement: " + booked.error().text());
  auto marked = mark_food_wastage_approved(conn, decision.id, label, now);
  if (!marked) return err("Failed to update wastage status: " + marked.error().text());
  auto committed = tx->commit();
  // Success is reported only after the commit has gone through.
  if (!committed) return err("Failed to commit transaction: " + committed.error().text());
  return fetch_food_wastage_record(conn, decision.id);
}

Result<FoodWastageDecision> begin_food_wastage_rejection(db::Connection& conn, const Services& services,
                                                         const Actor&, std::string_view id, std::string_view reason,
                                                         std::string_view manager_pin) {
  // Unlike approval, a rejection has no primary terminal check, here or in finish. It moves no
  // stock.
  auto pin = TRY(auth::ManagerPinCheck::read(conn, services, manager_pin, auth::kManagerPinNotConfiguredForSettings));
  return FoodWastageDecision{std::string(id), std::string(reason), std::move(pin)};
}

Result<models::FoodWastageRecord> finish_food_wastage_rejection(db::Connection& conn, const Services& services,
                                                                const Actor& actor, FoodWastageDecision&& decision) {
  TRY(decision.pin.outcome());
  std::string now = format_local_rfc3339(services.now());
  // Loaded before the status changes, both to refuse a decided record and to have the photo path
  // for the removal below.
  PendingState record = TRY(pending_record(conn, decision.id));
  std::string label = manager_label(conn, actor);
  auto marked = mark_food_wastage_rejected(conn, decision.id, decision.reason, label, now);
  if (!marked) return err("Failed to reject food wastage: " + marked.error().text());
  // Reached only once the rejection is written, so a failed update keeps the photo of a record
  // that is still pending. Without a data directory the file is left alone.
  if (record.photo_path && services.data_dir) {
    if (auto photo = commands::resolve_wastage_photo(*services.data_dir, *record.photo_path)) {
      // The error_code overload of remove reports a failure here instead of throwing, so the
      // rejection is still answered.
      std::error_code ignored;
      std::filesystem::remove(*photo, ignored);
    }
  }
  return fetch_food_wastage_record(conn, decision.id);
}

namespace {

// Binds the texts as ?1..?N, then `limit` as ?N+1 when it is given.
template <class Read>
auto read_listed(db::Connection& conn, const std::string& sql, const std::vector<std::string>& values,
                 std::optional<std::int32_t> limit, Read&& read)
    -> db::DbResult<std::vector<typename std::invoke_result_t<Read&, const db::Row&>::value_type>> {
  auto stmt = TRY(conn.prepare_cached(sql));
  // SQLite numbers its parameters from 1, hence the increment before each bind. The callers number
  // their placeholders in the order they fill `values`, and the two must stay in step.
  int index = 0;
  for (const auto& v : values) TRY(stmt.bind(++index, v));
  if (limit) TRY(stmt.bind(++index, *limit));
  // The element type is taken from the reader's result, so one template serves any row type. The
  // first error in a step or a read ends the call, and the rows collected so far are dropped.
  std::vector<typename std::invoke_result_t<Read&, const db::Row&>::value_type> out;
  while (TRY(stmt.step())) out.push_back(TRY(read(stmt.row())));
  return out;
}

}  // namespace

Result<std::vector<models::FoodWastageRecord>> get_pending_food_wastages(
    db::Connection& conn, const Services&, const Actor&, const std::optional<std::string>& location_id) {
  std::string sql = std::string(kRecordSelect) + " WHERE fw.status = 'pending'";
  std::vector<std::string> values;
  if (location_id) {
    // ?1 is right because this is the only value the query can have.
    sql += " AND fw.location_id = ?1";
    values.push_back(*location_id);
  }
  sql += " ORDER BY fw.created_at DESC";
  auto rows = read_listed(conn, sql, values, std::nullopt, models::RowReader<models::FoodWastageRecord>{});
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

Result<std::vector<models::FoodWastageRecord>> get_food_wastage_history_full(
    db::Connection& conn, const Services&, const Actor&,
    const std::optional<commands::FoodWastageFilterFull>& filter) {
  // The always-true condition lets each optional clause start with AND, whichever of them comes
  // first.
  std::string sql = std::string(kRecordSelect) + " WHERE 1=1";
  std::vector<std::string> values;
  std::optional<std::int32_t> limit;
  if (filter) {
    auto add = [&](const char* clause, const std::optional<std::string>& value, std::string_view suffix = {}) {
      // An absent filter adds neither text nor value, so the numbers have no gaps.
      if (!value) return;
      // Pushed before the clause is written, so that size() is already this value's number. With
      // only status and category given, they become ?1 and ?2, and a limit becomes ?3.
      values.push_back(*value + std::string(suffix));
      sql += clause + std::to_string(values.size());
    };
    add(" AND fw.location_id = ?", filter->location_id);
    add(" AND fw.status = ?", filter->status);
    add(" AND fw.category_id = ?", filter->category_id);
    // Needs no suffix: "2026-03-14" is a prefix of every stored time of that day and so sorts
    // before them all.
    add(" AND fw.created_at >= ?", filter->date_from);
    // `created_at` is local RFC 3339 ("2026-03-14T10:00:00+05:30"): after a
    // plain date, a space would sort before the 'T' and leave out the whole
    // end day, so a bare date is closed with the stored form's separator.
    const bool bare_date = filter->date_to && filter->date_to->size() == 10;
    add(" AND fw.created_at <= ?", filter->date_to, bare_date ? "T23:59:59.999" : " 23:59:59.999");
    limit = filter->limit;
  }
  sql += " ORDER BY fw.created_at DESC";
  // The number after the last text, which is where read_listed binds the limit.
  if (limit) sql += " LIMIT ?" + std::to_string(values.size() + 1);
  auto rows = read_listed(conn, sql, values, limit, models::RowReader<models::FoodWastageRecord>{});
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

Result<std::vector<models::FoodWastageEntry>> get_food_wastage_history(db::Connection& conn, const Services&,
                                                                       const Actor&,
                                                                       const commands::GetFoodWastageHistoryArgs& args) {
  // Missing gives 100, 0 or a negative number gives 1, and 1000 gives 500.
  const std::int32_t limit = std::clamp(args.limit.value_or(100), 1, 500);
  // The left join keeps a record whose category row is gone and shows an empty category name,
  // where kRecordSelect would drop it. Rejected records are left out.
  std::string sql =
      "SELECT fw.id, fw.stock_item_id, si.name AS stock_item_name, fw.unit, fw.quantity, fw.estimated_value, "
      "COALESCE(fwc.name, '') AS category_name, fw.status, fw.reason, fw.created_at "
      "FROM food_wastage_records fw JOIN stock_items si ON fw.stock_item_id = si.id "
      "LEFT JOIN food_waste_categories fwc ON fw.category_id = fwc.id WHERE fw.status IN ('pending', 'approved')";
  std::vector<std::string> values;
  // The first ten characters of created_at are its local date, so both bounds take in whole days:
  // "2026-03-14T23:30:00+05:30" counts as "2026-03-14" and passes an end date of that day.
  if (args.date_from) {
    values.push_back(*args.date_from);
    sql += " AND substr(fw.created_at, 1, 10) >= ?" + std::to_string(values.size());
  }
  if (args.date_to) {
    values.push_back(*args.date_to);
    sql += " AND substr(fw.created_at, 1, 10) <= ?" + std::to_string(values.size());
  }
  sql += " ORDER BY fw.created_at DESC LIMIT ?" + std::to_string(values.size() + 1);
  // Steps through the rows here rather than in read_listed, so that preparing, querying and
  // reading each fail with a message of their own.
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return err("Failed to prepare query: " + stmt.error().text());
  int index = 0;
  for (const auto& v : values) {
    if (auto bound = stmt->bind(++index, v); !bound) return err("Failed to prepare query: " + bound.error().text());
  }
  // Bound last, matching the ?N+1 written after the date clauses.
  if (auto bound = stmt->bind(++index, limit); !bound) return err("Failed to prepare query: " + bound.error().text());
  std::vector<models::FoodWastageEntry> out;
  models::RowReader<models::FoodWastageEntry> read;
  while (true) {
    auto has_row = stmt->step();
    if (!has_row) return err("Failed to query food wastage history: " + has_row.error().text());
    // A step that succeeds without a row is the normal end of the list, not an error.
    if (!*has_row) break;
    auto entry = read(stmt->row());
    if (!entry) return err("Failed to read food wastage record: " + entry.error().text());
    out.push_back(std::move(entry).value());
  }
  return out;
}

}  // namespace tavolyn::wastage
