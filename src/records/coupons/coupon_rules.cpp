/*
 * Finds the coupon that a stored use names, counts it in the coupons table, and words a fault when
 * it is not there.
 */
#include "records/coupons/coupon_rules.hpp"

#include <cstdint>

namespace tavolyn::coupons {

std::optional<std::string> use_fault(std::string_view coupon_id, bool coupon_held) {
  if (coupon_held) return std::nullopt;
  return std::string(kUseRule) + ": coupon " + std::string(coupon_id) + " is not held here";
}

Result<std::optional<std::string>> check_use(db::Connection& conn, std::string_view use_id) {
  auto coupon = conn.query_optional<std::string>("SELECT coupon_id FROM coupon_usages WHERE id = ?1", use_id);
  if (!coupon) return err(coupon.error().text());
  // The outer result is the database's error, the inner optional a use that is not stored, which
  // has no coupon to judge.
  if (!*coupon) return std::optional<std::string>{};
  auto held = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM coupons WHERE id = ?1", **coupon);
  if (!held) return err(held.error().text());
  return use_fault(**coupon, *held > 0);
}

}  // namespace tavolyn::coupons
