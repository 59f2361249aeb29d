#pragma once
// The operations reports through the command table on a real database in
// India's zone, with orders, lines, KOTs and the like written straight into
// the tables. The clock stands at 2025-03-14 09:15 local, so today's
// business date is 2025-03-14.

#include <optional>
#include <string>

#include "../day_end/day_end_reports_fixture.hpp"
#include "testing/time_zone.hpp"

namespace tavolyn::testing {

// The two days the operations reports' tests ask about, as a command's
// arguments.
inline constexpr const char* kRange = R"("startDate":"2025-03-10","endDate":"2025-03-11")";

struct SaleRow {
  std::string id;
  std::string date = "2025-03-14";
  std::string status = "paid";
  std::string created_at = "2025-03-14T12:00:00+05:30";
  double grand_total = 0;
  double subtotal = 0, service = 0, packaging = 0, tax = 0, discount = 0, offer = 0;
  std::optional<std::string> created_by = std::nullopt;
  std::string order_type = "dine_in";
  std::optional<std::string> table_number = std::nullopt;
};

class OperationsReportsTest : public DayEndReportsTest {
 protected:
  void SetUp() override {
    DayEndReportsTest::SetUp();
    exec("INSERT OR IGNORE INTO categories (id, name) VALUES ('cat-1', 'Mains')");
  }

  void sale(const SaleRow& o) {
    with_conn([&](db::Connection& c) {
      auto r = c.execute(
          "INSERT INTO orders (id, order_number, order_type, status, business_date, terminal_id, subtotal, "
          "service_charge, packaging_charge, tax_amount, discount_amount, offer_discount_amount, grand_total, "
          "created_by, table_number, created_at, updated_at) "
          "VALUES (?1, 'N-' || ?1, ?2, ?3, ?4, 'T1', ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?14)",
          o.id, o.order_type, o.status, o.date, o.subtotal, o.service, o.packaging, o.tax, o.discount, o.offer,
          o.grand_total, o.created_by, o.table_number, o.created_at);
      ASSERT_TRUE(r.ok()) << o.id << ": " << r.error().text();
    });
  }

  void menu_item(const std::string& id, const std::string& name) {
    exec("INSERT OR IGNORE INTO menu_items (id, category_id, name, price) VALUES ('" + id + "', 'cat-1', '" + name +
         "', 100)");
  }

  void line(const std::string& id, const std::string& order_id, const std::string& item_id, int quantity,
            double total) {
    with_conn([&](db::Connection& c) {
      auto r = c.execute(
          "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price) "
          "VALUES (?1, ?2, ?3, ?3, ?4, ?5, 5, ?5)",
          id, order_id, item_id, quantity, total);
      ASSERT_TRUE(r.ok()) << id << ": " << r.error().text();
    });
  }

  void kot(const std::string& id, const std::string& order_id, const std::string& status,
           const std::string& created_at, const std::string& station = "kitchen",
           const std::optional<std::string>& completed_at = std::nullopt) {
    with_conn([&](db::Connection& c) {
      auto r = c.execute(
          "INSERT INTO kots (id, order_id, kot_number, station, status, created_at, completed_at) "
          "VALUES (?1, ?2, 'K-' || ?1, ?3, ?4, ?5, ?6)",
          id, order_id, station, status, created_at, completed_at);
      ASSERT_TRUE(r.ok()) << id << ": " << r.error().text();
    });
  }

  // A session of `user_id` after its role has been given exactly the
  // permissions `grants` (their ids), so the refusals can be seen.
  std::string session_with(const std::string& user_id, const std::string& role_id,
                           std::initializer_list<const char*> grants) {
    exec("DELETE FROM role_permissions_v2 WHERE role_id = '" + role_id + "'");
    for (const char* g : grants) {
      exec("INSERT INTO role_permissions_v2 (role_id, permission_id) VALUES ('" + role_id + "', '" + g + "')");
    }
    return session_for(user_id);
  }

  ZoneFor india_{"IST-5:30"};
};

}  // namespace tavolyn::testing
