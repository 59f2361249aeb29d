/*
 * Feeds sample orders from Zomato and UrbanPiper through the payload models and the mappers, then
 * compares the common order that comes out with exact values. Orders travel from JSON text to
 * typed payload to mapper, and the notes written from the mapped order are checked on the result;
 * UrbanPiper's status payloads are built directly instead. Several tests parse the sample afresh
 * for a case, change one part and map it, so no case sees what another left behind. Warnings about
 * unknown payment modes are read back through a log capture. The last test covers the JSON of an
 * order notice.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "aggregator/worked_orders.hpp"
#include "commands/aggregator/events.hpp"
#include "commands/aggregator/intake_rules.hpp"
#include "commands/aggregator/order_mappers.hpp"
#include "json/json.hpp"
#include "testing/log_capture.hpp"

namespace tavolyn::aggregator {
namespace {

using Strings = std::vector<std::string>;

// Parses a body into R. A body that does not parse records a failure showing the text and the
// parser's error, but the test carries on with a default R, so R must be default constructible and
// later failures in the same test may only echo the first.
template <class R>
R read(std::string_view body) {
  auto r = json::from_json<R>(body);
  EXPECT_TRUE(r.ok()) << body << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r).value() : R{};
}

using samples::kWorkedZomatoOrder;
TEST(ZomatoOrderMapper, WorkedOrderMapsEveryFieldTheIntakeNeeds) {
  IncomingAggregatorOrder o = map_zomato_order(read<models::ZomatoOrderPayload>(kWorkedZomatoOrder));
  EXPECT_EQ(o.platform_order_id, "ZO-5501");
  EXPECT_EQ(o.platform, "zomato");
  EXPECT_EQ(o.platform_order_number, "5501");
  EXPECT_EQ(o.payment_mode, "prepaid");
  // Exact equality on a double works where the parsed number is passed on untouched; a sum or
  // product may differ from the literal in its last bits.
  EXPECT_EQ(o.total_amount, 741.0);
  ASSERT_EQ(o.items.size(), 3u);
  EXPECT_EQ(o.items[0].variant_name, "Half");
  // The count becomes part of the addon's text: two of Extra Gravy read "Extra Gravy x2", while
  // Butter gets no suffix.
  EXPECT_EQ(o.items[0].addons, (Strings{"Extra Gravy x2", "Butter"}));
  EXPECT_EQ(o.items[0].unit_price, 320.0);  // the variant's price changes nothing
  EXPECT_EQ(o.items[1].platform_item_id, "z-kf");
  EXPECT_EQ(o.items[1].quantity, 2);
  EXPECT_EQ(o.items[1].total_price, 200.0);
  EXPECT_FALSE(o.items[1].addons);
  EXPECT_EQ(o.items[2].name, "Mystery Dish");
  EXPECT_EQ(o.items[2].unit_price, 199.30);
  EXPECT_EQ(o.items[2].notes, "No onion");
  // The lines' platform prices add up to the order's subtotal.
  double subtotal = 0;
  for (const auto& item : o.items) subtotal += item.total_price;
  // 199.30 and 719.30 have no exact binary form, so the sum can miss the literal by a rounding
  // error; hence the tolerance.
  EXPECT_NEAR(subtotal, 719.30, 1e-9);

  // ASSERT leaves the test at this point if there is no customer, since the lines below
  // dereference the optional.
  ASSERT_TRUE(o.customer);
  EXPECT_EQ(o.customer->name, "Asha Rao");
  EXPECT_EQ(o.customer->phone, "+91 98450 00000");
  ASSERT_TRUE(o.delivery_address);
  EXPECT_EQ(o.delivery_address->address_line, "12 MG Road, Flat 4");
  EXPECT_EQ(o.delivery_address->city, "Bengaluru");
  EXPECT_EQ(o.delivery_address->pincode, "560001");
  EXPECT_EQ(o.special_instructions, "Less spicy");
  EXPECT_EQ(o.estimated_prep_time, 20);
  EXPECT_FALSE(o.estimated_delivery_time);
  EXPECT_EQ(o.platform_commission, 148.2);
  EXPECT_EQ(o.placed_at, "2026-03-01T11:59:00+05:30");
  // Compared as text, so the keys must come out in alphabetical order, absent charges must appear
  // as null instead of being dropped, and whole numbers keep their decimal point, as in 22.0.
  EXPECT_EQ(o.platform_data,
            R"({"delivery_charge":null,"discount":null,"order_type":"delivery","packaging_charge":null,)"
            R"("restaurant_id":"R-9","subtotal":719.3,"taxes":22.0,"timestamp":"2026-03-01T12:00:00+05:30"})");

  // What the intake writes from it.
  EXPECT_EQ(order_notes(o), "12 MG Road, Flat 4 | Landmark: Near Park | Instructions: Ring twice | Order notes: Less spicy");
  EXPECT_EQ(placeholder_item_name(o.items[2].name), "UNMAPPED: Mystery Dish");
  EXPECT_STREQ(kUnmappedItemId, "unmapped");
  // Addons are joined with a comma behind a label, while the platform's own note stands without
  // one. A line with neither gives nullopt, not an empty string. The variant "Half" is not
  // repeated here.
  EXPECT_EQ(line_notes(o.items[0]), "Addons: Extra Gravy x2, Butter");
  EXPECT_EQ(line_notes(o.items[1]), std::nullopt);
  EXPECT_EQ(line_notes(o.items[2]), "No onion");
}

// The mode is lower-cased before it is looked up, and the warning quotes that form: "Net Banking"
// is reported as 'net banking'. Spaces count, so " cash" is unknown and falls back to "cod".
TEST(ZomatoOrderMapper, PaymentModesFoldButNeverTrimAndOnlyUnknownOnesWarn) {
  struct Case {
    const char* mode;
    const char* result;
    const char* warning;  // nullptr: none
  } cases[] = {
      {"UPI", "prepaid", nullptr},
      {"Prepaid", "prepaid", nullptr},
      {"COD", "cod", nullptr},
      {"Cash_On_Delivery", "cod", nullptr},
      {"Net Banking", "cod", "warning [Zomato Mapper] Unknown payment mode 'net banking', defaulting to 'cod'"},
      {"", "cod", "warning [Zomato Mapper] Unknown payment mode '', defaulting to 'cod'"},
      {" cash", "cod", "warning [Zomato Mapper] Unknown payment mode ' cash', defaulting to 'cod'"},
  };
  for (const auto& c : cases) {
    // A new capture for each case, opened before the mapper runs, keeps one case's warning out of
    // the next one's list.
    testing::LogCapture log("tavolyn_lib::aggregator::zomato::order_mapper");
    auto payload = read<models::ZomatoOrderPayload>(kWorkedZomatoOrder);
    payload.payment_mode = c.mode;
    EXPECT_EQ(map_zomato_order(std::move(payload)).payment_mode, c.result) << c.mode;
    // The whole list is compared: a known mode must log nothing under this target, an unknown one
    // exactly one line.
    EXPECT_EQ(log.lines(), c.warning ? Strings{c.warning} : Strings{}) << c.mode;
  }
}

// The payload leaves out order_type and taxes as well as the optional parts. The first comes back
// as "delivery" and the second as 0.0, whereas a missing discount or packaging charge comes back
// as null.
TEST(ZomatoOrderMapper, AbsentPartsStayAbsentAndPlatformDataKeepsItsKeys) {
  IncomingAggregatorOrder o = map_zomato_order(read<models::ZomatoOrderPayload>(
      R"({"event_type":"order_relay","timestamp":"t","restaurant_id":"r","order_id":"o","payment_mode":"cod",)"
      R"("total_amount":250,"customer":{"name":"A"},"placed_at":"p","subtotal":240.5,)"
      R"("items":[{"id":"a","name":"n","quantity":1,"unit_price":1,"total_price":1,"addons":[]},)"
      R"({"id":"a","name":"n","quantity":1,"unit_price":1,"total_price":1,)"
      R"("addons":[{"id":"x","name":"One","quantity":1},{"id":"y","name":"Zero","quantity":0},)"
      R"({"id":"z","name":"Less","quantity":-2}]}]})"));
  EXPECT_FALSE(o.platform_order_number || o.delivery_address || o.special_instructions || o.estimated_prep_time ||
               o.estimated_delivery_time || o.platform_commission);
  ASSERT_TRUE(o.customer);
  EXPECT_FALSE(o.customer->phone);
  ASSERT_EQ(o.items.size(), 2u);  // the same id twice stays two lines
  // An empty array stays a present but empty list. Comparing with Strings{} would fail if the
  // mapper turned it into nullopt.
  EXPECT_EQ(o.items[0].addons, Strings{});
  // The suffix appears only for counts above one, so 1, 0 and -2 all give the bare name, and an
  // addon with a count of zero is kept.
  EXPECT_EQ(o.items[1].addons, (Strings{"One", "Zero", "Less"}));
  EXPECT_EQ(o.platform_data,
            R"({"delivery_charge":null,"discount":null,"order_type":"delivery","packaging_charge":null,)"
            R"("restaurant_id":"r","subtotal":240.5,"taxes":0.0,"timestamp":"t"})");
  // Without an address the special instructions are the whole notes; with nothing, none.
  o.special_instructions = "Less spicy";
  EXPECT_EQ(order_notes(o), "Order notes: Less spicy");
  o.special_instructions.reset();
  EXPECT_EQ(order_notes(o), std::nullopt);
}

// An empty second line is treated like a missing one, so that no trailing ", " is left behind.
TEST(ZomatoOrderMapper, AddressSecondLineOnlyWhenItSaysSomething) {
  struct Case {
    const char* address;
    const char* line;
  } cases[] = {
      {R"({"address_line_1":"12 MG Road"})", "12 MG Road"},
      {R"({"address_line_1":"12 MG Road","address_line_2":""})", "12 MG Road"},
      {R"({"address_line_1":"12 MG Road","address_line_2":"Flat 4"})", "12 MG Road, Flat 4"},
  };
  for (const auto& c : cases) {
    auto payload = read<models::ZomatoOrderPayload>(kWorkedZomatoOrder);
    payload.delivery_address = read<models::ZomatoDeliveryAddress>(c.address);
    auto o = map_zomato_order(std::move(payload));
    EXPECT_EQ(o.delivery_address->address_line, c.line) << c.address;
    // The replaced address has no landmark, so the worked order's "Near Park" must not show up
    // here.
    EXPECT_FALSE(o.delivery_address->landmark);
  }
}

TEST(ZomatoStatusMapper, CancellationAndRiderNews) {
  auto cancel = zomato_cancellation_to_status_update(read<models::ZomatoCancellationPayload>(
      R"({"event_type":"order_cancelled","timestamp":"t","restaurant_id":"r","order_id":"Z-1","reason":"Out of stock",)"
      R"("cancelled_at":"c"})"));
  // Comparing the whole struct also proves that the rider fields stay unset. The values are
  // positional: platform, order id, update type, rider name, rider phone, estimated time, cancel
  // reason, data.
  EXPECT_EQ(cancel, (AggregatorStatusUpdate{"zomato", "Z-1", "order_cancelled", std::nullopt, std::nullopt,
                                            std::nullopt, "Out of stock", std::nullopt}));
  EXPECT_EQ(json::to_json(cancel),
            R"({"platform":"zomato","platformOrderId":"Z-1","updateType":"order_cancelled","riderName":null,)"
            R"("riderPhone":null,"estimatedTime":null,"cancelReason":"Out of stock","data":null})");

  const auto rider = read<models::ZomatoRiderPayload>(
      R"({"event_type":"rider_assigned","timestamp":"t","restaurant_id":"r","order_id":"Z-1","rider_name":"Ravi",)"
      R"("rider_phone":"9","estimated_arrival":"12:10"})");
  using E = models::ZomatoEventType;
  // The update follows the event type passed as the second argument, not the payload's own
  // event_type, which says "rider_assigned" in each of these cases. Types that are not rider news
  // give "unknown" but still carry the rider's details.
  struct Case {
    E type;
    const char* update;
  } cases[] = {{E::RiderAssigned, "rider_assigned"}, {E::RiderArrived, "rider_arrived"},
               {E::OrderPicked, "order_picked"},     {E::OrderDelivered, "order_delivered"},
               {E::OrderCancelled, "unknown"},       {E::OrderRelay, "unknown"}};
  for (const auto& c : cases) {
    auto u = zomato_rider_to_status_update(rider, c.type);
    EXPECT_EQ(u, (AggregatorStatusUpdate{"zomato", "Z-1", c.update, "Ravi", "9", "12:10", std::nullopt,
                                         std::nullopt}));
  }
}

// ---- UrbanPiper ----

constexpr const char* kUrbanPiperOrder = R"({
  "order": {"id": "UP-1", "display_id": "77", "order_total": 640, "created_at": "2026-03-01T12:00:00Z",
            "instructions": "Call on arrival", "prep_time": 25, "delivery_datetime": "2026-03-01T12:45:00Z",
            "discount": 12.5, "delivery_charges": 45,
            "items": [{"ref_id": "pz", "title": "Pizza", "quantity": 2, "price": 250, "total": 0,
                       "options": [{"ref_id": "s", "title": "Large", "option_type": "variant",
                                    "nested_options": [{"ref_id": "c", "title": "Cheese", "quantity": 2},
                                                       {"ref_id": "o", "title": "Olives", "option_type": "variant",
                                                        "nested_options": [{"ref_id": "d", "title": "Deep"}]}]},
                                   {"ref_id": "j", "title": "Jalapeno", "quantity": 3, "option_type": "Variant"}]},
                      {"ref_id": "cola", "title": "Cola", "quantity": 2, "price": 80, "total": 150}]},
  "store": {"ref_id": "S-1", "name": "Main"},
  "customer": {"name": "Meera", "email": "m@example.com"},
  "delivery_address": {"address_line_2": "Block B", "landmark": "Temple", "pin": "560002",
                       "sub_locality": "Indiranagar"},
  "payment": {"payment_type": "NetBanking", "payment_status": "paid"}
})";

// The sample combines the awkward cases: a line total of zero, options nested two levels deep, a
// type spelled "Variant", an address without a first line and a customer without a phone.
TEST(UrbanPiperOrderMapper, OptionsAddressPaymentAndPlatformData) {
  IncomingAggregatorOrder o = map_urbanpiper_order(read<models::UrbanPiperOrderPayload>(kUrbanPiperOrder));
  EXPECT_EQ(o.platform_order_id, "UP-1");
  EXPECT_EQ(o.platform, "urbanpiper");
  EXPECT_EQ(o.platform_order_number, "77");
  EXPECT_EQ(o.payment_mode, "prepaid");
  ASSERT_EQ(o.items.size(), 2u);
  const auto& pizza = o.items[0];
  EXPECT_EQ(pizza.variant_name, "Large");
  // Nested options count one level down, whatever their type; "Variant" is no variant.
  EXPECT_EQ(pizza.addons, (Strings{"Cheese x2", "Olives", "Jalapeno x3"}));
  // The platform sent a total of 0, so the line is worth 2 x 250 = 500.
  EXPECT_EQ(pizza.total_price, 500.0);
  // A positive total wins over the product: 150 is kept although 2 x 80 is 160.
  EXPECT_EQ(o.items[1].total_price, 150.0);
  EXPECT_FALSE(o.items[1].addons);
  EXPECT_FALSE(o.items[1].variant_name);
  ASSERT_TRUE(o.customer);
  EXPECT_EQ(o.customer->name, "Meera");
  EXPECT_FALSE(o.customer->phone);
  ASSERT_TRUE(o.delivery_address);
  // With only a second address line, that line stands alone, without a leading comma.
  EXPECT_EQ(o.delivery_address->address_line, "Block B");
  EXPECT_EQ(o.delivery_address->pincode, "560002");
  // The sub-locality travels in the instructions field, which is how it reaches the order notes
  // below.
  EXPECT_EQ(o.delivery_address->instructions, "Indiranagar");
  EXPECT_EQ(o.special_instructions, "Call on arrival");
  EXPECT_EQ(o.estimated_prep_time, 25);
  EXPECT_EQ(o.estimated_delivery_time, "2026-03-01T12:45:00Z");
  // Subtotal and taxes fall back to 0.0 when absent, the other missing values to null.
  EXPECT_EQ(o.platform_data,
            R"({"biz_id":null,"channel":null,"channel_order_id":null,"delivery_charges":45.0,"discount":12.5,)"
            R"("order_state":null,"order_subtotal":0.0,"order_type":"delivery","packaging_charges":null,)"
            R"("store_ref_id":"S-1","total_taxes":0.0})");
  EXPECT_EQ(order_notes(o), "Block B | Landmark: Temple | Instructions: Indiranagar | Order notes: Call on arrival");
}

TEST(UrbanPiperOrderMapper, LineTotalsAndPaymentTypes) {
  // A total is trusted only when it is positive. Left out or -5, it is replaced by quantity times
  // price, 2 x 150 = 300; sent as 280, it stays 280.
  struct Line {
    const char* line;
    double total;
  } lines[] = {
      {R"({"ref_id":"a","title":"t","quantity":2,"price":150})", 300.0},
      {R"({"ref_id":"a","title":"t","quantity":2,"price":150,"total":280})", 280.0},
      {R"({"ref_id":"a","title":"t","quantity":2,"price":150,"total":-5})", 300.0},
  };
  for (const auto& l : lines) {
    EXPECT_EQ(map_urbanpiper_order_item(read<models::UrbanPiperOrderItem>(l.line)).total_price, l.total) << l.line;
  }

  // A payment without a type gives "cod" silently, unlike an unknown type, which also warns. The
  // trailing space in "upi " is enough to make it unknown.
  struct Payment {
    const char* payment;
    const char* mode;
    const char* warning;
  } payments[] = {
      {R"({"payment_type":"Card"})", "prepaid", nullptr},
      {R"({"payment_type":"POSTPAID"})", "cod", nullptr},
      {R"({})", "cod", nullptr},
      {R"({"payment_type":"upi "})", "cod",
       "warning [UrbanPiper Mapper] Unknown payment mode 'upi ', defaulting to 'cod'"},
  };
  for (const auto& p : payments) {
    testing::LogCapture log("tavolyn_lib::aggregator::urbanpiper::order_mapper");
    auto payload = read<models::UrbanPiperOrderPayload>(kUrbanPiperOrder);
    payload.payment = read<models::UrbanPiperPayment>(p.payment);
    payload.delivery_address.reset();
    auto o = map_urbanpiper_order(std::move(payload));
    EXPECT_EQ(o.payment_mode, p.mode) << p.payment;
    EXPECT_FALSE(o.delivery_address);
    EXPECT_EQ(log.lines(), p.warning ? Strings{p.warning} : Strings{}) << p.payment;
  }

  auto empty_address = read<models::UrbanPiperOrderPayload>(kUrbanPiperOrder);
  // An address object with nothing in it is still an address: the mapped order has one with an
  // empty line, where a missing object gives none.
  empty_address.delivery_address = models::UrbanPiperDeliveryAddress{};
  auto o = map_urbanpiper_order(std::move(empty_address));
  ASSERT_TRUE(o.delivery_address);
  EXPECT_EQ(o.delivery_address->address_line, "");
}

TEST(UrbanPiperStatusMapper, StatusTextsFoldButNeverTrim) {
  // Case is folded, and "FOOD READY" and "food_ready" both match, but a hyphen or a leading space
  // does not. Unmatched texts become the general "status_changed" instead of an error.
  struct Case {
    const char* status;
    const char* update;
  } changes[] = {
      {"Delivered", "order_delivered"}, {"FOOD READY", "order_ready"}, {"food_ready", "order_ready"},
      {"food-ready", "status_changed"}, {" ready", "status_changed"}, {"Acknowledged", "order_accepted"},
      {"out_for_delivery", "order_dispatched"}, {"cancelled", "order_cancelled"},
  };
  for (const auto& c : changes) {
    models::UrbanPiperStatusChangePayload p{"UP-1", std::nullopt, c.status, std::nullopt, std::nullopt};
    // The last field, data, keeps the status exactly as it was sent, so "FOOD READY" is not folded
    // there.
    EXPECT_EQ(urbanpiper_status_change_to_status_update(p),
              (AggregatorStatusUpdate{"urbanpiper", "UP-1", c.update, std::nullopt, std::nullopt, std::nullopt,
                                      std::nullopt, c.status}))
        << c.status;
  }
  // Rider texts have their own fallback, "rider_update", and the original text is not kept: data
  // stays unset even for the unmatched "picked-up".
  Case riders[] = {{"AT_STORE", "rider_arrived"}, {"picked-up", "rider_update"}, {"Assigned", "rider_assigned"},
                   {"picked_up", "order_picked"}, {"delivered", "order_delivered"}};
  for (const auto& c : riders) {
    models::UrbanPiperRiderPayload p{"UP-1", "S", c.status, "Ravi", "9", "5 min", std::nullopt};
    EXPECT_EQ(urbanpiper_rider_to_status_update(p),
              (AggregatorStatusUpdate{"urbanpiper", "UP-1", c.update, "Ravi", "9", "5 min", std::nullopt,
                                      std::nullopt}))
        << c.status;
  }
  // The message becomes the cancel reason and the code "C7" goes into data; the "customer" value
  // does not appear in the update.
  models::UrbanPiperCancellationPayload cancel{"UP-1", std::nullopt, "Customer asked", "C7", "customer", std::nullopt};
  EXPECT_EQ(urbanpiper_cancellation_to_status_update(cancel),
            (AggregatorStatusUpdate{"urbanpiper", "UP-1", "order_cancelled", std::nullopt, std::nullopt, std::nullopt,
                                    "Customer asked", "C7"}));
}

TEST(AggregatorOrderNotice, WrittenWithEveryKeyAndNumbersThatAreNotFiniteAsNull) {
  AggregatorOrderNotice n{"zomato", "Z-1", std::nullopt, "o1", "D-T1-0007", 741, 3, true, false};
  EXPECT_EQ(json::to_json(n),
            R"({"platform":"zomato","platformOrderId":"Z-1","platformOrderNumber":null,"posOrderId":"o1",)"
            R"("posOrderNumber":"D-T1-0007","totalAmount":741.0,"itemCount":3,"hasUnmappedItems":true,)"
            R"("autoAccepted":false})");
  // JSON has no way to write NaN, so the amount has to turn into null for the text to stay
  // parseable.
  n.total_amount = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(json::to_json(n).find(R"("totalAmount":null)"), std::string::npos);
}

}  // namespace
}  // namespace tavolyn::aggregator
