// A day rung up at the till, archived seven years on: every row that the
// till's commands made for its orders (lines, KOTs, tax rows, payments,
// refunds and their tax, notes with their lines and tax, a voided note) goes
// into the file and out of the database in one run, the rows of a later day
// stay, and the file put back gives the day's rows as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "day_end/hand_day.hpp"
#include "json/reader.hpp"
#include "sync/change_capture.hpp"

namespace tavolyn::testing {
namespace {

namespace fs = std::filesystem;

// A table's rows, each as its columns' names, storage classes and values,
// sorted: what a put-back must give again, whatever rowids it takes.
using TableRows = std::vector<std::string>;

class ArchiveRoadTest : public HandDayTest {
 protected:
  std::int64_t count(const std::string& sql) {
    auto conn = test_db_->db->lock();
    return (*conn)->query_one<std::int64_t>(sql).value_or(-1);
  }
  TableRows rows_of(const std::string& table) {
    auto conn = test_db_->db->lock();
    auto stmt = (*conn)->prepare("SELECT * FROM \"" + table + "\"");
    EXPECT_TRUE(stmt.ok()) << table;
    TableRows out;
    while (stmt.ok() && stmt->step().value_or(false)) {
      db::Row row = stmt->row();
      std::string text;
      for (int i = 0; i < row.column_count(); ++i) {
        text += row.column_name(i) + "=";
        std::visit(
            [&](const auto& v) {
              using T = std::decay_t<decltype(v)>;
              if constexpr (std::is_same_v<T, db::Null>) text += "null";
              else if constexpr (std::is_same_v<T, std::int64_t>) text += "i" + std::to_string(v);
              else if constexpr (std::is_same_v<T, double>) text += "r" + std::to_string(v);
              else if constexpr (std::is_same_v<T, std::string>) text += "t" + v;
              else text += "b";
            },
            row.value(i));
        text += ";";
      }
      out.push_back(std::move(text));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::map<std::string, TableRows> every_table() {
    std::vector<std::string> names;
    {
      auto conn = test_db_->db->lock();
      names = (*conn)->query_column<std::string>(
                         "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")
                  .value_or(std::vector<std::string>{});
    }
    std::map<std::string, TableRows> out;
    for (const auto& name : names) out[name] = rows_of(name);
    return out;
  }
  std::int64_t broken_keys() { return count("SELECT COUNT(*) FROM pragma_foreign_key_check"); }

  // Puts the file's rows back, one transaction, the keys checked at its end.
  void put_back(const json::Value& doc) {
    auto conn = test_db_->db->lock();
    ASSERT_TRUE(conn.ok());
    auto& c = **conn;
    const db::ReceivedWrites restored(c);  // nothing here for the other terminals
    ASSERT_TRUE(c.execute_batch("BEGIN; PRAGMA defer_foreign_keys = ON;").ok());
    for (const auto& member : doc.as_object()) {
      if (member.key == "detached_references") continue;
      for (const auto& row : member.value.as_array()) {
        std::string names, marks;
        std::vector<db::Value> values;
        for (const auto& cell : row.as_object()) {
          names += (names.empty() ? "\"" : ", \"") + cell.key + "\"";
          marks += (marks.empty() ? "?" : ", ?");
          const json::Value& v = cell.value;
          if (v.is_null()) values.emplace_back(db::Null{});
          else if (v.kind() == json::Value::Kind::Int) values.emplace_back(v.as_int());
          else if (v.is_integer()) values.emplace_back(static_cast<std::int64_t>(v.as_uint()));
          else if (v.is_float()) values.emplace_back(v.as_float());
          else values.emplace_back(v.as_string());
        }
        auto stmt = c.prepare("INSERT INTO \"" + member.key + "\" (" + names + ") VALUES (" + marks + ")");
        ASSERT_TRUE(stmt.ok()) << member.key << ": " << stmt.error().text();
        for (std::size_t i = 0; i < values.size(); ++i) ASSERT_TRUE(stmt->bind(static_cast<int>(i + 1), values[i]).ok());
        auto done = stmt->step();
        ASSERT_TRUE(done.ok()) << member.key << ": " << done.error().text();
      }
    }
    auto committed = c.execute_batch("COMMIT");
    ASSERT_TRUE(committed.ok()) << committed.error().text();
  }
};

TEST_F(ArchiveRoadTest, ADayOfTheTillIsArchivedDeletedAndPutBackWhole) {
  // What the till's commits tell the other terminals: the archive is this
  // terminal's own housekeeping, and tells them nothing.
  std::vector<sync::SyncMessage> told;
  ASSERT_TRUE(sync::capture_changes(*test_db_->db, std::make_shared<sync::SyncLog>(test_db_->db),
                                    [&](std::vector<sync::SyncMessage> sealed) {
                                      for (auto& m : sealed) told.push_back(std::move(m));
                                    })
                  .ok());
  const auto day = ring_up_longer_day();
  // A KOT of the day, sent before its bill was paid.
  const std::string sent = new_order().id;
  add_line(sent, "m-dosa", 2);
  ok(invoke("create_kot", R"("input":{"orderId":")" + sent + R"("})"));
  pay(sent, "cash");
  ASSERT_FALSE(HasFatalFailure());
  const std::string day_orders = "SELECT COUNT(*) FROM orders WHERE created_at < '" + tomorrow_ + "'";
  ASSERT_EQ(count(day_orders), 7);
  ASSERT_GT(count("SELECT COUNT(*) FROM order_tax_breakdown"), 0);
  ASSERT_GT(count("SELECT COUNT(*) FROM payment_refunds"), 0);
  ASSERT_GT(count("SELECT COUNT(*) FROM credit_notes WHERE status = 'voided'"), 0);
  ASSERT_GT(count("SELECT COUNT(*) FROM kots"), 0);

  // Seven years on, with a sale of that day that is not to go.
  move_clock_to(clock_.now() + std::chrono::hours(24 * 366 * 7));
  const auto kept_order = new_order();
  add_line(kept_order.id, "m-thali", 1);
  pay(kept_order.id, "card");
  ASSERT_FALSE(HasFatalFailure());
  const fs::path folder = dir_.path() / "archives";
  fs::create_directories(folder);
  exec("UPDATE settings SET backup_folder_path = '" + folder.string() + "' WHERE id = 1");
  const auto before = every_table();

  const fs::path file = folder / "year.json";
  ASSERT_FALSE(told.empty());  // the day's sales were told
  told.clear();
  auto archived = invoke("archive_financial_data", R"("cutoffDate":")" + tomorrow_ + R"(","exportPath":")" +
                                                       file.string() + R"(")");
  ASSERT_EQ(archived.first, 200u) << archived.second;
  EXPECT_NE(archived.second.find("\"tableName\":\"payment_refunds\""), std::string::npos) << archived.second;

  EXPECT_EQ(told.size(), 0u) << "the archive told the other terminals of " << told.size() << " changes";

  // Nothing of the day is left, nothing names what went, the later sale stays.
  EXPECT_EQ(count(day_orders), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 1);
  EXPECT_EQ(broken_keys(), 0);
  const auto after = every_table();
  for (const std::string table : {"orders", "order_items", "payments", "order_tax_breakdown"}) {
    EXPECT_FALSE(after.at(table).empty()) << table << " of the later sale";
  }
  for (const std::string table : {"payment_refunds", "credit_notes", "credit_note_items", "credit_note_tax_breakdown",
                                  "payment_refund_tax_breakdown", "kots", "kot_items", "order_cancellations"}) {
    EXPECT_TRUE(after.at(table).empty()) << table;
  }

  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  auto doc = json::parse(text.str());
  ASSERT_TRUE(doc.ok()) << doc.error();
  // Each table of the file logged with what it holds.
  for (const auto& member : doc->as_object()) {
    EXPECT_EQ(count("SELECT records_affected FROM archive_logs WHERE table_name = '" + member.key + "'"),
              static_cast<std::int64_t>(member.value.as_array().size()))
        << member.key;
  }

  put_back(*doc);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(broken_keys(), 0);
  const auto restored = every_table();
  for (const auto& member : doc->as_object()) {
    EXPECT_EQ(restored.at(member.key), before.at(member.key)) << member.key;
  }
  // Every table the run changed is one the file puts back (or its own log).
  for (const auto& [table, rows] : before) {
    if (table == "archive_logs" || table == "sync_queue" || doc->find(table) != nullptr) continue;
    EXPECT_EQ(restored.at(table), rows) << table;
  }
}

}  // namespace
}  // namespace tavolyn::testing
