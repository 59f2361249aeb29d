#include "models/orders/order_item.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

db::DbResult<OrderItem> order_item_from_row(const db::Row& row) { return models::from_row<OrderItem>(row); }

OrderItemView order_item_view(const OrderItem& item) {
  OrderItemView v;
  v.id = item.id;
  v.order_id = item.order_id;
  v.item_id = item.item_id;
  v.item_name = item.item_name;
  v.variant_id = item.variant_id;
  v.variant_name = item.variant_name;
  v.quantity = item.quantity;
  v.unit_price = item.unit_price;
  v.tax_rate = item.tax_rate;
  v.discount_percent = item.discount_percent;
  v.discount_amount = item.discount_amount;
  v.is_comp = item.is_comp;
  v.comp_reason = item.comp_reason;
  v.total_price = item.total_price;
  v.notes = item.notes;
  v.refunded_qty = item.refunded_qty;
  v.status = item.status;
  v.created_at = item.created_at;
  return v;
}

}  // namespace tavolyn::models
