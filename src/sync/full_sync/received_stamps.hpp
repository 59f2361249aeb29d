#pragma once
// The stamps of a received copy that decide which copy of a row wins, of
// every family that travels with one: an order's, a customer's, a table's
// live state, a row of the set-up, and the back office's (suppliers and
// purchase orders, platform orders and their reconciliations, bookings and
// the wait-list, shifts and settlements, bottles, counts and wastage). A
// sender's clock is none of this terminal's: a stamp far ahead would freeze
// the row against every later change, this terminal's own and every other
// till's, until the clock caught up. Each stamp weighs no later than this
// terminal's clock at the moment the copy came, in the form every writer
// stamps; every door sets a copy so before anything weighs or writes it, so
// that no row stored here carries a stamp ahead of its clock.

#include <optional>
#include <string>

#include "common/time.hpp"
#include "sync/full_sync/bundle.hpp"
#include "sync/full_sync/export_filters.hpp"

namespace tavolyn::sync::full_sync {

// `stamp` as it weighs here: a stamp later than `now`, or one that names no
// time, becomes `now`. A stamp without an offset is read as its family's
// writers wrote it (`naive`). True when it was moved.
bool bound_received_stamp(std::string& stamp, SystemTime now, NaiveTimes naive = NaiveTimes::utc);
// The same of a stamp that may be missing: a missing one stays missing.
bool bound_received_stamp(std::optional<std::string>& stamp, SystemTime now, NaiveTimes naive = NaiveTimes::utc);

// Every stamp `rows` carries that decides which copy wins, so bounded; each
// moved one is logged with the row and the sender.
void bound_received_stamps(FullSyncBundle& rows, SystemTime now);

}  // namespace tavolyn::sync::full_sync
