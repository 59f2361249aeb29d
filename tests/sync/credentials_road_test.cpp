// Terminals that join a primary through its bootstrap route (real HTTP,
// the manager PIN) and then try to act as one another, over real loopback
// sockets: the full-sync routes and the sync link take each terminal's own
// credential as that terminal alone; a retired credential and the one a
// terminal held before it joined again open nothing; a terminal that joined
// before credentials (the installation's shared token) still acts as
// itself, never as a terminal that has a credential of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "commands/sync/commands.hpp"
#include "joined_terminals.hpp"
#include "sync/messages/order_events.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Till;

using testing::Joined;
using testing::JoinedTerminals;

TEST_F(JoinedTerminals, EachJoinerGetsACredentialOfItsOwnAndNeverTheSharedToken) {
  EXPECT_NE(t2_.credential, t3_.credential);
  EXPECT_NE(t2_.credential, testing::kRelayToken);
  EXPECT_EQ(t2_.credential.size(), 64u);
  EXPECT_EQ(pull_status(t2_.credential), 200u);
  EXPECT_EQ(pull_status(t3_.credential), 200u);
  EXPECT_EQ(pull_status(std::string(64, '0')), 401u);
}

TEST_F(JoinedTerminals, APushFromTheBarNamingTheTerraceIsRefusedAndTheTerracesSaleStaysAsItWas) {
  const std::string order = terrace_sells();
  ASSERT_FALSE(order.empty());
  const auto before = primary_->order_rows(order);

  auto as_terrace = push(t2_.credential, forged_bundle(order, "T3"));
  EXPECT_EQ(as_terrace.status, 403u) << as_terrace.body;
  EXPECT_NE(as_terrace.body.find("This terminal's credential is T2's: it cannot act as T3"), std::string::npos)
      << as_terrace.body;
  // Owning up to being the bar changes nothing of the terrace's either.
  auto as_itself = push(t2_.credential, forged_bundle(order, "T2"));
  EXPECT_EQ(as_itself.status, 200u) << as_itself.body;
  // Nor may it speak for a terminal that never joined.
  EXPECT_EQ(push(t2_.credential, forged_bundle(order, "T5")).status, 403u);

  EXPECT_EQ(primary_->order_rows(order), before);
  EXPECT_EQ(primary_->orders_paid_beyond_their_bill(), 0);
}

// The bar, speaking as itself with its own credential, pushes what no
// command would take: each is refused or left out, and afterwards the
// terrace's sale, the owner's sign-in, the primary's customer and its credit
// ledger and Z reports are as they were.
TEST_F(JoinedTerminals, WhatTheBarPushesAsItselfChangesNoOneElsesRecordsNorWhoMaySignIn) {
  const std::string terrace_order = terrace_sells();
  ASSERT_FALSE(terrace_order.empty());
  // The bar's own sale, held alike on the primary.
  auto bar_order = bar_->open_order(R"({"orderType":"takeaway"})");
  ASSERT_TRUE(bar_order.ok()) << bar_order.error();
  ASSERT_TRUE(bar_->add_line(bar_order->id, "item-1", 1).ok());
  const double bill =
      testing::scalar<double>(bar_->db(), "SELECT grand_total FROM orders WHERE id = '" + bar_order->id + "'");
  ASSERT_TRUE(bar_->pay(bar_order->id, bill, "T2-pay-" + bar_order->id).ok());
  ASSERT_TRUE(eventually([&] { return primary_->order_rows(bar_order->id) == bar_->order_rows(bar_order->id); }));
  // A customer the primary registered, owing 294.00.
  exec(*primary_, "INSERT INTO customers (id, phone, name, loyalty_points, credit_balance, created_at, updated_at) "
                  "VALUES ('c-front', '9845000001', 'Front Desk', 0, 294, '2026-12-19 11:00:00', "
                  "'2026-12-19 11:00:00')");

  auto snapshot = [&] {
    std::vector<std::string> held = primary_->order_rows(terrace_order);
    for (const auto& row : primary_->order_rows(bar_order->id)) held.push_back(row);
    for (const char* sql :
         {"SELECT username || '|' || display_name || '|' || password_hash || '|' || COALESCE(pin, '-') || '|' || "
          "is_active FROM users WHERE username = 'owner'",
          "SELECT COUNT(*) || '|' || printf('%.2f', COALESCE(SUM(amount), 0)) FROM credit_transactions",
          "SELECT printf('%.2f', credit_balance) || '|' || loyalty_points FROM customers WHERE id = 'c-front'",
          "SELECT COUNT(*) || '|' || printf('%.2f', COALESCE(SUM(net_sales), 0)) FROM z_reports",
          "SELECT COUNT(*) || '|' || printf('%.2f', COALESCE(SUM(amount), 0)) FROM payments",
          "SELECT COUNT(*) FROM orders"}) {
      held.push_back(testing::scalar<std::string>(primary_->db(), sql));
    }
    return held;
  };
  const auto before = snapshot();
  ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](const std::string& row) { return row.starts_with("owner|"); }));

  // The bar's own sale as a bundle of its own, newer than the primary's.
  auto own = [&](const std::function<void(full_sync::FullSyncBundle&)>& change) {
    auto bundle = bar_->db().run([&](db::LockedConnection& c) -> Result<full_sync::FullSyncBundle> {
      return full_sync::export_order_records(*c, "T2", bar_order->id);
    });
    EXPECT_TRUE(bundle.ok()) << bundle.error();
    if (!bundle) return std::string();
    for (auto& o : bundle->orders) o.updated_at = "2099-01-01T00:00:00+00:00";
    bundle->terminal_id = "T2";
    change(*bundle);
    return full_sync::serialize_full_sync_bundle(*bundle);
  };
  const std::string owner_id = testing::scalar<std::string>(primary_->db(), "SELECT id FROM users WHERE username = 'owner'");
  struct Case {
    const char* what;
    std::function<void(full_sync::FullSyncBundle&)> change;
    unsigned status;
    const char* says;
  };
  const Case cases[] = {
      {"a line priced -280", [](auto& b) { b.order_items.at(0).unit_price = -280; }, 400, "is below 0"},
      {"a payment of -5,000", [](auto& b) { b.payments.at(0).amount = -5000; }, 400, "is below 0"},
      {"a note of 1,001 characters", [](auto& b) { b.orders.at(0).notes = std::string(1001, 'x'); }, 400,
       "characters"},
      {"a charge of 1e308 on the primary's customer",
       [&](auto& b) {
         models::CreditTransaction charge;
         charge.id = "ct-forged";
         charge.customer_id = "c-front";
         charge.transaction_type = "charge";
         charge.amount = 1e308;
         charge.balance_after = 1e308;
         charge.order_id = bar_order->id;
         charge.terminal_id = "T2";
         charge.created_at = "2026-12-31T12:00:00+00:00";
         b.credit_transactions = {charge};
       },
       400, "ct-forged"},
      {"the owner renamed and given another display name",
       [&](auto& b) { b.users = {testing::renamed_owner(owner_id)}; },
       200, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto answer = push(t2_.credential, own(c.change));
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_NE(answer.body.find(c.says), std::string::npos) << answer.body;
    EXPECT_EQ(snapshot(), before);
  }
  // JSON nested a million deep under a key no record has is refused before
  // it is built.
  const std::string deep =
      R"({"terminalId":"T2","unknown":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}";
  auto nested = push(t2_.credential, deep);
  EXPECT_EQ(nested.status, 400u) << nested.body.substr(0, 200);
  // The snapshot holds the owner's name, display name, password and PIN:
  // what signing in as the owner rests on.
  EXPECT_EQ(snapshot(), before);
}

TEST_F(JoinedTerminals, TheBarsLinkNamingTheTerraceIsRefusedAndItsMessagesNamingItAreDropped) {
  const std::string order = terrace_sells();
  ASSERT_FALSE(order.empty());
  const auto before = primary_->order_rows(order);

  // The bar's credential on a link that says it is the terrace.
  Till& impostor = another("T3", t2_.credential);
  ASSERT_TRUE(eventually([&] { return refusal_of(impostor) == std::optional<std::string>(kNotThisTerminal); }));
  EXPECT_TRUE(log_.contains("This terminal's credential is T2's: it cannot act as T3"));

  // On its own link, a message that says it comes from the terrace.
  auto client = bar_->manager().get_sync_client();
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->send(new_sync_message("T3", OrderStatusChangedEvent{order, "paid", "cancelled", "void"}))
                  .ok());
  ASSERT_TRUE(eventually([&] { return log_.contains("terminal_id mismatch (authenticated as T2, claimed T3)"); }));

  EXPECT_EQ(primary_->order_rows(order), before);
  EXPECT_EQ(terrace_->order_rows(order), before);
  // Both real terminals stay linked as themselves.
  EXPECT_EQ(primary_->manager().connected_client_count(), 2u);
}

TEST_F(JoinedTerminals, ARetiredCredentialOpensNothingAndEndsItsLink) {
  auto retired = sync_commands::retire_terminal_credential_command(primary_->ctx(), {primary_->token(), "T2"});
  ASSERT_TRUE(retired.ok()) << retired.error();
  EXPECT_EQ(*retired, 1);
  ASSERT_TRUE(eventually([&] { return refusal_of(*bar_) == std::optional<std::string>(kTokenRefused); }));
  EXPECT_EQ(primary_->manager().connected_client_count(), 1u);
  EXPECT_EQ(pull_status(t2_.credential), 401u);
  EXPECT_EQ(push(t2_.credential, "{}").status, 401u);
  EXPECT_EQ(pull_status(t3_.credential), 200u);

  auto listed = sync_commands::get_terminal_credentials_command(primary_->ctx(), {primary_->token()});
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_TRUE((*listed)[0].retired_at);
  EXPECT_FALSE((*listed)[1].retired_at);
  EXPECT_EQ(testing::scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM audit_logs WHERE action = "
                                                           "'terminal_credential_retired' AND entity_id = 'T2'"),
            1);
}

TEST_F(JoinedTerminals, JoiningAgainRetiresTheCredentialHeldBefore) {
  Joined again = join("Terrace", "T3");
  EXPECT_EQ(again.terminal_id, "T3");
  EXPECT_NE(again.credential, t3_.credential);
  EXPECT_EQ(pull_status(t3_.credential), 401u);
  EXPECT_EQ(pull_status(again.credential), 200u);
  // The terrace still linked with the old one is refused once it reconnects.
  Till& old_copy = another("T3", t3_.credential);
  ASSERT_TRUE(eventually([&] { return refusal_of(old_copy) == std::optional<std::string>(kTokenRefused); }));
}

TEST_F(JoinedTerminals, ATerminalThatJoinedBeforeCredentialsActsAsItselfOnlyWithTheSharedToken) {
  const std::string order = terrace_sells();
  ASSERT_FALSE(order.empty());
  const auto before = primary_->order_rows(order);

  // T4 joined before credentials: its shared token still links it as T4.
  Till& old_till = another("T4", testing::kRelayToken);
  ASSERT_TRUE(eventually([&] { return primary_->manager().connected_client_count() == 3; }));
  EXPECT_FALSE(refusal_of(old_till));
  EXPECT_EQ(pull_status(testing::kRelayToken), 200u);
  // But never as a terminal that has a credential of its own, nor the primary.
  Till& posing = another("T3", testing::kRelayToken);
  ASSERT_TRUE(eventually([&] { return refusal_of(posing) == std::optional<std::string>(kNotThisTerminal); }));
  auto as_terrace = push(testing::kRelayToken, forged_bundle(order, "T3"));
  EXPECT_EQ(as_terrace.status, 403u);
  EXPECT_NE(as_terrace.body.find("T3 has a credential of its own"), std::string::npos) << as_terrace.body;
  EXPECT_EQ(push(testing::kRelayToken, forged_bundle(order, "T1")).status, 403u);
  EXPECT_EQ(primary_->order_rows(order), before);

  // Once the owner retires T4 the shared token no longer acts as it either:
  // its link ends, and, T4 being the last terminal it acted as, it opens
  // nothing at all.
  ASSERT_TRUE(sync_commands::retire_terminal_credential_command(primary_->ctx(), {primary_->token(), "T4"}).ok());
  ASSERT_TRUE(eventually([&] { return primary_->manager().connected_client_count() == 2; }));
  full_sync::FullSyncBundle nothing;
  nothing.terminal_id = "T4";
  nothing.sync_date = "2000-01-01";
  auto as_t4 = push(testing::kRelayToken, full_sync::serialize_full_sync_bundle(nothing));
  EXPECT_EQ(as_t4.status, 401u) << as_t4.body;
  EXPECT_NE(as_t4.body.find(kSharedTokenRetired), std::string::npos) << as_t4.body;
}

// The installation's shared token hands out the primary's data (the pull,
// the backup with every user's hashes, the purchase data) only while a
// terminal that joined before credentials still syncs with it. The two
// joined here hold credentials of their own, so it opens nothing; a till
// of the previous release opens it again, until that till joins again, or
// until the owner retires the token.
TEST_F(JoinedTerminals, TheSharedTokenOpensThePullAndTheBackupOnlyWhileATerminalThatJoinedBeforeCredentialsUsesIt) {
  const char* kRoutes[] = {"/api/sync/pull?date=x&mode=full", "/api/sync/backup", "/api/sync/purchase-data"};
  auto opened_by = [&](const std::string& secret) {
    std::vector<unsigned> statuses;
    for (const char* route : kRoutes) {
      auto answer = get(route, secret);
      statuses.push_back(answer.status);
      if (answer.status == 401 && secret == testing::kRelayToken) {
        EXPECT_NE(answer.body.find(kSharedTokenRetired), std::string::npos) << route << ": " << answer.body;
      }
    }
    return statuses;
  };
  const std::vector<unsigned> open{200, 200, 200};
  const std::vector<unsigned> shut{401, 401, 401};
  auto using_it = [&] {
    auto listed = sync_commands::get_shared_token_terminals_command(primary_->ctx(), {primary_->token()});
    EXPECT_TRUE(listed.ok()) << listed.error();
    return listed.value_or(std::vector<std::string>{});
  };

  EXPECT_EQ(opened_by(testing::kRelayToken), shut);
  EXPECT_EQ(opened_by(t2_.credential), open);
  EXPECT_EQ(using_it(), std::vector<std::string>{});

  // A till that joined before credentials, as the previous release did.
  another("T4", testing::kRelayToken);
  ASSERT_TRUE(eventually([&] { return primary_->manager().connected_client_count() == 3; }));
  EXPECT_EQ(using_it(), std::vector<std::string>{"T4"});
  EXPECT_EQ(opened_by(testing::kRelayToken), open);
  // It joins again: a credential of its own, and the token shuts.
  Joined again = join("Till 4", "T4");
  EXPECT_EQ(again.terminal_id, "T4");
  EXPECT_EQ(using_it(), std::vector<std::string>{});
  EXPECT_EQ(opened_by(testing::kRelayToken), shut);
  EXPECT_EQ(opened_by(again.credential), open);

  // Another such till, and the owner retires the token: its link ends,
  // and the token opens nothing, the link included.
  Till& oldest = another("T5", testing::kRelayToken);
  ASSERT_TRUE(eventually([&] { return refusal_of(oldest) == std::nullopt && oldest.manager().has_live_link(); }));
  EXPECT_EQ(opened_by(testing::kRelayToken), open);
  auto retired = sync_commands::retire_shared_sync_token_command(primary_->ctx(), {primary_->token()});
  ASSERT_TRUE(retired.ok()) << retired.error();
  EXPECT_EQ(*retired, std::vector<std::string>{"T5"});
  ASSERT_TRUE(eventually([&] { return refusal_of(oldest) == std::optional<std::string>(kNotThisTerminal); }));
  EXPECT_EQ(opened_by(testing::kRelayToken), shut);
  EXPECT_EQ(push(testing::kRelayToken, "{}").status, 401u);
  EXPECT_EQ(using_it(), std::vector<std::string>{});
  EXPECT_EQ(testing::scalar<std::int64_t>(primary_->db(), "SELECT COUNT(*) FROM audit_logs WHERE action = "
                                                           "'shared_sync_token_retired' AND details = 'closed to T5'"),
            1);
  // The terminals with credentials of their own sync on as before.
  EXPECT_EQ(opened_by(t3_.credential), open);
}

}  // namespace
}  // namespace tavolyn::sync
