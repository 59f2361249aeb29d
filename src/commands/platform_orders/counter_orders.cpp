#include "commands/platform_orders/counter_orders.hpp"

#include <initializer_list>
#include <utility>

#include "commands/aggregator/aggregator_store.hpp"
#include "commands/orders/numbering.hpp"
#include "commands/orders/orders.hpp"
#include "commands/platform_orders/prepaid_settlement.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "common/utf8.hpp"
#include "db/business_date.hpp"
#include "models/orders/invoice_serial.hpp"
#include "models/aggregator/platform.hpp"
#include "records/orders/order_store.hpp"
#include "records/orders/totals.hpp"

namespace tavolyn::platform_orders {
namespace {

constexpr std::size_t kNotesLimit = 500;
constexpr std::size_t kNotesKept = 497;
constexpr std::size_t kPhoneLimit = 20;

Result<std::string> entered_platform(std::string_view text) {
  return models::platform_name(TRY(models::parse_entered_platform(text)));
}

Result<std::string> platform_order_id(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return err("Platform order ID is required");
  return std::string(trimmed);
}

// "Label" + the trimmed text, for each text that is not blank, joined by " | ".
struct NotePart {
  const char* label;
  const std::optional<std::string>* text;
};
std::optional<std::string> joined_notes(std::initializer_list<NotePart> parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!*part.text) continue;
    std::string_view trimmed = trim_white_space(**part.text);
    if (trimmed.empty()) continue;
    if (!out.empty()) out += " | ";
    out += part.label;
    out += trimmed;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// A platform order the restaurant took itself: accepted from the start, the
// guest's texts as sent. Both inputs name those fields alike.
template <class Input>
aggregator::NewAggregatorOrder taken_by_hand(const Input& in, const std::string& platform,
                                             const std::string& platform_order_id) {
  aggregator::NewAggregatorOrder row;
  row.id = new_uuid_v4();
  row.platform = platform;
  row.platform_order_id = platform_order_id;
  row.platform_order_number = in.platform_order_number;
  row.customer_name = in.customer_name;
  row.customer_phone = in.customer_phone;
  row.delivery_address = in.delivery_address;
  row.delivery_instructions = in.delivery_instructions;
  row.status = "accepted";
  return row;
}

// One line and its add-ons, priced and stored.
Status store_line(db::Connection& conn, const ManualOrderPlan& plan, const std::string& order_id,
                  const commands::ManualAggregatorOrderItemInput& item, std::size_t position, const std::string& at) {
  auto rule = orders::menu_line(conn, item.item_id);
  if (!rule) return err("Menu item not found '" + item.item_id + "': " + rule.error().text());
  const models::MenuItemForLine* menu = &rule->item;
  orders::NewLine line;
  line.is_liquor = rule->is_liquor;
  line.tax_rate = rule->tax_rate;
  double modifier = 0;
  if (item.variant_id) {
    auto variant = orders::active_variant_of(conn, *item.variant_id, item.item_id);
    if (!variant) return err("Variant not found '" + *item.variant_id + "': " + variant.error().text());
    line.variant_name = variant->name;
    modifier = variant->price_modifier;
  }
  double unit_price = menu->price + modifier;
  if (item.unit_price_override) {
    if (*item.unit_price_override < 0) {
      return err("Item " + std::to_string(position + 1) + " has invalid price override: must be >= 0");
    }
    unit_price = *item.unit_price_override;
  }
  line.id = new_uuid_v4();
  line.order_id = order_id;
  line.item_id = item.item_id;
  line.item_name = menu->name;
  line.variant_id = item.variant_id;
  line.quantity = item.quantity;
  line.unit_price = unit_price;
  line.total_price = item.quantity * unit_price;
  line.notes = item.notes;
  line.hsn_code = menu->hsn_code;
  // The platform is part of the key: two platforms may use the same order
  // id, and the duplicate test lets the second through.
  line.idempotency_key = "agg-" + plan.platform + "-" + plan.platform_order_id + "-" + item.item_id + "-" +
                         std::to_string(position);
  line.created_at = at;
  if (auto inserted = orders::insert_line(conn, line); !inserted) return err(inserted.error().text());

  double addons = 0;
  for (const auto& addon_id : item.addon_ids.value_or(std::vector<std::string>{})) {
    auto addon = orders::active_addon_of(conn, addon_id, item.item_id);
    if (!addon) {
      return err("Addon '" + addon_id + "' not found for item '" + item.item_id + "': " + addon.error().text());
    }
    if (auto stored = orders::insert_line_addon(conn, line.id, addon_id, addon->name, addon->price, at); !stored) {
      return err(stored.error().text());
    }
    addons += addon->price;
  }
  if (addons > 0) {
    const double priced = unit_price + addons;
    if (auto repriced = orders::reprice_line(conn, line.id, priced, item.quantity * priced); !repriced) {
      return err(repriced.error().text());
    }
  }
  return {};
}

}  // namespace

Status link_aggregator_order(db::Connection& conn, const commands::Services& services, const commands::Actor&,
                             const commands::LinkAggregatorOrderInput& in) {
  const std::string platform = TRY(entered_platform(in.platform));
  const std::string platform_id = TRY(platform_order_id(in.platform_order_id));
  if (!aggregator::pos_order_exists(conn, in.order_id)) return err("Order not found: " + in.order_id);
  // Linking twice is how the till retries after a lost reply: the first link stands.
  if (aggregator::pos_order_linked(conn, in.order_id)) return {};

  const SystemTime now = services.now();
  const std::string at = format_local_rfc3339(now);
  auto tx = conn.immediate_transaction();
  if (!tx) return err(tx.error().text());
  auto order = orders::fetch_order(conn, in.order_id);
  if (!order) return err("Failed to get order business_date: " + order.error());
  std::string business_date = order->business_date.value_or(order->created_at.substr(0, 10));
  if (business_date.empty()) return err("Failed to get order business_date: Query returned no rows");

  aggregator::NewAggregatorOrder row = taken_by_hand(in, platform, platform_id);
  row.order_id = in.order_id;
  row.business_date = business_date;
  row.at = aggregator::platform_order_stamp(now);
  if (auto inserted = aggregator::insert_aggregator_order(conn, row); !inserted) return err(inserted.error().text());
  std::vector<orders::OrderField> fields;
  fields.reserve(3);
  fields.push_back({"source", db::Value(platform)});
  fields.push_back({"updated_at", db::Value(at)});
  if (auto added = joined_notes({{"Address: ", &in.delivery_address}, {"Instructions: ", &in.delivery_instructions}})) {
    const std::string kept = order->notes.value_or("");
    fields.push_back({"notes", db::Value(kept.empty() ? *added : kept + " | " + *added)});
  }
  if (auto set = orders::set_order_fields(conn, in.order_id, fields); !set) return err(set.error().text());
  TRY(orders::recalculate_order_totals_in_tx(conn, in.order_id, now));
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());
  return {};
}

std::optional<std::string> manual_order_notes(const commands::CreateManualAggregatorOrderInput& in) {
  auto notes = joined_notes(
      {{"Address: ", &in.delivery_address}, {"Instructions: ", &in.delivery_instructions}, {"", &in.notes}});
  if (notes && notes->size() > kNotesLimit) *notes = std::string(whole_characters_within(*notes, kNotesKept)) + "...";
  return notes;
}

Result<ManualOrderPlan> plan_manual_order(commands::CreateManualAggregatorOrderInput in) {
  ManualOrderPlan plan;
  plan.platform = TRY(entered_platform(in.platform));
  plan.payment_mode = unicode_lower(in.payment_mode);
  if (plan.payment_mode != "prepaid" && plan.payment_mode != "cod") {
    return err("Invalid payment mode: " + in.payment_mode + R"(. Must be one of: ["prepaid", "cod"])");
  }
  plan.order_type = in.order_type ? unicode_lower(*in.order_type) : std::string("delivery");
  if (plan.order_type != "delivery" && plan.order_type != "takeaway") {
    return err("Invalid order type: " + *in.order_type + ". Must be 'delivery' or 'takeaway'");
  }
  if (in.items.empty()) return err("At least one item is required");
  for (std::size_t i = 0; i < in.items.size(); ++i) {
    if (in.items[i].quantity <= 0) {
      return err("Item " + std::to_string(i + 1) + " has invalid quantity: must be > 0");
    }
  }
  plan.platform_order_id = TRY(platform_order_id(in.platform_order_id));
  if (in.customer_phone && trim_white_space(*in.customer_phone).size() > kPhoneLimit) {
    return err("Customer phone is too long (max 20 characters)");
  }
  plan.notes = manual_order_notes(in);
  plan.input = std::move(in);
  return plan;
}

Result<models::Order> record_manual_aggregator_order(db::Connection& conn, const commands::Services& services,
                                                     const PermissionCheck& permission, const ManualOrderPlan& plan) {
  const auto& in = plan.input;
  const SystemTime now = services.now();
  std::string order_id;
  {
    auto tx = conn.immediate_transaction();
    if (!tx) return err(tx.error().text());
    auto stored = aggregator::aggregator_order_exists(conn, plan.platform, plan.platform_order_id);
    if (stored && *stored) {
      return err("An order with platform order ID '" + plan.platform_order_id + "' already exists for " +
                 plan.platform);
    }
    const std::string number = TRY(orders::next_order_number(conn, now));
    order_id = new_uuid_v4();
    const std::string at = format_local_rfc3339(now);
    const std::string business_date = db::current_business_date(conn, now);
    const commands::Actor actor = TRY(commands::authorize(conn, services.now_text(), permission.token,
                                                          {permission.code.text()}));

    orders::NewOrder header;
    header.id = order_id;
    header.order_number = number;
    header.order_type = plan.order_type;
    header.payment_mode = plan.payment_mode;
    header.customer_name = in.customer_name;
    header.customer_phone = in.customer_phone;
    header.source = plan.platform;
    header.business_date = business_date;
    header.invoice_date = models::invoice_date_at(now);
    header.at = at;
    if (auto inserted = orders::insert_order(conn, header); !inserted) return err(inserted.error().text());
    std::vector<orders::OrderField> fields;
    fields.reserve(2);
    fields.push_back({"created_by", db::Value(actor.user_id)});
    if (plan.notes) fields.push_back({"notes", db::Value(*plan.notes)});
    if (auto set = orders::set_order_fields(conn, order_id, fields); !set) return err(set.error().text());

    for (std::size_t i = 0; i < in.items.size(); ++i) {
      TRY(store_line(conn, plan, order_id, in.items[i], i, at));
    }
    TRY(orders::recalculate_order_totals_in_tx(conn, order_id, now));
    aggregator::NewAggregatorOrder row = taken_by_hand(in, plan.platform, plan.platform_order_id);
    row.order_id = order_id;
    row.business_date = business_date;
    row.at = aggregator::platform_order_stamp(now);
    row.platform_discount = in.platform_discount.value_or(0);
    if (auto inserted = aggregator::insert_aggregator_order(conn, row); !inserted) return err(inserted.error().text());
    if (auto committed = tx->commit(); !committed) return err(committed.error().text());
  }
  // Taken off the platform's tablet, a prepaid order is the platform's to pay.
  settle_prepaid_platform_order(conn, services, order_id);
  return orders::fetch_order(conn, order_id);
}

}  // namespace tavolyn::platform_orders
