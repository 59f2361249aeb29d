#pragma once
// Token numbers: a short number per business day that a fully paid order
// receives when the settings give its order type token slips. One counter row
// ("token_number" in `counters`) restarts with each business date and never
// falls below a number that an order of this terminal and that date already
// holds; numbers are unique per business date and terminal.
//
// Both run on the caller's connection inside the caller's transaction (the
// payment's savepoint), so a rollback gives the number back.

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::payments {

// The next number of the business date at `now`. Errors: "Failed to
// initialize token counter: ", "Failed to update token counter: ", "Failed to
// read token counter: " + the database's text; db::kTakingBackText while
// db::numbering_waits says so.
Result<std::int32_t> next_token_number(db::Connection& conn, SystemTime now);

// Gives the order the next number when token slips are on for its type
// ("dine_in", "takeaway", "delivery", compared exactly); nothing otherwise,
// with the counter untouched. Errors: "Failed to read token settings: ",
// "Failed to assign token number: " + the database's text, or the counter's.
Result<std::optional<std::int32_t>> assign_token_number(db::Connection& conn, SystemTime now,
                                                        std::string_view order_type, std::string_view order_id);

}  // namespace tavolyn::payments
