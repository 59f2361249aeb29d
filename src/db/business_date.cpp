#include "db/business_date.hpp"

#include <cstdint>
#include <ctime>
#include <optional>

#include "db/terminal.hpp"

namespace tavolyn::db {

std::string business_date_at(SystemTime now, int start_hour) {
  auto shifted = now - std::chrono::hours(start_hour);
  std::time_t t = std::chrono::system_clock::to_time_t(shifted);
  std::tm local{};
  ::localtime_r(&t, &local);
  char buf[16];
  std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  return std::string(buf, n);
}

std::optional<std::string> day_closing_primary(Connection& conn) {
  auto primary = conn.query_one<std::optional<std::string>>(
      "SELECT CASE WHEN role <> 'primary' THEN primary_terminal_id END FROM terminal_config WHERE id = 1");
  return primary ? std::move(primary).value() : std::nullopt;
}

namespace {

// `date` itself, or the first later date that is not closed: a closed day
// takes nothing more.
std::string first_open_business_date(Connection& conn, std::string date) {
  const std::string terminal = get_terminal_id_or_default(conn);
  const std::optional<std::string> primary = day_closing_primary(conn);
  // A year of closed days ahead is more than any till will ever meet; the
  // bound only keeps a corrupt table from looping for good.
  for (int step = 0; step < 400; ++step) {
    auto next = conn.query_one<std::string>(
        "SELECT date(?1, '+1 day') WHERE EXISTS (SELECT 1 FROM z_reports WHERE report_date = ?1 "
        "AND terminal_id IN (?2, ?3) AND status = 'closed')",
        date, terminal, primary);
    if (!next) break;
    date = std::move(next).value();
  }
  return date;
}

}  // namespace

std::string current_business_date(Connection& conn, SystemTime now) {
  // The settings projections are models, which build on this library: the
  // one column is read here as it stands.
  auto hour = conn.query_one<std::int64_t>("SELECT COALESCE(business_day_start_hour, 0) FROM settings LIMIT 1");
  int start_hour = hour.ok() && *hour >= INT32_MIN && *hour <= INT32_MAX ? static_cast<int>(*hour) : 0;
  return first_open_business_date(conn, business_date_at(now, start_hour));
}

std::string current_business_date(Connection& conn) {
  return current_business_date(conn, std::chrono::system_clock::now());
}

}  // namespace tavolyn::db
