/*
 * Exercises the kitchen station commands on a database seeded with six stations. Most tests call
 * the command functions directly as owner or waiter and check the result, the error text and the
 * rows. A station is stored under a lower-case key, which menu items refer to by text, so the
 * tests follow what becomes of that key when a station is switched off, deleted or created again.
 * One test sends two creates through the command runtime at once, and the last reads the mappings
 * from stations to storage locations.
 */
#include "commands/stations/commands.hpp"
#include "commands/stations/stations.hpp"

#include <gtest/gtest.h>

#include <future>

#include <boost/asio/io_context.hpp>

#include "command_runtime_fixture.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "menu/menu_fixture.hpp"

namespace tavolyn::stations {
namespace {

using commands::CreateKitchenStationInput;
using commands::UpdateKitchenStationInput;
using testing::devanagari;

class StationsTest : public testing::MenuTest {
 protected:
  // Acts as the owner unless a token is given; an empty token cannot be sent through this helper.
  Result<KitchenStation> create(const std::string& name, const std::string& label, const std::string& token = "") {
    return create_kitchen_station_command(ctx_, {token.empty() ? owner_ : token, {name, label}});
  }
  Result<KitchenStation> update(const std::string& id, UpdateKitchenStationInput in) {
    return update_kitchen_station_command(ctx_, {owner_, id, std::move(in)});
  }
  // Station keys in the order returned, or the error text, so a failed call is readable in the
  // comparison.
  std::string keys(const Result<std::vector<KitchenStation>>& list) {
    if (!list) return "error: " + list.error();
    std::string out;
    for (const auto& s : *list) out += (out.empty() ? "" : " ") + s.name;
    return out;
  }
  // The lookup takes a connection and not a session, so the lock is held here for the length of
  // the call.
  std::string display_name(const std::string& key) {
    auto c = db().lock();
    return get_station_display_name(**c, key);
  }
};

TEST_F(StationsTest, KeyAndLabelAreCheckedBeforeTheSession) {
  const std::string k50(50, 'k');
  struct Case {
    const char* what;
    std::string name;
    std::string label;
    const char* expected;
  } cases[] = {
      {"blank key", " \u00a0", "Pasta", "Station name is required"},
      {"key of 51", std::string(51, 'k'), "Pasta", "Station name must be 50 characters or less"},
      {"length before characters", std::string(51, '#'), "Pasta", "Station name must be 50 characters or less"},
      {"a blank inside", "pasta station", "Pasta", "Station name must contain only lowercase letters, numbers, and underscores"},
      {"a hyphen", "pasta-1", "Pasta", "Station name must contain only lowercase letters, numbers, and underscores"},
      {"a letter beyond ASCII", "caf\u00e9", "Pasta", "Station name must contain only lowercase letters, numbers, and underscores"},
      {"blank label", "pasta", "  ", "Display name is required"},
      {"label of 101", "pasta", devanagari(101), "Display name must be 100 characters or less"},
      {"key checked before label", "", "", "Station name is required"},
      {"key of 50 and label of 100", k50, devanagari(100), "Invalid or expired session"},
      {"upper case is lowered", "  Pasta_Station ", "Pasta", "Invalid or expired session"},
      {"the kelvin sign lowers to k", "\u212Aey", "Kelvin", "Invalid or expired session"},
      {"a dotted capital I lowers to two characters", std::string(49, 'a') + "\u0130", "x",
       "Station name must be 50 characters or less"},
  };
  for (const auto& c : cases) EXPECT_EQ(create(c.name, c.label, "expired").error(), c.expected) << c.what;
  // An update checks its label before the session too, but words the error differently from a
  // create.
  EXPECT_EQ(update_kitchen_station_command(ctx_, {"expired", "ks_bar", {.display_name = " "}}).error(),
            "Display name cannot be empty");
  EXPECT_EQ(count("SELECT COUNT(*) FROM kitchen_stations"), 6);
}

TEST_F(StationsTest, CreateAddsAtTheEnd) {
  auto s = create("  Pasta_Station ", "  Pasta Station ");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->name, "pasta_station");
  EXPECT_EQ(s->display_name, "Pasta Station");
  // Station positions start at 0, so the six seeded ones end at 5.
  EXPECT_EQ(s->sort_order, 6);  // after the six seeded stations
  EXPECT_TRUE(s->is_active);
  EXPECT_EQ(s->created_at, "2025-03-14 09:15:00");
  EXPECT_EQ(s->updated_at, s->created_at);
  // Fixes the names, order and types of the JSON fields that callers receive.
  EXPECT_EQ(json::to_json(*s), R"({"id":")" + s->id +
                                   R"(","name":"pasta_station","displayName":"Pasta Station","sortOrder":6,)"
                                   R"("isActive":true,"createdAt":"2025-03-14 09:15:00","updatedAt":"2025-03-14 09:15:00"})");
  // The Kelvin sign lowers to a plain ASCII k, so it is accepted and stored as such.
  EXPECT_EQ(create("\u212Aey", "Kelvin")->name, "key");

  // A key that exists, active or not, is refused; the station must be switched on instead.
  ASSERT_TRUE(update("ks_grill", {.is_active = false}).ok());
  EXPECT_EQ(create("GRILL", "Grill 2").error(), "Station 'grill' already exists");
  EXPECT_EQ(create("pasta", "Pasta", waiter_).error(), "Permission denied: settings:edit_restaurant permission required");

  exec("DELETE FROM kitchen_stations");
  // An empty table starts at 0; otherwise a new station gets the highest position plus one, as
  // with -5 and -4 below.
  EXPECT_EQ(create("first", "First")->sort_order, 0);
  exec("UPDATE kitchen_stations SET sort_order = -5");
  EXPECT_EQ(create("second", "Second")->sort_order, -4);
  exec("UPDATE kitchen_stations SET sort_order = 2147483647 WHERE name = 'second'");
  // One more than this would not fit in a 32-bit int, so the position stays at the maximum and
  // ties with "second".
  EXPECT_EQ(create("third", "Third")->sort_order, 2147483647);  // stays readable
  EXPECT_EQ(keys(get_all_kitchen_stations_command(ctx_, {waiter_})), "first second third");
}

TEST_F(StationsTest, UpdateAndTheLists) {
  EXPECT_EQ(keys(get_kitchen_stations_command(ctx_, {waiter_})), "kitchen tandoor chinese bar dessert grill");
  set_now("2025-03-14 10:00:00");
  // An update without fields is accepted here: it changes nothing but the update time.
  auto same = update("ks_bar", {});
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_EQ(same->display_name, "Bar");
  EXPECT_EQ(same->updated_at, "2025-03-14 10:00:00");
  // Position -1 sorts ahead of the seeded stations, so the full list below begins with the bar,
  // while the active list drops it.
  auto changed = update("ks_bar", {.display_name = " Cocktail Bar ", .sort_order = -1, .is_active = false});
  EXPECT_EQ(changed->display_name, "Cocktail Bar");
  EXPECT_EQ(changed->sort_order, -1);
  EXPECT_FALSE(changed->is_active);
  EXPECT_EQ(update("nope", {}).error(), "Station not found");

  EXPECT_EQ(keys(get_kitchen_stations_command(ctx_, {waiter_})), "kitchen tandoor chinese dessert grill");
  EXPECT_EQ(keys(get_all_kitchen_stations_command(ctx_, {waiter_})), "bar kitchen tandoor chinese dessert grill");
  EXPECT_EQ(get_kitchen_stations_command(ctx_, {"expired"}).error(), "Invalid or expired session");
}

// Only an active station with exactly this key gives a label. In any other case (another letter
// case, unknown, switched off or empty) the key itself comes back.
TEST_F(StationsTest, DisplayNameLookup) {
  ASSERT_TRUE(update("ks_bar", {.is_active = false}).ok());
  struct Case {
    const char* key;
    const char* label;
  } cases[] = {{"kitchen", "Main Kitchen"}, {"Kitchen", "Kitchen"}, {"nope", "nope"}, {"bar", "bar"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(display_name(c.key), c.label) << c.key;
}

TEST_F(StationsTest, DeleteRemovesAStationThatNoAvailableItemUses) {
  // Clears out items on the bar, so that the unavailable one inserted next is the only one left
  // there.
  exec("DELETE FROM menu_items WHERE station = 'bar'");
  exec("INSERT INTO menu_items (id, category_id, name, price, station, is_available) VALUES "
       "('t1', 'cat-1', 'Naan', 40, 'tandoor', 1), ('b1', 'cat-3', 'Old cocktail', 300, 'bar', 0)");
  EXPECT_EQ(delete_kitchen_station_command(ctx_, {owner_, "ks_tandoor"}).error(),
            "Cannot delete station 'tandoor' \u2014 it is used by active menu items. Reassign or deactivate those "
            "items first.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM kitchen_stations WHERE id = 'ks_tandoor'"), 1);

  ASSERT_TRUE(delete_kitchen_station_command(ctx_, {owner_, "ks_bar"}).ok());  // only an unavailable item uses it
  EXPECT_EQ(count("SELECT COUNT(*) FROM kitchen_stations WHERE id = 'ks_bar'"), 0);
  // The item keeps the key of the deleted station, so nothing may assume that an item's station
  // exists.
  EXPECT_EQ(text("SELECT station FROM menu_items WHERE id = 'b1'"), "bar");
  EXPECT_EQ(delete_kitchen_station_command(ctx_, {owner_, "ks_bar"}).error(), "Station not found");
  EXPECT_EQ(delete_kitchen_station_command(ctx_, {waiter_, "ks_grill"}).error(),
            "Permission denied: settings:edit_restaurant permission required");
  // A deleted key can be created again.
  EXPECT_TRUE(create("bar", "Bar again").ok());
}

// Two windows (two callers, so two lanes of the runtime) create one key at the same moment.
TEST_F(StationsTest, TwoCreatesOfOneKeyAtOnceLeaveOneRow) {
  boost::asio::io_context io;
  commands::CommandRuntime runtime(io, ctx_, 4);
  for (int round = 0; round < 5; ++round) {
    // A new key each round, so a row from an earlier round cannot decide the outcome.
    std::string key = "pasta" + std::to_string(round);
    std::string body = R"({"token":")" + owner_ + R"(","input":{"name":")" + key + R"(","displayName":"Pasta"}})";
    std::promise<commands::testing::Reply> first, second;
    // The reply channel holds a reference to the promise, so both replies must be waited for
    // before the round ends and the promises are destroyed.
    auto deliver = [&](std::uint64_t caller, std::promise<commands::testing::Reply>& reply) {
      runtime.deliver(commands::Invocation{"create_kitchen_station", commands::testing::body_from_text(body),
                                           commands::ReplyChannel([&reply](bool ok, std::string json) {
                                             reply.set_value({ok, std::move(json)});
                                           })},
                      caller);
    };
    deliver(1, first);
    deliver(2, second);
    auto a = first.get_future().get();
    auto b = second.get_future().get();
    // Exactly one create may succeed, but either can win, so the loser's reply is picked by its
    // flag.
    EXPECT_NE(a.ok, b.ok) << round;
    // The error arrives as JSON text, hence the quotes around it.
    EXPECT_EQ(a.ok ? b.json : a.json, "\"Station '" + key + "' already exists\"");
    EXPECT_EQ(count("SELECT COUNT(*) FROM kitchen_stations WHERE name = '" + key + "'"), 1);
  }
  // Joined while the io context and the fixture's database still exist.
  runtime.join();
}

TEST_F(StationsTest, StationLocationMappingsReadWithTheirLocation) {
  exec("UPDATE storage_locations SET name = 'Main Kitchen Store' WHERE id = 'loc_main_kitchen'");
  exec("PRAGMA foreign_keys = OFF; DELETE FROM storage_locations WHERE id = 'loc_bar'; PRAGMA foreign_keys = ON;");
  exec("UPDATE station_location_mapping SET is_active = 2 WHERE station = 'kitchen'");
  // Taken after the statements above and held while the rows are read.
  auto c = db().lock();
  auto rows = read_station_location_mappings(**c);
  ASSERT_TRUE(rows.ok()) << rows.error().text();
  // The mapping without a location is still returned; its location name is just empty.
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].station, "bar");
  EXPECT_FALSE((*rows)[0].location_name.has_value());  // its location is gone
  EXPECT_TRUE((*rows)[0].is_active);
  EXPECT_EQ((*rows)[1].location_name, "Main Kitchen Store");
  EXPECT_FALSE((*rows)[1].is_active);  // 2 is not 1
}

}  // namespace
}  // namespace tavolyn::stations
