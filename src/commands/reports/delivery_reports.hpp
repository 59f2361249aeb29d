#pragma once
// The delivery platforms' orders over a range of their POS orders' business
// dates, and the sensitive actions of the audit log over a range of dates.
// Each runs on the caller's locked connection as the signed-in Actor and only
// reads.

#include <cstdint>
#include <optional>
#include <string>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/reports/aggregator_report.hpp"

namespace tavolyn::reports {

using commands::Actor;
using commands::Services;

// Per platform ("cancelled" is the POS order's status), per aggregator
// status, the tax split, cancellations, the 50 best item and platform pairs
// and per day; `platform` (absent or empty: all) is compared without letter
// case. Checks the range itself, after the caller's permission check. A list
// with an unreadable row is left empty. Error: the range check's text, or
// the database's when a list cannot be prepared.
Result<models::AggregatorReport> get_aggregator_report(db::Connection& conn, const Services& services,
                                                       const Actor& actor, const std::string& start_date,
                                                       const std::string& end_date,
                                                       const std::optional<std::string>& platform);

// The newest entries of the authorization actions whose date lies in the
// range (`limit` 500 when absent, else 1..5000; `action_filter` one action,
// exactly), and the count per action over all of them. The caller has
// checked the range. Error: "Invalid action filter: …", or the database's text.
Result<models::AuthorizationLog> get_authorization_log(db::Connection& conn, const Services& services,
                                                       const Actor& actor, const std::string& start_date,
                                                       const std::string& end_date,
                                                       const std::optional<std::string>& action_filter,
                                                       std::optional<std::int32_t> limit);

}  // namespace tavolyn::reports
