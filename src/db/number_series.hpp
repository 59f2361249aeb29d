#pragma once
// Whose series a drawn number is of. Each terminal draws its credit-note,
// order and KOT numbers from counters of its own, in forms that name it
// (db::next_credit_note_number, orders::next_order_number,
// kots::next_kot_number), so a number read from elsewhere tells which
// terminal's counter it belongs to. Pure functions of the text.

#include <optional>
#include <string>
#include <string_view>

namespace tavolyn::db {

// The terminal of a number drawn as `prefix` + terminal id + "-" + digits
// ("K-T2-014" with "K-" is T2's, "T3-007" with "" is T3's); nothing for a
// number of no such form.
std::optional<std::string> numbered_series_terminal(std::string_view number, std::string_view prefix);
// The terminal whose credit-note series holds `number`: "CN-" + digits is
// T1's, "CN-" + T + "-" + digits is T's; nothing for any other text.
std::optional<std::string> credit_note_series_terminal(std::string_view number);

}  // namespace tavolyn::db
