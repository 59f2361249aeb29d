#pragma once
// A terminal whose own commits are logged (its entries collected as they
// would go out) and which applies other terminals' entries as a receiver,
// on a fresh database of its own: for the tests of what an entry carries
// and what a receiver makes of it.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture_testing.hpp"
#include "sync/change_capture.hpp"
#include "sync/handlers.hpp"
#include "testing/db_fixture.hpp"

namespace tavolyn::sync::testing {

// A terminal whose own commits are logged (its entries collected as they
// would go out) and which applies other terminals' entries as a receiver.
struct Terminal {
  explicit Terminal(std::string id_) : id(std::move(id_)), db(tavolyn::testing::open_fresh_database()) {
    log = std::make_shared<SyncLog>(db->db);
    (void)db->db->run([&](db::LockedConnection& c) -> Status {
      auto w = c->execute("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, ?1, 'client')", id);
      if (!w) return err(w.error().text());
      return {};
    });
    auto captured = capture_changes(*db->db, log, [this](std::vector<SyncMessage> sealed) {
      for (auto& m : sealed) entries.push_back(std::move(m));
    });
    if (!captured) throw std::runtime_error(captured.error());
    host.db = db->db;
  }
  // The entries of one transaction of `sql` here.
  std::vector<SyncMessage> write(const std::string& sql) { return testing::commit_logged(*db->db, sql, entries); }
  // Applies another terminal's entries here; the entries this terminal
  // logged meanwhile.
  std::vector<SyncMessage> take(const std::vector<SyncMessage>& from) {
    const auto before = entries.size();
    for (const auto& m : from) {
      EntryOutcome out = handler.apply_entry(m, {});
      EXPECT_EQ(out.kind, EntryOutcome::Kind::Applied) << id << " taking " << m.terminal_id << ": " << out.reason;
    }
    return since(before);
  }
  std::vector<SyncMessage> since(std::size_t before) {
    return {entries.begin() + static_cast<std::ptrdiff_t>(before), entries.end()};
  }
  // This terminal as the primary, which seals its own entries.
  bool make_primary() {
    return db->db->run([](db::LockedConnection& c) -> Status {
      auto w = c->execute("UPDATE terminal_config SET role = 'primary' WHERE id = 1");
      if (!w) return err(w.error().text());
      return {};
    }).ok();
  }
  // What `sql` answers here, as text (one value).
  std::string text(const std::string& sql) {
    auto got = db->db->run([&](db::LockedConnection& c) -> Result<std::string> {
      auto v = c->query_one<std::string>(sql);
      if (!v) return err(v.error().text());
      return *v;
    });
    return got ? *got : "<failed: " + got.error() + ">";
  }
  // The order's row as every terminal must hold it.
  std::string row(const std::string& order_id) {
    auto got = db->db->run([&](db::LockedConnection& c) -> Result<std::string> {
      auto columns = c->query_column<std::string>("SELECT name FROM pragma_table_info('orders') ORDER BY cid");
      if (!columns) return err(columns.error().text());
      std::string sql = "SELECT ''";
      for (const auto& col : *columns) sql += " || '|' || COALESCE(quote(\"" + col + "\"), '')";
      sql += " FROM orders WHERE id = ?1";
      auto text = c->query_optional<std::string>(sql, order_id);
      if (!text) return err(text.error().text());
      return text->value_or("<none>");
    });
    return got ? *got : "<failed: " + got.error() + ">";
  }

  std::string id;
  std::unique_ptr<tavolyn::testing::TestDatabase> db;
  std::shared_ptr<SyncLog> log;
  std::vector<SyncMessage> entries;
  HandlerHost host;
  MessageHandler handler{std::make_shared<TableLockManager>(), id, &host};
};

}  // namespace tavolyn::sync::testing
