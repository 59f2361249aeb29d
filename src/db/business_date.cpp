#include "db/business_date.hpp"

#include <algorithm>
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

int start_hour_of(Connection& conn) {
  // The settings projections are models, which build on this library: the
  // one column is read here as it stands.
  auto hour = conn.query_one<std::int64_t>("SELECT COALESCE(business_day_start_hour, 0) FROM settings LIMIT 1");
  return hour.ok() && *hour >= INT32_MIN && *hour <= INT32_MAX ? static_cast<int>(*hour) : 0;
}

// The terminal whose closed Z ends the day for every terminal: the primary,
// named by the catch-up on a client, this terminal itself on the primary.
std::optional<std::string> restaurant_primary(Connection& conn) {
  if (auto primary = day_closing_primary(conn)) return primary;
  auto role = conn.query_one<std::string>("SELECT role FROM terminal_config WHERE id = 1");
  if (role && *role == "primary") return get_terminal_id_or_default(conn);
  return std::nullopt;
}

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
  return first_open_business_date(conn, business_date_at(now, start_hour_of(conn)));
}

std::string business_date_open_at(Connection& conn, std::string_view at_view, std::string_view terminal_view) {
  const std::string at(at_view), terminal(terminal_view);
  const std::optional<std::string> primary = restaurant_primary(conn);
  auto first = conn.query_one<std::string>("SELECT date(?1, ?2)", at,
                                           "-" + std::to_string(start_hour_of(conn)) + " hours");
  std::string date = first ? std::move(first).value() : at.substr(0, std::min<std::size_t>(10, at.size()));
  // Bounded as first_open_business_date is.
  for (int step = 0; step < 400; ++step) {
    auto next = conn.query_one<std::string>(
        "SELECT date(?1, '+1 day') WHERE EXISTS (SELECT 1 FROM z_reports WHERE report_date = ?1 "
        "AND terminal_id IN (?2, ?3) AND status = 'closed' AND julianday(closed_at) <= julianday(?4))",
        date, terminal, primary, at);
    if (!next) break;
    date = std::move(next).value();
  }
  return date;
}

DbResult<void> fill_shift_business_dates(Connection& conn) {
  struct Unplaced {
    std::string id, start_at, terminal;
  };
  auto read = conn.query_map(
      "SELECT id, start_at, COALESCE(NULLIF(terminal_id, ''), ?1) FROM shifts WHERE business_date IS NULL",
      [](const Row& r) -> DbResult<Unplaced> {
        Unplaced out;
        out.id = TRY(r.get<std::string>(0));
        out.start_at = TRY(r.get<std::string>(1));
        out.terminal = TRY(r.get<std::string>(2));
        return out;
      },
      get_terminal_id_or_default(conn));
  if (!read) return err(std::move(read).error());
  for (const Unplaced& shift : *read) {
    TRY(conn.execute("UPDATE shifts SET business_date = ?1 WHERE id = ?2",
                     business_date_open_at(conn, shift.start_at, shift.terminal), shift.id));
  }
  return {};
}

std::string current_business_date(Connection& conn) {
  return current_business_date(conn, std::chrono::system_clock::now());
}

}  // namespace tavolyn::db
