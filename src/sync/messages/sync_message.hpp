#pragma once
// The sync message: an envelope `SyncMessage` around a typed payload
// `SyncPayload`, in the one JSON text form that the sync socket (both ways),
// the offline queue and the kitchen-display and captain sockets share.
//
// Grammar of the text (compact: no white space between tokens):
//
//   message  = {"version":u32,"messageId":STR,"terminalId":STR,
//               "timestamp":UTC,"payload":payload[,"seq":u64[,"seal":HEX]]}
//   payload  = {"type":TYPE, <the event record's keys in declaration order>}
//   UTC      = "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]Z"
//
// The event record's keys are flattened into the payload object after
// "type" (kot_printed: {"type":"kot_printed","kotId":..,"orderId":..,
// "printedAt":..}). In an "order_records" payload, a row of a list whose
// rows name their order ("orderItems", "kots", "payments" ...) leaves out
// its "orderId" where it is the payload's own, and is read with it put
// back; rows that carry it read as they always did. TYPE is one of the 41 names of kSyncTypeNames, whose
// order numbers the types 0 to 39; the first 20 are the data-change types
// that may wait in the offline queue.
//
// "seq" is the message's place in its terminal's change log (sync_log.hpp):
// 1, 2, 3 ... per terminal, on every logged change and on nothing else; an
// array form may stop before it. Only a change log entry carries one (an
// older release numbered its announcements as well: release.hpp).
// "seal" is the keyed digest its origin sealed it with (entry_seal.hpp):
// kept with the entry by whoever keeps a copy of it, left out when absent.
//
// An event record alone (json::to_json(event)) is its plain form: the
// payload's keys without "type", as front-end events carry it.
//
// Reading: keys in any order, unknown keys skipped, a repeated key refused
// ("duplicate field `k`"), the first missing required key named in
// declaration order ("missing field `k`"). The payload is read whole into a
// tree first and its "type" found wherever it stands. A message may also be a
// JSON array of its five values, a payload an array of its type name and the
// record's values, a nested record an array of its values. Anything but
// white space after the message is refused ("trailing characters"). Every
// failure ends with " at line L column C".
//
// Thread safety: values and pure functions; new_sync_message reads the clock
// and the system's random source.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.hpp"
#include "json/json.hpp"
#include "sync/messages/connection_events.hpp"
#include "sync/messages/day_events.hpp"
#include "sync/messages/kitchen_events.hpp"
#include "sync/messages/order_events.hpp"
#include "sync/messages/payment_grant_events.hpp"
#include "sync/messages/record_events.hpp"
#include "sync/messages/release.hpp"
#include "sync/messages/sync_payload.hpp"
#include "sync/messages/table_events.hpp"
#include "sync/messages/utc_time.hpp"

namespace tavolyn::sync {

inline constexpr std::size_t kSyncTypeCount = std::variant_size_v<SyncPayload>;
inline constexpr std::size_t kDataChangeTypeCount = 20;
inline constexpr std::uint32_t kSyncProtocolVersion = 1;

namespace detail {
template <std::size_t... I>
constexpr auto type_names(std::index_sequence<I...>) {
  return std::array<std::string_view, sizeof...(I)>{std::variant_alternative_t<I, SyncPayload>::kType...};
}
template <std::size_t... I>
constexpr auto alternative_names(std::index_sequence<I...>) {
  return std::array<std::string_view, sizeof...(I)>{std::variant_alternative_t<I, SyncPayload>::kAlternative...};
}
}  // namespace detail

// "order_created" ... "order_records", in type order.
inline constexpr auto kSyncTypeNames = detail::type_names(std::make_index_sequence<kSyncTypeCount>{});
// "OrderCreated" ... "VersionMismatch", in type order.
inline constexpr auto kSyncAlternativeNames = detail::alternative_names(std::make_index_sequence<kSyncTypeCount>{});

static_assert(kSyncTypeCount == 41);
static_assert(kSyncTypeNames[kSyncTypeCount - 1] == "log_gone");
static_assert(kSyncTypeNames[kFirstReleaseTypeCount - 1] == "day_closed");
static_assert(kSyncTypeNames[kDataChangeTypeCount - 1] == "user_changed");
static_assert(kSyncTypeNames[kDataChangeTypeCount] == "heartbeat");

struct SyncMessage {
  std::uint32_t version = kSyncProtocolVersion;
  std::string message_id;
  std::string terminal_id;
  UtcTime timestamp;
  SyncPayload payload;
  std::optional<std::uint64_t> seq;  // on logged changes only
  std::optional<std::string> seal;   // on a logged change its origin sealed
};

// The payload's "type" value.
std::string_view message_type_name(const SyncPayload& payload);
std::string_view message_type_name(const SyncMessage& message);
// The payload's alternative name ("KotPrinted"), for log lines.
std::string_view message_alternative_name(const SyncPayload& payload);

// True for the 20 data-change types (order_created to user_changed), the
// only ones the offline queue keeps.
inline bool is_data_change(const SyncPayload& payload) { return payload.index() < kDataChangeTypeCount; }

// The entries a terminal writes to its change log, in the transaction of
// the change (change_capture.hpp): the rows a change wrote of an order, the
// other rows it wrote, and a closed day. The data-change types announce a
// change to the screens and kitchen displays; the rows they speak of travel
// as entries.
inline bool is_entry_type(const SyncPayload& payload) {
  return std::holds_alternative<OrderRecordsEvent>(payload) || std::holds_alternative<RecordsChangedEvent>(payload) ||
         std::holds_alternative<DayClosedEvent>(payload);
}

// A change of its origin's log, which every other terminal applies in the
// order of its number: an entry, or an announcement that carries a number.
// This release numbers none of its announcements, but the first release
// numbered every one in the same run as its entries (release.hpp), and a log
// that was its holds them still: passed over, each would leave a gap that
// nothing fills.
inline bool is_logged_change(const SyncMessage& message) {
  return message.seq && (is_entry_type(message.payload) || is_data_change(message.payload));
}

// Whether a terminal of `release` knows the type of `payload`: an older one
// refuses the text of a type it does not know, and is never sent one.
inline bool known_in_release(std::uint32_t release, const SyncPayload& payload) {
  return release >= kWrittenRowsRelease || payload.index() < kFirstReleaseTypeCount;
}

// The orders named by the data-change payloads of one change, each once, in
// the order first named.
std::vector<std::string> orders_named(const std::vector<SyncPayload>& payloads);

// A new message of this terminal: version 1, a fresh UUID v4 message id, the
// current UTC time. Cannot fail.
SyncMessage new_sync_message(std::string_view terminal_id, SyncPayload payload);

// The compact JSON text. Cannot fail: the writer has no failing case (texts
// that are not UTF-8 are written with U+FFFD, non-finite numbers as null).
std::string serialize_sync_message(const SyncMessage& message);
std::string serialize_sync_payload(const SyncPayload& payload);
// The same text as serialize_sync_message, with `payload_text` (the
// message's payload as serialize_sync_payload wrote it) taken as written:
// for a writer that has the payload's text already (a sealed entry).
std::string serialize_sync_message(const SyncMessage& message, const std::string& payload_text);

// One message from a whole text, or the reader's failure text.
Result<SyncMessage> deserialize_sync_message(std::string_view text);

}  // namespace tavolyn::sync

namespace tavolyn::json {

// The payload: internally tagged by "type" (see the grammar above).
template <>
struct Codec<sync::SyncPayload> {
  static std::string expected() { return "internally tagged enum SyncPayload"; }
  static void write(std::string& out, const sync::SyncPayload& v);
  static Value to_value(const sync::SyncPayload& v);
  static bool read_tree(TreeReader& t, const Value& v, sync::SyncPayload& out);
  static bool read_text(TextReader& r, sync::SyncPayload& out);
};

}  // namespace tavolyn::json

namespace tavolyn::sync {

// The message's record, over any type with SyncMessage's members: the
// message itself, or its form with the payload's text written already
// (serialize_sync_message with a payload text).
template <class M>
constexpr auto message_record() {
  using namespace tavolyn::json;
  return record<M>("SyncMessage", field("version", &M::version), field("messageId", &M::message_id),
                   field("terminalId", &M::terminal_id), field("timestamp", &M::timestamp),
                   field("payload", &M::payload), field("seq", &M::seq).skip_if_absent().defaults_to_empty(),
                   field("seal", &M::seal).skip_if_absent().defaults_to_empty());
}

template <class = void>
constexpr auto json_record(std::type_identity<SyncMessage>) {
  return message_record<SyncMessage>();
}

}  // namespace tavolyn::sync
