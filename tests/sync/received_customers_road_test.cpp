// A copy of a customer from another terminal, whichever door it comes
// through (the bar's live link, its push, a till's catch-up pull from the
// primary): a stamp far ahead weighs as the moment it came, so the next edit
// of the customer still wins there; a change of the credit terms goes on the
// receiver's own audit log, naming the terminal it came from.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "commands/audit/audit_chain.hpp"
#include "common/time.hpp"
#include "db/local_time.hpp"
#include "joined_terminals.hpp"
#include "receiving_doors.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/full_sync/lan_client.hpp"
#include "sync/full_sync/received_audit.hpp"

namespace tavolyn::sync {
namespace {

using testing::scalar;
using testing::Joined;
using testing::Till;

constexpr const char* kFarAhead = "2099-01-01T00:00:00+00:00";

using CustomerDoor = testing::ReceivingDoor;

bool ahead_of_the_clock(const std::string& stamp) {
  const auto at = db::stamp_instant(stamp);
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return !at || *at > now;
}

class ReceivedCustomers : public testing::JoinedTerminals, public ::testing::WithParamInterface<CustomerDoor> {
 protected:
  void SetUp() override {
    full_sync::keep_received_audit_writer(audit::received_change_audit_writer(nullptr));
    JoinedTerminals::SetUp();
    // A customer every till holds alike: on credit terms of 1,000.00, switched off.
    const std::string front =
        "INSERT INTO customers (id, phone, name, loyalty_points, credit_balance, credit_limit, credit_enabled, "
        "created_at, updated_at) VALUES ('c-front', '9800000001', 'Front Desk', 0, 0, 1000, 0, "
        "'2026-12-01T10:00:00+05:30', '2026-12-01T10:00:00+05:30');";
    hold(*primary_, front);
    hold(*terrace_, front);
  }
  void TearDown() override {
    JoinedTerminals::TearDown();
    full_sync::keep_received_audit_writer({});
  }

  // The primary's customer as `sender` sends it: named `name`, stamped `stamp`.
  full_sync::FullSyncBundle copy_of_front(const std::string& sender, const std::string& name,
                                          const std::string& stamp) {
    auto bundle = primary_->db().run([&](db::LockedConnection& c) -> Result<full_sync::FullSyncBundle> {
      return full_sync::export_named_records(*c, sender, {"customers/c-front"}, false);
    });
    EXPECT_TRUE(bundle.ok()) << bundle.error();
    if (!bundle) return {};
    EXPECT_EQ(bundle->customers.size(), 1u);
    for (auto& c : bundle->customers) {
      c.name = name;
      c.updated_at = stamp;
    }
    bundle->terminal_id = sender;
    bundle->sync_date = format_local(std::chrono::system_clock::now()).substr(0, 10);
    return std::move(bundle).value();
  }

  void pushes(const Joined& as, full_sync::FullSyncBundle bundle) {
    auto answer = push(as.credential, full_sync::serialize_full_sync_bundle(bundle));
    ASSERT_EQ(answer.status, 200u) << answer.body.substr(0, 300);
    EXPECT_NE(answer.body.find("\"success\":true"), std::string::npos) << answer.body.substr(0, 300);
  }

  void terrace_catches_up() {
    full_sync::LanSyncOptions options;
    options.primary_port = web_->server->port();
    const EventEmitter no_events;
    ASSERT_TRUE(full_sync::run_lan_full_sync(
                    FullSyncRun{terrace_->db(), terrace_->slot(), no_events, terrace_->shared_db().get()}, options)
                    .ok());
  }

  // The far copy, with a limit of 999,999.00 and credit switched on, as it
  // reaches `receiver` through the door; the terminal that sent it.
  std::string far_copy_reaches(CustomerDoor door) {
    full_sync::FullSyncBundle far = copy_of_front("T2", "Front Desk (the bar's)", kFarAhead);
    for (auto& c : far.customers) {
      c.credit_limit = 999999.0;
      c.credit_enabled = true;
    }
    switch (door) {
      case CustomerDoor::entry: {
        speak_for_the_bar();
        EXPECT_TRUE(
            send_change(RecordsChangedEvent{{"customers/c-front"}, full_sync::serialize_full_sync_bundle(far)}).ok());
        const auto log = primary_->manager().sync_log();
        EXPECT_TRUE(::tavolyn::testing::eventually([&] { return log->applied("T2") >= bar_seq_; }, std::chrono::seconds(30)));
        return "T2";
      }
      case CustomerDoor::push:
        pushes(t2_, far);
        return "T2";
      case CustomerDoor::pull:
        // The primary holds what the bar's far copy left on it before
        // received stamps were bounded; the terrace takes it at its catch-up.
        hold(*primary_,
             "UPDATE customers SET name = 'Front Desk (the bar''s)', credit_limit = 999999, credit_enabled = 1, "
             "updated_at = '" + std::string(kFarAhead) + "' WHERE id = 'c-front';");
        terrace_catches_up();
        return "T1";
    }
    return "";
  }

  // The next edit of the customer, stamped now, as it reaches the receiver.
  void a_later_edit_reaches(CustomerDoor door) {
    const std::string now = format_local_rfc3339(std::chrono::system_clock::now());
    if (door == CustomerDoor::pull) {
      hold(*primary_, "UPDATE customers SET name = 'Front Desk (edited)', updated_at = '" + now +
                          "' WHERE id = 'c-front';");
      terrace_catches_up();
      return;
    }
    full_sync::FullSyncBundle later = copy_of_front("T3", "Front Desk (edited)", now);
    pushes(t3_, later);
  }

  Till& receiver(CustomerDoor door) { return door == CustomerDoor::pull ? *terrace_ : *primary_; }
};

TEST_P(ReceivedCustomers, AFarStampFreezesNoCustomerAndTheLimitItRaisedIsOnTheReceiversRecord) {
  const CustomerDoor door = GetParam();
  Till& at = receiver(door);
  const std::string sender = far_copy_reaches(door);

  EXPECT_EQ(scalar<std::string>(at.db(), "SELECT name FROM customers WHERE id = 'c-front'"), "Front Desk (the bar's)");
  const auto stamp = scalar<std::string>(at.db(), "SELECT updated_at FROM customers WHERE id = 'c-front'");
  EXPECT_FALSE(ahead_of_the_clock(stamp)) << stamp;

  // The limit that lets the customer owe a fortune is on the record, on the
  // receiver's own chain, with what it was and whence it came.
  const std::string audits = "SELECT COUNT(*) FROM audit_logs WHERE action = 'credit_settings_change' AND "
                             "entity_id = 'c-front'";
  EXPECT_EQ(scalar<std::int64_t>(at.db(), audits), 1);
  EXPECT_EQ(scalar<std::string>(at.db(), "SELECT details || ' | ' || COALESCE(terminal_id, '') || ' | ' || "
                                         "COALESCE(user_id, 'no user') FROM audit_logs WHERE action = "
                                         "'credit_settings_change' AND entity_id = 'c-front'"),
            "customer_id=c-front, received_from=" + sender +
                ", credit_limit=1000.00->999999.00, credit_enabled=false->true | " + at.id() + " | no user");

  // The next edit, stamped now, is taken; it leaves the terms as they were,
  // and no record of a change of them.
  a_later_edit_reaches(door);
  EXPECT_EQ(scalar<std::string>(at.db(), "SELECT name FROM customers WHERE id = 'c-front'"), "Front Desk (edited)");
  EXPECT_EQ(scalar<std::int64_t>(at.db(), audits), 1);
}

// A table's state from the bar's link, and the primary's set-up and settings
// at a till's catch-up, stamped far ahead: each is stored stamped no later
// than the receiver's clock, and the next change of it is taken.
TEST_F(ReceivedCustomers, AFarStampOnATableTheSetUpOrTheSettingsWeighsAsTheMomentItCame) {
  hold(*primary_, "INSERT INTO tables (id, table_number, capacity, status, updated_at) VALUES "
                  "('t-far', 'F1', 4, 'available', '2026-12-01T10:00:00+05:30');");
  speak_for_the_bar();
  TableStatusChangedEvent far{"t-far", "F1", "available", "reserved", std::nullopt};
  far.updated_at = kFarAhead;
  ASSERT_TRUE(send_change(far).ok());
  const auto log = primary_->manager().sync_log();
  ASSERT_TRUE(::tavolyn::testing::eventually([&] { return log->applied("T2") >= bar_seq_; }, std::chrono::seconds(30)));
  EXPECT_EQ(scalar<std::string>(primary_->db(), "SELECT status FROM tables WHERE id = 't-far'"), "reserved");
  const auto table_stamp = scalar<std::string>(primary_->db(), "SELECT updated_at FROM tables WHERE id = 't-far'");
  EXPECT_FALSE(ahead_of_the_clock(table_stamp)) << table_stamp;
  TableStatusChangedEvent later{"t-far", "F1", "reserved", "available", std::nullopt};
  later.updated_at = format_local_rfc3339(std::chrono::system_clock::now());
  ASSERT_TRUE(send_change(later).ok());
  ASSERT_TRUE(::tavolyn::testing::eventually([&] { return log->applied("T2") >= bar_seq_; }, std::chrono::seconds(30)));
  EXPECT_EQ(scalar<std::string>(primary_->db(), "SELECT status FROM tables WHERE id = 't-far'"), "available");

  const std::string category = scalar<std::string>(primary_->db(), "SELECT id FROM categories ORDER BY id LIMIT 1");
  ASSERT_FALSE(category.empty());
  hold(*primary_, "UPDATE categories SET name = 'Far Starters', updated_at = '" + std::string(kFarAhead) +
                      "' WHERE id = '" + category + "'; UPDATE settings SET updated_at = '" + kFarAhead +
                      "', max_discount_percent = 35 WHERE id = 1;");
  terrace_catches_up();
  EXPECT_EQ(scalar<std::string>(terrace_->db(), "SELECT name FROM categories WHERE id = '" + category + "'"),
            "Far Starters");
  for (const std::string& stamp :
       {scalar<std::string>(terrace_->db(), "SELECT updated_at FROM categories WHERE id = '" + category + "'"),
        scalar<std::string>(terrace_->db(), "SELECT updated_at FROM settings WHERE id = 1")}) {
    EXPECT_FALSE(ahead_of_the_clock(stamp)) << stamp;
  }
  const std::string now = format_local_rfc3339(std::chrono::system_clock::now());
  hold(*primary_, "UPDATE categories SET name = 'Starters Again', updated_at = '" + now + "' WHERE id = '" +
                      category + "';");
  terrace_catches_up();
  EXPECT_EQ(scalar<std::string>(terrace_->db(), "SELECT name FROM categories WHERE id = '" + category + "'"),
            "Starters Again");
}

INSTANTIATE_TEST_SUITE_P(EveryDoor, ReceivedCustomers,
                         ::testing::Values(CustomerDoor::entry, CustomerDoor::push, CustomerDoor::pull),
                         testing::receiving_door_name);

}  // namespace
}  // namespace tavolyn::sync
