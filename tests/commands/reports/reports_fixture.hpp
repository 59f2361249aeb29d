/*
 * Puts a small menu into the database and gives report tests helpers to write orders and order
 * lines as plain rows, then to read what a report command replies. Setup runs the base fixture
 * first and adds the categories and items; a test then describes its rows with the two structs,
 * and a line finds its order and menu item through their ids. No amount is worked out from
 * another, so the figures a test writes are exactly what the report has to add up. Replies can be
 * compared whole as text, or parsed and read by key.
 */
#pragma once
// The report commands as a window calls them (through the runtime and the
// command table) on a real database, with orders, lines and payments written
// straight into the tables.

#include <optional>
#include <string>

#include "../day_end/day_end_reports_fixture.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"

namespace tavolyn::testing {

// Tests fill this with designated initialisers, which must follow the order of declaration, so
// moving a member breaks them. Amounts left out are stored as 0, not derived: a sale with a
// subtotal but no food amount adds nothing to a report's food subtotal.
struct Sale {
  std::string id;
  std::string date;
  std::string type = "dine_in";
  std::string status = "paid";
  double subtotal = 0, service = 0, packaging = 0, tax = 0, vat = 0, round_off = 0;
  double discount = 0, offer = 0, food = 0, liquor = 0, grand_total = 0;
  std::string created_at = "2025-03-01T12:00:00+05:30";
  std::optional<std::string> source = std::nullopt;
  std::optional<std::string> table = std::nullopt;
  std::optional<std::string> customer_gstin = std::nullopt;
  std::optional<std::string> order_number = std::nullopt;
};

struct Line {
  std::string id;
  std::string order_id;
  std::string item_id;
  int quantity = 1;
  double unit_price = 0;
  double tax_rate = 5;
  double total = 0;
  int is_liquor = 0;
};

class ReportsTest : public DayEndReportsTest {
 protected:
  void SetUp() override {
    DayEndReportsTest::SetUp();
    exec("INSERT INTO categories (id, name) VALUES ('cat-food', 'Food'), ('cat-bar', 'Bar')");
    exec("INSERT INTO menu_items (id, category_id, name, price) VALUES ('mi-paneer', 'cat-food', 'Paneer Tikka', "
         "300), ('mi-naan', 'cat-food', 'Butter Naan', 100), ('mi-beer', 'cat-bar', 'Draught Beer', 100)");
  }

  // An order number left out becomes the id, and a missing source is stored as 'pos' by the
  // COALESCE. Both timestamps take created_at through the repeated ?17.
  void sale(const Sale& s) {
    with_conn([&](db::Connection& c) {
      auto r = c.execute(
          "INSERT INTO orders (id, order_number, order_type, status, business_date, terminal_id, subtotal, "
          "service_charge, packaging_charge, tax_amount, vat_amount, round_off, discount_amount, "
          "offer_discount_amount, food_subtotal, liquor_subtotal, grand_total, created_at, updated_at, source, "
          "table_number, customer_gstin) "
          "VALUES (?1, ?2, ?3, ?4, ?5, 'T1', ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?17, COALESCE(?18, 'pos'), ?19, "
          "?20)",
          s.id, s.order_number.value_or(s.id), s.type, s.status, s.date, s.subtotal, s.service, s.packaging, s.tax,
          s.vat, s.round_off, s.discount, s.offer, s.food, s.liquor, s.grand_total, s.created_at, s.source, s.table,
          s.customer_gstin);
      // ASSERT leaves only the lambda, so the test itself runs on after a failed insert.
      ASSERT_TRUE(r.ok()) << s.id << ": " << r.error().text();
    });
  }

  // The item id is stored as the item name too, since ?3 is bound once and used twice.
  void line(const Line& l) {
    with_conn([&](db::Connection& c) {
      auto r = c.execute(
          "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
          "is_liquor) VALUES (?1, ?2, ?3, ?3, ?4, ?5, ?6, ?7, ?8)",
          l.id, l.order_id, l.item_id, l.quantity, l.unit_price, l.tax_rate, l.total, l.is_liquor);
      ASSERT_TRUE(r.ok()) << l.id << ": " << r.error().text();
    });
  }

  // Returns the error as its JSON text, so an expected message is written with its quotes.
  std::string refused(const std::string& name, const std::string& args, const std::string& token) {
    auto r = call(name, args, token);
    EXPECT_FALSE(r.ok) << name << ": " << r.json;
    return r.json;
  }

  // A report's answer as JSON, and its members by key.
  json::Value answer(const std::string& name, const std::string& args) {
    auto parsed = json::parse(ok(name, args));
    EXPECT_TRUE(parsed.ok());
    return parsed.ok() ? std::move(parsed).value() : json::Value();
  }
  // The result refers into v, which must outlive it. A missing key fails the test and yields a
  // static empty value, so the reference stays valid after the return.
  static const json::Value& at(const json::Value& v, std::string_view key) {
    for (const auto& member : v.as_object()) {
      if (member.key == key) return member.value;
    }
    ADD_FAILURE() << "no " << key;
    static const json::Value none;
    return none;
  }
  static double number(const json::Value& v, std::string_view key) { return at(v, key).to_double(); }
  static std::string text(const json::Value& v, std::string_view key) { return at(v, key).as_string(); }
};

}  // namespace tavolyn::testing
