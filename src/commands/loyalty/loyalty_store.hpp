#pragma once
// The loyalty family's shared reads, as bound statements.

namespace tavolyn::loyalty {

// A customer's ledger, newest first: ?1 customer id, ?2 row limit. Rows with
// one time stamp keep the order they were written in.
inline constexpr const char* kCustomerLedgerSql =
    "SELECT id, customer_id, transaction_type, points, balance_after, order_id, description, created_by, created_at "
    "FROM loyalty_transactions WHERE customer_id = ?1 ORDER BY created_at DESC, rowid DESC LIMIT ?2";

// Every tier in display order.
inline constexpr const char* kTiersSql =
    "SELECT id, name, min_lifetime_spent, points_multiplier, display_order, benefits FROM loyalty_tiers "
    "ORDER BY display_order ASC, rowid ASC";

}  // namespace tavolyn::loyalty
