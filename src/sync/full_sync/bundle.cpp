#include "sync/full_sync/bundle.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

namespace tavolyn::sync::full_sync {
namespace {

constexpr std::string_view kBufferFull = "failed to write whole buffer";

// Appends with `write`; a buffer that cannot grow keeps what it held before.
template <class Write>
Result<void> append_or_fail(std::string& out, Write write) {
  const std::size_t before = out.size();
  try {
    write(out);
  } catch (const std::bad_alloc&) {
    out.resize(before);
    return err(std::string(kBufferFull));
  } catch (const std::length_error&) {
    out.resize(before);
    return err(std::string(kBufferFull));
  }
  return {};
}

template <class T>
std::size_t field_position(std::string_view key) {
  int i = json::Codec<T>::find(key, json::Codec<T>::N);
  return i < 0 ? json::Codec<T>::N : static_cast<std::size_t>(i);
}

void write_sorted(std::string& out, const json::Value& v) {
  if (v.is_array()) {
    out.push_back('[');
    bool first = true;
    for (const auto& e : v.as_array()) {
      if (!first) out.push_back(',');
      first = false;
      write_sorted(out, e);
    }
    out.push_back(']');
    return;
  }
  if (!v.is_object()) {
    json::write_value(out, v);
    return;
  }
  const auto& members = v.as_object();
  std::vector<const json::Member*> order;
  order.reserve(members.size());
  for (const auto& m : members) order.push_back(&m);
  std::stable_sort(order.begin(), order.end(),
                   [](const json::Member* a, const json::Member* b) { return a->key < b->key; });
  out.push_back('{');
  bool first = true;
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Of a key given twice, the later value stands (stable sort keeps text order).
    if (i + 1 < order.size() && order[i + 1]->key == order[i]->key) continue;
    if (!first) out.push_back(',');
    first = false;
    json::write_string(out, order[i]->key);
    out.push_back(':');
    write_sorted(out, order[i]->value);
  }
  out.push_back('}');
}

}  // namespace

PushResponse push_accepted(const ImportStats& stats) {
  return PushResponse{true, std::string(kImportSuccessful), stats};
}

PushResponse push_refused(std::string message) { return PushResponse{false, std::move(message), ImportStats{}}; }

std::string serialize_full_sync_bundle(const FullSyncBundle& bundle) { return json::to_json(bundle); }

Result<void> serialize_full_sync_bundle_to(std::string& out, const FullSyncBundle& bundle) {
  return append_or_fail(out, [&](std::string& o) { json::write_json(o, bundle); });
}

std::string serialize_import_stats(const ImportStats& stats) { return json::to_json(stats); }

Result<void> serialize_import_stats_to(std::string& out, const ImportStats& stats) {
  return append_or_fail(out, [&](std::string& o) { json::write_json(o, stats); });
}

Result<void> serialize_push_response(std::string& out, const PushResponse& response) {
  return append_or_fail(out, [&](std::string& o) { json::write_json(o, response); });
}

Result<FullSyncBundle> read_full_sync_bundle(std::string_view text) { return json::from_json<FullSyncBundle>(text); }

Result<FullSyncBundle, json::BodyRejection> read_pushed_full_sync_bundle(std::string_view body) {
  return json::read_request_body<FullSyncBundle>(body);
}

Result<ImportStats> read_import_stats(std::string_view text) { return json::from_json<ImportStats>(text); }

Result<PushResponse> read_push_response(std::string_view text) { return json::from_json<PushResponse>(text); }

std::size_t full_sync_bundle_field_from_str(std::string_view key) { return field_position<FullSyncBundle>(key); }

std::size_t import_stats_field_from_str(std::string_view key) { return field_position<ImportStats>(key); }

}  // namespace tavolyn::sync::full_sync

namespace tavolyn::json {

void Codec<sync::full_sync::SortedJson>::write(std::string& out, const sync::full_sync::SortedJson& v) {
  sync::full_sync::write_sorted(out, v.value);
}

}  // namespace tavolyn::json
