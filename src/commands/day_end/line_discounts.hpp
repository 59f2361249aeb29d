#pragma once
// What the lines' own discounts and complimentary items took off an order.
// An order's subtotal is the sum of its lines after those discounts, so a
// figure "before discounts" (gross sales) adds them back and the day's
// discounts count them beside the bill and offer discounts; net sales then
// come out as the bills had them.

#include <string>
#include <string_view>

namespace tavolyn::day_end {

// A scalar subquery over the lines of the order whose id is `order_id_column`.
inline std::string line_discounts_of(std::string_view order_id_column) {
  return "(SELECT COALESCE(SUM(li.discount_amount), 0) FROM order_items li WHERE li.order_id = " +
         std::string(order_id_column) + ")";
}

}  // namespace tavolyn::day_end
