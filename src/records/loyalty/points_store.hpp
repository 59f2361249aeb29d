#pragma once
// The points ledger's writes (`loyalty_transactions`) that a till's loyalty
// operations and the primary's take-back of a late earn share: a row
// written with the terminal that wrote it, and a step of an order's undoing
// that moves the customer's figure, writes its row and the order's running
// total beside it, all or nothing.
//
// Each row names its writer in `terminal_id`: this terminal's id for what
// it writes here; the import writes a received row with the terminal whose
// change, push or pull brought it (src/sync/full_sync/import_ledgers.cpp).
// The column never travels: a receiver decides who wrote a row from where
// it came, never from what the row says (ledger_rules.hpp,
// check_points_of_till).
//
// On the caller's locked connection, inside the caller's transaction if
// any.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "records/loyalty/ledger_rules.hpp"

namespace tavolyn::loyalty {

// One ledger row as an operation writes it.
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

// Writes the row under a new id ("lt_" + a version 4 UUID), this terminal
// its writer; the id. Error: "Failed to create loyalty transaction: " + the
// database's text (a reference id already present among them).
Result<std::string> insert_points_row(db::Connection& conn, const LedgerEntry& entry);

// One step of an order's reversal or restore: the customer's figure moved
// by the row's points (and her lifetime spend set, where given), the row
// written with the figure it leaves as its balance after, and the order's
// running total beside it (`loyalty_amount_restored` where it restores,
// else `loyalty_points_reversed`) raised by `order_added`, in a savepoint
// of its own. A figure taken below zero stands: the points she owes. The
// balance after, or "<figure_error>" + the database's text, the ledger's
// error, "Failed to update order loyalty_amount_restored: " or "Failed to
// update order loyalty_points_reversed: " + the database's text.
struct PointsStep {
  const char* figure_error;  // "Failed to update customer points for reversal: " and the like
  LedgerEntry entry;         // its balance_after is what the step leaves
  std::optional<double> new_lifetime = std::nullopt;
  bool restores = false;
  double order_added = 0;
};
Result<std::int32_t> book_points_step(db::Connection& conn, const PointsStep& step);

// An earn or a redemption (`row_id`) that this terminal took in after the
// refund or cancellation of its order: what the share of the order undone
// owes of the order's points beside what its undoing moved before
// (points_owed at undone_share), given back first and then taken back,
// once per late row: under the order's own keys ("restore:" / "reversal:" +
// the order's id) where a whole undoing wrote none yet, else
// "late_restore:" / "late_reversal:" + the row's id. The primary runs it
// for what a change brings it, so that what a refund takes back follows
// the earn whenever it arrives; the others take the rows it writes. Nothing
// for a row of no order or customer, of an order not undone, or held by no
// such id. Errors: the database's, the settings', the steps'.
Result<PointsOwed> take_back_what_came_late(db::Connection& conn, std::string_view row_id);

}  // namespace tavolyn::loyalty
