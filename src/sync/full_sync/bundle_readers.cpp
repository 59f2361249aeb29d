// The bundle's readers (its writers are in bundle.cpp), for both the text
// and the pushed body. Each list and its records are read by its
// BundleListReader, made in the bundle_lists_*.cpp units.
#include "sync/full_sync/bundle.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/member_places.hpp"
#include "sync/full_sync/bundle_parts.hpp"

namespace tavolyn::sync::full_sync {
namespace {

template <class T>
std::size_t field_position(std::string_view key) {
  int i = json::Codec<T>::find(key, json::Codec<T>::N);
  return i < 0 ? json::Codec<T>::N : static_cast<std::size_t>(i);
}

}  // namespace

namespace {

using BundleCodec = json::Codec<FullSyncBundle>;

template <class T>
inline constexpr bool is_list = false;
template <class T>
inline constexpr bool is_list<std::vector<T>> = true;

// Whether a value of T may hold a tree of any depth (a JSON value kept as
// it came, or a kind this file does not know). Only a tree meets the
// reader's depth limit; a list of records without one nests a few levels
// at most, so it reads alike at the top of its own part and one level down
// in the bundle.
template <class T>
constexpr bool may_hold_tree();
template <class R, std::size_t... I>
constexpr bool any_field_holds_tree(std::index_sequence<I...>) {
  return (may_hold_tree<typename json::Codec<R>::template TypeAt<I>>() || ...);
}
template <class T>
struct Held {
  using type = void;
};
template <class T>
struct Held<std::optional<T>> {
  using type = T;
};
template <class T>
struct Held<std::vector<T>> {
  using type = T;
};
template <class K, class V>
struct Held<std::map<K, V>> {
  using type = V;
};
template <class T>
constexpr bool may_hold_tree() {
  if constexpr (!std::is_void_v<typename Held<T>::type>) {
    return may_hold_tree<typename Held<T>::type>();
  } else if constexpr (std::is_same_v<T, std::string> || std::is_arithmetic_v<T> || json::Enumeration<T>) {
    return false;
  } else if constexpr (json::Record<T>) {
    return any_field_holds_tree<T>(typename json::Codec<T>::Indices{});
  } else {
    return true;
  }
}

template <class T>
constexpr bool splittable() {
  if constexpr (is_list<T>) {
    return !may_hold_tree<typename T::value_type>();
  } else {
    return false;
  }
}

// One list of the bundle, read from its own part of the text into `into`.
template <std::size_t I>
bool read_list_part(std::string_view part, std::size_t runs, FullSyncBundle& into) {
  using T = typename BundleCodec::template TypeAt<I>;
  if constexpr (splittable<T>()) {
    T& list = into.*(json::field_at<I>(BundleCodec::spec.fields).member);
    return BundleListReader<typename T::value_type>::read_part(part, runs, list);
  } else {
    return false;
  }
}

template <std::size_t I>
void take_list(FullSyncBundle& from, FullSyncBundle& into) {
  constexpr auto member = json::field_at<I>(BundleCodec::spec.fields).member;
  if constexpr (splittable<typename BundleCodec::template TypeAt<I>>()) into.*member = std::move(from.*member);
}

using PartFn = bool (*)(std::string_view, std::size_t, FullSyncBundle&);
using TakeFn = void (*)(FullSyncBundle&, FullSyncBundle&);
constexpr auto kReadPart = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<PartFn, BundleCodec::N>{&read_list_part<I>...};
}(BundleCodec::Indices{});
constexpr auto kTakeList = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<TakeFn, BundleCodec::N>{&take_list<I>...};
}(BundleCodec::Indices{});
constexpr auto kSplittable = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<bool, BundleCodec::N>{splittable<typename BundleCodec::template TypeAt<I>>()...};
}(BundleCodec::Indices{});

// The bundle read with its large lists apart, each on a thread of its own,
// and the rest of the text (the lists left as "[]") on this one; none when
// the text has no list that large, or any part fails to read. The parts
// are together the text itself, each read by the same rules as in place,
// so what reads here is what the whole text reads to; a failure is left to
// the whole reading, whose message names its place in the whole text.
std::optional<FullSyncBundle> read_in_parts(std::string_view text, std::size_t split_from) {
  auto members = json::place_top_level_members(text);
  if (!members) return std::nullopt;
  struct Part {
    std::size_t field;
    std::string_view text;
    std::size_t runs = 1;
    bool read = false;
  };
  std::vector<Part> parts;
  std::array<bool, BundleCodec::N> split{};
  for (const json::MemberPlace& m : *members) {
    const int field = BundleCodec::find(m.key, BundleCodec::N);
    if (m.escaped || field < 0 || m.value_size < split_from) continue;
    const auto f = static_cast<std::size_t>(field);
    if (!kSplittable[f]) continue;
    // A list named twice is the whole reading's to refuse.
    if (split[f]) return std::nullopt;
    split[f] = true;
    parts.push_back(Part{f, text.substr(m.value_offset, m.value_size)});
  }
  if (parts.empty()) return std::nullopt;
  // The machine's threads shared among the parts by their length, each run
  // at least `split_from` long.
  std::size_t listed = 0;
  for (const Part& part : parts) listed += part.text.size();
  const std::size_t threads = std::max<std::size_t>(std::thread::hardware_concurrency(), parts.size());
  for (Part& part : parts) {
    const std::size_t share = std::max<std::size_t>(1, threads * part.text.size() / std::max<std::size_t>(listed, 1));
    part.runs = std::clamp<std::size_t>(part.text.size() / std::max<std::size_t>(split_from, 1), 1, share);
  }
  std::string rest;
  std::size_t from = 0;
  for (const Part& part : parts) {
    const auto at = static_cast<std::size_t>(part.text.data() - text.data());
    rest.append(text.substr(from, at - from)).append("[]");
    from = at + part.text.size();
  }
  rest.append(text.substr(from));
  FullSyncBundle lists;
  std::optional<Result<FullSyncBundle>> bundle;
  {
    // Each thread writes one list of `lists` and its own `read`.
    std::vector<std::jthread> readers;
    readers.reserve(parts.size());
    for (Part& part : parts) {
      const auto read = [&part, &lists] {
        // Nothing may leave a thread: a list that runs out of memory is
        // left to the whole reading, which meets it on the caller's thread.
        try {
          part.read = kReadPart[part.field](part.text, part.runs, lists);
        } catch (...) {
          part.read = false;
        }
      };
      try {
        readers.emplace_back(read);
      } catch (const std::system_error&) {
        read();
      }
    }
    // The rest meanwhile, on this thread.
    bundle.emplace(json::from_json<FullSyncBundle>(rest));
  }
  for (const Part& part : parts) {
    if (!part.read) return std::nullopt;
  }
  if (!*bundle) return std::nullopt;
  for (const Part& part : parts) kTakeList[part.field](lists, **bundle);
  return std::move(**bundle);
}

}  // namespace

// Why `text` nests deeper than any bundle does, or nothing.
std::optional<std::string> nesting_refusal(std::string_view text) {
  auto at = json::nesting_beyond(text, kMaxBundleDepth);
  if (!at) return std::nullopt;
  return "recursion limit exceeded" + json::position_suffix(text, *at + 1);
}

Result<FullSyncBundle> read_full_sync_bundle_in_parts(std::string_view text, std::size_t split_from) {
  if (auto refusal = nesting_refusal(text)) return err(*refusal);
  if (auto read = read_in_parts(text, split_from)) return std::move(*read);
  return json::from_json<FullSyncBundle>(text);
}

Result<FullSyncBundle> read_full_sync_bundle(std::string_view text) {
  return read_full_sync_bundle_in_parts(text, kSplitBundleListsFrom);
}

Result<FullSyncBundle, json::BodyRejection> read_pushed_full_sync_bundle_in_parts(std::string_view body,
                                                                                std::size_t split_from) {
  // What reads in parts reads whole too, to the same bundle; a refusal is
  // always the whole reading's, with its path and status.
  if (auto refusal = nesting_refusal(body)) {
    return err(json::BodyRejection{400, *refusal, "Failed to parse the request body as JSON: " + *refusal});
  }
  if (auto read = read_in_parts(body, split_from)) return std::move(*read);
  return json::read_request_body<FullSyncBundle>(body);
}

Result<FullSyncBundle, json::BodyRejection> read_pushed_full_sync_bundle(std::string_view body) {
  return read_pushed_full_sync_bundle_in_parts(body, kSplitBundleListsFrom);
}

Result<ImportStats> read_import_stats(std::string_view text) { return json::from_json<ImportStats>(text); }

Result<PushResponse> read_push_response(std::string_view text) { return json::from_json<PushResponse>(text); }

std::size_t full_sync_bundle_field_from_str(std::string_view key) { return field_position<FullSyncBundle>(key); }

std::size_t import_stats_field_from_str(std::string_view key) { return field_position<ImportStats>(key); }

}  // namespace tavolyn::sync::full_sync

namespace tavolyn::json {

template Result<sync::full_sync::FullSyncBundle> from_json<sync::full_sync::FullSyncBundle>(std::string_view);

}  // namespace tavolyn::json
