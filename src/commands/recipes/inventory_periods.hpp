#pragma once
// Frozen inventory periods. Freezing stores every active stock item's
// closing stock with the period; from then on the guard below refuses stock
// changes of a business date the period covers, so a closed period's
// closing stock stays what was frozen. Periods follow one another: each
// starts the day after the previous one ended.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/auth/manager_pin.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/inventory/periods.hpp"

namespace tavolyn::recipes {

inline constexpr const char* kClosedPeriodText =
    "Cannot modify stock in a closed period. Create adjustments in the current period instead.";

// Refuses with kClosedPeriodText when a row of `inventory_periods` covers the
// business date ("YYYY-MM-DD", both ends included); succeeds otherwise, also
// when the count cannot be read. Read-only; runs on the caller's connection.
Status ensure_period_open(db::Connection& conn, std::string_view business_date);

// The business date to book a stock movement on that must not be refused:
// a kitchen ticket completed or a KOT line cancelled happened, whatever the
// stock books say. Inside a frozen period that is the first day after it
// (and after any period that follows on), so the frozen days keep their
// closing stock and the consumption still comes off stock; the move is
// logged. Otherwise, and when the periods cannot be read, `business_date`.
std::string first_open_business_date(db::Connection& conn, std::string business_date);

// A freeze refuses with this text + the start it would have when the end
// date lies before that start: a period never runs backwards, and the next
// one, starting the day after its end, never overlaps it.
inline constexpr const char* kPeriodEndsBeforeStartText = "Period end date cannot be before the period's start: ";

// A freeze in the three steps of run_staged: the primary-terminal check and
// the stored PIN read under the lock, the PIN checked without it, then the
// period stored under the lock again.
struct PeriodFreeze {
  std::string period_end_date;
  std::optional<std::string> notes;
  std::optional<auth::ManagerPinCheck> pin;
};
Result<PeriodFreeze> begin_period_freeze(db::Connection& conn, const commands::Services& services,
                                         const commands::Actor& actor, std::string_view period_end_date,
                                         std::string_view manager_pin, const std::optional<std::string>& notes);
void check_period_freeze_pin(PeriodFreeze& freeze);
// "Invalid manager PIN" (or the limiter's text), "Invalid period end date",
// "Cannot freeze a future period", "A later period is already frozen".
Result<models::InventoryPeriod> finish_period_freeze(db::Connection& conn, const commands::Services& services,
                                                     const commands::Actor& actor, PeriodFreeze&& freeze);

Result<std::vector<models::InventoryPeriod>> get_inventory_periods(db::Connection& conn,
                                                                   const commands::Services& services,
                                                                   const commands::Actor& actor);
// "Period not found"; "Failed to parse snapshot: " + the parser's text.
Result<std::vector<models::PeriodClosingStock>> get_period_closing_stock(db::Connection& conn,
                                                                         const commands::Services& services,
                                                                         const commands::Actor& actor,
                                                                         std::string_view period_id);

}  // namespace tavolyn::recipes
