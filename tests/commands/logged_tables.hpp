#pragma once
// What a command's commits tell the other terminals of the tables' state:
// the entries of the change log (sync/change_capture.hpp) that carry a
// table's live state, collected as the capture seals them on the test's
// database, for the tests of the commands that seat, move and free tables.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "db/database.hpp"
#include "sync/change_capture.hpp"

namespace tavolyn::testing {

class LoggedTables {
 public:
  explicit LoggedTables(const std::shared_ptr<db::Database>& db) {
    auto captured = sync::capture_changes(*db, std::make_shared<sync::SyncLog>(db),
                                          [this](std::vector<sync::SyncMessage> sealed) {
                                            for (auto& m : sealed) {
                                              if (auto* t = std::get_if<sync::TableStatusChangedEvent>(&m.payload)) {
                                                tables_.push_back(std::move(*t));
                                              }
                                            }
                                          });
    EXPECT_TRUE(captured.ok()) << captured.error();
  }
  // The tables' entries logged since the last call, in their order.
  std::vector<sync::TableStatusChangedEvent> take() { return std::exchange(tables_, {}); }

 private:
  std::vector<sync::TableStatusChangedEvent> tables_;
};

}  // namespace tavolyn::testing
