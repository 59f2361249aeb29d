/*
 * Reads and writes kitchen stations with single SQL statements on the connection it is given.
 * Input passes through check_new_station or check_station_update first, which touch no database.
 * The writers store what those return without checking again, so the checks have to come before
 * them. A station's key is written by the insert alone and no update here changes it, which keeps
 * the text copies held by menu items and mappings matching.
 */
#include "commands/stations/stations.hpp"

#include "commands/menu/rules.hpp"
#include "common/random.hpp"
#include "common/utf8.hpp"
#include "models/row.hpp"

namespace tavolyn::stations {
namespace {

// Both limits count code points, not bytes: a label of 100 two-byte letters takes 200 bytes and
// still passes.
constexpr std::size_t kKeyLimit = 50;
constexpr std::size_t kLabelLimit = 100;

// A flag counts as set only when it holds 1 (the row reader alone would take
// any value but 0).
constexpr const char* kStationColumns =
    "SELECT id, name, display_name, sort_order, (is_active = 1) AS is_active, created_at, updated_at "
    "FROM kitchen_stations ";

// The key in lower case. Only two characters lower-case into something that
// matters for a key: KELVIN SIGN becomes the letter k, and CAPITAL I WITH DOT
// ABOVE becomes i followed by a combining dot (one character more). Every
// other character either is ASCII or stays outside a to z, so it is refused
// by the character rule whatever its lower case.
std::string lower_case_key(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (text.substr(i, 3) == "\xE2\x84\xAA") {  // U+212A
      // The three-byte sign becomes one letter. Skipping two here and one in the loop header moves
      // past all of it. Near the end of the text substr just gives a shorter piece, which cannot
      // match.
      out.push_back('k');
      i += 2;
    } else if (text.substr(i, 2) == "\xC4\xB0") {  // U+0130
      // The combining dot is no key character, so such a name is still refused, and it counts as
      // two characters towards the length limit.
      out += "i\xCC\x87";
      i += 1;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Spelled out as ranges so that the answer does not depend on the locale, and bytes of non-ASCII
// characters fall outside whether char is signed or not.
bool is_key_character(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

db::DbResult<KitchenStation> read_station(db::Connection& conn, std::string_view id) {
  return conn.query_row(std::string(kStationColumns) + "WHERE id = ?1", models::RowReader<KitchenStation>{}, id);
}

}  // namespace

Result<std::vector<KitchenStation>> list_kitchen_stations(db::Connection& conn, const Services&, const Actor&,
                                                          Listing listing) {
  if (listing == Listing::Active) {
    return conn.query_map(std::string(kStationColumns) + "WHERE is_active = 1 ORDER BY sort_order, name",
                          models::RowReader<KitchenStation>{});
  }
  return conn.query_map(std::string(kStationColumns) + "ORDER BY sort_order, name",
                        models::RowReader<KitchenStation>{});
}

Result<CreateKitchenStationInput> check_new_station(const CreateKitchenStationInput& input) {
  // Trimming and lower-casing come before every test, so "  Tandoor_2 " is accepted and stored as
  // "tandoor_2".
  std::string key = lower_case_key(trim_white_space(input.name));
  if (key.empty()) return err("Station name is required");
  if (count_code_points(key) > kKeyLimit) return err(menu::too_long_text("Station name", kKeyLimit));
  // Going byte by byte is enough: every byte of a multi-byte character fails the test, so a key
  // that passes is plain ASCII.
  for (char c : key) {
    if (!is_key_character(c)) return err("Station name must contain only lowercase letters, numbers, and underscores");
  }
  std::string label = menu::trimmed(input.display_name);
  if (label.empty()) return err("Display name is required");
  if (count_code_points(label) > kLabelLimit) return err(menu::too_long_text("Display name", kLabelLimit));
  return CreateKitchenStationInput{std::move(key), std::move(label)};
}

Result<KitchenStation> create_kitchen_station(db::Connection& conn, const Services& services, const Actor&,
                                              const CreateKitchenStationInput& input) {
  // A failing probe counts as no such station: the insert's unique rule still holds.
  auto taken = conn.query_optional<std::int64_t>("SELECT 1 FROM kitchen_stations WHERE name = ?1", input.name);
  // Answers with a readable text before the insert would run into the unique rule.
  if (taken.ok() && taken->has_value()) return err("Station '" + input.name + "' already exists");

  // Taken once, so a new station has equal creation and update times.
  std::string now = services.now_text();
  // MAX over an empty table is NULL, which COALESCE turns into -1, so there is a number to
  // continue from even for the first station. Switched-off stations count as well.
  auto last = conn.query_one<std::int64_t>("SELECT COALESCE(MAX(sort_order), -1) FROM kitchen_stations");
  KitchenStation station{.id = new_uuid_v4(),
                         .name = input.name,
                         .display_name = input.display_name,
                         .sort_order = last.ok() ? menu::next_position(*last) : 0,
                         .is_active = true,
                         .created_at = now,
                         .updated_at = now};
  // The caller gets the struct built above, not a row read back, so the literal 1 has to agree
  // with its is_active.
  TRY(conn.execute(
      "INSERT INTO kitchen_stations (id, name, display_name, sort_order, is_active, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6)",
      station.id, station.name, station.display_name, station.sort_order, station.created_at, station.updated_at));
  return station;
}

Result<UpdateKitchenStationInput> check_station_update(const UpdateKitchenStationInput& input) {
  // Starts from a copy so that the position and the flag pass through unchanged, and an absent
  // label stays absent.
  UpdateKitchenStationInput out = input;
  if (input.display_name) {
    out.display_name = menu::trimmed(*input.display_name);
    if (out.display_name->empty()) return err("Display name cannot be empty");
    if (count_code_points(*out.display_name) > kLabelLimit) return err(menu::too_long_text("Display name", kLabelLimit));
  }
  return out;
}

Result<KitchenStation> update_kitchen_station(db::Connection& conn, const Services& services, const Actor&,
                                              std::string_view id, const UpdateKitchenStationInput& input) {
  // An absent field is bound as NULL, and COALESCE then keeps the column. With only is_active
  // given as false, label and position stay and the flag becomes 0. The update time is written
  // even when no field is given.
  int changed = TRY(conn.execute(
      "UPDATE kitchen_stations SET display_name = COALESCE(?1, display_name), sort_order = COALESCE(?2, sort_order), "
      "is_active = COALESCE(?3, is_active), updated_at = ?4 WHERE id = ?5",
      input.display_name, input.sort_order, input.is_active, services.now_text(), id));
  // SQLite counts the rows matched, not the values that differ, so saving identical values still
  // gives 1 and zero means that no row has this id.
  if (changed == 0) return err("Station not found");
  return read_station(conn, id);
}

Status delete_kitchen_station(db::Connection& conn, const Services&, const Actor&, std::string_view id) {
  // Menu items name a station by its key, so the key has to be looked up from the id before use
  // can be tested.
  auto key = conn.query_one<std::string>("SELECT name FROM kitchen_stations WHERE id = ?1", id);
  if (!key) return err("Station not found");
  // A failing probe counts as not in use.
  auto used = conn.query_optional<std::int64_t>(
      "SELECT 1 FROM menu_items WHERE station = ?1 AND is_available = 1 LIMIT 1", *key);
  // Items that are not available do not block the removal and go on holding the key as text.
  if (used.ok() && used->has_value()) {
    return err("Cannot delete station '" + *key +
               "' \u2014 it is used by active menu items. Reassign or deactivate those items first.");
  }
  int removed = TRY(conn.execute("DELETE FROM kitchen_stations WHERE id = ?1", id));
  if (removed == 0) return err("Station not found");
  return {};
}

std::string get_station_display_name(db::Connection& conn, std::string_view key) {
  auto label = conn.query_optional<std::string>(
      "SELECT display_name FROM kitchen_stations WHERE name = ?1 AND is_active = 1", key);
  // The outer result fails on a database error and the inner optional is empty when no active
  // station matches. Both cases fall through to the key, so a ticket has a station text either
  // way.
  if (label.ok() && label->has_value()) return std::move(**label);
  return std::string(key);
}

db::DbResult<std::vector<models::StationLocationMapping>> read_station_location_mappings(db::Connection& conn) {
  // The left join keeps a mapping whose location row no longer exists; an inner join would drop it
  // from the list.
  return conn.query_map(
      "SELECT m.id, m.station, m.location_id, l.name AS location_name, (m.is_active = 1) AS is_active, "
      "m.created_at, m.updated_at FROM station_location_mapping m "
      "LEFT JOIN storage_locations l ON l.id = m.location_id ORDER BY m.station",
      models::RowReader<models::StationLocationMapping>{});
}

}  // namespace tavolyn::stations
