#include "web_server/kds_views.hpp"

#include "json/reader.hpp"

namespace tavolyn::web {

const char* const kKdsKotListSelect =
    "SELECT k.id, k.order_id, k.kot_number, k.station, k.status, k.priority, k.printed, k.printed_at, "
    "k.terminal_id, k.version, k.created_at, k.acknowledged_at, k.preparing_at, k.ready_at, k.served_at, "
    "k.completed_at, k.stock_deducted_at, o.order_type, o.table_number, o.customer_name, k.captain_id, o.source, "
    "ao.platform_order_number FROM kots k LEFT JOIN orders o ON k.order_id = o.id "
    "LEFT JOIN aggregator_orders ao ON ao.order_id = o.id";

namespace {

constexpr const char* kSingleSelect =
    "SELECT k.id, k.order_id, k.kot_number, k.station, k.status, k.priority, k.printed, k.printed_at, "
    "k.terminal_id, k.version, k.created_at, k.acknowledged_at, k.preparing_at, k.ready_at, "
    "k.completed_at, k.stock_deducted_at, o.order_type, o.table_number, o.customer_name, o.source, "
    "ao.platform_order_number FROM kots k LEFT JOIN orders o ON k.order_id = o.id "
    "LEFT JOIN aggregator_orders ao ON ao.order_id = o.id WHERE k.id = ?1";

constexpr const char* kItemColumns =
    "SELECT id, kot_id, order_item_id, item_name, variant_name, quantity, notes, status, allergens, created_at "
    "FROM kot_items";

// Reads the columns of one row into keys, in the order the keys are given.
class RowObject {
 public:
  explicit RowObject(const db::Row& row) : row_(row) {}

  db::DbResult<void> text(const char* key) {
    out_.push_back({key, TRY(row_.get<std::string>(at_++))});
    return {};
  }
  db::DbResult<void> optional_text(const char* key) {
    auto v = TRY(row_.get<std::optional<std::string>>(at_++));
    out_.push_back({key, v ? json::Value(std::move(*v)) : json::Value(nullptr)});
    return {};
  }
  db::DbResult<void> text_or(const char* key, const char* fallback) {
    auto v = TRY(row_.get<std::optional<std::string>>(at_++));
    out_.push_back({key, json::Value(v ? std::move(*v) : std::string(fallback))});
    return {};
  }
  db::DbResult<void> int32(const char* key) {
    out_.push_back({key, json::Value(static_cast<long long>(TRY(row_.get<std::int32_t>(at_++))))});
    return {};
  }
  db::DbResult<void> flag(const char* key) {
    out_.push_back({key, json::Value(TRY(row_.get<std::int32_t>(at_++)) == 1)});
    return {};
  }
  db::DbResult<void> allergens(const char* key) {
    auto v = TRY(row_.get<std::optional<std::string>>(at_++));
    json::Array list;
    if (v) {
      auto parsed = json::parse(*v);
      if (parsed && parsed->is_array()) {
        bool texts = true;
        for (const auto& e : parsed->as_array()) texts = texts && e.is_string();
        if (texts) list = parsed->as_array();
      }
    }
    out_.push_back({key, json::Value(std::move(list))});
    return {};
  }
  void add(const char* key, json::Value v) { out_.push_back({key, std::move(v)}); }

  json::Value finish() {
    json::Value v(std::move(out_));
    json::sort_keys(v);
    return v;
  }

 private:
  const db::Row& row_;
  int at_ = 0;
  json::Object out_;
};

db::DbResult<json::Value> kot_from_row(const db::Row& row, bool list_form) {
  RowObject o(row);
  TRY(o.text("id"));
  TRY(o.text("orderId"));
  TRY(o.text("kotNumber"));
  TRY(o.text("station"));
  TRY(o.text("status"));
  TRY(o.text_or("priority", "normal"));
  TRY(o.flag("printed"));
  TRY(o.optional_text("printedAt"));
  TRY(o.optional_text("terminalId"));
  TRY(o.int32("version"));
  TRY(o.text("createdAt"));
  TRY(o.optional_text("acknowledgedAt"));
  TRY(o.optional_text("preparingAt"));
  TRY(o.optional_text("readyAt"));
  if (list_form) TRY(o.optional_text("servedAt"));
  TRY(o.optional_text("completedAt"));
  TRY(o.optional_text("stockDeductedAt"));
  TRY(o.optional_text("orderType"));
  TRY(o.optional_text("tableNumber"));
  TRY(o.optional_text("customerName"));
  if (list_form) TRY(o.optional_text("captainId"));
  TRY(o.optional_text("source"));
  TRY(o.optional_text("platformOrderNumber"));
  o.add("items", json::Value(json::Array{}));
  return o.finish();
}

db::DbResult<json::Value> item_from_row(const db::Row& row) {
  RowObject o(row);
  TRY(o.text("id"));
  TRY(o.text("kotId"));
  TRY(o.text("orderItemId"));
  TRY(o.text("itemName"));
  TRY(o.optional_text("variantName"));
  TRY(o.int32("quantity"));
  TRY(o.optional_text("notes"));
  TRY(o.text_or("status", "pending"));
  TRY(o.allergens("allergens"));
  TRY(o.text("createdAt"));
  return o.finish();
}

}  // namespace

db::DbResult<json::Value> kds_kot_list_entry_from_row(const db::Row& row) { return kot_from_row(row, true); }

json::Array fetch_kds_kot_items(db::Connection& conn, std::string_view kot_id) {
  json::Array items;
  auto stmt = conn.prepare_cached(std::string(kItemColumns) + " WHERE kot_id = ?1 ORDER BY created_at");
  if (!stmt || !stmt->bind_all(kot_id)) return items;
  while (true) {
    auto has_row = stmt->step();
    if (!has_row || !*has_row) break;
    if (auto item = item_from_row(stmt->row())) items.push_back(std::move(item).value());
  }
  return items;
}

std::optional<json::Value> fetch_kds_kot_view(db::Connection& conn, std::string_view kot_id) {
  auto stmt = conn.prepare_cached(kSingleSelect);
  if (!stmt || !stmt->bind_all(kot_id)) return std::nullopt;
  auto has_row = stmt->step();
  if (!has_row || !*has_row) return std::nullopt;
  auto kot = kot_from_row(stmt->row(), false);
  if (!kot) return std::nullopt;
  if (auto* items = kot->find("items")) *items = json::Value(fetch_kds_kot_items(conn, kot_id));
  return std::move(kot).value();
}

std::optional<json::Value> fetch_kds_kot_item(db::Connection& conn, std::string_view item_id) {
  auto stmt = conn.prepare_cached(std::string(kItemColumns) + " WHERE id = ?1");
  if (!stmt || !stmt->bind_all(item_id)) return std::nullopt;
  auto has_row = stmt->step();
  if (!has_row || !*has_row) return std::nullopt;
  auto item = item_from_row(stmt->row());
  if (!item) return std::nullopt;
  return std::move(item).value();
}

void fill_kds_kot_items(db::Connection& conn, json::Array& kots, bool wrapped) {
  for (auto& entry : kots) {
    json::Value* kot = wrapped ? entry.find("kot") : &entry;
    if (kot == nullptr) continue;
    const json::Value* id = kot->find("id");
    json::Value* items = kot->find("items");
    if (id == nullptr || !id->is_string() || items == nullptr) continue;
    *items = json::Value(fetch_kds_kot_items(conn, id->as_string()));
  }
}

}  // namespace tavolyn::web
