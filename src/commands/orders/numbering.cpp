#include "commands/orders/numbering.hpp"

#include <chrono>
#include <cstdio>

#include "db/business_date.hpp"
#include "db/number_series.hpp"
#include "db/terminal.hpp"

namespace tavolyn::orders {
namespace {

constexpr const char* kInitCounter =
    "INSERT OR IGNORE INTO counters (id, prefix, current_value, reset_daily) VALUES (?1, ?2, 0, 1)";

// ?1 counter id, ?2 business date, ?3 number prefix ("T1-"), ?4 its LIKE
// pattern ("T1-%"). The floor is one above the highest stored number of this
// terminal and day, so a lagging counter cannot hand out a number twice.
constexpr const char* kAdvanceCounter =
    "UPDATE counters SET current_value = MAX("
    "  CASE WHEN last_reset_date IS NULL OR last_reset_date != ?2 THEN 1 ELSE current_value + 1 END,"
    "  COALESCE((SELECT MAX(CAST(substr(order_number, length(?3) + 1) AS INTEGER)) FROM orders"
    "            WHERE business_date = ?2 AND order_number LIKE ?4), 0) + 1),"
    " last_reset_date = ?2 WHERE id = ?1";

constexpr const char* kReadCounter = "SELECT current_value FROM counters WHERE id = ?1";

}  // namespace

Result<std::string> next_order_number(db::Connection& conn, SystemTime now) {
  std::string business_date = db::current_business_date(conn, now);
  std::string terminal = db::get_terminal_id_or_default(conn);
  if (auto waits = db::numbering_waits(conn, terminal, std::chrono::system_clock::now())) return err(std::move(*waits));
  // A life after a restore draws from a series of its own (db::series_mark).
  const std::string mark = db::series_mark(conn, terminal);
  std::string counter = "order_number_" + terminal + (mark.empty() ? "" : "-" + mark);
  std::string prefix = terminal + "-" + mark;

  if (auto r = conn.execute(kInitCounter, counter, terminal + mark); !r) {
    return err("Failed to initialize counter: " + r.error().text());
  }
  if (auto r = conn.execute(kAdvanceCounter, counter, business_date, prefix, prefix + "%"); !r) {
    return err("Failed to update counter: " + r.error().text());
  }
  auto value = conn.query_one<std::int32_t>(kReadCounter, counter);
  if (!value) return err("Failed to read counter: " + value.error().text());

  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", *value);
  return prefix + digits;
}

}  // namespace tavolyn::orders
