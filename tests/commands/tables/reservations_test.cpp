/*
 * Checks booking, seating and waitlist rules at two levels. The plain tests call the phone,
 * time-window and wait-estimate functions on tables of cases, with no database. The
 * ReservationsTest cases run the commands through `ctx_` under a session, then read tables, audit
 * rows and statuses back with SQL, so both the returned value and what was stored are checked.
 * Steps within a case build on each other: an earlier booking, a changed setting or a moved clock
 * decides what the next command answers.
 */
#include <gtest/gtest.h>

#include "commands/reservations/commands.hpp"
#include "commands/tables/commands.hpp"
#include "commands/waitlist/commands.hpp"
#include "orders/orders_fixture.hpp"

namespace tavolyn::testing {
namespace {

using commands::UpdateReservationStatusInput;

// The second field of a case is the expected error, with nullptr for an accepted number.
// Separators and a leading +91 are dropped before the digits are counted, so " +91 - " leaves
// nothing and is reported as missing rather than too short.
TEST(PhoneNumber, TenDigitsFromSixToNineAfterCountryCodeDashesAndBlanks) {
  const std::pair<const char*, const char*> cases[] = {
      {"9845012907", nullptr},
      {"+91 98450 12907", nullptr},
      {"  98450-12907 ", nullptr},
      {"98450a12907", nullptr},  // letters are ignored by the check
      {"098450 12907", "Phone number must be 10 digits"},
      {"91-98450-12907", "Phone number must be 10 digits"},  // the code goes only with its plus
      {"984501290", "Phone number must be 10 digits"},
      {"5845012907", "Phone number must start with 6, 7, 8, or 9"},
      {"", "Phone number is required"},
      {" +91 - ", "Phone number is required"},
  };
  // `want` picks the branch: the refusal's text is compared as well as the failure, since a
  // nine-digit number and one starting with 5 must be told apart.
  for (const auto& [phone, want] : cases) {
    auto r = reservations::validate_phone_number(phone);
    if (want) {
      ASSERT_FALSE(r.ok()) << phone;
      EXPECT_EQ(r.error(), want) << phone;
    } else {
      EXPECT_TRUE(r.ok()) << phone << ": " << r.error();
    }
  }
}

// Two starts collide when their distance in minutes of the day is strictly below 105. 19:00 is
// 1140 and 17:15 is 1035, exactly 105 apart, so both fit; 17:16 leaves 104 and collides. 00:30 and
// 23:30 are 1380 apart, not 60, because the distance does not go round midnight.
TEST(ReservationWindow, StartsCollideWhenCloserThanTheWindowAndNeverWrapAtMidnight) {
  struct Case {
    const char* a;
    const char* b;
    bool collide;
  } cases[] = {
      {"19:00", "20:00", true},   // 60 < 105
      {"19:00", "17:15", false},  // exactly 105 apart
      {"19:00", "17:16", true},
      {"22:30", "23:30", true},   // the late pair that a wrapping window missed
      {"23:30", "22:30", true},
      {"00:30", "23:30", false},  // the same date's early and late starts are far apart
  };
  for (const auto& c : cases) {
    auto a = reservations::minutes_of_day(c.a), b = reservations::minutes_of_day(c.b);
    // Both times must parse before they are dereferenced below.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(reservations::within_window(*a, *b, 90 + 15), c.collide) << c.a << " " << c.b;
  }
  // Only a 24-hour HH:MM is read: seconds, hour 24, minute 60 and a missing hour each give no
  // value.
  for (const char* bad : {"19:30:00", "24:00", "19:60", "7pm", "", ":30"}) {
    EXPECT_FALSE(reservations::minutes_of_day(bad)) << bad;
  }
  // The date check knows the calendar as well as the shape: 29 February passes in leap year 2024
  // and fails in 2025, and a trailing time is refused.
  EXPECT_TRUE(reservations::is_reservation_date("2024-02-29"));
  EXPECT_FALSE(reservations::is_reservation_date("2025-02-29"));
  EXPECT_FALSE(reservations::is_reservation_date("2025-03-14T10:00"));
}

// The quote is position times turnover, divided by the fitting tables (at least 1) and rounded up:
// 4 * 45 / 5 = 36. The first in line is quoted 0 when a fitting table is free. A product beyond 32
// bits is held at the largest int32 instead of wrapping to a negative wait.
TEST(WaitEstimate, QuotesFromQueueFittingTablesAndTurnover) {
  struct Case {
    std::int32_t position;
    std::int64_t turnover;
    std::optional<std::int64_t> fitting, free;
    std::int32_t want;
  } cases[] = {
      {1, 45, 4, 1, 0},            // first in line, a fitting table is free
      {1, 45, 4, 0, 12},           // ceiling(11.25)
      {4, 45, 5, 2, 36},           // not first: free tables do not matter
      {2, 45, 0, 0, 90},           // no table can seat the party: divisor 1
      {1, 45, std::nullopt, std::nullopt, 45},  // counts failed: no free answer, divisor 1
      {3, 0, 2, 0, 0},
      {2147483647, 45, 1, 0, 2147483647},  // saturates
  };
  for (const auto& c : cases) {
    EXPECT_EQ(waitlist::estimated_wait_minutes({c.position, c.turnover, c.fitting, c.free}), c.want)
        << c.position << "/" << c.turnover;
  }
}

// Adds shorthand for the reservation commands, run as the owner. The helpers hand back the Result
// unchecked, so that a test can assert a refusal as easily as a success.
class ReservationsTest : public OrdersTest {
 protected:
  // A valid booking for four on a fixed date. The name is padded with blanks so that the stored
  // "Asha" proves trimming. Tests vary the phone because one customer cannot hold two active
  // bookings for the same slot.
  models::CreateReservationInput booking(const std::string& phone, const std::string& time,
                                         std::optional<std::string> table = std::nullopt) {
    models::CreateReservationInput in;
    in.customer_name = "  Asha ";
    in.customer_phone = phone;
    in.party_size = 4;
    in.reservation_date = "2025-03-14";
    in.reservation_time = time;
    in.table_id = std::move(table);
    return in;
  }
  Result<models::Reservation> book(models::CreateReservationInput in) {
    return reservations::create_reservation_command(ctx_, {owner_, std::move(in)});
  }
  Result<models::Reservation> move(const std::string& id, const std::string& status) {
    return reservations::update_reservation_status_command(ctx_, {owner_, id, UpdateReservationStatusInput{status, {}}});
  }
  // Reads the stored column, not the view of `get_table_command`, which can show a table as
  // occupied while its row still says available.
  std::string table_status(const std::string& id) { return text("SELECT status FROM tables WHERE id = '" + id + "'"); }
};

// Each refusal is set up so that one rule alone can cause it: table conflict, same customer, full
// slot, then bad fields.
TEST_F(ReservationsTest, BookingKeepsTablesSlotsAndGuestsApart) {
  auto first = book(booking("9845012907", "22:30", std::string("tbl-1")));
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->customer_name, "Asha");
  EXPECT_EQ(first->status, "pending");
  EXPECT_EQ(table_status("tbl-1"), "reserved");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'reservation_created'"), 1);

  auto late = book(booking("9845012908", "23:30", std::string("tbl-1")));
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(),
            "Table already has a reservation on 2025-03-14 at 22:30 (conflicts with your 23:30 booking; 90min slot + "
            "15min buffer)");
  // Ends the gap exactly at 90 + 15 minutes before 22:30, the closest earlier start the table
  // still accepts.
  EXPECT_TRUE(book(booking("9845012908", "20:45", std::string("tbl-1"))).ok());  // 105 minutes earlier

  // The same guest with the number written differently; it matches only because phones are
  // compared in normalised form. No table is named, so a table conflict cannot be what refuses it.
  auto again = book(booking("+91 98450-12907", "22:30"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "This customer already has an active reservation on 2025-03-14 at 22:30");

  // With the cap at 2, a 21:00 start counts 20:45 (15 minutes away) and 22:30 (90 away), both
  // inside the 105-minute window. The refused 23:30 booking left nothing to count.
  exec("UPDATE settings SET max_reservations_per_slot = 2 WHERE id = 1");
  auto full = book(booking("9845012909", "21:00"));
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error(), "Time slot is full: 2 of 2 reservations already booked around 21:00 on 2025-03-14");

  struct Bad {
    const char* field;
    const char* want;
  } bad[] = {{"name", "Customer name is required"},
             {"size0", "Party size must be at least 1"},
             {"size51", "Party size cannot exceed 50"},
             {"date", "Invalid date format. Use YYYY-MM-DD"},
             {"time", "Invalid time format. Use HH:MM"}};
  // Each pass spoils one field of a booking that is otherwise good. Noon is 525 minutes before
  // 20:45, so the cap of 2, still in force, does not refuse it first.
  for (const auto& b : bad) {
    auto in = booking("9845012910", "12:00");
    std::string f = b.field;
    if (f == "name") in.customer_name = "   ";
    if (f == "size0") in.party_size = 0;
    if (f == "size51") in.party_size = 51;
    if (f == "date") in.reservation_date = "14-03-2025";
    if (f == "time") in.reservation_time = "12:00:00";
    auto r = book(in);
    ASSERT_FALSE(r.ok()) << f;
    EXPECT_EQ(r.error(), b.want);
  }
}

// Walks one booking from pending through confirmed to cancelled, trying a forbidden step at each
// status. The errors list the steps allowed from the current status, so a change to the workflow
// changes these strings.
TEST_F(ReservationsTest, StatusWorkflowKeepsTheTableInStep) {
  auto r = book(booking("9845012907", "19:00", std::string("tbl-2")));
  ASSERT_TRUE(r.ok()) << r.error();
  // Status names are matched with their case, so "Confirmed" is unknown rather than a forbidden
  // transition.
  auto bad = move(r->id, "Confirmed");
  EXPECT_EQ(bad.error(),
            R"(Invalid status: Confirmed. Must be one of: ["pending", "confirmed", "seated", "completed", "no_show", "cancelled"])");
  EXPECT_EQ(move(r->id, "seated").error(), R"(Invalid transition: pending -> seated. Allowed: ["confirmed", "cancelled"])");
  // Booking already reserved the table; freeing it by hand means the "reserved" seen below can
  // come only from confirming.
  exec("UPDATE tables SET status = 'available' WHERE id = 'tbl-2'");
  auto confirmed = move(r->id, "confirmed");
  ASSERT_TRUE(confirmed.ok()) << confirmed.error();
  EXPECT_TRUE(confirmed->confirmed_at.has_value());
  EXPECT_EQ(table_status("tbl-2"), "reserved");
  // Repeating the current status is refused too, so a second confirm is not a silent success.
  EXPECT_EQ(move(r->id, "confirmed").error(),
            R"(Invalid transition: confirmed -> confirmed. Allowed: ["seated", "no_show", "cancelled"])");
  auto cancelled = reservations::cancel_reservation_command(ctx_, {owner_, r->id, std::string("Guest called")});
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  EXPECT_EQ(cancelled->cancel_reason, std::optional<std::string>("Guest called"));
  EXPECT_EQ(table_status("tbl-2"), "available");
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'reservation_cancelled'"),
            "Reservation confirmed -> cancelled (reason: Guest called)");
  // Cancelled is final: its list of allowed steps is empty.
  EXPECT_EQ(move(r->id, "pending").error(), "Invalid transition: cancelled -> pending. Allowed: []");
}

// A booking holds one table at a time. Moving it by an edit, or by seating it elsewhere, must free
// the table it held, or that table would stay reserved for nobody.
TEST_F(ReservationsTest, SeatingOrEditingElsewhereGivesTheFirstTableBack) {
  auto r = book(booking("9845012907", "19:00", std::string("tbl-2")));
  ASSERT_TRUE(r.ok()) << r.error();
  models::UpdateReservationInput edit;
  edit.table_id = "tbl-3";
  auto edited = reservations::update_reservation_command(ctx_, {owner_, r->id, edit});
  ASSERT_TRUE(edited.ok()) << edited.error();
  EXPECT_EQ(table_status("tbl-2"), "available");
  EXPECT_EQ(table_status("tbl-3"), "reserved");

  EXPECT_EQ(reservations::seat_reservation_command(ctx_, {owner_, r->id, {}}).error(),
            "Can only seat confirmed reservations. Current status: pending");
  ASSERT_TRUE(move(r->id, "confirmed").ok());
  // The refusal for a blocked table must leave the booking confirmed, since the next call seats
  // that same booking.
  exec("UPDATE tables SET status = 'blocked' WHERE id = 'tbl-4'");
  EXPECT_EQ(reservations::seat_reservation_command(ctx_, {owner_, r->id, {std::string("tbl-4")}}).error(),
            "Table is not available (current status: blocked)");
  // The booking holds tbl-3 but is seated at tbl-1: the one becomes occupied and the other
  // available.
  auto seated = reservations::seat_reservation_command(ctx_, {owner_, r->id, {std::string("tbl-1")}});
  ASSERT_TRUE(seated.ok()) << seated.error();
  EXPECT_EQ(seated->status, "seated");
  EXPECT_EQ(seated->table_id, std::optional<std::string>("tbl-1"));
  EXPECT_EQ(table_status("tbl-1"), "occupied");
  EXPECT_EQ(table_status("tbl-3"), "available");
}

// A booking is due at its start plus the grace of 30 minutes, counted across midnight: yesterday's
// 23:50 falls due at 00:20 today.
TEST_F(ReservationsTest, AutoExpiryMarksDueConfirmedBookingsAfterTheGrace) {
  exec("UPDATE settings SET auto_no_show_enabled = 1, no_show_grace_minutes = 30 WHERE id = 1");
  auto today = book(booking("9845012907", "08:50", std::string("tbl-1")));  // due at 09:20
  auto yesterday_in = booking("9845012908", "23:50", std::string("tbl-2"));
  yesterday_in.reservation_date = "2025-03-13";
  auto yesterday = book(yesterday_in);
  ASSERT_TRUE(today.ok() && yesterday.ok());
  ASSERT_TRUE(move(today->id, "confirmed").ok());
  ASSERT_TRUE(move(yesterday->id, "confirmed").ok());
  // One minute before today's booking is due, so only yesterday's may expire.
  set_now("2025-03-14 09:19:00");
  auto run = reservations::auto_expire_reservations_command(ctx_, {owner_});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->expired_reservation_ids, std::vector<std::string>{yesterday->id});
  EXPECT_EQ(table_status("tbl-2"), "available");
  // The clock now stands exactly at 09:20, which already counts as due. The count of 1 also shows
  // that yesterday's booking is not expired again.
  advance(std::chrono::seconds(60));
  run = reservations::auto_expire_reservations_command(ctx_, {owner_});
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->expired_count, 1);
  EXPECT_EQ(table_status("tbl-1"), "available");
}

// The booking itself is valid, so only the role's missing permission can refuse it.
TEST_F(ReservationsTest, KitchenStaffCannotManageReservations) {
  std::string kitchen = session_for(kKitchenId);
  auto r = reservations::create_reservation_command(ctx_, {kitchen, booking("9845012907", "19:00")});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Permission denied: reservation:manage permission required");
}

// Follows two parties of two through quoting, seating, position and cancelling, then checks that
// an entry from the day before is kept apart.
TEST_F(ReservationsTest, WaitlistQuotesSeatsAndRefusesFinalEntries) {
  commands::CreateWaitlistInput in{" Ravi ", std::string(""), 2, std::nullopt};
  // T4 seats two and is free: the first party waits 0 minutes.
  auto first = waitlist::add_to_waitlist_command(ctx_, {owner_, in});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->customer_name, "Ravi");
  EXPECT_EQ(first->customer_phone, std::optional<std::string>(""));
  EXPECT_EQ(first->quoted_wait_minutes, std::optional<std::int32_t>(0));
  // Gives the second party a later joining time than the first, so that their order in the queue
  // is not a tie.
  advance(std::chrono::seconds(5));
  auto second = waitlist::add_to_waitlist_command(ctx_, {owner_, in});
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->quoted_wait_minutes, std::optional<std::int32_t>(23));  // ceiling(45 * 2 / 4)

  auto seated = waitlist::seat_from_waitlist_command(ctx_, {owner_, first->id, "tbl-4"});
  ASSERT_TRUE(seated.ok()) << seated.error();
  EXPECT_EQ(seated->status, "seated");
  EXPECT_EQ(text("SELECT status FROM tables WHERE id = 'tbl-4'"), "occupied");
  // tbl-1 is named here so that the entry's status, not an occupied table, is the reason; the next
  // check reverses this with a waiting entry and a taken table.
  EXPECT_EQ(waitlist::seat_from_waitlist_command(ctx_, {owner_, first->id, "tbl-1"}).error(),
            "Cannot seat entry with status 'seated'. Only 'waiting' entries can be seated.");
  EXPECT_EQ(waitlist::seat_from_waitlist_command(ctx_, {owner_, second->id, "tbl-4"}).error(),
            "Table is currently 'occupied', not available");
  EXPECT_EQ(waitlist::get_waitlist_position_command(ctx_, {owner_, first->id}).error(), "Entry is no longer waiting");
  auto position = waitlist::get_waitlist_position_command(ctx_, {owner_, second->id});
  ASSERT_TRUE(position.ok());
  // Seating the first party moved the second up from 2 to 1.
  EXPECT_EQ(position->position, 1);
  ASSERT_TRUE(waitlist::cancel_waitlist_entry_command(ctx_, {owner_, second->id}).ok());
  EXPECT_EQ(waitlist::cancel_waitlist_entry_command(ctx_, {owner_, second->id}).error(),
            "Cannot cancel entry with status 'cancelled'. Only 'waiting' entries can be cancelled.");
  EXPECT_EQ(waitlist::cancel_waitlist_entry_command(ctx_, {owner_, "nope"}).error(), "Waitlist entry 'nope' not found");

  // Yesterday's waiting party is neither listed nor queued, and expires.
  exec("INSERT INTO waitlist (id, customer_name, party_size, status, created_at, updated_at) VALUES "
       "('old', 'Old', 2, 'waiting', '2025-03-13 21:00:00', '2025-03-13 21:00:00')");
  auto listed = waitlist::get_waitlist_command(ctx_, {owner_, std::nullopt});
  ASSERT_TRUE(listed.ok()) << listed.error();
  // The two are today's seated and cancelled entries: the list keeps finished ones.
  EXPECT_EQ(listed->size(), 2u);
  auto expired = waitlist::expire_old_waitlist_entries_command(ctx_, {owner_});
  ASSERT_TRUE(expired.ok());
  // Only the old entry is still waiting, so it alone is counted as expired.
  EXPECT_EQ(*expired, 1);
}

}  // namespace
}  // namespace tavolyn::testing
