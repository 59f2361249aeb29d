/*
 * Runs the cash drawer and shift commands against the fixture's database and clock, checking both
 * the records they return and the rows they leave behind. Two test classes wrap the commands in
 * short helpers that act as the owner unless another token is passed. Cash entries are tested for
 * input rules, business date, audit lines and who may delete them; shifts for who may open and
 * close them, the cash expected at closing, and the length of the history. The clock is moved by
 * hand, because business dates and the span of a shift follow from it.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>

#include "commands/payments/drawer.hpp"
#include "payments_fixture.hpp"

namespace tavolyn::payments {
namespace {

using testing::PaymentsTest;

class CashEntryTest : public PaymentsTest {
 protected:
  Result<CashEntry> add(const std::string& type, double amount, const std::string& reason,
                        std::optional<std::string> notes = std::nullopt, const std::string& token = "") {
    // An empty token means owner_ as it stands at the time of the call, so a test that assigns a
    // new session to owner_ has its later entries made with that one.
    return add_cash_entry_command(ctx_, {{type, amount, reason, std::move(notes)}, token.empty() ? owner_ : token});
  }
};

TEST_F(CashEntryTest, RecordsTrimmedEntriesOfTheBusinessDayWithTheirAudit) {
  // Outer spaces are cut from the reason, and notes made of spaces alone come back as no notes at
  // all.
  auto in = add("cash_in", 500, "  Safe Drop ", std::string("   "));
  ASSERT_TRUE(in.ok()) << in.error();
  EXPECT_EQ(in->reason, "Safe Drop");
  EXPECT_EQ(in->notes, std::nullopt);
  EXPECT_EQ(in->terminal_id, "T1");  // no terminal set up yet: the default, which the Z report counts
  EXPECT_EQ(in->business_date, "2025-03-14");
  EXPECT_EQ(in->created_at, "2025-03-14 09:15:00");
  EXPECT_EQ(in->user_name, "owner");
  // Joining with NULL gives NULL in SQLite, so a text that ends in a bare bar means the audit row
  // holds an empty terminal, not NULL, even though the entry itself says T1.
  EXPECT_EQ(text("SELECT details || '|' || terminal_id FROM audit_logs WHERE action = 'cash_entry_added'"),
            "Cash In: Rs.500.00 \xE2\x80\x94 Safe Drop|");

  // Half a minute apart, so the two entries differ in created_at and the newest-first check has no
  // tie to break.
  advance(std::chrono::seconds(30));
  // A cashier may add an entry, though deleting one takes the billing permission. The owner's list
  // below shows it too, since it goes by business date and not by who made the entry.
  auto out = add("cash_out", 987.5, "Vendor", std::string(" paid milk "), session_for(testing::kCashierId));
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->notes, "paid milk");
  auto list = get_cash_entries_command(ctx_, {owner_, "2025-03-14"});
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].id, out->id);  // newest first
  EXPECT_TRUE(get_cash_entries_command(ctx_, {owner_, "2025-03-13"})->empty());

  struct Case {
    const char* type;
    double amount;
    const char* reason;
    const char* expected;
  };
  // The type must match exactly: a leading space, capitals or a hyphen are refused, where a reason
  // would be trimmed. Rows with two faults fix the order of the checks: " cash_in" with -5 reports
  // the type, and 0 with an empty reason reports the amount, so type comes before amount and
  // amount before reason.
  const Case refusals[] = {
      {" cash_in", -5, "x", "Invalid entry_type. Must be 'cash_in' or 'cash_out'."},
      {"CASH_IN", 5, "x", "Invalid entry_type. Must be 'cash_in' or 'cash_out'."},
      {"cash-out", 5, "x", "Invalid entry_type. Must be 'cash_in' or 'cash_out'."},
      {"cash_in", 0, "", "Amount must be greater than zero."},
      {"cash_out", -5, "x", "Amount must be greater than zero."},
      {"cash_in", 5, "   ", "Reason is required."},
  };
  for (const auto& c : refusals) {
    auto r = add(c.type, c.amount, c.reason);
    ASSERT_FALSE(r.ok()) << c.expected;
    EXPECT_EQ(r.error(), c.expected);
  }
  EXPECT_TRUE(add("cash_in", 0.01, "Tips").ok());
  // The two entries above and the one of 0.01 make three, so the six refusals stored nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM cash_entries"), 3);
}

// An entry and its audit line are one change of the drawer: one commit each way.
TEST_F(CashEntryTest, AddingOrDeletingAnEntryCommitsOnce) {
  std::atomic<int> commits{0};
  auto hook = [&](bool on) {
    with_conn([&](db::Connection& c) {
      // SQLite takes a plain function pointer here, so the lambda captures nothing and reaches the
      // counter through the void pointer. It returns 0 to let the commit go ahead; any other value
      // would turn the commit into a rollback.
      if (on) sqlite3_commit_hook(c.raw(), [](void* n) { return ++*static_cast<std::atomic<int>*>(n), 0; }, &commits);
      else sqlite3_commit_hook(c.raw(), nullptr, nullptr);
      return 0;
    });
  };
  hook(true);
  // What the session check alone commits (its last-activity stamp), measured by a read.
  ASSERT_TRUE(get_cash_entries_command(ctx_, {owner_, "2025-03-14"}).ok());
  // Reading with exchange also sets the counter back to zero, so each command below is counted
  // from a fresh start.
  const int session = commits.exchange(0);
  auto in = add("cash_in", 200, "Float top-up");
  ASSERT_TRUE(in.ok()) << in.error();
  // One commit beyond the session's own. Were the entry and its audit line committed apart, this
  // would be session + 2.
  EXPECT_EQ(commits.exchange(0), session + 1);
  ASSERT_TRUE(delete_cash_entry_command(ctx_, {owner_, in->id}).ok());
  EXPECT_EQ(commits.exchange(0), session + 1);
  hook(false);
  // Both lines are still there: deleting an entry leaves the audit line of its adding in place.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action IN ('cash_entry_added', 'cash_entry_deleted')"), 2);
}

TEST_F(CashEntryTest, OnlyTodaysEntriesMayBeDeletedAndOnlyByBillingManagers) {
  // Set before the entry is added, because the entry takes its terminal when it is made: T2 here,
  // not the default T1.
  exec("INSERT INTO terminal_config (id, terminal_id, role) VALUES (1, 'T2', 'client')");
  auto entry = add("cash_out", 200, "Vendor Payment");
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(entry->terminal_id, "T2");

  // The refusal must leave the entry alone, which the owner's successful delete of the same id
  // then confirms.
  auto cashier = delete_cash_entry_command(ctx_, {session_for(testing::kCashierId), entry->id});
  ASSERT_FALSE(cashier.ok());
  EXPECT_EQ(cashier.error(), "Permission denied: manage:billing permission required");

  auto deleted = delete_cash_entry_command(ctx_, {owner_, entry->id});
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  EXPECT_EQ(*deleted, entry->id);
  EXPECT_EQ(text("SELECT details || '|' || terminal_id FROM audit_logs WHERE action = 'cash_entry_deleted'"),
            "Deleted Cash Out: Rs.200.00 \xE2\x80\x94 Vendor Payment|T2");
  auto twice = delete_cash_entry_command(ctx_, {owner_, entry->id});
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error(), "Cash entry not found.");

  // 02:00 with the day starting at 04:00 belongs to the day before, and is
  // deletable until 04:00.
  exec("UPDATE settings SET business_day_start_hour = 4");
  // 02:00 less the four hours is 22:00 of the 14th, hence the business date expected below.
  set_now("2025-03-15 02:00:00");
  owner_ = session_for(testing::kOwnerId);
  auto late = add("cash_in", 50, "Late float");
  ASSERT_TRUE(late.ok());
  EXPECT_EQ(late->business_date, "2025-03-14");
  // On the stroke of 04:00 the business day is already the 15th, so the entry of the 14th is
  // historical from that second on.
  set_now("2025-03-15 04:00:00");
  owner_ = session_for(testing::kOwnerId);
  auto historical = delete_cash_entry_command(ctx_, {owner_, late->id});
  ASSERT_FALSE(historical.ok());
  EXPECT_EQ(historical.error(), "Cannot delete historical cash entries. Only today's entries can be deleted.");
}

class ShiftTest : public PaymentsTest {
 protected:
  Result<Shift> open(double cash, const std::string& token = "") {
    return open_shift_command(ctx_, {{cash}, token.empty() ? owner_ : token});
  }
  Result<Shift> close(const std::string& id, double cash, std::optional<std::string> notes = std::nullopt,
                      const std::string& token = "") {
    return close_shift_command(ctx_, {id, {cash, std::move(notes)}, token.empty() ? owner_ : token});
  }
};

TEST_F(ShiftTest, OneOpenShiftPerUserAndOnlyTheOpenerCloses) {
  auto shift = open(1000);
  ASSERT_TRUE(shift.ok()) << shift.error();
  EXPECT_EQ(shift->status, "open");
  EXPECT_EQ(shift->start_at, "2025-03-14 09:15:00");
  // Before the terminal is set up it is T1, as every creator names it.
  EXPECT_EQ(shift->terminal_id, "T1");
  auto second = open(5);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "User already has an open shift. Close the current shift before opening a new one.");

  // Two layers: the Result says whether the command worked, the optional inside whether there is a
  // shift. Having none is a success with an empty optional, as the cashier's call shows.
  auto current = get_current_shift_command(ctx_, {owner_});
  ASSERT_TRUE(current.ok());
  ASSERT_TRUE(current->has_value());
  EXPECT_EQ((*current)->id, shift->id);
  std::string cashier = session_for(testing::kCashierId);
  EXPECT_FALSE(get_current_shift_command(ctx_, {cashier})->has_value());

  auto other = close(shift->id, 1000, std::nullopt, cashier);
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), "You can only close your own shift");
  EXPECT_EQ(close("nope", 1).error(), "Shift not found");

  advance(std::chrono::hours(2));
  // Nothing crossed the drawer, so the opening 1000 is expected, and the variance is counted less
  // expected: 990 - 1000 = -10. Empty notes stay an empty string here, unlike the blank notes of a
  // cash entry.
  auto closed = close(shift->id, 990, std::string(""));
  ASSERT_TRUE(closed.ok()) << closed.error();
  EXPECT_EQ(closed->expected_cash, 1000.0);
  EXPECT_EQ(closed->cash_variance, -10.0);
  EXPECT_EQ(closed->notes, "");
  EXPECT_EQ(closed->end_at, "2025-03-14 11:15:00");
  EXPECT_EQ(closed->updated_at, closed->end_at);
  EXPECT_EQ(close(shift->id, 990).error(), "Shift is not open");
  EXPECT_TRUE(open(0).ok());  // the next one may start
}

// Expected cash: opening + cash taken (received less change) - cash refunds
// paid out + cash in - cash out, as the day's drawer counts them.
TEST_F(ShiftTest, ClosingCountsTheDrawerAndASplitCancelledCashShareOnlyOnce) {
  auto shift = open(1000);
  ASSERT_TRUE(shift.ok());
  order_with_total("o-1", "takeaway", 1000);
  order_with_total("o-2", "takeaway", 300);
  exec("UPDATE orders SET shift_id = '" + shift->id + "' WHERE id IN ('o-1', 'o-2')");
  models::CreatePaymentInput cash;
  cash.order_id = "o-1";
  cash.amount = 400;
  cash.payment_method = "cash";
  // The customer hands over 500 for 400 and gets 100 back. The drawer keeps 400, so cash_sales
  // below is 400 + 300 = 700 and not 800.
  cash.received_amount = 500;
  cash.idempotency_key = "k-1";
  auto c1 = pay(cash);
  ASSERT_TRUE(c1.ok());
  ASSERT_TRUE(pay("o-1", 600, "card").ok());
  ASSERT_TRUE(pay("o-2", 300, "cash").ok());
  // The cash share of o-1 is taken back: it was taken, and its refund paid
  // it out again, so it counts once each way and nets to nothing.
  ASSERT_TRUE(cancel_payment_command(ctx_, {owner_, c1->id, std::string("Changed method")}).ok());
  // A cash refund of a payment that still stands leaves the drawer.
  auto p2 = text("SELECT id FROM payments WHERE order_id = 'o-2'");
  exec("INSERT INTO payment_refunds (id, original_payment_id, order_id, amount, reason, refund_method, status, "
       "created_at) VALUES ('r-2', '" + p2 + "', 'o-2', 50, 'cold food', 'cash', 'completed', '2025-03-14 10:00:00')");

  advance(std::chrono::minutes(30));
  ASSERT_TRUE(add_cash_entry_command(ctx_, {{"cash_in", 200, "Float", std::nullopt}, owner_}).ok());
  ASSERT_TRUE(add_cash_entry_command(ctx_, {{"cash_out", 75, "Milk", std::nullopt}, owner_}).ok());
  // Another till's drawer took 500 out meanwhile: not this shift's.
  exec("INSERT INTO cash_entries (id, entry_type, amount, reason, user_id, user_name, terminal_id, created_at, "
       "business_date) SELECT 'ce-t2', 'cash_out', 500, 'Safe drop', user_id, user_name, 'T2', created_at, "
       "business_date FROM cash_entries WHERE reason = 'Milk'");
  // It is now 10:15, past the refund's fixed time of 10:00, so that refund falls within the shift.
  advance(std::chrono::minutes(30));

  auto summary = get_shift_summary_command(ctx_, {owner_, shift->id});
  ASSERT_TRUE(summary.ok()) << summary.error();
  // Its orders are its settled ones, as its Z line's: o-1 lost its cash
  // share and is still open, no sale yet.
  EXPECT_EQ(summary->total_orders, 1);
  EXPECT_EQ(summary->total_sales, 300.0);
  EXPECT_EQ(summary->cash_sales, 700.0);
  // Taken on a bill still open: it crossed the till all the same.
  EXPECT_EQ(summary->card_sales, 600.0);
  EXPECT_EQ(summary->cash_in_total, 200.0);
  EXPECT_EQ(summary->cash_out_total, 75.0);
  // The 400 given back on o-1 and the 50 refunded on o-2.
  EXPECT_EQ(summary->cash_refund_total, 450.0);

  // The summary's figures give the same sum: 1000 + 700 - 450 + 200 - 75 = 1375.
  auto closed = close(shift->id, 1375);
  ASSERT_TRUE(closed.ok()) << closed.error();
  EXPECT_EQ(closed->expected_cash, 1375.0);  // 1000 + 300 - 50 + 200 - 75
  EXPECT_EQ(closed->cash_variance, 0.0);

  // A cash entry after the close does not count for the shift.
  advance(std::chrono::minutes(1));
  ASSERT_TRUE(add_cash_entry_command(ctx_, {{"cash_in", 999, "Later", std::nullopt}, owner_}).ok());
  EXPECT_EQ(get_shift_summary_command(ctx_, {owner_, shift->id})->cash_in_total, 200.0);
}

TEST_F(ShiftTest, HistoryIsTwentyByDefaultAtMostAHundredAndAllWhenNegative) {
  // The rows are a minute apart in created_at and alike in start_at. Sorted by id as text, s99
  // would come first, so expecting s104 below pins the order to time.
  for (int i = 0; i < 105; ++i) {
    exec("INSERT INTO shifts (id, user_id, user_name, start_at, status, created_at) VALUES ('s" + std::to_string(i) +
         "', 'u', 'u', '2025-01-01 00:00:00', 'closed', datetime('2025-01-01', '+" + std::to_string(i) +
         " minutes'))");
  }
  auto history = [&](std::optional<std::int32_t> limit) {
    auto r = get_shift_history_command(ctx_, {owner_, limit});
    // EXPECT and a fallback value, because an ASSERT can't be used in a function that returns
    // something.
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : std::vector<Shift>{};
  };
  auto standard = history(std::nullopt);
  ASSERT_EQ(standard.size(), 20u);
  EXPECT_EQ(standard[0].id, "s104");
  // 250 is cut to 100, 0 is taken literally and gives nothing, and -1 lifts the cap, so all 105
  // come back.
  EXPECT_EQ(history(250).size(), 100u);
  EXPECT_EQ(history(0).size(), 0u);
  EXPECT_EQ(history(-1).size(), 105u);
}

}  // namespace
}  // namespace tavolyn::payments
