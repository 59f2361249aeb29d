#include "commands/offers/order_offer.hpp"

#include <algorithm>
#include <optional>
#include <tuple>

#include "common/log.hpp"
#include "common/random.hpp"
#include "models/row.hpp"
#include "records/orders/order_store.hpp"

namespace tavolyn::offers {
namespace {

using models::column;

// An order's line as the offers evaluate it, read from the line and its item.
struct CartLineRow : CartItemForEvaluation {};
constexpr auto json_record(std::type_identity<CartLineRow>) {
  using R = CartLineRow;
  return json::record<R>("CartLineRow", column("order_item_id", &R::order_item_id), column("item_id", &R::item_id),
                         column("category_id", &R::category_id), column("quantity", &R::quantity),
                         column("unit_price", &R::unit_price), column("total_price", &R::total_price));
}

// The offer an order carries and what it took off.
struct AppliedOffer {
  std::optional<std::string> offer_id;
  std::optional<std::string> customer_phone;
  double discount = 0;
};
constexpr auto json_record(std::type_identity<AppliedOffer>) {
  using R = AppliedOffer;
  return json::record<R>("AppliedOffer", column("offer_id", &R::offer_id),
                         column("customer_phone", &R::customer_phone), column("discount", &R::discount));
}

}  // namespace

Status ensure_no_completed_payments(db::Connection& conn, std::string_view order_id) {
  auto paid = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM payments WHERE order_id = ?1 AND status = 'completed'", order_id);
  if (paid.ok() && *paid > 0) return err(kCompletedPaymentText);
  return {};
}

Result<std::vector<models::OfferReward>> load_offer_rewards(db::Connection& conn, std::string_view offer_id) {
  return conn.query_map(
      "SELECT r.id, r.offer_id, r.reward_type, r.item_id, mi.name AS item_name, r.category_id, "
      "c.name AS category_name, r.discount_type, r.discount_value, r.quantity, COALESCE(r.apply_to, 'all') AS apply_to, "
      "r.created_at FROM offer_rewards r LEFT JOIN menu_items mi ON mi.id = r.item_id "
      "LEFT JOIN categories c ON c.id = r.category_id WHERE r.offer_id = ?1",
      models::RowReader<models::OfferReward>{}, offer_id);
}

Result<std::vector<OfferRule>> load_offer_rules(db::Connection& conn, std::string_view offer_id) {
  return conn.query_map(
      "SELECT r.id, r.offer_id, r.rule_type, r.item_id, mi.name AS item_name, r.category_id, "
      "c.name AS category_name, r.min_quantity, r.min_amount, r.rule_order, r.created_at FROM offer_rules r "
      "LEFT JOIN menu_items mi ON mi.id = r.item_id LEFT JOIN categories c ON c.id = r.category_id "
      "WHERE r.offer_id = ?1 ORDER BY r.rule_order",
      models::RowReader<OfferRule>{}, offer_id);
}

Result<std::vector<CartItemForEvaluation>> load_order_cart_items(db::Connection& conn, std::string_view order_id) {
  return conn.query_map(
      "SELECT oi.id AS order_item_id, oi.item_id, mi.category_id, oi.quantity, oi.unit_price, oi.total_price "
      "FROM order_items oi JOIN menu_items mi ON mi.id = oi.item_id WHERE oi.order_id = ?1",
      [read = models::RowReader<CartLineRow>{}](const db::Row& row) mutable -> db::DbResult<CartItemForEvaluation> {
        return CartItemForEvaluation(TRY(read(row)));
      },
      order_id);
}

std::pair<bool, std::vector<std::string>> offer_rules_satisfied(const std::vector<OfferRule>& rules,
                                                                 const std::vector<CartItemForEvaluation>& items,
                                                                 double subtotal) {
  std::vector<std::string> affected;
  auto lines_where = [&](auto&& pick) {
    std::int32_t quantity = 0;
    std::vector<std::string> ids;
    for (const auto& item : items) {
      if (!pick(item)) continue;
      quantity += item.quantity;
      ids.push_back(item.order_item_id);
    }
    return std::pair{quantity, ids};
  };
  for (const auto& rule : rules) {
    std::pair<std::int32_t, std::vector<std::string>> lines;
    bool holds = false;
    if (rule.rule_type == "buy_item" && rule.item_id) {
      lines = lines_where([&](const auto& i) { return i.item_id == *rule.item_id; });
      holds = lines.first >= rule.min_quantity;
    } else if (rule.rule_type == "buy_category" && rule.category_id) {
      lines = lines_where([&](const auto& i) { return i.category_id == *rule.category_id; });
      holds = lines.first >= rule.min_quantity;
    } else if (rule.rule_type == "buy_quantity") {
      lines = lines_where([](const auto&) { return true; });
      holds = lines.first >= rule.min_quantity;
    } else if (rule.rule_type == "spend_amount" && rule.min_amount) {
      lines = lines_where([](const auto&) { return true; });
      holds = subtotal >= *rule.min_amount;
    }
    if (!holds) return {false, {}};
    affected.insert(affected.end(), lines.second.begin(), lines.second.end());
  }
  std::sort(affected.begin(), affected.end());
  affected.erase(std::unique(affected.begin(), affected.end()), affected.end());
  return {true, affected};
}

Result<bool> revalidate_order_offer(db::Connection& conn, std::string_view order_id) {
  auto offer_id = conn.query_one<std::optional<std::string>>("SELECT offer_id FROM orders WHERE id = ?1", order_id);
  if (!offer_id) return err("Order not found: " + offer_id.error().text());
  if (!*offer_id) return false;
  auto rules = TRY(load_offer_rules(conn, **offer_id));
  auto items = TRY(load_order_cart_items(conn, order_id));
  double subtotal = 0;
  for (const auto& item : items) subtotal += item.total_price;
  if (offer_rules_satisfied(rules, items, subtotal).first) return false;

  auto cleared = orders::clear_offer(conn, order_id);
  if (!cleared) return err("Failed to clear invalidated offer: " + cleared.error().text());
  auto removed = conn.execute("DELETE FROM order_offers WHERE order_id = ?1", order_id);
  if (!removed) return err("Failed to remove offer record: " + removed.error().text());
  log::get("tavolyn_lib::commands::offers")
      ->warn("Offer {} invalidated for order {}: rules no longer satisfied after item change", **offer_id, order_id);
  return true;
}

Result<bool> record_offer_usage_for_order(db::Connection& conn, std::string_view order_id) {
  auto applied = conn.query_row(
      "SELECT offer_id, customer_phone, COALESCE(offer_discount_amount, 0) AS discount FROM orders WHERE id = ?1",
      models::RowReader<AppliedOffer>{}, order_id);
  if (!applied) return err("Order not found: " + applied.error().text());
  auto& [offer_id, phone, discount] = *applied;
  if (!offer_id || !(discount > 0)) return false;
  auto recorded = conn.query_one<std::int64_t>("SELECT EXISTS(SELECT 1 FROM offer_usages WHERE order_id = ?1)",
                                               order_id);
  if (recorded.ok() && *recorded != 0) return false;
  auto exists = conn.query_one<std::int64_t>("SELECT EXISTS(SELECT 1 FROM offers WHERE id = ?1)", *offer_id);
  if (!exists || *exists == 0) {
    log::get("tavolyn_lib::commands::offers")
        ->warn("Offer {} was deleted after being applied to order {}. Skipping usage recording.", *offer_id,
               order_id);
    return false;
  }
  auto inserted = conn.execute(
      "INSERT INTO offer_usages (id, offer_id, order_id, customer_phone, discount_applied) VALUES (?1, ?2, ?3, ?4, ?5)",
      new_uuid_v4(), *offer_id, order_id, phone, discount);
  if (!inserted) return err("Failed to record usage: " + inserted.error().text());
  auto counted = conn.execute(
      "UPDATE offers SET usage_count = usage_count + 1, updated_at = datetime('now') WHERE id = ?1", *offer_id);
  if (!counted) return err("Failed to update usage count: " + counted.error().text());
  return true;
}

Result<bool> release_offer_usages(db::Connection& conn, std::string_view order_id) {
  auto offer_id =
      conn.query_one<std::string>("SELECT offer_id FROM offer_usages WHERE order_id = ?1 LIMIT 1", order_id);
  if (!offer_id) return false;
  auto deleted = conn.execute("DELETE FROM offer_usages WHERE order_id = ?1", order_id);
  if (!deleted) return err("Failed to delete offer usage: " + deleted.error().text());
  auto lowered = conn.execute(
      "UPDATE offers SET usage_count = MAX(usage_count - 1, 0), updated_at = datetime('now') WHERE id = ?1",
      *offer_id);
  if (!lowered) return err("Failed to decrement usage count: " + lowered.error().text());
  return true;
}

}  // namespace tavolyn::offers
