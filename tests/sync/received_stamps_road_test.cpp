// Copies of the back office's rows from another terminal (a supplier, a
// platform order, a booking, a shift, a bottle, a reconciliation, ...),
// whichever door they come through (the bar's live link, its push, a till's
// catch-up pull from the primary), stamped far ahead, long before or with
// text that names no time: a stamp ahead of the receiver's clock or of no
// time weighs as the moment the copy came and one long before loses, so that
// the next honest edit of the row is still taken, and the primary can still
// accept a platform order that a far copy had cancelled.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "commands/aggregator/platform_order_desk.hpp"
#include "common/time.hpp"
#include "db/business_date.hpp"
#include "db/local_time.hpp"
#include "joined_terminals.hpp"
#include "receiving_doors.hpp"
#include "stamped_families.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/full_sync/lan_client.hpp"

namespace tavolyn::sync {
namespace {

using full_sync::FullSyncBundle;
using testing::scalar;
using Family = testing::StampedFamily;
using testing::Sent;
using testing::Till;

using Door = testing::ReceivingDoor;

std::int64_t clock_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool a_time_not_ahead_of_the_clock(const std::string& stamp) {
  const auto at = db::stamp_instant(stamp);
  return at && *at <= clock_now();
}

// What a row holds before any copy reaches it, what the copies say, and what
// the honest edit after them says.
constexpr const char* kHeld = "held";
constexpr const char* kHonest = "edited after it";

// The row each family holds before any copy reaches it, with "$ID" for its
// key, "$AT" for its stamp and "$DAY" for the business day, its marked
// column saying "held"; the families a till's catch-up pull is tried with.
struct HeldRow {
  const char* table;
  const char* row;
  bool caught_up;
};

// The owners the rows point at.
constexpr const char* kOwners =
    "INSERT OR IGNORE INTO storage_locations (id, name) VALUES ('loc-stamps', 'Back store');"
    "INSERT OR IGNORE INTO food_waste_categories (id, name) VALUES ('waste-stamps', 'Spoiled');"
    "INSERT INTO suppliers (id, name, is_active, created_at, updated_at) VALUES ('s-owner', 'Dairy', 1, '$AT', '$AT');"
    "INSERT INTO aggregator_reconciliations (id, platform, start_date, end_date, filename, status, created_at, "
    "updated_at) VALUES ('ar-owner', 'swiggy', '$DAY', '$DAY', 'payout.csv', 'completed', '$AT', '$AT');";

const HeldRow kHeldRows[] = {
    {"suppliers",
     "INSERT INTO suppliers (id, name, is_active, created_at, updated_at) VALUES ('$ID', 'held', 1, '$AT', '$AT');",
     true},
    {"aggregator_orders",
     "INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount, "
     "grand_total, terminal_id, created_at, updated_at, business_date) VALUES ('o-$ID', 'T2-$ID', 'delivery', "
     "'active', 0, 0, 0, 0, 0, 'T2', '$AT', '$AT', '$DAY');"
     "INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, rider_name, created_at, "
     "updated_at, business_date) VALUES ('$ID', 'o-$ID', 'swiggy', 'SW-$ID', 'received', 'held', '$AT', '$AT', "
     "'$DAY');",
     true},
    {"purchase_orders",
     "INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, subtotal, tax_amount, "
     "discount_amount, total, notes, terminal_id, created_at, updated_at) VALUES ('$ID', 'PO-$ID', 's-owner', "
     "'ordered', '$DAY', 500, 25, 0, 525, 'held', 'T2', '$AT', '$AT');",
     false},
    {"reservations",
     "INSERT INTO reservations (id, customer_name, customer_phone, party_size, reservation_date, reservation_time, "
     "status, notes, terminal_id, created_at, updated_at) VALUES ('$ID', 'Asha', '9000000001', 4, '$DAY', '20:00', "
     "'confirmed', 'held', 'T2', '$AT', '$AT');",
     false},
    {"waitlist",
     "INSERT INTO waitlist (id, customer_name, party_size, status, notes, terminal_id, created_at, updated_at) VALUES "
     "('$ID', 'Ravi', 2, 'waiting', 'held', 'T2', '$AT', '$AT');",
     false},
    {"shifts",
     "INSERT INTO shifts (id, user_id, user_name, start_at, end_at, opening_cash, closing_cash, expected_cash, "
     "cash_variance, status, notes, terminal_id, created_at, updated_at, business_date) VALUES ('$ID', 'u-t2', "
     "'Meera', '$AT', '$AT', 1000, 1000, 1000, 0, 'closed', 'held', 'T2', '$AT', '$AT', '$DAY');",
     false},
    {"settlement_records",
     "INSERT INTO settlement_records (id, settlement_date, payment_method, gateway_name, pos_amount, settled_amount, "
     "gateway_fees, difference, status, notes, terminal_id, created_at, updated_at) VALUES ('$ID', '$DAY', 'card', "
     "'$ID', 105, 103, 2, 0, 'settled', 'held', 'T2', '$AT', '$AT');",
     false},
    {"open_bottles",
     "INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, initial_ml, current_ml, "
     "status, notes, created_at, updated_at) VALUES ('$ID', (SELECT id FROM stock_items ORDER BY id LIMIT 1), "
     "'loc-stamps', 750, '$AT', 750, 690, 'open', 'held', '$AT', '$AT');",
     false},
    {"physical_counts",
     "INSERT INTO physical_counts (id, count_date, count_time, location_id, status, counted_by, notes, created_at, "
     "updated_at) VALUES ('$ID', '$DAY', '22:00', 'loc-stamps', 'completed', 'u-t2', 'held', '$AT', '$AT');",
     false},
    {"food_wastage_records",
     "INSERT INTO food_wastage_records (id, stock_item_id, location_id, category_id, quantity, unit, estimated_value, "
     "reason, status, recorded_by, notes, terminal_id, business_date, created_at, updated_at) VALUES ('$ID', "
     "(SELECT id FROM stock_items ORDER BY id LIMIT 1), 'loc-stamps', 'waste-stamps', 1.5, 'kg', 90, 'Spoiled', "
     "'pending', 'u-t2', 'held', 'T2', '$DAY', '$AT', '$AT');",
     false},
    {"aggregator_reconciliations",
     "INSERT INTO aggregator_reconciliations (id, platform, start_date, end_date, filename, status, created_at, "
     "updated_at) VALUES ('$ID', 'swiggy', '$DAY', '$DAY', 'payout.csv', 'held', '$AT', '$AT');",
     false},
    {"aggregator_recon_results",
     "INSERT INTO aggregator_recon_results (id, reconciliation_id, match_status, amount_difference, "
     "commission_difference, payout_difference, resolution_status, resolution_notes, created_at) VALUES ('$ID', "
     "'ar-owner', 'matched', 0, 0, 0, 'open', 'held', '$AT');",
     false},
    {"aggregator_events",
     "INSERT INTO aggregator_events (platform, event_type, payload, status, attempts, max_attempts, last_attempt, "
     "error_message, created_at, notice_id) VALUES ('swiggy', 'order_ready', '{}', 'pending', 1, 5, '$AT', 'held', "
     "'$AT', '$ID');",
     false},
};

const HeldRow& held_row_of(const testing::StampedFamily& f) {
  for (const HeldRow& r : kHeldRows) {
    if (std::string_view(r.table) == f.table) return r;
  }
  ADD_FAILURE() << "no held row of " << f.table;
  return kHeldRows[0];
}

struct StampCase {
  const char* tag;
  const char* stamp;
  bool taken;
};
const StampCase kStamps[] = {
    {"far-ahead", "2099-01-01T00:00:00+00:00", true},
    {"long-before", "1990-01-01 08:00:00", false},
    {"no-time", "zzzz", true},
};

std::string with(std::string sql, const std::string& id, const std::string& at, const std::string& day) {
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{"$ID", id}, {"$AT", at}, {"$DAY", day}}) {
    for (auto found = sql.find(mark); found != std::string::npos; found = sql.find(mark, found + value.size())) {
      sql.replace(found, mark.size(), value);
    }
  }
  return sql;
}

class ReceivedStamps : public testing::JoinedTerminals, public ::testing::WithParamInterface<Door> {
 protected:
  void SetUp() override {
    JoinedTerminals::SetUp();
    if (HasFatalFailure()) return;
    held_at_ = format_local_rfc3339(std::chrono::system_clock::now() - std::chrono::hours(1));
    auto day = primary_->db().run(
        [](db::LockedConnection& c) -> Result<std::string> { return db::current_business_date(*c); });
    ASSERT_TRUE(day.ok()) << day.error();
    day_ = *day;
  }

  bool weighed_here(const Family& f) const { return GetParam() != Door::pull || held_row_of(f).caught_up; }
  Till& receiver() { return GetParam() == Door::pull ? *terrace_ : *primary_; }
  std::string id_of(const Family& f, const StampCase& c) const { return std::string(f.table) + "-" + c.tag; }

  // Every family's rows, held alike on the primary and on the terrace where
  // the terrace weighs them.
  void hold_every_row() {
    for (Till* till : {primary_.get(), terrace_.get()}) {
      if (till == terrace_.get() && GetParam() != Door::pull) continue;
      hold(*till, with(kOwners, "", held_at_, day_));
      for (const Family& f : testing::kStampedFamilies) {
        if (!weighed_here(f)) continue;
        for (const StampCase& c : kStamps) hold(*till, with(held_row_of(f).row, id_of(f, c), held_at_, day_));
      }
    }
  }

  std::string held(Till& till, const Family& f, const std::string& column, const std::string& id) {
    return scalar<std::string>(till.db(), "SELECT COALESCE(" + column + ", '(null)') FROM " + f.table + " WHERE " +
                                              f.key + " = '" + id + "'");
  }

  // The copy the bar sends of the row the primary holds.
  FullSyncBundle copy_of(const Family& f, const Sent& sent) {
    auto all = primary_->db().run([&](db::LockedConnection& c) -> Result<FullSyncBundle> {
      return full_sync::export_full_sync_bundle(*c, "T2", true, std::nullopt);
    });
    EXPECT_TRUE(all.ok()) << all.error();
    FullSyncBundle copy;
    copy.terminal_id = "T2";
    copy.sync_date = day_;
    if (all) f.copy(*all, copy, sent);
    // A far copy cancels the platform order; the honest edit has it received
    // again, as the platform still holds it.
    for (auto& o : copy.aggregator_orders) o.status = sent.marker == kHonest ? "received" : "cancelled";
    return copy;
  }

  // The pull of the terrace's catch-up alone: its push (which would bring
  // the primary the terrace's own copy first) is no door of this test.
  void terrace_pulls() {
    const full_sync::LanPeer primary{net::system_http_client(),
                                     "http://127.0.0.1:" + std::to_string(web_->server->port()),
                                     std::chrono::seconds(30),
                                     {{"authorization", "Bearer " + t3_.credential}}};
    const EventEmitter no_events;
    const Status pulled = full_sync::run_full_sync_pull(
        terrace_->db(), primary, format_local(std::chrono::system_clock::now()).substr(0, 10), no_events);
    ASSERT_TRUE(pulled.ok()) << pulled.error();
  }

  // `sent` reaches the receiver through the door: from the bar, or, at a
  // catch-up, as the primary holds it.
  void reaches(const Family& f, const Sent& sent) {
    switch (GetParam()) {
      case Door::entry: {
        const FullSyncBundle copy = copy_of(f, sent);
        ASSERT_TRUE(send_change(RecordsChangedEvent{{std::string(f.table) + "/" + sent.id},
                                                    full_sync::serialize_full_sync_bundle(copy)})
                        .ok());
        const auto log = primary_->manager().sync_log();
        ASSERT_TRUE(::tavolyn::testing::eventually([&] { return log->applied("T2") >= bar_seq_; },
                                                   std::chrono::seconds(30)));
        return;
      }
      case Door::push: {
        auto answer = push(t2_.credential, full_sync::serialize_full_sync_bundle(copy_of(f, sent)));
        ASSERT_EQ(answer.status, 200u) << answer.body.substr(0, 300);
        EXPECT_NE(answer.body.find("\"success\":true"), std::string::npos) << answer.body.substr(0, 300);
        return;
      }
      case Door::pull:
        hold(*primary_, std::string("UPDATE ") + f.table + " SET " + f.marked + " = '" + sent.marker + "', " +
                            f.stamp + " = '" + sent.stamp + "' WHERE " + f.key + " = '" + sent.id + "';");
        terrace_pulls();
        return;
    }
  }

  // A stamp of this moment, once the clock has passed `stored` (julianday()
  // weighs to the millisecond): an edit made after the copy was taken. A
  // stored stamp ahead of the clock has failed the case already, and is not
  // waited for.
  static std::string a_moment_after(const std::string& stored) {
    const auto at = db::stamp_instant(stored);
    if (at && *at <= clock_now()) {
      EXPECT_TRUE(::tavolyn::testing::eventually([&] { return clock_now() > *at + 2'000'000; }));
    }
    return format_local_rfc3339(std::chrono::system_clock::now());
  }

  // The primary's own acceptance of a platform order, as its counter makes it.
  Status primary_accepts(const std::string& id) {
    return primary_->db().run([&](db::LockedConnection& c) -> Status {
      auto tx = c->immediate_transaction();
      if (!tx) return err(tx.error().text());
      auto accepted = aggregator::accept_received_order(*c, primary_->ctx().services, id, std::nullopt);
      if (!accepted) return err(accepted.error());
      if (auto done = tx->commit(); !done) return err(done.error().text());
      return {};
    });
  }

  std::string held_at_;
  std::string day_;
};

TEST_P(ReceivedStamps, ACopyStampedFarAheadLongBeforeOrAtNoTimeFreezesNoRowOfAnyFamily) {
  hold_every_row();
  if (GetParam() == Door::entry) speak_for_the_bar();
  Till& at = receiver();
  for (const Family& f : testing::kStampedFamilies) {
    if (!weighed_here(f)) continue;
    for (const StampCase& c : kStamps) {
      SCOPED_TRACE(std::string(f.name) + ", " + c.tag);
      const std::string id = id_of(f, c);
      const std::string marker = std::string("copy stamped ") + c.tag;
      reaches(f, {id, marker, c.stamp});
      const std::string stamp = held(at, f, f.stamp, id);
      if (c.taken) {
        EXPECT_EQ(held(at, f, f.marked, id), marker);
        EXPECT_TRUE(a_time_not_ahead_of_the_clock(stamp)) << stamp;
      } else {
        EXPECT_EQ(held(at, f, f.marked, id), kHeld);
        EXPECT_EQ(stamp, held_at_);
      }

      reaches(f, {id, kHonest, a_moment_after(stamp)});
      EXPECT_EQ(held(at, f, f.marked, id), kHonest);
      if (std::string_view(f.table) == "aggregator_orders" && GetParam() != Door::pull) {
        // The order the far copy cancelled is the primary's to accept again.
        EXPECT_EQ(held(at, f, "status", id), "received");
        const Status accepted = primary_accepts(id);
        EXPECT_TRUE(accepted.ok()) << accepted.error();
        EXPECT_EQ(held(at, f, "status", id), "accepted");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryDoor, ReceivedStamps, ::testing::Values(Door::entry, Door::push, Door::pull),
                         testing::receiving_door_name);

}  // namespace
}  // namespace tavolyn::sync
