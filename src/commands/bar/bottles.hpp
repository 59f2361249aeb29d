#pragma once
// Bottles opened and closed by hand, the lists of bottles and pours, and the
// liquor stock list of the bar's screens.
//
// Liquor counts as D13 of the house decisions says: the locations and
// current_sealed_bottles hold sealed bottles, current_open_bottles the open
// ones and current_stock both, so opening leaves current_stock alone and
// every close takes the bottle out of it.
//
// Each operation runs on the locked connection; the writes in one
// transaction each, so a failure leaves the bottle and every count as they
// were. Nothing here emits events or sync messages.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/bar/bar_args.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/bar/bar.hpp"
#include "models/inventory/stock.hpp"

namespace tavolyn::bar {

// The display name of the acting user; none when the user row is gone.
std::optional<std::string> display_name(db::Connection& conn, const commands::Actor& actor);

// One bottle through the open-bottle view (its item and location must exist).
db::DbResult<models::OpenBottle> read_open_bottle(db::Connection& conn, std::string_view id);

// A sealed bottle at `locationId` opened: the location and the sealed count
// one lower, the open count one higher, a 'bottle_open' movement of -1.
// Refusals: "Stock item not found, not a liquor item, or inactive", "Stock
// item has no bottle size configured" (also for a size of 0 or below), "No
// sealed bottles available at this location", "No sealed bottles available
// in stock (counter desync detected)", and the database's failures. Inside a
// frozen inventory period the movement is booked on the first open day.
Result<models::OpenBottle> open_new_bottle(db::Connection& conn, const commands::Services& services,
                                           const commands::Actor& actor, const commands::OpenNewBottleInput& input);

// The steps of an opening, on the caller's connection and inside the
// caller's transaction: the sealed bottle taken from `location_id` and the
// item's counters, the bottle written full to `size_ml`, and its
// 'bottle_open' movement of -1 with `reason`. Answers the new bottle's id;
// refusals as open_new_bottle's, from "No sealed bottles" on.
struct SealedBottleOpening {
  std::string stock_item_id;
  std::string location_id;
  std::int32_t size_ml = 0;
  std::string reason;
  std::optional<std::string> notes;
  std::optional<std::string> opened_by;
  std::string now;
  std::string business_date;
};
Result<std::string> open_sealed_bottle(db::Connection& conn, const SealedBottleOpening& opening);

// Reason "empty"/"Empty" or "discarded"/"Discarded". Refusals: "Reason must
// be 'empty' or 'discarded'", "Open bottle not found or already closed".
Result<models::OpenBottle> close_bottle(db::Connection& conn, const commands::Services& services, const commands::Actor& actor,
                                        const std::string& id, const std::string& reason,
                                        const std::optional<std::string>& notes);

// Every bottle matching the filter (all when none), latest opening first.
Result<std::vector<models::OpenBottle>> list_open_bottles(db::Connection& conn,
                                                          const std::optional<commands::OpenBottleFilter>& filter);
// The pours of one bottle, latest first.
Result<std::vector<models::SyncBottlePour>> list_bottle_pours(db::Connection& conn, const std::string& bottle_id);
// The active liquor items by name, with their bottles.
Result<std::vector<models::StockItem>> list_liquor_stock_items(db::Connection& conn);

}  // namespace tavolyn::bar
