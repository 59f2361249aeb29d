#pragma once
// The programme as staff configure and read it: the settings update, the
// tier list and a customer's ledger. They run on the caller's locked
// connection; the update is one statement.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/loyalty/loyalty_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/customers/loyalty.hpp"
#include "models/customers/loyalty_programme.hpp"

namespace tavolyn::loyalty {

// Checks the present values (first refusal wins, nothing written): "Points
// per rupee cannot be negative", "Redemption rate cannot be negative", "Max
// redemption percent must be between 0 and 100", "Points expiry months cannot
// be negative"; "No fields to update" when none is present. Then one UPDATE
// of the present columns and `updated_at`, and the settings read back.
// Errors: those, "Failed to update loyalty settings: " + the database's text,
// or the read-back's.
// `stamp`: the row's new `updated_at`, as services.now_stamp() gives it.
Result<models::LoyaltySettings> update_loyalty_settings(db::Connection& conn,
                                                        const commands::UpdateLoyaltySettingsInput& input,
                                                        const std::string& stamp);

// Every tier in display order. Error: the database's text alone.
Result<std::vector<models::LoyaltyTier>> list_loyalty_tiers(db::Connection& conn);

// The customer's ledger, newest first: 50 rows without a limit, at most 100
// with one (zero and negative limits pass unchanged). No check that the
// customer exists. Error: the database's text alone.
Result<std::vector<models::LoyaltyTransaction>> list_loyalty_transactions(db::Connection& conn,
                                                                          std::string_view customer_id,
                                                                          std::optional<std::int32_t> limit);

}  // namespace tavolyn::loyalty
