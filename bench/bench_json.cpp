// Reading and writing a 10 MB full-sync-shaped bundle (lists of order and
// order-line records) with Tavolyn's JSON against nlohmann::json, in the same
// run. Each side reads text into the same structs and writes them back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace bench {

struct Order {
  std::string id;
  std::string order_number;
  std::string order_type;
  std::string status;
  std::optional<std::string> payment_mode;
  std::optional<std::string> table_number;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  double subtotal = 0;
  double tax_amount = 0;
  double cgst_amount = 0;
  double sgst_amount = 0;
  double discount_amount = 0;
  std::optional<std::string> discount_type;
  std::int32_t loyalty_points_redeemed = 0;
  std::int32_t loyalty_points_earned = 0;
  double service_charge = 0;
  double packaging_charge = 0;
  std::optional<double> service_charge_override;
  double round_off = 0;
  double grand_total = 0;
  std::optional<std::string> notes;
  std::optional<std::string> created_by;
  std::optional<std::string> terminal_id;
  std::int32_t version = 1;
  bool synced = false;
  std::optional<std::string> synced_at;
  std::string created_at;
  std::string updated_at;
  std::string source;
  std::optional<std::int32_t> token_number;
  bool sc_refunded = false;
  std::optional<std::int32_t> covers;
};

constexpr auto json_record(std::type_identity<Order>) {
  using namespace tavolyn::json;
  return record<Order>("Order", field("id", &Order::id), field("orderNumber", &Order::order_number),
                       field("orderType", &Order::order_type), field("status", &Order::status),
                       field("paymentMode", &Order::payment_mode), field("tableNumber", &Order::table_number),
                       field("customerName", &Order::customer_name), field("customerPhone", &Order::customer_phone),
                       field("subtotal", &Order::subtotal), field("taxAmount", &Order::tax_amount),
                       field("cgstAmount", &Order::cgst_amount), field("sgstAmount", &Order::sgst_amount),
                       field("discountAmount", &Order::discount_amount), field("discountType", &Order::discount_type),
                       field("loyaltyPointsRedeemed", &Order::loyalty_points_redeemed),
                       field("loyaltyPointsEarned", &Order::loyalty_points_earned),
                       field("serviceCharge", &Order::service_charge),
                       field("packagingCharge", &Order::packaging_charge),
                       field("serviceChargeOverride", &Order::service_charge_override),
                       field("roundOff", &Order::round_off), field("grandTotal", &Order::grand_total),
                       field("notes", &Order::notes), field("createdBy", &Order::created_by),
                       field("terminalId", &Order::terminal_id), field("version", &Order::version),
                       field("synced", &Order::synced), field("syncedAt", &Order::synced_at),
                       field("createdAt", &Order::created_at), field("updatedAt", &Order::updated_at),
                       field("source", &Order::source).defaults_to("pos"),
                       field("tokenNumber", &Order::token_number), field("scRefunded", &Order::sc_refunded),
                       field("covers", &Order::covers).skip_if_absent());
}

struct OrderItem {
  std::string id;
  std::string order_id;
  std::string item_id;
  std::string item_name;
  std::optional<std::string> variant_name;
  std::int32_t quantity = 1;
  double unit_price = 0;
  double tax_rate = 0;
  double total_price = 0;
  bool is_comp = false;
  std::optional<std::string> notes;
  std::string status;
  std::string created_at;
  std::optional<std::string> hsn_code;
  std::int32_t refunded_qty = 0;
};

constexpr auto json_record(std::type_identity<OrderItem>) {
  using namespace tavolyn::json;
  return record<OrderItem>("OrderItem", field("id", &OrderItem::id), field("orderId", &OrderItem::order_id),
                           field("itemId", &OrderItem::item_id), field("itemName", &OrderItem::item_name),
                           field("variantName", &OrderItem::variant_name), field("quantity", &OrderItem::quantity),
                           field("unitPrice", &OrderItem::unit_price), field("taxRate", &OrderItem::tax_rate),
                           field("totalPrice", &OrderItem::total_price), field("isComp", &OrderItem::is_comp),
                           field("notes", &OrderItem::notes), field("status", &OrderItem::status),
                           field("createdAt", &OrderItem::created_at), field("hsnCode", &OrderItem::hsn_code),
                           field("refundedQty", &OrderItem::refunded_qty));
}

struct Bundle {
  std::string terminal_id;
  std::string sync_date;
  std::vector<Order> orders;
  std::vector<OrderItem> order_items;
};

constexpr auto json_record(std::type_identity<Bundle>) {
  using namespace tavolyn::json;
  return record<Bundle>("FullSyncBundle", field("terminalId", &Bundle::terminal_id),
                        field("syncDate", &Bundle::sync_date), field("orders", &Bundle::orders),
                        field("orderItems", &Bundle::order_items));
}

// ---- the same structs through nlohmann::json ----

template <class T>
void put(nlohmann::json& j, const char* key, const std::optional<T>& v) {
  if (v) j[key] = *v;
  else j[key] = nullptr;
}
template <class T>
void put(nlohmann::json& j, const char* key, const T& v) {
  j[key] = v;
}
template <class T>
void take(const nlohmann::json& j, const char* key, std::optional<T>& v) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) v.reset();
  else v = it->get<T>();
}
template <class T>
void take(const nlohmann::json& j, const char* key, T& v) {
  j.at(key).get_to(v);
}

#define BENCH_FIELDS_ORDER(X)                                                                                  \
  X("id", id) X("orderNumber", order_number) X("orderType", order_type) X("status", status)                    \
  X("paymentMode", payment_mode) X("tableNumber", table_number) X("customerName", customer_name)               \
  X("customerPhone", customer_phone) X("subtotal", subtotal) X("taxAmount", tax_amount)                        \
  X("cgstAmount", cgst_amount) X("sgstAmount", sgst_amount) X("discountAmount", discount_amount)               \
  X("discountType", discount_type) X("loyaltyPointsRedeemed", loyalty_points_redeemed)                         \
  X("loyaltyPointsEarned", loyalty_points_earned) X("serviceCharge", service_charge)                           \
  X("packagingCharge", packaging_charge) X("serviceChargeOverride", service_charge_override)                   \
  X("roundOff", round_off) X("grandTotal", grand_total) X("notes", notes) X("createdBy", created_by)           \
  X("terminalId", terminal_id) X("version", version) X("synced", synced) X("syncedAt", synced_at)              \
  X("createdAt", created_at) X("updatedAt", updated_at) X("source", source) X("tokenNumber", token_number)     \
  X("scRefunded", sc_refunded)

#define BENCH_FIELDS_ITEM(X)                                                                                   \
  X("id", id) X("orderId", order_id) X("itemId", item_id) X("itemName", item_name)                             \
  X("variantName", variant_name) X("quantity", quantity) X("unitPrice", unit_price) X("taxRate", tax_rate)     \
  X("totalPrice", total_price) X("isComp", is_comp) X("notes", notes) X("status", status)                      \
  X("createdAt", created_at) X("hsnCode", hsn_code) X("refundedQty", refunded_qty)

void to_json(nlohmann::json& j, const Order& o) {
  j = nlohmann::json::object();
#define X(k, m) put(j, k, o.m);
  BENCH_FIELDS_ORDER(X)
#undef X
  if (o.covers) j["covers"] = *o.covers;
}
void from_json(const nlohmann::json& j, Order& o) {
#define X(k, m) take(j, k, o.m);
  BENCH_FIELDS_ORDER(X)
#undef X
  take(j, "covers", o.covers);
}
void to_json(nlohmann::json& j, const OrderItem& o) {
  j = nlohmann::json::object();
#define X(k, m) put(j, k, o.m);
  BENCH_FIELDS_ITEM(X)
#undef X
}
void from_json(const nlohmann::json& j, OrderItem& o) {
#define X(k, m) take(j, k, o.m);
  BENCH_FIELDS_ITEM(X)
#undef X
}
void to_json(nlohmann::json& j, const Bundle& b) {
  j = nlohmann::json{{"terminalId", b.terminal_id}, {"syncDate", b.sync_date}, {"orders", b.orders},
                     {"orderItems", b.order_items}};
}
void from_json(const nlohmann::json& j, Bundle& b) {
  j.at("terminalId").get_to(b.terminal_id);
  j.at("syncDate").get_to(b.sync_date);
  j.at("orders").get_to(b.orders);
  j.at("orderItems").get_to(b.order_items);
}

// ---- the document ----

Bundle make_bundle(std::size_t target_bytes) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> amount(10, 5000);
  Bundle b;
  b.terminal_id = "T1";
  b.sync_date = "2026-12-17";
  std::size_t approx = 0;
  for (int n = 0; approx < target_bytes; ++n) {
    Order o;
    o.id = "0b6f7c1e-8d5a-4c1b-9f3e-" + std::to_string(100000000000 + n);
    o.order_number = "ORD-" + std::to_string(n);
    o.order_type = n % 3 == 0 ? "dine_in" : n % 3 == 1 ? "takeaway" : "delivery";
    o.status = "completed";
    if (n % 3 == 2) o.payment_mode = "prepaid";
    if (n % 3 == 0) o.table_number = "T" + std::to_string(n % 40);
    if (n % 2) {
      o.customer_name = "Customer \"" + std::to_string(n) + "\" Sharma";
      o.customer_phone = "98" + std::to_string(10000000 + n);
    }
    o.subtotal = std::round(amount(rng) * 100) / 100;
    o.tax_amount = std::round(o.subtotal * 5) / 100;
    o.cgst_amount = o.tax_amount / 2;
    o.sgst_amount = o.tax_amount / 2;
    o.service_charge = n % 4 == 0 ? 10.5 : 0;
    o.round_off = -0.25;
    o.grand_total = o.subtotal + o.tax_amount + o.service_charge + o.round_off;
    if (n % 5 == 0) o.notes = "less spicy\nno onions";
    o.created_by = "user_owner";
    o.terminal_id = "T1";
    o.version = 3;
    o.synced = n % 2 == 0;
    o.created_at = "2026-12-17T12:34:56.789Z";
    o.updated_at = "2026-12-17T13:01:02.003Z";
    o.source = "pos";
    o.token_number = n % 100;
    if (n % 3 == 0) o.covers = 4;
    b.orders.push_back(o);
    approx += 900;
    for (int k = 0; k < 3; ++k) {
      OrderItem it;
      it.id = "5d1c2b3a-0000-4000-8000-" + std::to_string(100000000000 + n * 3 + k);
      it.order_id = o.id;
      it.item_id = "item_" + std::to_string((n * 7 + k) % 250);
      it.item_name = k == 0 ? "Paneer Tikka" : k == 1 ? "Butter Naan" : "Masala Chai (\xe0\xa4\x9a\xe0\xa4\xbe\xe0\xa4\xaf)";
      it.quantity = 1 + k;
      it.unit_price = std::round(amount(rng) * 10) / 100;
      it.tax_rate = 5.0;
      it.total_price = it.unit_price * it.quantity;
      it.status = "served";
      it.created_at = o.created_at;
      it.hsn_code = "996331";
      b.order_items.push_back(it);
      approx += 330;
    }
  }
  return b;
}

const std::string& document() {
  static const std::string doc = tavolyn::json::to_json(make_bundle(10 * 1024 * 1024));
  return doc;
}

// Each benchmark first checks once that its call gives the document's records.
bool holds_the_document(benchmark::State& state, const Bundle& b) {
  if (b.orders.empty() || b.order_items.size() != 3 * b.orders.size()) {
    state.SkipWithError("the records read back are not the document's");
    return false;
  }
  return true;
}

bool holds_the_document(benchmark::State& state, const tavolyn::Result<Bundle>& b) {
  if (!b.ok()) {
    state.SkipWithError(b.error().c_str());
    return false;
  }
  return holds_the_document(state, *b);
}

void BM_ReadRecords_Tavolyn(benchmark::State& state) {
  const std::string& doc = document();
  if (!holds_the_document(state, tavolyn::json::from_json<Bundle>(doc))) return;
  for (auto _ : state) {
    auto b = tavolyn::json::from_json<Bundle>(doc);
    benchmark::DoNotOptimize(b);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_ReadRecords_Nlohmann(benchmark::State& state) {
  const std::string& doc = document();
  if (!holds_the_document(state, nlohmann::json::parse(doc).get<Bundle>())) return;
  for (auto _ : state) {
    Bundle b = nlohmann::json::parse(doc).get<Bundle>();
    benchmark::DoNotOptimize(b);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_WriteRecords_Tavolyn(benchmark::State& state) {
  auto read = tavolyn::json::from_json<Bundle>(document());
  if (!holds_the_document(state, read)) return;
  const Bundle& b = *read;
  if (!holds_the_document(state, tavolyn::json::from_json<Bundle>(tavolyn::json::to_json(b)))) return;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = tavolyn::json::to_json(b);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_WriteRecords_Nlohmann(benchmark::State& state) {
  auto read = tavolyn::json::from_json<Bundle>(document());
  if (!holds_the_document(state, read)) return;
  const Bundle& b = *read;
  if (!holds_the_document(state, tavolyn::json::from_json<Bundle>(nlohmann::json(b).dump()))) return;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = nlohmann::json(b).dump();
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_ParseTree_Tavolyn(benchmark::State& state) {
  const std::string& doc = document();
  if (auto v = tavolyn::json::parse(doc); !v.ok()) return state.SkipWithError(v.error().c_str());
  for (auto _ : state) {
    auto v = tavolyn::json::parse(doc);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_ParseTree_Nlohmann(benchmark::State& state) {
  const std::string& doc = document();
  if (!nlohmann::json::parse(doc).is_object()) return state.SkipWithError("the document is not an object");
  for (auto _ : state) {
    auto v = nlohmann::json::parse(doc);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

BENCHMARK(BM_ReadRecords_Tavolyn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecords_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRecords_Tavolyn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRecords_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTree_Tavolyn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTree_Nlohmann)->Unit(benchmark::kMillisecond);

}  // namespace bench

BENCHMARK_MAIN();
