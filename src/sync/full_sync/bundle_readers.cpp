// The bundle's readers (its writers are in bundle.cpp). Every list's record
// readers are instantiated here, once for both the text and the pushed body.
#include "sync/full_sync/bundle.hpp"

namespace tavolyn::sync::full_sync {
namespace {

template <class T>
std::size_t field_position(std::string_view key) {
  int i = json::Codec<T>::find(key, json::Codec<T>::N);
  return i < 0 ? json::Codec<T>::N : static_cast<std::size_t>(i);
}

}  // namespace

Result<FullSyncBundle> read_full_sync_bundle(std::string_view text) { return json::from_json<FullSyncBundle>(text); }

Result<FullSyncBundle, json::BodyRejection> read_pushed_full_sync_bundle(std::string_view body) {
  return json::read_request_body<FullSyncBundle>(body);
}

Result<ImportStats> read_import_stats(std::string_view text) { return json::from_json<ImportStats>(text); }

Result<PushResponse> read_push_response(std::string_view text) { return json::from_json<PushResponse>(text); }

std::size_t full_sync_bundle_field_from_str(std::string_view key) { return field_position<FullSyncBundle>(key); }

std::size_t import_stats_field_from_str(std::string_view key) { return field_position<ImportStats>(key); }

}  // namespace tavolyn::sync::full_sync
