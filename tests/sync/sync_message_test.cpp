/*
 * Pins the JSON text of sync messages and the rules for reading it, by comparing whole strings and
 * exact failure reasons. Messages are built with new_sync_message or parsed from literals, written
 * by serialize_sync_message or serialize_sync_payload, and read back by deserialize_sync_message
 * or json::from_json; equality is mostly judged on the text written again. Other tests cover the
 * functions that classify a message by its type, number and release. The tests share only
 * constants and stateless helpers, so they can run in any order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <set>

#include "sync/messages/sync_message.hpp"
#include "sync_testing.hpp"

namespace tavolyn::sync {
namespace {

using testing::reason_of;

// Expands the index pack into a vector whose element i holds the default-built alternative i of
// SyncPayload. Called with kSyncTypeCount, it takes in a newly added type without an edit here.
template <std::size_t... I>
std::vector<SyncPayload> one_of_each(std::index_sequence<I...>) {
  return {SyncPayload(std::in_place_index<I>)...};
}

// Gives "(read)" when the text parses, otherwise the failure's reason. The expected reasons hold
// no line and column, although the reader's own error() carries them.
std::string reason(std::string_view text) { return reason_of(deserialize_sync_message(text)); }

// A payload text read alone, by the message's rules.
std::string payload_reason(std::string_view text) { return reason_of(json::from_json<SyncPayload>(text)); }

// A payload in the exact form the writer gives it, with "type" first. printedAt is plain text to
// the message, so its +05:30 offset stays as it is, unlike the envelope's timestamp.
constexpr const char* kPrinted = R"({"type":"kot_printed","kotId":"k1","orderId":"o1","printedAt":"2025-03-01T18:45:07.120+05:30"})";
// The written form of a whole message, byte for byte: tests compare serializer output with it and
// also cut it at fixed positions, so its key order and the length of its version field matter.
constexpr const char* kEnvelope =
    R"({"version":1,"messageId":"3f2a9c4e-7b1d-4e0a-9c55-0d6e2b8a41f7","terminalId":"T1",)"
    R"("timestamp":"2025-03-01T18:45:07.520918300Z","payload":{"type":"kot_printed","kotId":"k1","orderId":"o1",)"
    R"("printedAt":"2025-03-01T18:45:07.120+05:30"}})";

TEST(SyncMessage, ANewMessageIsWrittenCompactWithItsKeysInOrder) {
  // The id and the timestamp differ on each run, so the text is matched against a pattern instead
  // of a literal.
  SyncMessage m = new_sync_message("T1", KotPrintedEvent{"k1", "o1", "2025-03-01T18:45:07.120+05:30"});
  EXPECT_EQ(m.version, 1u);
  EXPECT_EQ(m.terminal_id, "T1");
  std::string text = serialize_sync_message(m);
  // The id must be a version 4 UUID in lower case: the third group starts with 4, the fourth with
  // 8, 9, a or b. The fraction of a second has 0, 3, 6 or 9 digits, and regex_match covers the
  // whole text, so a stray space or extra key fails.
  std::regex form(
      R"(\{"version":1,"messageId":"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}",)"
      R"("terminalId":"T1","timestamp":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?Z",)"
      R"("payload":\{"type":"kot_printed","kotId":"k1","orderId":"o1","printedAt":"2025-03-01T18:45:07\.120\+05:30"\}\})");
  EXPECT_TRUE(std::regex_match(text, form)) << text;
  // The absolute difference is taken so that a clock stepped back slightly between the two
  // readings doesn't matter, while a timestamp far in the future still fails.
  auto age = std::chrono::system_clock::now() - m.timestamp.instant;
  EXPECT_LT(std::chrono::abs(age), std::chrono::seconds(5));

  auto back = deserialize_sync_message(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(serialize_sync_message(*back), text);
}

// An entry's writer hands over the payload's text it sealed: the message
// written around it is the very text of the message, whatever it carries.
TEST(SyncMessage, AMessageWrittenOverItsPayloadsTextIsItsOwnText) {
  // Default-built payloads are enough here, since the two ways of writing are compared with each
  // other and not with a literal.
  const auto payloads = one_of_each(std::make_index_sequence<kSyncTypeCount>{});
  for (const SyncPayload& payload : payloads) {
    // Form 0 has neither seq nor seal, form 1 has seq, form 2 has both, so the optional keys are
    // checked absent and present around every payload type.
    for (int form = 0; form < 3; ++form) {
      // The quote in the terminal id has to be escaped in the envelope by both ways of writing.
      SyncMessage m = new_sync_message("T\"2", payload);
      if (form >= 1) m.seq = 42;
      if (form == 2) m.seal = std::string(64, 'a');
      const std::string text = serialize_sync_payload(m.payload);
      EXPECT_EQ(serialize_sync_message(m, text), serialize_sync_message(m))
          << message_type_name(payload) << ", form " << form;
    }
  }
  // The loop's order_records payload was default-built; this one repeats the comparison with an
  // order id and a billed digest filled in.
  SyncMessage records = new_sync_message("T1", OrderRecordsEvent{});
  std::get<OrderRecordsEvent>(records.payload).order_id = "o1";
  std::get<OrderRecordsEvent>(records.payload).billed_digest = "3-00ff";
  records.seq = 7;
  EXPECT_EQ(serialize_sync_message(records, serialize_sync_payload(records.payload)), serialize_sync_message(records));
}

TEST(SyncMessage, EveryMessageGetsItsOwnId) {
  std::set<std::string> ids;
  // The set drops repeats, so it reaches 1000 only if no two ids are equal.
  for (int i = 0; i < 1000; ++i) ids.insert(new_sync_message("T1", HeartbeatEvent{}).message_id);
  EXPECT_EQ(ids.size(), 1000u);
}

TEST(SyncMessage, ArrayFormsReadAsTheObjectForm) {
  auto object = deserialize_sync_message(kEnvelope);
  ASSERT_TRUE(object.ok()) << object.error();
  // The comparison is byte for byte, so the nine-digit fraction .520918300 has to survive reading
  // and writing without rounding.
  EXPECT_EQ(serialize_sync_message(*object), kEnvelope);

  // The array form lists the values without keys, in the order the object form writes them; the
  // type name takes the first place.
  const std::string payload_array = R"(["kot_printed","k1","o1","2025-03-01T18:45:07.120+05:30"])";
  const std::string array = R"([1,"3f2a9c4e-7b1d-4e0a-9c55-0d6e2b8a41f7","T1","2025-03-01T18:45:07.520918300Z",)" +
                            payload_array + "]";
  auto from_array = deserialize_sync_message(array);
  ASSERT_TRUE(from_array.ok()) << from_array.error();
  // The array form is accepted only as input: what was read from it is written as the object form.
  EXPECT_EQ(serialize_sync_message(*from_array), kEnvelope);
}

TEST(SyncMessage, EnvelopeReadingRules) {
  // The envelope without its opening brace, so a row can put keys of its own in front. Where such
  // a key is repeated by the body, as with "timestamp":5, the bad first value is reported before
  // the reader gets to the duplicate.
  const std::string body = std::string(kEnvelope).substr(1);
  // Drops the 13 characters of {"version":1, so that a row can supply another version. The
  // assertion below stops the test if a change to kEnvelope moves that cut.
  const std::string after_version = std::string(kEnvelope).substr(13);
  ASSERT_EQ(after_version.substr(0, 12), R"("messageId":)");
  // Rows pair a text with its reason, or "(read)". An array needs its first five values; the sixth
  // and seventh, seq and seal, may be left out, though a short array is still told of 7 elements.
  // Unknown keys are skipped with whatever they hold. Version 2 reads without complaint, as the
  // reader checks only that the number fits u32: 4294967296 is one past the largest.
  struct Case {
    std::string text;
    const char* result;
  } cases[] = {
      {R"([1,"m","T1","2025-03-01T18:45:07Z"])", "invalid length 4, expected struct SyncMessage with 7 elements"},
      {R"([1,"m","T1"])", "invalid length 3, expected struct SyncMessage with 7 elements"},
      {R"([1,"m","T1","2025-03-01T18:45:07Z",)" + std::string(kPrinted) + ",7]", "(read)"},
      {R"([1,"m","T1","2025-03-01T18:45:07Z",)" + std::string(kPrinted) + R"(,7,"ab"])", "(read)"},
      {R"([1,"m","T1","2025-03-01T18:45:07Z",)" + std::string(kPrinted) + ",7,0]",
       "invalid type: integer `0`, expected a string"},
      {R"([1,"m","T1","2025-03-01T18:45:07Z",)" + std::string(kPrinted) + R"(,7,"ab",0])", "trailing characters"},
      {R"({"seal":"ab","seq":7,)" + body, "(read)"},
      {R"({"seq":7,)" + body, "(read)"},
      {R"({"seq":-7,)" + body, "invalid value: integer `-7`, expected u64"},
      {R"({"extra":[1,{"a":2}],)" + body, "(read)"},
      {std::string(kEnvelope).insert(std::string(kEnvelope).size() - 1, R"(,"zz":null)"), "(read)"},
      {R"({"version":1,"messageId":"m","terminalId":"T1","timestamp":"2025-03-01T18:45:07Z"})",
       "missing field `payload`"},
      {R"({"messageId":"m","terminalId":"T1","timestamp":"2025-03-01T18:45:07Z"})", "missing field `version`"},
      {R"({"messageId":"m","messageId":"m",)" + body, "duplicate field `messageId`"},
      {R"({"version":2,)" + after_version, "(read)"},
      {R"({"version":-1,)" + after_version, "invalid value: integer `-1`, expected u32"},
      {R"({"version":4294967296,)" + after_version,
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"version":1.0,)" + after_version, "invalid type: floating point `1.0`, expected u32"},
      {R"({"version":"1",)" + after_version, R"(invalid type: string "1", expected u32)"},
      {std::string(kEnvelope) + " \r\n\t", "(read)"},
      {std::string(kEnvelope) + " x", "trailing characters"},
      {std::string(kEnvelope) + kEnvelope, "trailing characters"},
      {R"({"timestamp":"2025-03-01T18:45:07",)" + body, "premature end of input"},
      {R"({"timestamp":5,)" + body, "invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
      {R"({"terminalId":null,)" + body, "invalid type: null, expected a string"},
      {"[]", "invalid length 0, expected struct SyncMessage with 7 elements"},
      {"null", "invalid type: null, expected struct SyncMessage"},
  };
  for (const auto& c : cases) EXPECT_EQ(reason(c.text), c.result) << c.text;
}

TEST(SyncMessage, FailuresNameTheirPlaceInTheText) {
  auto r = deserialize_sync_message("{\n  \"version\": 1,\n  \"version\": 1\n}");
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error(), ::testing::MatchesRegex("duplicate field `version` at line 3 column [0-9]+"));
}

TEST(SyncMessage, TimestampIsConvertedToUtcAndWrittenWithZ) {
  auto m = deserialize_sync_message(
      R"({"version":1,"messageId":"m","terminalId":"T1","timestamp":"2025-03-01T18:45:07+05:30","payload":)" +
      std::string(kPrinted) + "}");
  ASSERT_TRUE(m.ok()) << m.error();
  // 18:45:07 at +05:30 is 13:15:07 in UTC. No fraction was read, so none is written.
  EXPECT_EQ(format_utc_time(m->timestamp), "2025-03-01T13:15:07Z");
}

TEST(SyncPayload, TypeIsFoundAnywhereAndMustNameOneOfTheTypes) {
  std::string all_names;
  // Builds the list as the reader words it, each name in backquotes with ", " between. Taking it
  // from kSyncTypeNames keeps the expected text in step when a type is added.
  for (auto name : kSyncTypeNames) all_names += (all_names.empty() ? "`" : ", `") + std::string(name) + "`";
  // In array form the type name isn't counted: five values for kot_printed are reported as length
  // 4. Optional values at the end may be missing, so kot_status_changed reads with eight of its
  // nine, but six are too few. Names are matched exactly, including case.
  struct Case {
    std::string text;
    std::string result;
  } cases[] = {
      {kPrinted, "(read)"},
      {R"({"kotId":"k1","orderId":"o1","printedAt":"t","type":"kot_printed"})", "(read)"},
      {R"({"kotId":"k1","orderId":"o1","printedAt":"t"})", "missing field `type`"},
      {R"({"type":"kot_printed","kotId":"k1","orderId":"o1","printedAt":"t","type":"kot_printed"})",
       "duplicate field `type`"},
      {R"({"type":"kot_print","kotId":"k1"})", "unknown variant `kot_print`, expected one of " + all_names},
      {R"({"type":"Kot_Printed","kotId":"k1"})", "unknown variant `Kot_Printed`, expected one of " + all_names},
      {R"({"type":8,"kotId":"k1"})", "invalid type: integer `8`, expected variant identifier"},
      {R"({"type":"kot_printed","kotId":"k1","orderId":"o1"})", "missing field `printedAt`"},
      {R"({"type":"kot_printed","kotId":5,"orderId":"o1","printedAt":"t"})",
       "invalid type: integer `5`, expected a string"},
      {R"(["kot_printed","k1","o1","t"])", "(read)"},
      {R"(["kot_printed","k1","o1","t","extra"])", "invalid length 4, expected 3 elements in sequence"},
      {R"(["kot_printed","k1","o1"])", "invalid length 2, expected struct KotPrintedEvent with 3 elements"},
      {"[]", "missing field `type`"},
      {R"(["heartbeat","T1","primary",0,2])", "(read)"},
      {R"(["kot_status_changed","k","o","K-1","ready","served","grill"])",
       "invalid length 6, expected struct KotStatusChangedEvent with 9 elements"},
      {R"(["kot_status_changed","k","o","K-1","ready","served","grill",null,null])", "(read)"},
      {R"(["kot_status_changed","k","o"])", "invalid length 3, expected struct KotStatusChangedEvent with 9 elements"},
      {R"(["client_connect","T2","Bar","client"])", "(read)"},
      {R"("kot_printed")", "invalid type: string \"kot_printed\", expected internally tagged enum SyncPayload"},
  };
  for (const auto& c : cases) EXPECT_EQ(payload_reason(c.text), c.result) << c.text;

  // Four values follow the type, and the epoch isn't among them: it reads as 0 and is then written
  // out like the other fields.
  auto heartbeat = json::from_json<SyncPayload>(R"(["heartbeat","T1","primary",4,2])");
  ASSERT_TRUE(heartbeat.ok());
  EXPECT_EQ(serialize_sync_payload(*heartbeat),
            R"({"type":"heartbeat","terminalId":"T1","role":"primary","sequence":4,"connectedClients":2,"epoch":0})");
}

TEST(SyncPayload, TypeNamesFollowTheFixedOrderAndOnlyTheFirstTwentyQueue) {
  // Spelled out by hand, so that renaming or moving an entry of kSyncTypeNames fails here. The
  // other tests take their names from that table and would follow the change.
  const char* expected[] = {
      "order_created", "order_updated", "order_status_changed", "order_item_added", "table_locked",
      "table_unlocked", "table_status_changed", "table_handed_over", "kot_created", "kot_status_changed",
      "kot_priority_changed", "kot_printed", "kot_item_status_changed", "kds_session_invalidated",
      "special_instructions_changed", "payment_created", "payment_cancelled", "credit_charged",
      "credit_payment_recorded", "user_changed", "heartbeat", "heartbeat_ack", "primary_announcement",
      "client_connect", "client_connected", "client_disconnected", "full_sync_request", "full_sync_response",
      "lock_request", "lock_response", "lock_release", "version_mismatch", "order_records", "log_request",
      "log_position", "records_changed", "day_closed", "payment_request", "payment_response", "change_refused",
      "log_gone"};
  // Has to stop the test on a mismatch, because the loop below indexes expected up to
  // kSyncTypeCount.
  ASSERT_EQ(std::size(expected), kSyncTypeCount);
  for (std::size_t i = 0; i < kSyncTypeCount; ++i) EXPECT_EQ(kSyncTypeNames[i], expected[i]);
  // Every alternative is written under its own name and reads back as itself.
  for (const SyncPayload& p : one_of_each(std::make_index_sequence<kSyncTypeCount>{})) {
    std::string text = serialize_sync_payload(p);
    // The closing quote and comma are part of the prefix: without them heartbeat_ack would pass
    // for heartbeat, and client_connected for client_connect.
    EXPECT_THAT(text, ::testing::StartsWith(R"({"type":")" + std::string(kSyncTypeNames[p.index()]) + "\","));
    auto back = json::from_json<SyncPayload>(text);
    ASSERT_TRUE(back.ok()) << text << ": " << back.error();
    // The index shows that the same alternative was chosen, and the text compared next shows that
    // its fields came back too.
    EXPECT_EQ(back->index(), p.index());
    EXPECT_EQ(serialize_sync_payload(*back), text);
  }
  // user_changed is the twentieth name and heartbeat the twenty-first, so these two stand on
  // either side of the line that is_data_change draws.
  SyncPayload user = UserChangedEvent{};
  SyncPayload beat = HeartbeatEvent{};
  EXPECT_TRUE(is_data_change(user));
  EXPECT_FALSE(is_data_change(beat));
  EXPECT_EQ(message_type_name(user), "user_changed");
  // This name is the alternative's, not the one in the text: "Heartbeat" here, "heartbeat" under
  // "type".
  EXPECT_EQ(message_alternative_name(beat), "Heartbeat");
}

// What a terminal tells of its release, and what of the other's messages
// it takes as a change in its log's order.
TEST(SyncRelease, AHandshakeWithoutAReleaseIsOfTheFirstAndThisOneTellsItsOwn) {
  // A handshake with no "release" key. It must still parse, and the missing value must count as
  // the first release; read as the current one, the sender would be taken to know types it
  // doesn't.
  const std::string older =
      R"({"version":1,"messageId":"m1","terminalId":"T2","timestamp":"2025-03-01T18:45:07Z","payload":)"
      R"({"type":"client_connect","terminalId":"T2","terminalName":"Till 2","role":"client","authToken":"k"}})";
  auto hello = deserialize_sync_message(older);
  ASSERT_TRUE(hello.ok()) << hello.error();
  EXPECT_EQ(release_told(std::get<ClientConnectEvent>(hello->payload).release), kFirstRelease);
  auto position = json::from_json<SyncPayload>(R"({"type":"log_position","terminalId":"T1","heads":[]})");
  ASSERT_TRUE(position.ok()) << position.error();
  EXPECT_EQ(release_told(std::get<LogPositionEvent>(*position).release), kFirstRelease);

  // The initializers name no release, yet the text carries 3: code that builds a handshake gets
  // the current release without setting it.
  EXPECT_EQ(serialize_sync_payload(ClientConnectEvent{"T2", "Till 2", db::TerminalRole::Client, "k"}),
            R"({"type":"client_connect","terminalId":"T2","terminalName":"Till 2","role":"client","authToken":"k",)"
            R"("release":3})");
  EXPECT_EQ(serialize_sync_payload(LogPositionEvent{"T1", {{"T2", 7}}}),
            R"({"type":"log_position","terminalId":"T1","heads":[{"origin":"T2","seq":7}],"release":3})");
}

TEST(SyncRelease, AnAnnouncementWithItsNumberIsALoggedChangeAndAnOlderReleaseKnowsTheFirstTypesOnly) {
  // Sets seq or leaves it empty; passing {} gives a message without a number.
  auto numbered = [](SyncPayload p, std::optional<std::uint64_t> seq) {
    SyncMessage m = new_sync_message("T2", std::move(p));
    m.seq = seq;
    return m;
  };
  // Both conditions are needed for a logged change: a type that can be one, and a seq. Number 41
  // makes an added item logged, while 44 does nothing for a heartbeat.
  struct Case {
    SyncMessage message;
    bool logged;
  };
  OrderRecordsEvent rows;
  rows.order_id = "o1";
  const Case cases[] = {
      {numbered(OrderItemAddedEvent{"o1", "i1", "Dal", 1, 250}, 41), true},   // an older release's
      {numbered(OrderItemAddedEvent{"o1", "i1", "Dal", 1, 250}, {}), false},  // this release's announcement
      {numbered(rows, 42), true},
      {numbered(rows, {}), false},
      {numbered(DayClosedEvent{}, 43), true},
      {numbered(HeartbeatEvent{}, 44), false},  // never a change, numbered or not
      {numbered(LogRequestEvent{}, 45), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_logged_change(c.message), c.logged) << serialize_sync_message(c.message);
  }
  // The current release must know every type. The first must know all but the four named below, so
  // a new type that it doesn't know has to be added to that list.
  for (const SyncPayload& p : one_of_each(std::make_index_sequence<kSyncTypeCount>{})) {
    EXPECT_TRUE(known_in_release(kSyncRelease, p)) << message_type_name(p);
    const bool older_knows =
        !std::holds_alternative<PaymentRequestEvent>(p) && !std::holds_alternative<PaymentResponseEvent>(p) &&
        !std::holds_alternative<ChangeRefusedEvent>(p) && !std::holds_alternative<LogGoneEvent>(p);
    EXPECT_EQ(known_in_release(kFirstRelease, p), older_knows) << message_type_name(p);
  }
}

TEST(SyncPayload, FloatsAreWrittenWithAFractionAndNonFiniteOnesAreRefusedOnReading) {
  SyncPayload p = PaymentCreatedEvent{"p1", "o1", 250, "cash", true};
  // The whole amount 250 is written as 250.0, which keeps a float field recognisable as one in the
  // text.
  EXPECT_EQ(serialize_sync_payload(p),
            R"({"type":"payment_created","paymentId":"p1","orderId":"o1","amount":250.0,"paymentMethod":"cash",)"
            R"("orderCompleted":true})");
  // JSON has no NaN or infinity, so the writer puts null in their place. Writing succeeds, and the
  // refusal comes on reading, because the field takes a number and not null.
  SyncPayload broken = OrderCreatedEvent{"o1", "A-1", "dine_in", "active", {}, {}, {},
                                         std::numeric_limits<double>::quiet_NaN(), "t"};
  std::string text = serialize_sync_payload(broken);
  EXPECT_THAT(text, ::testing::HasSubstr(R"("grandTotal":null)"));
  EXPECT_EQ(payload_reason(text), "invalid type: null, expected f64");
  SyncPayload infinite = CreditChargedEvent{"c1", "o1", 10, std::numeric_limits<double>::infinity()};
  EXPECT_EQ(payload_reason(serialize_sync_payload(infinite)), "invalid type: null, expected f64");
}

// The tree sorts its keys, so "type" lands last here, whereas serialize_sync_payload puts it
// first. Both are the same payload, but their texts can't be compared directly.
TEST(SyncPayload, TreeFormListsTypeAmongTheSortedKeys) {
  SyncPayload p = KotPrintedEvent{"k1", "o1", "t"};
  EXPECT_EQ(json::to_string(json::to_value(p)), R"({"kotId":"k1","orderId":"o1","printedAt":"t","type":"kot_printed"})");
}

// An order's entry names its order once: the rows of its own lists leave
// their "orderId" out where it is the entry's, and read back whole. A row
// of another order (a line moved in) keeps its own; an entry written with
// every row's order id (an older log, an older terminal) reads the same.
TEST(OrderRecordsText, RowsNameTheEntrysOrderOnceAndReadBackWhole) {
  // Eight rows get order id o1: one item, two tax breakdowns, and one each of payment, refund,
  // kot, order cancellation and kot cancellation. The second item belongs to o0, and the addon
  // points to its item instead of an order.
  OrderRecordsEvent rows;
  rows.order_id = "o1";
  rows.order_items.resize(2);
  rows.order_items[0].id = "l1";
  rows.order_items[0].order_id = "o1";
  rows.order_items[1].id = "l2";
  rows.order_items[1].order_id = "o0";
  rows.order_item_addons.resize(1);
  rows.order_item_addons[0].id = "a1";
  rows.order_item_addons[0].order_item_id = "l1";
  rows.order_tax_breakdowns.resize(2);
  rows.order_tax_breakdowns[0].id = "t1";
  rows.order_tax_breakdowns[1].id = "t2";
  rows.payments.resize(1);
  rows.payments[0].id = "p1";
  rows.payment_refunds.resize(1);
  rows.payment_refunds[0].id = "r1";
  rows.kots.resize(1);
  rows.kots[0].id = "k1";
  rows.order_cancellations.resize(1);
  rows.order_cancellations[0].id = "c1";
  rows.kot_cancellations.resize(1);
  rows.kot_cancellations[0].id = "kc1";
  for (auto& r : rows.order_tax_breakdowns) r.order_id = "o1";
  rows.payments[0].order_id = rows.payment_refunds[0].order_id = rows.kots[0].order_id = "o1";
  rows.order_cancellations[0].order_id = rows.kot_cancellations[0].order_id = "o1";
  const SyncPayload payload = rows;

  const std::string text = serialize_sync_payload(payload);
  auto count = [](const std::string& in, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = in.find(needle); at != std::string::npos; at = in.find(needle, at + 1)) ++n;
    return n;
  };
  // The one o1 left is the entry's own. The moved item's o0 stays, since leaving it out would make
  // the item read back as o1's; the addon's orderItemId is never shortened.
  EXPECT_EQ(count(text, R"("orderId":"o1")"), 1u) << text;
  EXPECT_EQ(count(text, R"("orderId":"o0")"), 1u) << text;
  EXPECT_EQ(count(text, R"("orderItemId":"l1")"), 1u) << text;

  // The tree form, which an older release is sent, writes every row whole:
  // it is also what an older log holds. Eight rows name o1 besides the entry.
  const json::Value whole = json::to_value(payload);
  const std::string older = json::to_string(whole);
  ASSERT_EQ(count(older, R"("orderId":"o1")"), 9u) << older;
  // Either form must give the same full tree, which proves the left-out ids were filled in, and
  // must be written again in the short form.
  for (const std::string& form : {text, older}) {
    auto back = json::from_json<SyncPayload>(form);
    ASSERT_TRUE(back.ok()) << back.error() << " reading " << form;
    EXPECT_EQ(json::to_value(*back), whole) << form;
    EXPECT_EQ(serialize_sync_payload(*back), text);
  }
  // Inside a message too, where the change log's reader meets it.
  SyncMessage m = new_sync_message("T1", payload);
  m.seq = 2;
  auto read = deserialize_sync_message(serialize_sync_message(m));
  ASSERT_TRUE(read.ok()) << read.error();
  const auto& again = std::get<OrderRecordsEvent>(read->payload);
  EXPECT_EQ(again.kots.at(0).order_id, "o1");
  EXPECT_EQ(again.order_items.at(1).order_id, "o0");

  // Without the entry's own order id, the rows have nothing to take theirs from.
  std::string headless = text;
  // Cuts the 15 characters of the entry's own key, value and comma. The count above found o1 just
  // once in this text, so the match can't be a row's.
  headless.replace(headless.find(R"("orderId":"o1",)"), 15, "");
  // The payload is refused as a whole; rows are not let through with an empty order id.
  EXPECT_EQ(payload_reason(headless), "missing field `orderId`");
}

// The reader accepts a message of version 2, so the mismatch is answered with a payload of its
// own. It gives both numbers as fields and again in the sentence, where 1 is the version required
// and 2 the one received.
TEST(VersionMismatch, SaysWhichVersionIsRequired) {
  SyncPayload p = version_mismatch_for(2);
  EXPECT_EQ(serialize_sync_payload(p),
            R"({"type":"version_mismatch","expectedVersion":1,"receivedVersion":2,"message":"Protocol version 1 )"
            R"(required, but this terminal sent version 2. Please update the app."})");
}

}  // namespace
}  // namespace tavolyn::sync
