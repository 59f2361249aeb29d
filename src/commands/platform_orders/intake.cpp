#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "commands/aggregator/aggregator_store.hpp"
#include "commands/aggregator/intake_rules.hpp"
#include "commands/kit/outbox.hpp"
#include "commands/orders/events.hpp"
#include "commands/orders/numbering.hpp"
#include "commands/orders/orders.hpp"
#include "commands/platform_orders/kitchen_handoff.hpp"
#include "commands/platform_orders/prepaid_settlement.hpp"
#include "commands/platform_orders/processor.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "common/utf8.hpp"
#include "db/business_date.hpp"
#include "records/money.hpp"
#include "records/orders/order_store.hpp"
#include "records/orders/totals.hpp"
#include "sync/messages/utc_time.hpp"
#include "models/orders/invoice_serial.hpp"

namespace tavolyn::platform_orders {
namespace {

using commands::IncomingAggregatorOrder;
using commands::IncomingOrderItem;
using models::AggregatorError;
using Kind = models::AggregatorError::Kind;

constexpr const char* kLogTarget = "tavolyn_lib::aggregator::order_processor";

// What a placeholder line is taxed at: the platform names no rate, and 5 %
// is the GST most restaurant food carries.
constexpr double kPlaceholderTaxRate = 5;
// How often the event processor offers an automatic acceptance.
constexpr std::int32_t kAutoAcceptAttempts = 3;

std::string text_of(const db::DbError& error) { return error.text(); }
std::string text_of(const std::string& error) { return error; }

AggregatorError invalid(std::string text) { return AggregatorError::of(Kind::InvalidRequest, std::move(text)); }
AggregatorError internal(std::string text) { return AggregatorError::of(Kind::Internal, std::move(text)); }

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class R>
std::optional<std::string> text_fault(const R& record, const std::string& path);

// Why the value at `path` is longer than a stored record's text may be: any
// text of the order, its lines, its customer and address takes what a text
// pushed from another terminal takes; the platform's own document
// (platformData) what a webhook's body may be.
template <class T>
std::optional<std::string> value_text_fault(const std::string& path, std::string_view key, const T& value) {
  if constexpr (is_optional<T>::value) {
    if (!value) return std::nullopt;
    return value_text_fault(path, key, *value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    const std::size_t cap = key == "platformData" ? commands::kMaxRecordDocumentChars : commands::kMaxRecordTextChars;
    // A character is at least one byte: only a long text is counted.
    if (value.size() <= cap || count_code_points(value) <= cap) return std::nullopt;
    return path + " is longer than " + std::to_string(cap) + " characters";
  } else if constexpr (is_vector<T>::value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto fault = value_text_fault(path + "[" + std::to_string(i) + "]", key, value[i])) return fault;
    }
    return std::nullopt;
  } else if constexpr (json::Record<T>) {
    return text_fault(value, path + ".");
  } else {
    return std::nullopt;
  }
}

template <class R>
std::optional<std::string> text_fault(const R& record, const std::string& path) {
  std::optional<std::string> fault;
  json::for_each_field(json::record_spec<R>.fields, [&](const auto& field) {
    if (!fault) fault = value_text_fault(path + std::string(field.key), field.key, record.*(field.member));
  });
  return fault;
}

// The checks that need no database, in the order the platform learns of them.
std::optional<AggregatorError> refusal_of(const IncomingAggregatorOrder& in) {
  // A text no record keeps is refused before any of it is looked at.
  if (auto fault = text_fault(in, "")) return invalid(*fault);
  if (in.platform_order_id.empty()) return invalid("platform_order_id is required");
  if (in.platform.empty()) return invalid("platform is required");
  if (in.items.empty()) return invalid("Order must have at least one item");
  if (in.payment_mode != "prepaid" && in.payment_mode != "cod") {
    return invalid("Invalid payment mode: " + in.payment_mode + ". Must be 'prepaid' or 'cod'");
  }
  // Values no till could have taken are refused before anything is stored:
  // an infinite or enormous line would make totals that no list, bill or
  // pull could carry afterwards. The bounds are those of every stored amount.
  for (std::size_t i = 0; i < in.items.size(); ++i) {
    const IncomingOrderItem& item = in.items[i];
    const std::string name = "Item " + std::to_string(i + 1);
    if (item.quantity <= 0) return invalid(name + " has invalid quantity: must be > 0");
    if (auto fault = commands::money_fault("unitPrice", item.unit_price)) {
      return invalid(name + " has invalid price: " + *fault);
    }
    if (item.unit_price < 0) return invalid(name + " has invalid price: must be >= 0");
  }
  // A commission is the platform's own reckoning, kept as sent: bounded,
  // though it may carry fractions of a paisa.
  if (auto fault = commands::cost_fault("platformCommission", in.platform_commission.value_or(0))) {
    return invalid("Invalid platform commission: " + *fault);
  }
  return std::nullopt;
}

// A line or order whose figures, as this terminal computed them, no amount
// could hold (a quantity large enough to pass ten million): refused whole.
// Only the bounds: a menu price is the restaurant's own, as the till takes it.
std::optional<AggregatorError> figure_fault(std::string_view what,
                                            std::initializer_list<std::pair<const char*, double>> figures) {
  for (const auto& [field, value] : figures) {
    if (auto fault = commands::cost_fault(field, value)) return invalid(std::string(what) + ": " + *fault);
  }
  return std::nullopt;
}

// Where the rider goes: the address line, the city and the pincode.
std::optional<std::string> delivery_address(const IncomingAggregatorOrder& in) {
  if (!in.delivery_address) return std::nullopt;
  const auto& a = *in.delivery_address;
  std::string out = a.address_line;
  for (const auto* part : {&a.city, &a.pincode}) {
    if (*part) out += ", " + **part;
  }
  return out;
}

// One incoming line as it is stored, and whether it had no mapping.
struct MappedLine {
  orders::NewLine line;
  bool unmapped = false;
};

// Prices a line from the local menu when the platform's dish is mapped, by
// the till's own rule (orders::menu_line), and at the platform's own price
// as a marked placeholder when it is not; the platform's line total is
// never trusted.
Result<MappedLine, AggregatorError> map_line(db::Connection& conn, const IncomingAggregatorOrder& in,
                                             const IncomingOrderItem& item) {
  MappedLine out;
  orders::NewLine& l = out.line;
  l.quantity = item.quantity;
  l.notes = aggregator::line_notes(item);
  auto mapping = aggregator::find_mapping(conn, in.platform, item.platform_item_id);
  if (!mapping) {
    out.unmapped = true;
    l.item_id = aggregator::kUnmappedItemId;
    l.item_name = aggregator::placeholder_item_name(item.name);
    l.variant_name = item.variant_name;
    l.unit_price = item.unit_price;
    l.tax_rate = kPlaceholderTaxRate;
  } else {
    auto menu = orders::menu_line(conn, mapping->local_item_id);
    if (!menu) return err(internal("Menu item not found: " + menu.error().text()));
    l.item_id = mapping->local_item_id;
    l.item_name = menu->item.name;
    l.hsn_code = menu->item.hsn_code;
    l.is_liquor = menu->is_liquor;
    l.tax_rate = menu->tax_rate;
    double modifier = 0;
    // The variant stays named by id even when it is gone or switched off, so
    // the kitchen still sees which one the platform sold; it then costs the
    // plain price.
    l.variant_id = mapping->local_variant_id;
    if (mapping->local_variant_id) {
      if (auto variant = orders::active_variant_of(conn, *mapping->local_variant_id, mapping->local_item_id)) {
        l.variant_name = variant->name;
        modifier = variant->price_modifier;
      }
    }
    l.unit_price = menu->item.price + modifier;
  }
  l.total_price = l.quantity * l.unit_price;
  return out;
}

struct Booked {
  std::string order_id;
  std::string aggregator_order_id;
  std::vector<UnmappedAggregatorItem> unmapped;
};

// Everything the order writes, in one transaction: a failure gives back the
// order number and leaves no row behind.
Result<Booked, AggregatorError> book(db::Connection& conn, const commands::Services& services,
                                     const IncomingAggregatorOrder& in, bool auto_accept) {
  auto fail = [](const auto& error) { return internal(text_of(error)); };
  const SystemTime now = services.now();
  // Immediate, as the till's orders: the webhook's connection is not the
  // commands', and a deferred transaction that read first could only fail
  // where this one waits its turn.
  auto tx = conn.immediate_transaction();
  if (!tx) return err(fail(tx.error()));
  // Asked under the write lock: the webhooks and the commands write through
  // connections of their own, and two deliveries of one order checked before
  // it would both find none. A failed lookup lets the order through, as a
  // lost order is worse than a rare second copy.
  auto stored = aggregator::aggregator_order_exists(conn, in.platform, in.platform_order_id);
  if (stored && *stored) {
    return err(invalid("Order " + in.platform_order_id + " already exists for platform " + in.platform));
  }
  auto number = orders::next_order_number(conn, now);
  if (!number) return err(fail(number.error()));

  Booked booked{.order_id = new_uuid_v4(), .aggregator_order_id = new_uuid_v4(), .unmapped = {}};
  // The order and its lines carry the orders' own local stamps, so that the
  // lists that sort orders by their stamps place these among the till's.
  const std::string at = format_local_rfc3339(now);
  const std::string business_date = db::current_business_date(conn, now);
  const std::optional<std::string> customer_name =
      in.customer ? std::optional<std::string>(in.customer->name) : std::nullopt;
  const std::optional<std::string> customer_phone = in.customer ? in.customer->phone : std::nullopt;
  orders::NewOrder header;
  header.id = booked.order_id;
  header.order_number = *number;
  header.order_type = models::kDefaultDeliveryOrderType;
  header.payment_mode = in.payment_mode;
  header.customer_name = customer_name;
  header.customer_phone = customer_phone;
  header.source = in.platform;
  header.business_date = business_date;
  header.invoice_date = models::invoice_date_at(now);
  header.at = at;
  if (auto inserted = orders::insert_order(conn, header); !inserted) return err(fail(inserted.error()));
  if (auto notes = aggregator::order_notes(in)) {
    auto set = orders::set_order_fields(conn, booked.order_id, {{"notes", db::Value(*notes)}});
    if (!set) return err(fail(set.error()));
  }

  for (std::size_t i = 0; i < in.items.size(); ++i) {
    const IncomingOrderItem& item = in.items[i];
    MappedLine mapped = TRY(map_line(conn, in, item));
    if (auto fault = figure_fault("Item " + std::to_string(i + 1) + " has invalid amounts",
                                  {{"unitPrice", mapped.line.unit_price}, {"totalPrice", mapped.line.total_price}})) {
      return err(std::move(*fault));
    }
    mapped.line.id = new_uuid_v4();
    mapped.line.order_id = booked.order_id;
    mapped.line.created_at = at;
    if (auto inserted = orders::insert_line(conn, mapped.line); !inserted) return err(fail(inserted.error()));
    if (mapped.unmapped) booked.unmapped.push_back({item.platform_item_id, item.name, item.quantity});
  }
  if (auto totals = orders::recalculate_order_totals_in_tx(conn, booked.order_id, now); !totals) {
    return err(fail(totals.error()));
  }
  {
    auto totals = orders::fetch_order(conn, booked.order_id);
    if (!totals) return err(fail(totals.error()));
    if (auto fault = figure_fault("Invalid order totals", {{"subtotal", totals->subtotal},
                                                            {"taxAmount", totals->tax_amount},
                                                            {"vatAmount", totals->vat_amount},
                                                            {"grandTotal", totals->grand_total}})) {
      return err(std::move(*fault));
    }
  }

  const std::string utc_at = sync::format_utc_time_offset(sync::UtcTime::from(now));
  if (auto inserted = aggregator::insert_aggregator_order(
          conn, {.id = booked.aggregator_order_id,
                 .order_id = booked.order_id,
                 .platform = in.platform,
                 .platform_order_id = in.platform_order_id,
                 .platform_order_number = in.platform_order_number,
                 .customer_name = customer_name,
                 .customer_phone = customer_phone,
                 .delivery_address = delivery_address(in),
                 .delivery_instructions = in.delivery_address ? in.delivery_address->instructions : std::nullopt,
                 .platform_commission = in.platform_commission.value_or(0),
                 .estimated_delivery_time = in.estimated_delivery_time,
                 .platform_data = in.platform_data,
                 .business_date = business_date,
                 .at = utc_at});
      !inserted) {
    return err(fail(inserted.error()));
  }
  // What the order's KOTs announce waits for the commit.
  commands::DeferredOutbox kitchen;
  if (auto_accept) {
    auto queued = aggregator::enqueue_order_accepted(conn, in.platform, in.platform_order_id, booked.order_id,
                                                     std::nullopt, kAutoAcceptAttempts, now);
    if (!queued) return err(std::move(queued).error());
    auto accepted = aggregator::mark_aggregator_order_accepted(conn, booked.aggregator_order_id, utc_at);
    if (!accepted) return err(fail(accepted.error()));
    // Accepted, so the kitchen starts now, whatever the platform answers.
    commands::Services held = services;
    held.outbox = &kitchen;
    send_accepted_order_to_kitchen(conn, held, booked.order_id);
  }
  if (auto committed = tx->commit(); !committed) return err(fail(committed.error()));
  kitchen.deliver_to(*services.outbox);
  return booked;
}

}  // namespace

Result<ProcessedAggregatorOrder, AggregatorError> process_aggregator_order(db::Connection& conn,
                                                                           const commands::Services& services,
                                                                           const IncomingAggregatorOrder& in) {
  if (auto refusal = refusal_of(in)) return err(std::move(*refusal));
  // The installation-wide switch is not asked: a platform switched on
  // delivers its orders even before the event processor runs.
  auto config = aggregator::read_config(conn, in.platform);
  if (!config) return err(AggregatorError::of(Kind::PlatformNotConfigured, in.platform));
  if (!config->enabled) return err(AggregatorError::of(Kind::PlatformDisabled, in.platform));
  Booked booked = TRY(book(conn, services, in, config->auto_accept));
  // Taken at once, a prepaid order is the platform's to pay.
  if (config->auto_accept) settle_prepaid_platform_order(conn, services, booked.order_id);
  auto order = orders::fetch_order(conn, booked.order_id);
  if (!order) return err(internal(order.error()));

  log::get(kLogTarget)
      ->info("Stored {} order {} as POS order {} ({} unmapped line(s){})", in.platform, in.platform_order_id,
             order->order_number, booked.unmapped.size(), config->auto_accept ? ", accepted automatically" : "");
  services.emit(aggregator::kAggregatorOrderReceivedEvent,
                orders::in_field_order(aggregator::AggregatorOrderNotice{
                    .platform = in.platform,
                    .platform_order_id = in.platform_order_id,
                    .platform_order_number = in.platform_order_number,
                    .pos_order_id = order->id,
                    .pos_order_number = order->order_number,
                    .total_amount = order->grand_total,
                    .item_count = static_cast<std::int32_t>(in.items.size()),
                    .has_unmapped_items = !booked.unmapped.empty(),
                    .auto_accepted = config->auto_accept,
                }));
  return ProcessedAggregatorOrder{.order = std::move(order).value(),
                                  .aggregator_order_id = std::move(booked.aggregator_order_id),
                                  .unmapped_items = std::move(booked.unmapped),
                                  .auto_accepted = config->auto_accept};
}

}  // namespace tavolyn::platform_orders
