// Tills of two releases side by side while a restaurant upgrades them one at
// a time: terminals of the previous release (older_release_peer.hpp, which
// speaks as that release's program was recorded speaking) and of this one,
// over real loopback sockets. After each step every sale is on every
// terminal, the terminals hold every order alike row for row, nothing of a
// type the older release does not know reached it, and no bill is paid
// beyond its total without being raised.

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>

#include "commands/tables/commands.hpp"
#include "cut_link.hpp"
#include "older_release_peer.hpp"
#include "sync/full_sync/lan_client.hpp"
#include "sync/older_peer.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::OlderRecording;
using testing::OlderTerminal;
using testing::scalar;
using testing::Till;

// A road test waits up to a minute for terminals to agree (the issue's
// bound); on loopback they agree in well under a second.
constexpr auto kAgreeWithin = 60s;

std::vector<std::string> order_ids(db::Database& db) {
  auto ids = db.run([](db::LockedConnection& c) -> Result<std::vector<std::string>> {
    auto got = c->query_column<std::string>("SELECT id FROM orders");
    if (!got) return err(got.error().text());
    return std::move(*got);
  });
  return ids ? *ids : std::vector<std::string>{};
}

// Every order of any of `tills`, row for row alike on all of them.
bool alike(const std::vector<Till*>& tills, std::string* why = nullptr) {
  std::set<std::string> ids;
  for (Till* t : tills) {
    for (auto& id : order_ids(t->db())) ids.insert(std::move(id));
  }
  for (const auto& id : ids) {
    const auto held = tills.front()->order_rows(id);
    for (Till* t : tills) {
      if (t->order_rows(id) == held) continue;
      if (why != nullptr) {
        *why = "order " + id + ":\n";
        for (Till* u : tills) *why += u->id() + ": " + ::testing::PrintToString(u->order_rows(id)) + "\n";
      }
      return false;
    }
  }
  return true;
}

::testing::AssertionResult agree(const std::vector<Till*>& tills) {
  std::string why;
  if (eventually([&] { return alike(tills, &why); }, kAgreeWithin)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << why;
}

std::int64_t completed_payments(Till& till, const std::string& order_id) {
  return scalar<std::int64_t>(
      till.db(), "SELECT COUNT(*) FROM payments WHERE status = 'completed' AND order_id = '" + order_id + "'", -1);
}

// Every older terminal read all it was sent: nothing of an unknown type,
// no record short of a key.
void expect_understood(const std::vector<OlderTerminal*>& older) {
  for (auto* o : older) {
    EXPECT_EQ(o->unknown_variants(), 0u) << o->id() << " was sent a type its release does not know";
    EXPECT_EQ(o->refused_records(), 0u) << o->id() << " was sent a text its release could not read: "
                                         << o->first_refusal();
  }
}

// Each type once, in the order first seen.
std::vector<std::string> first_seen(const std::vector<std::string>& types) {
  std::vector<std::string> out;
  for (const auto& t : types) {
    if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
  }
  return out;
}

struct Quiet {
  Quiet() { ::setenv("TAVOLYN_DISCOVERY", "off", 1); }
  ~Quiet() { ::unsetenv("TAVOLYN_DISCOVERY"); }
};

// The recorded client's id and the numbered changes it sent, in order.
struct RecordedClient {
  std::string id;
  std::vector<SyncMessage> changes;
};

RecordedClient recorded_client(const OlderRecording& recording) {
  RecordedClient out;
  for (const auto& f : recording.frames()) {
    if (f.dir != "c2s") continue;
    auto m = deserialize_sync_message(f.text);
    if (!m) continue;
    if (std::holds_alternative<ClientConnectEvent>(m->payload)) out.id = m->terminal_id;
    if (m->seq && m->terminal_id == out.id) out.changes.push_back(std::move(*m));
  }
  return out;
}

// Reads what the primary sends `older` until a frame of `type` comes: false
// when none comes in time. Every frame read must be of a type its release knows.
bool read_until(testing::RawTerminal& older, std::string_view type) {
  while (auto text = older.read()) {
    auto m = deserialize_sync_message(*text);
    if (!m) {
      ADD_FAILURE() << "an unreadable frame: " << text->substr(0, 200);
      continue;
    }
    EXPECT_TRUE(known_in_release(kFirstRelease, m->payload)) << "sent an older terminal " << message_type_name(*m);
    if (message_type_name(*m) == type) return true;
  }
  return false;
}

// What the previous release's program sent, read by this release: every
// text of the recording reads, and a sale its client sent, replayed to this
// release's primary as it was recorded, lands whole.
TEST(OlderReleaseRecording, EveryRecordedTextReadsAndARecordedSaleLandsWholeOnThisReleasesPrimary) {
  Quiet quiet;
  const auto& recording = OlderRecording::get();
  ASSERT_FALSE(recording.frames().empty());
  for (const auto& f : recording.frames()) {
    if (f.dir == "note" || f.text.starts_with("<close")) continue;
    auto m = deserialize_sync_message(f.text);
    ASSERT_TRUE(m.ok()) << m.error() << "\n" << f.text;
    EXPECT_LT(m->payload.index(), kFirstReleaseTypeCount) << f.text;
    if (f.dir == "c2s" && std::holds_alternative<ClientConnectEvent>(m->payload)) {
      EXPECT_FALSE(std::get<ClientConnectEvent>(m->payload).release) << "it told no release";
    }
  }
  EXPECT_FALSE(recording.payload_keys("client_connect").contains("release"));
  EXPECT_FALSE(recording.payload_keys("log_position").contains("release"));
  const RecordedClient client = recorded_client(recording);
  ASSERT_FALSE(client.id.empty());
  ASSERT_FALSE(client.changes.empty());

  const std::uint16_t port = testing::unused_port();
  Till primary("T1", db::TerminalRole::Primary, port);
  primary.start();
  // It joined this primary while both ran the previous release.
  testing::record_join(primary.db(), client.id);
  testing::RawTerminal older(port);
  older.send(recording.hello_with(testing::kRelayToken));
  ASSERT_TRUE(older.read());  // its position: taken
  // The recorded client's changes in their order, its first sale among them.
  std::optional<std::string> sold;
  for (const auto& m : client.changes) {
    if (const auto* rows = std::get_if<OrderRecordsEvent>(&m.payload); rows && !sold) sold = rows->order_id;
    older.send(m);
  }
  ASSERT_TRUE(sold);
  const std::uint64_t last = *client.changes.back().seq;
  ASSERT_TRUE(eventually([&] { return primary.change_log()->applied(client.id) == last; }, kAgreeWithin))
      << "applied " << primary.change_log()->applied(client.id) << " of " << last;
  EXPECT_GE(scalar<std::int64_t>(primary.db(), "SELECT COUNT(*) FROM order_items WHERE order_id = '" + *sold + "'"),
            1);
  EXPECT_GE(completed_payments(primary, *sold), 1);

  // Its whole copies meet the screen every change meets: one that claims a
  // new order for another till is refused, none of it is written, the older
  // terminal is told nothing it cannot read, and its next change lands.
  const auto whole = std::find_if(client.changes.begin(), client.changes.end(), [&](const SyncMessage& m) {
    const auto* rows = std::get_if<OrderRecordsEvent>(&m.payload);
    return rows != nullptr && rows->order_id == *sold && !rows->orders.empty();
  });
  ASSERT_NE(whole, client.changes.end());
  SyncMessage claimed = *whole;
  claimed.message_id = new_sync_message(client.id, HeartbeatAckEvent{}).message_id;
  claimed.seq = last + 1;
  auto& rows = std::get<OrderRecordsEvent>(claimed.payload);
  const std::string foreign = "older-claims-another-tills-order";
  OrderRecordsEvent only_its_row;
  only_its_row.order_id = foreign;
  only_its_row.orders = {rows.orders.front()};
  rows = std::move(only_its_row);
  rows.orders.front().id = foreign;
  rows.orders.front().terminal_id = "T3";
  rows.orders.front().order_number = "T3-901";
  SyncMessage again = *whole;
  again.seq = last + 2;
  older.send(claimed);
  older.send(again);
  ASSERT_TRUE(eventually([&] { return primary.change_log()->applied(client.id) == last + 2; }, kAgreeWithin))
      << "applied " << primary.change_log()->applied(client.id) << " of " << last + 2;
  EXPECT_EQ(scalar<std::int64_t>(primary.db(), "SELECT COUNT(*) FROM orders WHERE id = '" + foreign + "'"), 0);
  const auto refused = primary.manager().sync_state().refused_changes;
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].origin, client.id);
  EXPECT_EQ(refused[0].seq, last + 1);
  EXPECT_TRUE(refused[0].reason.starts_with("Refused order " + foreign)) << refused[0].reason;
  EXPECT_GE(completed_payments(primary, *sold), 1);
  // Asked for its position, it reads every frame before the answer.
  older.send(new_sync_message(client.id, LogRequestEvent{client.id, {}, true}));
  EXPECT_TRUE(read_until(older, "log_position"));
}

std::vector<SyncMessage> order_entries(Till& till) {
  std::vector<SyncMessage> out;
  for (const auto& text : till.change_log()->texts_after(till.id(), 0, 1000)) {
    auto m = deserialize_sync_message(text);
    if (m && std::holds_alternative<OrderRecordsEvent>(m->payload)) out.push_back(std::move(*m));
  }
  return out;
}

// This release's entries carry what a change wrote: its lists that hold no
// row left out, an order's row as the columns written. The older reader
// refuses every one of them as written; in the first release's text each
// reads, the order whole under the entry's own envelope and number.
TEST(OlderReleaseRecording, ThisReleasesEntriesAsWrittenAreRefusedThereAndReadInTheTextOfItsRelease) {
  Quiet quiet;
  Till till("T2", db::TerminalRole::Client, testing::unused_port());
  till.set_manager_pin("1234");
  const std::string order_id = testing::sell_takeaway(till, 2);  // three lines
  ASSERT_FALSE(order_id.empty());
  ASSERT_TRUE(till.send_kot(order_id).ok());
  const double bill = scalar<double>(till.db(), "SELECT grand_total FROM orders WHERE id = '" + order_id + "'");
  ASSERT_TRUE(till.pay(order_id, bill, "T2-pay").ok());
  auto refunded = till.refund_unit(order_id);
  ASSERT_TRUE(refunded.ok()) << refunded.error();

  const auto entries = order_entries(till);
  ASSERT_GE(entries.size(), 5u);
  bool columns_alone = false;
  for (const auto& entry : entries) {
    SCOPED_TRACE(*entry.seq);
    columns_alone |= std::get<OrderRecordsEvent>(entry.payload).order_columns.has_value();
    const auto as_written = testing::read_as_older(serialize_sync_message(entry));
    EXPECT_EQ(as_written.outcome, testing::OlderReading::Outcome::refused);
    EXPECT_NE(as_written.why.find("missing field"), std::string::npos) << as_written.why;

    auto spoken = older_release_text(till.db(), kFirstRelease, entry);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->find("\"orderColumns\""), std::string::npos);
    const auto read = testing::read_as_older(*spoken);
    ASSERT_EQ(read.outcome, testing::OlderReading::Outcome::read) << read.why;
    EXPECT_EQ(read.message->message_id, entry.message_id);
    EXPECT_EQ(read.message->seq, entry.seq);
    const auto& copy = std::get<OrderRecordsEvent>(read.message->payload);
    ASSERT_EQ(copy.orders.size(), 1u);
    EXPECT_EQ(copy.order_items.size(), 3u);
    EXPECT_EQ(copy.payments.size(), 1u);
    EXPECT_EQ(copy.credit_notes.size(), 1u);
    EXPECT_FALSE(copy.kots.empty());
  }
  EXPECT_TRUE(columns_alone) << "no entry carried the order's columns alone";
  // This release's own texts go to a terminal of this release as written.
  EXPECT_EQ(text_in_release(kSyncRelease, entries.back()), serialize_sync_message(entries.back()));
}

// A till of the second release hands its link's first word, the primary's
// position, to whatever listens as it comes, and its follower may start
// listening after it: it then never asks for the log, and no logged change
// reaches it. While such a till answers heartbeats without having asked,
// each answer brings the position again; once it asked, or for a till of
// this release (which keeps the position for its follower), none does.
TEST(OlderReleaseLink, AClientOfTheSecondReleaseThatNeverAskedIsToldThePositionAgainUntilItAsks) {
  Quiet quiet;
  const std::uint16_t port = testing::unused_port();
  Till primary("T1", db::TerminalRole::Primary, port);
  primary.start();
  // The frames `link` is sent until the answer to a lock request it sends
  // last (what the primary does with each frame before it, it has done).
  const auto types_before_lock_answer = [](testing::RawTerminal& link, const std::string& id) {
    link.send(new_sync_message(id, LockRequestEvent{"marker-" + id, "no-such-table", id}));
    std::vector<std::string> types;
    while (auto text = link.read()) {
      auto m = deserialize_sync_message(*text);
      if (!m) continue;
      if (std::holds_alternative<LockResponseEvent>(m->payload)) return types;
      types.push_back(std::string(message_type_name(*m)));
    }
    ADD_FAILURE() << id << " heard no answer to its lock request";
    return types;
  };
  const auto count = [](const std::vector<std::string>& types, std::string_view type) {
    return std::count(types.begin(), types.end(), type);
  };
  for (const std::uint32_t release : {kWrittenRowsRelease, kSyncRelease}) {
    SCOPED_TRACE(release);
    const std::string id = release == kSyncRelease ? "T3" : "T2";
    testing::record_join(primary.db(), id);
    testing::RawTerminal link(port);
    SyncMessage hello = testing::hello(id, testing::kRelayToken);
    std::get<ClientConnectEvent>(hello.payload).release = release;
    link.send(hello);
    auto first = link.read();
    ASSERT_TRUE(first);
    auto word = deserialize_sync_message(*first);
    ASSERT_TRUE(word.ok() && std::holds_alternative<LogPositionEvent>(word->payload)) << "its first word: " << *first;
    link.send(new_sync_message(id, HeartbeatAckEvent{id, 1, std::nullopt}));
    EXPECT_EQ(count(types_before_lock_answer(link, id), "log_position"), release == kSyncRelease ? 0 : 1);
    link.send(new_sync_message(id, LogRequestEvent{id, {}, false}));
    link.send(new_sync_message(id, HeartbeatAckEvent{id, 2, std::nullopt}));
    EXPECT_EQ(count(types_before_lock_answer(link, id), "log_position"), 1) << "the answer to its request alone";
  }
}

// What this release added beside what the first release wrote (a lock's
// waiter, a refund row's credit note, the till of a payment) reaches an older
// terminal as keys it passes over: the rest of the message reads and is
// taken.
TEST(OlderReleaseRecording, KeysThisReleaseAddedReachAnOlderTerminalAsKeysItPassesOver) {
  Quiet quiet;
  Till till("T1", db::TerminalRole::Primary, testing::unused_port());
  till.set_manager_pin("1234");
  const std::string order_id = testing::sell_takeaway(till, 0);
  const double bill = scalar<double>(till.db(), "SELECT grand_total FROM orders WHERE id = '" + order_id + "'");
  ASSERT_TRUE(till.pay(order_id, bill, "T1-pay").ok());
  auto refunded = till.refund_unit(order_id);
  ASSERT_TRUE(refunded.ok()) << refunded.error();
  const auto entries = order_entries(till);
  ASSERT_FALSE(entries.empty());
  auto spoken = older_release_text(till.db(), kFirstRelease, entries.back());
  ASSERT_TRUE(spoken);
  EXPECT_NE(spoken->find("\"creditNoteId\":\"" + refunded->credit_note.id + "\""), std::string::npos);
  EXPECT_NE(spoken->find("\"terminalId\":\"T1\""), std::string::npos);
  const auto read = testing::read_as_older(*spoken);
  ASSERT_EQ(read.outcome, testing::OlderReading::Outcome::read) << read.why;
  const auto& copy = std::get<OrderRecordsEvent>(read.message->payload);
  ASSERT_EQ(copy.order_cancellations.size(), 1u);
  EXPECT_EQ(copy.order_cancellations.front().cancel_type, "partial_refund");
  EXPECT_FALSE(copy.order_cancellations.front().credit_note_id);
  ASSERT_EQ(copy.payments.size(), 1u);
  EXPECT_FALSE(copy.payments.front().terminal_id);

  TableLockedEvent held{"lock-1", "table-1", "1", "T1", std::nullopt, UtcTime::from(std::chrono::system_clock::now()),
                        std::string("user-captain")};
  auto lock_text = older_release_text(till.db(), kFirstRelease, new_sync_message("T1", held));
  ASSERT_TRUE(lock_text);
  EXPECT_NE(lock_text->find("\"captainUserId\":\"user-captain\""), std::string::npos);
  const auto lock = testing::read_as_older(*lock_text);
  ASSERT_EQ(lock.outcome, testing::OlderReading::Outcome::read) << lock.why;
  EXPECT_EQ(std::get<TableLockedEvent>(lock.message->payload).terminal_id, "T1");
}

// The rows of the refunds of one order that every terminal must hold alike.
std::vector<std::string> refund_rows(Till& till, const std::string& order_id) {
  std::vector<std::string> rows;
  for (const char* sql : {"SELECT 'note|' || credit_note_number || '|' || printf('%.2f', total_amount) || '|' || status "
                          "FROM credit_notes WHERE original_order_id = ?1 ORDER BY id",
                          "SELECT 'refund|' || id || '|' || printf('%.2f', amount) FROM payment_refunds "
                          "WHERE order_id = ?1 ORDER BY id",
                          "SELECT 'cancel|' || id || '|' || cancel_type || '|' || cancelled_qty FROM order_cancellations "
                          "WHERE order_id = ?1 ORDER BY id"}) {
    auto got = till.db().run([&](db::LockedConnection& c) -> Result<std::vector<std::string>> {
      auto r = c->query_column<std::string>(sql, order_id);
      if (!r) return err(r.error().text());
      return std::move(*r);
    });
    if (got) rows.insert(rows.end(), got->begin(), got->end());
  }
  return rows;
}

::testing::AssertionResult refunds_agree(const std::vector<Till*>& tills, const std::string& order_id) {
  std::string why;
  if (eventually([&] {
        const auto held = refund_rows(*tills.front(), order_id);
        why = ::testing::PrintToString(held);
        if (held.empty()) return false;
        for (Till* t : tills) {
          if (refund_rows(*t, order_id) != held) {
            why += " / " + t->id() + ": " + ::testing::PrintToString(refund_rows(*t, order_id));
            return false;
          }
        }
        return true;
      }, kAgreeWithin)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << why;
}

// The steps of an upgrade, one terminal at a time, while all of them sell.
TEST(ReleasesRoad, TillsUpgradedOneAtATimeKeepEverySaleOnEveryTerminalAndAgreeRowForRow) {
  Quiet quiet;
  const std::uint16_t port = testing::unused_port();

  // All three of the previous release.
  auto p = std::make_unique<OlderTerminal>("T1", OlderTerminal::Role::primary, port);
  auto t2 = std::make_unique<OlderTerminal>("T2", OlderTerminal::Role::client, port);
  auto t3 = std::make_unique<OlderTerminal>("T3", OlderTerminal::Role::client, port);
  ASSERT_TRUE(eventually([&] { return p->linked(2) && t2->linked() && t3->linked(); }));
  int n = 0;
  for (auto* o : {p.get(), t2.get(), t3.get()}) o->sell(n++);
  ASSERT_TRUE(agree({&p->till(), &t2->till(), &t3->till()}));
  // The peer says what the recorded program said after the same commands.
  EXPECT_EQ(first_seen(t2->sent_types()), first_seen(OlderRecording::get().sent_after("client sale")));

  {
    SCOPED_TRACE("the primary upgraded in place under older clients");
    auto primary = std::make_unique<Till>(p->leave_folder(), "T1", db::TerminalRole::Primary, port);
    p.reset();
    primary->start();
    ASSERT_TRUE(eventually([&] { return primary->manager().connected_client_count() == 2 && t2->linked() && t3->linked(); }));
    EXPECT_EQ(primary->manager().older_releases(), (std::vector<std::string>{"T2", "T3"}));
    for (int k = 0; k < 3; ++k) {
      (void)testing::sell_takeaway(*primary, n++);
      t2->sell(n++);
      t3->sell(n++);
    }
    ASSERT_TRUE(agree({primary.get(), &t2->till(), &t3->till()}));
    EXPECT_EQ(primary->change_log()->applied("T2"), t2->own_head());
    EXPECT_EQ(primary->change_log()->applied("T3"), t3->own_head());
    expect_understood({t2.get(), t3.get()});

    // A refund each way: this release's refund rows name their credit note,
    // which the older tills pass over; the older till's name none, and are
    // matched to their note here.
    primary->set_manager_pin("1234");
    t3->till().set_manager_pin("1234");
    const std::string newer_sale = testing::sell_takeaway(*primary, n++);
    const double newer_bill =
        scalar<double>(primary->db(), "SELECT grand_total FROM orders WHERE id = '" + newer_sale + "'");
    ASSERT_TRUE(primary->pay(newer_sale, newer_bill, "T1-refunded").ok());
    ASSERT_TRUE(primary->refund_unit(newer_sale).ok());
    const std::string older_sale = t3->sell(n++);
    const std::string older_note = t3->refund_one(older_sale);
    ASSERT_FALSE(older_note.empty());
    EXPECT_TRUE(refunds_agree({primary.get(), &t2->till(), &t3->till()}, newer_sale));
    EXPECT_TRUE(refunds_agree({primary.get(), &t2->till(), &t3->till()}, older_sale));
    EXPECT_EQ(scalar<std::string>(primary->db(), "SELECT credit_note_id FROM order_cancellations WHERE order_id = '" +
                                                     older_sale + "' AND cancel_type = 'partial_refund'"),
              older_note);
    // A table a waiter holds on a handheld: the lock names the waiter, and the older tills take it as the primary's.
    const std::string table = scalar<std::string>(primary->db(), "SELECT id FROM tables ORDER BY id LIMIT 1");
    ASSERT_FALSE(table.empty());
    ASSERT_TRUE(primary->manager().lock_table_for_this_terminal(table, std::string("user-captain")).success);
    EXPECT_TRUE(eventually([&] { return t2->lock_holder(table) == "T1" && t3->lock_holder(table) == "T1"; }));
    ASSERT_TRUE(agree({primary.get(), &t2->till(), &t3->till()}));
    expect_understood({t2.get(), t3.get()});

    SCOPED_TRACE("one older and one newer till paying one bill at once");
    auto order = primary->open_order(R"({"orderType":"takeaway"})");
    ASSERT_TRUE(order.ok()) << order.error();
    ASSERT_TRUE(primary->add_line(order->id, "item-4", 2).ok());
    ASSERT_TRUE(agree({primary.get(), &t2->till(), &t3->till()}));
    const double bill = scalar<double>(primary->db(), "SELECT grand_total FROM orders WHERE id = '" + order->id + "'");
    // "At once" is each till paying before the other's payment reaches it.
    // Two threads let loose together do not promise that: a loaded machine
    // can deliver the first payment before the second command runs, and that
    // till then rightly refuses to take a paid bill again. So the older till's
    // link is down for the two payments and comes back after them.
    t2->go_apart();
    ASSERT_TRUE(eventually([&] { return !t2->linked() && primary->manager().connected_client_count() == 1; }));
    std::latch at_once(2);
    Result<models::CreatePaymentResult> older_paid = err(std::string("-")), newer_paid = err(std::string("-"));
    std::thread older([&] {
      at_once.arrive_and_wait();
      older_paid = t2->pay(order->id, bill);
    });
    at_once.arrive_and_wait();
    newer_paid = primary->pay(order->id, bill, "T1-pay-at-once");
    older.join();
    t2->come_back();
    ASSERT_TRUE(eventually([&] { return t2->linked() && primary->manager().connected_client_count() == 2; }));
    // The older till asks nobody: both are taken, and the bill is raised.
    ASSERT_TRUE(older_paid.ok()) << older_paid.error();
    ASSERT_TRUE(newer_paid.ok()) << newer_paid.error();
    ASSERT_TRUE(agree({primary.get(), &t2->till(), &t3->till()}));
    for (Till* t : {primary.get(), &t2->till(), &t3->till()}) EXPECT_EQ(completed_payments(*t, order->id), 2) << t->id();
    auto overpaid = payments::get_overpaid_orders_command(primary->ctx(), {primary->token()});
    ASSERT_TRUE(overpaid.ok()) << overpaid.error();
    ASSERT_EQ(overpaid->size(), 1u);
    EXPECT_EQ(overpaid->front().order_id, order->id);
    EXPECT_DOUBLE_EQ(overpaid->front().overpaid, bill);
    expect_understood({t2.get(), t3.get()});

    SCOPED_TRACE("every till upgraded in turn, the first while apart");
    // Its sales while apart wait in its log and its queue, as that release kept them.
    t2->go_apart();
    ASSERT_TRUE(eventually([&] { return !t2->linked(); }));
    const std::string apart_sale = t2->sell(n++);
    t2->sell(n++);
    EXPECT_GT(t2->queued(), 0u);
    const std::uint64_t t2_head = t2->own_head();
    ASSERT_GT(t2_head, primary->change_log()->applied("T2"));
    testing::PrimaryWeb web(*primary);
    full_sync::LanSyncOptions lan;
    lan.primary_port = web.server->port();
    auto c2 = std::make_unique<Till>(t2->leave_folder(), "T2", db::TerminalRole::Client, port);
    t2.reset();
    ASSERT_GT(c2->manager().offline_queue().count(), 0u);
    c2->start(full_sync::lan_full_sync(lan));
    ASSERT_TRUE(eventually([&] { return c2->manager().has_live_link() && primary->manager().older_releases() ==
                                                                               std::vector<std::string>{"T3"}; }));
    // Its own changes and cursors came over from the older file, and what
    // waited in its queue went.
    EXPECT_EQ(c2->change_log()->head("T2"), t2_head);
    EXPECT_TRUE(eventually([&] { return c2->manager().offline_queue().count() == 0; }))
        << c2->manager().offline_queue().count() << " left in its queue";
    EXPECT_TRUE(eventually([&] { return primary->change_log()->applied("T2") == t2_head; }))
        << primary->change_log()->applied("T2") << " of " << t2_head;
    EXPECT_TRUE(eventually([&] { return t3->cursor("T2") == t2_head; })) << t3->cursor("T2") << " of " << t2_head;
    EXPECT_EQ(completed_payments(t3->till(), apart_sale), 1);
    for (int k = 0; k < 3; ++k) {
      (void)testing::sell_takeaway(*c2, n++);
      t3->sell(n++);
      (void)testing::sell_takeaway(*primary, n++);
    }
    ASSERT_TRUE(agree({primary.get(), c2.get(), &t3->till()}));
    const std::uint64_t c2_head = c2->change_log()->head("T2");
    EXPECT_GT(c2_head, t2_head) << "numbered on";
    EXPECT_TRUE(eventually([&] { return primary->change_log()->applied("T2") == c2_head; }))
        << primary->change_log()->applied("T2") << " of " << c2_head;
    EXPECT_TRUE(eventually([&] { return t3->cursor("T2") == c2_head; })) << t3->cursor("T2") << " of " << c2_head;
    expect_understood({t3.get()});

    auto c3 = std::make_unique<Till>(t3->leave_folder(), "T3", db::TerminalRole::Client, port);
    t3.reset();
    c3->start();
    ASSERT_TRUE(eventually([&] { return c3->manager().has_live_link() && primary->manager().older_releases().empty(); }));
    for (int k = 0; k < 2; ++k) {
      (void)testing::sell_takeaway(*c3, n++);
      (void)testing::sell_takeaway(*c2, n++);
      (void)testing::sell_takeaway(*primary, n++);
    }
    ASSERT_TRUE(agree({primary.get(), c2.get(), c3.get()}));
    for (Till* t : {primary.get(), c2.get(), c3.get()}) {
      for (Till* origin : {primary.get(), c2.get(), c3.get()}) {
        if (origin == t) continue;
        const std::uint64_t head = origin->change_log()->head(origin->id());
        EXPECT_TRUE(eventually([&] { return t->change_log()->applied(origin->id()) == head; }))
            << t->id() << "'s cursor of " << origin->id() << ": " << t->change_log()->applied(origin->id()) << " of "
            << head;
      }
      EXPECT_EQ(t->orders_paid_beyond_their_bill(), 1) << t->id() << ": the one bill raised overpaid, no other";
    }
  }
}

// A till upgraded first, under a primary of the previous release: the
// primary grants no payments, so the till decides on its own copy at once,
// and their sales reach each other.
TEST(ReleasesRoad, ANewerClientOfAnOlderPrimaryTakesItsPaymentsOnItsOwnCopyAtOnceAndTheyAgree) {
  Quiet quiet;
  const std::uint16_t port = testing::unused_port();
  OlderTerminal primary("T1", OlderTerminal::Role::primary, port);
  Till till("T2", db::TerminalRole::Client, port);
  till.manager().set_payment_answer_timeout(10s);
  till.start();
  ASSERT_TRUE(eventually([&] { return till.manager().has_live_link() && primary.linked(1); }));
  EXPECT_EQ(till.manager().older_releases(), std::vector<std::string>{"T1"});
  EXPECT_EQ(till.manager().sync_state().older_releases, std::vector<std::string>{"T1"});

  for (int n = 0; n < 4; ++n) {
    const std::string order_id = testing::sell_takeaway(till, n);
    ASSERT_FALSE(order_id.empty());
    ASSERT_TRUE(till.send_kot(order_id).ok());
    const double bill = scalar<double>(till.db(), "SELECT grand_total FROM orders WHERE id = '" + order_id + "'");
    const auto began = std::chrono::steady_clock::now();
    auto paid = till.pay(order_id, bill, "T2-pay-" + std::to_string(n));
    ASSERT_TRUE(paid.ok()) << paid.error();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s) << "it waited for an answer that never comes";
    primary.sell(n);
  }
  ASSERT_TRUE(agree({&primary.till(), &till}));
  // The kitchen's word reaches it too: a ticket this till marks ready.
  const std::string kot =
      scalar<std::string>(till.db(), "SELECT id FROM kots WHERE terminal_id = 'T2' ORDER BY created_at LIMIT 1");
  ASSERT_FALSE(kot.empty());
  auto ready = kots::update_kot_status_command(till.ctx(), {till.token(), kot, {"ready"}});
  ASSERT_TRUE(ready.ok()) << ready.error();
  EXPECT_TRUE(eventually([&] {
    return scalar<std::string>(primary.db(), "SELECT status FROM kots WHERE id = '" + kot + "'") == "ready";
  })) << scalar<std::string>(primary.db(), "SELECT status FROM kots WHERE id = '" + kot + "'");
  EXPECT_EQ(primary.unknown_variants(), 0u) << "it was asked for a grant it cannot read";
  EXPECT_EQ(primary.refused_records(), 0u) << primary.first_refusal();
  // The ready ticket's stock deduction is a change of its own, which may
  // still be on its way.
  EXPECT_TRUE(eventually([&] { return primary.cursor("T2") == till.change_log()->head("T2"); }))
      << primary.cursor("T2") << " of " << till.change_log()->head("T2");
  EXPECT_EQ(till.change_log()->applied("T1"), primary.own_head());
}

// A table split on a till of this release under a primary of the previous
// one: that primary is sent each order's copy whole, that of the order the
// line left as well as the new one's, and reads and takes both (each at the
// till's stamp). That release moves no line between orders and keeps a
// stored line where it is: the order the line left goes first, naming the
// line removed from it, and the new order's copy then brings it anew.
TEST(ReleasesRoad, ASplitOnANewerClientReachesAnOlderPrimaryAsBothOrdersWholeCopies) {
  Quiet quiet;
  const std::uint16_t port = testing::unused_port();
  OlderTerminal primary("T1", OlderTerminal::Role::primary, port);
  Till till("T2", db::TerminalRole::Client, port);
  till.start();
  ASSERT_TRUE(eventually([&] { return till.manager().has_live_link() && primary.linked(1); }));
  for (db::Database* db : {&primary.db(), &till.db()}) {
    auto tables = db->run([](db::LockedConnection& c) -> Status {
      auto w = c->execute_batch("INSERT OR IGNORE INTO tables (id, table_number, section, capacity, status) VALUES "
                                "('sp-a', 'SA', 'main', 4, 'available'), ('sp-b', 'SB', 'main', 4, 'available')");
      if (!w) return err(w.error().text());
      return {};
    });
    ASSERT_TRUE(tables.ok()) << tables.error();
  }
  auto order = till.seat("SA");
  ASSERT_TRUE(order.ok()) << order.error();
  ASSERT_TRUE(till.add_line(order->id, "item-1", 2).ok());
  auto tea = till.add_line(order->id, "item-7", 1);
  ASSERT_TRUE(tea.ok()) << tea.error();
  commands::UpdateTableStatusArgs seated{till.token(), "sp-a", {"occupied", order->id}};
  ASSERT_TRUE(tables::update_table_status_command(till.ctx(), seated).ok());
  ASSERT_TRUE(agree({&primary.till(), &till}));

  commands::SplitTableArgs split{till.token(), {"sp-a", {tea->id}, std::string("sp-b")}};
  auto parted = tables::split_table_command(till.ctx(), split);
  ASSERT_TRUE(parted.ok()) << parted.error();
  const std::string moved_to = parted->new_order.id;
  const auto stamps = [&](db::Database& db) {
    return scalar<std::string>(db, "SELECT group_concat(id || ':' || status || ':' || updated_at, ' ') FROM "
                                    "(SELECT * FROM orders WHERE id IN ('" + order->id + "', '" + moved_to +
                                        "') ORDER BY id)");
  };
  EXPECT_TRUE(eventually([&] { return stamps(primary.db()) == stamps(till.db()); }, kAgreeWithin))
      << stamps(primary.db()) << " on the older primary, " << stamps(till.db()) << " on the till";
  EXPECT_TRUE(eventually([&] { return primary.cursor("T2") == till.change_log()->head("T2"); }))
      << primary.cursor("T2") << " of " << till.change_log()->head("T2");
  EXPECT_TRUE(eventually([&] {
    return scalar<std::string>(primary.db(), "SELECT order_id FROM order_items WHERE id = '" + tea->id + "'") ==
           moved_to;
  }, kAgreeWithin));
  EXPECT_EQ(primary.unknown_variants(), 0u);
  EXPECT_EQ(primary.refused_records(), 0u) << primary.first_refusal();
}

// Changes a log holds no longer (pruned, or never logged there) are not
// asked for without end: the log that lacks them says so, the rows come by
// the full sync, and the cursors move on. T2's own log loses what it sold
// while away; the primary, and T3 after it, take those sales from the full
// sync and then every later change in its turn.
TEST(ReleasesRoad, ChangesALogNoLongerHoldsComeByTheFullSyncAndEveryCursorMovesOn) {
  Quiet quiet;
  const std::uint16_t port = testing::unused_port();
  testing::CuttableLink to_t2(port);
  Till primary("T1", db::TerminalRole::Primary, port);
  Till t2("T2", db::TerminalRole::Client, to_t2.port());
  Till t3("T3", db::TerminalRole::Client, port);
  testing::PrimaryWeb web(primary);
  full_sync::LanSyncOptions lan;
  lan.primary_port = web.server->port();
  TransportOptions transport = testing::loopback_transport();
  transport.client.max_backoff = 400ms;
  primary.start();
  t2.start(full_sync::lan_full_sync(lan), transport);
  t3.start(full_sync::lan_full_sync(lan), transport);
  ASSERT_TRUE(eventually([&] { return primary.manager().connected_client_count() == 2; }));
  (void)testing::sell_takeaway(t2, 0);
  ASSERT_TRUE(agree({&primary, &t2, &t3}));

  to_t2.cut();
  ASSERT_TRUE(eventually([&] { return !t2.manager().has_live_link(); }));
  for (int n = 1; n <= 3; ++n) ASSERT_FALSE(testing::sell_takeaway(t2, n).empty());
  const std::uint64_t head = t2.change_log()->head("T2");
  ASSERT_GT(head, primary.change_log()->applied("T2") + 1);
  // Gone from its own log but the newest, as a prune leaves it.
  ASSERT_TRUE(t2.db().run([&](db::LockedConnection& c) -> Status {
    auto gone = c->execute("DELETE FROM change_log WHERE origin = 'T2' AND seq < ?1", static_cast<std::int64_t>(head));
    if (!gone) return err(gone.error().text());
    return {};
  }).ok());
  to_t2.heal();

  ASSERT_TRUE(agree({&primary, &t2, &t3}));
  EXPECT_EQ(order_ids(primary.db()).size(), 4u);
  // At its head or past it: the healed till may have written since.
  EXPECT_TRUE(eventually([&] { return primary.change_log()->applied("T2") >= head; }))
      << primary.change_log()->applied("T2") << " of " << head;
  EXPECT_TRUE(eventually([&] { return t3.change_log()->applied("T2") >= head; }))
      << t3.change_log()->applied("T2") << " of " << head;
  // And what follows goes in its turn, as before.
  (void)testing::sell_takeaway(t2, 4);
  ASSERT_TRUE(agree({&primary, &t2, &t3}));
  const std::uint64_t later = t2.change_log()->head("T2");
  EXPECT_TRUE(eventually([&] { return t3.change_log()->applied("T2") == later; }));
}

}  // namespace
}  // namespace tavolyn::sync
