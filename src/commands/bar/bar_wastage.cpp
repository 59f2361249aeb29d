/*
 * Takes a bar wastage entry from its recording to a decision, and sums up the day's losses.
 * Recording checks the entry, values it and stores it as pending without touching stock. Approval
 * is where stock changes: in one transaction it lowers bottles, books a single wastage movement
 * and marks the record approved, so either all of that holds or none. Rejection only marks the
 * record and removes its photo. Both decisions accept pending records only, and the single-record
 * operations answer with the row read back through the SELECT that the lists also use.
 */
#include "commands/bar/bar_wastage.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "commands/bar/bottles.hpp"
#include "commands/bar/list_query.hpp"
#include "commands/bar/open_bottle_store.hpp"
#include "commands/kit/wastage_photos.hpp"
#include "commands/recipes/inventory_periods.hpp"
#include "commands/stock/stock_store.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "db/business_date.hpp"
#include "models/inventory/projections.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::bar {
namespace {

// In percent of one bottle: 15 on a 750 ml bottle is 112.5 ml. Used when the settings cannot be
// read or hold no value for the wastage type.
constexpr double kDefaultThreshold = 15.0;
// A sum of estimated values for one business day, not a percentage like the thresholds of the bar.
constexpr double kDefaultFoodDailyThreshold = 5000.0;
// Stands in for a stored size of 0 or below. The SELECT in `approve_bar_wastage` has its own 750
// for a NULL size; keep the two equal.
constexpr double kDefaultBottleMl = 750;
using models::column;

// Where an open bottle stands.
struct BottlePlace {
  // Both fields are compared with a new entry, so that a named bottle cannot be charged to another
  // item or location.
  std::string item;
  std::string location;
};
constexpr auto json_record(std::type_identity<BottlePlace>) {
  return json::record<BottlePlace>("BottlePlace", column("stock_item_id", &BottlePlace::item),
                                   column("location_id", &BottlePlace::location));
}

// A pending record as its approval books it; the bottle size is the item's,
// 750 ml where none is stored.
struct PendingWastage {
  std::string item;
  // When set, the millilitres come out of this bottle; when unset, `take_loose_ml` finds bottles
  // at the location.
  std::optional<std::string> bottle;
  double ml = 0;
  // Sealed bottles, lost in addition to `ml`; one record can carry both.
  double bottles = 0;
  std::string location;
  std::string status;
  std::int32_t size = 0;
};
constexpr auto json_record(std::type_identity<PendingWastage>) {
  using R = PendingWastage;
  return json::record<R>("PendingWastage", column("stock_item_id", &R::item), column("open_bottle_id", &R::bottle),
                         column("quantity_ml", &R::ml), column("quantity_bottles", &R::bottles),
                         column("location_id", &R::location), column("status", &R::status),
                         column("bottle_size_ml", &R::size));
}

// What a rejection needs of a record.
struct RecordHead {
  std::string status;
  // The path as stored; it has to pass through `resolve_wastage_photo` before it names a file to
  // remove.
  std::optional<std::string> photo;
};
constexpr auto json_record(std::type_identity<RecordHead>) {
  return json::record<RecordHead>("RecordHead", column("status", &RecordHead::status),
                                  column("photo_path", &RecordHead::photo));
}

// One business day's wastage of the bar or of the kitchen.
struct DayFigures {
  // Starts at zero, so a day without figures adds nothing to the summary.
  double value = 0;
  std::int64_t count = 0;
  std::int64_t approved = 0;
  std::int64_t pending = 0;
};
constexpr auto json_record(std::type_identity<DayFigures>) {
  return json::record<DayFigures>("DayFigures", column("total_value", &DayFigures::value),
                                  column("incident_count", &DayFigures::count),
                                  column("approved_count", &DayFigures::approved),
                                  column("pending_count", &DayFigures::pending));
}

// The record view and the lists read the same 23 columns.
constexpr const char* kRecordSelect =
    "SELECT bw.id AS id, bw.stock_item_id AS stock_item_id, si.name AS stock_item_name, bw.open_bottle_id AS "
    "open_bottle_id, bw.location_id AS location_id, sl.name AS location_name, bw.wastage_type AS wastage_type, "
    "bw.quantity_ml AS quantity_ml, bw.quantity_bottles AS quantity_bottles, bw.estimated_value AS estimated_value, "
    "bw.reason AS reason, bw.status AS status, bw.approved_by AS approved_by, bw.approval_at AS approval_at, "
    "bw.rejected_reason AS rejected_reason, bw.recorded_by AS recorded_by, bw.terminal_id AS terminal_id, bw.notes "
    "AS notes, bw.created_at AS created_at, bw.updated_at AS updated_at, (typeof(bw.exceeds_threshold) = 'integer' "
    "AND bw.exceeds_threshold = 1) AS exceeds_threshold, bw.threshold_percent AS threshold_percent, bw.photo_path "
    "AS photo_path FROM bar_wastage_records bw JOIN stock_items si ON bw.stock_item_id = si.id JOIN "
    "storage_locations sl ON bw.location_id = sl.id";

// The shortest text that reads back as the same number, without padding zeros: 750.0 gives "750"
// and 112.5 gives "112.5".
std::string shortest(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc{} ? std::string(buf, end) : std::to_string(v);
}

// A type without a branch here would get the default, so a new wastage type needs a line of its
// own as well as a setting.
double threshold_of(const std::optional<models::WastageThresholdSettings>& s, const std::string& type) {
  if (!s) return kDefaultThreshold;
  std::optional<double> v;
  if (type == "spillage") v = s->wastage_threshold_spillage;
  if (type == "breakage") v = s->wastage_threshold_breakage;
  if (type == "comp") v = s->wastage_threshold_comp;
  if (type == "tasting") v = s->wastage_threshold_tasting;
  if (type == "expired") v = s->wastage_threshold_expired;
  if (type == "other") v = s->wastage_threshold_other;
  return v.value_or(kDefaultThreshold);
}

// A failed settings read becomes "no settings", so callers fall back to the defaults and wastage
// can still be recorded.
std::optional<models::WastageThresholdSettings> thresholds(db::Connection& conn) {
  auto s = models::read_settings<models::WastageThresholdSettings>(conn);
  if (!s) return std::nullopt;
  return *s;
}

// Used for approvals and rejections alike. An actor without a display name is stored as "Manager
// (Manager PIN)".
std::string approver_text(db::Connection& conn, const commands::Actor& actor) {
  auto name = display_name(conn, actor);
  return name ? *name + " (Manager PIN)" : "Manager (Manager PIN)";
}

// Millilitres out of one open bottle that holds them (the caller has
// checked), closing it as emptied by wastage when no more than half a
// millilitre is left.
Status take_wasted_ml(db::Connection& conn, const commands::Services& services, const std::string& item,
                      const std::string& bottle, double ml, const std::string& now) {
  // Any error from here on makes the approval return before its commit, which undoes the lowered
  // level as well.
  if (auto r = lower_bottle(conn, bottle, ml, now); !r) {
    return err("Failed to deduct from open bottle: " + r.error().text());
  }
  const std::string t = format_local_rfc3339(services.now());
  // The level is read after the deduction, and only from a bottle still open, to decide on
  // closing.
  auto left = conn.query_one<double>("SELECT current_ml FROM open_bottles WHERE id = ?1 AND status = 'open'", bottle);
  if (!left) return err("Failed to check/mark empty bottle: Open bottle " + bottle + " not found or not open");
  // The same half millilitre as for pours: a bottle of 100.3 ml that lost 100 keeps 0.3 and is
  // closed.
  if (*left <= 0.5) {
    auto closed = close_open_bottle(conn, bottle, "empty", "Wastage", std::nullopt, t);
    if (!closed) return err("Failed to check/mark empty bottle: Failed to close empty bottle: " + closed.error().text());
    // The item's counters include its open bottles, so a closed one has to leave them in the same
    // transaction.
    if (auto r = stock::drop_open_bottle(conn, item, t); !r) {
      return err("Failed to check/mark empty bottle: Failed to update stock item counters: " + r.error().text());
    }
  }
  return {};
}

// An open bottle and what it holds.
struct BottleLevel {
  // The bottle that the loop in `take_loose_ml` is drawing from, either found open or just opened.
  std::string id;
  double current_ml = 0;
};
constexpr auto json_record(std::type_identity<BottleLevel>) {
  return json::record<BottleLevel>("BottleLevel", column("id", &BottleLevel::id),
                                   column("current_ml", &BottleLevel::current_ml));
}

// Millilitres recorded without a bottle still came out of one: the item's
// open bottles at the record's location give them, oldest first, and then
// sealed bottles there are opened for the rest, as a pour would. Refused,
// before anything changes, when the location holds less than that.
Status take_loose_ml(db::Connection& conn, const commands::Services& services, const PendingWastage& w,
                     std::int32_t size, const std::string& now, const std::string& business_date) {
  // The sum over no bottles is NULL in SQL; COALESCE turns it into 0.
  const double open_ml =
      conn.query_one<double>(
              "SELECT COALESCE(SUM(current_ml), 0) FROM open_bottles WHERE stock_item_id = ?1 AND location_id = ?2 "
              "AND status = 'open'",
              w.item, w.location)
          .value_or(0);
  // Only whole sealed bottles can be opened, so a location quantity of 2.5 counts as 2.
  const double sealed = std::floor(stock::quantity_at(conn, w.item, w.location));
  // With 200 ml in open bottles and 2 sealed ones of 750 ml, the location holds 1700 ml.
  const double held = open_ml + sealed * size;
  if (w.ml > held) {
    return err("Insufficient stock at location: have " + shortest(held) + " ml, wastage requires " + shortest(w.ml) +
               " ml");
  }
  double remaining = w.ml;
  // The small bound absorbs rounding left by the subtractions, which could otherwise open one more
  // bottle for almost nothing.
  while (remaining > 1e-9) {
    // Bottles at 0 ml are left out: one of them would give nothing, be found again and keep the
    // loop from ending.
    auto oldest = conn.query_row(
        "SELECT id, current_ml FROM open_bottles WHERE stock_item_id = ?1 AND location_id = ?2 AND status = 'open' "
        "AND current_ml > 0 ORDER BY opened_at ASC LIMIT 1",
        models::RowReader<BottleLevel>{}, w.item, w.location);
    BottleLevel bottle;
    if (oldest) {
      bottle = std::move(oldest).value();
    } else {
      // Reached only when no open bottle has anything left. The check above has made sure that
      // enough sealed bottles are there.
      bottle.id = TRY(open_sealed_bottle(conn, {w.item, w.location, size, "Opened for wastage", std::nullopt,
                                                std::nullopt, now, business_date}));
      bottle.current_ml = size;
    }
    // For 900 ml with 200 in the open bottle, the first pass takes 200 and closes it; the second
    // opens a 750 ml bottle, takes 700 and leaves 50.
    const double ml = std::min(remaining, bottle.current_ml);
    TRY(take_wasted_ml(conn, services, w.item, bottle.id, ml, now));
    remaining -= ml;
  }
  return {};
}

}  // namespace

// The joins need both the stock item and the location to exist; a record that lost either one is
// reported as not retrievable.
Result<models::BarWastageRecord> read_bar_wastage_record(db::Connection& conn, const std::string& id) {
  auto r = conn.query_row(std::string(kRecordSelect) + " WHERE bw.id = ?1", models::RowReader<models::BarWastageRecord>{},
                          id);
  if (!r) return err("Failed to retrieve wastage record: " + r.error().text());
  return std::move(r).value();
}

Result<models::BarWastageRecord> record_bar_wastage(db::Connection& conn, const commands::Services& services,
                                                    const commands::Actor& actor,
                                                    const commands::RecordWastageInput& in) {
  const std::string now = format_local_rfc3339(services.now());
  // The accepted words come from `kWastageTypes`, but the message spells them out, so a change to
  // the list has to be made there too.
  bool known_type = false;
  for (const char* t : kWastageTypes) known_type = known_type || in.wastage_type == t;
  if (!known_type) {
    return err("Invalid wastage_type. Must be one of: spillage, breakage, comp, tasting, expired, other");
  }
  if (in.quantity_ml < 0) return err("quantity_ml cannot be negative");
  if (in.quantity_bottles && *in.quantity_bottles < 0) return err("quantity_bottles cannot be negative");
  const double bottles = in.quantity_bottles.value_or(0);
  // Each quantity may be 0 by itself; only an entry with nothing lost at all is refused.
  if (!(in.quantity_ml > 0) && !(bottles > 0)) return err("Either quantity_ml or quantity_bottles must be greater than 0");
  auto location = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM storage_locations WHERE id = ?1", in.location_id);
  if (!location || *location == 0) return err("Storage location '" + in.location_id + "' not found");
  // Approval lowers the named bottle but books the movement under the record's item and location,
  // so the three have to agree before the entry is stored.
  if (in.open_bottle_id) {
    auto place = conn.query_row("SELECT stock_item_id, location_id FROM open_bottles WHERE id = ?1",
                                models::RowReader<BottlePlace>{}, *in.open_bottle_id);
    if (!place) return err("Open bottle '" + *in.open_bottle_id + "' not found");
    if (place->item != in.stock_item_id) {
      return err("Open bottle '" + *in.open_bottle_id + "' belongs to stock item '" + place->item + "', not '" +
                 in.stock_item_id + "'");
    }
    if (place->location != in.location_id) {
      return err("Open bottle '" + *in.open_bottle_id + "' is at location '" + place->location + "', not '" +
                 in.location_id + "'");
    }
  }
  auto item = conn.query_row("SELECT bottle_size_ml, cost_per_unit FROM stock_items WHERE id = ?1 AND is_liquor = 1",
                             models::RowReader<models::LiquorBottleCost>{}, in.stock_item_id);
  if (!item) return err("Stock item not found or not a liquor item");
  // A size that is NULL, 0 or negative counts as unknown. `size` is then 0, and each division by
  // it below stands behind this flag.
  const bool size_known = item->bottle_size_ml && *item->bottle_size_ml > 0;
  const double size = size_known ? *item->bottle_size_ml : 0;
  // Catches typing slips: for a 750 ml item anything above 7500 ml is refused. Without a known
  // size there is nothing to measure against, and the check is left out.
  if (size_known && in.quantity_ml > size * 10.0) {
    return err("quantity_ml (" + shortest(in.quantity_ml) + ") exceeds reasonable limit of " + shortest(size * 10) +
               " ml (10 bottles)");
  }
  if (in.quantity_bottles && *in.quantity_bottles > 100) return err("quantity_bottles cannot exceed 100 in a single entry");
  // The bottle has to hold the amount now, but nothing is reserved: it can still be poured from
  // before the decision, so approval checks the level again.
  if (in.open_bottle_id) {
    auto level = conn.query_one<double>("SELECT current_ml FROM open_bottles WHERE id = ?1 AND status = 'open'",
                                        *in.open_bottle_id);
    if (!level) return err("Open bottle '" + *in.open_bottle_id + "' not found or not open");
    if (in.quantity_ml > *level) {
      return err("quantity_ml (" + shortest(in.quantity_ml) + ") exceeds open bottle's current level (" +
                 shortest(*level) + " ml)");
    }
  }
  // Whole bottles at full cost plus the share of one for the loose millilitres: 1 bottle and 150
  // ml of a 750 ml item costing 1000 give 1000 + 200 = 1200. With a NULL size only the bottles are
  // valued.
  double value = item->cost_per_unit * bottles;
  if (size_known) {
    value += in.quantity_ml / size * item->cost_per_unit;
  } else if (item->bottle_size_ml) {
    value = 0;  // a size of 0 or below: the loss cannot be valued
  }
  // Stored with the record, so a later change of the settings does not alter how this entry was
  // judged.
  const double threshold = threshold_of(thresholds(conn), in.wastage_type);
  // The whole loss in percent of one bottle: at a threshold of 15, 100 ml of 750 is 13.3 and stays
  // below, 120 ml is 16 and exceeds. With an unknown size the flag stays false.
  const bool exceeds = size_known && ((bottles * size) + in.quantity_ml) / size * 100 > threshold;
  const std::string recorded_by = display_name(conn, actor).value_or("Unknown");

  // The same entry tapped twice: the first one stands.
  const std::string cutoff = format_local_rfc3339(services.now() - std::chrono::seconds(60));
  // julianday turns both texts, offsets included, into comparable points in time. Only pending
  // records count, so an entry that was rejected can be recorded again at once.
  auto repeated = conn.query_one<std::string>(
      "SELECT id FROM bar_wastage_records WHERE stock_item_id = ?1 AND location_id = ?2 AND wastage_type = ?3 AND "
      "quantity_ml = ?4 AND quantity_bottles = ?5 AND status = 'pending' AND julianday(created_at) > julianday(?6) "
      "LIMIT 1",
      in.stock_item_id, in.location_id, in.wastage_type, in.quantity_ml, bottles, cutoff);
  // The repeat is answered with the first record and not with an error, so the caller sees an
  // ordinary success.
  if (repeated) return read_bar_wastage_record(conn, *repeated);

  NewBarWastage w;
  w.id = new_uuid_v4();
  w.stock_item_id = in.stock_item_id;
  w.open_bottle_id = in.open_bottle_id;
  w.location_id = in.location_id;
  w.wastage_type = in.wastage_type;
  w.quantity_ml = in.quantity_ml;
  w.quantity_bottles = bottles;
  w.estimated_value = value;
  w.reason = in.reason;
  w.recorded_by = recorded_by;
  w.notes = in.notes;
  w.exceeds_threshold = exceeds;
  w.threshold_percent = threshold;
  w.photo_path = in.photo_path;
  // The day of the recording, which is the day the summary counts the loss under. The stock
  // movement gets the day of the approval instead.
  w.business_date = db::current_business_date(conn, services.now());
  w.now = now;
  // Stock stays as it is until the approval; the row is all that is written.
  if (auto r = insert_wastage(conn, w); !r) return err("Failed to record wastage: " + r.error().text());
  return read_bar_wastage_record(conn, w.id);
}

Result<models::BarWastageRecord> approve_bar_wastage(db::Connection& conn, const commands::Services& services,
                                                     const commands::Actor& actor, const std::string& id) {
  const std::string now = format_local_rfc3339(services.now());
  // The bottle size is the item's size at the time of approval, not one kept from the recording.
  auto w = conn.query_row(
      "SELECT bw.stock_item_id AS stock_item_id, bw.open_bottle_id AS open_bottle_id, bw.quantity_ml AS quantity_ml, "
      "bw.quantity_bottles AS quantity_bottles, bw.location_id AS location_id, bw.status AS status, "
      "COALESCE(si.bottle_size_ml, 750) AS bottle_size_ml FROM bar_wastage_records bw JOIN stock_items si ON "
      "bw.stock_item_id = si.id WHERE bw.id = ?1",
      models::RowReader<PendingWastage>{}, id);
  if (!w) return err("Wastage record not found");
  // Keeps a record from being booked twice: a second approval stops here, before any stock is
  // touched.
  if (w->status != "pending") return err("Wastage record is already " + w->status);
  const std::string approver = approver_text(conn, actor);
  // A size of 0 or below would make the movement's bottles infinite.
  const double size = w->size > 0 ? w->size : kDefaultBottleMl;

  // From here on every early return leaves the transaction uncommitted, so a refusal halfway also
  // undoes the steps before it.
  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  // Like food wastage, an approval is a stock change a frozen day refuses;
  // the record waits, pending, for an open day.
  const std::string business_date = db::current_business_date(conn, services.now());
  TRY(recipes::ensure_period_open(conn, business_date));
  if (w->bottle && w->ml > 0) {
    // `take_wasted_ml` relies on this check; the bottle may have been poured from or closed since
    // the entry was recorded.
    auto level = conn.query_one<double>("SELECT current_ml FROM open_bottles WHERE id = ?1 AND status = 'open'",
                                        *w->bottle);
    if (!level) return err("Open bottle " + *w->bottle + " not found or not open");
    if (w->ml > *level) {
      return err("Insufficient ml in open bottle: have " + shortest(*level) + ", wastage requires " + shortest(w->ml));
    }
    TRY(take_wasted_ml(conn, services, w->item, *w->bottle, w->ml, now));
  }
  // Runs before the loose millilitres, so that `take_loose_ml` counts only the sealed bottles
  // left. With 2 sealed, none open and a record of 1 bottle plus 800 ml, it finds 750 ml and
  // refuses.
  if (w->bottles > 0) {
    const double held = stock::quantity_at(conn, w->item, w->location);
    if (w->bottles > held) {
      return err("Insufficient stock at location: have " + shortest(held) + ", wastage requires " + shortest(w->bottles));
    }
    if (auto r = stock::lose_sealed_bottles(conn, w->item, w->location, w->bottles, now); !r) {
      return err("Failed to deduct from location stock: " + r.error().text());
    }
  }
  // Only for a record that names no bottle; a named one has already given its millilitres above.
  if (!w->bottle && w->ml > 0) TRY(take_loose_ml(conn, services, *w, static_cast<std::int32_t>(size), now, business_date));
  stock::NewMovement m;
  m.id = new_uuid_v4();
  m.stock_item_id = w->item;
  m.movement_type = "wastage";
  // One movement covers both kinds of loss, counted in bottles: 1 bottle and 150 ml of a 750 ml
  // item give -1.2.
  m.quantity = -(w->bottles + w->ml / size);
  m.location_id = w->location;
  m.reference_type = "wastage";
  m.reference_id = id;
  m.reason = "Wastage approved";
  m.created_at = now;
  // The same day that was checked for being open above; a second reading of the clock could land
  // on another day.
  m.business_date = business_date;
  if (auto r = stock::insert_movement(conn, m); !r) return err("Failed to create stock movement: " + r.error().text());
  // The status changes in the same transaction as the stock, so an approved record has its stock
  // booked and a failed approval stays pending.
  if (auto r = approve_wastage(conn, id, approver, now); !r) return err("Failed to update wastage status: " + r.error().text());
  if (auto r = tx->commit(); !r) return err("Failed to commit transaction: " + r.error().text());
  return read_bar_wastage_record(conn, id);
}

Result<models::BarWastageRecord> reject_bar_wastage(db::Connection& conn, const commands::Services& services,
                                                    const commands::Actor& actor, const std::string& id,
                                                    const std::string& reason) {
  const std::string now = format_local_rfc3339(services.now());
  auto head = conn.query_row("SELECT status, photo_path FROM bar_wastage_records WHERE id = ?1",
                             models::RowReader<RecordHead>{}, id);
  if (!head) return err("Wastage record not found");
  // An approved record has already moved stock, which a rejection would not give back, so only
  // pending ones pass.
  if (head->status != "pending") return err("Wastage record is already " + head->status);
  // The record is rejected before the photo goes, so a failed update leaves the pending record
  // with its photo.
  if (auto r = reject_wastage(conn, id, reason, approver_text(conn, actor), now); !r) {
    return err("Failed to reject wastage: " + r.error().text());
  }
  if (head->photo && services.data_dir) {
    if (auto photo = commands::resolve_wastage_photo(*services.data_dir, *head->photo)) {
      // The error_code form reports a failed removal instead of throwing; it is ignored because
      // the rejection is already stored.
      std::error_code ignored;
      std::filesystem::remove(*photo, ignored);
    }
  }
  return read_bar_wastage_record(conn, id);
}

Result<std::vector<models::BarWastageRecord>> list_pending_wastages(db::Connection& conn,
                                                                    const std::optional<std::string>& location_id) {
  std::string sql = std::string(kRecordSelect) + " WHERE bw.status = 'pending'";
  std::vector<db::Value> values;
  // Without a location the pending records of all locations are listed.
  if (location_id) {
    values.emplace_back(*location_id);
    sql += " AND bw.location_id = ?1";
  }
  sql += " ORDER BY bw.created_at DESC";
  return read_rows<models::BarWastageRecord>(conn, sql, values);
}

Result<std::vector<models::BarWastageRecord>> list_wastage_history(db::Connection& conn,
                                                                   const std::optional<commands::WastageFilter>& filter) {
  // The condition that is true for every row lets each filter below start with AND, whichever of
  // them is set first.
  std::string sql = std::string(kRecordSelect) + " WHERE 1=1";
  std::vector<db::Value> values;
  // The value is added before the text is built, so the list's size is the number of its
  // placeholder: with only status and type set, they become ?1 and ?2. A condition that opens
  // `date(` is also closed here, giving for example `date(?2, '+1 day')`.
  auto add = [&](const std::optional<std::string>& v, const std::string& condition) {
    if (!v) return;
    values.emplace_back(*v);
    sql += condition + std::to_string(values.size()) + (condition.find("date(") != std::string::npos ? ", '+1 day')" : "");
  };
  if (filter) {
    add(filter->location_id, " AND bw.location_id = ?");
    add(filter->status, " AND bw.status = ?");
    add(filter->wastage_type, " AND bw.wastage_type = ?");
    // Stored times are local RFC 3339 texts, so a local day's bounds compare
    // as text (and reach the records through the index on their time).
    add(filter->date_from, " AND bw.created_at >= ?");
    // The bound is the start of the next day and is itself excluded, so the records of the last
    // day are all included.
    add(filter->date_to, " AND bw.created_at < date(?");
  }
  sql += " ORDER BY bw.created_at DESC";
  if (filter && filter->limit) {
    // Added last, so its placeholder follows those of the filters. SQLite reads a negative LIMIT
    // as no limit.
    values.emplace_back(static_cast<std::int64_t>(*filter->limit));
    sql += " LIMIT ?" + std::to_string(values.size());
  }
  return read_rows<models::BarWastageRecord>(conn, sql, values);
}

Result<models::DailyWastageSummary> daily_wastage_summary(db::Connection& conn, const commands::Services& services) {
  // The business day and not the calendar day, matched against the day stored when the entry was
  // recorded.
  const std::string day = db::current_business_date(conn, services.now());
  // A comparison is 1 or 0 in SQLite, so its SUM counts the matching rows; on a day without rows
  // it is NULL, hence COALESCE. Rejected entries add to neither the value nor the counts.
  auto bar = conn.query_row(
      "SELECT COALESCE(SUM(estimated_value), 0) AS total_value, COUNT(*) AS incident_count, "
      "COALESCE(SUM(status = 'approved'), 0) AS approved_count, COALESCE(SUM(status = 'pending'), 0) AS "
      "pending_count FROM bar_wastage_records WHERE status IN ('pending', 'approved') AND business_date = ?1",
      models::RowReader<DayFigures>{}, day);
  if (!bar) return err("Failed to get bar wastage summary: " + bar.error().text());
  DayFigures food;
  // Gives the same four columns as the bar query so that both fit `DayFigures`; the approved count
  // is a fixed 0 for food.
  auto f = conn.query_row(
      "SELECT COALESCE(SUM(estimated_value), 0) AS total_value, COUNT(*) AS incident_count, 0 AS approved_count, "
      "COALESCE(SUM(status = 'pending'), 0) AS pending_count FROM food_wastage_records WHERE status IN ('pending', "
      "'approved') AND business_date = ?1",
      models::RowReader<DayFigures>{}, day);
  // Without a food result the zeros stay and the bar figures are still returned, while a failed
  // bar query ends the summary.
  if (f) food = *f;
  const auto s = thresholds(conn);
  // Two fallbacks to the same default: no settings at all, or settings without a daily food limit.
  const double limit = s ? s->food_wastage_daily_threshold.value_or(kDefaultFoodDailyThreshold) : kDefaultFoodDailyThreshold;
  models::DailyWastageSummary out;
  out.total_value = bar->value + food.value;
  out.incident_count = static_cast<std::int32_t>(bar->count + food.count);
  // Counts the bar only, while incidents and pending include food: 3 bar entries with 2 approved
  // and 2 food entries with 1 pending give 5 incidents, 2 approved and 2 pending.
  out.approved_count = static_cast<std::int32_t>(bar->approved);
  out.pending_count = static_cast<std::int32_t>(bar->pending + food.pending);
  out.food_wastage_value = food.value;
  out.food_incident_count = static_cast<std::int32_t>(food.count);
  out.bar_wastage_value = bar->value;
  // Compares the food value alone; a loss equal to the limit does not exceed it.
  out.exceeds_food_threshold = food.value > limit;
  return out;
}

}  // namespace tavolyn::bar
