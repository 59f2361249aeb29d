/*
 * Brings the primary's purchasing data into this terminal's database: a JSON answer is cut into
 * elements, a reader turns each into a sync row, and a merge function from the stores writes it.
 * The whole merge runs in one transaction on the caller's connection, in the order suppliers,
 * stock items, orders, order lines, because later rows name earlier ones. A bad element is dropped
 * without stopping the rest, while a failure to begin or commit fails the call. The address to
 * pull from and the summary text of the counts are built here too.
 */
#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "commands/purchasing/purchase_order_store.hpp"
#include "commands/purchasing/purchasing.hpp"
#include "commands/stock/stock_store.hpp"

namespace tavolyn::purchasing {
namespace {

// The primary's answer is read leniently, key by key: a key that is absent
// or of another kind takes its default, and no element is refused for its
// shape.
class Element {
 public:
  // Keeps a reference, not a copy, so the JSON value must outlive the wrapper; merge_list builds
  // one just for the reader's call.
  explicit Element(const json::Value& v) : v_(v) {}

  std::string text(std::string_view key, std::string fallback = {}) const {
    const json::Value* f = find(key);
    // The fallback stands in for an absent or non-text value, not for an empty one: a unit sent as
    // "" stays "".
    return f != nullptr && f->is_string() ? f->as_string() : fallback;
  }
  std::optional<std::string> maybe_text(std::string_view key) const {
    const json::Value* f = find(key);
    if (f == nullptr || !f->is_string()) return std::nullopt;
    return f->as_string();
  }
  // An absent number and a sent 0 look the same here; fields where the difference counts go
  // through maybe_number.
  double number(std::string_view key) const { return maybe_number(key).value_or(0); }
  std::optional<double> maybe_number(std::string_view key) const {
    const json::Value* f = find(key);
    if (f == nullptr || !f->is_number()) return std::nullopt;
    return f->to_double();
  }
  // A JSON integer that fits; a fraction, a boolean or a text does not.
  std::optional<std::int64_t> whole(std::string_view key) const {
    const json::Value* f = find(key);
    if (f == nullptr) return std::nullopt;
    if (f->kind() == json::Value::Kind::Int) return f->as_int();
    // An unsigned value above the signed maximum would turn negative in the cast, so it is
    // answered as absent.
    if (f->kind() == json::Value::Kind::UInt &&
        f->as_uint() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(f->as_uint());
    }
    return std::nullopt;
  }
  std::optional<std::int32_t> whole32(std::string_view key) const {
    auto w = whole(key);
    // The range is tested before narrowing: 3000000000 fits 64 bits but not 32, so it is absent
    // and the caller's default applies.
    if (!w || *w < std::numeric_limits<std::int32_t>::min() || *w > std::numeric_limits<std::int32_t>::max()) {
      return std::nullopt;
    }
    return static_cast<std::int32_t>(*w);
  }

 private:
  // An element that is not an object finds no key, so a reader gives it an empty id and merge_list
  // skips it.
  const json::Value* find(std::string_view key) const { return v_.is_object() ? v_.find(key) : nullptr; }
  const json::Value& v_;
};

models::SyncSupplier read_supplier(const Element& e) {
  models::SyncSupplier r;
  r.id = e.text("id");
  r.name = e.text("name");
  r.contact_person = e.maybe_text("contactPerson");
  r.phone = e.maybe_text("phone");
  r.email = e.maybe_text("email");
  r.address = e.maybe_text("address");
  r.gst_number = e.maybe_text("gstNumber");
  r.payment_terms = e.maybe_text("paymentTerms");
  r.notes = e.maybe_text("notes");
  // A supplier sent without the flag counts as active; a sent 0 is kept.
  r.is_active = e.whole32("isActive").value_or(1);
  r.created_at = e.text("createdAt");
  r.updated_at = e.text("updatedAt");
  return r;
}

models::SyncStockItem read_stock_item(const Element& e) {
  models::SyncStockItem r;
  r.id = e.text("id");
  r.name = e.text("name");
  r.sku = e.maybe_text("sku");
  r.unit = e.text("unit", "unit");
  r.current_stock = e.number("currentStock");
  r.minimum_stock = e.number("minimumStock");
  r.cost_per_unit = e.number("costPerUnit");
  r.supplier_id = e.maybe_text("supplierId");
  r.expiry_date = e.maybe_text("expiryDate");
  r.storage_location = e.maybe_text("storageLocation");
  r.notes = e.maybe_text("notes");
  // The two flags default in opposite directions: without them an item is active and is not
  // liquor.
  r.is_active = e.whole32("isActive").value_or(1);
  r.is_liquor = e.whole32("isLiquor").value_or(0);
  // The bottle sizes and the open count must be whole numbers, so 750.5 reads as unset, while the
  // sealed count below may carry a fraction.
  r.bottle_size_ml = e.whole32("bottleSizeMl");
  r.default_peg_ml = e.whole32("defaultPegMl");
  r.current_open_bottles = e.whole32("currentOpenBottles");
  r.current_sealed_bottles = e.maybe_number("currentSealedBottles");
  r.alcohol_percentage = e.maybe_number("alcoholPercentage");
  r.created_at = e.text("createdAt");
  r.updated_at = e.text("updatedAt");
  return r;
}

models::SyncPurchaseOrder read_order(const Element& e) {
  models::SyncPurchaseOrder r;
  r.id = e.text("id");
  r.po_number = e.text("poNumber");
  r.supplier_id = e.text("supplierId");
  // The status is taken as sent; no list of known statuses is consulted here.
  r.status = e.text("status");
  r.order_date = e.text("orderDate");
  r.expected_date = e.maybe_text("expectedDate");
  r.received_date = e.maybe_text("receivedDate");
  r.subtotal = e.number("subtotal");
  r.tax_amount = e.number("taxAmount");
  r.discount_amount = e.number("discountAmount");
  r.total = e.number("total");
  // Stays unset when absent, so an order without a shortage amount differs from one with a
  // shortage of 0.
  r.shortage_amount = e.maybe_number("shortageAmount");
  r.notes = e.maybe_text("notes");
  r.created_by = e.maybe_text("createdBy");
  r.terminal_id = e.maybe_text("terminalId");
  r.created_at = e.text("createdAt");
  r.updated_at = e.text("updatedAt");
  return r;
}

models::SyncPurchaseOrderItem read_line(const Element& e) {
  models::SyncPurchaseOrderItem r;
  r.id = e.text("id");
  r.purchase_order_id = e.text("purchaseOrderId");
  r.stock_item_id = e.text("stockItemId");
  r.ordered_quantity = e.number("orderedQuantity");
  r.received_quantity = e.number("receivedQuantity");
  r.unit_cost = e.number("unitCost");
  r.tax_rate = e.number("taxRate");
  // The line total comes from the answer and is not worked out again from quantity, cost and tax.
  r.total_cost = e.number("totalCost");
  r.notes = e.maybe_text("notes");
  r.created_at = e.text("createdAt");
  return r;
}

// Merges every element of one list; an element without an id would store a
// row under the empty id, so it is skipped, and so is one whose statement
// fails (a missing supplier, a number another order holds). Counts what ran.
template <class Read, class Merge>
std::int64_t merge_list(db::Connection& conn, const json::Value& answer, std::string_view key, Read read,
                        Merge merge) {
  const json::Value* list = answer.is_object() ? answer.find(key) : nullptr;
  // A missing list counts as empty, so an answer holding none of the four lists still commits and
  // reports zeros.
  if (list == nullptr || !list->is_array()) return 0;
  std::int64_t merged = 0;
  for (const json::Value& element : list->as_array()) {
    auto row = read(Element(element));
    if (row.id.empty()) continue;
    // A failed merge is not passed on: the loop takes the next element and the transaction still
    // reaches its commit.
    if (merge(conn, row)) ++merged;
  }
  return merged;
}

}  // namespace

std::string purchase_data_counts_text(const PurchaseDataCounts& c) {
  return fmt::format("Synced {} suppliers, {} stock items, {} purchase orders, {} items", c.suppliers, c.stock_items,
                     c.purchase_orders, c.items);
}

// With web port 8080, "host" becomes "host:8080", "host:9000" is kept, and "a::b" becomes
// "[a::b]:8080".
std::string purchase_data_url(std::string_view address, std::uint16_t web_port) {
  std::string authority(address);
  bool has_port = false;
  // The empty test comes first because front() on an empty string is undefined.
  if (!authority.empty() && authority.front() == '[') {
    has_port = authority.find("]:") != std::string::npos;
  } else {
    // Outside brackets one colon separates host and port, while several can only be IPv6, which
    // needs brackets before a port can follow.
    const auto colons = std::count(authority.begin(), authority.end(), ':');
    if (colons == 1) has_port = true;
    if (colons > 1) authority = "[" + authority + "]";  // a bare IPv6 address
  }
  if (!has_port) authority += ":" + std::to_string(web_port);
  return "http://" + authority + "/api/sync/purchase-data";
}

// Counts are returned only after the commit, so a caller never reports rows that were not kept.
Result<PurchaseDataCounts> merge_purchase_data(db::Connection& conn, const json::Value& answer) {
  auto tx = conn.transaction();
  if (!tx) return err("Failed to start sync transaction: " + tx.error().text());
  PurchaseDataCounts c;
  // Suppliers go first because stock items and orders carry a supplier id.
  c.suppliers = merge_list(conn, answer, "suppliers", read_supplier,
                           [](db::Connection& k, const auto& r) { return merge_pulled_supplier(k, r).ok(); });
  c.stock_items = merge_list(conn, answer, "stockItems", read_stock_item,
                             [](db::Connection& k, const auto& r) { return stock::merge_pulled_stock_item(k, r).ok(); });
  c.purchase_orders = merge_list(conn, answer, "purchaseOrders", read_order,
                                 [](db::Connection& k, const auto& r) { return merge_pulled_order(k, r).ok(); });
  // Lines go last: they name both an order and a stock item, which must be stored by then.
  c.items = merge_list(conn, answer, "purchaseOrderItems", read_line,
                       [](db::Connection& k, const auto& r) { return merge_pulled_line(k, r).ok(); });
  if (auto done = tx->commit(); !done) return err("Failed to commit sync: " + done.error().text());
  return c;
}

}  // namespace tavolyn::purchasing
