#include "sync/messages/sync_message.hpp"

#include <algorithm>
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

}  // namespace

void Codec<SyncPayload>::write(std::string& out, const SyncPayload& v) {
  out.append("{\"type\":", 8);
  write_string(out, sync::message_type_name(v));
  const std::size_t at = out.size();
  std::visit([&out](const auto& event) { Codec<std::decay_t<decltype(event)>>::write(out, event); }, v);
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

}  // namespace tavolyn::json
