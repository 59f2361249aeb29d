#pragma once
// What the print command tests share: a printer driver twin that notes
// whether the database lock was free while it was called, and a fixture
// that writes the orders, KOTs and lines a print reads.

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "db/database.hpp"
#include "printing/driver.hpp"
#include "testing/eventually.hpp"

namespace tavolyn::testing {

// True when another thread can take the database lock within a second, i.e.
// the caller does not hold it. The second is counted from when the probe's
// thread runs, however long a loaded machine takes to start it, so that a
// held lock answers in a second rather than after a test's whole patience.
// The probe's thread gives the lock back at once (or later, once the caller
// lets go).
inline bool lock_is_free(const std::shared_ptr<db::Database>& db) {
  auto running = std::make_shared<std::promise<void>>();
  auto taken = std::make_shared<std::promise<void>>();
  auto running_future = running->get_future();
  auto taken_future = taken->get_future();
  std::thread([db, running, taken] {
    running->set_value();
    auto locked = db->lock();
    taken->set_value();
  }).detach();
  if (running_future.wait_for(tavolyn::testing::kPatience) != std::future_status::ready) return false;
  return taken_future.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
}

// The driver as the commands reach it: each call is noted with whether the
// database lock was free at that moment, then answered by the real driver
// or by what the test set.
class TwinPrinters final : public printing::Printers {
 public:
  struct Call {
    printing::PrinterConfig target;
    std::string bytes;
    std::uint32_t attempts = 0;
    bool lock_was_free = false;
  };

  explicit TwinPrinters(std::shared_ptr<db::Database> db) : db_(std::move(db)) {}

  printing::PrintStatus send(const printing::PrinterConfig& target, std::span<const std::uint8_t> document,
                             std::uint32_t attempts) const override {
    bool free = lock_is_free(db_);
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(Call{target, std::string(document.begin(), document.end()), attempts, free});
    }
    if (fail_with) return err(*fail_with);
    if (answer_only) return printing::Sent{};
    return printing::system_printers().send(target, document, attempts);
  }
  Result<bool, AppError> check_online(const printing::PrinterConfig& target) const override {
    note_lock();
    if (answer_only) return online;
    return printing::system_printers().check_online(target);
  }
  Result<std::vector<printing::PrinterInfo>, AppError> list() const override {
    note_lock();
    if (fail_with) return err(*fail_with);
    return listed;
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  bool lock_was_always_free() const {
    std::lock_guard lock(mutex_);
    return free_every_time_;
  }

  // Set before the calls.
  std::optional<AppError> fail_with;
  bool answer_only = false;  // do not reach a printer; sends succeed
  bool online = true;
  std::vector<printing::PrinterInfo> listed;

 private:
  void note_lock() const {
    bool free = lock_is_free(db_);
    std::lock_guard lock(mutex_);
    if (!free) free_every_time_ = false;
  }

  std::shared_ptr<db::Database> db_;
  mutable std::mutex mutex_;
  mutable std::vector<Call> calls_;
  mutable bool free_every_time_ = true;
};

// A fresh database, a fixed clock, the demonstration accounts, the twin
// driver, and ways to write what a KOT print reads.
class PrintTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    printers_ = std::make_unique<TwinPrinters>(test_db_->db);
    ctx_.services.printers = printers_.get();
  }

  // A dine-in order at a table; change other columns with exec().
  void add_order(const std::string& id, const std::string& number = "ORD-001",
                 const std::optional<std::string>& table = "T1", const std::string& type = "dine_in") {
    with_conn([&](db::Connection& c) {
      auto r = c.execute("INSERT INTO orders (id, order_number, order_type, status, table_number, created_at, "
                         "updated_at) VALUES (?1, ?2, ?3, 'active', ?4, '2025-03-05 08:30:00', '2025-03-05 08:30:00')",
                         id, number, type, table);
      ASSERT_TRUE(r.ok()) << r.error().text();
    });
  }

  void add_kot(const std::string& id, const std::string& order_id, const std::string& number = "K-1",
               const std::string& station = "kitchen", const std::string& created_at = "2025-03-05 08:37:00") {
    with_conn([&](db::Connection& c) {
      auto r = c.execute("INSERT INTO kots (id, order_id, kot_number, station, status, created_at) "
                         "VALUES (?1, ?2, ?3, ?4, 'pending', ?5)",
                         id, order_id, number, station, created_at);
      ASSERT_TRUE(r.ok()) << r.error().text();
    });
  }

  // A KOT line and the order line it stands for.
  void add_kot_item(const std::string& id, const std::string& kot_id, const std::string& name, int quantity,
                    const std::optional<std::string>& variant = std::nullopt,
                    const std::optional<std::string>& notes = std::nullopt) {
    with_conn([&](db::Connection& c) {
      auto order_id = c.query_one<std::string>("SELECT order_id FROM kots WHERE id = ?1", kot_id);
      ASSERT_TRUE(order_id.ok());
      auto line = c.execute("INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, "
                            "tax_rate, total_price) VALUES (?1, ?2, 'item-1', ?3, ?4, 100, 5, 100)",
                            "oi-" + id, *order_id, name, quantity);
      ASSERT_TRUE(line.ok()) << line.error().text();
      auto r = c.execute("INSERT INTO kot_items (id, kot_id, order_item_id, item_name, variant_name, quantity, notes, "
                         "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, '2025-03-05 08:37:00')",
                         id, kot_id, "oi-" + id, name, variant, quantity, notes);
      ASSERT_TRUE(r.ok()) << r.error().text();
    });
  }

  // An add-on chosen on the order line behind a KOT line.
  void add_line_addon(const std::string& kot_item_id, const std::string& name, double price) {
    with_conn([&](db::Connection& c) {
      const std::string addon_id = "addon-" + name;
      auto menu = c.execute("INSERT OR IGNORE INTO item_addons (id, item_id, name, price) VALUES (?1, 'item-1', ?2, ?3)",
                            addon_id, name, price);
      ASSERT_TRUE(menu.ok()) << menu.error().text();
      auto r = c.execute("INSERT INTO order_item_addons (id, order_item_id, addon_id, addon_name, price) "
                         "VALUES (?1, ?2, ?3, ?4, ?5)",
                         "oia-" + kot_item_id + "-" + name, "oi-" + kot_item_id, addon_id, name, price);
      ASSERT_TRUE(r.ok()) << r.error().text();
    });
  }

  // Table T1, KOT K-1 of the kitchen: 2 x Paneer Tikka (Half) "less spicy", 1 x Naan.
  void add_example_kot(const std::string& kot_id = "kot-1", const std::string& order_id = "ord-1") {
    add_order(order_id);
    add_kot(kot_id, order_id);
    add_kot_item(kot_id + "-a", kot_id, "Paneer Tikka", 2, "Half", "less spicy");
    add_kot_item(kot_id + "-b", kot_id, "Naan", 1);
  }

  std::unique_ptr<TwinPrinters> printers_;
};

}  // namespace tavolyn::testing
