#pragma once
// The walk-in wait-list: parties queued with a quoted wait, seated at a free
// table, cancelled, or expired once their day is over.
//
// Every operation runs on the caller's locked connection (commands/kit/run.hpp)
// after the session check. Nothing is announced: wait-list rows reach the
// other terminals in the full-sync bundle. Adding, seating and cancelling
// append an audit-chain entry inside their transaction; its failure is
// ignored. Times are local "%Y-%m-%d %H:%M:%S"; "today" is the local date.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/waitlist/waitlist_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/floor/reservation.hpp"

namespace tavolyn::waitlist {

using commands::Actor;
using commands::Services;

// What the estimate is worked from; a count that could not be made is absent.
struct EstimateInputs {
  std::int32_t position = 1;
  std::int64_t turnover_minutes = 45;
  std::optional<std::int64_t> fitting_tables;       // seats at least the party
  std::optional<std::int64_t> free_fitting_tables;  // of those, available
};
// 0 when first in line and a fitting table is free; else the turnover times
// position over the fitting tables (at least 1), rounded up, saturating.
std::int32_t estimated_wait_minutes(const EstimateInputs& in);

// The estimate for a party of `party_size` at `position` (the next place when absent).
models::WaitlistEstimate estimate_waitlist_wait(db::Connection& conn, const Services& services,
                                                std::int32_t party_size,
                                                std::optional<std::int32_t> position = std::nullopt);

Result<models::WaitlistEntry> add_to_waitlist(db::Connection& conn, const Services& services, const Actor& actor,
                                              const commands::CreateWaitlistInput& input);
Result<std::vector<models::WaitlistEntry>> get_waitlist(db::Connection& conn, const Services& services,
                                                        const Actor& actor, const std::optional<std::string>& status);
Result<models::WaitlistEstimate> get_waitlist_position(db::Connection& conn, const Services& services,
                                                       const Actor& actor, std::string_view id);
Result<models::WaitlistEntry> seat_from_waitlist(db::Connection& conn, const Services& services, const Actor& actor,
                                                 std::string_view id, std::string_view table_id);
Result<models::WaitlistEntry> cancel_waitlist_entry(db::Connection& conn, const Services& services,
                                                    const Actor& actor, std::string_view id);
Result<models::WaitlistEntry> update_waitlist_entry(db::Connection& conn, const Services& services,
                                                    const Actor& actor, std::string_view id,
                                                    const commands::UpdateWaitlistInput& input);
Result<std::int64_t> expire_old_waitlist_entries(db::Connection& conn, const Services& services, const Actor& actor);
Result<models::WaitlistEstimate> get_waitlist_estimate(db::Connection& conn, const Services& services,
                                                       const Actor& actor, std::int32_t party_size);

}  // namespace tavolyn::waitlist
