// print_kot and preview_kot on a real database, the background KOT prints,
// and the queries they read with.

#include <gtest/gtest.h>

#include "commands/printing/commands.hpp"
#include "commands/printing/kot_jobs.hpp"
#include "commands/printing/kot_print.hpp"
#include "commands/printing/print_results.hpp"
#include "commands/printing/print_store.hpp"
#include "json/json.hpp"
#include "sync/messages/kitchen_events.hpp"
#include "print_fixture.hpp"
#include "printing/print_testing.hpp"

namespace tavolyn::print_commands {
namespace {

using printing::testing::closed_port;
using printing::testing::LogCapture;
using printing::testing::LoopbackPrinter;
using printing::testing::render;
using printing::testing::ZoneFor;

// A run of n spaces for expected ticket text, where the gap between two columns depends on the
// paper. On 58 mm paper a line has 30 columns: "Table: T1" takes 9 and "Time: 14:07" takes 11,
// which leaves sp(10) between them.
std::string sp(std::size_t n) { return std::string(n, ' '); }

// Starts with one unprinted ticket, kot-1 of order ord-1, for the kitchen station with two lines.
// Prints go through ctx_ to printers_, which records each call with its target and bytes, and
// sender_ collects the announcements. A test sets the printer settings by SQL, prints or builds a
// job, then checks the bytes, the KOT's row and what was announced.
class KotPrintTest : public testing::PrintTest {
 protected:
  // The session and the example ticket both need the database made by the base fixture, so that
  // runs first.
  void SetUp() override {
    testing::PrintTest::SetUp();
    manager_ = session_for(testing::kManagerId);
    add_example_kot();
  }
  // The width is a piece of SQL with its own quotes, so that a test can pass NULL as well as a
  // name. The address is quoted here and must come without quotes.
  void kot_printer(const std::string& address, const char* width = "'width58mm'") {
    exec("UPDATE settings SET printer_kot = '" + address + "', kot_paper_width = " + width + " WHERE id = 1");
  }
  // Two kinds of failure come back differently. A refused command, such as an unknown KOT or an
  // expired session, is an error of the outer Result. A printer that fails is an ok Result whose
  // PrintResult has success false.
  Result<printing::PrintResult> print(const std::string& kot_id) {
    return print_kot_command(ctx_, {manager_, kot_id});
  }
  // A KOT that was never printed and a query that failed both give an empty value, so an empty
  // answer alone does not prove that the KOT exists.
  std::optional<std::string> printed_at(const std::string& kot_id = "kot-1") {
    return with_conn([&](db::Connection& c) {
      auto v = c.query_one<std::optional<std::string>>("SELECT printed_at FROM kots WHERE id = ?1", kot_id);
      return v.ok() ? *v : std::nullopt;
    });
  }

  // The terminal prints in Asia/Kolkata; the fixture's clock reads 2025-03-14 09:15:00 there.
  ZoneFor zone_{"Asia/Kolkata"};
  // Token of the manager's session, which the print and preview commands take as their first
  // argument.
  std::string manager_;
};

// Sends a ticket over a real local connection and follows it from the bytes to the row and the
// announcements. The first successful print sets printed and printed_at and is announced once to
// the windows and once to the other terminals.
TEST_F(KotPrintTest, PrintsOnTheKotPrinterAndMarksAndAnnouncesTheFirstPrintOnly) {
  LoopbackPrinter printer;
  kot_printer(printer.address());
  auto first = print("kot-1");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(json::to_json(*first), R"({"success":true,"error":null,"queuedForRetry":false})");
  auto jobs = printer.jobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  const std::string& ticket = jobs[0];
  EXPECT_NE(ticket.find("Table: T1" + sp(10) + "Time: 14:07\n"), std::string::npos) << ticket;
  EXPECT_NE(ticket.find(" 2   Paneer Tikka (Half)\n"), std::string::npos);
  // The length is given because the sequence ends in a zero byte, at which a plain C string would
  // stop. ESC E 0 turns bold off, so the note is printed in normal weight below its bold item.
  EXPECT_NE(ticket.find(std::string("\x1B\x45\x00", 3) + "     >> less spicy\n"), std::string::npos);
  // Counts units and not lines: two Paneer Tikka and one Naan make 3.
  EXPECT_NE(ticket.find("Items: 3\n"), std::string::npos);
  EXPECT_NE(ticket.find("** MAIN KITCHEN **"), std::string::npos);

  // The time is stored in the terminal's zone with its offset, not in UTC. 09:15 at +05:30 is
  // 03:45 UTC.
  EXPECT_EQ(printed_at(), "2025-03-14T09:15:00+05:30");
  EXPECT_EQ(count("SELECT printed FROM kots WHERE id = 'kot-1'"), 1);
  ASSERT_EQ(sender_.events.size(), 1u);
  EXPECT_EQ(sender_.events[0].first, "kot:printed");
  EXPECT_EQ(json::to_json(sender_.events[0].second),
            R"({"kotId":"kot-1","orderId":"ord-1","printedAt":"2025-03-14T09:15:00+05:30"})");
  // The other terminals hear of it too.
  ASSERT_EQ(sender_.payloads.size(), 1u);
  auto* sent = std::get_if<sync::KotPrintedEvent>(&sender_.payloads[0]);
  // Stops the test if the payload holds another message type, since the next line dereferences the
  // pointer.
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(json::to_json(*sent), json::to_json(sender_.events[0].second));

  // A reprint prints again but keeps the first time and announces nothing.
  advance(std::chrono::minutes(5));
  auto again = print("kot-1");
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->success);
  EXPECT_EQ(printer.jobs(2).size(), 2u);
  // The clock has moved five minutes, so a reprint that stamped the row again would read 09:20
  // here.
  EXPECT_EQ(printed_at(), "2025-03-14T09:15:00+05:30");
  EXPECT_EQ(sender_.events.size(), 1u);
  EXPECT_EQ(sender_.payloads.size(), 1u);

  // The printer was reached with the database lock free.
  auto calls = printers_->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[0].lock_was_free);
  EXPECT_EQ(calls[0].attempts, 3u);
}

TEST_F(KotPrintTest, TheStationPrinterWinsOverTheKotPrinter) {
  // From here on the recording printers answer by themselves, so made-up addresses such as
  // POS-KOT, and even an empty one, count as printed.
  printers_->answer_only = true;
  struct Case {
    const char* name;
    const char* setup;
    std::string address;
    printing::PaperWidth width;
  };
  // An active station printer wins with its address and its own paper, whatever the KOT printer is
  // set to. The station is matched without regard to case, but the paper name is not: Width58mm is
  // unknown and falls back to 80 mm, as NULL does.
  const Case cases[] = {
      {"kot printer on 58 mm", "UPDATE settings SET printer_kot = 'POS-KOT', kot_paper_width = 'width58mm'", "POS-KOT",
       printing::PaperWidth::width58mm},
      {"kot paper NULL", "UPDATE settings SET printer_kot = 'POS-KOT', kot_paper_width = NULL", "POS-KOT",
       printing::PaperWidth::width80mm},
      {"kot paper in capitals", "UPDATE settings SET printer_kot = 'POS-KOT', kot_paper_width = 'Width58mm'", "POS-KOT",
       printing::PaperWidth::width80mm},
      {"an empty kot printer still counts", "UPDATE settings SET printer_kot = '', kot_paper_width = 'width80mm'", "",
       printing::PaperWidth::width80mm},
      {"station printer, letter case aside, with its own paper",
       "UPDATE settings SET printer_kot = 'POS-KOT', kot_paper_width = 'width80mm'; INSERT INTO station_printers "
       "(station, address, paper_width, is_active) VALUES ('KITCHEN', '10.0.0.5:9100', 'width58mm', 1)",
       "10.0.0.5:9100", printing::PaperWidth::width58mm},
      {"station printer on 80 mm against a 58 mm kot printer",
       "UPDATE settings SET printer_kot = 'POS-KOT', kot_paper_width = 'width58mm'; INSERT INTO station_printers "
       "(station, address, paper_width, is_active) VALUES ('kitchen', '10.0.0.6:9100', 'width80mm', 1)",
       "10.0.0.6:9100", printing::PaperWidth::width80mm},
      {"an inactive station printer is skipped",
       "UPDATE settings SET printer_kot = 'POS-KOT', kot_paper_width = 'width58mm'; INSERT INTO station_printers "
       "(station, address, paper_width, is_active) VALUES ('kitchen', '10.0.0.7:9100', 'width80mm', 0)",
       "POS-KOT", printing::PaperWidth::width58mm},
  };
  for (const auto& c : cases) {
    // Station printers are removed before each case because an active one left over would win
    // again. The settings need no such step, since each setup writes both the KOT printer and its
    // paper.
    exec("DELETE FROM station_printers");
    exec(c.setup);
    auto before = printers_->calls().size();
    auto result = print("kot-1");
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
    auto calls = printers_->calls();
    // Exactly one call for each print, so back() below is the call of this case and not of an
    // earlier one.
    ASSERT_EQ(calls.size(), before + 1) << c.name;
    const auto& target = calls.back().target;
    // The target keeps this name even when the address is that of a station printer; address and
    // paper tell which of the two was chosen.
    EXPECT_EQ(target.name, "KOT Printer") << c.name;
    EXPECT_EQ(target.address, c.address) << c.name;
    EXPECT_EQ(target.paper_width, c.width) << c.name;
    EXPECT_EQ(target.station, "kitchen") << c.name;
    // The ticket is laid out for the same paper.
    const std::string rule(c.width == printing::PaperWidth::width58mm ? 30 : 46, '=');
    // The rule is anchored on both sides, by the bold-on sequence before it and the line end after
    // it. A 46-column rule therefore cannot pass for a 30-column one, although it contains 30
    // equal signs.
    EXPECT_NE(calls.back().bytes.find("\x1B\x45\x01" + rule + "\n"), std::string::npos) << c.name;
  }
}

TEST_F(KotPrintTest, CommandErrorsBeforeTheSend) {
  printers_->answer_only = true;
  // Foreign keys are switched off for this insert only, as the KOT names an order that does not
  // exist. They are switched on again so that the setups below run under the usual checks.
  exec("PRAGMA foreign_keys = OFF; INSERT INTO kots (id, order_id, kot_number, station, created_at) "
       "VALUES ('kot-orphan', 'ord-gone', 'K-9', 'kitchen', '2025-03-05 08:37:00'); PRAGMA foreign_keys = ON");
  struct Case {
    const char* name;
    const char* setup;
    std::string kot_id;
    std::string error;
  };
  // Only a NULL printer counts as not configured here. A KOT whose row cannot be read is reported
  // as not found, just like one that is missing, while a KOT without its order names the order's
  // id instead.
  const Case cases[] = {
      {"no printer at all", "UPDATE settings SET printer_kot = NULL", "kot-1",
       "Printer not configured: KOT printer not configured"},
      {"no such KOT", "UPDATE settings SET printer_kot = 'POS'", "nope", "KOT not found: nope"},
      {"an empty id", "UPDATE settings SET printer_kot = 'POS'", "", "KOT not found: "},
      {"the order is gone", "UPDATE settings SET printer_kot = 'POS'", "kot-orphan", "Order not found: ord-gone"},
      {"an unreadable KOT", "UPDATE settings SET printer_kot = 'POS'; UPDATE kots SET printed = NULL WHERE id = 'kot-1'",
       "kot-1", "KOT not found: kot-1"},
  };
  // The setups are not undone between cases. The one that makes kot-1 unreadable has to stay last,
  // or later cases using that KOT would fail for the wrong reason.
  for (const auto& c : cases) {
    exec(c.setup);
    auto result = print(c.kot_id);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
  }
  EXPECT_TRUE(printers_->calls().empty());

  // At this point kot-1 is still unreadable, yet the answer is about the session: the session is
  // checked before the KOT is read.
  auto expired = print_kot_command(ctx_, {"not-a-session", "kot-1"});
  ASSERT_FALSE(expired.ok());
  EXPECT_EQ(expired.error(), "Invalid or expired session");
}

TEST_F(KotPrintTest, AnUnreachablePrinterIsAnAnswerAndLeavesTheKotUnprinted) {
  LogCapture log("tavolyn_lib::commands::printing");
  // Nothing listens on this port, so the connection is refused at once and the error text is
  // predictable.
  const std::string address = "127.0.0.1:" + std::to_string(closed_port());
  kot_printer(address);
  auto failed = print("kot-1");
  // The command itself succeeds. The failure is inside the answer, with queuedForRetry false, so
  // no later print will come of it by itself.
  ASSERT_TRUE(failed.ok()) << failed.error();
  const std::string text = "Printer connection failed: Failed to connect to " + address + ": Connection refused";
  EXPECT_EQ(json::to_json(*failed), R"({"success":false,"error":")" + text + R"(","queuedForRetry":false})");
  // Marking and announcing depend on the printer's success. Had the failed print set printed, the
  // next one would count as a reprint and announce nothing.
  EXPECT_EQ(count("SELECT printed FROM kots WHERE id = 'kot-1'"), 0);
  EXPECT_FALSE(printed_at().has_value());
  EXPECT_TRUE(sender_.events.empty());
  EXPECT_TRUE(sender_.payloads.empty());
  EXPECT_TRUE(log.contains("error KOT print failed: " + text));

  // The next successful print is the first.
  LoopbackPrinter printer;
  kot_printer(printer.address());
  ASSERT_TRUE(print("kot-1").ok());
  EXPECT_EQ(sender_.events.size(), 1u);
  EXPECT_TRUE(printed_at().has_value());
}

TEST_F(KotPrintTest, PlatformOrdersUnreadableLinesAndEmptyKots) {
  printers_->answer_only = true;
  kot_printer("POS-KOT");
  struct Case {
    const char* name;
    const char* setup;
    const char* line;  // expected after the order line, or "" for none
  };
  // A source other than exactly "pos" is treated as a platform and printed with its number when
  // the platform row gives one. Capital POS therefore prints as if it were a platform, while a
  // blob cannot be read as text, falls back to pos and lets the customer's name appear.
  const Case cases[] = {
      {"a platform with its number",
       "UPDATE orders SET order_type = 'delivery', table_number = NULL, source = 'swiggy' WHERE id = 'ord-1'; "
       "INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, platform_order_number, status) "
       "VALUES ('ag-1', 'ord-1', 'swiggy', 'p-1', '98765', 'placed')",
       "Swiggy #98765\n"},
      {"the platform's row is missing",
       "DELETE FROM aggregator_orders; UPDATE orders SET order_type = 'delivery', table_number = NULL, source = "
       "'zomato' WHERE id = 'ord-1'",
       "Zomato\n"},
      {"a source written in capitals is not pos",
       "UPDATE orders SET order_type = 'takeaway', table_number = NULL, source = 'POS' WHERE id = 'ord-1'", "POS\n"},
      {"a source that is not text reads as pos",
       "UPDATE orders SET order_type = 'takeaway', table_number = NULL, source = X'01', customer_name = 'Ravi' WHERE "
       "id = 'ord-1'",
       "Customer: Ravi\n"},
  };
  // The cases run on one order and build on each other: the first inserts the platform row that
  // the second deletes.
  for (const auto& c : cases) {
    exec(c.setup);
    ASSERT_TRUE(print("kot-1").ok()) << c.name;
    const std::string ticket = printers_->calls().back().bytes;
    // The expected text ties three things together: the order line, the line under test and the
    // bold rule that follows. An extra line between them, or a missing one, breaks the match.
    EXPECT_NE(ticket.find(std::string("Order: ORD-001\n") + c.line + "\x1B\x45\x01---"), std::string::npos) << c.name;
  }

  // A line that cannot be read is left off; the others print.
  exec("UPDATE kot_items SET quantity = 2.5 WHERE id = 'kot-1-a'");
  // Quantity 2.5 cannot be stored as an integer, so SQLite keeps it as a real and the line fails
  // to read. The print still succeeds, and the total falls from 3 to the single Naan.
  ASSERT_TRUE(print("kot-1").ok());
  std::string ticket = printers_->calls().back().bytes;
  EXPECT_EQ(ticket.find("Paneer Tikka"), std::string::npos);
  EXPECT_NE(ticket.find("Items: 1\n"), std::string::npos);

  // A KOT without lines still prints, and is marked.
  add_kot("kot-empty", "ord-1", "K-2");
  // With no lines the total is 0, and the print is still a success that marks the KOT.
  ASSERT_TRUE(print("kot-empty").ok());
  EXPECT_NE(printers_->calls().back().bytes.find("Items: 0\n"), std::string::npos);
  EXPECT_EQ(count("SELECT printed FROM kots WHERE id = 'kot-empty'"), 1);
}

TEST_F(KotPrintTest, PreviewFollowsTheKotPaperOnly) {
  // This 80 mm station printer would win for a real print. It is here to show that the preview
  // ignores it: the third case still comes out 30 columns wide.
  exec("INSERT INTO station_printers (station, address, paper_width, is_active) VALUES ('kitchen', 'P', 'width80mm', 1)");
  struct Case {
    const char* width;
    std::size_t columns;
  };
  // NULL falls back to the 80 mm layout of 46 columns, as it does for prints.
  for (auto c : {Case{"NULL", 46}, Case{"'width80mm'", 46}, Case{"'width58mm'", 30}}) {
    exec(std::string("UPDATE settings SET kot_paper_width = ") + c.width);
    auto text = preview_kot_command(ctx_, {manager_, "kot-1"});
    ASSERT_TRUE(text.ok()) << text.error();
    // Loads the same ticket directly and lays it out with the expected number of columns, so the
    // command has to match the layout function in full. The connection is taken only after the
    // command has returned.
    with_conn([&](db::Connection& conn) {
      auto data = load_kot_ticket(conn, "kot-1");
      ASSERT_TRUE(data.ok());
      EXPECT_EQ(*text, printing::build_kot_preview(*data, c.columns)) << c.width;
    });
    // The first line is the rule across the paper, so its length gives the column count without
    // the layout function.
    EXPECT_EQ(text->substr(0, text->find('\n')), std::string(c.columns, '='));
  }
  // Any KOT can be previewed, cancelled and printed ones too.
  exec("UPDATE kots SET status = 'cancelled', printed = 1 WHERE id = 'kot-1'");
  EXPECT_TRUE(preview_kot_command(ctx_, {manager_, "kot-1"}).ok());

  auto missing = preview_kot_command(ctx_, {manager_, "nope"});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "KOT not found: nope");
  exec("PRAGMA foreign_keys = OFF; UPDATE kots SET order_id = 'ord-gone' WHERE id = 'kot-1'; PRAGMA foreign_keys = ON");
  auto orphan = preview_kot_command(ctx_, {manager_, "kot-1"});
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error(), "Order not found: ord-gone");
  // None of the previews, successful or not, reached a printer.
  EXPECT_TRUE(printers_->calls().empty());
}

// ---- the queries ----

TEST_F(KotPrintTest, OrderListsReadTheSameOrderAndTheirFallbacks) {
  exec("PRAGMA foreign_keys = OFF; UPDATE orders SET customer_id = 'cust-9', customer_name = 'Ravi', version = NULL, "
       "source = X'01', discount_amount = NULL, token_number = 42 WHERE id = 'ord-1'; PRAGMA foreign_keys = ON");
  with_conn([](db::Connection& c) {
    // The bill and the KOT each have their own column list, but both must fill the same order.
    // Comparing the JSON catches a column that was added to, or moved in, only one of them.
    auto bill = query_order_for_print(c, "ord-1", OrderColumns::bill);
    auto kot = query_order_for_print(c, "ord-1", OrderColumns::kot);
    ASSERT_TRUE(bill.ok()) << bill.error().text();
    ASSERT_TRUE(kot.ok()) << kot.error().text();
    EXPECT_EQ(json::to_json(*bill), json::to_json(*kot));
    EXPECT_EQ(kot->customer_id, "cust-9");
    EXPECT_EQ(kot->customer_name, "Ravi");
    // NULL in version reads as 1 and in discount_amount as 0, and a source that is not text reads
    // as pos. These columns have a fallback; the cases below show others that refuse the row.
    EXPECT_EQ(kot->version, 1);
    EXPECT_EQ(kot->source, "pos");
    EXPECT_EQ(kot->discount_amount, 0.0);
    EXPECT_EQ(kot->token_number, 42);
    EXPECT_FALSE(kot->covers.has_value());
    EXPECT_FALSE(kot->business_date.has_value());
    EXPECT_FALSE(kot->payment_locked);
  });
  struct Case {
    const char* setup;
    const char* error;  // nullptr: reads
  };
  // The index in an error is the column's zero-based place in the select list, so adding or moving
  // a column changes these texts. 4294967296 is 2 to the power of 32, one more than 32 bits can
  // hold. An expression without an alias is named by its own SQL text, as the COALESCE case shows.
  const Case cases[] = {
      {"source = X'01'", nullptr},
      {"token_number = NULL", nullptr},
      {"synced = NULL", "Invalid column type Null at index: 35, name: synced"},
      {"service_charge = NULL", "Invalid column type Null at index: 25, name: service_charge"},
      {"token_number = 4294967296", "Integer 4294967296 out of range at index 41"},
      {"loyalty_points_redeemed = 2.5", "Invalid column type Real at index: 20, name: COALESCE(loyalty_points_redeemed, 0)"},
  };
  for (const auto& c : cases) {
    // Restores the columns that the cases touch, so that each error comes from its own change
    // alone.
    exec("UPDATE orders SET source = 'pos', token_number = 1, synced = 0, service_charge = 0, "
         "loyalty_points_redeemed = 0 WHERE id = 'ord-1'");
    exec(std::string("UPDATE orders SET ") + c.setup + " WHERE id = 'ord-1'");
    with_conn([&](db::Connection& conn) {
      auto o = query_order_for_print(conn, "ord-1", OrderColumns::kot);
      if (c.error == nullptr) {
        ASSERT_TRUE(o.ok()) << c.setup << ": " << o.error().text();
        EXPECT_EQ(o->source, "pos") << c.setup;
      } else {
        ASSERT_FALSE(o.ok()) << c.setup;
        EXPECT_EQ(o.error().text(), c.error) << c.setup;
      }
    });
  }
  with_conn([](db::Connection& c) {
    auto none = query_order_for_print(c, "nope", OrderColumns::bill);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().text(), "Query returned no rows");
  });
}

TEST_F(KotPrintTest, KotRowsAndLinesAsPrintsReadThem) {
  // Gives the row values that the print queries must replace or ignore. The line has 2 of its 3
  // units cancelled and is itself marked cancelled.
  exec("UPDATE kots SET priority = NULL, version = NULL WHERE id = 'kot-1'; "
       "UPDATE kot_items SET cancelled_qty = 2, quantity = 3, status = 'cancelled' WHERE id = 'kot-1-a'");
  with_conn([](db::Connection& c) {
    auto kot = query_kot_by_id(c, "kot-1");
    ASSERT_TRUE(kot.ok()) << kot.error().text();
    EXPECT_EQ(kot->priority, "normal");
    EXPECT_EQ(kot->version, 1);
    EXPECT_FALSE(kot->printed);
    // The KOT query leaves the lines out; they come from query_kot_items, so a caller that needs
    // both has to run both.
    EXPECT_TRUE(kot->items.empty());
    auto items = query_kot_items(c, "kot-1");
    ASSERT_TRUE(items.ok());
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].quantity, 3);
    // The line's cancelled quantity and status are not taken from the row: it holds 2 and
    // cancelled, but 0 and pending are read. Code that needs the real values must not get them
    // from this query.
    EXPECT_EQ((*items)[0].cancelled_qty, 0);
    EXPECT_EQ((*items)[0].status, "pending");
    EXPECT_EQ((*items)[0].variant_name, "Half");
    EXPECT_FALSE((*items)[1].notes.has_value());
  });
  // Unlike priority and version, the status has no fallback, so NULL makes the whole KOT
  // unreadable.
  exec("UPDATE kots SET status = NULL WHERE id = 'kot-1'");
  with_conn([](db::Connection& c) {
    auto kot = query_kot_by_id(c, "kot-1");
    ASSERT_FALSE(kot.ok());
    EXPECT_EQ(kot.error().text(), "Invalid column type Null at index: 4, name: status");
  });
}

TEST_F(KotPrintTest, SettingsAndHeaderQueries) {
  // Currency and locale have defaults to fall back on. The counter printer and its paper do not:
  // they stay empty, and the caller has to decide what that means.
  exec("UPDATE settings SET currency = NULL, locale = NULL, printer_counter = NULL, counter_paper_width = NULL");
  with_conn([](db::Connection& c) {
    auto slip = query_token_slip_settings(c);
    ASSERT_TRUE(slip.ok()) << slip.error().text();
    EXPECT_EQ(slip->currency, "INR");
    EXPECT_EQ(slip->locale, "en-IN");
    EXPECT_FALSE(slip->printer_counter.has_value());
    EXPECT_FALSE(slip->counter_paper_width.has_value());

    // The two headers are read in turn, since the KOT's header supplies the order id for the
    // second query.
    auto header = query_cancellation_kot_header(c, "kot-1");
    ASSERT_TRUE(header.ok());
    EXPECT_EQ(header->kot_number, "K-1");
    EXPECT_EQ(header->station, "kitchen");
    auto order = query_cancellation_order_header(c, header->order_id);
    ASSERT_TRUE(order.ok());
    EXPECT_EQ(order->table_number, "T1");
    auto missing = query_cancellation_kot_header(c, "nope");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), "Query returned no rows");
  });
  exec("INSERT INTO station_printers (station, address, paper_width, is_active, counter_address) "
       "VALUES ('Bar', 'P', 'width80mm', 1, '   ')");
  with_conn([](db::Connection& c) {
    auto counter = query_station_counter_printer(c, "bar");
    ASSERT_TRUE(counter.ok());
    // The station is found although its letter case differs, and the blanks come back untrimmed. A
    // caller that wants a usable address has to check for a blank one itself.
    EXPECT_EQ(counter->counter_address, "   ");
    EXPECT_EQ(counter->counter_paper_width, "width80mm");
  });
  // Without the settings row the jobs fail in two ways: the captain's print returns an error with
  // its cause, while the reprint just yields no job.
  exec("DELETE FROM settings");
  with_conn([](db::Connection& c) {
    auto slip = query_token_slip_settings(c);
    ASSERT_FALSE(slip.ok());
    EXPECT_EQ(slip.error().text(), "Query returned no rows");
    auto kot = auto_print_captain_kot(c, "kot-1");
    ASSERT_FALSE(kot.ok());
    EXPECT_EQ(kot.error(), "Failed to read printer settings: Query returned no rows");
    EXPECT_FALSE(build_kot_reprint(c, "kot-1", "4", false, "TABLE CHANGED").has_value());
  });
}

TEST_F(KotPrintTest, ReceiptAndBillPaymentQueries) {
  // One row for each filter: a payment and a charge on credit, then a completed payment, a
  // cancelled one, and a completed one without a time.
  exec("INSERT INTO customers (id, phone, name) VALUES ('cust-1', '9800000001', 'Ravi');"
       "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, payment_method, "
       "created_at) VALUES ('tx-pay', 'cust-1', 'payment', -500, 250, NULL, '2025-03-05 08:37:00'),"
       " ('tx-charge', 'cust-1', 'charge', 300, 750, NULL, '2025-03-05 08:00:00');"
       "INSERT INTO payments (id, order_id, amount, payment_method, status, received_amount, change_amount, created_at) "
       "VALUES ('p1', 'ord-1', 100, 'cash', 'completed', NULL, NULL, '2025-03-05 09:00:00'),"
       " ('p2', 'ord-1', 50, 'card', 'cancelled', NULL, NULL, '2025-03-05 09:01:00'),"
       " ('p3', 'ord-1', 20, 'upi', 'completed', 20, 0, NULL)");
  with_conn([](db::Connection& c) {
    auto pay = query_credit_payment(c, "tx-pay");
    ASSERT_TRUE(pay.ok()) << pay.error().text();
    // The amount keeps the sign it is stored with, negative for money paid in, so a receipt has to
    // turn it round itself if it wants to show 500.
    EXPECT_EQ(pay->amount, -500);
    EXPECT_FALSE(pay->payment_method.has_value());
    EXPECT_EQ(pay->balance_after, 250);
    // The charge exists, but the query accepts payments only, so it looks the same as an id that
    // was never stored.
    auto charge = query_credit_payment(c, "tx-charge");
    ASSERT_FALSE(charge.ok());
    EXPECT_EQ(charge.error().text(), "Query returned no rows");
    auto customer = query_receipt_customer(c, pay->customer_id);
    ASSERT_TRUE(customer.ok());
    EXPECT_EQ(customer->name, "Ravi");
    EXPECT_FALSE(query_receipt_customer(c, "gone").ok());

    // The completed payments whose rows read: p3 has no time and is left out.
    auto payments = collect_bill_payments(c, "ord-1");
    ASSERT_TRUE(payments.ok());
    ASSERT_EQ(payments->size(), 1u);
    EXPECT_EQ((*payments)[0].id, "p1");
    EXPECT_FALSE((*payments)[0].received_amount.has_value());
    EXPECT_FALSE((*payments)[0].card_last_four.has_value());
  });
}

// ---- the background prints ----

TEST_F(KotPrintTest, CaptainAutoPrintBuildsAJobOnlyForUnprintedKots) {
  LogCapture log("tavolyn_lib::commands::printing");
  exec("UPDATE settings SET printer_kot = 'POS-KOT', kot_paper_width = 'width80mm'");
  exec("INSERT INTO station_printers (station, address, paper_width, is_active) VALUES ('kitchen', 'K58', 'width58mm', 1)");
  with_conn([](db::Connection& c) {
    auto job = auto_print_captain_kot(c, "kot-1");
    ASSERT_TRUE(job.ok()) << job.error();
    ASSERT_TRUE(job->has_value());
    EXPECT_EQ((*job)->kot_id, "kot-1");
    EXPECT_EQ((*job)->target.address, "K58");
    EXPECT_EQ((*job)->target.station, "kitchen");
    // The settings say 80 mm, but the station's own 58 mm printer wins, so the bytes in the job
    // are already laid out on 30 columns.
    EXPECT_NE(render((*job)->bytes).find("{B1}" + std::string(30, '=') + "\n"), std::string::npos);
  });
  // A KOT already marked as printed gives no job, so calling this again after a successful print
  // does not produce a second ticket.
  exec("UPDATE kots SET printed = 1 WHERE id = 'kot-1'");
  with_conn([](db::Connection& c) {
    auto job = auto_print_captain_kot(c, "kot-1");
    ASSERT_TRUE(job.ok());
    EXPECT_FALSE(job->has_value());
  });
  // An empty address counts as no printer here, whereas the print command above still sends to it.
  // The skipped print is an ok Result with a warning in the log.
  exec("UPDATE kots SET printed = 0; DELETE FROM station_printers; UPDATE settings SET printer_kot = ''");
  with_conn([](db::Connection& c) {
    auto job = auto_print_captain_kot(c, "kot-1");
    ASSERT_TRUE(job.ok());
    EXPECT_FALSE(job->has_value());
    auto missing = auto_print_captain_kot(c, "nope");
    ASSERT_FALSE(missing.ok());
    // The error names the KOT and carries the query's own text behind it. For the orphan below,
    // the message speaks of the order but still gives the KOT's id.
    EXPECT_EQ(missing.error(), "KOT nope not found: Query returned no rows");
  });
  EXPECT_TRUE(log.contains("warning KOT printer not configured, skipping auto-print for captain KOT kot-1"));
  exec("PRAGMA foreign_keys = OFF; UPDATE kots SET order_id = 'ord-gone' WHERE id = 'kot-1'; PRAGMA foreign_keys = ON");
  with_conn([](db::Connection& c) {
    auto orphan = auto_print_captain_kot(c, "kot-1");
    ASSERT_FALSE(orphan.ok());
    EXPECT_EQ(orphan.error(), "Order not found for KOT kot-1: Query returned no rows");
  });
}

TEST_F(KotPrintTest, ATableTransferReprintsThePrintedOpenKotsWithTheBanner) {
  LogCapture log("tavolyn_lib::commands::printing");
  exec("UPDATE settings SET printer_kot = 'POS-KOT', kot_paper_width = 'width58mm'");
  // Of the four KOTs, kot-3 is completed and kot-4 was never printed, which leaves kot-1 and kot-2
  // for the reprint.
  add_kot("kot-2", "ord-1", "K-2");
  add_kot("kot-3", "ord-1", "K-3");
  add_kot("kot-4", "ord-1", "K-4");
  exec("UPDATE kots SET printed = 1 WHERE id IN ('kot-1', 'kot-2', 'kot-3'); "
       "UPDATE kots SET status = 'completed' WHERE id = 'kot-3'; "
       "UPDATE orders SET table_number = 'T7' WHERE id = 'ord-1'");
  // Declared outside the lambda so that the jobs outlive the connection: they are built while it
  // is held and sent after it is given back.
  std::vector<KotReprintJob> jobs;
  with_conn([&](db::Connection& c) {
    auto ids = query_reprintable_kot_ids(c, "ord-1");
    ASSERT_TRUE(ids.ok());
    // Sorted so that the comparison does not depend on the order in which the query returns the
    // ids.
    std::sort(ids->begin(), ids->end());
    EXPECT_EQ(*ids, (std::vector<std::string>{"kot-1", "kot-2"}));
    for (const auto& id : *ids)
      if (auto job = build_kot_reprint(c, id, std::string("T1"), false, "TABLE CHANGED")) jobs.push_back(*job);
  });
  ASSERT_EQ(jobs.size(), 2u);
  const std::string ticket = render(jobs[0].bytes);
  // The old table is passed in by the caller, while the new one is read from the order. The order
  // must therefore be moved to T7 before the job is built, or both sides would read T1.
  EXPECT_NE(ticket.find("** TABLE CHANGED **\n{M00}Old: T1  ->  New: T7\n"), std::string::npos) << ticket;
  EXPECT_EQ(jobs[0].banner, "TABLE CHANGED");

  // Sending after the lock: one succeeds, one fails; both only log.
  printers_->answer_only = true;
  send_kot_reprint(*printers_, jobs[0]);
  // Takes effect although answer_only is still set. send_kot_reprint returns nothing, so the
  // failure can be seen only in the log.
  printers_->fail_with = AppError::of(AppError::Kind::PrinterConnection, "Failed to connect to P: down");
  send_kot_reprint(*printers_, jobs[1]);
  EXPECT_TRUE(log.contains("info Reprinted KOT kot-1 with TABLE CHANGED banner"));
  EXPECT_TRUE(log.contains("error Failed to reprint KOT kot-2 with TABLE CHANGED: Printer connection failed: "
                           "Failed to connect to P: down — not blocking caller"));

  // A customer change carries the other banner; without a printer, a warning and no job.
  with_conn([](db::Connection& c) {
    auto job = build_kot_reprint(c, "kot-1", std::nullopt, true, "CUSTOMER UPDATED");
    ASSERT_TRUE(job.has_value());
    EXPECT_NE(render(job->bytes).find("** CUSTOMER UPDATED **"), std::string::npos);
    EXPECT_EQ(render(job->bytes).find("TABLE CHANGED"), std::string::npos);
    // An unknown KOT gives no job and no error to handle, the same answer as a missing printer.
    EXPECT_FALSE(build_kot_reprint(c, "nope", std::nullopt, true, "CUSTOMER UPDATED").has_value());
  });
  exec("UPDATE settings SET printer_kot = NULL");
  with_conn([](db::Connection& c) { EXPECT_FALSE(build_kot_reprint(c, "kot-1", "T1", false, "TABLE CHANGED")); });
  EXPECT_TRUE(log.contains("warning KOT printer not configured, skipping TABLE CHANGED reprint for KOT kot-1"));
}

TEST_F(KotPrintTest, ACancellationSlipIsBuiltFromTheKotAsItStoodAndOnlyLogs) {
  LogCapture log("tavolyn_lib::commands::printing");
  exec("UPDATE settings SET printer_kot = '10.0.0.9:9100', kot_paper_width = 'width80mm'; "
       "UPDATE orders SET order_type = 'takeaway', table_number = NULL, customer_name = 'Ravi' WHERE id = 'ord-1'");
  // Two add-ons on the second line and none on the first, so both forms of the add-on list appear
  // in one slip.
  add_line_addon("kot-1-b", "Extra Butter", 20);
  add_line_addon("kot-1-b", "Garlic", 10);
  // Built while the connection is held and printed after it is released, as with the reprints.
  std::optional<KotCancellationPrintJob> job;
  with_conn([&](db::Connection& c) {
    // The slip is loaded first and turned into a job separately. It copies the KOT's number,
    // station and lines, so the job can be built from what the slip holds about them.
    auto slip = load_kot_cancellation_slip(c, "kot-1", "Customer left", "Manager", "2025-03-05T14:20:00+05:30");
    ASSERT_TRUE(slip.ok()) << slip.error();
    EXPECT_EQ(slip->kot_number, "K-1");
    EXPECT_EQ(slip->station_display_name, "Main Kitchen");
    ASSERT_EQ(slip->items.size(), 2u);
    EXPECT_EQ(slip->items[0].variant_name, "Half");
    // A line without add-ons has no list at all, not an empty one.
    EXPECT_FALSE(slip->items[0].addon_names.has_value());
    EXPECT_EQ(slip->items[1].addon_names, (std::vector<std::string>{"Extra Butter", "Garlic"}));
    job = build_kot_cancellation_slip(c, *slip);
    auto missing = load_kot_cancellation_slip(c, "nope", "r", "m", "t");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "KOT nope not found: Query returned no rows");
  });
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->kot_number, "K-1");
  EXPECT_EQ(job->target.address, "10.0.0.9:9100");
  const std::string printed = render(job->bytes);
  EXPECT_NE(printed.find("** KOT CANCELLED **"), std::string::npos);
  EXPECT_NE(printed.find("Customer: Ravi\nReason: Customer left\nCancelled by: Manager\n"), std::string::npos);
  // The add-ons follow their item after bold is switched off, each on its own line and in the
  // order they were added.
  EXPECT_NE(printed.find(" 1   Naan\n{B0}     + Extra Butter\n     + Garlic\n"), std::string::npos) << printed;

  printers_->fail_with = AppError::of(AppError::Kind::Printer, "Cannot open printer 'X' — verify it is installed and online");
  // The cancellation is not undone when the slip cannot be printed, so the failure ends as a
  // warning and nothing is returned to the caller.
  print_kot_cancellation_slip(*printers_, *job);
  EXPECT_TRUE(log.contains("warning Failed to print cancellation slip for KOT #K-1: Printer error: Cannot open "
                           "printer 'X' — verify it is installed and online — cancellation not affected"));
  // The stored failure has to be cleared, or the second attempt would fail in the same way.
  printers_->fail_with.reset();
  printers_->answer_only = true;
  print_kot_cancellation_slip(*printers_, *job);
  EXPECT_TRUE(log.contains("info Printed cancellation slip for KOT #K-1"));

  exec("UPDATE settings SET printer_kot = ''");
  with_conn([](db::Connection& c) {
    auto slip = load_kot_cancellation_slip(c, "kot-1", "r", "m", "2025-03-05T14:20:00+05:30");
    ASSERT_TRUE(slip.ok());
    // The slip still loads; only the step that looks for a printer gives up, and an empty address
    // is enough for that.
    EXPECT_FALSE(build_kot_cancellation_slip(c, *slip).has_value());
  });
  EXPECT_TRUE(log.contains("warning KOT printer not configured, skipping cancellation slip for KOT #K-1"));
}

// The slip of a line cancellation holds the line with the units taken off
// its KOT, while the KOT is still in the kitchen.
TEST_F(KotPrintTest, ALineCancellationSlipHoldsTheUnitsTakenOffItsKot) {
  // The add-on belongs to the line being cancelled, so every slip has to carry it along with the
  // variant.
  add_line_addon("kot-1-a", "Extra Cheese", 50);
  struct Case {
    const char* name;
    // No value means the whole line, which here is 2 units; a number means that many of them.
    std::optional<std::int32_t> cancelled;
    const char* status;
    std::vector<std::pair<std::string, std::int32_t>> slips;  // KOT number, quantity
  };
  // The KOT's status decides whether the kitchen is told: pending, preparing and ready get a slip,
  // completed and cancelled do not. With 1 of 2 units cancelled the slip shows 1, the units taken
  // off and not those that remain.
  const Case cases[] = {
      {"the whole line", std::nullopt, "pending", {{"K-1", 2}}},
      {"one of two", 1, "preparing", {{"K-1", 1}}},
      {"a KOT that is ready still hears of it", 2, "ready", {{"K-1", 2}}},
      {"a completed KOT gets none", std::nullopt, "completed", {}},
      {"a cancelled one neither", std::nullopt, "cancelled", {}},
  };
  for (const auto& c : cases) {
    // Loading slips does not change the line, so resetting the status is enough to reuse the same
    // KOT for each case.
    exec(std::string("UPDATE kots SET status = '") + c.status + "'");
    with_conn([&](db::Connection& conn) {
      auto slips = load_line_cancellation_slips(conn, "oi-kot-1-a", c.cancelled, "Wrong table", "Manager",
                                                "2025-03-05T14:20:00+05:30");
      std::vector<std::pair<std::string, std::int32_t>> got;
      for (const auto& slip : slips) {
        // Guards the access to the first item below. Inside the lambda a failed assertion leaves
        // only the lambda, so the outer loop would go on to the next case.
        ASSERT_EQ(slip.items.size(), 1u) << c.name;
        EXPECT_EQ(slip.items[0].item_name, "Paneer Tikka") << c.name;
        EXPECT_EQ(slip.items[0].variant_name, "Half") << c.name;
        EXPECT_EQ(slip.items[0].addon_names, (std::vector<std::string>{"Extra Cheese"})) << c.name;
        EXPECT_EQ(slip.reason, "Wrong table");
        EXPECT_EQ(slip.cancelled_by, "Manager");
        EXPECT_EQ(slip.station_display_name, "Main Kitchen");
        got.emplace_back(slip.kot_number, slip.items[0].quantity);
      }
      EXPECT_EQ(got, c.slips) << c.name;
    });
  }
  with_conn([](db::Connection& c) {
    // An unknown line gives an empty list and no error.
    EXPECT_TRUE(load_line_cancellation_slips(c, "oi-nope", std::nullopt, "r", "m", "t").empty());
  });
}

// Checks the probe behind the lock_was_free flag of the recorded prints. If it answered true even
// for a held lock, the check that printing happens outside the lock could not fail.
TEST_F(KotPrintTest, TheLockProbeSeesAHeldLock) {
  EXPECT_TRUE(testing::lock_is_free(test_db_->db));
  with_conn([&](db::Connection&) { EXPECT_FALSE(testing::lock_is_free(test_db_->db)); });
}

// A failed result carries its message unchanged, even an empty one, and is not queued for a retry.
// The error helpers put the kind of thing in front of the id, so an empty id leaves a text that
// ends after the colon and its space.
TEST(PrintHelpers, FailedResultsAndErrorTexts) {
  EXPECT_EQ(json::to_json(to_owned_message("")), R"({"success":false,"error":"","queuedForRetry":false})");
  EXPECT_EQ(json::to_json(to_owned_message("No print jobs generated")),
            R"({"success":false,"error":"No print jobs generated","queuedForRetry":false})");
  EXPECT_EQ(not_found_error("KOT", "").display(), "KOT not found: ");
  EXPECT_EQ(not_found_error("Order", "o-1").display(), "Order not found: o-1");
  EXPECT_EQ(printer_not_configured_error("KOT").display(), "Printer not configured: KOT printer not configured");
}

}  // namespace
}  // namespace tavolyn::print_commands
