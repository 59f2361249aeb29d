#pragma once
// The bodies of BundleListReader (bundle.hpp), for the bundle_lists_*.cpp
// units, each of which makes the readers of its share of the lists:
//   template struct BundleListReader<models::Order>;
// A list left out of every unit fails to link where the bundle is read.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "json/member_places.hpp"
#include "sync/full_sync/bundle.hpp"

namespace tavolyn::sync::full_sync {

template <class R>
bool BundleListReader<R>::read_list(json::TextReader& r, std::vector<R>& out) {
  return json::Codec<std::vector<R>>::read_text(r, out);
}

namespace bundle_lists {

// The records of `elements`, each read on its own, appended to `out`.
template <class R>
bool read_records(std::span<const std::string_view> elements, std::vector<R>& out) {
  out.reserve(out.size() + elements.size());
  for (std::string_view element : elements) {
    json::TextReader reader(element);
    R record{};
    if (!json::Codec<R>::read_text(reader, record) || !reader.finish()) return false;
    out.push_back(std::move(record));
  }
  return true;
}

}  // namespace bundle_lists

// Each run into a list of its own, joined in order (a year's list of lines
// alone took 0.9 s on one thread). Anything that fails (a part whose records
// cannot be placed, one that does not read, a thread that runs out of
// memory) fails the part, which the whole reading then meets.
template <class R>
bool BundleListReader<R>::read_part(std::string_view part, std::size_t runs, std::vector<R>& list) {
  std::optional<std::vector<std::string_view>> elements;
  if (runs > 1) elements = json::place_array_elements(part);
  if (!elements || elements->size() < 2) {
    json::TextReader reader(part);
    return read_list(reader, list) && reader.finish();
  }
  runs = std::min(runs, elements->size());
  const std::span<const std::string_view> all(*elements);
  const auto run_of = [&](std::size_t r) {
    return all.subspan(all.size() * r / runs, all.size() * (r + 1) / runs - all.size() * r / runs);
  };
  std::vector<std::vector<R>> lists(runs);
  std::unique_ptr<bool[]> read(new bool[runs]());
  {
    // Each thread writes its own list and flag.
    std::vector<std::jthread> readers;
    readers.reserve(runs - 1);
    const auto read_run = [&](std::size_t r) {
      try {
        read[r] = bundle_lists::read_records(run_of(r), lists[r]);
      } catch (...) {
        read[r] = false;
      }
    };
    for (std::size_t r = 1; r < runs; ++r) {
      try {
        readers.emplace_back(read_run, r);
      } catch (const std::system_error&) {
        read_run(r);
      }
    }
    read_run(0);
  }
  for (std::size_t r = 0; r < runs; ++r) {
    if (!read[r]) return false;
  }
  list = std::move(lists[0]);
  list.reserve(all.size());
  for (std::size_t r = 1; r < runs; ++r) {
    std::move(lists[r].begin(), lists[r].end(), std::back_inserter(list));
    lists[r] = std::vector<R>();  // its room back at once, not after the whole list is joined
  }
  return true;
}

}  // namespace tavolyn::sync::full_sync
