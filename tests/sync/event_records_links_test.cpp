// The event records of the tables, their locks, a payment's grant and the
// terminals' connections, checked as event_records_test.cpp checks the others.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "event_records.hpp"

namespace tavolyn::sync {
namespace {

using namespace testing;

// ---- table and lock events ----

UtcTime utc(const char* text) {
  // An ASSERT_ macro returns without a value, so it cannot stand in a function that returns
  // UtcTime. A bad text is therefore marked as a failure here and the caller goes on.
  auto t = parse_utc_time(text);
  EXPECT_TRUE(t.ok()) << text;
  // The default time keeps a failed parse from being dereferenced. The test has already failed by
  // then, so a later mismatch on this value is only a consequence.
  return t.ok() ? *t : UtcTime{};
}

// Each record is held to two things: the exact text it is written as, key order included, and the
// rules for reading it. A key added, renamed or moved in a record has to be followed in both.
TEST(TableEvents, WrittenFormsAndReadingRules) {
  // Two kinds of absence show here. An absent orderId is still written, as null, while the four
  // keys of the fuller form (covers, notes, occupiedAt, updatedAt) are left out altogether.
  expect_written_and_read_back(TableStatusChangedEvent{"t1", "12", "occupied", "available", std::nullopt},
                               R"({"tableId":"t1","tableNumber":"12","oldStatus":"occupied","newStatus":"available",)"
                               R"("orderId":null})");
  // By key, orderId may be missing. By position it may not: four elements are refused and five are
  // the shortest that read, since only the four keys after it can be left off the end. Nine is the
  // full record, so a tenth element is left over. A table number is text, and the integer 12 is
  // not converted.
  expect_read_rules<TableStatusChangedEvent>(
      R"({"tableId":"t1","tableNumber":"12","oldStatus":"available","newStatus":"occupied","orderId":"o1"})",
      {.required = {"tableId", "tableNumber", "oldStatus", "newStatus"},
       .values = {{"tableNumber", "12", "invalid type: integer `12`, expected a string"}},
       .lengths = {{4, "invalid length 4, expected struct TableStatusChangedEvent with 9 elements"},
                   {5, "(read)"},
                   {9, "(read)"},
                   {10, "trailing characters"}}});
  // A table's entry carries its whole state and stamp after the five keys
  // an announcement has.
  expect_written_and_read_back(
      TableStatusChangedEvent{"t1", "12", "available", "occupied", "o1", 3, "window", "2025-03-01T18:45:07+05:30",
                              "2025-03-01T18:45:07.250+05:30"},
      R"({"tableId":"t1","tableNumber":"12","oldStatus":"available","newStatus":"occupied","orderId":"o1",)"
      R"("covers":3,"notes":"window","occupiedAt":"2025-03-01T18:45:07+05:30",)"
      R"("updatedAt":"2025-03-01T18:45:07.250+05:30"})");

  // A till's lock is written as before the waiter was carried; a waiter's
  // adds the waiter last.
  expect_written_and_read_back(
      TableLockedEvent{"l1", "t1", "12", "T2", "o1", utc("2025-03-01T20:45:07.5Z"), std::nullopt},
      R"({"lockId":"l1","tableId":"t1","tableNumber":"12","terminalId":"T2","orderId":"o1",)"
      R"("expiresAt":"2025-03-01T20:45:07.500Z"})");
  // With no order the lock still writes orderId as null, whereas captainUserId appears only when
  // there is a waiter. A whole second is written without a fraction, where the half second above
  // came out as .500.
  expect_written_and_read_back(
      TableLockedEvent{"l1", "t1", "12", "T1", std::nullopt, utc("2025-03-01T20:45:07Z"), "user-waiter-1"},
      R"({"lockId":"l1","tableId":"t1","tableNumber":"12","terminalId":"T1","orderId":null,)"
      R"("expiresAt":"2025-03-01T20:45:07Z","captainUserId":"user-waiter-1"})");
  // The expiry must be a complete RFC 3339 text: one without a zone ends too early, one with words
  // after the Z has input left over, and a number is refused by its type. Six elements reach
  // expiresAt and read; the seventh, the waiter, is the only one that can be left off.
  expect_read_rules<TableLockedEvent>(
      R"({"lockId":"l1","tableId":"t1","tableNumber":"12","terminalId":"T2","orderId":"o1",)"
      R"("expiresAt":"2025-03-01T20:45:07Z"})",
      {.required = {"lockId", "tableId", "tableNumber", "terminalId", "expiresAt"},
       .values = {{"expiresAt", R"("2025-03-01T18:45:07")", "premature end of input"},
                  {"expiresAt", R"("2025-03-01T18:45:07Z tomorrow")", "trailing input"},
                  {"expiresAt", R"("soon")", "input contains invalid characters"},
                  {"expiresAt", "0", "invalid type: integer `0`, expected an RFC 3339 formatted date and time string"}},
       .lengths = {{5, "invalid length 5, expected struct TableLockedEvent with 7 elements"},
                   {6, "(read)"},
                   {7, "(read)"},
                   {8, "trailing characters"}}});

  // The reason is free text and is written as it stands, spaces included.
  expect_written_and_read_back(TableUnlockedEvent{"l1", "t1", "T2", "order paid"},
                               R"({"lockId":"l1","tableId":"t1","terminalId":"T2","reason":"order paid"})");
  // None of the four keys is optional, so three elements are already too few. The records above
  // needed a table of lengths because their last keys can be left off.
  expect_read_rules<TableUnlockedEvent>(R"({"lockId":"l1","tableId":"t1","terminalId":"T2","reason":"r"})",
                                        {.required = {"lockId", "tableId", "terminalId", "reason"},
                                         .lengths = strict_lengths<TableUnlockedEvent>(
                                             "invalid length 3, expected struct TableUnlockedEvent with 4 elements")});

  // An empty user name is a value of its own: it is written as an empty text, neither dropped nor
  // turned into null.
  expect_written_and_read_back(TableHandedOverEvent{"t1", "12", "u1", "", "u2", "Unknown"},
                               R"({"tableId":"t1","tableNumber":"12","fromUserId":"u1","fromUserName":"",)"
                               R"("toUserId":"u2","toUserName":"Unknown"})");
  // All six keys are required, the names too. A name that is not known has to be sent as some
  // text, such as the empty one above, because leaving its key out refuses the whole record.
  expect_read_rules<TableHandedOverEvent>(
      R"({"tableId":"t1","tableNumber":"12","fromUserId":"u1","fromUserName":"A","toUserId":"u2","toUserName":"B"})",
      {.required = {"tableId", "tableNumber", "fromUserId", "fromUserName", "toUserId", "toUserName"},
       .lengths = strict_lengths<TableHandedOverEvent>(
           "invalid length 5, expected struct TableHandedOverEvent with 6 elements")});

  expect_written_and_read_back(LockRequestEvent{"r1", "t1", "T2"},
                               R"({"requestId":"r1","tableId":"t1","terminalId":"T2"})");
  // The text of a refusal counts the elements and names the struct, so a field added to the record
  // changes the number expected here.
  expect_read_rules<LockRequestEvent>(R"({"requestId":"r1","tableId":"t1","terminalId":"T2"})",
                                      {.required = {"requestId", "tableId", "terminalId"},
                                       .lengths = strict_lengths<LockRequestEvent>(
                                           "invalid length 2, expected struct LockRequestEvent with 3 elements")});

  // The four optional values are written as null, not left out as captainUserId is in a lock. A
  // reader of the text finds all six keys in a refusal as well as in a grant.
  expect_written_and_read_back(LockResponseEvent{"r1", false, {}, {}, {}, {}},
                               R"({"requestId":"r1","success":false,"lockId":null,"expiresAt":null,"heldBy":null,)"
                               R"("reason":null})");
  // Only requestId and success are required by key, yet an array must hold all six elements: five
  // are refused even though the last, the reason, is optional. The integer 1 is not taken for
  // true.
  expect_read_rules<LockResponseEvent>(
      R"({"requestId":"r1","success":true,"lockId":"l1","expiresAt":"2025-03-01T20:45:07Z","heldBy":"T3",)"
      R"("reason":"busy"})",
      {.required = {"requestId", "success"},
       .values = {{"success", "1", "invalid type: integer `1`, expected a boolean"}},
       .lengths = strict_lengths<LockResponseEvent>(
           "invalid length 5, expected struct LockResponseEvent with 6 elements")});

  expect_written_and_read_back(LockReleaseEvent{"l1", "t1", "T2"},
                               R"({"lockId":"l1","tableId":"t1","terminalId":"T2"})");
  // A release has to name the lock, the table and the terminal; none of the three is filled in
  // when it is missing.
  expect_read_rules<LockReleaseEvent>(R"({"lockId":"l1","tableId":"t1","terminalId":"T2"})",
                                      {.required = {"lockId", "tableId", "terminalId"},
                                       .lengths = strict_lengths<LockReleaseEvent>(
                                           "invalid length 2, expected struct LockReleaseEvent with 3 elements")});
}

// Amounts are f64 throughout, so these cases also fix how whole figures are written and which JSON
// numbers are accepted for them.
TEST(PaymentGrantEvents, WrittenFormsAndReadingRules) {
  // The whole number 819 is held as a double and written as 819.0. A comparison of the text fails
  // if the writer drops the fraction.
  expect_written_and_read_back(PaymentRequestEvent{"r1", "o1", "T2", "pay-1", 819, 819},
                               R"({"requestId":"r1","orderId":"o1","terminalId":"T2","idempotencyKey":"pay-1",)"
                               R"("amount":819.0,"grandTotal":819.0})");
  // Reading is more lenient than writing about whole figures: grandTotal arrives as 21, without a
  // fraction, and is taken. A figure in quotes is not, even when its text is a valid number.
  expect_read_rules<PaymentRequestEvent>(
      R"({"requestId":"r1","orderId":"o1","terminalId":"T2","idempotencyKey":"k","amount":10.5,"grandTotal":21})",
      {.required = {"requestId", "orderId", "terminalId", "idempotencyKey", "amount", "grandTotal"},
       .values = {{"amount", R"("10.5")", R"(invalid type: string "10.5", expected f64)"}},
       .lengths = strict_lengths<PaymentRequestEvent>(
           "invalid length 5, expected struct PaymentRequestEvent with 6 elements")});

  // With nobody named, heldBy and waitSeconds are left out rather than written as null, which
  // keeps the text at three keys. A remaining amount of zero is still written, as 0.0.
  expect_written_and_read_back(PaymentResponseEvent{"r1", false, 0},
                               R"({"requestId":"r1","granted":false,"remaining":0.0})");
  // A refusal for another's grant names it; an older primary's answer,
  // which names no one, reads as before.
  expect_written_and_read_back(PaymentResponseEvent{"r1", false, 0, std::vector<std::string>{"T2"}, 4},
                               R"({"requestId":"r1","granted":false,"remaining":0.0,"heldBy":["T2"],"waitSeconds":4})");
  // The two last keys can be left off by position as well as by key, so three elements read. A
  // single holder must still come as a list, since a bare "T2" is not wrapped into one, and the
  // wait is a whole number of type i64, so 4.5 is refused rather than rounded.
  expect_read_rules<PaymentResponseEvent>(
      R"({"requestId":"r1","granted":false,"remaining":819,"heldBy":["T2"],"waitSeconds":4})",
      {.required = {"requestId", "granted", "remaining"},
       .values = {{"granted", "1", "invalid type: integer `1`, expected a boolean"},
                  {"heldBy", R"("T2")", R"(invalid type: string "T2", expected a sequence)"},
                  {"waitSeconds", "4.5", "invalid type: floating point `4.5`, expected i64"}},
       .lengths = {{2, "invalid length 2, expected struct PaymentResponseEvent with 5 elements"},
                   {3, "(read)"},
                   {5, "(read)"},
                   {6, "trailing characters"}}});
}

// These texts are whole payloads: the "type" key picks the record, and the record's own rules then
// apply to the other keys.
TEST(TableEvents, PayloadEdgeCases) {
  // A repeated key is refused outright; the second lockId does not replace the first. Key names
  // are matched by exact case, so "TableId" does not count as tableId and the record is reported
  // as lacking it. The two texts that read leave out only optional keys: orderId in one, and the
  // lock's details in the other.
  struct Case {
    const char* text;
    // The reason expected for a refusal, or "(read)" when the payload is accepted.
    const char* result;
  } cases[] = {
      {R"({"type":"table_unlocked","lockId":"l1","tableId":"t","terminalId":"T","reason":"r","lockId":"l2"})",
       "duplicate field `lockId`"},
      {R"({"type":"table_unlocked","lockId":"l1","TableId":"t","terminalId":"T","reason":"r"})",
       "missing field `tableId`"},
      {R"({"type":"table_locked","lockId":"l","tableId":"t","tableNumber":"1","terminalId":"T","orderId":"o"})",
       "missing field `expiresAt`"},
      {R"({"type":"table_status_changed","tableId":"t","tableNumber":"1","oldStatus":"a","newStatus":"b"})",
       "(read)"},
      {R"({"type":"lock_response","requestId":"r","success":true})", "(read)"},
  };
  // All cases share this one line, so the text is added to the message to tell which of them
  // failed.
  for (const auto& c : cases) EXPECT_EQ(payload_reason(c.text), c.result) << c.text;

  // The expiry comes with an offset and orderId is missing, to show what each becomes once read.
  auto locked = json::from_json<SyncPayload>(
      R"({"type":"table_locked","lockId":"l","tableId":"t","tableNumber":"1","terminalId":"T",)"
      R"("expiresAt":"2025-03-01T18:45:07+05:30"})");
  // The checks below dereference the result and take the variant's alternative by type, so a
  // failed read has to end the test here.
  ASSERT_TRUE(locked.ok()) << locked.error();
  // An expiry is kept as an instant, not as its text: 18:45:07 at +05:30 is 13:15:07Z, and the
  // offset is gone when it is written again. The occupiedAt text of a table's entry, by contrast,
  // is written with its offset.
  EXPECT_EQ(format_utc_time(std::get<TableLockedEvent>(*locked).expires_at), "2025-03-01T13:15:07Z");
  // A missing orderId leaves the optional empty.
  EXPECT_FALSE(std::get<TableLockedEvent>(*locked).order_id.has_value());
}

// ---- connection, heartbeat and full-sync events ----

TEST(ConnectionEvents, WrittenFormsAndReadingRules) {
  // No release is given here, so the 3 comes from the field's default. When that default changes,
  // the 3 has to change here, in the next check and in the payload written further down.
  expect_written_and_read_back(ClientConnectEvent{"T2", "Bar", db::TerminalRole::Client, "secret"},
                               R"({"terminalId":"T2","terminalName":"Bar","role":"client","authToken":"secret",)"
                               R"("release":3})");
  // A missing token is left out of the text, not written as null. The release that follows it is
  // written all the same.
  expect_written_and_read_back(ClientConnectEvent{"T2", "Bar", db::TerminalRole::Backup, std::nullopt},
                               R"({"terminalId":"T2","terminalName":"Bar","role":"backup","release":3})");
  // An older release's, which tells none.
  expect_written_and_read_back(ClientConnectEvent{"T2", "Bar", db::TerminalRole::Client, "secret", std::nullopt},
                               R"({"terminalId":"T2","terminalName":"Bar","role":"client","authToken":"secret"})");
  // A role may be a plain name or a map with that name as its single key, and the map's value must
  // be null or an empty map. Names are matched by case, so "Primary" is unknown. A null token
  // reads although the writer does not produce one. Three elements are enough because the token
  // and the release can both be left off the end.
  expect_read_rules<ClientConnectEvent>(
      R"({"terminalId":"T2","terminalName":"Bar","role":"client","authToken":"s"})",
      {.required = {"terminalId", "terminalName", "role"},
       .values = {{"authToken", "null", "(read)"},
                  {"role", R"("Primary")", "unknown variant `Primary`, expected one of `primary`, `backup`, `client`"},
                  {"role", R"("server")", "unknown variant `server`, expected one of `primary`, `backup`, `client`"},
                  {"role", R"({"client":{}})", "(read)"},
                  {"role", R"({"backup":null})", "(read)"},
                  {"role", R"({"client":1})", "invalid type: integer `1`, expected unit variant"},
                  {"role", R"({"client":{"a":1}})", "invalid type: map, expected unit variant"},
                  {"role", R"({})", "invalid value: map, expected map with a single key"},
                  {"role", R"({"client":null,"backup":null})", "invalid value: map, expected map with a single key"},
                  {"role", "null", "invalid type: null, expected string or map"},
                  {"role", "[]", "invalid type: sequence, expected string or map"}},
       .lengths = {{2, "invalid length 2, expected struct ClientConnectEvent with 5 elements"},
                   {3, "(read)"},
                   {4, "(read)"},
                   {5, "(read)"},
                   {6, "trailing characters"}}});

  // This record has the same first three keys as client_connect, but then the address and no
  // token.
  expect_written_and_read_back(ClientConnectedEvent{"T2", "Bar", db::TerminalRole::Client, "192.168.1.23"},
                               R"({"terminalId":"T2","terminalName":"Bar","role":"client","ipAddress":"192.168.1.23"})");
  // The address is required here, so three elements, which would do for a ClientConnectEvent, are
  // one too few.
  expect_read_rules<ClientConnectedEvent>(
      R"({"terminalId":"T2","terminalName":"Bar","role":"client","ipAddress":"10.0.0.2"})",
      {.required = {"terminalId", "terminalName", "role", "ipAddress"},
       .lengths = strict_lengths<ClientConnectedEvent>(
           "invalid length 3, expected struct ClientConnectedEvent with 4 elements")});

  expect_written_and_read_back(ClientDisconnectedEvent{"T2", "closed"}, R"({"terminalId":"T2","reason":"closed"})");
  expect_read_rules<ClientDisconnectedEvent>(R"({"terminalId":"T2","reason":"closed"})",
                                             {.required = {"terminalId", "reason"},
                                              .lengths = strict_lengths<ClientDisconnectedEvent>(
                                                  "invalid length 1, expected struct ClientDisconnectedEvent with 2 elements")});

  // Zero is written like any other number, so sequence and epoch are present even at 0.
  expect_written_and_read_back(HeartbeatEvent{"T1", db::TerminalRole::Primary, 0, 2, 0},
                               R"({"terminalId":"T1","role":"primary","sequence":0,"connectedClients":2,"epoch":0})");
  // The epoch may be missing but not null. The sequence takes the full u64 range:
  // 18446744073709551615 is 2^64 - 1 and reads, while one more no longer fits an integer, is
  // parsed as a floating point number and is refused by type. 5.0 is refused for the same reason,
  // though its value is whole.
  expect_read_rules<HeartbeatEvent>(
      R"({"terminalId":"T1","role":"primary","sequence":7,"connectedClients":2,"epoch":0})",
      {.required = {"terminalId", "role", "sequence", "connectedClients"},
       .values = {{"epoch", "null", "invalid type: null, expected u64"},
                  {"sequence", "-1", "invalid value: integer `-1`, expected u64"},
                  {"sequence", "1.5", "invalid type: floating point `1.5`, expected u64"},
                  {"sequence", "5.0", "invalid type: floating point `5.0`, expected u64"},
                  {"sequence", R"("5")", R"(invalid type: string "5", expected u64)"},
                  {"sequence", "18446744073709551615", "(read)"},
                  {"sequence", "18446744073709551616",
                   "invalid type: floating point `1.8446744073709552e+19`, expected u64"}},
       .lengths = {{3, "invalid length 3, expected struct HeartbeatEvent with 5 elements"},
                   {4, "(read)"},
                   {5, "(read)"},
                   {6, "trailing characters"}}});

  // An older release's answer carries no "applied"; nor does one with nothing applied.
  expect_written_and_read_back(HeartbeatAckEvent{"T2", 9, std::nullopt}, R"({"terminalId":"T2","sequence":9})");
  // Each cursor pairs an origin with a number, here 41 for T1 and 7 for T3, and the list is
  // written in the order it is held.
  expect_written_and_read_back(HeartbeatAckEvent{"T2", 9, std::vector<LogCursor>{{"T1", 41}, {"T3", 7}}},
                               R"({"terminalId":"T2","sequence":9,"applied":[{"origin":"T1","seq":41},)"
                               R"({"origin":"T3","seq":7}]})");
  // A null list reads like a missing one. A cursor without its seq refuses the whole answer; it is
  // not skipped.
  expect_read_rules<HeartbeatAckEvent>(R"({"terminalId":"T2","sequence":9,"applied":[{"origin":"T1","seq":4}]})",
                                       {.required = {"terminalId", "sequence"},
                                        .values = {{"applied", "null", "(read)"},
                                                   {"applied", R"([{"origin":"T1"}])", "missing field `seq`"}},
                                        .lengths = {{1, "invalid length 1, expected struct HeartbeatAckEvent with 3 elements"},
                                                    {2, "(read)"},
                                                    {3, "(read)"},
                                                    {4, "trailing characters"}}});

  // Having no previous primary is written as null, and the epoch is written even when it is 0.
  expect_written_and_read_back(PrimaryAnnouncementEvent{"T3", "10.0.0.3:8765", "failover", std::nullopt, 0},
                               R"({"newPrimaryId":"T3","newPrimaryAddress":"10.0.0.3:8765","reason":"failover",)"
                               R"("previousPrimaryId":null,"epoch":0})");
  // By key both previousPrimaryId and epoch may be missing. By position only the epoch may, so
  // three elements are refused and four read.
  expect_read_rules<PrimaryAnnouncementEvent>(
      R"({"newPrimaryId":"T3","newPrimaryAddress":"a","reason":"r","previousPrimaryId":"T1","epoch":4})",
      {.required = {"newPrimaryId", "newPrimaryAddress", "reason"},
       .lengths = {{3, "invalid length 3, expected struct PrimaryAnnouncementEvent with 5 elements"},
                   {4, "(read)"},
                   {6, "trailing characters"}}});

  expect_written_and_read_back(VersionMismatchEvent{1, 2, "m"},
                               R"({"expectedVersion":1,"receivedVersion":2,"message":"m"})");
  // Versions are u32: 4294967295 is 2^32 - 1 and reads. One more is still a valid integer to the
  // parser, so the complaint is about its value, not its type as with the u64 overflow of a
  // heartbeat's sequence.
  expect_read_rules<VersionMismatchEvent>(
      R"({"expectedVersion":1,"receivedVersion":2,"message":"m"})",
      {.required = {"expectedVersion", "receivedVersion", "message"},
       .values = {{"expectedVersion", "4294967296", "invalid value: integer `4294967296`, expected u32"},
                  {"receivedVersion", "4294967295", "(read)"}},
       .lengths = strict_lengths<VersionMismatchEvent>(
           "invalid length 2, expected struct VersionMismatchEvent with 3 elements")});

  // An empty list of entity types is written as [] and a missing sequence as null, so all three
  // keys are in the text.
  expect_written_and_read_back(FullSyncRequestEvent{"T2", std::nullopt, {}},
                               R"({"terminalId":"T2","lastSequence":null,"entityTypes":[]})");
  // The list of types is required even when it would be empty, while lastSequence may be missing
  // or null. One element that is not a string refuses the whole request.
  expect_read_rules<FullSyncRequestEvent>(
      R"({"terminalId":"T2","lastSequence":5,"entityTypes":["orders"]})",
      {.required = {"terminalId", "entityTypes"},
       .values = {{"entityTypes", R"(["orders",3])", "invalid type: integer `3`, expected a string"},
                  {"lastSequence", "null", "(read)"}},
       .lengths = strict_lengths<FullSyncRequestEvent>(
           "invalid length 2, expected struct FullSyncRequestEvent with 3 elements")});

  // This lock has neither an order nor a waiter, so that the text below shows both kinds of
  // absence inside a nested record.
  TableLockedEvent lock{"l1", "t1", "12", "T2", std::nullopt, utc("2025-03-01T20:45:07Z"), std::nullopt};
  // Within the response a lock has the same form as on its own: orderId as null and no
  // captainUserId.
  expect_written_and_read_back(FullSyncResponseEvent{{}, {lock}, 0},
                               R"({"orders":[],"tableLocks":[{"lockId":"l1","tableId":"t1","tableNumber":"12",)"
                               R"("terminalId":"T2","orderId":null,"expiresAt":"2025-03-01T20:45:07Z"}],"currentSequence":0})");
  // A fault in a nested record comes out as that record's own reason. The lock has its lockId, so
  // the first key reported missing is tableId; the empty order already lacks its id.
  expect_read_rules<FullSyncResponseEvent>(
      R"({"orders":[],"tableLocks":[],"currentSequence":3})",
      {.required = {"orders", "tableLocks", "currentSequence"},
       .values = {{"tableLocks", R"([{"lockId":"l1"}])", "missing field `tableId`"},
                  {"orders", R"([{}])", "missing field `id`"}},
       .lengths = strict_lengths<FullSyncResponseEvent>(
           "invalid length 2, expected struct FullSyncResponseEvent with 3 elements")});
}

// These cases set a missing key against a null one within whole payloads: a heartbeat reads
// without its epoch but not with null for it, whereas a token or a lastSequence may be null.
TEST(ConnectionEvents, PayloadEdgeCases) {
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {
      {R"({"type":"heartbeat","terminalId":"T1","role":"primary","sequence":0,"connectedClients":2})", "(read)"},
      {R"({"type":"heartbeat","terminalId":"T1","role":"primary","sequence":0,"connectedClients":2,"epoch":null})",
       "invalid type: null, expected u64"},
      {R"({"type":"client_connect","terminalId":"T2","terminalName":"Bar","role":"client","authToken":null})",
       "(read)"},
      {R"({"type":"primary_announcement","newPrimaryId":"T3","newPrimaryAddress":"a","reason":"r"})", "(read)"},
      {R"({"type":"full_sync_request","terminalId":"T2","lastSequence":null,"entityTypes":[]})", "(read)"},
      {R"({"type":"full_sync_request","terminalId":"T2"})", "missing field `entityTypes`"},
      {R"({"type":"full_sync_response","orders":[],"tableLocks":[],"currentSequence":0})", "(read)"},
      {R"({"type":"full_sync_response","orders":[],"tableLocks":[]})", "missing field `currentSequence`"},
  };
  // EXPECT lets the remaining cases run after a failure, so one run shows all the texts that went
  // wrong.
  for (const auto& c : cases) EXPECT_EQ(payload_reason(c.text), c.result) << c.text;

  // The "type" key is written first, ahead of the record's own keys, which keep the order they
  // have when the record is written alone.
  EXPECT_EQ(payload_of(ClientConnectEvent{"T2", "Bar", db::TerminalRole::Client, std::nullopt}),
            R"({"type":"client_connect","terminalId":"T2","terminalName":"Bar","role":"client","release":3})");
  // Read from the short form and written again, the announcement gains the two keys it came
  // without: the previous primary as null and the epoch as 0. Its text is therefore not the one
  // that was received.
  auto announcement = json::from_json<SyncPayload>(
      R"({"type":"primary_announcement","newPrimaryId":"T3","newPrimaryAddress":"a","reason":"r"})");
  ASSERT_TRUE(announcement.ok());
  EXPECT_EQ(serialize_sync_payload(*announcement),
            R"({"type":"primary_announcement","newPrimaryId":"T3","newPrimaryAddress":"a","reason":"r",)"
            R"("previousPrimaryId":null,"epoch":0})");
}

}  // namespace
}  // namespace tavolyn::sync
