#pragma once
// The rule that a till's coupon commands keep on a coupon's use, stated
// once here: apply_coupon asks it before it commits, and the judge of a
// received change (src/sync/full_sync/result_checks.hpp) of every use the
// change wrote. Whose order a use may name is the screens' (a terminal
// books uses on its own orders only).
//
// Pure; safe from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::coupons {

// A coupon's use names a coupon that exists (the coupons are the primary's
// set-up, handed to every terminal): "a coupon's use names a coupon that
// exists: coupon X is not held here".
inline constexpr std::string_view kUseRule = "a coupon's use names a coupon that exists";
std::optional<std::string> use_fault(std::string_view coupon_id, bool coupon_held);

// use_fault of the stored use `use_id`, on the caller's connection: the
// fault, none when it holds (or no such use is stored), or the database's error.
Result<std::optional<std::string>> check_use(db::Connection& conn, std::string_view use_id);

}  // namespace tavolyn::coupons
