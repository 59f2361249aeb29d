// The printer configuration, station printers, printer listing and tests,
// and the relay commands, called as the command table calls them.

#include <gtest/gtest.h>

#include "command_runtime_fixture.hpp"
#include "commands/printing/commands.hpp"
#include "commands/printing/print_store.hpp"
#include "commands/printing/printer_config.hpp"
#include "json/json.hpp"
#include "json/write.hpp"
#include "print_fixture.hpp"
#include "printing/print_testing.hpp"

namespace tavolyn::print_commands {
namespace {

using namespace std::chrono_literals;
using printing::testing::closed_port;

constexpr const char* kDenied = "Permission denied: settings:edit_printer permission required";

// Opens two sessions for each test: the manager's, which may change printers, and the waiter's,
// which may only read them.
class PrinterCommandsTest : public testing::PrintTest {
 protected:
  void SetUp() override {
    testing::PrintTest::SetUp();
    manager_ = session_for(testing::kManagerId);
    waiter_ = session_for(testing::kWaiterId);
  }
  // Reads through the command instead of the table, so comparisons also cover the field order and
  // names of the JSON. A failure is recorded and gives an empty string.
  std::string config_json() {
    auto config = get_printer_config_command(ctx_, {manager_});
    EXPECT_TRUE(config.ok()) << (config.ok() ? "" : config.error());
    return config.ok() ? json::to_json(*config) : "";
  }
  std::string text(const std::string& sql) {
    return with_conn([&](db::Connection& c) {
      auto v = c.query_one<std::optional<std::string>>(sql);
      EXPECT_TRUE(v.ok()) << sql;
      return v.ok() && *v ? **v : std::string("<null>");
    });
  }
  std::string manager_;
  std::string waiter_;
};

TEST_F(PrinterCommandsTest, AFreshTerminalHasNoPrinters) {
  EXPECT_EQ(config_json(),
            R"({"billPrinter":null,"kotPrinter":null,"billPaperWidth":"width80mm","kotPaperWidth":"width80mm",)"
            R"("counterPrinter":null,"counterPaperWidth":"width80mm","stationPrinters":[],"printRelayEnabled":false,)"
            R"("printRelayPort":9100})");
  // Values the schema allows but the commands do not write: only 1 counts as enabled here, so 2
  // reads as false. A NULL port falls back to 9100 and a NULL kot width to width80mm, while a NULL
  // counter width stays null.
  exec("UPDATE settings SET print_relay_enabled = 2, print_relay_port = NULL, kot_paper_width = NULL, "
       "counter_paper_width = NULL");
  EXPECT_EQ(config_json(),
            R"({"billPrinter":null,"kotPrinter":null,"billPaperWidth":"width80mm","kotPaperWidth":"width80mm",)"
            R"("counterPrinter":null,"counterPaperWidth":null,"stationPrinters":[],"printRelayEnabled":false,)"
            R"("printRelayPort":9100})");
  // The defaults cover NULL columns, not a missing row: without the settings row the command
  // fails.
  exec("DELETE FROM settings");
  auto missing = get_printer_config_command(ctx_, {manager_});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Database error: Query returned no rows");
}

TEST_F(PrinterCommandsTest, RolePrintersAreSavedByType) {
  struct Case {
    const char* type;
    const char* address;
    std::optional<std::string> width;
    const char* error;
    const char* printer_column;
    const char* width_column;
    const char* stored_width;
  };
  // The rows run in order against one settings row, so later ones see what earlier ones stored.
  // The type is case-sensitive and an unknown one is saved as kot: "BILL" empties printer_kot and
  // sets its width to width58mm, which the last row then finds unchanged. Addresses are kept as
  // given, spaces included, and an empty one is stored as an empty string.
  const Case cases[] = {
      {"bill", "POS-80", "width58mm", nullptr, "printer_bill", "bill_paper_width", "width58mm"},
      {"counter", "10.0.0.4:9100", std::nullopt, nullptr, "printer_counter", "counter_paper_width", "width80mm"},
      {"kot", " Kitchen ", "width80mm", nullptr, "printer_kot", "kot_paper_width", "width80mm"},
      {"BILL", "", "width58mm", nullptr, "printer_kot", "kot_paper_width", "width58mm"},
      {"bill", "POS-X", "Width58mm", "Invalid paper width. Must be 'width58mm' or 'width80mm'", "printer_bill",
       "bill_paper_width", "width58mm"},
      {"kot", "POS-X", "", "Invalid paper width. Must be 'width58mm' or 'width80mm'", "printer_kot",
       "kot_paper_width", "width58mm"},
  };
  for (const auto& c : cases) {
    auto saved = save_printer_config_command(ctx_, {manager_, c.type, c.address, c.width});
    if (c.error) {
      ASSERT_FALSE(saved.ok()) << c.type;
      EXPECT_EQ(saved.error(), c.error);
      EXPECT_NE(text(std::string("SELECT ") + c.printer_column + " FROM settings"), "POS-X");  // nothing written
    } else {
      ASSERT_TRUE(saved.ok()) << c.type << ": " << saved.error();
      EXPECT_EQ(text(std::string("SELECT ") + c.printer_column + " FROM settings"), c.address) << c.type;
    }
    // Checked after refusals too: the refused "Width58mm" leaves the width58mm that the first row
    // stored for the bill printer.
    EXPECT_EQ(text(std::string("SELECT ") + c.width_column + " FROM settings"), c.stored_width) << c.type;
  }
}

TEST_F(PrinterCommandsTest, EveryChangeNeedsThePrinterPermission) {
  // The permission is not the manager's alone: a cashier's save goes through, and its POS-80 is
  // the value the refusals below must leave in place.
  const std::string cashier = session_for(testing::kCashierId);
  EXPECT_TRUE(save_printer_config_command(ctx_, {cashier, "bill", "POS-80", std::nullopt}).ok());

  // All six commands run before any result is checked, so the table checks afterwards cover the
  // whole set. A refused save that still wrote would show as POS-W, a station row or an enabled
  // relay.
  auto refusals = std::vector<Status>{
      save_printer_config_command(ctx_, {waiter_, "bill", "POS-W", std::nullopt}),
      save_station_printer_command(ctx_, {waiter_, "bar", "POS-W", "width80mm", std::nullopt, std::nullopt}),
      delete_station_printer_command(ctx_, {waiter_, "bar"}),
      save_print_relay_config_command(ctx_, {waiter_, true, 9100}),
      start_print_relay_command(ctx_, {waiter_}),
      stop_print_relay_command(ctx_, {waiter_}),
  };
  for (const auto& r : refusals) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), kDenied);
  }
  EXPECT_EQ(text("SELECT printer_bill FROM settings"), "POS-80");
  EXPECT_EQ(count("SELECT COUNT(*) FROM station_printers"), 0);
  EXPECT_EQ(count("SELECT print_relay_enabled FROM settings"), 0);

  // Reading needs only a session.
  EXPECT_TRUE(get_printer_config_command(ctx_, {waiter_}).ok());
  EXPECT_TRUE(get_distinct_stations_command(ctx_, {waiter_}).ok());
  // Port 80 is out of range as well, yet the session error comes back, so the session is checked
  // before the port.
  auto expired = save_print_relay_config_command(ctx_, {"no-such-session", true, 80});
  ASSERT_FALSE(expired.ok());
  EXPECT_EQ(expired.error(), "Invalid or expired session");
}

TEST_F(PrinterCommandsTest, StationPrintersAreTrimmedValidatedAndUpserted) {
  struct Case {
    const char* name;
    std::string station;
    std::string address;
    std::string width;
    std::optional<std::string> counter_address;
    std::optional<std::string> counter_width;
    const char* error;
  };
  // Trimming covers Unicode spaces: a no-break space followed by a plain one counts as a blank
  // address. Widths must match exactly, and an empty counter width is refused although a missing
  // one is accepted.
  const Case cases[] = {
      {"empty station", " \t ", "P", "width80mm", std::nullopt, std::nullopt, "Station name cannot be empty"},
      {"blank address", "bar", "\u00A0 ", "width80mm", std::nullopt, std::nullopt, "Printer address cannot be empty"},
      {"paper width is not trimmed", "bar", "P", " width80mm", std::nullopt, std::nullopt,
       "Invalid paper width. Must be 'width58mm' or 'width80mm'"},
      {"empty counter width", "bar", "P", "width80mm", std::nullopt, "",
       "Invalid counter paper width. Must be 'width58mm' or 'width80mm'"},
  };
  for (const auto& c : cases) {
    auto saved = save_station_printer_command(
        ctx_, {manager_, c.station, c.address, c.width, c.counter_address, c.counter_width});
    ASSERT_FALSE(saved.ok()) << c.name;
    EXPECT_EQ(saved.error(), c.error) << c.name;
  }
  // Each refusal comes before the write, so none of the cases leaves a row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM station_printers"), 0);

  // The ideographic space and the newline around the station are trimmed away. A counter address
  // of spaces alone is not an error, unlike a blank main address: it is stored as NULL.
  ASSERT_TRUE(save_station_printer_command(
                  ctx_, {manager_, "\u3000 tandoor \n", " 10.0.0.5:9100 ", "width58mm", "   ", std::nullopt})
                  .ok());
  // Joins the row into one string for a single comparison. COALESCE is needed because || with a
  // NULL operand gives NULL, which would hide every other column.
  EXPECT_EQ(text("SELECT station || '|' || address || '|' || paper_width || '|' || is_active || '|' || "
                 "COALESCE(counter_address, '<null>') || '|' || COALESCE(counter_paper_width, '<null>') || '|' || "
                 "created_at FROM station_printers"),
            "tandoor|10.0.0.5:9100|width58mm|1|<null>|<null>|2025-03-14 09:15:00");

  // A second save of the key updates the row, keeps its creation and activates it again.
  exec("UPDATE station_printers SET is_active = 0");
  // Moves the test clock so the two timestamps can be told apart: created_at stays at 09:15 while
  // updated_at becomes 11:15.
  advance(std::chrono::hours(2));
  ASSERT_TRUE(save_station_printer_command(ctx_, {manager_, "tandoor", "POS-T", "width80mm", " 10.0.0.9:9100 ",
                                                  "width58mm"})
                  .ok());
  EXPECT_EQ(text("SELECT address || '|' || is_active || '|' || counter_address || '|' || counter_paper_width || '|' "
                 "|| created_at || '|' || updated_at FROM station_printers"),
            "POS-T|1|10.0.0.9:9100|width58mm|2025-03-14 09:15:00|2025-03-14 11:15:00");

  // Another letter case is another row; the configuration lists them by station.
  ASSERT_TRUE(save_station_printer_command(ctx_, {manager_, "Tandoor", "POS-U", "width80mm", std::nullopt,
                                                  std::nullopt})
                  .ok());
  // "Tandoor" comes before "tandoor" because the order is by byte value, where capital letters
  // precede small ones.
  EXPECT_NE(config_json().find(
                R"("stationPrinters":[{"station":"Tandoor","address":"POS-U","paperWidth":"width80mm","isActive":true,)"
                R"("counterAddress":null,"counterPaperWidth":null},{"station":"tandoor","address":"POS-T",)"
                R"("paperWidth":"width80mm","isActive":true,"counterAddress":"10.0.0.9:9100",)"
                R"("counterPaperWidth":"width58mm"}])"),
            std::string::npos)
      << config_json();

  // Deleting takes the key exactly as given.
  EXPECT_TRUE(delete_station_printer_command(ctx_, {manager_, " tandoor"}).ok());
  EXPECT_TRUE(delete_station_printer_command(ctx_, {manager_, "grill"}).ok());
  // Both deletes above succeeded without matching a row: " tandoor" is not trimmed as it is when
  // saving, and "grill" was never stored.
  EXPECT_EQ(count("SELECT COUNT(*) FROM station_printers"), 2);
  EXPECT_TRUE(delete_station_printer_command(ctx_, {manager_, "tandoor"}).ok());
  EXPECT_EQ(text("SELECT group_concat(station) FROM station_printers"), "Tandoor");
}

// Covers the lookups that other print code uses to choose a target, called on a connection
// directly and without a session.
TEST_F(PrinterCommandsTest, StationLookupsAndTheReportPrinter) {
  // Written with SQL because the save command would refuse the width 'wide' and has no argument
  // for an inactive row.
  exec("INSERT INTO station_printers (station, address, paper_width, is_active) VALUES "
       "('Bar', 'B58', 'width58mm', 1), ('grill', 'G', 'wide', 1), ('dessert', 'D', 'width58mm', 0)");
  // The lookup ignores letter case, so "BAR" finds 'Bar', although saving treats the two as
  // different keys. An unknown width counts as 80 mm, and an inactive row is as good as absent.
  with_conn([](db::Connection& c) {
    auto bar = find_station_printer(c, "BAR");
    ASSERT_TRUE(bar.has_value());
    EXPECT_EQ(bar->address, "B58");
    EXPECT_FALSE(bar->is_80mm);
    auto grill = find_station_printer(c, "grill");
    ASSERT_TRUE(grill.has_value());
    EXPECT_TRUE(grill->is_80mm);
    EXPECT_FALSE(find_station_printer(c, "dessert").has_value());
    EXPECT_FALSE(find_station_printer(c, "kitchen").has_value());
  });
  struct Case {
    const char* setup;
    const char* error;
    const char* address;
    printing::PaperWidth width;
  };
  // Only a NULL printer counts as not configured; an empty address is passed on as it is. A NULL
  // width becomes width80mm. The width in the first row is a filler, since a refused case never
  // compares it.
  const Case cases[] = {
      {"printer_bill = NULL", "Printer not configured: Bill printer not configured", "", {}},
      {"printer_bill = 'POS-80', bill_paper_width = NULL", nullptr, "POS-80", printing::PaperWidth::width80mm},
      {"printer_bill = 'POS-58', bill_paper_width = 'width58mm'", nullptr, "POS-58", printing::PaperWidth::width58mm},
      {"printer_bill = '', bill_paper_width = 'width80mm'", nullptr, "", printing::PaperWidth::width80mm},
  };
  // Each setup updates the same row and leaves the columns it does not name as the case before
  // left them.
  for (const auto& c : cases) {
    exec(std::string("UPDATE settings SET ") + c.setup);
    with_conn([&](db::Connection& conn) {
      auto target = resolve_report_printer(conn);
      if (c.error) {
        ASSERT_FALSE(target.ok());
        EXPECT_EQ(target.error().display(), c.error);
        // Leaves only the lambda; the loop goes on with the next case.
        return;
      }
      ASSERT_TRUE(target.ok()) << c.setup;
      EXPECT_EQ(target->name, "Report Printer");
      EXPECT_EQ(target->address, c.address);
      EXPECT_EQ(target->paper_width, c.width) << c.setup;
    });
  }
  // A missing settings row is a database error, kept apart from the "not configured" answer for a
  // NULL printer.
  exec("DELETE FROM settings");
  with_conn([](db::Connection& conn) {
    auto target = resolve_report_printer(conn);
    ASSERT_FALSE(target.ok());
    EXPECT_EQ(target.error().display(), "Database error: Query returned no rows");
  });
}

TEST_F(PrinterCommandsTest, DistinctStationsComeFromTheMenu) {
  // Clears the stations of the whole menu first, so the lists below depend only on the updates in
  // this test.
  exec("UPDATE menu_items SET station = NULL");
  auto none = get_distinct_stations_command(ctx_, {manager_});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  exec("UPDATE menu_items SET station = 'tandoor' WHERE id = 'item-1'; UPDATE menu_items SET station = 'Bar' WHERE "
       "id = 'item-2'; UPDATE menu_items SET station = 'bar' WHERE id = 'item-3'; UPDATE menu_items SET station = '' "
       "WHERE id = 'item-4'; UPDATE menu_items SET station = 'tandoor' WHERE id = 'item-5'");
  auto stations = get_distinct_stations_command(ctx_, {manager_});
  ASSERT_TRUE(stations.ok());
  // Five items give three stations: the second 'tandoor' is folded into the first and the empty
  // one is left out. 'Bar' and 'bar' stay separate, sorted by byte value.
  EXPECT_EQ(*stations, (std::vector<std::string>{"Bar", "bar", "tandoor"}));
}

TEST_F(PrinterCommandsTest, RelayConfigurationIsStoredNotApplied) {
  ASSERT_TRUE(save_print_relay_config_command(ctx_, {manager_, true, 9100}).ok());
  EXPECT_NE(config_json().find(R"("printRelayEnabled":true,"printRelayPort":9100)"), std::string::npos);
  auto low = save_print_relay_config_command(ctx_, {manager_, false, 1023});
  ASSERT_FALSE(low.ok());
  EXPECT_EQ(low.error(), "Port must be between 1024 and 65535");
  // The refused save left the earlier port in place.
  EXPECT_EQ(count("SELECT print_relay_port FROM settings"), 9100);
  // Both ends of the range are valid. The argument is a 16-bit number, so a direct call cannot
  // exceed 65535; larger values are refused when the dispatcher reads the arguments.
  for (std::uint16_t port : {1024, 65535}) {
    ASSERT_TRUE(save_print_relay_config_command(ctx_, {manager_, false, port}).ok());
    EXPECT_EQ(count("SELECT print_relay_port FROM settings"), port);
    // The port and the flag are saved together: the first save of this loop turns off the relay
    // flag set at the start of the test.
    EXPECT_EQ(count("SELECT print_relay_enabled FROM settings"), 0);
  }
}

TEST_F(PrinterCommandsTest, ListingAndTestingReachTheDriverWithTheLockFree) {
  // Makes the twin answer by itself from listed, online and fail_with, without the real driver.
  printers_->answer_only = true;
  printers_->listed = {printing::PrinterInfo{"Kitchen", printing::ConnectionType::usb, true}};
  auto listed = get_available_printers_command(ctx_, {manager_});
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(json::to_json(*listed), R"([{"name":"Kitchen","connectionType":"usb","isOnline":true}])");

  printers_->online = false;
  // An offline printer is a successful answer of false; errors are kept for calls that could not
  // be carried out.
  auto offline = test_printer_command(
      ctx_, {manager_, printing::make_printer_target("KOT Printer", "10.1.1.1:9100", true)});
  ASSERT_TRUE(offline.ok());
  EXPECT_FALSE(*offline);
  // Driver calls can be slow, so the commands must let go of the database lock before making them;
  // otherwise other commands would wait for the printer.
  EXPECT_TRUE(printers_->lock_was_always_free());

  // The driver's message reaches the caller behind the "Printer error: " prefix that its error
  // kind adds.
  printers_->fail_with = AppError::of(AppError::Kind::Printer, "Failed to list printers: no scheduler");
  auto failed = get_available_printers_command(ctx_, {manager_});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Printer error: Failed to list printers: no scheduler");

  // The real driver: an unreachable network printer is offline, not an error;
  // an address that is no IP and port is an error.
  printers_->answer_only = false;
  // Nothing listens on a port from closed_port(), so the connection fails without any printer or
  // outside network.
  auto unreachable = test_printer_command(
      ctx_, {manager_, printing::make_printer_target("KOT Printer", "127.0.0.1:" + std::to_string(closed_port()), true)});
  ASSERT_TRUE(unreachable.ok());
  EXPECT_FALSE(*unreachable);
  // "kitchen:1" has a port but a host name in place of an IP address, which the driver refuses as
  // syntax instead of looking it up.
  auto invalid = test_printer_command(ctx_, {manager_, printing::make_printer_target("KOT Printer", "kitchen:1", true)});
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error(), "Printer error: Invalid address: invalid socket address syntax");
  // The address "P" is no network address either, but the session error is the one reported.
  auto expired = test_printer_command(ctx_, {"no-such-session", printing::make_printer_target("K", "P", true)});
  ASSERT_FALSE(expired.ok());
  EXPECT_EQ(expired.error(), "Invalid or expired session");
}

// ---- the relay ----

class RelayCommandsTest : public PrinterCommandsTest {
 protected:
  // The base SetUp has to run first, as it prepares the context and database used here. A
  // currently unused port is stored so that the relay can bind it without meeting a service on the
  // default port.
  void SetUp() override {
    PrinterCommandsTest::SetUp();
    ctx_.services.relay = &slot_;
    port_ = closed_port();
    exec("UPDATE settings SET printer_bill = 'POS-80', print_relay_port = " + std::to_string(port_));
  }
  // The print callback reports every job as sent without touching a printer, so a relay started
  // here needs no hardware.
  printing::RelaySlot slot_{[] {
    printing::RelayOptions o;
    o.print = [](std::string_view, std::span<const std::uint8_t>) -> printing::PrintStatus { return printing::Sent{}; };
    return o;
  }()};
  std::uint16_t port_ = 0;
};

TEST_F(RelayCommandsTest, StartRefusalsLeaveTheSlotAsItWas) {
  struct Case {
    const char* setup;
    const char* error;
  };
  // The order matters, since the cases share one settings row. The fourth puts POS-80 back,
  // because the network address from the third would be refused before the port is looked at. The
  // DELETE comes last, as later updates would find no row. An address with IP and port counts as a
  // network printer, and 70000 fits the column but not a port number.
  const Case cases[] = {
      {"UPDATE settings SET printer_bill = NULL", "No bill printer configured. Configure a USB bill printer first."},
      {"UPDATE settings SET printer_bill = ''", "No bill printer configured. Configure a USB bill printer first."},
      {"UPDATE settings SET printer_bill = '192.168.1.100:9100'",
       "Bill printer must be USB for relay mode. Network printers cannot be relayed."},
      {"UPDATE settings SET printer_bill = 'POS-80', print_relay_port = 70000", "Invalid print relay port: 70000"},
      {"DELETE FROM settings", "Database error: Query returned no rows"},
  };
  for (const auto& c : cases) {
    exec(c.setup);
    auto started = start_print_relay_command(ctx_, {manager_});
    ASSERT_FALSE(started.ok()) << c.setup;
    EXPECT_EQ(started.error(), c.error) << c.setup;
    // A refused start must not leave a relay behind, whichever check stopped it.
    EXPECT_FALSE(slot_.status().running);
  }
}

TEST_F(RelayCommandsTest, StartStopAndStatus) {
  // With the flag at 0, the start below shows that the command does not depend on it, and the
  // later count shows that it does not set it either.
  exec("UPDATE settings SET print_relay_enabled = 0");
  // Status takes no token. A stopped relay reports port 9100 although the settings hold port_, so
  // this value is a default and not the configured port.
  auto empty = get_print_relay_status_command(ctx_, {});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(json::to_json(*empty),
            R"({"running":false,"port":9100,"activeConnections":0,"totalJobs":0,"lastError":null})");

  ASSERT_TRUE(start_print_relay_command(ctx_, {manager_}).ok());
  EXPECT_EQ(json::to_json(*get_print_relay_status_command(ctx_, {})),
            R"({"running":true,"port":)" + std::to_string(port_) +
                R"(,"activeConnections":0,"totalJobs":0,"lastError":null})");
  EXPECT_EQ(count("SELECT print_relay_enabled FROM settings"), 0);  // starting stores nothing

  // A second start replaces the running relay on the same port.
  ASSERT_TRUE(start_print_relay_command(ctx_, {manager_}).ok());
  EXPECT_TRUE(get_print_relay_status_command(ctx_, {})->running);

  // An expired session changes nothing, for stop as for start.
  auto anonymous = stop_print_relay_command(ctx_, {"no-such-session"});
  ASSERT_FALSE(anonymous.ok());
  EXPECT_EQ(anonymous.error(), "Invalid or expired session");
  EXPECT_FALSE(start_print_relay_command(ctx_, {"no-such-session"}).ok());
  // Still running after both refusals, so a stop with a bad session does not reach the slot.
  EXPECT_TRUE(get_print_relay_status_command(ctx_, {})->running);

  ASSERT_TRUE(stop_print_relay_command(ctx_, {manager_}).ok());
  // After the stop, the status is back to the same defaults as before the first start, with no
  // trace of port_.
  EXPECT_EQ(json::to_json(*get_print_relay_status_command(ctx_, {})),
            R"({"running":false,"port":9100,"activeConnections":0,"totalJobs":0,"lastError":null})");
  EXPECT_TRUE(stop_print_relay_command(ctx_, {manager_}).ok());  // nothing to stop
}

TEST_F(RelayCommandsTest, WithoutAPortTheRelayUses9100) {
  exec("UPDATE settings SET print_relay_port = NULL");
  // The port is fixed in this test and may be taken on the machine that runs it, so both outcomes
  // are accepted as long as they name 9100.
  auto started = start_print_relay_command(ctx_, {manager_});
  if (started.ok()) {
    EXPECT_EQ(slot_.status().port, 9100);
  } else {  // another program holds 9100 on this machine
    // rfind with position 0 returns 0 only when the text starts with the prefix. The rest of the
    // message is the system's reason, which differs between platforms.
    EXPECT_EQ(started.error().rfind("Failed to bind to 0.0.0.0:9100: ", 0), 0u) << started.error();
  }
}

TEST_F(RelayCommandsTest, AHostWithoutARelaySlot) {
  // Without a slot only starting is an error: stopping has nothing to do and succeeds, and status
  // reports a relay that is not running.
  ctx_.services.relay = nullptr;
  auto started = start_print_relay_command(ctx_, {manager_});
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "Print relay is not available on this terminal");
  EXPECT_TRUE(stop_print_relay_command(ctx_, {manager_}).ok());
  EXPECT_FALSE(get_print_relay_status_command(ctx_, {})->running);
}

// ---- through the dispatcher ----

struct FreshDatabase {
  std::unique_ptr<tavolyn::testing::TestDatabase> test_db = tavolyn::testing::open_fresh_database();
};

// FreshDatabase is a base, and the first one, because bases are built in the order listed and
// before members. As a member, test_db would not exist yet when RuntimeFixture's constructor is
// given test_db->db.
class PrinterCommandRoads : private FreshDatabase, public commands::testing::RuntimeFixture {
 protected:
  PrinterCommandRoads() : RuntimeFixture(commands::CommandContext{test_db->db, {}, {}}) {}
  // Builds the reply expected for an argument that cannot be read. write_string adds the quotes
  // and escapes, since the reply is compared as raw JSON.
  static std::string refused(std::string_view command, std::string_view key, std::string_view reason) {
    std::string out;
    json::write_string(out, "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                                "`: " + std::string(reason));
    return out;
  }
};

TEST_F(PrinterCommandRoads, ThePrinterTargetArgumentAndItsEnumerations) {
  // Both parameters are pasted in as raw JSON, so a string value has to bring its own quotes; this
  // lets the cases also pass maps, numbers and null.
  auto printer = [](const std::string& connection, const std::string& width) {
    return R"({"token":"t","config":{"name":"p","connectionType":)" + connection + R"(,"address":"a","paperWidth":)" +
           width + R"(,"isActive":true}})";
  };
  const std::string session_refusal = R"("Invalid or expired session")";
  struct Case {
    std::string connection;
    std::string width;
    const char* reason;  // nullptr: read, and the session is checked
  };
  // The connection type may be a bare string or a map with one variant name as key and null as
  // value, so "usb" and {"usb":null} mean the same. An empty map, two keys or a value other than
  // null are refused, and variant names are case-sensitive.
  const Case cases[] = {
      {R"("usb")", R"("width80mm")", nullptr},
      {R"({"usb":null})", R"("width58mm")", nullptr},
      {R"("usb")", R"("WIDTH58MM")", "unknown variant `WIDTH58MM`, expected `width58mm` or `width80mm`"},
      {R"("USB")", R"("width58mm")", "unknown variant `USB`, expected `usb` or `network`"},
      {R"({})", R"("width58mm")", "invalid value: map, expected map with a single key"},
      {R"({"usb":null,"network":null})", R"("width58mm")", "invalid value: map, expected map with a single key"},
      {R"({"usb":1})", R"("width58mm")", "invalid type: integer `1`, expected unit"},
      {R"(5)", R"("width58mm")", "invalid type: integer `5`, expected string or map"},
      {R"(null)", R"("width58mm")", "invalid type: null, expected string or map"},
  };
  for (const auto& c : cases) {
    std::string body = printer(c.connection, c.width);
    auto reply = call("test_printer", std::string_view(body));
    EXPECT_FALSE(reply.ok);
    // No session exists for token "t", so the session refusal is the sign that the arguments were
    // read in full.
    EXPECT_EQ(reply.json, c.reason ? refused("test_printer", "config", c.reason) : session_refusal) << body;
  }
  // The config may also be an array with the fields in order. The null before the final true fills
  // the place of a field that the object form above leaves out.
  EXPECT_EQ(call("test_printer", R"({"token":"t","config":["p","network","10.0.0.1:9100","width58mm",null,true]})").json,
            session_refusal);
  // Unlike that field, isActive has no default, so leaving it out is refused before the session is
  // checked.
  EXPECT_EQ(call("test_printer", R"({"token":"t","config":{"name":"p","connectionType":"usb","address":"a",)"
                                 R"("paperWidth":"width58mm"}})")
                .json,
            refused("test_printer", "config", "missing field `isActive`"));
}

TEST_F(PrinterCommandRoads, RelayArgumentsAndStatusWithoutASession) {
  // 70000 and -1 do not fit an unsigned 16-bit number and are refused while the arguments are
  // read, before the command's own range check from 1024 to 65535 can run.
  EXPECT_EQ(call("save_print_relay_config", R"({"token":"t","enabled":true,"port":70000})").json,
            refused("save_print_relay_config", "port", "invalid value: integer `70000`, expected u16"));
  EXPECT_EQ(call("save_print_relay_config", R"({"token":"t","enabled":true,"port":-1})").json,
            refused("save_print_relay_config", "port", "invalid value: integer `-1`, expected u16"));
  // A missing token is reported as an argument error, not as an invalid session.
  EXPECT_EQ(call("stop_print_relay", "{}").json,
            refused("stop_print_relay", "token", "command stop_print_relay missing required key token"));
  // The context holds no relay slot and the call no token, yet the status answers with the
  // defaults of a stopped relay.
  auto status = call("get_print_relay_status", "{}");
  EXPECT_TRUE(status.ok);
  EXPECT_EQ(status.json, R"({"running":false,"port":9100,"activeConnections":0,"totalJobs":0,"lastError":null})");
}

}  // namespace
}  // namespace tavolyn::print_commands
