// What a terminal of an older release is sent in place of this release's
// messages: never a type it does not know, an order's entry as the whole
// order as held here, the rest as it is.

#include <gtest/gtest.h>

#include "relay_testing.hpp"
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

  for (const std::uint32_t release : {kFirstRelease, kSyncRelease}) {
    SCOPED_TRACE(release);
    auto spoken = for_older_release(till.db(), release, last);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->message_id, last.message_id);
    EXPECT_EQ(spoken->seq, last.seq);
    EXPECT_EQ(spoken->terminal_id, "T2");
    const auto& copy = std::get<OrderRecordsEvent>(spoken->payload);
    if (release == kSyncRelease) {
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

TEST(OlderPeer, ATypeTheOlderReleaseDoesNotKnowIsNeverSentAndOthersGoAsTheyAre) {
  Till till("T1", db::TerminalRole::Primary, testing::unused_port());
  const SyncMessage unknown[] = {
      new_sync_message("T1", PaymentRequestEvent{"r1", "o1", "T2", "k1", 100, 100}),
      new_sync_message("T1", PaymentResponseEvent{"r1", true, 100}),
      new_sync_message("T1", LogGoneEvent{"T3", 4, 9}),
  };
  for (const auto& m : unknown) {
    EXPECT_FALSE(for_older_release(till.db(), kFirstRelease, m)) << message_type_name(m);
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
