#pragma once
// One order line (a row of `order_items`, all columns but `idempotency_key`),
// and the view in which an order's lines are listed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "json/json.hpp"
#include "models/tax_breakdown.hpp"

namespace tavolyn::models {

struct OrderItem {
  std::string id;
  std::string order_id;
  std::string item_id;
  std::string item_name;
  std::optional<std::string> variant_id;
  std::optional<std::string> variant_name;
  std::int32_t quantity = 0;
  double unit_price = 0;
  double tax_rate = 0;
  double discount_percent = 0;
  double discount_amount = 0;
  bool is_comp = false;
  std::optional<std::string> comp_reason;
  double total_price = 0;
  bool is_liquor = false;
  std::optional<std::string> notes;
  std::optional<std::string> hsn_code;
  std::int32_t refunded_qty = 0;
  std::string status;
  std::string created_at;
  std::optional<double> food_cost;  // absent until the line's recipe is costed
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderItem>) {
  using namespace tavolyn::json;
  using I = OrderItem;
  return record<I>("OrderItem", field("id", &I::id).column("id"), field("orderId", &I::order_id).column("order_id"),
                   field("itemId", &I::item_id).column("item_id"),
                   field("itemName", &I::item_name).column("item_name"),
                   field("variantId", &I::variant_id).column("variant_id"),
                   field("variantName", &I::variant_name).column("variant_name"),
                   field("quantity", &I::quantity).column("quantity"),
                   field("unitPrice", &I::unit_price).column("unit_price"),
                   field("taxRate", &I::tax_rate).column("tax_rate"),
                   field("discountPercent", &I::discount_percent).column("discount_percent"),
                   field("discountAmount", &I::discount_amount).column("discount_amount"),
                   field("isComp", &I::is_comp).column("is_comp"),
                   field("compReason", &I::comp_reason).column("comp_reason"),
                   field("totalPrice", &I::total_price).column("total_price"),
                   field("isLiquor", &I::is_liquor).column("is_liquor"), field("notes", &I::notes).column("notes"),
                   field("hsnCode", &I::hsn_code).column("hsn_code"),
                   field("refundedQty", &I::refunded_qty).column("refunded_qty"),
                   field("status", &I::status).column("status"),
                   field("createdAt", &I::created_at).column("created_at"),
                   field("foodCost", &I::food_cost).column("food_cost"));
}

// The select list that every query feeding order_item_from_row() begins with.
// A NULL discount, flag or refunded quantity reads as 0; the COALESCE results
// keep their column's name so the row is read by name like any other.
inline constexpr std::string_view ORDER_ITEM_COLUMNS =
    "id, order_id, item_id, item_name, variant_id, variant_name, quantity, unit_price, tax_rate, "
    "COALESCE(discount_percent, 0) AS discount_percent, COALESCE(discount_amount, 0) AS discount_amount, "
    "COALESCE(is_comp, 0) AS is_comp, comp_reason, total_price, COALESCE(is_liquor, 0) AS is_liquor, notes, "
    "hsn_code, COALESCE(refunded_qty, 0) AS refunded_qty, status, created_at, food_cost";

// The same list for queries that join `order_items` under the alias `oi`.
inline constexpr std::string_view ORDER_ITEM_COLUMNS_OI =
    "oi.id AS id, oi.order_id AS order_id, oi.item_id AS item_id, oi.item_name AS item_name, "
    "oi.variant_id AS variant_id, oi.variant_name AS variant_name, oi.quantity AS quantity, "
    "oi.unit_price AS unit_price, oi.tax_rate AS tax_rate, COALESCE(oi.discount_percent, 0) AS discount_percent, "
    "COALESCE(oi.discount_amount, 0) AS discount_amount, COALESCE(oi.is_comp, 0) AS is_comp, "
    "oi.comp_reason AS comp_reason, oi.total_price AS total_price, COALESCE(oi.is_liquor, 0) AS is_liquor, "
    "oi.notes AS notes, oi.hsn_code AS hsn_code, COALESCE(oi.refunded_qty, 0) AS refunded_qty, oi.status AS status, "
    "oi.created_at AS created_at, oi.food_cost AS food_cost";

// One line from a row selected with ORDER_ITEM_COLUMNS (either form); columns
// after them are not read. Fails with the database layer's error for the
// first column that does not hold its field's kind (a NULL quantity, price,
// status or time among them).
db::DbResult<OrderItem> order_item_from_row(const db::Row& row);

// An order's line as the front end and the waiters' devices list it: the
// stored fields without `isLiquor`, `hsnCode` and `foodCost`, plus the
// line's add-on ids and the number of a KOT that holds it. Only written.
struct OrderItemView {
  std::string id;
  std::string order_id;
  std::string item_id;
  std::string item_name;
  std::optional<std::string> variant_id;
  std::optional<std::string> variant_name;
  std::int32_t quantity = 0;
  double unit_price = 0;
  double tax_rate = 0;
  double discount_percent = 0;
  double discount_amount = 0;
  bool is_comp = false;
  std::optional<std::string> comp_reason;
  double total_price = 0;
  std::optional<std::string> notes;
  std::int32_t refunded_qty = 0;
  std::string status;
  std::string created_at;
  std::vector<std::string> addon_ids;   // `addon_id` of the line's `order_item_addons` rows
  std::vector<std::string> addon_names;  // their `addon_name`, in the same order
  std::optional<std::string> kot_number;  // absent while the line is on no KOT
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderItemView>) {
  using namespace tavolyn::json;
  using V = OrderItemView;
  return record<V>("OrderItemView", field("id", &V::id).column("id"),
                   field("orderId", &V::order_id).column("order_id"), field("itemId", &V::item_id).column("item_id"),
                   field("itemName", &V::item_name).column("item_name"),
                   field("variantId", &V::variant_id).column("variant_id"),
                   field("variantName", &V::variant_name).column("variant_name"),
                   field("quantity", &V::quantity).column("quantity"),
                   field("unitPrice", &V::unit_price).column("unit_price"),
                   field("taxRate", &V::tax_rate).column("tax_rate"),
                   field("discountPercent", &V::discount_percent).column("discount_percent"),
                   field("discountAmount", &V::discount_amount).column("discount_amount"),
                   field("isComp", &V::is_comp).column("is_comp"),
                   field("compReason", &V::comp_reason).column("comp_reason"),
                   field("totalPrice", &V::total_price).column("total_price"),
                   field("notes", &V::notes).column("notes"),
                   field("refundedQty", &V::refunded_qty).column("refunded_qty"),
                   field("status", &V::status).column("status"),
                   field("createdAt", &V::created_at).column("created_at"),
                   field("addonIds", &V::addon_ids), field("addonNames", &V::addon_names),
                   field("kotNumber", &V::kot_number).skip_if_absent());
}

// One add-on chosen on an order line (a row of `order_item_addons` but its id
// and time): the name and price as they stood when the line was added. The
// line's unit price already includes `price`.
struct OrderItemAddon {
  std::string order_item_id;
  std::string addon_id;
  std::string addon_name;
  double price = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderItemAddon>) {
  using namespace tavolyn::json;
  using A = OrderItemAddon;
  return record<A>("OrderItemAddon", field("orderItemId", &A::order_item_id).column("order_item_id"),
                   field("addonId", &A::addon_id).column("addon_id"),
                   field("addonName", &A::addon_name).column("addon_name"), field("price", &A::price).column("price"));
}

// The add-ons of an order's lines by line id, each line's in the order they
// were chosen; a line without add-ons has no entry.
using AddonsByLine = std::map<std::string, std::vector<OrderItemAddon>, std::less<>>;

// The view of a stored line, before its add-ons and KOT number are looked up.
OrderItemView order_item_view(const OrderItem& item);

// One tax component of one order (a row of `order_tax_breakdown`).
struct OrderTaxOwner {
  std::string id;
  std::string order_id;
  static constexpr std::string_view record_name = "OrderTaxBreakdown";
  static constexpr std::string_view owner_key = "orderId";
  static constexpr std::string_view owner_column = "order_id";
  static constexpr auto owner = &OrderTaxOwner::order_id;
};
using OrderTaxBreakdown = TaxBreakdown<OrderTaxOwner>;

}  // namespace tavolyn::models
