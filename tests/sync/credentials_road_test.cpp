// Terminals that join a primary through its bootstrap route (real HTTP,
// the manager PIN) and then try to act as one another, over real loopback
// sockets: the full-sync routes and the sync link take each terminal's own
// credential as that terminal alone; a retired credential and the one a
// terminal held before it joined again open nothing; a terminal that joined
// before credentials (the installation's shared token) still acts as
// itself, never as a terminal that has a credential of its own.

#include <gtest/gtest.h>

#include <algorithm>

#include "commands/setup/join.hpp"
#include "commands/sync/commands.hpp"
#include "crypto/credentials.hpp"
#include "cut_link.hpp"
#include "net/http_client.hpp"
#include "sync/full_sync/bundle.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/messages/order_events.hpp"
#include "sync/sync_client.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Till;

constexpr const char* kManagerPin = "4826";

struct Joined {
  std::string terminal_id;
  std::string credential;
};

class JoinedTerminals : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TAVOLYN_DISCOVERY", "off", 1);
    primary_ = std::make_unique<Till>("T1", db::TerminalRole::Primary, sync_port_);
    ASSERT_TRUE(primary_->db()
                    .run([&](db::LockedConnection& c) -> Status {
                      auto w = c->execute("UPDATE settings SET manager_pin = ?1, setup_completed = 1 WHERE id = 1",
                                          *crypto::hash_pin(kManagerPin));
                      if (!w) return err(w.error().text());
                      return {};
                    })
                    .ok());
    primary_->start();
    web_ = std::make_unique<testing::PrimaryWeb>(*primary_);
    t2_ = join("Bar");
    t3_ = join("Terrace");
    ASSERT_EQ(t2_.terminal_id, "T2");
    ASSERT_EQ(t3_.terminal_id, "T3");
    bar_ = std::make_unique<Till>("T2", db::TerminalRole::Client, sync_port_, t2_.credential);
    terrace_ = std::make_unique<Till>("T3", db::TerminalRole::Client, sync_port_, t3_.credential);
    bar_->start();
    terrace_->start();
    ASSERT_TRUE(eventually([&] { return primary_->manager().connected_client_count() == 2; }));
  }
  void TearDown() override {
    extra_.clear();
    bar_.reset();
    terrace_.reset();
    web_.reset();
    primary_.reset();
    ::unsetenv("TAVOLYN_DISCOVERY");
  }

  Joined join(const std::string& name, std::optional<std::string> again = std::nullopt) {
    setup::JoinHooks hooks;
    hooks.primary_port = web_->server->port();
    auto answer = setup::ask_primary_for_bundle(hooks, "127.0.0.1", {kManagerPin, name, std::nullopt, again});
    EXPECT_TRUE(answer.ok()) << answer.error();
    if (!answer) return {};
    EXPECT_TRUE(answer->sync_token);
    return {answer->assigned_terminal_id, answer->sync_token.value_or("")};
  }

  std::string url(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(web_->server->port()) + path;
  }
  net::HttpResponse push(const std::string& secret, const std::string& bundle) {
    net::HttpRequest r;
    r.method = net::Method::Post;
    r.url = url("/api/sync/push");
    r.headers = {{"authorization", "Bearer " + secret}, {"content-type", "application/json"}};
    r.body = bundle;
    auto answer = net::system_http_client().send(r);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.value_or(net::HttpResponse{});
  }
  unsigned pull_status(const std::string& secret) {
    net::HttpRequest r;
    r.url = url("/api/sync/pull?date=x&mode=full");
    r.headers = {{"authorization", "Bearer " + secret}};
    auto answer = net::system_http_client().send(r);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer ? answer->status : 0;
  }

  // The terrace's sale, held alike on the primary: its order id.
  std::string terrace_sells() {
    auto order = terrace_->open_order(R"({"orderType":"takeaway"})");
    EXPECT_TRUE(order.ok()) << order.error();
    if (!order) return {};
    EXPECT_TRUE(terrace_->add_line(order->id, "item-1", 2).ok());
    auto bill = testing::scalar<double>(terrace_->db(), "SELECT grand_total FROM orders WHERE id = '" + order->id + "'");
    EXPECT_TRUE(terrace_->pay(order->id, bill, "T3-pay-" + order->id).ok());
    EXPECT_TRUE(eventually([&] {
      auto held = primary_->order_rows(order->id);
      return held == terrace_->order_rows(order->id) &&
             std::any_of(held.begin(), held.end(), [](const std::string& row) { return row.starts_with("payment|"); });
    })) << ::testing::PrintToString(primary_->order_rows(order->id));
    return order->id;
  }

  // The primary's copy of the order as a bundle from `sender`, its bill
  // cut to 1.00 and its payment raised to 9,000.00.
  std::string forged_bundle(const std::string& order_id, const std::string& sender) {
    auto bundle = primary_->db().run([&](db::LockedConnection& c) -> Result<full_sync::FullSyncBundle> {
      return full_sync::export_order_records(*c, sender, order_id);
    });
    EXPECT_TRUE(bundle.ok()) << bundle.error();
    if (!bundle) return {};
    EXPECT_FALSE(bundle->orders.empty());
    for (auto& o : bundle->orders) {
      o.grand_total = 1.0;
      o.subtotal = 1.0;
      o.updated_at = "2099-01-01T00:00:00+00:00";
    }
    for (auto& p : bundle->payments) p.amount = 9000.0;
    bundle->terminal_id = sender;
    return full_sync::serialize_full_sync_bundle(*bundle);
  }

  std::optional<std::string> refusal_of(Till& till) {
    auto client = std::dynamic_pointer_cast<SyncClient>(till.manager().get_sync_client());
    return client ? client->refusal() : std::nullopt;
  }
  Till& another(const std::string& id, const std::string& secret) {
    extra_.push_back(std::make_unique<Till>(id, db::TerminalRole::Client, sync_port_, secret));
    extra_.back()->start();
    return *extra_.back();
  }

  testing::LogCapture log_{{"tavolyn_lib::sync::server", "tavolyn_lib::web_server::sync_routes"},
                           spdlog::level::info};
  std::uint16_t sync_port_ = testing::unused_port();
  std::unique_ptr<Till> primary_;
  std::unique_ptr<testing::PrimaryWeb> web_;
  Joined t2_;
  Joined t3_;
  std::unique_ptr<Till> bar_;
  std::unique_ptr<Till> terrace_;
  std::vector<std::unique_ptr<Till>> extra_;
};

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
  // its link ends, and nothing of the shared token speaks for T4 again.
  ASSERT_TRUE(sync_commands::retire_terminal_credential_command(primary_->ctx(), {primary_->token(), "T4"}).ok());
  ASSERT_TRUE(eventually([&] { return primary_->manager().connected_client_count() == 2; }));
  full_sync::FullSyncBundle nothing;
  nothing.terminal_id = "T4";
  nothing.sync_date = "2000-01-01";
  auto as_t4 = push(testing::kRelayToken, full_sync::serialize_full_sync_bundle(nothing));
  EXPECT_EQ(as_t4.status, 403u) << as_t4.body;
  EXPECT_NE(as_t4.body.find("T4 has a credential of its own"), std::string::npos) << as_t4.body;
}

}  // namespace
}  // namespace tavolyn::sync
