#pragma once
// The two tickets of an order with a daily token number: the token slip the
// customer keeps to collect the order, and the counter copy the serving
// counter keeps (the whole order, or the lines of one kitchen station or of
// several stations that share a counter printer), with plain-text previews.
//
// Texts all of them build:
//   token text      "TOKEN #" + token number (0 when absent)
//   bill text       "Bill: " + order number
//   date-time text  the business date (else the first 10 characters of the
//                   creation time) with the local time of the creation
//   customer line   "Customer: " + name, when the order has a name (an empty
//                   one too); the phone line only on counter copies
//   item text       name, or name + " (" + variant + ")"; quantity "x" + n
//   add-on lines    "  + " + the name of each add-on of the line
//   note line       "  >> " + notes, for notes that are not empty
//
// The builders read one record and return new bytes or text; they touch no
// database, printer or shared state, and they cannot fail.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "models/orders/order.hpp"
#include "models/orders/order_item.hpp"
#include "printing/escpos.hpp"

namespace tavolyn::printing {

struct TokenSlipData {
  models::Order order;
  std::string restaurant_name;
  std::vector<models::OrderItem> items;  // printed in this order; may be empty
  models::AddonsByLine addons;  // the lines' add-ons, by line id
  std::string printer_counter;  // the settings' counter printer, "" when none; not printed
  std::string counter_paper_width;  // as stored, "" when none; not printed
};

// `width_flag`: 0 for 58 mm, 1 for 80 mm paper.
Document build_token_slip(const TokenSlipData& data, std::uint8_t width_flag);

// The counter copy without a station heading.
Document build_order_counter_copy(const TokenSlipData& data, std::uint8_t width_flag);

// The counter copy of one station: "[" + its name upper-cased + "]" under
// the "*** COUNTER COPY ***" heading.
Document build_counter_copy(const TokenSlipData& data, std::uint8_t width_flag, std::string_view station);

std::string build_token_slip_preview(const TokenSlipData& data, std::size_t width);

// Always the whole-order form.
std::string build_counter_copy_preview(const TokenSlipData& data, std::size_t width);

}  // namespace tavolyn::printing
