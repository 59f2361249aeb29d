#pragma once
// Commits on a database whose changes are logged (a capture that collects
// its entries in `entries` as they would go out), for the tests of what an
// entry carries.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/database.hpp"
#include "sync/messages/sync_message.hpp"

namespace tavolyn::sync::testing {

// The entries that one transaction of `sql` on `db` logged (appended to
// `entries` by the capture); the test fails when the transaction does.
inline std::vector<SyncMessage> commit_logged(db::Database& db, const std::string& sql,
                                              std::vector<SyncMessage>& entries) {
  const auto before = entries.size();
  auto done = db.run([&](db::LockedConnection& c) -> Status {
    auto tx = c->transaction();
    if (!tx) return err(tx.error().text());
    if (auto w = c->execute_batch(sql); !w) return err(w.error().text());
    if (auto w = tx->commit(); !w) return err(w.error().text());
    return {};
  });
  if (!done) ADD_FAILURE() << done.error();
  return {entries.begin() + static_cast<std::ptrdiff_t>(before), entries.end()};
}

}  // namespace tavolyn::sync::testing
