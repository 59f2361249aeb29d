#include <gtest/gtest.h>

#include "models/customers/customer.hpp"
#include "models/record_checks.hpp"

namespace tavolyn::models::testing {
namespace {

Customer sample_customer() {
  Customer c;
  c.id = "c1";
  c.phone = "9876543210";
  c.name = "Asha \"A\" Rao";
  c.total_orders = 3;
  c.total_spent = 1250.5;
  c.loyalty_points = 120;
  c.loyalty_tier = "silver";
  c.lifetime_spent = 1250.5;
  c.consent_marketing = false;
  c.consent_data_storage = true;
  c.is_active = true;
  c.created_at = "2026-01-02 10:00:00";
  c.updated_at = "2026-01-03 11:00:00";
  c.credit_balance = 0;
  c.credit_enabled = true;
  return c;
}

constexpr const char* kCustomer =
    R"({"id":"c1","phone":"9876543210","name":"Asha \"A\" Rao","email":null,"notes":null,"totalOrders":3,)"
    R"("totalSpent":1250.5,"lastOrderAt":null,"loyaltyPoints":120,"loyaltyTier":"silver","lifetimeSpent":1250.5,)"
    R"("consentMarketing":false,"consentDataStorage":true,"consentGivenAt":null,"createdBy":null,"terminalId":null,)"
    R"("isActive":true,"createdAt":"2026-01-02 10:00:00","updatedAt":"2026-01-03 11:00:00","creditLimit":null,)"
    R"("creditBalance":0.0,"creditEnabled":true})";

TEST(CustomerRecord, WithoutDeletionDataItEndsAtCreditEnabled) {
  expect_written_and_read_back(sample_customer(), kCustomer);
}

TEST(CustomerRecord, DeletionKeysAreEachLeftOutWhenAbsent) {
  Customer c = sample_customer();
  c.is_active = false;
  c.credit_limit = 2000;
  c.deleted_at = "2026-02-01 09:00:00";
  std::string expected = std::string(kCustomer);
  expected.replace(expected.find(R"("isActive":true)"), 15, R"("isActive":false)");
  expected.replace(expected.find(R"("creditLimit":null)"), 18, R"("creditLimit":2000.0)");
  expected.pop_back();
  expect_written_and_read_back(c, expected + R"(,"deletedAt":"2026-02-01 09:00:00"})");
  c.deleted_by = "u1";
  expect_written_and_read_back(c, expected + R"(,"deletedAt":"2026-02-01 09:00:00","deletedBy":"u1"})");
  c.deleted_at.reset();
  expect_written_and_read_back(c, expected + R"(,"deletedBy":"u1"})");
}

TEST(CustomerRecord, ReadingRules) {
  std::string full = std::string(kCustomer);
  full.pop_back();
  full += R"(,"deletedAt":"t","deletedBy":"u"})";
  expect_read_rules<Customer>(
      full, {.required = {"id", "phone", "name", "totalOrders", "totalSpent", "loyaltyPoints", "loyaltyTier",
                          "lifetimeSpent", "consentMarketing", "consentDataStorage", "isActive", "createdAt",
                          "updatedAt", "creditBalance", "creditEnabled"},
             .values = {{"isActive", "1", "invalid type: integer `1`, expected a boolean"},
                        {"totalOrders", "3.0", "invalid type: floating point `3.0`, expected i32"},
                        {"totalSpent", "12", "(read)"},
                        {"loyaltyTier", "null", "invalid type: null, expected a string"},
                        {"creditLimit", "null", "(read)"},
                        {"deletedAt", "null", "(read)"},
                        {"email", "5", "invalid type: integer `5`, expected a string"}},
             .lengths = strict_lengths<Customer>("invalid length 23, expected struct Customer with 24 elements")});
}

TEST(CustomerViews, SummaryAndPage) {
  CustomerSummary s{"c1", "98", "Asha", 2, std::nullopt, 40, "bronze"};
  expect_written(s, R"({"id":"c1","phone":"98","name":"Asha","totalOrders":2,"lastOrderAt":null,"loyaltyPoints":40,)"
                    R"("loyaltyTier":"bronze"})");
  CustomerPage past_the_end{{}, 7, 20, 40};
  expect_written(past_the_end, R"({"customers":[],"total":7,"limit":20,"offset":40})");
  Customer inactive = sample_customer();
  inactive.is_active = false;
  CustomerPage page{{inactive}, 1, 20, 0};
  std::string c = kCustomer;
  c.replace(c.find(R"("isActive":true)"), 15, R"("isActive":false)");
  expect_written(page, R"({"customers":[)" + c + R"(],"total":1,"limit":20,"offset":0})");
}

using CustomerRow = RowTest;

TEST_F(CustomerRow, ReadFromTheRegisterWithoutDeletionKeys) {
  if (!has_columns("SELECT credit_limit, credit_balance, credit_enabled, deleted_at FROM customers")) {
    GTEST_SKIP() << "the customers table and its credit columns arrive with the migrations";
  }
  exec("INSERT INTO customers (id, phone, name, total_orders, total_spent, loyalty_points, loyalty_tier, lifetime_spent, "
       "is_active, created_at, updated_at, credit_limit, credit_balance, deleted_at, deleted_by) VALUES "
       "('c1', '9876543210', 'Asha \"A\" Rao', 3, 1250.5, 120, 'silver', 1250.5, 1, '2026-01-02 10:00:00', "
       "'2026-01-03 11:00:00', NULL, 0, '2026-02-01', 'u1')");
  EXPECT_EQ(rows_as_json<Customer>(conn(), "SELECT * FROM customers WHERE id = 'c1'"),
            std::vector<std::string>{kCustomer});
  EXPECT_EQ(rows_as_json<CustomerSummary>(conn(), "SELECT * FROM customers WHERE id = 'c1'"),
            std::vector<std::string>{
                R"({"id":"c1","phone":"9876543210","name":"Asha \"A\" Rao","totalOrders":3,"lastOrderAt":null,)"
                R"("loyaltyPoints":120,"loyaltyTier":"silver"})"});
}

}  // namespace
}  // namespace tavolyn::models::testing
