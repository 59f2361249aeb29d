#pragma once
// The floor as a till holds it and as its floor screen shows it, for the
// road tests that ask whether every till's floor is alike, whether the tills
// run in one process or as programs of their own: every table's live state
// (status, running order, covers, notes, occupied time), and what get_tables
// answers of each.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "testing/eventually.hpp"

namespace tavolyn::sync::testing {

inline constexpr const char* kFloorRows =
    "SELECT id || '|' || status || '|' || COALESCE(current_order_id, '-') || '|' || COALESCE(covers, '-') || '|' || "
    "COALESCE(notes, '-') || '|' || COALESCE(occupied_at, '-') FROM tables ORDER BY id";

// A row per table of get_tables' answer `tables`.
inline std::vector<std::string> floor_view_of(const json::Value& tables) {
  if (!tables.is_array()) return {"no floor: " + json::to_json(tables)};
  std::vector<std::string> out;
  for (const auto& t : tables.as_array()) {
    std::string row;
    for (const char* key : {"id", "status", "currentOrderId", "orderNumber", "orderTotal", "covers", "notes"}) {
      const json::Value* v = t.find(key);
      row += (v == nullptr ? std::string("?") : json::to_json(*v)) + "|";
    }
    out.push_back(std::move(row));
  }
  return out;
}

// How a road test reads till `n`'s floor.
struct FloorReader {
  std::function<std::string(std::size_t)> name;
  std::function<std::vector<std::string>(std::size_t)> rows;  // by kFloorRows
  std::function<std::vector<std::string>(std::size_t)> view;  // by floor_view_of
};

// Every one of `tills` holds and shows the floor as till 0 does, within
// `limit`; else the first that differs, and how.
inline ::testing::AssertionResult floors_agree(std::size_t tills, const FloorReader& floor,
                                               std::chrono::milliseconds limit) {
  std::string why;
  const bool agreed = tavolyn::testing::eventually(
      [&] {
        const auto rows = floor.rows(0);
        const auto view = floor.view(0);
        for (std::size_t n = 1; n < tills; ++n) {
          if (const auto other = floor.rows(n); other != rows) {
            why = floor.name(n) + "'s tables rows: " + ::testing::PrintToString(other) + "\n" + floor.name(0) +
                  "'s: " + ::testing::PrintToString(rows);
            return false;
          }
          if (const auto other = floor.view(n); other != view) {
            why = floor.name(n) + "'s floor: " + ::testing::PrintToString(other) + "\n" + floor.name(0) +
                  "'s: " + ::testing::PrintToString(view);
            return false;
          }
        }
        return true;
      },
      limit);
  if (agreed) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << why;
}

}  // namespace tavolyn::sync::testing
