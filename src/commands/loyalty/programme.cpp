/*
 * Changes the programme's settings and reads its tiers and ledgers. The update validates its
 * input, builds one UPDATE from the fields that are present, runs it and returns the settings as
 * loaded again. The two lists run fixed statements from loyalty_store.hpp and pass a database
 * error on as plain text.
 */
#include "commands/loyalty/programme.hpp"

#include <algorithm>
#include <string>
#include <variant>

#include "commands/loyalty/loyalty.hpp"
#include "commands/loyalty/loyalty_store.hpp"
#include "models/row.hpp"

namespace tavolyn::loyalty {

Result<models::LoyaltySettings> update_loyalty_settings(db::Connection& conn,
                                                        const commands::UpdateLoyaltySettingsInput& in,
                                                        const std::string& stamp) {
  // Absent fields skip their check. Zero is accepted, and for the expiry months it turns expiry
  // off.
  if (in.points_per_rupee && *in.points_per_rupee < 0) return err("Points per rupee cannot be negative");
  if (in.redemption_rate && *in.redemption_rate < 0) return err("Redemption rate cannot be negative");
  if (in.max_redemption_percent && (*in.max_redemption_percent < 0 || *in.max_redemption_percent > 100)) {
    return err("Max redemption percent must be between 0 and 100");
  }
  if (in.points_expiry_months && *in.points_expiry_months < 0) return err("Points expiry months cannot be negative");

  // Only fixed column texts enter the statement; every value is bound.
  std::string sql = "UPDATE settings SET ";
  std::vector<std::variant<std::int64_t, double, std::string>> values;
  // Adds the column text and its value together, so the nth placeholder belongs to the nth value.
  // A rate of 0.5 and 12 months give "redemption_rate = ?, points_expiry_months = ?, " with 0.5
  // and 12 queued.
  auto assign = [&](const char* column, std::variant<std::int64_t, double, std::string> value) {
    sql += std::string(column) + " = ?, ";
    values.push_back(value);
  };
  // SQLite has no boolean type, so the flag is stored as 1 or 0.
  if (in.loyalty_enabled) assign("loyalty_enabled", std::int64_t(*in.loyalty_enabled ? 1 : 0));
  if (in.points_per_rupee) assign("points_per_rupee", *in.points_per_rupee);
  if (in.redemption_rate) assign("redemption_rate", *in.redemption_rate);
  if (in.max_redemption_percent) assign("max_redemption_percent", *in.max_redemption_percent);
  if (in.points_expiry_months) assign("points_expiry_months", std::int64_t(*in.points_expiry_months));
  // Must come before the stamp is added, or the list would never be empty.
  if (values.empty()) return err("No fields to update");
  values.emplace_back(stamp);
  // Closes the list after the trailing comma that each assignment leaves.
  sql += "updated_at = ? WHERE id = 1";

  // Gathers prepare, bind and step failures in one result, so the error prefix is added in one
  // place.
  auto run = [&]() -> db::DbResult<void> {
    auto stmt = TRY(conn.prepare(sql));
    for (std::size_t i = 0; i < values.size(); ++i) {
      // SQLite numbers parameters from 1, the vector from 0; visit binds each value with its own
      // type.
      TRY(std::visit([&](auto v) { return stmt.bind(int(i + 1), v); }, values[i]));
    }
    while (TRY(stmt.step())) {
    }
    return {};
  };
  if (auto done = run(); !done) return err("Failed to update loyalty settings: " + done.error().text());
  return load_loyalty_settings(conn);
}

Result<std::vector<models::LoyaltyTier>> list_loyalty_tiers(db::Connection& conn) {
  auto tiers = conn.query_map(kTiersSql, models::RowReader<models::LoyaltyTier>{});
  if (!tiers) return err(tiers.error().text());
  return std::move(*tiers);
}

Result<std::vector<models::LoyaltyTransaction>> list_loyalty_transactions(db::Connection& conn,
                                                                          std::string_view customer_id,
                                                                          std::optional<std::int32_t> limit) {
  // The cap works downwards only: 500 becomes 100, 20 stays 20, and no limit gives 50.
  std::int32_t rows = limit ? std::min(*limit, 100) : 50;
  auto ledger = conn.query_map(kCustomerLedgerSql, models::RowReader<models::LoyaltyTransaction>{}, customer_id, rows);
  if (!ledger) return err(ledger.error().text());
  return std::move(*ledger);
}

}  // namespace tavolyn::loyalty
