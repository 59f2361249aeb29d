#include "db/business_date.hpp"

#include <cstdint>
#include <ctime>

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

std::string current_business_date(Connection& conn, SystemTime now) {
  auto hour = conn.query_one<std::int64_t>("SELECT COALESCE(business_day_start_hour, 0) FROM settings LIMIT 1");
  int start_hour = hour.ok() && *hour >= INT32_MIN && *hour <= INT32_MAX ? static_cast<int>(*hour) : 0;
  return business_date_at(now, start_hour);
}

std::string current_business_date(Connection& conn) {
  return current_business_date(conn, std::chrono::system_clock::now());
}

}  // namespace tavolyn::db
