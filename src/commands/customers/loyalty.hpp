#pragma once
// The loyalty operations that orders meet: the programme's settings, the
// redemption of points on a new order, and the full reversal of an order's
// points when it is cancelled. Every balance change writes one ledger row of
// `loyalty_transactions`; reversals and restores carry reference ids
// ("reversal:" / "restore:" + order id) so that no call moves the same points
// twice.
//
// Every operation runs on the caller's locked connection and opens no
// transaction or savepoint of its own: atomicity is the caller's. Time stamps
// written here are the database's own `datetime('now')` (UTC). Log lines go
// to the target `tavolyn_lib::commands::loyalty`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/customers/loyalty.hpp"

namespace tavolyn::customers {

using models::LoyaltySettings;
using models::LoyaltyTransaction;

// The five loyalty columns of the settings row; the programme is on only when
// `loyalty_enabled` holds 1. No fallbacks: a missing row, a NULL or a value of
// the wrong kind fails with "Failed to get loyalty settings: " + the database's text.
Result<LoyaltySettings> load_loyalty_settings(db::Connection& conn);

// Whether a ledger row carries `reference_id`; a failing query counts as false.
bool loyalty_reference_exists(db::Connection& conn, std::string_view reference_id);

struct LedgerEntry {
  std::string customer_id = {};
  std::string transaction_type = {};  // "earn", "redeem", "expire", "reversal", "restore"
  std::int32_t points = 0;
  std::int32_t balance_after = 0;
  std::optional<std::string> order_id = std::nullopt;
  std::optional<std::string> reference_id = std::nullopt;
  std::optional<std::string> description = std::nullopt;
  std::optional<std::string> created_by = std::nullopt;
};
// Appends one ledger row ("lt_" + a new UUID) and reads it back. Errors:
// "Failed to create loyalty transaction: " (a reference id already present
// among them) or "Failed to fetch created transaction: " + the database's text.
Result<LoyaltyTransaction> record_loyalty_transaction(db::Connection& conn, const LedgerEntry& entry);

// Takes `points` from the customer's balance for an order and returns the
// balance left (0, with nothing written, for fewer than 1 point). Does not
// read the settings and does not write the order. Errors: "Insufficient
// points. Available: N, Requested: M", "Customer not found: " + customer id,
// "Failed to update customer points: " / "Failed to fetch updated balance: "
// + the database's text, or a ledger error.
Result<std::int32_t> redeem_loyalty_points(db::Connection& conn, std::string_view customer_id,
                                           std::string_view order_id, std::int32_t points,
                                           const std::optional<std::string>& acting_user);

struct LoyaltyReversalResult {
  std::int32_t points_reversed = 0;
  std::int32_t points_restored = 0;
  double amount_restored = 0;
};
// On a full cancellation: takes back what the order earned and has not yet
// been taken back (never below a zero balance, lowering `lifetime_spent` by
// the spend the points stand for), and gives back what it redeemed and has
// not yet been given back. Adds to the order's `loyalty_points_reversed` and
// `loyalty_amount_restored`. A step that meets a problem logs a warning and
// counts as 0; the operation fails only when the settings cannot be read at
// the restore step (what the reversal step did stays).
Result<LoyaltyReversalResult> reverse_order_loyalty(db::Connection& conn, std::string_view order_id);

}  // namespace tavolyn::customers
