#pragma once
// Reading a large pulled bundle in parts: each list of at least `split_from`
// bytes of text is read on a thread of its own beside the rest of the text,
// with the same outcome as read_full_sync_bundle's one reading of the whole
// text (a year's pull holds some 390 MB, most of it six lists). A text that
// any part fails to read is read again whole, so that its message names the
// failure's place in the whole text. read_full_sync_bundle reads in parts
// from kSplitBundleListsFrom.
//
// A pushed body alike, for read_pushed_full_sync_bundle: a body that any
// part fails to read (or that carries more than white space after the
// bundle, which the push ignores) is read again whole, so that its answer
// is that reading's, with the path to the failing value.

#include <cstddef>
#include <string_view>

#include "common/result.hpp"
#include "sync/full_sync/bundle.hpp"

namespace tavolyn::sync::full_sync {

inline constexpr std::size_t kSplitBundleListsFrom = 4 * 1024 * 1024;

Result<FullSyncBundle> read_full_sync_bundle_in_parts(std::string_view text, std::size_t split_from);
Result<FullSyncBundle, json::BodyRejection> read_pushed_full_sync_bundle_in_parts(std::string_view body,
                                                                                std::size_t split_from);

}  // namespace tavolyn::sync::full_sync
