#pragma once
// Bar wastage: liquor lost other than by sale, recorded by staff as pending
// and taken out of stock only when a manager approves it with the manager
// PIN; a rejection touches no stock and removes the record's photo.
//
// Each operation runs on the locked connection. The PIN is checked by the
// command before approve or reject runs (auth::ManagerPinCheck, with the
// bcrypt check outside the lock), and the record's state is read again
// under the lock here. Approval writes in one transaction. Nothing here
// emits events or sync messages.

#include <optional>
#include <string>
#include <vector>

#include "commands/bar/bar_args.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/bar/bar.hpp"

namespace tavolyn::bar {

inline constexpr const char* kWastageTypes[] = {"spillage", "breakage", "comp", "tasting", "expired", "other"};

// "Failed to retrieve wastage record: " + the cause, also when there is none.
Result<models::BarWastageRecord> read_bar_wastage_record(db::Connection& conn, const std::string& id);

// A pending record, valued at the item's cost and flagged when it exceeds
// its type's threshold. The same entry again within 60 seconds, while the
// first is pending, answers the first and stores nothing.
Result<models::BarWastageRecord> record_bar_wastage(db::Connection& conn, const commands::Services& services,
                                                    const commands::Actor& actor,
                                                    const commands::RecordWastageInput& input);

// The record's millilitres out of its open bottle, its sealed bottles out of
// its location, one 'wastage' movement, status 'approved'; all or nothing.
// Millilitres recorded without a bottle come out of the item's open bottles
// at the location, oldest first, then out of sealed bottles opened there
// (a 'bottle_open' movement "Opened for wastage" each); "Insufficient stock
// at location: have <ml> ml, wastage requires <ml> ml" when the location
// holds less. While the business date lies in a frozen inventory period
// the approval is refused with recipes::kClosedPeriodText.
Result<models::BarWastageRecord> approve_bar_wastage(db::Connection& conn, const commands::Services& services,
                                                     const commands::Actor& actor, const std::string& id);

Result<models::BarWastageRecord> reject_bar_wastage(db::Connection& conn, const commands::Services& services,
                                                    const commands::Actor& actor, const std::string& id,
                                                    const std::string& reason);

Result<std::vector<models::BarWastageRecord>> list_pending_wastages(db::Connection& conn,
                                                                    const std::optional<std::string>& location_id);
Result<std::vector<models::BarWastageRecord>> list_wastage_history(db::Connection& conn,
                                                                   const std::optional<commands::WastageFilter>& filter);
// The business day's bar and food wastage. A rejected record, of either,
// was never lost and counts nowhere.
Result<models::DailyWastageSummary> daily_wastage_summary(db::Connection& conn, const commands::Services& services);

}  // namespace tavolyn::bar
