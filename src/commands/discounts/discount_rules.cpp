/*
 * Holds the arithmetic, limits and lookups that the discount code shares, and the commands that
 * show or change the limits. Settings are read in two ways: read_discount_limits reports a failed
 * read, while read_discount_settings falls back to an empty record whose gaps the callers fill.
 * The defaults 50 (percent), 5000 (amount) and 500 (approval threshold) are repeated wherever a
 * setting is read, here and in bill_discount.cpp, so they must be changed together.
 */
#include "commands/discounts/discount_rules.hpp"

#include <charconv>
#include <cmath>

#include "common/random.hpp"
#include "common/utf8.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::discounts {

// Rounds to two decimals with halves going away from zero: 0.125 becomes 12.5, then 13, then 0.13.
double round2(double x) { return std::round(x * 100.0) / 100.0; }

// Writes the shortest digits that read back as the same number, never with an exponent: 15.0 gives
// "15" and 12.5 gives "12.5". A number too long for the buffer, such as 1e70, gives "0".
std::string plain_number(double x) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  if (ec != std::errc{}) return "0";
  return std::string(buf, end);
}

double at_most(double value, double ceiling) {
  // NaN compares false with everything, so std::min would hand it back; the ceiling is returned
  // instead.
  if (std::isnan(value)) return ceiling;
  return std::min(value, ceiling);
}

// Counts code points, not bytes: 300 two-byte letters take 600 bytes and still pass. Exactly 500
// is allowed, and a missing text is fine.
Status check_reason_length(const std::optional<std::string>& text, std::string_view label) {
  if (!text) return {};
  auto length = count_code_points(*text);
  if (length <= 500) return {};
  return err(std::string(label) + " is too long (max 500 characters, got " + std::to_string(length) + ")");
}

Result<DiscountLimits> read_discount_limits(db::Connection& conn) {
  auto limits = models::read_settings<models::DiscountSettings>(conn);
  if (!limits) return err("Failed to get discount limits: " + limits.error().text());
  return DiscountLimits{limits->max_discount_percent.value_or(50.0), limits->max_discount_amount.value_or(5000.0),
                        limits->discount_approval_threshold.value_or(500.0)};
}

namespace {

// Only a stored flag of exactly 1 asks for approval; no reason, an unknown id or a NULL flag does
// not.
bool reason_requires_approval(db::Connection& conn, const std::optional<std::string>& reason_id) {
  if (!reason_id) return false;
  auto flag = conn.query_one<std::int64_t>(
      "SELECT COALESCE(requires_approval, 0) FROM discount_reasons WHERE id = ?1", *reason_id);
  return flag.ok() && *flag == 1;
}

}  // namespace

models::DiscountSettings read_discount_settings(db::Connection& conn) {
  return models::read_settings<models::DiscountSettings>(conn).value_or(models::DiscountSettings{});
}

// For callers that have no settings at hand; the overload below spares check_bill a second read of
// them.
bool discount_requires_approval(db::Connection& conn, double amount, const std::optional<std::string>& reason_id) {
  return discount_requires_approval(conn, read_discount_settings(conn), amount, reason_id);
}

bool discount_requires_approval(db::Connection& conn, const models::DiscountSettings& settings, double amount,
                                const std::optional<std::string>& reason_id) {
  double threshold = settings.discount_approval_threshold.value_or(500.0);
  // Strictly above: at the default threshold, 500 needs no approval and 500.01 does. A flagged
  // reason asks for it at any amount.
  if (amount > threshold) return true;
  return reason_requires_approval(conn, reason_id);
}

// The name of a listed reason wins over the typed text, which is used when no id is given or the
// id finds no name. With neither, the result is an empty string.
std::string resolve_reason_text(db::Connection& conn, const std::optional<std::string>& reason_id,
                                const std::optional<std::string>& reason_text) {
  if (reason_id) {
    auto name = conn.query_one<std::string>("SELECT name FROM discount_reasons WHERE id = ?1", *reason_id);
    if (name) return *name;
  }
  return reason_text.value_or("");
}

// Opens no transaction, so the row commits or falls with the caller's change. The arguments follow
// the column order by position, and created_at is SQLite's own clock in UTC.
Status write_discount_log(db::Connection& conn, const DiscountLog& log) {
  auto written = conn.execute(
      "INSERT INTO discount_logs (id, order_id, order_item_id, discount_type, discount_value, discount_amount, "
      "reason_id, reason_text, coupon_id, approved_by_pin, terminal_id, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, datetime('now'))",
      new_uuid_v4(), log.order_id, log.order_item_id, log.discount_type, log.discount_value, log.discount_amount,
      log.reason_id, log.reason_text, log.coupon_id, log.approved_by_pin ? 1 : 0, db::read_terminal_id(conn));
  if (!written) return err(written.error().text());
  return {};
}

Result<DiscountLimits> get_discount_limits(db::Connection& conn, const Services&, const Actor&) {
  return read_discount_limits(conn);
}

Result<DiscountLimits> update_discount_limits(db::Connection& conn, const Services& services, const Actor& actor,
                                              const commands::UpdateDiscountLimitsInput& input) {
  // Both ends are allowed, and a limit that is not given is not checked. All three checks come
  // before the write, so a refused input changes nothing.
  if (input.max_discount_percent && (*input.max_discount_percent < 0 || *input.max_discount_percent > 100)) {
    return err("max_discount_percent must be between 0 and 100");
  }
  if (input.max_discount_amount && *input.max_discount_amount < 0) {
    return err("max_discount_amount cannot be negative");
  }
  if (input.discount_approval_threshold && *input.discount_approval_threshold < 0) {
    return err("discount_approval_threshold cannot be negative");
  }
  // Unchanged columns keep their value: a NULL parameter leaves the column
  // as it is, so one statement covers every combination of given keys.
  if (input.max_discount_percent || input.max_discount_amount || input.discount_approval_threshold) {
    auto written = conn.execute(
        "UPDATE settings SET max_discount_percent = COALESCE(?1, max_discount_percent), "
        "max_discount_amount = COALESCE(?2, max_discount_amount), "
        "discount_approval_threshold = COALESCE(?3, discount_approval_threshold), updated_at = ?4 WHERE id = 1",
        input.max_discount_percent, input.max_discount_amount, input.discount_approval_threshold,
        services.now_stamp());
    if (!written) return err(written.error().text());
    // Announced only when a write succeeded; an input with no limits skips both and just returns
    // the current ones.
    sync::announce_records(services.sync(), {"settings"});
  }
  return get_discount_limits(conn, services, actor);
}

Result<std::vector<DiscountReason>> get_discount_reasons(db::Connection& conn, const Services&, const Actor&) {
  // The sort uses the alias, so a reason with no display order counts as 0 and comes before those
  // with positive numbers.
  auto reasons = conn.query_map(
      "SELECT id, name, (requires_approval = 1) AS requires_approval, (is_active = 1) AS is_active, "
      "COALESCE(display_order, 0) AS display_order FROM discount_reasons WHERE is_active = 1 "
      "ORDER BY display_order ASC",
      models::RowReader<DiscountReason>{});
  if (!reasons) return err(reasons.error().text());
  return std::move(reasons).value();
}

// Applies the same threshold and reason rule as discount_requires_approval, but reports a failed
// settings read instead of using defaults. The actor is not looked at, so a cashier's own limit
// has no part in the answer.
Result<bool> check_discount_approval_required(db::Connection& conn, const Services&, const Actor&, double amount,
                                              const std::optional<std::string>& reason_id) {
  auto limits = models::read_settings<models::DiscountSettings>(conn);
  if (!limits) return err(limits.error().text());
  if (amount > limits->discount_approval_threshold.value_or(500.0)) return true;
  return reason_requires_approval(conn, reason_id);
}

}  // namespace tavolyn::discounts
