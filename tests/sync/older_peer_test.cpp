// What a terminal of an older release is sent in place of this release's
// messages: never a type it does not know, an order's entry as the whole
// order as held here, the rest as it is.

#include <gtest/gtest.h>

#include <algorithm>

#include "relay_testing.hpp"
#include "commands/tables/commands.hpp"
#include "sync/older_peer.hpp"

namespace tavolyn::sync {
namespace {

using testing::scalar;
using testing::Till;

std::vector<SyncMessage> entries_of(Till& till, const std::string& origin) {
  std::vector<SyncMessage> out;
  for (const auto& text : till.change_log()->texts_after(origin, 0, 1000)) {
    auto m = deserialize_sync_message(text);
    if (m) out.push_back(std::move(*m));
  }
  return out;
}

// The rows of an order's lists in `text` (a message) that do not name their
// order: the first release refuses a row without it.
std::size_t rows_without_their_order(const std::string& text) {
  auto tree = json::parse(text);
  if (!tree) return 0;
  const json::Value* payload = tree->find("payload");
  std::size_t lacking = 0;
  for (const char* list : {"orderItems", "orderTaxBreakdowns", "payments", "kots"}) {
    const json::Value* rows = payload != nullptr ? payload->find(list) : nullptr;
    if (rows == nullptr || !rows->is_array()) continue;
    for (const auto& row : rows->as_array()) lacking += row.find("orderId") == nullptr ? 1 : 0;
  }
  return lacking;
}

TEST(OlderPeer, AnOrdersEntryGoesAsTheWholeOrderUnderItsOwnEnvelopeAndNumber) {
  Till till("T2", db::TerminalRole::Client, testing::unused_port());
  const std::string order_id = testing::sell_takeaway(till, 2);  // three lines
  ASSERT_FALSE(order_id.empty());
  ASSERT_TRUE(till.send_kot(order_id).ok());
  const double bill = scalar<double>(till.db(), "SELECT grand_total FROM orders WHERE id = '" + order_id + "'");
  ASSERT_TRUE(till.pay(order_id, bill, "pay-1").ok());

  const auto entries = entries_of(till, "T2");
  ASSERT_FALSE(entries.empty());
  // This release's entries carry what each change wrote: the payment's, for
  // one, none of the lines.
  const SyncMessage& last = entries.back();
  ASSERT_TRUE(std::holds_alternative<OrderRecordsEvent>(last.payload));
  EXPECT_LT(std::get<OrderRecordsEvent>(last.payload).order_items.size(), 3u);

  for (const std::uint32_t release : {kFirstRelease, kWrittenRowsRelease, kSyncRelease}) {
    SCOPED_TRACE(release);
    auto spoken = for_older_release(till.db(), release, last);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->message_id, last.message_id);
    EXPECT_EQ(spoken->seq, last.seq);
    EXPECT_EQ(spoken->terminal_id, "T2");
    const auto& copy = std::get<OrderRecordsEvent>(spoken->payload);
    if (release >= kWrittenRowsRelease) {
      EXPECT_EQ(serialize_sync_message(*spoken), serialize_sync_message(last)) << "as it is";
      continue;
    }
    EXPECT_EQ(rows_without_their_order(text_in_release(release, *spoken)), 0u);
    ASSERT_EQ(copy.orders.size(), 1u);
    EXPECT_EQ(copy.orders.front().status, "paid");
    EXPECT_EQ(copy.order_items.size(), 3u);
    EXPECT_EQ(copy.payments.size(), 1u);
    EXPECT_FALSE(copy.kots.empty());
    EXPECT_EQ(copy.kot_items.size(), 3u);
  }

  // Texts of the log alike, each order read once.
  std::vector<std::string> texts;
  for (const auto& e : entries) texts.push_back(serialize_sync_message(e));
  const auto spoken = entries_for_older_release(till.db(), kFirstRelease, texts);
  ASSERT_EQ(spoken.size(), texts.size());
  // This release's own texts name each entry's order once; the older one's
  // every row names it.
  std::size_t slim = 0;
  for (const auto& text : texts) slim += rows_without_their_order(text);
  EXPECT_GT(slim, 0u);
  for (const auto& text : spoken) {
    EXPECT_EQ(rows_without_their_order(text), 0u) << text;
    auto m = deserialize_sync_message(text);
    ASSERT_TRUE(m.ok()) << m.error();
    if (const auto* copy = std::get_if<OrderRecordsEvent>(&m->payload)) {
      EXPECT_EQ(copy->orders.size(), 1u);
      EXPECT_EQ(copy->order_items.size(), 3u);
    }
  }
}

// The second release knows no move and keeps a stored line under its order
// whatever a copy says: a merge's entries go to it as the whole copy of the
// order merged away, naming the lines that left it as removed, then the
// whole copy of the order they joined, which brings them anew. The table the
// merge freed goes as its entry is.
TEST(OlderPeer, AMovesEntriesGoToTheSecondReleaseAsWholeCopiesTheOrderLeftNamingTheRowsThatWent) {
  Till till("T1", db::TerminalRole::Primary, testing::unused_port());
  auto kept = till.seat("T2");
  auto away = till.seat("T3");
  ASSERT_TRUE(kept.ok() && away.ok());
  ASSERT_TRUE(till.add_line(kept->id, "item-4", 1).ok());
  auto moving = till.add_line(away->id, "item-7", 2);
  ASSERT_TRUE(moving.ok()) << moving.error();
  ASSERT_TRUE(till.send_kot(kept->id).ok());
  ASSERT_TRUE(till.send_kot(away->id).ok());
  const std::uint64_t before = till.change_log()->head("T1");
  commands::MergeTablesInput input;
  input.source_table_ids = {"tbl-3"};
  input.target_table_id = "tbl-2";
  auto merged = tables::merge_tables_command(till.ctx(), {till.token(), input});
  ASSERT_TRUE(merged.ok()) << merged.error();

  std::vector<std::string> texts;
  for (const auto& e : entries_of(till, "T1")) {
    if (*e.seq > before) texts.push_back(serialize_sync_message(e));
  }
  // The note of the order left, the merge's entry, the table freed.
  ASSERT_EQ(texts.size(), 3u);
  const auto spoken = entries_for_older_release(till.db(), kWrittenRowsRelease, texts);
  ASSERT_EQ(spoken.size(), 3u);
  auto left = deserialize_sync_message(spoken[0]);
  auto joined = deserialize_sync_message(spoken[1]);
  ASSERT_TRUE(left.ok() && joined.ok());
  const auto& away_copy = std::get<OrderRecordsEvent>(left->payload);
  EXPECT_EQ(away_copy.order_id, away->id);
  ASSERT_EQ(away_copy.orders.size(), 1u);
  EXPECT_EQ(away_copy.orders.front().status, "cancelled");
  EXPECT_TRUE(away_copy.order_items.empty());
  EXPECT_EQ(away_copy.removed_item_ids.size(), 2u) << "both lines the order now merged into holds";
  EXPECT_NE(std::find(away_copy.removed_item_ids.begin(), away_copy.removed_item_ids.end(), moving->id),
            away_copy.removed_item_ids.end());
  const auto& kept_copy = std::get<OrderRecordsEvent>(joined->payload);
  EXPECT_EQ(kept_copy.order_id, kept->id);
  EXPECT_TRUE(kept_copy.moved_from.empty());
  ASSERT_EQ(kept_copy.orders.size(), 1u);
  EXPECT_EQ(kept_copy.order_items.size(), 2u);
  EXPECT_EQ(spoken[2], texts[2]) << "a table's entry reads alike in every release";
  // Each under its entry's number.
  for (std::size_t i = 0; i < 2; ++i) {
    auto original = deserialize_sync_message(texts[i]);
    auto m = deserialize_sync_message(spoken[i]);
    ASSERT_TRUE(original.ok() && m.ok());
    EXPECT_EQ(m->seq, original->seq);
  }
  // This release reads them as they are.
  EXPECT_EQ(entries_for_older_release(till.db(), kSyncRelease, texts), texts);
}

TEST(OlderPeer, ATypeTheOlderReleaseDoesNotKnowIsNeverSentAndOthersGoAsTheyAre) {
  Till till("T1", db::TerminalRole::Primary, testing::unused_port());
  const SyncMessage unknown[] = {
      new_sync_message("T1", PaymentRequestEvent{"r1", "o1", "T2", "k1", 100, 100}),
      new_sync_message("T1", PaymentResponseEvent{"r1", true, 100}),
      new_sync_message("T1", LogGoneEvent{"T3", 4, 9}),
  };
  for (const auto& m : unknown) {
    EXPECT_FALSE(for_older_release(till.db(), kFirstRelease, m)) << message_type_name(m);
    EXPECT_TRUE(for_older_release(till.db(), kWrittenRowsRelease, m)) << message_type_name(m);
    EXPECT_TRUE(for_older_release(till.db(), kSyncRelease, m)) << message_type_name(m);
  }
  const SyncMessage known[] = {
      new_sync_message("T1", HeartbeatEvent{"T1", db::TerminalRole::Primary, 3, 1, 0}),
      new_sync_message("T1", OrderItemAddedEvent{"o1", "i1", "Dal", 2, 250}),
      new_sync_message("T1", LogRequestEvent{"T1", {{"T2", 4}}, true}),
  };
  for (const auto& m : known) {
    auto spoken = for_older_release(till.db(), kFirstRelease, m);
    ASSERT_TRUE(spoken) << message_type_name(m);
    EXPECT_EQ(serialize_sync_message(*spoken), serialize_sync_message(m));
  }
  // An order held nowhere here goes as its entry came: nothing to read it from.
  OrderRecordsEvent nowhere;
  nowhere.order_id = "o-nowhere";
  auto gone = new_sync_message("T1", std::move(nowhere));
  gone.seq = 7;
  auto spoken = for_older_release(till.db(), kFirstRelease, gone);
  ASSERT_TRUE(spoken);
  EXPECT_TRUE(std::get<OrderRecordsEvent>(spoken->payload).orders.empty());
  EXPECT_EQ(spoken->seq, 7u);
}

}  // namespace
}  // namespace tavolyn::sync
