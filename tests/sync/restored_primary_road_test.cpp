// A primary's disk dies: three terminals as the programs a restaurant runs,
// on this machine's loopback, the primary and two clients each selling; the
// primary takes a backup, each sells on, and the primary is killed and its
// folder lost. A fresh program restores the backup at its set-up (the
// upload, the manager PIN, the restart) while both clients go on selling,
// before, during and after. The clients rejoin on their own credentials;
// the restored primary takes back from them the sales of its own that its
// disk lost, numbers its next sale past every order and ticket they hold,
// and that sale reaches both clients within seconds. No change number, no
// order number (the invoice's serial) and no ticket number names two
// different rows on any till or across them, every sale is on every till
// once, and nothing is refused.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "crypto/secrets.hpp"
#include "program_terminals.hpp"
#include "selling_thread.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::ProgramTerminal;
using tavolyn::testing::eventually;

std::string this_release() { return TAVOLYN_THIS_RELEASE_PROGRAM; }

constexpr const char* kTakingBack = "taking back its sales from the other terminals";
constexpr auto kPace = 50ms;

// A takeaway of `units` Dal Makhani sent to the kitchen, paid in cash when
// `paid`: its id. A terminal that is still taking back its sales after a
// restore is asked again until it numbers.
std::string sell(ProgramTerminal& till, int units, bool paid) {
  ProgramTerminal::Answer made;
  const bool numbered = eventually(
      [&] {
        made = till.invoke("create_order",
                           json::Value(json::Object{{"token", json::Value(till.token())},
                                                    {"input", json::Object{{"orderType", json::Value("takeaway")}}}}));
        return made.status == 200 || made.body.find(kTakingBack) == std::string::npos;
      },
      90s);
  EXPECT_TRUE(numbered && made.status == 200) << till.name() << " create_order: " << made.body;
  const json::Value order = made.value();
  const json::Value* id = order.find("id");
  if (id == nullptr || !id->is_string()) return {};
  till.call("add_order_item",
            {{"orderId", *id},
             {"input", json::Object{{"itemId", json::Value("item-4")},
                                    {"quantity", json::Value(std::int64_t{units})},
                                    {"idempotencyKey", json::Value(id->as_string() + "-line")}}}});
  till.call("create_kot", {{"input", json::Object{{"orderId", *id}}}});
  if (paid) {
    const double total =
        std::stod(till.text("SELECT printf('%.2f', grand_total) FROM orders WHERE id = '" + id->as_string() + "'"));
    till.call("create_payment", {{"input", json::Object{{"orderId", *id},
                                                        {"amount", json::Value(total)},
                                                        {"paymentMethod", json::Value("cash")},
                                                        {"receivedAmount", json::Value(total)},
                                                        {"idempotencyKey", json::Value(id->as_string() + "-cash")}}}});
  }
  return id->as_string();
}

// Sells on one till from a thread of its own until stopped, every second
// sale paid, at a rush's pace (a sale every 50 ms at most).
class Selling : public testing::SellingThread {
 public:
  explicit Selling(ProgramTerminal& till)
      : SellingThread([&till](int n) { return sell(till, 1 + n % 3, n % 2 == 0); }, kPace) {}
};

// Each order as a till holds it: its number, status and bill, and its
// completed payments.
constexpr const char* kOrderRows =
    "SELECT o.id || '|' || o.business_date || '|' || o.order_number || '|' || o.status || '|' || "
    "printf('%.2f', o.grand_total) || '|' || printf('%.2f', (SELECT COALESCE(SUM(p.amount), 0) FROM payments p "
    "WHERE p.order_id = o.id AND p.status = 'completed')) FROM orders o ORDER BY o.id";

std::string order_row(ProgramTerminal& till, const std::string& id) {
  return till.text(
      "SELECT o.id || '|' || o.order_number || '|' || o.status || '|' || printf('%.2f', o.grand_total) || '|' || "
      "printf('%.2f', (SELECT COALESCE(SUM(p.amount), 0) FROM payments p WHERE p.order_id = o.id AND "
      "p.status = 'completed')) FROM orders o WHERE o.id = '" + id + "'");
}

// The ids that one number names across `tills`: `sql` reads "number|id" rows.
std::map<std::string, std::set<std::string>> ids_by_number(const std::vector<ProgramTerminal*>& tills,
                                                           const std::string& sql) {
  std::map<std::string, std::set<std::string>> out;
  for (ProgramTerminal* t : tills) {
    for (const auto& row : t->rows(sql)) {
      const auto bar = row.rfind('|');
      out[row.substr(0, bar)].insert(row.substr(bar + 1));
    }
  }
  return out;
}

std::vector<std::string> named_twice(const std::map<std::string, std::set<std::string>>& by_number) {
  std::vector<std::string> out;
  for (const auto& [number, ids] : by_number) {
    if (ids.size() > 1) out.push_back(number + " names " + ::testing::PrintToString(ids));
  }
  return out;
}

// Every order of any of `tills`, held alike by all of them.
::testing::AssertionResult all_hold_every_order(const std::vector<ProgramTerminal*>& tills,
                                                std::chrono::milliseconds limit) {
  std::string why;
  if (eventually(
          [&] {
            const auto held = tills.front()->rows(kOrderRows);
            for (ProgramTerminal* t : tills) {
              if (const auto other = t->rows(kOrderRows); other != held) {
                why = t->name() + " holds " + std::to_string(other.size()) + " orders, " + tills.front()->name() +
                      " " + std::to_string(held.size());
                return false;
              }
            }
            return true;
          },
          limit)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << why;
}

// How many times the program has started on its folder, as its log tells.
std::size_t starts_of(const ProgramTerminal& till) { return till.log_lines("Terminal config loaded").size(); }

// The backup at `path` uploaded to the fresh program's set-up, part by
// part, as the wizard's page sends it, and restored with the manager PIN;
// the program then starts again as the backup's terminal.
void restore_at_setup(ProgramTerminal& fresh, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty()) << path;
  constexpr std::size_t kPart = 512 * 1024;
  for (std::size_t at = 0; at < bytes.size(); at += kPart) {
    const std::size_t n = std::min(kPart, bytes.size() - at);
    fresh.call("stage_backup_upload",
               {{"offset", json::Value(std::int64_t(at))},
                {"bytes", json::Value(crypto::encode_base64(std::span(bytes.data() + at, n)))}},
               false);
  }
  const std::size_t started = starts_of(fresh);
  fresh.call("restore_backup_at_setup", {{"managerPin", json::Value(testing::kProgramManagerPin)}}, false);
  (void)fresh.invoke("restart_app", json::Value(json::Object{}));
  ASSERT_TRUE(eventually([&] { return starts_of(fresh) > started; }, 60s)) << "the restored program never restarted";
  fresh.sign_in();
}

TEST(RestoredPrimaryRoad, APrimaryWhoseDiskDiedRestoredOnAFreshProgramTakesBackItsSalesAndNumbersNoneTwice) {
  tavolyn::testing::TempDir folder;
  const std::uint16_t web_port = tavolyn::testing::unused_port();
  const std::uint16_t sync_port = tavolyn::testing::unused_port();
  ProgramTerminal primary("primary", folder.path(), web_port);
  ProgramTerminal bar("bar", folder.path(), web_port);
  ProgramTerminal terrace("terrace", folder.path(), web_port);
  primary.start(this_release());
  primary.set_up_primary(sync_port);
  bar.start(this_release());
  ASSERT_EQ(bar.join(sync_port, "Bar"), "T2");
  terrace.start(this_release());
  ASSERT_EQ(terrace.join(sync_port, "Terrace"), "T3");
  std::vector<ProgramTerminal*> tills{&primary, &bar, &terrace};

  for (int n = 0; n < 2; ++n) {
    for (ProgramTerminal* t : tills) sell(*t, 1 + n, n == 0);
  }
  ASSERT_FALSE(::testing::Test::HasFailure());
  ASSERT_TRUE(all_hold_every_order(tills, 30s)) << "sold before the backup";
  const auto backups = folder.path() / "backups";
  std::filesystem::create_directories(backups);
  const json::Value backup = primary.call("create_database_backup", {{"exportPath", json::Value(backups.string())}});
  const json::Value* path = backup.find("path");
  ASSERT_TRUE(path != nullptr && path->is_string()) << json::to_json(backup);

  // After the backup: what the primary sells now only its clients keep.
  const std::vector<std::string> lost{sell(primary, 3, true), sell(primary, 1, false)};
  for (ProgramTerminal* t : {&bar, &terrace}) sell(*t, 2, true);
  ASSERT_FALSE(::testing::Test::HasFailure());
  ASSERT_TRUE(all_hold_every_order(tills, 30s)) << "sold after the backup";
  const std::vector<std::string> lost_rows{order_row(bar, lost[0]), order_row(bar, lost[1])};

  Selling bar_sells(bar);
  Selling terrace_sells(terrace);
  ASSERT_TRUE(eventually([&] { return bar_sells.count() >= 2 && terrace_sells.count() >= 2; }, 60s));
  // The disk dies: the program is gone at once, and its folder with it.
  primary.freeze();
  primary.end_frozen();
  std::filesystem::remove_all(primary.data_dir());
  const std::size_t apart = bar_sells.count() + terrace_sells.count();
  ASSERT_TRUE(eventually([&] { return bar_sells.count() + terrace_sells.count() >= apart + 4; }, 60s))
      << "the clients sell on without their primary";

  ProgramTerminal restored("restored", folder.path(), web_port);
  restored.start(this_release());
  restore_at_setup(restored, path->as_string());
  ASSERT_FALSE(::testing::Test::HasFailure());
  tills = {&restored, &bar, &terrace};
  ASSERT_EQ(restored.text("SELECT terminal_id || '|' || role FROM terminal_config WHERE id = 1"), "T1|primary");

  // Its lost sales come back from the clients that hold them.
  for (std::size_t n = 0; n < lost.size(); ++n) {
    EXPECT_TRUE(eventually([&] { return order_row(restored, lost[n]) == lost_rows[n]; }, 60s))
        << "lost sale " << lost[n] << " on the restored primary: " << order_row(restored, lost[n]) << " against "
        << lost_rows[n];
  }
  // Its next sale, numbered past them, reaches both clients within seconds.
  const std::string next = sell(restored, 2, true);
  ASSERT_FALSE(next.empty());
  const auto sold_at = std::chrono::steady_clock::now();
  for (ProgramTerminal* client : {&bar, &terrace}) {
    EXPECT_TRUE(eventually([&] { return order_row(*client, next) == order_row(restored, next); }, 15s))
        << client->name() << " lacks the restored primary's sale: " << order_row(*client, next);
  }
  ::testing::Test::RecordProperty(
      "new_sale_on_every_client_ms",
      static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sold_at).count()));
  const std::size_t restored_at = bar_sells.count() + terrace_sells.count();
  ASSERT_TRUE(eventually([&] { return bar_sells.count() + terrace_sells.count() >= restored_at + 4; }, 60s));
  bar_sells.stop();
  terrace_sells.stop();

  EXPECT_TRUE(all_hold_every_order(tills, 60s)) << "every sale on every till";
  ::testing::Test::RecordProperty("changes_taken_back",
                                  static_cast<int>(restored.log_lines("Took back change").size()));
  ::testing::Test::RecordProperty("sales", static_cast<int>(restored.rows(kOrderRows).size()));
  std::set<std::string> sold(lost.begin(), lost.end());
  sold.insert(next);
  for (Selling* s : {&bar_sells, &terrace_sells}) {
    for (const auto& id : s->sold()) sold.insert(id);
  }
  for (const auto& id : sold) {
    EXPECT_NE(order_row(restored, id), "<none>") << id << " is not on the restored primary";
  }
  EXPECT_EQ(named_twice(ids_by_number(tills, "SELECT business_date || ' ' || order_number || '|' || id FROM orders")),
            std::vector<std::string>{})
      << "an order number on two orders";
  EXPECT_EQ(named_twice(ids_by_number(tills, "SELECT kot_number || '|' || id FROM kots")), std::vector<std::string>{})
      << "a ticket number on two tickets";
  EXPECT_EQ(named_twice(ids_by_number(tills, "SELECT origin || ' ' || seq || '|' || json_extract(message, "
                                             "'$.messageId') FROM change_log")),
            std::vector<std::string>{})
      << "a change number on two changes";
  for (ProgramTerminal* t : tills) {
    EXPECT_EQ(t->rows("SELECT origin || ' ' || seq || ': ' || reason FROM change_refusals"), std::vector<std::string>{})
        << t->name();
  }
}

}  // namespace
}  // namespace tavolyn::sync
