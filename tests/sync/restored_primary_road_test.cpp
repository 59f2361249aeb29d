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

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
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

// The disk of `till` dies: the program is gone at once, and its folder with it.
void lose(ProgramTerminal& till) {
  till.freeze();
  till.end_frozen();
  std::filesystem::remove_all(till.data_dir());
}

// A backup of `till` in `folder`'s "backups": its path.
std::string back_up(ProgramTerminal& till, const std::filesystem::path& folder) {
  const auto backups = folder / "backups" / till.name();
  std::filesystem::create_directories(backups);
  const json::Value backup = till.call("create_database_backup", {{"exportPath", json::Value(backups.string())}});
  const json::Value* path = backup.find("path");
  EXPECT_TRUE(path != nullptr && path->is_string()) << json::to_json(backup);
  return path != nullptr && path->is_string() ? path->as_string() : std::string();
}

// Every number that names two different rows across `tills`: an order's on
// its business day, a ticket's, a tax invoice's serial.
std::vector<std::string> numbers_named_twice(const std::vector<ProgramTerminal*>& tills) {
  std::vector<std::string> out;
  for (const char* sql : {"SELECT business_date || ' ' || order_number || '|' || id FROM orders",
                          "SELECT kot_number || '|' || id FROM kots",
                          "SELECT invoice_serial || '|' || id FROM orders WHERE invoice_serial IS NOT NULL"}) {
    for (auto& twice : named_twice(ids_by_number(tills, sql))) out.push_back(std::move(twice));
  }
  return out;
}

// Refusals a till keeps, of any origin.
std::vector<std::string> refusals_of(const ProgramTerminal& till) {
  return till.rows("SELECT origin || ' ' || seq || ': ' || reason FROM change_refusals");
}

// Started again after a stop, as the till it was: signed in once it answers.
void start_again(ProgramTerminal& till) {
  till.start(this_release());
  till.sign_in();
}

// A restaurant's primary, set up, and its bar joined to it as T2, each the
// program on a folder of its own; a terrace joins as T3 when asked, and a
// new machine restores a backup at its set-up.
class RestoredTills : public ::testing::Test {
 protected:
  void SetUp() override {
    primary.start(this_release());
    primary.set_up_primary(sync_port);
    bar.start(this_release());
    ASSERT_EQ(bar.join(sync_port, "Bar"), "T2");
  }
  void join_terrace() {
    terrace.start(this_release());
    ASSERT_EQ(terrace.join(sync_port, "Terrace"), "T3");
  }
  // A new machine named `name`, `backup` restored at its set-up.
  ProgramTerminal& new_machine(const std::string& name, const std::string& backup) {
    machines.push_back(std::make_unique<ProgramTerminal>(name, folder.path(), web_port));
    ProgramTerminal& fresh = *machines.back();
    fresh.start(this_release());
    restore_at_setup(fresh, backup);
    return fresh;
  }

  tavolyn::testing::TempDir folder;
  const std::uint16_t web_port = tavolyn::testing::unused_port();
  const std::uint16_t sync_port = tavolyn::testing::unused_port();
  ProgramTerminal primary{"primary", folder.path(), web_port};
  ProgramTerminal bar{"bar", folder.path(), web_port};
  ProgramTerminal terrace{"terrace", folder.path(), web_port};
  std::vector<std::unique_ptr<ProgramTerminal>> machines;
};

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



// A primary restored from its backup at set-up on a new machine, its till
// away through the restore and back on a file that says, at every link (every
// 20 s through the minute), that it holds one more of the primary's changes
// than the primary's head; then that it holds 2^64-1 of them, then 2^63+1. The primary waits
// for its tills the minute from when it first serves them and sells within
// 75 s of it, whatever the till says after; no change number it stores is
// below 1 or beyond the log's columns, and the lost range it noted closes.
TEST_F(RestoredTills, ATillSayingItHoldsMoreThanTheRestoredPrimaryEveryTwentySecondsHoldsNoSaleBeyondTheWait) {
  sell(primary, 1, true);
  sell(bar, 2, true);
  ASSERT_FALSE(::testing::Test::HasFailure());
  ASSERT_TRUE(all_hold_every_order({&primary, &bar}, 30s));
  const std::string backup = back_up(primary, folder.path());
  ASSERT_FALSE(backup.empty());
  bar.stop();
  lose(primary);

  ProgramTerminal& restored = new_machine("restored", backup);
  ASSERT_FALSE(::testing::Test::HasFailure());
  const auto serving = std::chrono::steady_clock::now();
  const auto head = [&] {
    return restored.text("SELECT MAX(seq) FROM (SELECT seq FROM change_heads WHERE origin = 'T1' UNION ALL "
                         "SELECT MAX(seq) FROM change_log WHERE origin = 'T1')");
  };
  // The till's next link says what its file is made to say.
  const auto says = [&](const std::string& held) {
    bar.stop();
    bar.write("UPDATE change_cursors SET seq = " + held + " WHERE origin = 'T1'");
    bar.start(this_release());
  };
  says(std::to_string(std::stoll(head()) + 1));
  auto said_at = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::duration> sold_after;
  int refused = 0;
  std::string last;
  while (!sold_after && std::chrono::steady_clock::now() - serving < 75s) {
    // Again every 20 s while the minute runs, so that its last word comes
    // within the minute before the bound; none as the minute ends, when a
    // start of the till's program would stand in the way of the sale.
    if (std::chrono::steady_clock::now() - said_at >= 20s && std::chrono::steady_clock::now() - serving < 45s) {
      says(std::to_string(std::stoll(head()) + 1));
      said_at = std::chrono::steady_clock::now();
    }
    const auto made = restored.invoke(
        "create_order", json::Value(json::Object{{"token", json::Value(restored.token())},
                                                 {"input", json::Object{{"orderType", json::Value("takeaway")}}}}));
    if (made.status == 200) {
      sold_after = std::chrono::steady_clock::now() - serving;
    } else {
      ++refused;
      last = made.body;
      std::this_thread::sleep_for(500ms);
    }
  }
  ::testing::Test::RecordProperty("refused_before_selling", refused);
  EXPECT_TRUE(sold_after.has_value()) << "refused " << refused << " times within 75 s of serving: " << last;
  if (sold_after) {
    ::testing::Test::RecordProperty(
        "sold_after_serving_ms",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(*sold_after).count()));
  }

  // 2^64-1 and 2^63+1, as a file's signed column hands them out.
  for (const char* held : {"-1", "-9223372036854775807"}) {
    says(held);
    EXPECT_TRUE(eventually([&] { return restored.text("SELECT seq FROM change_epoch_reports WHERE terminal_id = 'T2'") ==
                                        "9223372036854775807"; },
                           30s))
        << held << ": " << restored.text("SELECT seq FROM change_epoch_reports WHERE terminal_id = 'T2'");
  }
  const std::string out_of_range =
      "SELECT (SELECT COUNT(*) FROM change_heads WHERE seq < 1) + (SELECT COUNT(*) FROM change_log WHERE seq < 1) + "
      "(SELECT COUNT(*) FROM change_cursors WHERE seq < 0) + (SELECT COUNT(*) FROM change_epochs WHERE "
      "known_upto < 0 OR from_seq < 1) + (SELECT COUNT(*) FROM change_epoch_reports WHERE seq < 0) + "
      "(SELECT COUNT(*) FROM change_gaps WHERE after_seq < 0 OR upto_seq < 1)";
  EXPECT_EQ(restored.text(out_of_range), "0");
  EXPECT_TRUE(eventually([&] { return restored.text("SELECT COUNT(*) FROM change_gaps") == "0"; }, 90s))
      << ::testing::PrintToString(restored.rows("SELECT after_seq || ' to ' || upto_seq FROM change_gaps"));
  EXPECT_EQ(restored.text(out_of_range), "0");
  // It sells on, the till's word whatever it is.
  sell(restored, 1, true);
}

// The primary sells its last two sales while the bar is away, so that only
// the terrace holds them; its disk dies, and a new machine restores its
// backup while the terrace is away, longer than the minute the primary
// waits for it. It then sells, never under a number the terrace holds of
// its lost sales; at the terrace's return its copies of them are taken back
// as they were, every till holds every sale, no number names two bills,
// and the terrace holds what the primary sold while it was away.
TEST_F(RestoredTills, ATillAwayThroughTheRestoreLongerThanTheWaitComesBackWithThePrimarysLastSalesKept) {
  join_terrace();
  for (ProgramTerminal* t : {&primary, &bar, &terrace}) sell(*t, 1, true);
  ASSERT_FALSE(::testing::Test::HasFailure());
  ASSERT_TRUE(all_hold_every_order({&primary, &bar, &terrace}, 30s));
  const std::string backup = back_up(primary, folder.path());
  ASSERT_FALSE(backup.empty());

  bar.stop();
  const std::vector<std::string> lost{sell(primary, 2, true), sell(primary, 1, false)};
  ASSERT_FALSE(::testing::Test::HasFailure());
  ASSERT_TRUE(all_hold_every_order({&primary, &terrace}, 30s));
  std::vector<std::string> lost_rows;
  for (const auto& id : lost) lost_rows.push_back(order_row(terrace, id));
  lose(primary);
  terrace.stop();
  start_again(bar);

  ProgramTerminal& restored = new_machine("restored", backup);
  ASSERT_FALSE(::testing::Test::HasFailure());
  const std::vector<std::string> sold{sell(restored, 1, true), sell(restored, 3, true)};
  ASSERT_FALSE(::testing::Test::HasFailure());
  std::set<std::string> lost_numbers;
  for (const auto& id : lost) lost_numbers.insert(terrace.text("SELECT order_number FROM orders WHERE id = '" + id + "'"));
  for (const auto& id : sold) {
    const std::string number = restored.text("SELECT order_number FROM orders WHERE id = '" + id + "'");
    EXPECT_FALSE(lost_numbers.contains(number)) << number << " is a lost sale's";
  }

  start_again(terrace);
  const std::vector<ProgramTerminal*> tills{&restored, &bar, &terrace};
  EXPECT_TRUE(all_hold_every_order(tills, 60s)) << "every sale on every till";
  for (std::size_t n = 0; n < lost.size(); ++n) {
    EXPECT_EQ(order_row(restored, lost[n]), lost_rows[n]) << "the terrace's copy of a lost sale, taken back";
  }
  for (const auto& id : sold) EXPECT_EQ(order_row(terrace, id), order_row(restored, id)) << "caught up";
  EXPECT_EQ(numbers_named_twice(tills), std::vector<std::string>{});
  for (ProgramTerminal* t : tills) EXPECT_EQ(refusals_of(*t), std::vector<std::string>{}) << t->name();
}

// The bar holds another bill under the number the primary draws next (two
// lives drew it alike, say): the primary's sale under it is refused there
// and shown, what follows of that sale goes with it, and the primary's next
// sale reaches the bar at once. The bar's catch-up at its next start meets
// the same number in the primary's copy, names that order, and takes the
// rest.
TEST_F(RestoredTills, AChangeRefusedForItsNumberIsShownAndTheChangesAfterItGoOn) {
  const std::string first = sell(primary, 1, true);
  ASSERT_FALSE(::testing::Test::HasFailure());
  ASSERT_TRUE(all_hold_every_order({&primary, &bar}, 30s));
  const std::string number = primary.text("SELECT order_number FROM orders WHERE id = '" + first + "'");
  ASSERT_EQ(number.substr(0, 3), "T1-");
  char next[16];
  std::snprintf(next, sizeof next, "T1-%03d", std::stoi(number.substr(3)) + 1);
  bar.write("CREATE TEMP TABLE planted AS SELECT * FROM orders WHERE id = '" + first +
            "'; UPDATE planted SET id = 'planted-bill', order_number = '" + next +
            "', invoice_serial = NULL, token_number = NULL, table_number = NULL; "
            "INSERT INTO orders SELECT * FROM planted");

  const std::string clash = sell(primary, 2, true);
  const std::string after = sell(primary, 3, true);
  ASSERT_FALSE(::testing::Test::HasFailure());
  ASSERT_EQ(primary.text("SELECT order_number FROM orders WHERE id = '" + clash + "'"), next);
  EXPECT_TRUE(eventually([&] { return order_row(bar, after) == order_row(primary, after); }, 20s))
      << "the bar lacks the sale after the refused one: " << order_row(bar, after) << "\n" << bar.log_tail();
  EXPECT_TRUE(eventually([&] {
    return bar.text("SELECT COUNT(*) FROM change_refusals WHERE order_id = '" + clash + "' AND reason LIKE '%UNIQUE%'") ==
           "1";
  })) << ::testing::PrintToString(refusals_of(bar));

  bar.stop();
  const std::string away = sell(primary, 1, true);
  const auto from = bar.log_size();
  start_again(bar);
  EXPECT_TRUE(eventually([&] { return order_row(bar, away) == order_row(primary, away); }, 30s));
  EXPECT_TRUE(eventually([&] { return !bar.log_lines("Full sync pull: imported", from).empty(); }, 30s))
      << "the catch-up ends: " << bar.log_tail();
  const auto named = bar.log_lines("Failed to import order " + clash, from);
  ASSERT_FALSE(named.empty()) << bar.log_tail();
  EXPECT_NE(named.front().find("the rest taken"), std::string::npos) << named.front();
  EXPECT_EQ(bar.text("SELECT order_number FROM orders WHERE id = 'planted-bill'"), next) << "the bar's own stays";
}

// The same backup restored on a new machine, which sells and dies, and then
// on a second: the bar keeps the first one's sales as its own copies, the
// second numbers past them in a series of its own, and each of its sales
// reaches the bar; no number names two bills, and nothing is refused.
TEST_F(RestoredTills, TheSameBackupRestoredOnTwoMachinesOneAfterTheOtherNumbersTheSecondPastTheFirst) {
  sell(primary, 1, true);
  sell(bar, 1, true);
  ASSERT_FALSE(::testing::Test::HasFailure());
  ASSERT_TRUE(all_hold_every_order({&primary, &bar}, 30s));
  const std::string backup = back_up(primary, folder.path());
  ASSERT_FALSE(backup.empty());
  lose(primary);

  ProgramTerminal& first = new_machine("first", backup);
  ASSERT_FALSE(::testing::Test::HasFailure());
  const std::vector<std::string> first_sold{sell(first, 1, true), sell(first, 2, true)};
  ASSERT_FALSE(::testing::Test::HasFailure());
  ASSERT_TRUE(all_hold_every_order({&first, &bar}, 30s));
  lose(first);

  ProgramTerminal& second = new_machine("second", backup);
  ASSERT_FALSE(::testing::Test::HasFailure());
  const std::vector<std::string> second_sold{sell(second, 2, true), sell(second, 1, true)};
  ASSERT_FALSE(::testing::Test::HasFailure());
  for (const auto& id : second_sold) {
    EXPECT_TRUE(eventually([&] { return order_row(bar, id) == order_row(second, id); }, 20s))
        << "the bar lacks the second machine's sale " << id << ": " << order_row(bar, id);
  }
  for (const auto& id : first_sold) EXPECT_NE(order_row(bar, id), "<none>") << "the first machine's sale " << id;
  const std::string more = sell(bar, 2, true);
  EXPECT_TRUE(eventually([&] { return order_row(second, more) == order_row(bar, more); }, 20s));
  EXPECT_EQ(numbers_named_twice({&second, &bar}), std::vector<std::string>{});
  for (ProgramTerminal* t : {&second, &bar}) EXPECT_EQ(refusals_of(*t), std::vector<std::string>{}) << t->name();
}

// A client's disk dies after it sold on past its backup: a new machine
// restores that backup at set-up and rejoins the primary with the manager
// PIN. Its own sales since the backup come back to it from the primary
// before it sells, and it numbers on past them; each of its new sales
// reaches the primary, and no number names two bills.
TEST_F(RestoredTills, AClientRestoredFromItsOwnBackupGetsItsSalesBackAndNumbersPastThem) {
  sell(bar, 1, true);
  sell(primary, 1, true);
  ASSERT_FALSE(::testing::Test::HasFailure());
  ASSERT_TRUE(all_hold_every_order({&primary, &bar}, 30s));
  const std::string backup = back_up(bar, folder.path());
  ASSERT_FALSE(backup.empty());
  const std::vector<std::string> lost{sell(bar, 2, true), sell(bar, 1, false), sell(bar, 3, true)};
  ASSERT_FALSE(::testing::Test::HasFailure());
  ASSERT_TRUE(all_hold_every_order({&primary, &bar}, 30s));
  lose(bar);

  ProgramTerminal& restored = new_machine("restored", backup);
  ASSERT_FALSE(::testing::Test::HasFailure());
  ASSERT_EQ(restored.text("SELECT terminal_id || '|' || role FROM terminal_config WHERE id = 1"), "T2|client");
  restored.call("rejoin_primary", {{"managerPin", json::Value(testing::kProgramManagerPin)}});
  const std::vector<std::string> sold{sell(restored, 1, true), sell(restored, 2, true)};
  ASSERT_FALSE(::testing::Test::HasFailure());
  int last_lost = 0;
  for (const auto& id : lost) {
    EXPECT_EQ(order_row(restored, id), order_row(primary, id)) << "its own sale since the backup, back before it sold";
    last_lost = std::max(last_lost, std::stoi(primary.text("SELECT substr(order_number, 4) FROM orders WHERE id = '" +
                                                           id + "'")));
  }
  for (const auto& id : sold) {
    const std::string number = restored.text("SELECT order_number FROM orders WHERE id = '" + id + "'");
    const std::string count = number.substr(number.rfind('-') + 1);
    ASSERT_TRUE(!count.empty() && count.find_first_not_of("0123456789") == std::string::npos) << number;
    EXPECT_GT(std::stoi(count), last_lost) << number << ": past its lost sales, in its own series";
  }
  for (const auto& id : sold) {
    EXPECT_TRUE(eventually([&] { return order_row(primary, id) == order_row(restored, id); }, 20s))
        << "the primary lacks " << id << ": " << order_row(primary, id) << "\n" << primary.log_tail();
  }
  const std::vector<ProgramTerminal*> tills{&primary, &restored};
  EXPECT_TRUE(all_hold_every_order(tills, 30s));
  EXPECT_EQ(numbers_named_twice(tills), std::vector<std::string>{});
  for (ProgramTerminal* t : tills) EXPECT_EQ(refusals_of(*t), std::vector<std::string>{}) << t->name();
}

}  // namespace
}  // namespace tavolyn::sync
