/*
 * Prices redeemed loyalty points against a bill and loads the settings that price them. The
 * pricing is plain arithmetic on settings handed in, so a caller can read them once and value
 * several bills without touching the database again.
 */
#include "records/loyalty/redemption.hpp"

#include <algorithm>
#include <cmath>

#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "tax/tax.hpp"

namespace tavolyn::loyalty {
namespace {

// The smaller of two amounts where a side that is not a number gives way.
double lesser(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}

}  // namespace

double redemption_value(const LoyaltySettings& settings, std::int32_t points, double total_before) {
  if (points < 1 || !settings.loyalty_enabled) return 0;
  // For example, 500 points at a rate of 0.25 are worth 125; on a total of 400 with a 20 percent
  // limit the cap is 80, so 80 comes off.
  double value = points * settings.redemption_rate;
  double cap = settings.max_redemption_percent * total_before / 100;
  double amount = lesser(total_before, lesser(value, cap));
  if (std::isnan(amount)) amount = total_before;
  // Written as a negation because a NaN fails each comparison, so it also ends as 0.
  if (!(amount > 0)) return 0;
  return tax::round2(amount);
}

Result<LoyaltySettings> load_loyalty_settings(db::Connection& conn) {
  auto read = models::read_settings<models::LoyaltyProgramSettings>(conn);
  if (!read) return err("Failed to get loyalty settings: " + read.error().text());
  return LoyaltySettings{.loyalty_enabled = read->loyalty_enabled == 1,
                         .points_per_rupee = read->points_per_rupee,
                         .redemption_rate = read->redemption_rate,
                         .max_redemption_percent = read->max_redemption_percent,
                         .points_expiry_months = read->points_expiry_months};
}

}  // namespace tavolyn::loyalty
