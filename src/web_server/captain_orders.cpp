/*
 * Serves the handheld's order routes: opening an order, reading it and its lines back, and adding
 * one line. A write uses its CaptainWriteCall in two spells: open() and permit() up to finish(),
 * then lock() up to a second finish() for the transaction. The rate limit and the table checks run
 * between the two. Each step hands a refusal back as a filled optional or a falsy result, and the
 * route returns it at once. Both writes look up the request's idempotency key before they store
 * anything, and broadcast only after the commit.
 */
#include "web_server/captain_orders.hpp"

#include <cmath>

#include "commands/kit/table_locks.hpp"
#include "commands/kots/handheld_reads.hpp"
#include "commands/orders/handheld_reads.hpp"
#include "commands/orders/numbering.hpp"
#include "commands/orders/orders.hpp"
#include "commands/orders/orders_args.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "common/utf8.hpp"
#include "db/business_date.hpp"
#include "json/json.hpp"
#include "records/orders/order_store.hpp"
#include "records/orders/totals.hpp"
#include "sync/manager_slot.hpp"
#include "sync/messages/broadcast.hpp"
#include "web_server/captain_requests.hpp"
#include "web_server/captain_routes.hpp"
#include "models/orders/invoice_serial.hpp"

namespace tavolyn::web {
namespace {

// Only the order type must be present in the struct's own terms. A dine-in order without a table
// number is accepted, and then no table is held, judged or asked for its covers.
struct CreateOrderInput {
  std::string order_type;
  std::optional<std::string> payment_mode;
  std::optional<std::string> table_number;
  std::optional<std::string> customer_id;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::optional<std::string> idempotency_key;
};
// Binds the camelCase keys of the body to the members. A member added to the struct needs its pair
// here as well, or nothing fills it from the request.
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
    // The prefix is added only where it is absent, so "no row" becomes "Order not found: no row"
    // and a text that already begins that way stays as it is. Callers pick the status themselves:
    // the read route answers 404, the create route 500.
    const std::string& why = stored.error();
    return err(why.starts_with("Order not found: ") ? why : "Order not found: " + why);
  }
  const models::Order& s = *stored;
  // The copy starts from an empty record on purpose. A field added to models::Order stays out of
  // the handheld's answer until it is copied here, whereas returning the stored order whole would
  // change the set of keys written.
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
  // Works on a copy, so the caller's text is untouched. The returned views point at string
  // literals and outlive that copy.
  std::string cleaned(trim_white_space(phone));
  // "+91" goes first, while it still stands as typed, then dashes, then blanks. "+91 98765-43210"
  // becomes " 98765-43210", " 9876543210" and at last "9876543210". A prefix broken up as "+9 1"
  // is not matched; it joins to "+91" only after its turn has passed, and the length check then
  // refuses the number.
  for (std::string_view drop : {"+91", "-", " "}) {
    for (auto at = cleaned.find(drop); at != std::string::npos; at = cleaned.find(drop, at)) cleaned.erase(at, drop.size());
  }
  // Nothing left means no phone was given: "", "  " and a bare "+91" are all accepted.
  if (cleaned.empty()) return std::nullopt;
  // The length is judged before the characters, so "98765abc" is told about ten digits, not about
  // letters.
  if (cleaned.size() != 10) return "Phone number must be 10 digits";
  for (char c : cleaned) {
    if (c < '0' || c > '9') return "Invalid phone number: must contain only digits";
  }
  // All ten characters are known to be digits by now, so comparing with '6' turns away exactly 0
  // to 5.
  if (cleaned[0] < '6') return "Invalid phone number: must start with 6, 7, 8, or 9";
  return std::nullopt;
}

Response order_reply(const models::Order& order) { return json_record_reply(order); }

Response create_captain_order(WebServerState& state, const Request& req) {
  auto body = read_json_body<CreateOrderInput>(req);
  if (auto* refused = std::get_if<Response>(&body)) return std::move(*refused);
  const CreateOrderInput in = std::move(std::get<CreateOrderInput>(body));
  auto log = captain_log();
  log->info("[CAPTAIN] create_order called: order_type={}, table={}", log::clip(in.order_type),
            in.table_number ? "Some(\"" + log::clip(*in.table_number) + "\")" : std::string("None"));
  // The match is exact and case-sensitive, so "Dine_In" is refused. Later branches compare with
  // the same "dine_in" literal and rely on this check.
  if (in.order_type != "dine_in" && in.order_type != "takeaway" && in.order_type != "delivery") {
    return captain_error_reply(400, "Invalid order type: " + in.order_type);
  }

  CaptainWriteCall call(state);
  if (auto refused = call.open(req, LockForm::Plain)) return std::move(*refused);
  if (auto refused = call.permit("order:create")) return std::move(*refused);
  // The user key and the waiter are copied before finish() because both are needed after it: the
  // key for the rate limit, the waiter for the table hold and for created_by.
  const std::string user_key = *captain_user_tag(call.context().user_id);
  const std::optional<std::string> waiter = call.context().user_id;
  call.finish();
  if (auto refused = captain_rate_refusal(state, user_key, RateLimitAction::CreateOrder)) return std::move(*refused);

  // A waiter's dine-in order holds its table for that waiter, as the
  // till's holds it for the till, by the one rule of the lock map.
  const bool dine_in = in.order_type == "dine_in" && in.table_number;
  // Keeps the answer of take_table_for_order for the end of the request. A request that creates no
  // order lets go of the table only when this is true, so a hold that stood before is not dropped
  // by a failed attempt.
  bool fresh_lock = false;
  if (dine_in) {
    // The call receives *state.db itself and not this call's connection, so it belongs between
    // finish() and the next lock(). A refusal here needs no clean-up, as nothing has been taken
    // yet.
    auto taken = commands::take_table_for_order(*state.db, state.services, *in.table_number, waiter);
    if (!taken) {
      log->warn("[CAPTAIN] create_order: table {}: {}", *in.table_number, taken.error());
      return captain_error_reply(409, taken.error());
    }
    fresh_lock = *taken;
  }
  // Filled only once the order is committed and read back. The code after the lambda tells by it
  // whether to attach an order to the table.
  std::string created;
  // The work sits in a lambda so that each of its many returns passes through the table's
  // settlement below. A return added outside it, between taking the table and that settlement,
  // would leave a fresh hold in place.
  Response reply = [&]() -> Response {
    if (auto refused = call.lock(LockForm::Plain)) return std::move(*refused);
    db::Connection& conn = call.conn();
    if (in.customer_phone) {
      if (auto refusal = phone_refusal(*in.customer_phone)) return captain_error_reply(400, *refusal);
    }
    // The key is looked up before the transaction and the table checks. A repeated request thus
    // gets its first order back, instead of being measured against that same order by the
    // second-order check. The order is answered as it stands now, and the new body is not compared
    // with it.
    if (in.idempotency_key) {
      if (!is_valid_uuid(*in.idempotency_key)) {
        return captain_error_reply(400, "Invalid idempotency_key format: must be a valid UUID");
      }
      auto earlier = orders::order_id_by_idempotency_key(conn, *in.idempotency_key);
      if (earlier) {
        auto order = get_captain_order(conn, *earlier);
        if (!order) {
          log->error("Failed to fetch existing order for idempotency key: {}", order.error());
          return captain_error_reply(500, "Database error");
        }
        return order_reply(*order);
      }
    }

    // One reading of the clock serves the order number, the business date, the invoice date and
    // the timestamp, so a request that runs across midnight cannot carry two different days.
    const SystemTime now = call.services().now();
    auto tx = conn.transaction();
    if (!tx) {
      log->error("Failed to begin transaction: {}", tx.error().text());
      return captain_error_reply(500, "Database error");
    }
    // The table's one order, judged where the order is written, as the
    // till's create_order judges it.
    if (dine_in) {
      // Both results are falsy when they refuse. The off-floor check answers 400, while a second
      // order at the table answers 409, the same status as a table that could not be taken above.
      if (auto off_floor = orders::refuse_table_off_floor(conn, *in.table_number); !off_floor) {
        return captain_error_reply(400, off_floor.error());
      }
      if (auto second = orders::refuse_second_order_at(conn, *in.table_number); !second) {
        return captain_error_reply(409, second.error());
      }
    }
    // The number is drawn inside the transaction that inserts the row using it, so the two belong
    // to one unit of work.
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
    row.invoice_date = models::invoice_date_at(now);
    row.at = captain_utc_text(now);
    // Covers come from the table and are read only for a dine-in order that names one. Any other
    // order leaves the row's covers at their default, even a takeaway that carries a table number.
    if (in.order_type == "dine_in" && in.table_number) {
      row.covers = orders::table_covers(conn, *in.table_number);
    }
    // A shift is not required: without one the row keeps its default shift_id and the order is
    // still created.
    if (auto shift = orders::newest_open_shift(conn)) row.shift_id = std::move(*shift);
    if (auto inserted = orders::insert_order(conn, row); !inserted) {
      log->error("Failed to create order: {}", inserted.error().text());
      return captain_error_reply(500, "Failed to create order");
    }
    // The creator and the key are written as updates after the insert but before the commit. A
    // committed order therefore already has its key, and a retry can find it. Moving either update
    // past the commit would open a gap in which a repeat goes unrecognised.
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
    // The order exists from here on, so a failed read answers 500 with a text that says so. A
    // retry under the same idempotency key then reaches the order through the lookup above.
    auto order = get_captain_order(conn, row.id);
    if (!order) {
      log->error("Failed to fetch created order: {}", order.error());
      return captain_error_reply(500, "Order created but failed to fetch");
    }
    // Sent after the commit, so no other device hears of an order that was never stored. The
    // values come from the row read back, not from the request.
    sync::broadcast_order_created(call.services().sync(), order->id, order->order_number, order->order_type,
                                  order->status, order->table_number, order->customer_name, std::nullopt,
                                  order->grand_total, order->created_at);
    created = order->id;
    call.finish();
    return order_reply(*order);
  }();
  // Runs after the lambda has returned, whichever way it went. A new order is attached to its
  // table; without one, only a hold that this request took is released.
  if (dine_in) {
    if (!created.empty()) {
      commands::attach_order_to_table(state.services, *in.table_number, created);
    } else if (fresh_lock) {
      commands::let_go_of_table(state.services, *in.table_number, waiter);
    }
  }
  return reply;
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
  // open() has already settled the session, and read() supplies the connection. What the lambda
  // returns is the route's answer, so a missing order is turned into its 404 inside.
  return call.read(LockForm::Plain, [&](db::Connection& conn) {
    auto order = get_captain_order(conn, order_id);
    if (!order) return captain_error_reply(404, "Order not found");
    return order_reply(*order);
  });
}

Response get_captain_order_items(WebServerState& state, const Request& req, const std::string& order_id) {
  if (auto refused = order_id_refusal(order_id)) return std::move(*refused);
  CaptainWriteCall call(state);
  if (auto refused = call.open(req, LockForm::Plain)) return std::move(*refused);
  return call.read(LockForm::Plain, [&](db::Connection& conn) {
    auto lines = orders::get_order_items(conn, call.services(), call.actor(), order_id);
    if (!lines) {
      captain_log()->error("Failed to query order items: {}", lines.error());
      return captain_error_reply(500, "Database error");
    }
    // The handheld shows which ticket took each line.
    for (auto& line : *lines) {
      auto number = kots::kot_number_of_line(conn, line.id);
      if (number) line.kot_number = *number;
    }
    return json_record_reply(*lines);
  });
}

// ---------------------------------------------------------------- a line

// The line's request checks, in the order the handheld learns of them.
std::optional<Response> line_refusal(const std::string& order_id, const AddOrderItemInput& in) {
  // The first failing check answers and the rest are skipped: quantity 0 with a malformed item id
  // is told only about the quantity. An empty result means the line may go on.
  auto log = captain_log();
  if (!is_valid_uuid(order_id)) {
    log->warn("[CAPTAIN] add_order_item: invalid order_id format: {}", log::clip(order_id));
    return captain_error_reply(400, "Invalid order_id format: must be a valid UUID");
  }
  // Both ends are allowed: 1 and 99 pass, 0 and 100 are refused.
  if (in.quantity < 1 || in.quantity > 99) {
    log->warn("[CAPTAIN] add_order_item: invalid quantity: {}", in.quantity);
    return captain_error_reply(400, "Quantity must be between 1 and 99");
  }
  if (!is_valid_captain_id(in.item_id)) {
    log->warn("[CAPTAIN] add_order_item: invalid item_id: {}", log::clip(in.item_id));
    return captain_error_reply(400, "Invalid item_id format");
  }
  if (in.variant_id && !is_valid_captain_id(*in.variant_id)) {
    log->warn("[CAPTAIN] add_order_item: invalid variant_id: {}", log::clip(*in.variant_id));
    return captain_error_reply(400, "Invalid variant_id format");
  }
  if (in.addon_ids) {
    if (auto why = check_id_format(*in.addon_ids, "addon_ids")) {
      log->warn("[CAPTAIN] add_order_item: invalid addon_ids: {}", log::clip(*why));
      return captain_error_reply(400, *why);
    }
  }
  // Unlike an order, a line cannot go without a key, because a resent request would otherwise add
  // the same item twice. An empty string counts as missing. The caller dereferences the key
  // straight after this function, so the check must stay.
  if (!in.idempotency_key || in.idempotency_key->empty()) {
    return captain_error_reply(400, "Idempotency key is required to prevent duplicate order items");
  }
  if (!is_valid_uuid(*in.idempotency_key)) {
    log->warn("[CAPTAIN] add_order_item: invalid idempotency_key (must be UUID): {}", log::clip(*in.idempotency_key));
    return captain_error_reply(400, "Invalid idempotency_key format: must be a valid UUID");
  }
  return std::nullopt;
}

Response add_captain_order_item(WebServerState& state, const Request& req, const std::string& order_id) {
  auto body = read_json_body<AddOrderItemInput>(req);
  if (auto* refused = std::get_if<Response>(&body)) return std::move(*refused);
  const AddOrderItemInput in = std::move(std::get<AddOrderItemInput>(body));
  auto log = captain_log();
  log->info("[CAPTAIN] add_order_item: order_id={}, item_id={}, qty={}", log::clip(order_id), log::clip(in.item_id),
            in.quantity);
  if (auto refused = line_refusal(order_id, in)) return std::move(*refused);
  log->info("[CAPTAIN] add_order_item: validations passed");
  // A reference into the constant input, which lives until the route returns. line_refusal has
  // proved that the key is there.
  const std::string& key = *in.idempotency_key;

  CaptainWriteCall call(state);
  if (auto refused = call.open(req, LockForm::Plain)) return std::move(*refused);
  if (auto refused = call.permit("order:create")) return std::move(*refused);
  // Copied before finish(), as in order creation: the key feeds the rate limit and the waiter the
  // table check.
  const std::string user_key = *captain_user_tag(call.context().user_id);
  const std::optional<std::string> waiter = call.context().user_id;
  call.finish();
  if (auto refused = captain_rate_refusal(state, user_key, RateLimitAction::AddItem)) {
    log->warn("[CAPTAIN] add_order_item: rate limited");
    return std::move(*refused);
  }
  // Asked with *state.db between the two spells, like the table hold of a new order. It goes by
  // the order id, since this request names no table.
  if (auto held =
          commands::refuse_edit_on_held_table(*state.db, state.services, commands::EditOf::order, order_id, waiter);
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
  // The status is read in the same transaction that writes the line. It is also judged before the
  // key, so a repeat sent after the order has left "active" gets 409 and not the stored line.
  auto status = orders::order_status(conn, order_id);
  if (!status) return captain_error_reply(404, "Order not found");
  if (*status != "active") return captain_error_reply(409, "Cannot add items to " + *status + " order");
  // The key names at most one line in the whole database, whatever its order.
  auto stored_line = [&]() -> std::optional<models::OrderItem> {
    auto id = orders::line_id_by_idempotency_key(conn, key);
    if (!id) return std::nullopt;
    log->info("[CAPTAIN] Idempotent add_order_item detected. Returning existing item: {}", *id);
    auto line = orders::fetch_order_item(conn, *id);
    return line ? std::optional<models::OrderItem>(*line) : std::nullopt;
  };
  if (auto earlier = stored_line()) return json_record_reply(*earlier);

  // The till's own pricing: a variant or add-on of another item, or an
  // inactive one, refuses the line here as it does there.
  auto stored = orders::store_priced_line(conn, order_id, in, captain_utc_text(now));
  if (!stored) {
    const orders::LineRefusal& refused = stored.error();
    using Kind = orders::LineRefusal::Kind;
    // Sorts refusals by what the handheld can do about them. A missing item or order is 404, and a
    // choice that the waiter can change is 400. Kinds that leave the switch by break share the log
    // line and the 500 below it.
    switch (refused.kind) {
      case Kind::item_not_found:
        log->error("[CAPTAIN] Menu item not found: item_id={}, error={}", in.item_id, refused.text());
        return captain_error_reply(404, "Menu item not found: " + in.item_id);
      case Kind::order_not_found:
        log->error("[CAPTAIN] Order not found for alcohol check: {}", refused.text());
        return captain_error_reply(404, "Order not found");
      case Kind::liquor_off_dine_in:
        log->warn("[CAPTAIN] add_order_item: blocked alcohol item on {} order", refused.subject);
        return captain_error_reply(400, refused.text());
      case Kind::unavailable:
        log->warn("[CAPTAIN] add_order_item: {} is unavailable", refused.subject);
        return captain_error_reply(400, refused.text());
      case Kind::no_drink_recipe:
      case Kind::addon_limit:
        return captain_error_reply(400, refused.text());
      case Kind::invalid_variant:
        log->error("[CAPTAIN] Invalid variant_id '{}': {}", refused.subject, refused.text());
        return captain_error_reply(400, "Invalid variant: " + refused.subject);
      case Kind::invalid_addon:
        log->error("[CAPTAIN] Invalid addon_id '{}': {}", refused.subject, refused.text());
        return captain_error_reply(400, "Invalid addon: " + refused.subject);
      case Kind::addon_not_stored:
        log->error("[CAPTAIN] Failed to insert addon '{}': {}", refused.subject, refused.text());
        return captain_error_reply(500, "Failed to add addon: " + refused.subject);
      case Kind::repeated_key:
        log->info("[CAPTAIN] Duplicate idempotency_key detected: {}", key);
        (void)tx->rollback();
        if (auto earlier = stored_line()) return json_record_reply(*earlier);
        break;
      case Kind::database:
        break;
    }
    log->error("Failed to add order item: {}", refused.text());
    return captain_error_reply(500, "Failed to add item");
  }
  // The order's own bill rules (its snapshot, regime, charges, offers),
  // so the till's next edit computes the same totals.
  if (auto totals = orders::recalculate_order_totals_in_tx(conn, order_id, now); !totals) {
    log->error("[CAPTAIN] Failed to recalculate order totals for {}: {}", order_id, totals.error());
    return captain_error_reply(500, "Failed to recalculate order totals");
  }
  // The line is read inside the transaction, but a failed read is reported only after the commit
  // and the broadcasts. By then the line is saved, and the other devices must hear of it even
  // though this caller gets a 500.
  auto answer = orders::fetch_order_item(conn, stored->id);
  if (auto committed = tx->commit(); !committed) {
    log->error("[CAPTAIN] Failed to commit add_order_item transaction: {}", committed.error().text());
    return captain_error_reply(500, "Failed to save item");
  }
  // Two messages leave for one change: the first describes the line itself, the second says that
  // the order's items and totals differ.
  sync::broadcast_order_item_added(call.services().sync(), order_id, in.item_id, stored->item_name, in.quantity,
                                   stored->unit_price);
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

// Each handler captures the shared pointer by value, so the state lives at least as long as the
// routes that use it. The "id" they pass on is raw path text; the handlers check that it is a UUID
// before using it.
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
