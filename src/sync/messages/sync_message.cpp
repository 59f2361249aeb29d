#include "sync/messages/sync_message.hpp"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

#include "common/random.hpp"

namespace tavolyn::sync {

std::string_view message_type_name(const SyncPayload& payload) { return kSyncTypeNames[payload.index()]; }
std::string_view message_type_name(const SyncMessage& message) { return message_type_name(message.payload); }
std::string_view message_alternative_name(const SyncPayload& payload) {
  return kSyncAlternativeNames[payload.index()];
}

SyncMessage new_sync_message(std::string_view terminal_id, SyncPayload payload) {
  SyncMessage m;
  m.version = kSyncProtocolVersion;
  m.message_id = new_uuid_v4();
  m.terminal_id = std::string(terminal_id);
  m.timestamp = UtcTime::now();
  m.payload = std::move(payload);
  return m;
}

std::string serialize_sync_message(const SyncMessage& message) { return json::to_json(message); }
std::string serialize_sync_payload(const SyncPayload& payload) { return json::to_json(payload); }

namespace {

// SyncMessage with the payload's text written already, under the message's
// own record.
struct MessageOverText {
  std::uint32_t version = 0;
  std::string message_id;
  std::string terminal_id;
  UtcTime timestamp;
  json::Written<SyncPayload> payload;
  std::optional<std::uint64_t> seq;
  std::optional<std::string> seal;
};

template <class = void>
constexpr auto json_record(std::type_identity<MessageOverText>) {
  return message_record<MessageOverText>();
}

}  // namespace

std::string serialize_sync_message(const SyncMessage& message, const std::string& payload_text) {
  // Borrowed for the writing only: no copy of the payload's text.
  const std::shared_ptr<const std::string> text(std::shared_ptr<void>(), &payload_text);
  return json::to_json(MessageOverText{message.version, message.message_id, message.terminal_id, message.timestamp,
                                       json::Written<SyncPayload>{text}, message.seq, message.seal});
}

Result<SyncMessage> deserialize_sync_message(std::string_view text) { return json::from_json<SyncMessage>(text); }

VersionMismatchEvent version_mismatch_for(std::uint32_t received_version) {
  VersionMismatchEvent e;
  e.expected_version = kSyncProtocolVersion;
  e.received_version = received_version;
  e.message = "Protocol version " + std::to_string(kSyncProtocolVersion) +
              " required, but this terminal sent version " + std::to_string(received_version) +
              ". Please update the app.";
  return e;
}

namespace {
template <class E>
concept NamesAnOrder = requires(const E& e) {
  { e.order_id } -> std::convertible_to<const std::string&>;
};
}  // namespace

std::vector<std::string> orders_named(const std::vector<SyncPayload>& payloads) {
  std::vector<std::string> ids;
  for (const auto& payload : payloads) {
    if (!is_data_change(payload)) continue;
    std::visit(
        [&]<class E>(const E& e) {
          if constexpr (NamesAnOrder<E>) {
            if (!e.order_id.empty() && std::find(ids.begin(), ids.end(), e.order_id) == ids.end()) {
              ids.push_back(e.order_id);
            }
          }
        },
        payload);
  }
  return ids;
}

}  // namespace tavolyn::sync

namespace tavolyn::json {
namespace {

using sync::SyncPayload;

// The type names in byte order with their type numbers, for the look-up of a
// received "type".
struct NamedType {
  std::string_view name;
  std::size_t index;
};
constexpr auto kSortedTypes = [] {
  std::array<NamedType, sync::kSyncTypeCount> s{};
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = NamedType{sync::kSyncTypeNames[i], i};
  std::sort(s.begin(), s.end(), [](const NamedType& a, const NamedType& b) { return a.name < b.name; });
  return s;
}();

int type_index(std::string_view name) {
  auto it = std::lower_bound(kSortedTypes.begin(), kSortedTypes.end(), name,
                             [](const NamedType& t, std::string_view n) { return t.name < n; });
  if (it == kSortedTypes.end() || it->name != name) return -1;
  return static_cast<int>(it->index);
}

using ReadFn = bool (*)(TreeReader&, const Value&, SyncPayload&);
template <std::size_t I>
bool read_alternative(TreeReader& t, const Value& v, SyncPayload& out) {
  using E = std::variant_alternative_t<I, SyncPayload>;
  return Codec<E>::read_tree(t, v, out.emplace<I>());
}
constexpr auto kReaders = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<ReadFn, sizeof...(I)>{&read_alternative<I>...};
}(std::make_index_sequence<sync::kSyncTypeCount>{});

// The type named by a "type" value, or -1 with the failure recorded.
int read_type(TreeReader& t, const Value& type) {
  if (!type.is_string()) {
    t.fail_invalid_type(type, "variant identifier");
    return -1;
  }
  int index = type_index(type.as_string());
  if (index < 0) {
    t.fail(detail::unknown_variant_message(type.as_string(), sync::kSyncTypeNames.data(), sync::kSyncTypeCount));
  }
  return index;
}

// ---- an order's entry: its rows name the order once ----
//
// Every row of an order's own lists (its lines, tax rows, payments,
// tickets...) names the order; the entry's "orderId" already does, so a row
// whose order is the entry's leaves it out, and a reader puts it back before
// the rows are read. A row that names another order keeps it. An entry
// written with every row's "orderId" (an older log, an older terminal)
// reads as it always did.

using sync::OrderRecordsEvent;

constexpr std::string_view kOwnerKey = "orderId";

template <class T>
struct RowsOf : std::false_type {
  static constexpr bool names_order = false;
};
template <class R>
struct RowsOf<CompactRows<R>> : std::true_type {
  static constexpr bool names_order = Codec<CompactRows<R>>::names_owner(kOwnerKey);
};

// The keys of the entry's lists whose rows name the order.
constexpr auto kOwnedLists = [] {
  std::array<std::string_view, Codec<OrderRecordsEvent>::N> keys{};
  std::size_t n = 0;
  for_each_field(Codec<OrderRecordsEvent>::spec.fields, [&](const auto& f) {
    using T = typename std::remove_cvref_t<decltype(f)>::value_type;
    if constexpr (RowsOf<T>::names_order) keys[n++] = f.key;
  });
  return std::pair{keys, n};
}();

bool owned_list(std::string_view key) {
  const auto& [keys, n] = kOwnedLists;
  return std::find(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(n), key) != keys.begin() + n;
}

// Field I of the entry as its record writes it, but for the rows' "orderId".
template <std::size_t I>
void write_entry_field(std::string& out, const OrderRecordsEvent& e, bool& first, const OwnerField* owner) {
  using C = Codec<OrderRecordsEvent>;
  using T = typename C::template TypeAt<I>;
  if constexpr (RowsOf<T>::names_order) {
    constexpr auto& f = field_at<I>(C::spec.fields);
    const T& rows = e.*(f.member);
    if (f.skip_when_empty && rows.empty()) return;
    out.append(first ? "\"" : ",\"");
    first = false;
    out.append(f.key).append("\":");
    Codec<T>::write(out, rows, owner);
  } else {
    C::template write_field<I>(out, e, first);
  }
}

void write_order_records(std::string& out, const OrderRecordsEvent& e) {
  const OwnerField owner{kOwnerKey, e.order_id};
  const OwnerField* leave_out = e.order_id.empty() ? nullptr : &owner;
  out.push_back('{');
  bool first = true;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (write_entry_field<I>(out, e, first, leave_out), ...);
  }(std::make_index_sequence<Codec<OrderRecordsEvent>::N>{});
  out.push_back('}');
}

// The entry's order id, when `payload` (an order's entry in its object
// form) names one.
const std::string* order_named(const Value& payload) {
  const Value* id = payload.is_object() ? payload.find(kOwnerKey) : nullptr;
  return id != nullptr && id->is_string() ? &id->as_string() : nullptr;
}

// Whether some row of an owned list of `payload` left its "orderId" out.
bool rows_lack_order(const Value& payload) {
  if (order_named(payload) == nullptr) return false;
  for (const auto& m : payload.as_object()) {
    if (owned_list(m.key) && lacks_owner(m.value, kOwnerKey)) return true;
  }
  return false;
}

// Each row of an owned list of `payload` that left its "orderId" out gets
// the entry's back.
void put_back_order(Value& payload) {
  const std::string* id = order_named(payload);
  if (id == nullptr) return;
  const std::string order_id = *id;
  for (auto& m : payload.as_object()) {
    if (owned_list(m.key)) put_back_owner(m.value, OwnerField{kOwnerKey, order_id});
  }
}

constexpr std::size_t kOrderRecordsIndex = [] {
  for (std::size_t i = 0; i < sync::kSyncTypeCount; ++i) {
    if (sync::kSyncTypeNames[i] == OrderRecordsEvent::kType) return i;
  }
  return sync::kSyncTypeCount;
}();

}  // namespace

void Codec<SyncPayload>::write(std::string& out, const SyncPayload& v) {
  out.append("{\"type\":", 8);
  write_string(out, sync::message_type_name(v));
  const std::size_t at = out.size();
  std::visit(
      [&out]<class E>(const E& event) {
        if constexpr (std::is_same_v<E, OrderRecordsEvent>) {
          write_order_records(out, event);
        } else {
          Codec<E>::write(out, event);
        }
      },
      v);
  // The record wrote its own object; its opening brace becomes the comma
  // that joins its keys to "type".
  if (out.size() == at + 2) {
    out.resize(at);
    out.push_back('}');
  } else {
    out[at] = ',';
  }
}

Value Codec<SyncPayload>::to_value(const SyncPayload& v) {
  Value record = std::visit([](const auto& event) { return Codec<std::decay_t<decltype(event)>>::to_value(event); }, v);
  Object members;
  members.reserve(record.as_object().size() + 1);
  members.push_back(Member{"type", Value(sync::message_type_name(v))});
  for (auto& m : record.as_object()) members.push_back(std::move(m));
  Value out(std::move(members));
  sort_keys(out);
  return out;
}

bool Codec<SyncPayload>::read_tree(TreeReader& t, const Value& v, SyncPayload& out) {
  if (v.is_object()) {
    const Value* type = nullptr;
    for (const auto& m : v.as_object()) {
      if (m.key != "type") continue;
      if (type != nullptr) return t.fail(detail::duplicate_field_message("type"));
      type = &m.value;
    }
    if (type == nullptr) return t.fail(detail::missing_field_message("type"));
    int index = read_type(t, *type);
    if (index < 0) return false;
    if (static_cast<std::size_t>(index) == kOrderRecordsIndex && rows_lack_order(v)) {
      Value whole = v;
      put_back_order(whole);
      return kReaders[kOrderRecordsIndex](t, whole, out);
    }
    // The record skips "type" as a key it does not have.
    return kReaders[static_cast<std::size_t>(index)](t, v, out);
  }
  if (v.is_array()) {
    const auto& values = v.as_array();
    if (values.empty()) return t.fail(detail::missing_field_message("type"));
    int index = read_type(t, values.front());
    if (index < 0) return false;
    Value rest(Array(values.begin() + 1, values.end()));
    return kReaders[static_cast<std::size_t>(index)](t, rest, out);
  }
  return t.fail_invalid_type(v, expected());
}

bool Codec<SyncPayload>::read_text(TextReader& r, SyncPayload& out) {
  // As read_buffered_text reads it, with an order's rows made whole in the
  // tree it owns rather than in a copy.
  Value tree;
  if (!r.parse_value(tree)) return false;
  if (const Value* type = tree.is_object() ? tree.find("type") : nullptr;
      type != nullptr && type->is_string() && type->as_string() == OrderRecordsEvent::kType) {
    put_back_order(tree);
  }
  TreeReader t(TreePolicy::SyncPayload);
  if (!read_tree(t, tree, out)) return r.fail_unpositioned(std::move(t.error()));
  return true;
}

}  // namespace tavolyn::json
