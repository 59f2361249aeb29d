#include "commands/payments/tokens.hpp"

#include <chrono>
#include <string>
#include <tuple>

#include "db/business_date.hpp"
#include "db/number_series.hpp"
#include "db/terminal.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/orders/order_store.hpp"

namespace tavolyn::payments {
namespace {

// The highest number that this terminal's orders already hold on the date
// keeps a lagging counter from handing out a duplicate; the other terminals'
// orders run numbers of their own. A life after a restore counts on from
// its floor (?3, db::token_floor_of), above what an earlier life drew.
constexpr const char* kAdvance =
    "UPDATE counters SET current_value = CASE "
    "WHEN last_reset_date IS NULL OR last_reset_date != ?1 THEN "
    "  MAX(?3 + 1, (SELECT COALESCE(MAX(token_number), 0) FROM orders WHERE business_date = ?1 AND terminal_id = ?2) "
    "+ 1) "
    "ELSE MAX(current_value + 1, ?3 + 1, "
    "  (SELECT COALESCE(MAX(token_number), 0) FROM orders WHERE business_date = ?1 AND terminal_id = ?2) + 1) "
    "END, last_reset_date = ?1 WHERE id = 'token_number'";

}  // namespace

Result<std::int32_t> next_token_number(db::Connection& conn, SystemTime now) {
  if (auto waits = db::numbering_waits(conn, db::get_terminal_id_or_default(conn), std::chrono::system_clock::now())) {
    return err(std::move(*waits));
  }
  std::string date = db::current_business_date(conn, now);
  auto init = conn.execute(
      "INSERT OR IGNORE INTO counters (id, prefix, current_value, reset_daily) VALUES ('token_number', 'TK', 0, 1)");
  if (!init) return err("Failed to initialize token counter: " + init.error().text());
  const std::string terminal = db::get_terminal_id_or_default(conn);
  auto advanced = conn.execute(kAdvance, date, terminal, db::token_floor_of(db::series_mark(conn, terminal)));
  if (!advanced) return err("Failed to update token counter: " + advanced.error().text());
  auto value = conn.query_one<std::int32_t>("SELECT current_value FROM counters WHERE id = 'token_number'");
  if (!value) return err("Failed to read token counter: " + value.error().text());
  return *value;
}

Result<std::optional<std::int32_t>> assign_token_number(db::Connection& conn, SystemTime now,
                                                        std::string_view order_type, std::string_view order_id) {
  auto flags = models::read_settings<models::TokenNumberSettings>(conn);
  if (!flags) return err("Failed to read token settings: " + flags.error().text());
  const std::int64_t enabled = flags->token_slip_enabled.value_or(0);
  const std::int64_t takeaway = flags->token_slip_for_takeaway.value_or(0);
  const std::int64_t delivery = flags->token_slip_for_delivery.value_or(0);
  const std::int64_t dine_in = flags->token_slip_for_dine_in.value_or(0);
  bool wanted = (order_type == "dine_in" && dine_in != 0) || (order_type == "takeaway" && takeaway != 0) ||
                (order_type == "delivery" && delivery != 0);
  if (enabled == 0 || !wanted) return std::optional<std::int32_t>{};
  std::int32_t number = TRY(next_token_number(conn, now));
  auto set = orders::set_token_number(conn, order_id, number);
  if (!set) return err("Failed to assign token number: " + set.error().text());
  return std::optional<std::int32_t>(number);
}

}  // namespace tavolyn::payments
