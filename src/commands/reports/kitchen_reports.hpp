#pragma once
// How fast each kitchen station handled its KOTs over a range of business
// dates. Every KOT of the range counts, whatever its status. Runs on the
// caller's locked connection as the signed-in Actor, after the caller has
// checked the range; only reads.

#include <optional>
#include <string>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/reports/kitchen_reports.hpp"

namespace tavolyn::reports {

using commands::Actor;
using commands::Services;

// Per station (by name) and per local hour of creation and station; `station`
// narrows both, compared exactly. Minutes run between instants. Error: the
// database's text (also for a KOT whose `created_at` gives no hour).
Result<models::KotTimingReport> get_kot_timing_report(db::Connection& conn, const Services& services,
                                                      const Actor& actor, const std::string& start_date,
                                                      const std::string& end_date,
                                                      const std::optional<std::string>& station);

}  // namespace tavolyn::reports
