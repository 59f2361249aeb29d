#pragma once
// The day-end commands as a window calls them (through the runtime and the
// command table) on a real database, with a day of orders, payments, refunds
// and Z reports written straight into the tables, for any terminal.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>

#include "../auth_fixture.hpp"
#include "../command_runtime_fixture.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "testing/eventually.hpp"

namespace tavolyn::testing {

struct OrderRow {
  std::string id;
  std::string date;
  std::string status = "paid";
  std::optional<std::string> terminal = "T1";
  double subtotal = 0, service = 0, packaging = 0, tax = 0, cgst = 0, sgst = 0, vat = 0, round_off = 0;
  double discount = 0, offer = 0, food = 0, liquor = 0;
};

struct ZReportRow {
  std::string id;
  std::string date;
  std::string terminal = "T1";
  std::string status = "open";
  double opening = 0, expected = 0;
  std::optional<double> declared = 0.0, variance = 0.0;
  double cash_in = 0, cash_out = 0, cash_sales = 0, cash_refunds = 0, net_sales = 0;
  std::optional<int> amendments = std::nullopt;
  std::optional<std::string> closed_by_name = std::nullopt, closed_at = std::nullopt;
};

class DayEndReportsTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    owner_ = session_for(kOwnerId);
    runtime_ = std::make_unique<commands::CommandRuntime>(io_, ctx_, 2);
  }
  void TearDown() override { runtime_.reset(); }

  // Calls `name` with `args` (the inside of a JSON object) and a token, the
  // owner's unless another is given.
  commands::testing::Reply call(const std::string& name, const std::string& args = "",
                                const std::optional<std::string>& token = std::nullopt) {
    std::string body = R"({"token":")" + token.value_or(owner_) + "\"" + (args.empty() ? "" : "," + args) + "}";
    std::promise<commands::testing::Reply> reply;
    runtime_->deliver(commands::Invocation{name, commands::testing::body_from_text(body),
                                           commands::ReplyChannel([&](bool ok, std::string json) {
                                             reply.set_value({ok, std::move(json)});
                                           })});
    auto f = reply.get_future();
    if (f.wait_for(tavolyn::testing::kPatience) != std::future_status::ready) return {false, "<no reply>"};
    return f.get();
  }
  std::string ok(const std::string& name, const std::string& args = "") {
    auto r = call(name, args);
    EXPECT_TRUE(r.ok) << name << ": " << r.json;
    return r.json;
  }

  // This terminal's configuration row.
  void terminal(const std::string& id, const std::string& role = "client") {
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, '" + id + "', '" + role + "')");
  }

  void order(const OrderRow& o) {
    with_conn([&](db::Connection& c) {
      auto r = c.execute(
          "INSERT INTO orders (id, order_number, order_type, status, business_date, terminal_id, subtotal, "
          "service_charge, packaging_charge, tax_amount, cgst_amount, sgst_amount, vat_amount, round_off, "
          "discount_amount, offer_discount_amount, food_subtotal, liquor_subtotal, grand_total, created_at, updated_at) "
          "VALUES (?1, ?1, 'dine_in', ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, 0, "
          "'2025-03-01T10:00:00+05:30', '2025-03-01T10:00:00+05:30')",
          o.id, o.status, o.date, o.terminal, o.subtotal, o.service, o.packaging, o.tax, o.cgst, o.sgst, o.vat,
          o.round_off, o.discount, o.offer, o.food, o.liquor);
      ASSERT_TRUE(r.ok()) << o.id << ": " << r.error().text();
    });
  }

  void payment(const std::string& id, const std::string& order_id, const std::string& method, double amount,
               std::optional<double> received = std::nullopt, std::optional<double> change = std::nullopt,
               const std::string& status = "completed") {
    with_conn([&](db::Connection& c) {
      auto r = c.execute(
          "INSERT INTO payments (id, order_id, amount, payment_method, status, received_amount, change_amount) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
          id, order_id, amount, method, status, received, change);
      ASSERT_TRUE(r.ok()) << id << ": " << r.error().text();
    });
  }

  void refund(const std::string& id, const std::string& payment_id, const std::string& order_id, double amount,
              const std::string& method = "cash", const std::string& status = "completed") {
    with_conn([&](db::Connection& c) {
      auto r = c.execute(
          "INSERT INTO payment_refunds (id, original_payment_id, order_id, amount, reason, refund_method, status) "
          "VALUES (?1, ?2, ?3, ?4, 'returned', ?5, ?6)",
          id, payment_id, order_id, amount, method, status);
      ASSERT_TRUE(r.ok()) << id << ": " << r.error().text();
    });
  }

  void z_report(const ZReportRow& z) {
    with_conn([&](db::Connection& c) {
      auto r = c.execute(
          "INSERT INTO z_reports (id, report_date, terminal_id, status, opening_cash, expected_cash, declared_cash, "
          "cash_variance, cash_in_total, cash_out_total, cash_sales_total, cash_refund_total, net_sales, "
          "amendment_count, closed_by_name, closed_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
          z.id, z.date, z.terminal, z.status, z.opening, z.expected, z.declared, z.variance, z.cash_in, z.cash_out,
          z.cash_sales, z.cash_refunds, z.net_sales, z.amendments, z.closed_by_name, z.closed_at);
      ASSERT_TRUE(r.ok()) << z.id << ": " << r.error().text();
    });
  }

  std::string text(const std::string& sql) {
    return with_conn([&](db::Connection& c) {
      auto v = c.query_one<std::string>(sql);
      EXPECT_TRUE(v.ok()) << sql << ": " << (v.ok() ? "" : v.error().text());
      return v.ok() ? *v : std::string("<error>");
    });
  }

  std::string owner_;
  boost::asio::io_context io_;
  std::unique_ptr<commands::CommandRuntime> runtime_;
};

}  // namespace tavolyn::testing
