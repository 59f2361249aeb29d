#include <map>

#include "commands/bar/drink_recipes.hpp"
#include "commands/kit/order_hooks.hpp"
#include "commands/orders/handheld_reads.hpp"
#include "commands/orders/orders.hpp"
#include "commands/orders/payment_lock.hpp"
#include "commands/recipes/recipe_costing.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "db/error_kinds.hpp"
#include "models/menu/projections.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/orders/order_store.hpp"
#include "records/orders/totals.hpp"
#include "sync/messages/broadcast.hpp"
#include "tax/tax.hpp"

namespace tavolyn::orders {
namespace {

// A NULL tax rate makes the item unreadable; a NULL station is the kitchen,
// the column's default, as the KOTs route it.
constexpr const char* kMenuItem =
    "SELECT name, price, tax_rate, hsn_code, COALESCE(station, 'kitchen') AS station, category_id, "
    "(is_available IS 1) AS is_available FROM menu_items WHERE id = ?1";

// One step of the walk up the item's categories: the category's parent, and
// the largest `is_alcohol` so far (?2, none before the first step) by
// SQLite's own comparison of values, as MAX() compares them.
constexpr const char* kAlcoholicStep =
    "SELECT parent_id, CASE WHEN ?2 IS NULL THEN COALESCE(is_alcohol, 0) ELSE MAX(?2, COALESCE(is_alcohol, 0)) END "
    "FROM categories WHERE id = ?1";
// The walk's last step: it stops there should the links ever form a loop.
constexpr int kCategoryDepth = 16;

constexpr const char* kOrderType = "SELECT order_type FROM orders WHERE id = ?1";

// Variants and add-ons are looked up among the item's own: one of another
// item would otherwise price this line with that item's modifier.
constexpr const char* kVariant =
    "SELECT name, price_modifier FROM item_variants WHERE id = ?1 AND item_id = ?2 AND is_active = 1";
constexpr const char* kAddon =
    "SELECT name, price FROM item_addons WHERE id = ?1 AND item_id = ?2 AND is_active = 1";

using Refusal = LineRefusal::Kind;

// True when the largest `is_alcohol` over the item's category and its
// ancestors is the integer 1. Walked a category at a time: most items sit one
// or two levels deep, where a recursive query cost several times the reads.
bool in_alcoholic_category(db::Connection& conn, std::string_view category_id) {
  db::Value id = std::string(category_id);
  db::Value highest = db::Null{};
  for (int depth = 0; depth <= kCategoryDepth; ++depth) {
    auto stmt = conn.prepare_cached(kAlcoholicStep);
    if (!stmt || !stmt->bind_all(id, highest)) return false;
    auto found = stmt->step();
    if (!found) return false;
    if (!*found) break;
    const db::Row row = stmt->row();
    highest = row.value(1);
    if (row.is_null(0)) break;
    id = row.value(0);
  }
  const auto* flag = std::get_if<std::int64_t>(&highest);
  return flag != nullptr && *flag == 1;
}

LineRefusal refusal(Refusal kind, std::string message, std::string subject = {}) {
  return LineRefusal{kind, std::move(message), std::move(subject)};
}

// No group may carry more of the listed add-ons than its smallest
// `max_selection`; add-ons without a group are never limited.
Result<void, LineRefusal> check_addon_groups(db::Connection& conn, std::string_view item_id,
                                             const std::vector<std::string>& ids) {
  auto database = [](const db::DbError& e) { return refusal(Refusal::database, e.text()); };
  std::string sql = "SELECT id, addon_group, max_selection FROM item_addons WHERE is_active = 1 AND item_id = ?1 "
                    "AND id IN (";
  for (std::size_t i = 0; i < ids.size(); ++i) sql += (i > 0 ? ", ?" : "?") + std::to_string(i + 2);
  sql += ")";
  // One text per count of add-ons, so that a till's usual lines share a few statements.
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return err(database(stmt.error()));
  if (auto bound = stmt->bind(1, item_id); !bound) return err(database(bound.error()));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (auto bound = stmt->bind(static_cast<int>(i + 2), ids[i]); !bound) return err(database(bound.error()));
  }
  struct Group {
    int count = 0;
    std::int32_t limit = 0;
  };
  std::map<std::string, Group> groups;
  models::RowReader<models::AddonGroupLimit> read;
  for (;;) {
    auto more = stmt->step();
    if (!more) return err(database(more.error()));
    if (!*more) break;
    auto row = read(stmt->row());
    if (!row) return err(database(row.error()));
    auto [group, limit] = std::move(row).value();
    if (!group) continue;
    auto [it, fresh] = groups.try_emplace(*group, Group{0, limit});
    it->second.count += 1;
    it->second.limit = std::min(it->second.limit, limit);
  }
  for (const auto& [name, group] : groups) {
    if (group.count > group.limit) {
      return err(refusal(Refusal::addon_limit, "Maximum " + std::to_string(group.limit) +
                                                   " addon(s) allowed for group '" + name + "'"));
    }
  }
  return {};
}

struct Priced {
  double unit_price = 0;
  double tax_rate = 0;
  bool is_liquor = false;
  std::optional<std::string> variant_name;
};

// The menu's price, the liquor rules, the variant.
Result<std::pair<models::MenuItemForLine, Priced>, LineRefusal> price_line(db::Connection& conn,
                                                                         std::string_view order_id,
                                                                         const AddOrderItemInput& in) {
  auto line = menu_line(conn, in.item_id);
  if (!line) return err(refusal(Refusal::item_not_found, "Menu item not found: " + line.error().text()));
  auto& item = line->item;
  // Switched off or deleted, the dish is off the menu the till and the
  // handhelds sell from: a cart or a handheld that still shows it sells
  // nothing of it.
  if (item.is_available != 1) {
    return err(refusal(Refusal::unavailable, "Cannot add \"" + item.name + "\": it is marked unavailable in the menu",
                       item.name));
  }
  Priced p;
  p.is_liquor = line->is_liquor;
  p.tax_rate = line->tax_rate;
  if (p.is_liquor && tax::tax_regime_from_settings(conn) == "india_gst") {
    auto type = conn.query_one<std::string>(kOrderType, order_id);
    if (!type) return err(refusal(Refusal::order_not_found, "Order not found: " + type.error().text()));
    if (*type != "dine_in") {
      return err(refusal(Refusal::liquor_off_dine_in, "Alcoholic beverages can only be added to dine-in orders", *type));
    }
  }
  if (item.station == "bar" && p.is_liquor) {
    auto recipe = bar::has_drink_recipe(conn, in.item_id, in.variant_id);
    if (!recipe || !*recipe) {
      return err(refusal(Refusal::no_drink_recipe,
                         "Cannot add \"" + item.name +
                             "\": no drink recipe configured. Please configure a recipe in Menu Management before "
                             "adding this liquor item to an order."));
    }
  }
  double modifier = 0;
  if (in.variant_id) {
    auto variant = active_variant_of(conn, *in.variant_id, in.item_id);
    if (!variant) {
      return err(refusal(Refusal::invalid_variant,
                         "Invalid variant_id '" + *in.variant_id + "': " + variant.error().text(), *in.variant_id));
    }
    p.variant_name = variant->name;
    modifier = variant->price_modifier;
  }
  p.unit_price = item.price + modifier;
  return std::pair{std::move(item), std::move(p)};
}

}  // namespace

db::DbResult<MenuLine> menu_line(db::Connection& conn, std::string_view item_id) {
  MenuLine line{TRY(conn.query_row(kMenuItem, models::RowReader<models::MenuItemForLine>{}, item_id)), false, 0};
  line.is_liquor = in_alcoholic_category(conn, line.item.category_id);
  line.tax_rate = line.item.tax_rate;
  if (line.is_liquor && tax::tax_regime_from_settings(conn) == "india_gst") {
    auto tax = models::read_settings<models::TaxSettings>(conn);
    line.tax_rate = tax ? tax->liquor_vat_rate.value_or(0) : 0;
  }
  return line;
}

db::DbResult<models::VariantPrice> active_variant_of(db::Connection& conn, std::string_view variant_id,
                                                     std::string_view item_id) {
  return conn.query_row(kVariant, models::RowReader<models::VariantPrice>{}, variant_id, item_id);
}

db::DbResult<models::AddonPrice> active_addon_of(db::Connection& conn, std::string_view addon_id,
                                                 std::string_view item_id) {
  return conn.query_row(kAddon, models::RowReader<models::AddonPrice>{}, addon_id, item_id);
}

Result<StoredLine, LineRefusal> store_priced_line(db::Connection& conn, std::string_view order_id,
                                                  const AddOrderItemInput& in, const std::string& created_at) {
  auto database = [](const db::DbError& e) { return refusal(Refusal::database, e.text()); };
  auto [item, priced] = TRY(price_line(conn, order_id, in));
  const std::vector<std::string> addon_ids = in.addon_ids.value_or(std::vector<std::string>{});
  // Every add-on is checked before anything is written: one of another item,
  // or an inactive one, refuses the whole line.
  std::vector<models::AddonPrice> addons;
  if (!addon_ids.empty()) {
    TRY(check_addon_groups(conn, in.item_id, addon_ids));
    for (const auto& addon_id : addon_ids) {
      auto addon = active_addon_of(conn, addon_id, in.item_id);
      if (!addon) {
        return err(refusal(Refusal::invalid_addon, "Invalid addon_id '" + addon_id + "': " + addon.error().text(),
                           addon_id));
      }
      addons.push_back(std::move(addon).value());
    }
  }
  double unit_price = priced.unit_price;
  for (const auto& addon : addons) unit_price += addon.price;
  // The cost of one portion goes in with the line, so that the line is
  // written once; a recipe that cannot be costed leaves it unset. A drink is
  // costed by what its variant pours.
  std::optional<double> food_cost;
  if (auto cost = recipes::calculate_portion_cost(conn, in.item_id, in.variant_id); cost.ok() && *cost > 0) {
    food_cost = *cost;
  }

  StoredLine stored{new_uuid_v4(), item.name, unit_price};
  auto inserted = insert_line(conn, {.id = stored.id,
                                     .order_id = std::string(order_id),
                                     .item_id = in.item_id,
                                     .item_name = item.name,
                                     .variant_id = in.variant_id,
                                     .variant_name = priced.variant_name,
                                     .quantity = in.quantity,
                                     .unit_price = unit_price,
                                     .tax_rate = priced.tax_rate,
                                     .total_price = unit_price * in.quantity,
                                     .is_liquor = priced.is_liquor,
                                     .notes = in.notes,
                                     .hsn_code = item.hsn_code,
                                     .idempotency_key = in.idempotency_key.value_or(std::string()),
                                     .created_at = created_at,
                                     .food_cost = food_cost});
  if (!inserted) {
    if (db::is_unique_violation(inserted.error())) {
      return err(refusal(Refusal::repeated_key, "Order item already added (duplicate idempotency key)"));
    }
    return err(database(inserted.error()));
  }
  for (std::size_t i = 0; i < addons.size(); ++i) {
    if (auto row = insert_line_addon(conn, stored.id, addon_ids[i], addons[i].name, addons[i].price, created_at);
        !row) {
      return err(refusal(Refusal::addon_not_stored, row.error().text(), addon_ids[i]));
    }
  }
  return stored;
}

Status check_order_item_input(const AddOrderItemInput& in) {
  if (in.quantity < 1) return err("Quantity must be a positive number");
  if (in.quantity > kMaxLineQuantity) return err("Quantity cannot exceed " + std::to_string(kMaxLineQuantity));
  if (!in.idempotency_key || in.idempotency_key->empty()) {
    return err("Idempotency key is required to prevent duplicate order items");
  }
  return {};
}

Result<AddedLine> add_line(db::Connection& conn, const Services& services, std::string_view order_id,
                           const AddOrderItemInput& in, KeyAnswers keys) {
  TRY(check_order_item_input(in));
  const std::string& key = *in.idempotency_key;
  TRY(ensure_order_not_payment_locked(conn, order_id));

  // A repeated request gets the line its first call stored, whatever it asks
  // now. Where the answer is this order's own (a kitchen send's lines and
  // tickets), another order's line under the key was no call of this
  // order's: answering with it would hand that order's line and tickets to
  // this one as if they were its own.
  if (auto stored = line_id_by_idempotency_key(conn, key); stored.ok()) {
    if (keys == KeyAnswers::this_order_only) {
      const auto elsewhere = TRY(conn.query_optional<std::string>(
          "SELECT o.order_number FROM order_items i JOIN orders o ON o.id = i.order_id WHERE i.id = ?1 AND "
          "i.order_id <> ?2",
          *stored, order_id));
      if (elsewhere) return err("Item key " + key + " belongs to order " + *elsewhere);
    }
    log::get("tavolyn_lib::commands::billing")
        ->info("Idempotent add_order_item request detected. Returning existing item: {}", *stored);
    return AddedLine{*stored, true};
  }
  // A line can go only where it can still be paid: a paid order takes no
  // further payment, and a completed or cancelled one is closed. An order
  // that cannot be read is left to the insert, which names it.
  if (auto status = order_status(conn, order_id);
      status && (*status == "paid" || *status == "completed" || *status == "cancelled")) {
    return err("Cannot add items to a " + *status + " order. Start a new order instead.");
  }

  auto stored = TRY(store_priced_line(conn, order_id, in, format_local_rfc3339(services.now())));
  TRY(commands::order_hooks::revalidate_offer(conn, order_id));
  TRY(recalculate_order_totals_in_tx(conn, order_id, services.now()));
  return AddedLine{stored.id, false};
}

void announce_line_added(const Services& services, std::string_view order_id, const OrderItem& line) {
  sync::broadcast_order_updated(services.sync(), order_id, {"items", "totals"}, std::nullopt, std::nullopt,
                                std::nullopt);
  sync::broadcast_order_item_added(services.sync(), order_id, line.item_id, line.item_name, line.quantity,
                                   line.unit_price);
}

Result<OrderItem> add_order_item(db::Connection& conn, const Services& services, const Actor&,
                                 std::string_view order_id, const AddOrderItemInput& in) {
  TRY(check_order_item_input(in));
  auto tx = TRY(conn.transaction());
  auto added = TRY(add_line(conn, services, order_id, in));
  if (added.repeated) {
    TRY(tx.rollback());
    return fetch_order_item(conn, added.id);
  }
  TRY(tx.commit());
  auto line = TRY(fetch_order_item(conn, added.id));
  announce_line_added(services, order_id, line);
  return line;
}

}  // namespace tavolyn::orders
