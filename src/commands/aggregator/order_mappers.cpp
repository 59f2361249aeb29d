/*
 * Translates Zomato and UrbanPiper webhook payloads into the common order and status-update types
 * used by the rest of the intake. Each order mapper copies the shared fields, reduces the payment
 * word to "prepaid" or "cod", maps the lines one by one and packs the platform's remaining figures
 * into a JSON record with a fixed key order. Cancellations, rider news and status changes become
 * an AggregatorStatusUpdate whose update_type decides whether anything is applied. Nothing here
 * touches the database; apart from the results, the only effect is a warning logged for an unknown
 * payment word.
 */
#include "commands/aggregator/order_mappers.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "common/log.hpp"
#include "common/utf8.hpp"
#include "json/json.hpp"

namespace tavolyn::aggregator {
namespace {

// Log targets, one per platform, so that a payment warning can be traced to the mapper that raised
// it.
constexpr const char* kZomatoTarget = "tavolyn_lib::aggregator::zomato::order_mapper";
constexpr const char* kUrbanPiperTarget = "tavolyn_lib::aggregator::urbanpiper::order_mapper";

// One row of a translation table. Both views must point at text that outlives the table, as the
// string literals used below do, because look_up hands the meaning out after the table is gone.
struct Word {
  std::string_view text;
  std::string_view meaning;
};

// The meaning of the whole lower-cased text, nothing trimmed; empty when the table lacks it.
std::string_view look_up(const std::string& folded, std::initializer_list<Word> table) {
  // The comparison is exact and only the input has been lower-cased, so a table entry containing a
  // capital letter would never match.
  for (const auto& w : table) {
    if (w.text == folded) return w.meaning;
  }
  return {};
}

// A platform's payment word reduced to the two modes the intake takes. An
// unknown word (the empty one too) is cash on delivery: the rider collects,
// so an order is never taken as paid on a guess.
std::string payment_mode(std::string_view word, std::initializer_list<Word> table, const char* target,
                         std::string_view prefix) {
  // Lower-casing comes first, so "CARD" is looked up as "card" and gives "prepaid". The warning
  // below shows this folded form, not the word as the platform sent it.
  const std::string folded = unicode_lower(word);
  std::string_view mode = look_up(folded, table);
  if (!mode.empty()) return std::string(mode);
  log::get(target)->warn("{}Unknown payment mode '{}', defaulting to 'cod'", prefix, folded);
  return "cod";
}

std::string addon_text(const std::string& title, std::int32_t quantity) {
  // One is left unsaid, and zero or a negative count also gives the bare title; "Cheese" with 3
  // gives "Cheese x3".
  if (quantity <= 1) return title;
  return title + " x" + std::to_string(quantity);
}

// The first line, then ", " and the second when it says something.
std::string address_line(std::string first, const std::optional<std::string>& second) {
  // "12 Hill Road" and "Floor 2" give "12 Hill Road, Floor 2". With an empty first line the second
  // stands alone, without a leading comma.
  if (second && !second->empty()) {
    if (!first.empty()) first += ", ";
    first += *second;
  }
  return first;
}

// A platform cancelled its order: the reason for people, its code as data.
AggregatorStatusUpdate cancellation_update(std::string platform, std::string order_id, std::string reason,
                                           std::optional<std::string> code) {
  // Filled by position: the three empty values are rider name, rider phone and estimated time. A
  // field inserted into AggregatorStatusUpdate must be matched here, or the reason and code may
  // land in the wrong members.
  return AggregatorStatusUpdate{std::move(platform), std::move(order_id), "order_cancelled", std::nullopt,
                                std::nullopt, std::nullopt, std::move(reason), std::move(code)};
}

// The keys of a platform-data record must stand in ascending byte order:
// that order is the stored format.
template <class R>
constexpr bool keys_in_byte_order() {
  const auto& keys = json::Codec<R>::keys;
  return std::is_sorted(keys.begin(), keys.end());
}

// The Zomato figures that have no field of their own in the common order. Members stand in key
// order, and map_zomato_order fills them by position, so swapping two of the same type, such as
// subtotal and taxes, would still compile but store each under the other's key.
struct ZomatoPlatformData {
  std::optional<double> delivery_charge;
  std::optional<double> discount;
  std::string order_type;
  std::optional<double> packaging_charge;
  std::string restaurant_id;
  double subtotal = 0;
  double taxes = 0;
  std::string timestamp;
};
constexpr auto json_record(std::type_identity<ZomatoPlatformData>) {
  using namespace tavolyn::json;
  using R = ZomatoPlatformData;
  // The quoted names are the stored keys; renaming a member leaves the format alone, while
  // changing a string alters it.
  return record<R>("ZomatoPlatformData", field("delivery_charge", &R::delivery_charge),
                   field("discount", &R::discount), field("order_type", &R::order_type),
                   field("packaging_charge", &R::packaging_charge), field("restaurant_id", &R::restaurant_id),
                   field("subtotal", &R::subtotal), field("taxes", &R::taxes), field("timestamp", &R::timestamp));
}
// Stops the build when a new field is put out of order, before any record can be written in a
// different layout.
static_assert(keys_in_byte_order<ZomatoPlatformData>());

// UrbanPiper's counterpart, also filled by position. Its keys are the platform's own and differ
// from Zomato's, for example "delivery_charges" against "delivery_charge", so a reader of
// platform_data must know which platform the order came from.
struct UrbanPiperPlatformData {
  std::optional<std::string> biz_id;
  std::optional<std::string> channel;
  std::optional<std::string> channel_order_id;
  std::optional<double> delivery_charges;
  std::optional<double> discount;
  std::optional<std::string> order_state;
  double order_subtotal = 0;
  std::string order_type;
  std::optional<double> packaging_charges;
  std::string store_ref_id;
  double total_taxes = 0;
};
constexpr auto json_record(std::type_identity<UrbanPiperPlatformData>) {
  using namespace tavolyn::json;
  using R = UrbanPiperPlatformData;
  return record<R>("UrbanPiperPlatformData", field("biz_id", &R::biz_id), field("channel", &R::channel),
                   field("channel_order_id", &R::channel_order_id), field("delivery_charges", &R::delivery_charges),
                   field("discount", &R::discount), field("order_state", &R::order_state),
                   field("order_subtotal", &R::order_subtotal), field("order_type", &R::order_type),
                   field("packaging_charges", &R::packaging_charges), field("store_ref_id", &R::store_ref_id),
                   field("total_taxes", &R::total_taxes));
}
// Order is decided at the first differing byte: "order_state" precedes "order_subtotal" because t
// comes before u.
static_assert(keys_in_byte_order<UrbanPiperPlatformData>());

}  // namespace

// ---- Zomato ----

IncomingOrderItem map_zomato_order_item(const models::ZomatoOrderItem& item) {
  // Copies from a const item, so the caller's payload stays whole.
  IncomingOrderItem out;
  out.platform_item_id = item.id;
  out.name = item.name;
  out.quantity = item.quantity;
  out.unit_price = item.unit_price;
  out.total_price = item.total_price;
  if (item.variant) out.variant_name = item.variant->name;
  // A list that was sent but is empty stays an empty list here, while an absent one stays absent;
  // line_notes treats the two alike.
  if (item.addons) {
    auto& texts = out.addons.emplace();
    for (const auto& addon : *item.addons) texts.push_back(addon_text(addon.name, addon.quantity));
  }
  out.notes = item.instructions;
  return out;
}

// Takes the payload by value so that its strings can be moved out. A moved member must not be read
// again further down, which matters when a field is added to platform_data, built near the end.
IncomingAggregatorOrder map_zomato_order(models::ZomatoOrderPayload p) {
  IncomingAggregatorOrder out;
  out.platform_order_id = std::move(p.order_id);
  out.platform = "zomato";
  out.platform_order_number = std::move(p.display_order_id);
  out.payment_mode = payment_mode(p.payment_mode,
                                  {{"prepaid", "prepaid"},
                                   {"paid", "prepaid"},
                                   {"online", "prepaid"},
                                   {"upi", "prepaid"},
                                   {"card", "prepaid"},
                                   {"wallet", "prepaid"},
                                   {"cod", "cod"},
                                   {"cash", "cod"},
                                   {"cash_on_delivery", "cod"},
                                   {"pay_on_delivery", "cod"}},
                                  kZomatoTarget, "[Zomato Mapper] ");
  // The platform's total is taken as sent; it is not recomputed from the lines.
  out.total_amount = p.total_amount;
  out.items.reserve(p.items.size());
  for (const auto& item : p.items) out.items.push_back(map_zomato_order_item(item));
  out.customer = commands::IncomingCustomerInfo{std::move(p.customer.name), std::move(p.customer.phone)};
  if (p.delivery_address) {
    auto& a = *p.delivery_address;
    // The second address line is only read, since address_line takes it by reference, while the
    // first is moved and then extended.
    out.delivery_address = commands::IncomingDeliveryAddress{address_line(std::move(a.address_line_1), a.address_line_2),
                                                             std::move(a.landmark), std::move(a.city),
                                                             std::move(a.pincode), std::move(a.instructions)};
  }
  out.special_instructions = std::move(p.special_instructions);
  out.estimated_prep_time = p.expected_prep_time;
  out.estimated_delivery_time = std::move(p.expected_delivery_time);
  out.platform_commission = p.platform_commission;
  // Built from members not used above. Absent charges stay absent and do not become zero, so "not
  // sent" remains distinct from "free of charge".
  out.platform_data = json::to_json(ZomatoPlatformData{p.delivery_charge, p.discount, std::move(p.order_type),
                                                       p.packaging_charge, std::move(p.restaurant_id), p.subtotal,
                                                       p.taxes, std::move(p.timestamp)});
  out.placed_at = std::move(p.placed_at);
  return out;
}

// The readable reason goes to cancel_reason and the reason code to data.
AggregatorStatusUpdate zomato_cancellation_to_status_update(models::ZomatoCancellationPayload p) {
  return cancellation_update("zomato", std::move(p.order_id), std::move(p.reason), std::move(p.reason_code));
}

AggregatorStatusUpdate zomato_rider_to_status_update(models::ZomatoRiderPayload p, models::ZomatoEventType event_type) {
  using E = models::ZomatoEventType;
  AggregatorStatusUpdate out;
  out.platform = "zomato";
  out.platform_order_id = std::move(p.order_id);
  // The payload does not say which kind of news it carries, so the caller passes the event type.
  // Only these four count as rider news; any other type still yields an update, marked "unknown",
  // with the rider's details kept.
  const bool rider_news = event_type == E::RiderAssigned || event_type == E::RiderArrived ||
                          event_type == E::OrderPicked || event_type == E::OrderDelivered;
  // The event's own text becomes the update_type, so changing those texts would change what the
  // intake recognises.
  out.update_type = rider_news ? std::string(models::zomato_event_type_text(event_type)) : "unknown";
  out.rider_name = std::move(p.rider_name);
  out.rider_phone = std::move(p.rider_phone);
  out.estimated_time = std::move(p.estimated_arrival);
  return out;
}

// ---- UrbanPiper ----

IncomingOrderItem map_urbanpiper_order_item(const models::UrbanPiperOrderItem& item) {
  IncomingOrderItem out;
  out.platform_item_id = item.ref_id;
  out.name = item.title;
  out.quantity = item.quantity;
  out.unit_price = item.price;
  // A total of zero or less counts as not given and is worked out from the line: 3 at 120.0 gives
  // 360.0. Add-on prices are not included in that product.
  out.total_price = item.total > 0 ? item.total : static_cast<double>(item.quantity) * item.price;
  std::vector<std::string> addons;
  // An absent options list is walked as an empty one. Variants and add-ons arrive mixed in this
  // single list and are told apart by option_type.
  for (const auto& option : item.options.value_or(std::vector<models::UrbanPiperItemOption>{})) {
    // The match is exact, case included. If several options are variants, the last one's title is
    // kept.
    if (option.option_type == "variant") out.variant_name = option.title;
    else addons.push_back(addon_text(option.title, option.quantity));
    // One level down only, whatever each nested option calls itself.
    if (option.nested_options) {
      // These are gathered for variants too, so a variant's nested choices are listed among the
      // add-ons, right after the option they hang on.
      for (const auto& nested : *option.nested_options) addons.push_back(addon_text(nested.title, nested.quantity));
    }
  }
  // Set only when something was collected, so a line without add-ons has no list at all, not an
  // empty one.
  if (!addons.empty()) out.addons = std::move(addons);
  out.notes = item.instructions;
  return out;
}

// Follows the same steps as map_zomato_order, but the order proper sits in a nested object, beside
// the customer, payment, store and channel. It also consumes its payload, so each moved member may
// be read only once.
IncomingAggregatorOrder map_urbanpiper_order(models::UrbanPiperOrderPayload p) {
  auto& o = p.order;
  IncomingAggregatorOrder out;
  out.platform_order_id = std::move(o.id);
  out.platform = "urbanpiper";
  out.platform_order_number = std::move(o.display_id);
  // No payment type at all is the platform's way of saying cash on delivery.
  out.payment_mode = !p.payment.payment_type ? std::string("cod")
                                             : payment_mode(*p.payment.payment_type,
                                                            {{"prepaid", "prepaid"},
                                                             {"paid", "prepaid"},
                                                             {"online", "prepaid"},
                                                             {"card", "prepaid"},
                                                             {"upi", "prepaid"},
                                                             {"wallet", "prepaid"},
                                                             {"netbanking", "prepaid"},
                                                             {"cod", "cod"},
                                                             {"cash", "cod"},
                                                             {"cash_on_delivery", "cod"},
                                                             {"pay_on_delivery", "cod"},
                                                             {"postpaid", "cod"}},
                                                            kUrbanPiperTarget, "[UrbanPiper Mapper] ");
  out.total_amount = o.order_total;
  out.items.reserve(o.items.size());
  for (const auto& item : o.items) out.items.push_back(map_urbanpiper_order_item(item));
  out.customer = commands::IncomingCustomerInfo{std::move(p.customer.name), std::move(p.customer.phone)};
  if (p.delivery_address) {
    auto& a = *p.delivery_address;
    // The first line is optional here; when absent it counts as empty, so the second line, if any,
    // becomes the whole address line.
    out.delivery_address = commands::IncomingDeliveryAddress{
        address_line(a.address_line_1.value_or(""), a.address_line_2), std::move(a.landmark), std::move(a.city),
        std::move(a.pin), std::move(a.sub_locality)};
  }
  out.special_instructions = std::move(o.instructions);
  out.estimated_prep_time = o.prep_time;
  out.estimated_delivery_time = std::move(o.delivery_datetime);
  out.platform_commission = o.platform_commission;
  // Values must follow the member order of UrbanPiperPlatformData, which is alphabetical and
  // therefore mixes fields of the order with those of the store and the payload.
  out.platform_data = json::to_json(UrbanPiperPlatformData{
      std::move(p.store.biz_id), std::move(p.channel), std::move(o.channel_order_id), o.delivery_charges, o.discount,
      std::move(o.order_state), o.order_subtotal, std::move(o.order_type), o.packaging_charges,
      std::move(p.store.ref_id), o.total_taxes});
  out.placed_at = std::move(o.created_at);
  return out;
}

AggregatorStatusUpdate urbanpiper_cancellation_to_status_update(models::UrbanPiperCancellationPayload p) {
  return cancellation_update("urbanpiper", std::move(p.order_id), std::move(p.reason), std::move(p.reason_code));
}

AggregatorStatusUpdate urbanpiper_status_change_to_status_update(models::UrbanPiperStatusChangePayload p) {
  // Several spellings share one meaning: "Food Ready" is lower-cased and gives "order_ready". Of
  // these results only "order_delivered" and "order_cancelled" are among the types that get
  // applied; the others are merely shown on the windows.
  std::string_view type = look_up(unicode_lower(p.new_status), {{"ready", "order_ready"},
                                                                {"food ready", "order_ready"},
                                                                {"food_ready", "order_ready"},
                                                                {"accepted", "order_accepted"},
                                                                {"acknowledged", "order_accepted"},
                                                                {"dispatched", "order_dispatched"},
                                                                {"out_for_delivery", "order_dispatched"},
                                                                {"completed", "order_delivered"},
                                                                {"delivered", "order_delivered"},
                                                                {"cancelled", "order_cancelled"}});
  AggregatorStatusUpdate out;
  out.platform = "urbanpiper";
  out.platform_order_id = std::move(p.order_id);
  // A status outside the table is passed on as "status_changed" and not dropped.
  out.update_type = type.empty() ? "status_changed" : std::string(type);
  // Moved only after the lookup has read it. The looked-up type points into the table's literals,
  // so it never depended on this string. The original spelling is kept, which lets a window show a
  // status the table lacks.
  out.data = std::move(p.new_status);
  return out;
}

AggregatorStatusUpdate urbanpiper_rider_to_status_update(models::UrbanPiperRiderPayload p) {
  // Whole words only: "picked_up" gives "order_picked", while "picked up" with a space is not in
  // the table and becomes "rider_update".
  std::string_view type = look_up(unicode_lower(p.rider_status), {{"assigned", "rider_assigned"},
                                                                  {"arrived", "rider_arrived"},
                                                                  {"at_store", "rider_arrived"},
                                                                  {"picked", "order_picked"},
                                                                  {"picked_up", "order_picked"},
                                                                  {"delivered", "order_delivered"}});
  AggregatorStatusUpdate out;
  out.platform = "urbanpiper";
  out.platform_order_id = std::move(p.order_id);
  // The raw rider status is not carried along, unlike in the status-change mapper; for an unlisted
  // word only the rider's details and the estimate reach the windows.
  out.update_type = type.empty() ? "rider_update" : std::string(type);
  out.rider_name = std::move(p.rider_name);
  out.rider_phone = std::move(p.rider_phone);
  out.estimated_time = std::move(p.eta);
  return out;
}

}  // namespace tavolyn::aggregator
