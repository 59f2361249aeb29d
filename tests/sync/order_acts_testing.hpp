#pragma once
// Three tills over real loopback links (cut_link.hpp's EveryClientCuttable)
// whose commands are called by name through each till's own command
// runtime, as its window calls them, and the whole of an order as every
// terminal must hold it alike: for the road tests of what one act on one
// till leaves on the others.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "commands/command_steps.hpp"
#include "cut_link.hpp"

namespace tavolyn::sync::testing {

inline constexpr const char* kActsPin = "1234";

// Every row of an order that every terminal must hold alike, one text per
// row in a fixed order: the order's own columns that travel (its stamp
// among them), its lines and add-ons with their content, tax rows by their
// figures, payments, refunds, credit notes, cancellations, KOTs with their
// status and priority, and the KOT lines.
inline std::vector<std::string> whole_order(db::Database& db, const std::string& order_id) {
  static const char* kSql[] = {
      "SELECT 'order|' || id || '|' || status || '|' || printf('%.2f|%.2f|%.2f|%.2f', subtotal, tax_amount, "
      "COALESCE(discount_amount, 0), grand_total) || '|' || COALESCE(discount_type, '-') || '|' || "
      "COALESCE(notes, '-') || '|' || COALESCE(customer_name, '-') || '|' || COALESCE(cancel_reason, '-') || '|' || "
      "COALESCE(table_number, '-') || '|' || printf('%.2f', COALESCE(service_charge_override, -1)) || '|' || "
      "COALESCE(updated_at, '-') FROM orders WHERE id = ?1",
      "SELECT 'line|' || id || '|' || item_id || '|' || quantity || '|' || printf('%.2f|%.2f|%.2f', unit_price, "
      "COALESCE(discount_amount, 0), total_price) || '|' || COALESCE(is_comp, 0) || '|' || "
      "COALESCE(refunded_qty, 0) || '|' || COALESCE(status, '-') FROM order_items WHERE order_id = ?1 ORDER BY id",
      "SELECT 'addon|' || a.id || '|' || a.addon_id FROM order_item_addons a JOIN order_items i ON "
      "i.id = a.order_item_id WHERE i.order_id = ?1 ORDER BY a.id",
      "SELECT 'tax|' || component_code || '|' || printf('%.2f|%.2f', taxable_amount, tax_amount) FROM "
      "order_tax_breakdown WHERE order_id = ?1 ORDER BY component_code",
      "SELECT 'payment|' || id || '|' || printf('%.2f', amount) || '|' || status FROM payments WHERE order_id = ?1 "
      "ORDER BY id",
      "SELECT 'refund|' || id || '|' || printf('%.2f', amount) || '|' || status FROM payment_refunds "
      "WHERE order_id = ?1 ORDER BY id",
      "SELECT 'note|' || id || '|' || printf('%.2f', total_amount) || '|' || status FROM credit_notes "
      "WHERE original_order_id = ?1 ORDER BY id",
      "SELECT 'cancellation|' || id || '|' || cancel_type FROM order_cancellations WHERE order_id = ?1 ORDER BY id",
      "SELECT 'kot_cancellation|' || id || '|' || kot_id FROM kot_cancellations WHERE order_id = ?1 ORDER BY id",
      "SELECT 'kot|' || id || '|' || status || '|' || COALESCE(priority, '-') || '|' || COALESCE(printed, 0) "
      "FROM kots WHERE order_id = ?1 ORDER BY id",
      "SELECT 'kot_line|' || ki.id || '|' || ki.order_item_id || '|' || ki.quantity || '|' || "
      "COALESCE(ki.status, '-') FROM kot_items ki JOIN kots k ON k.id = ki.kot_id WHERE k.order_id = ?1 "
      "ORDER BY ki.id"};
  return rows_read(db, order_id, kSql);
}

// The tills of EveryClientCuttable, each with a command runtime of its own
// and the manager PIN kActsPin.
class ActingTills {
 public:
  ActingTills() {
    for (auto& t : r_.tills) t->set_manager_pin(kActsPin);
    for (auto& t : r_.tills) runtimes_.push_back(std::make_unique<commands::CommandRuntime>(io_, t->ctx(), 2));
    io_thread_ = std::thread([this] { io_.run(); });
  }
  ~ActingTills() {
    runtimes_.clear();
    work_.reset();
    io_.stop();
    io_thread_.join();
  }
  ActingTills(const ActingTills&) = delete;
  ActingTills& operator=(const ActingTills&) = delete;

  bool linked() { return r_.linked(); }
  // `sql` run on every till, as the restaurant's set-up holds its rows on each.
  ::testing::AssertionResult set_up_everywhere(const std::string& sql) {
    for (auto& t : r_.tills) {
      auto done = t->db().run([&](db::LockedConnection& c) -> Status {
        if (auto w = c->execute_batch(sql); !w) return err(w.error().text());
        return {};
      });
      if (!done) return ::testing::AssertionFailure() << t->id() << ": " << done.error();
    }
    return ::testing::AssertionSuccess();
  }
  Till& till(std::size_t n) { return *r_.tills[n]; }
  std::vector<std::unique_ptr<Till>>& tills() { return r_.tills; }
  // Takes the link of client `n` (1 or 2) down, and brings it back.
  void cut(std::size_t n) { r_.cut(till(n)); }
  void heal(std::size_t n) { r_.heal(till(n)); }

  // `command` called on till `n` with {"token": its session, <args>}.
  commands::testing::Reply call(std::size_t n, const std::string& command, const std::string& args) {
    return commands::testing::call_with_token(*runtimes_[n], till(n).token(), command, args);
  }

  // Whether every till holds the order as till `n` does.
  bool alike(const std::string& order_id, std::size_t n = 0) {
    const auto held = whole_order(till(n).db(), order_id);
    for (auto& t : r_.tills) {
      if (whole_order(t->db(), order_id) != held) return false;
    }
    return true;
  }
  std::string rows_text(const std::string& order_id) {
    std::string out;
    for (auto& t : r_.tills) out += t->id() + ": " + ::testing::PrintToString(whole_order(t->db(), order_id)) + "\n";
    return out;
  }
  // Whether every till has applied every change that till `n` has logged.
  bool heard(std::size_t n) {
    const std::string origin = till(n).id();
    const std::uint64_t head = till(n).change_log()->head(origin);
    for (auto& t : r_.tills) {
      if (t.get() != &till(n) && t->change_log()->applied(origin) < head) return false;
    }
    return true;
  }

 private:
  EveryClientCuttable r_;
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_{io_.get_executor()};
  std::vector<std::unique_ptr<commands::CommandRuntime>> runtimes_;
  std::thread io_thread_;
};

// `value` as JSON text, for a command's arguments.
inline std::string json_text(const std::string& value) { return json::to_json(value); }

// The value of `reply` at `path`, or empty.
inline std::string reply_value(const commands::testing::Reply& reply, const std::string& path) {
  std::map<std::string, std::string> kept;
  if (!commands::testing::keep_values(reply.json, {{"v", path}}, kept)) return {};
  return kept["v"];
}

// Waits for the start of a wall-clock second, so that what follows at once
// falls within it: two changes stamped in whole seconds then read as one
// instant.
inline void at_the_start_of_a_second() {
  ASSERT_TRUE(eventually([] {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return now - std::chrono::floor<std::chrono::seconds>(now) < std::chrono::milliseconds(150);
  }));
}

}  // namespace tavolyn::sync::testing
