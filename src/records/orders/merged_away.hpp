#pragma once
// An order merged away into another (merge_tables) is cancelled with a
// reason that names the order it went into: kMergedIntoPrefix, that order's
// number (its id where the number could not be read), " (Table ", the
// table's number and ")". It was no sale and nobody cancelled it: its lines
// and tickets live on in the order it went into, so the figures of a day,
// a shift or a range count it neither among their orders nor among their
// cancellations.

#include <string_view>

#define TAVOLYN_MERGED_INTO_PREFIX "Merged into order #"

namespace tavolyn::orders {

inline constexpr std::string_view kMergedIntoPrefix = TAVOLYN_MERGED_INTO_PREFIX;
static_assert(kMergedIntoPrefix.size() == 19, "TAVOLYN_MERGED_AWAY reads the prefix's first 19 characters");

}  // namespace tavolyn::orders

// A boolean SQL expression, never NULL, over the order `o` (its alias with
// the dot, "o."): it was merged away. Only a cancelled order's reason is
// read, so that a day's orders are counted through the index that holds
// their status.
#define TAVOLYN_MERGED_AWAY(o)                                                                       \
  "(CASE WHEN +" o "status = 'cancelled' THEN COALESCE(substr(" o "cancel_reason, 1, 19) = '" \
  TAVOLYN_MERGED_INTO_PREFIX "', 0) ELSE 0 END)"
