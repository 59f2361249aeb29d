#pragma once
// Small pieces the stock operations share: how numbers and texts are written
// into messages, and the audit entry of a stock item.

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "commands/audit/audit_chain.hpp"
#include "commands/kit/access.hpp"
#include "common/utf8.hpp"
#include "json/json.hpp"

namespace tavolyn::stock {

// Exactly two decimals, as every stock message writes a quantity (3.50).
inline std::string two_decimals(double v) { return fmt::format("{:.2f}", v); }

inline std::optional<std::string> trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string(trim_white_space(*text));
}

// An audit entry of a stock item whose details are `details` written with
// its keys in byte order; a failed append never fails the change.
inline void audit_stock_item(db::Connection& conn, const commands::Services& services, const commands::Actor& actor,
                             std::string action, std::string_view item_id, json::Value details) {
  json::sort_keys(details);
  (void)audit::record_audit_entry(conn, services,
                                  {actor.user_id, actor.username, std::move(action), std::string("stock_item"),
                                   std::string(item_id), json::to_json(details)});
}

}  // namespace tavolyn::stock
