#include "web_server/captain_orders.hpp"

#include <cmath>
#include <map>

#include "commands/kit/table_locks.hpp"
#include "commands/orders/numbering.hpp"
#include "commands/orders/order_store.hpp"
#include "commands/orders/orders.hpp"
#include "commands/orders/orders_args.hpp"
#include "commands/orders/totals.hpp"
#include "commands/recipes/recipe_costing.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "common/utf8.hpp"
#include "db/business_date.hpp"
#include "json/json.hpp"
#include "sync/manager_slot.hpp"
#include "sync/messages/broadcast.hpp"
#include "web_server/captain_requests.hpp"
#include "web_server/captain_routes.hpp"

namespace tavolyn::web {
namespace {

struct CreateOrderInput {
  std::string order_type;
  std::optional<std::string> payment_mode;
  std::optional<std::string> table_number;
  std::optional<std::string> customer_id;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::optional<std::string> idempotency_key;
};
constexpr auto json_record(std::type_identity<CreateOrderInput>) {
  using namespace tavolyn::json;
  using I = CreateOrderInput;
  return record<I>("CreateOrderInput", field("orderType", &I::order_type), field("paymentMode", &I::payment_mode),
                   field("tableNumber", &I::table_number), field("customerId", &I::customer_id),
                   field("customerName", &I::customer_name), field("customerPhone", &I::customer_phone),
                   field("idempotencyKey", &I::idempotency_key));
}

using commands::AddOrderItemInput;

// The order as the handheld reads it: what the order select of its reader
// fills, every other field empty, so exactly 54 keys are written.
Result<models::Order> get_captain_order(db::Connection& conn, std::string_view order_id) {
  auto stored = orders::fetch_order(conn, order_id);
  if (!stored) {
    const std::string& why = stored.error();
    return err(why.starts_with("Order not found: ") ? why : "Order not found: " + why);
  }
  const models::Order& s = *stored;
  models::Order o;
  o.id = s.id;
  o.order_number = s.order_number;
  o.order_type = s.order_type;
  o.status = s.status;
  o.payment_mode = s.payment_mode;
  o.table_number = s.table_number;
  o.customer_id = s.customer_id;
  o.customer_name = s.customer_name;
  o.customer_phone = s.customer_phone;
  o.customer_gstin = s.customer_gstin;
  o.subtotal = s.subtotal;
  o.tax_amount = s.tax_amount;
  o.cgst_amount = s.cgst_amount;
  o.sgst_amount = s.sgst_amount;
  o.discount_amount = s.discount_amount;
  o.discount_type = s.discount_type;
  o.discount_reason = s.discount_reason;
  o.coupon_id = s.coupon_id;
  o.coupon_code = s.coupon_code;
  o.offer_discount_amount = s.offer_discount_amount;
  o.offer_id = s.offer_id;
  o.loyalty_points_redeemed = s.loyalty_points_redeemed;
  o.loyalty_redemption_amount = s.loyalty_redemption_amount;
  o.loyalty_points_earned = s.loyalty_points_earned;
  o.loyalty_points_reversed = s.loyalty_points_reversed;
  o.loyalty_amount_restored = s.loyalty_amount_restored;
  o.service_charge = s.service_charge;
  o.packaging_charge = s.packaging_charge;
  o.round_off = s.round_off;
  o.grand_total = s.grand_total;
  o.vat_amount = s.vat_amount;
  o.food_subtotal = s.food_subtotal;
  o.liquor_subtotal = s.liquor_subtotal;
  o.notes = s.notes;
  o.cancel_reason = s.cancel_reason;
  o.created_by = s.created_by;
  o.terminal_id = s.terminal_id;
  o.version = s.version;
  o.synced = s.synced;
  o.synced_at = s.synced_at;
  o.picked_up_at = s.picked_up_at;
  o.created_at = s.created_at;
  o.updated_at = s.updated_at;
  o.source = s.source;
  o.token_number = s.token_number;
  return o;
}

// The phone's refusal, on its digits once "+91", "-" and blanks are gone;
// the row keeps the phone as typed.
std::optional<std::string_view> phone_refusal(const std::string& phone) {
  std::string cleaned(trim_white_space(phone));
  for (std::string_view drop : {"+91", "-", " "}) {
    for (auto at = cleaned.find(drop); at != std::string::npos; at = cleaned.find(drop, at)) cleaned.erase(at, drop.size());
  }
  if (cleaned.empty()) return std::nullopt;
  if (cleaned.size() != 10) return "Phone number must be 10 digits";
  for (char c : cleaned) {
    if (c < '0' || c > '9') return "Invalid phone number: must contain only digits";
  }
  if (cleaned[0] < '6') return "Invalid phone number: must start with 6, 7, 8, or 9";
  return std::nullopt;
}

// The terminal that holds the dine-in table's lock, when it is not this one.
std::optional<std::string> foreign_lock_holder(const WebServerState& state, const std::string& table_number,
                                               std::string& this_terminal) {
  if (state.services.sync_slot == nullptr) return std::nullopt;
  return state.services.sync_slot->with_manager([&](sync::SyncManager* manager) -> std::optional<std::string> {
    if (manager == nullptr) return std::nullopt;
    auto lock = manager->table_locks()->lookup_table_lock(table_number);
    this_terminal = manager->current_terminal_id();
    if (!lock || lock->terminal_id == this_terminal) return std::nullopt;
    return lock->terminal_id;
  });
}

Response order_reply(const models::Order& order) { return json_record_reply(order); }

Response create_captain_order(WebServerState& state, const Request& req) {
  auto body = read_json_body<CreateOrderInput>(req);
  if (auto* refused = std::get_if<Response>(&body)) return std::move(*refused);
  const CreateOrderInput in = std::move(std::get<CreateOrderInput>(body));
  auto log = captain_log();
  log->info("[CAPTAIN] create_order called: order_type={}, table={}", in.order_type,
            in.table_number ? "Some(\"" + *in.table_number + "\")" : std::string("None"));
  if (in.order_type != "dine_in" && in.order_type != "takeaway" && in.order_type != "delivery") {
    return captain_error_reply(400, "Invalid order type: " + in.order_type);
  }

  CaptainWriteCall call(state);
  if (auto refused = call.open(req, LockForm::Plain)) return std::move(*refused);
  if (auto refused = call.permit("order:create")) return std::move(*refused);
  const std::string user_key = *captain_user_tag(call.context().user_id);
  const std::optional<std::string> waiter = call.context().user_id;
  call.finish();
  if (auto refused = captain_rate_refusal(state, user_key, RateLimitAction::CreateOrder)) return std::move(*refused);

  if (in.order_type == "dine_in" && in.table_number) {
    std::string this_terminal;
    if (auto holder = foreign_lock_holder(state, *in.table_number, this_terminal)) {
      log->warn("[CAPTAIN] create_order: table {} locked by terminal {}, not this terminal {}", *in.table_number,
                *holder, this_terminal);
      return captain_error_reply(409, "Table " + *in.table_number + " is locked by another terminal");
    }
  }

  if (auto refused = call.lock(LockForm::Plain)) return std::move(*refused);
  db::Connection& conn = call.conn();
  if (in.customer_phone) {
    if (auto refusal = phone_refusal(*in.customer_phone)) return captain_error_reply(400, *refusal);
  }
  if (in.idempotency_key) {
    if (!is_valid_uuid(*in.idempotency_key)) {
      return captain_error_reply(400, "Invalid idempotency_key format: must be a valid UUID");
    }
    auto earlier = conn.query_one<std::string>("SELECT id FROM orders WHERE idempotency_key = ?1", *in.idempotency_key);
    if (earlier) {
      auto order = get_captain_order(conn, *earlier);
      if (!order) {
        log->error("Failed to fetch existing order for idempotency key: {}", order.error());
        return captain_error_reply(500, "Database error");
      }
      return order_reply(*order);
    }
  }

  const SystemTime now = call.services().now();
  auto tx = conn.transaction();
  if (!tx) {
    log->error("Failed to begin transaction: {}", tx.error().text());
    return captain_error_reply(500, "Database error");
  }
  auto number = orders::next_order_number(conn, now);
  if (!number) {
    log->error("Failed to get order number: {}", number.error());
    return captain_error_reply(500, "Failed to create order: " + number.error());
  }
  orders::NewOrder row;
  row.id = new_uuid_v4();
  row.order_number = *number;
  row.order_type = in.order_type;
  row.payment_mode = in.payment_mode;
  row.table_number = in.table_number;
  row.customer_id = in.customer_id;
  row.customer_name = in.customer_name;
  row.customer_phone = in.customer_phone;
  row.source = "pos";
  row.business_date = db::current_business_date(conn, now);
  row.at = captain_utc_text(now);
  if (in.order_type == "dine_in" && in.table_number) {
    auto covers = conn.query_one<std::optional<std::int32_t>>("SELECT covers FROM tables WHERE table_number = ?1",
                                                              *in.table_number);
    if (covers) row.covers = *covers;
  }
  auto shifts_on = conn.query_one<std::int32_t>("SELECT COALESCE(shifts_enabled, 0) FROM settings WHERE id = 1");
  if (shifts_on && *shifts_on == 1) {
    auto shift = conn.query_one<std::string>(
        "SELECT id FROM shifts WHERE status = 'open' ORDER BY created_at DESC LIMIT 1");
    if (shift) row.shift_id = *shift;
  }
  if (auto inserted = orders::insert_order(conn, row); !inserted) {
    log->error("Failed to create order: {}", inserted.error().text());
    return captain_error_reply(500, "Failed to create order");
  }
  if (waiter) {
    if (auto taken = orders::set_order_fields(conn, row.id, {{"created_by", db::Value(*waiter)}}); !taken) {
      log->error("Failed to create order: {}", taken.error().text());
      return captain_error_reply(500, "Failed to create order");
    }
  }
  if (in.idempotency_key) {
    auto keyed = orders::set_order_fields(conn, row.id, {{"idempotency_key", db::Value(*in.idempotency_key)}});
    if (!keyed) {
      log->error("Failed to create order: {}", keyed.error().text());
      return captain_error_reply(500, "Failed to create order");
    }
  }
  if (auto committed = tx->commit(); !committed) {
    log->error("Failed to commit create_order transaction: {}", committed.error().text());
    return captain_error_reply(500, "Failed to create order");
  }
  auto order = get_captain_order(conn, row.id);
  if (!order) {
    log->error("Failed to fetch created order: {}", order.error());
    return captain_error_reply(500, "Order created but failed to fetch");
  }
  sync::broadcast_order_created(call.services().sync(), order->id, order->order_number, order->order_type,
                                order->status, order->table_number, order->customer_name, std::nullopt,
                                order->grand_total, order->created_at);
  call.finish();
  return order_reply(*order);
}

// The order id of a read route, before the session.
std::optional<Response> order_id_refusal(std::string_view order_id) {
  if (is_valid_uuid(order_id)) return std::nullopt;
  return captain_error_reply(400, "Invalid order_id format: must be a valid UUID");
}

Response get_captain_order_route(WebServerState& state, const Request& req, const std::string& order_id) {
  if (auto refused = order_id_refusal(order_id)) return std::move(*refused);
  CaptainWriteCall call(state);
  if (auto refused = call.open(req, LockForm::Plain)) return std::move(*refused);
  auto order = get_captain_order(call.conn(), order_id);
  if (!order) return captain_error_reply(404, "Order not found");
  return order_reply(*order);
}

Response get_captain_order_items(WebServerState& state, const Request& req, const std::string& order_id) {
  if (auto refused = order_id_refusal(order_id)) return std::move(*refused);
  CaptainWriteCall call(state);
  if (auto refused = call.open(req, LockForm::Plain)) return std::move(*refused);
  auto lines = orders::get_order_items(call.conn(), call.services(), call.actor(), order_id);
  if (!lines) {
    captain_log()->error("Failed to query order items: {}", lines.error());
    return captain_error_reply(500, "Database error");
  }
  // The handheld shows which ticket took each line.
  for (auto& line : *lines) {
    auto number = call.conn().query_one<std::string>(
        "SELECT k.kot_number FROM kot_items ki JOIN kots k ON k.id = ki.kot_id WHERE ki.order_item_id = ?1 LIMIT 1",
        line.id);
    if (number) line.kot_number = *number;
  }
  return json_record_reply(*lines);
}

// ---------------------------------------------------------------- a line

std::string placeholders(std::size_t n, int first) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += (i > 0 ? ",?" : "?") + std::to_string(first + static_cast<int>(i));
  return out;
}

// The line's request checks, in the order the handheld learns of them.
std::optional<Response> line_refusal(const std::string& order_id, const AddOrderItemInput& in) {
  auto log = captain_log();
  if (!is_valid_uuid(order_id)) {
    log->warn("[CAPTAIN] add_order_item: invalid order_id format: {}", order_id);
    return captain_error_reply(400, "Invalid order_id format: must be a valid UUID");
  }
  if (in.quantity < 1 || in.quantity > 99) {
    log->warn("[CAPTAIN] add_order_item: invalid quantity: {}", in.quantity);
    return captain_error_reply(400, "Quantity must be between 1 and 99");
  }
  if (!is_valid_captain_id(in.item_id)) {
    log->warn("[CAPTAIN] add_order_item: invalid item_id: {}", in.item_id);
    return captain_error_reply(400, "Invalid item_id format");
  }
  if (in.variant_id && !is_valid_captain_id(*in.variant_id)) {
    log->warn("[CAPTAIN] add_order_item: invalid variant_id: {}", *in.variant_id);
    return captain_error_reply(400, "Invalid variant_id format");
  }
  if (in.addon_ids) {
    if (auto why = check_id_format(*in.addon_ids, "addon_ids")) {
      log->warn("[CAPTAIN] add_order_item: invalid addon_ids: {}", *why);
      return captain_error_reply(400, *why);
    }
  }
  if (!in.idempotency_key || in.idempotency_key->empty()) {
    return captain_error_reply(400, "Idempotency key is required to prevent duplicate order items");
  }
  if (!is_valid_uuid(*in.idempotency_key)) {
    log->warn("[CAPTAIN] add_order_item: invalid idempotency_key (must be UUID): {}", *in.idempotency_key);
    return captain_error_reply(400, "Invalid idempotency_key format: must be a valid UUID");
  }
  return std::nullopt;
}

struct MenuPrice {
  std::string name;
  double price = 0;
  double tax_rate = 0;
  std::string category_id;
  std::optional<std::string> hsn_code;
};
db::DbResult<MenuPrice> read_menu_price(const db::Row& row) {
  return MenuPrice{TRY(row.get<std::string>(0)), TRY(row.get<double>(1)), TRY(row.get<double>(2)),
                   TRY(row.get<std::string>(3)), TRY(row.get<std::optional<std::string>>(4))};
}

// The add-ons' group limits: the refusal of the first group over its
// smallest limit, or a database failure (logged) as a 500.
std::optional<Response> addon_group_refusal(db::Connection& conn, const std::vector<std::string>& ids) {
  auto log = captain_log();
  auto stmt = conn.prepare_cached("SELECT id, addon_group, max_selection FROM item_addons WHERE id IN (" +
                                  placeholders(ids.size(), 1) + ") AND is_active = 1");
  if (!stmt) {
    log->error("Failed to prepare max_selection query: {}", stmt.error().text());
    return captain_error_reply(500, "Database error");
  }
  for (std::size_t i = 0; i < ids.size(); ++i) (void)stmt->bind(static_cast<int>(i) + 1, ids[i]);
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> groups;  // group -> (count, limit)
  while (true) {
    auto more = stmt->step();
    if (!more) {
      log->error("Failed to query max_selection: {}", more.error().text());
      return captain_error_reply(500, "Database error");
    }
    if (!*more) break;
    auto group = stmt->row().get<std::optional<std::string>>(1);
    auto limit = stmt->row().get<std::int32_t>(2);
    if (!group || !limit) {
      log->error("Failed to read addon row: {}", (!group ? group.error() : limit.error()).text());
      return captain_error_reply(500, "Database error");
    }
    if (!*group) continue;
    auto [it, fresh] = groups.try_emplace(**group, 0, *limit);
    it->second.first += 1;
    it->second.second = std::min<std::int64_t>(it->second.second, *limit);
  }
  for (const auto& [group, counted] : groups) {
    if (counted.first > counted.second) {
      return captain_error_reply(400, "Maximum " + std::to_string(counted.second) + " addon(s) allowed for group '" +
                                          group + "'");
    }
  }
  return std::nullopt;
}

constexpr const char* kAlcoholicCategory =
    "WITH RECURSIVE ancestors(id, is_alcohol, parent_id, depth) AS ("
    "SELECT id, COALESCE(is_alcohol, 0), parent_id, 0 FROM categories WHERE id = ?1 "
    "UNION ALL "
    "SELECT c.id, COALESCE(c.is_alcohol, 0), c.parent_id, a.depth + 1 "
    "FROM categories c JOIN ancestors a ON c.id = a.parent_id WHERE a.depth < 64"
    ") SELECT MAX(is_alcohol) FROM ancestors";

Response add_captain_order_item(WebServerState& state, const Request& req, const std::string& order_id) {
  auto body = read_json_body<AddOrderItemInput>(req);
  if (auto* refused = std::get_if<Response>(&body)) return std::move(*refused);
  const AddOrderItemInput in = std::move(std::get<AddOrderItemInput>(body));
  auto log = captain_log();
  log->info("[CAPTAIN] add_order_item: order_id={}, item_id={}, qty={}", order_id, in.item_id, in.quantity);
  if (auto refused = line_refusal(order_id, in)) return std::move(*refused);
  log->info("[CAPTAIN] add_order_item: validations passed");
  const std::string& key = *in.idempotency_key;

  CaptainWriteCall call(state);
  if (auto refused = call.open(req, LockForm::Plain)) return std::move(*refused);
  if (auto refused = call.permit("order:create")) return std::move(*refused);
  const std::string user_key = *captain_user_tag(call.context().user_id);
  call.finish();
  if (auto refused = captain_rate_refusal(state, user_key, RateLimitAction::AddItem)) {
    log->warn("[CAPTAIN] add_order_item: rate limited");
    return std::move(*refused);
  }
  if (auto held = commands::refuse_edit_on_held_table(*state.db, state.services, commands::EditOf::order, order_id);
      !held.ok()) {
    return captain_error_reply(409, held.error());
  }

  if (auto refused = call.lock(LockForm::Plain)) return std::move(*refused);
  db::Connection& conn = call.conn();
  const SystemTime now = call.services().now();
  auto tx = conn.transaction();
  if (!tx) {
    log->error("Failed to begin transaction: {}", tx.error().text());
    return captain_error_reply(500, "Database error");
  }
  auto status = conn.query_one<std::string>("SELECT status FROM orders WHERE id = ?1", order_id);
  if (!status) return captain_error_reply(404, "Order not found");
  if (*status != "active") return captain_error_reply(409, "Cannot add items to " + *status + " order");
  // The key names at most one line in the whole database, whatever its order.
  auto stored_line = [&]() -> std::optional<models::OrderItem> {
    auto id = conn.query_one<std::string>("SELECT id FROM order_items WHERE idempotency_key = ?1", key);
    if (!id) return std::nullopt;
    log->info("[CAPTAIN] Idempotent add_order_item detected. Returning existing item: {}", *id);
    auto line = orders::fetch_order_item(conn, *id);
    return line ? std::optional<models::OrderItem>(*line) : std::nullopt;
  };
  if (auto earlier = stored_line()) return json_record_reply(*earlier);

  auto item = conn.query_row("SELECT name, price, tax_rate, category_id, hsn_code FROM menu_items WHERE id = ?1",
                             read_menu_price, in.item_id);
  if (!item) {
    log->error("[CAPTAIN] Menu item not found: item_id={}, error={}", in.item_id, item.error().text());
    return captain_error_reply(404, "Menu item not found: " + in.item_id);
  }
  double modifier = 0;
  std::optional<std::string> variant_name;
  if (in.variant_id) {
    auto variant = conn.query_row(
        "SELECT name, price_modifier FROM item_variants WHERE id = ?1 AND is_active = 1",
        [](const db::Row& row) -> db::DbResult<std::pair<std::string, double>> {
          return std::pair{TRY(row.get<std::string>(0)), TRY(row.get<double>(1))};
        },
        *in.variant_id);
    if (variant) {
      variant_name = variant->first;
      modifier = variant->second;
    }
  }
  double addon_total = 0;
  const std::vector<std::string> addon_ids = in.addon_ids.value_or(std::vector<std::string>{});
  if (!addon_ids.empty()) {
    if (auto refused = addon_group_refusal(conn, addon_ids)) return std::move(*refused);
    auto stmt = conn.prepare_cached("SELECT SUM(price) FROM item_addons WHERE id IN (" +
                                    placeholders(addon_ids.size(), 1) + ") AND is_active = 1");
    if (!stmt) {
      log->error("Failed to prepare addon query: {}", stmt.error().text());
      return captain_error_reply(500, "Database error");
    }
    for (std::size_t i = 0; i < addon_ids.size(); ++i) (void)stmt->bind(static_cast<int>(i) + 1, addon_ids[i]);
    if (auto more = stmt->step(); more && *more) {
      if (auto sum = stmt->row().get<std::optional<double>>(0); sum && *sum) addon_total = **sum;
    }
  }
  const double unit_price = item->price + modifier + addon_total;

  auto alcoholic = conn.query_one<std::optional<std::int32_t>>(kAlcoholicCategory, item->category_id);
  const bool is_liquor = alcoholic && *alcoholic && **alcoholic == 1;
  double tax_rate = item->tax_rate;
  if (is_liquor) {
    auto regime = conn.query_one<std::string>("SELECT COALESCE(tax_regime, 'india_gst') FROM settings WHERE id = 1");
    if (regime.value_or("india_gst") == "india_gst") {
      auto type = conn.query_one<std::string>("SELECT order_type FROM orders WHERE id = ?1", order_id);
      if (!type) {
        log->error("[CAPTAIN] Order not found for alcohol check: {}", type.error().text());
        return captain_error_reply(404, "Order not found");
      }
      if (*type != "dine_in") {
        log->warn("[CAPTAIN] add_order_item: blocked alcohol item on {} order", *type);
        return captain_error_reply(400, "Alcoholic beverages can only be added to dine-in orders");
      }
      tax_rate = conn.query_one<double>("SELECT COALESCE(liquor_vat_rate, 0) FROM settings WHERE id = 1").value_or(0);
    }
  }

  orders::NewLine line;
  line.id = new_uuid_v4();
  line.order_id = order_id;
  line.item_id = in.item_id;
  line.item_name = item->name;
  line.variant_id = in.variant_id;
  line.variant_name = variant_name;
  line.quantity = in.quantity;
  line.unit_price = unit_price;
  line.tax_rate = tax_rate;
  line.total_price = static_cast<double>(in.quantity) * unit_price;
  line.is_liquor = is_liquor;
  line.notes = in.notes;
  line.hsn_code = item->hsn_code;
  line.idempotency_key = key;
  line.created_at = captain_utc_text(now);
  if (auto inserted = orders::insert_line(conn, line); !inserted) {
    const std::string why = inserted.error().text();
    if (why.find("UNIQUE constraint failed") != std::string::npos && why.find("idempotency_key") != std::string::npos) {
      log->info("[CAPTAIN] Duplicate idempotency_key detected: {}", key);
      (void)tx->rollback();
      if (auto earlier = stored_line()) return json_record_reply(*earlier);
    }
    log->error("Failed to add order item: {}", why);
    return captain_error_reply(500, "Failed to add item");
  }
  for (const auto& addon_id : addon_ids) {
    auto addon = conn.query_row(
        "SELECT name, price FROM item_addons WHERE id = ?1 AND is_active = 1",
        [](const db::Row& row) -> db::DbResult<std::pair<std::string, double>> {
          return std::pair{TRY(row.get<std::string>(0)), TRY(row.get<double>(1))};
        },
        addon_id);
    if (!addon) {
      log->error("[CAPTAIN] Invalid addon_id '{}': {}", addon_id, addon.error().text());
      return captain_error_reply(400, "Invalid addon: " + addon_id);
    }
    if (auto stored = orders::insert_line_addon(conn, line.id, addon_id, addon->first, addon->second, line.created_at);
        !stored) {
      log->error("[CAPTAIN] Failed to insert addon '{}': {}", addon_id, stored.error().text());
      return captain_error_reply(500, "Failed to add addon: " + addon_id);
    }
  }
  if (auto cost = recipes::calculate_recipe_cost(conn, in.item_id); cost && *cost > 0) {
    (void)orders::set_line_food_cost(conn, line.id, *cost);
  }
  // The order's own bill rules (its snapshot, regime, charges, offers),
  // so the till's next edit computes the same totals.
  if (auto totals = orders::recalculate_order_totals_in_tx(conn, order_id, now); !totals) {
    log->error("[CAPTAIN] Failed to recalculate order totals for {}: {}", order_id, totals.error());
    return captain_error_reply(500, "Failed to recalculate order totals");
  }
  auto answer = orders::fetch_order_item(conn, line.id);
  if (auto committed = tx->commit(); !committed) {
    log->error("[CAPTAIN] Failed to commit add_order_item transaction: {}", committed.error().text());
    return captain_error_reply(500, "Failed to save item");
  }
  sync::broadcast_order_item_added(call.services().sync(), order_id, in.item_id, item->name, in.quantity, unit_price);
  sync::broadcast_order_updated(call.services().sync(), order_id, {"items", "totals"}, std::nullopt, std::nullopt,
                                std::nullopt);
  call.finish();
  if (!answer) {
    log->error("[CAPTAIN] add_order_item failed to fetch: {}", answer.error());
    return captain_error_reply(500, "Item created but failed to fetch");
  }
  return json_record_reply(*answer);
}

}  // namespace

Router captain_order_routes(const std::shared_ptr<WebServerState>& state) {
  Router r;
  r.add(http::verb::post, "/orders",
        [state](const Request& req, const RouteParams&) -> Reply { return create_captain_order(*state, req); });
  r.add(http::verb::get, "/orders/:id", [state](const Request& req, const RouteParams& p) -> Reply {
    return get_captain_order_route(*state, req, p.get("id"));
  });
  r.add(http::verb::get, "/orders/:id/items", [state](const Request& req, const RouteParams& p) -> Reply {
    return get_captain_order_items(*state, req, p.get("id"));
  });
  r.add(http::verb::post, "/orders/:id/items", [state](const Request& req, const RouteParams& p) -> Reply {
    return add_captain_order_item(*state, req, p.get("id"));
  });
  return r;
}

}  // namespace tavolyn::web
