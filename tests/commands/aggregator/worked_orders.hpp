#pragma once
// Platform orders that several tests book or map, as the platforms send them.

namespace tavolyn::aggregator::samples {

// The worked order: a variant, a liquor line, a dish nobody mapped, an
// address with its second line, landmark and instructions, and order notes.
// Its keys stand in no particular order.
constexpr const char* kWorkedZomatoOrder = R"({
  "placed_at": "2026-03-01T11:59:00+05:30", "event_type": "order_relay", "order_id": "ZO-5501",
  "display_order_id": "5501", "restaurant_id": "R-9", "timestamp": "2026-03-01T12:00:00+05:30",
  "payment_mode": "ONLINE", "total_amount": 741, "subtotal": 719.30, "taxes": 22,
  "items": [
    {"id": "z-bc", "name": "Butter Chicken", "quantity": 1, "unit_price": 320, "total_price": 320,
     "variant": {"id": "v-half", "name": "Half", "price": 0},
     "addons": [{"id": "a1", "name": "Extra Gravy", "price": 20, "quantity": 2}, {"id": "a2", "name": "Butter"}]},
    {"id": "z-kf", "name": "Kingfisher Beer", "quantity": 2, "unit_price": 100, "total_price": 200},
    {"id": "z-md", "name": "Mystery Dish", "quantity": 1, "unit_price": 199.30, "total_price": 199.30,
     "instructions": "No onion"}
  ],
  "customer": {"name": "Asha Rao", "phone": "+91 98450 00000"},
  "delivery_address": {"address_line_1": "12 MG Road", "address_line_2": "Flat 4", "landmark": "Near Park",
                       "city": "Bengaluru", "pincode": "560001", "latitude": 12.97, "longitude": 77.59,
                       "instructions": "Ring twice"},
  "special_instructions": "Less spicy", "expected_prep_time": 20, "platform_commission": 148.2
})";


}  // namespace tavolyn::aggregator::samples
