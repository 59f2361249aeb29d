#pragma once
// What of a customer's ledger a change can move. Rows are read in ledger
// order (by the instant they were written, then as stored); a row a change
// adds moves the running sum after it and after every later row, and none
// before it. So the rules of both ledgers (credit/ledger_rules.hpp,
// loyalty/ledger_rules.hpp) walk the rows from the earliest the change
// added on, beside what the rows ahead of it sum to, which the database
// keeps per customer (`customer_ledger_sums`, kept by triggers on both
// ledgers for every writer: a command, an import, a restore). A payment
// booked now lands at the end and walks one row whatever the length of a
// house account; a row dated back walks from its place.
//
// On the caller's connection, inside the caller's transaction, after the
// rows judged are written. Errors: the database's text.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::ledgers {

// One ledger: its table, the SQL of a row's movement in whole units (paise,
// points) and the column of `customer_ledger_sums` that adds them up.
struct Ledger {
  std::string_view table;
  std::string_view movement;
  std::string_view sum;
};
inline constexpr Ledger kCredit{"credit_transactions", "CAST(ROUND(amount * 100) AS INTEGER)", "credit_paise"};
inline constexpr Ledger kPoints{"loyalty_transactions", "points", "points"};

struct Movement {
  std::string id;
  std::string type;
  std::int64_t units = 0;
  bool added = false;  // by the change being judged
};

// The rows from the earliest of `added` (the customer's among them) on, in
// ledger order, and what the rows ahead of them sum to; no rows, and the
// whole sum ahead, when the change added none of the customer's. A row
// stamped with no instant sorts ahead of every dated one, so a change that
// adds one walks the whole ledger.
struct Walk {
  std::int64_t ahead = 0;
  std::vector<Movement> rows;
};
Result<Walk> walk_from_change(db::Connection& conn, const Ledger& ledger, std::string_view customer_id,
                              const std::set<std::string>& added);

// What the customer's ledger sums to, as the database keeps it: 0 for a
// customer with no rows.
Result<std::int64_t> ledger_sum(db::Connection& conn, const Ledger& ledger, std::string_view customer_id);

}  // namespace tavolyn::ledgers
