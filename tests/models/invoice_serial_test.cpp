// A tax invoice's serial, as the bill prints it (C++) and the returns range
// and file it (SQL): the stored one, or for an order without one the same
// text for every order number and business date.

#include <gtest/gtest.h>

#include "db/sqlite.hpp"
#include "models/orders/invoice_serial.hpp"

namespace tavolyn::models {
namespace {

struct SerialCase {
  const char* order_number;
  const char* business_date;  // nullptr for an order without one
  const char* serial;
};

constexpr SerialCase kCases[] = {
    {"T1-001", "2027-01-02", "T1-270102-001"},
    {"T1-016", "2027-01-01", "T1-270101-016"},
    {"T10-1234", "2026-12-31", "T10-261231-1234"},  // 15 characters: within GST's 16
    {"T2-7", "2027-01-02", "T2-270102-007"},        // padded, so a day's serials sort in order
    {"INV-10", "2025-04-05", "INV-250405-010"},
    {"TAKEAWAY", "2027-01-02", "TAKEAWAY"},          // no count: the number itself
    {"T1-001", nullptr, "T1-001"},                  // no business date: the number itself
    {"T1-001", "2027-1-2", "T1-001"},               // a date not in its stored form
    {"T1-1234567890", "2027-01-02", "T1-1234567890"},  // a count too long to be one
};

TEST(InvoiceSerial, TheBillAndTheReturnsNumberAnInvoiceAlike) {
  auto conn = db::Connection::open(":memory:");
  ASSERT_TRUE(conn.ok());
  ASSERT_TRUE(conn->execute_batch("CREATE TABLE orders (order_number TEXT, business_date TEXT, invoice_serial TEXT, "
                                  "invoice_date TEXT)")
                  .ok());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.order_number);
    const std::string date = c.business_date ? c.business_date : "";
    EXPECT_EQ(invoice_serial(c.order_number, date), c.serial);
    ASSERT_TRUE(conn->execute("DELETE FROM orders").ok());
    ASSERT_TRUE(conn->execute("INSERT INTO orders (order_number, business_date) VALUES (?1, ?2)",
                              std::string(c.order_number),
                              c.business_date ? std::optional<std::string>(c.business_date) : std::nullopt)
                    .ok());
    auto in_sql = conn->query_one<std::string>("SELECT " TAVOLYN_INVOICE_SERIAL("") " FROM orders");
    ASSERT_TRUE(in_sql.ok()) << in_sql.error().text();
    EXPECT_EQ(*in_sql, c.serial);
  }
}

TEST(InvoiceSerial, AStoredSerialAndDateStandWhateverTheBusinessDateSays) {
  auto conn = db::Connection::open(":memory:");
  ASSERT_TRUE(conn.ok());
  ASSERT_TRUE(conn->execute_batch("CREATE TABLE orders (order_number TEXT, business_date TEXT, invoice_serial TEXT, "
                                  "invoice_date TEXT);"
                                  "INSERT INTO orders VALUES ('T1-001', '2027-04-01', 'T1-270331-051', '2027-03-31')")
                  .ok());
  auto row = conn->query_one<std::string>("SELECT " TAVOLYN_INVOICE_SERIAL("") " || ' ' || " TAVOLYN_INVOICE_DATE("")
                                          " FROM orders");
  ASSERT_TRUE(row.ok()) << row.error().text();
  EXPECT_EQ(*row, "T1-270331-051 2027-03-31");
  EXPECT_EQ(invoice_serial_prefix("T1-", "2027-03-31"), "T1-270331-");
  EXPECT_EQ(invoice_serial_prefix("T1-", "2027-3-31"), "");
}

TEST(InvoiceSerial, EveryOrderOfAYearHasASerialOfItsOwn) {
  // T1-001 comes back every business day; its serial never does.
  EXPECT_NE(invoice_serial("T1-001", "2027-01-01"), invoice_serial("T1-001", "2027-01-02"));
  EXPECT_NE(invoice_serial("T1-001", "2027-01-01"), invoice_serial("T2-001", "2027-01-01"));
  EXPECT_LT(invoice_serial("T1-099", "2027-01-01"), invoice_serial("T1-100", "2027-01-01"));
  EXPECT_LT(invoice_serial("T1-999", "2027-01-01"), invoice_serial("T1-001", "2027-01-02"));
}

}  // namespace
}  // namespace tavolyn::models
