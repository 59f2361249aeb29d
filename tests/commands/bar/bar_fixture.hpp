#pragma once
// A bar on a real database, driven through the command table: liquor items
// with sealed bottles at the bar, open bottles, drink recipes of bar menu
// items, and bar KOTs of a dine-in order written straight into the tables.

#include <gtest/gtest.h>

#include <string>

#include "../day_end/day_end_reports_fixture.hpp"
#include "crypto/credentials.hpp"
#include "json/json.hpp"

namespace tavolyn::testing {

class BarTest : public DayEndReportsTest {
 protected:
  void SetUp() override {
    DayEndReportsTest::SetUp();
    // One bcrypt hash for every test: at the program's cost each takes a quarter of a second.
    static const std::string hash = [] {
      auto h = crypto::hash_pin("1234");
      return h.ok() ? *h : std::string();
    }();
    ASSERT_FALSE(hash.empty());
    with_conn([&](db::Connection& c) {
      ASSERT_TRUE(c.execute("UPDATE settings SET manager_pin = ?1 WHERE id = 1", hash).ok());
    });
    exec("INSERT OR IGNORE INTO categories (id, name, is_alcohol) VALUES ('cat-spirits', 'Spirits', 1)");
    exec("INSERT INTO orders (id, order_number, order_type, status) VALUES ('ord-1', '1', 'dine_in', 'active')");
  }

  // A liquor item whose sealed bottles all stand at the bar; the counts as
  // the stock family keeps them (stock = sealed + open).
  void liquor(const std::string& id, const std::string& name, const std::string& size, double sealed,
              double cost = 2000) {
    exec("INSERT INTO stock_items (id, name, unit, current_stock, current_sealed_bottles, current_open_bottles, "
         "bottle_size_ml, cost_per_unit, is_liquor, is_active) VALUES ('" + id + "', '" + name + "', 'bottle', " +
         std::to_string(sealed) + ", " + std::to_string(sealed) + ", 0, " + size + ", " + std::to_string(cost) +
         ", 1, 1)");
    exec("INSERT INTO location_stock (id, stock_item_id, location_id, quantity) VALUES ('ls-" + id + "', '" + id +
         "', 'loc_bar', " + std::to_string(sealed) + ")");
  }
  // An open bottle at the bar, counted as open and in stock.
  void open_bottle(const std::string& id, const std::string& item, double ml, const std::string& opened_at) {
    exec("INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, initial_ml, "
         "current_ml, status, created_at, updated_at) VALUES ('" + id + "', '" + item + "', 'loc_bar', 750, '" +
         opened_at + "', 750, " + std::to_string(ml) + ", 'open', '" + opened_at + "', '" + opened_at + "')");
    exec("UPDATE stock_items SET current_open_bottles = current_open_bottles + 1, current_stock = current_stock + 1 "
         "WHERE id = '" + item + "'");
  }
  void drink(const std::string& id, const std::string& name) {
    exec("INSERT INTO menu_items (id, category_id, name, price, station, is_available) VALUES ('" + id +
         "', 'cat-spirits', '" + name + "', 300, 'bar', 1)");
  }
  // A recipe of `menu` (and `variant`), one ingredient per (item, ml).
  void recipe(const std::string& id, const std::string& menu, std::vector<std::pair<std::string, double>> parts,
              const std::string& variant = "NULL") {
    exec("INSERT INTO drink_recipes (id, menu_item_id, variant_id, consumption_type) VALUES ('" + id + "', '" + menu +
         "', " + variant + ", 'peg')");
    int n = 0;
    for (const auto& [item, ml] : parts) {
      exec("INSERT INTO drink_recipe_ingredients (id, drink_recipe_id, stock_item_id, quantity_ml) VALUES ('" + id +
           "-" + std::to_string(++n) + "', '" + id + "', '" + item + "', " + std::to_string(ml) + ")");
    }
  }
  // A KOT of the bar holding one line per (order line id, menu item, quantity).
  void bar_kot(const std::string& kot, std::vector<std::tuple<std::string, std::string, int>> lines,
               const std::string& status = "pending") {
    exec("INSERT INTO kots (id, order_id, kot_number, station, status) VALUES ('" + kot + "', 'ord-1', '" + kot +
         "', 'bar', '" + status + "')");
    for (const auto& [line, menu, qty] : lines) {
      exec("INSERT OR IGNORE INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, "
           "total_price) VALUES ('" + line + "', 'ord-1', '" + menu + "', 'drink', " + std::to_string(qty) +
           ", 300, 0, 300)");
      exec("INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity) VALUES ('" + kot + "-" + line +
           "', '" + kot + "', '" + line + "', 'drink', " + std::to_string(qty) + ")");
    }
  }

  double number(const std::string& sql) {
    return with_conn([&](db::Connection& c) {
      auto v = c.query_one<double>(sql);
      EXPECT_TRUE(v.ok()) << sql;
      return v.ok() ? *v : -1.0;
    });
  }

  // The item's counts: location (bar), sealed, open, stock; and whether the
  // stock equals the locations plus the open bottles, as the drift scan asks.

 public:
  struct Counts {
    double location, sealed, open, stock;
    bool operator==(const Counts&) const = default;
  };

 protected:
  Counts counts(const std::string& item) {
    return {number("SELECT COALESCE(SUM(quantity), 0) FROM location_stock WHERE stock_item_id = '" + item + "'"),
            number("SELECT current_sealed_bottles FROM stock_items WHERE id = '" + item + "'"),
            number("SELECT current_open_bottles FROM stock_items WHERE id = '" + item + "'"),
            number("SELECT current_stock FROM stock_items WHERE id = '" + item + "'")};
  }
  void expect_no_drift(const std::string& item) {
    const Counts c = counts(item);
    EXPECT_DOUBLE_EQ(c.stock, c.location + c.open) << item;
    EXPECT_DOUBLE_EQ(c.sealed, c.location) << item;
    EXPECT_DOUBLE_EQ(c.open, number("SELECT COUNT(*) FROM open_bottles WHERE status = 'open' AND stock_item_id = '" +
                                    item + "'"))
        << item;
  }

  template <class T>
  T parsed(const std::string& json_text) {
    auto v = json::from_json<T>(json_text);
    EXPECT_TRUE(v.ok()) << json_text;
    return v.ok() ? std::move(v).value() : T{};
  }
};

inline std::ostream& operator<<(std::ostream& os, const BarTest::Counts& c) {
  return os << "{location " << c.location << ", sealed " << c.sealed << ", open " << c.open << ", stock " << c.stock
            << "}";
}

}  // namespace tavolyn::testing
