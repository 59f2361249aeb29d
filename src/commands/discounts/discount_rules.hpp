#pragma once
// What every manual discount shares: money rounding, the number form of
// messages and audit details, the restaurant-wide limits and reasons of the
// settings, the approval rule, and the append-only `discount_logs` row.
//
// Everything here runs on the caller's locked connection and takes no lock
// of its own; the log writer runs inside the caller's transaction.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/offers/offers_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/offers/discount.hpp"
#include "models/settings/projections.hpp"

namespace tavolyn::discounts {

using commands::Actor;
using commands::Services;
using models::DiscountLimits;
using models::DiscountReason;

inline constexpr const char* kApprovalRequired = "Manager approval required. Please enter manager PIN.";
inline constexpr const char* kInvalidType = "discount_type must be 'percentage' or 'fixed'";
inline constexpr const char* kNegativeValue = "discount_value cannot be negative";

// x × 100 rounded to the nearest integer, halves away from zero, ÷ 100.
double round2(double x);
// The shortest decimal text that reads back as `x`, without exponent and
// without a trailing ".0" (60, 12.5, 1500.25).
std::string plain_number(double x);
// The smaller of `value` and `ceiling`, the ceiling when `value` is not a number.
double at_most(double value, double ceiling);

// "<label> is too long (max 500 characters, got N)" when `text` holds more
// than 500 characters (code points).
Status check_reason_length(const std::optional<std::string>& text, std::string_view label);

// The three limits, NULL columns read as their defaults. Errors: "Failed to
// get discount limits: " + the database's text.
Result<DiscountLimits> read_discount_limits(db::Connection& conn);

// The approval rule: an amount strictly above the threshold, or a reason
// (active or not) whose `requires_approval` is exactly 1. Never fails: an
// unreadable threshold counts as 500, an unreadable reason as none.
bool discount_requires_approval(db::Connection& conn, double amount, const std::optional<std::string>& reason_id);
// The same rule with the settings already read.
bool discount_requires_approval(db::Connection& conn, const models::DiscountSettings& settings, double amount,
                                const std::optional<std::string>& reason_id);

// The discount settings in one read; every value absent when the row cannot
// be read, so that each use falls back to its default.
models::DiscountSettings read_discount_settings(db::Connection& conn);

// The reason's name when `reason_id` names a row (active or not), else the
// free text, else the empty text.
std::string resolve_reason_text(db::Connection& conn, const std::optional<std::string>& reason_id,
                                const std::optional<std::string>& reason_text);

// One appended row of `discount_logs`.
struct DiscountLog {
  std::string order_id;
  std::optional<std::string> order_item_id;
  std::string discount_type;  // "item_percentage", "comp", "bill_fixed", "coupon", ...
  double discount_value = 0;  // as the user gave it, before any capping
  double discount_amount = 0;
  std::optional<std::string> reason_id;
  std::string reason_text;
  std::optional<std::string> coupon_id;
  bool approved_by_pin = false;
};
// Writes the row with a new id, this terminal's id and datetime('now').
// Errors: the database's text (callers add their own prefix).
Status write_discount_log(db::Connection& conn, const DiscountLog& log);

// Operations of the limits and reasons commands.
Result<DiscountLimits> get_discount_limits(db::Connection& conn, const Services& services, const Actor& actor);
// Validates every given key before writing any: "max_discount_percent must be
// between 0 and 100", "max_discount_amount cannot be negative",
// "discount_approval_threshold cannot be negative". Returns the limits as
// stored afterwards.
Result<DiscountLimits> update_discount_limits(db::Connection& conn, const Services& services, const Actor& actor,
                                              const commands::UpdateDiscountLimitsInput& input);
// Active reasons in ascending display order.
Result<std::vector<DiscountReason>> get_discount_reasons(db::Connection& conn, const Services& services,
                                                         const Actor& actor);
// The approval rule for a caller about to ask for a PIN; an unreadable
// threshold fails with the database's text instead of falling back.
Result<bool> check_discount_approval_required(db::Connection& conn, const Services& services, const Actor& actor,
                                              double amount, const std::optional<std::string>& reason_id);

}  // namespace tavolyn::discounts
