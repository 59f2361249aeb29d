#pragma once
// Money as a caller hands it in (a payment and the cash tendered for it, a
// cash entry, a credit payment or adjustment, a settlement, a counted
// drawer, a charge override): a finite amount of whole paise, never beyond
// ten million either way. Every sum of stored amounts then stays finite and
// exact to the paisa, and two amounts compare as whole paise, without the
// tolerance that fractions of a paisa would need.
//
// The sign and the lower bound of an amount are each command's own rule
// (a payment may be 0 only when complimentary, a cash entry must be above
// 0); these helpers only bound and round.
//
// Pure; safe from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tavolyn::commands {

// The largest amount, either way, that any money input may carry.
inline constexpr double kMaxMoneyAmount = 10'000'000.0;

// `amount` rounded to the currency's two decimals (halves away from zero).
// Refusals name the amount as `what` ("Payment amount"):
//   "Invalid amount: <what> must be a finite number"
//   "Invalid amount: <what> must not be above 10000000.00"
//   "Invalid amount: <what> must not be below -10000000.00"
Result<double> money_input(double amount, std::string_view what);

// An amount within the bounds above as whole paise (halves away from zero).
std::int64_t to_paise(double amount);

// Whole paise back to an amount of two decimals.
double from_paise(std::int64_t paise);

// An amount as a money column stores it: whole paise (halves away from
// zero), so that it reads back as the two-decimal figure that the bill shows
// (510, never 509.9999999999999) and the day's sums of it stay exact. An
// amount that is not finite, or beyond what paise can count, is kept as given.
double whole_paise(double amount);

// ---- texts ----
// The longest free text a record takes from another terminal or from
// outside (a note, a name, an address, an id): twice the 500 characters
// that the commands which bound a note or a reason allow, so that a note
// typed where no command bounds it still goes.
inline constexpr std::size_t kMaxRecordTextChars = 1'000;
// The longest JSON document or platform payload a record holds as text (a
// platform's order, a Z report's breakdowns, an audit entry's details): the
// 2 MiB body that the platforms' webhooks may deliver.
inline constexpr std::size_t kMaxRecordDocumentChars = 2 * 1024 * 1024;

// ---- quantities ----
// A stock quantity as a caller or an outside system hands it in, and the
// stock an item may come to, share the money bound: a unit of ten million
// is beyond any kitchen or cellar, and a quantity within it times a cost
// within it stays a number that sums exactly enough to the paisa.
inline constexpr double kMaxQuantity = kMaxMoneyAmount;

// Refusals name the quantity as `what` ("Quantity"); the sign is each
// command's own rule:
//   "Invalid quantity: <what> must be a finite number"
//   "Invalid quantity: <what> must not be above 10000000.00"
//   "Invalid quantity: <what> must not be below -10000000.00"
Status check_quantity(double quantity, std::string_view what);

// Whether a stock of `stock` moved by `delta` stays within the bound:
//   "Invalid quantity: stock would reach <stock + delta>, beyond 10000000.00"
Status check_stock_reach(double stock, double delta);

// Exactly two decimals, as the refusal texts write amounts ("714.00").
std::string money_text(double amount);

// Why a stored or received `amount` is no amount a command could have
// stored, naming it as `field`: "<field> is not a finite number", "<field>
// is beyond 10000000.00 either way", "<field> is not whole paise"; nothing
// when it is one. A thousandth of a paisa is float noise of sums, never a
// real fraction. What a pushed bundle and a platform's order must both meet.
std::optional<std::string> money_fault(std::string_view field, double amount);
// The same bounds without the paise: a cost may carry fractions of a paisa
// (a recipe's share of a bottle), but never more than any amount may.
std::optional<std::string> cost_fault(std::string_view field, double amount);

}  // namespace tavolyn::commands
