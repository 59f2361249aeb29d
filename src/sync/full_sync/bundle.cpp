// The bundle's writers; its readers are in bundle_readers.cpp, as the two
// together made the heaviest unit of the sanitizer build (over a minute).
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

}  // namespace tavolyn::sync::full_sync

namespace tavolyn::json {

void Codec<sync::full_sync::SortedJson>::write(std::string& out, const sync::full_sync::SortedJson& v) {
  sync::full_sync::write_sorted(out, v.value);
}

template std::string to_json<sync::full_sync::FullSyncBundle>(const sync::full_sync::FullSyncBundle&);

}  // namespace tavolyn::json
