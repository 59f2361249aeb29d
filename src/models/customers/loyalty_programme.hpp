#pragma once
// Loyalty records that only the loyalty commands and screens use: a tier of
// the programme and a customer whose points are due to expire.

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"

namespace tavolyn::models {

// One tier of `loyalty_tiers`; `benefits` is the stored JSON text, passed through.
struct LoyaltyTier {
  std::string id;
  std::string name;
  double min_lifetime_spent = 0;
  double points_multiplier = 1.0;
  std::int32_t display_order = 0;
  std::optional<std::string> benefits;
};

template <class = void>
constexpr auto json_record(std::type_identity<LoyaltyTier>) {
  using namespace json;
  using T = LoyaltyTier;
  return record<T>("LoyaltyTier",
      field("id", &T::id).column("id"),
      field("name", &T::name).column("name"),
      field("minLifetimeSpent", &T::min_lifetime_spent).column("min_lifetime_spent"),
      field("pointsMultiplier", &T::points_multiplier).column("points_multiplier"),
      field("displayOrder", &T::display_order).column("display_order"),
      field("benefits", &T::benefits).column("benefits"));
}

// A customer whose points are due to expire.
struct PointsExpiryCandidate {
  std::string id;
  std::string name;
  std::string phone;
  std::int32_t loyalty_points = 0;
  std::optional<std::string> last_loyalty_activity_at;  // absent: never earned or redeemed
  std::int32_t months_inactive = 0;  // whole 30-day periods since the activity (or since created)
};

template <class = void>
constexpr auto json_record(std::type_identity<PointsExpiryCandidate>) {
  using namespace json;
  using T = PointsExpiryCandidate;
  return record<T>("PointsExpiryCandidate",
      field("id", &T::id).column("id"),
      field("name", &T::name).column("name"),
      field("phone", &T::phone).column("phone"),
      field("loyaltyPoints", &T::loyalty_points).column("loyalty_points"),
      field("lastLoyaltyActivityAt", &T::last_loyalty_activity_at).column("last_loyalty_activity_at"),
      field("monthsInactive", &T::months_inactive).column("months_inactive"));
}

}  // namespace tavolyn::models
