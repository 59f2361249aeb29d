#include "web_server/kds_views.hpp"

#include "commands/kots/handheld_reads.hpp"
#include "records/kots/kot_store.hpp"

namespace tavolyn::web {
namespace {

json::Value text_or_null(const std::optional<std::string>& v) { return v ? json::Value(*v) : json::Value(nullptr); }

json::Value text_list(const std::optional<std::vector<std::string>>& texts) {
  json::Array list;
  if (texts) {
    for (const auto& t : *texts) list.emplace_back(t);
  }
  return json::Value(std::move(list));
}

json::Value sorted(json::Object out) {
  json::Value v(std::move(out));
  json::sort_keys(v);
  return v;
}

json::Value kot_json(const models::KdsKotRow& k, bool list_form) {
  json::Object o{
      {"id", json::Value(k.id)},
      {"orderId", json::Value(k.order_id)},
      {"kotNumber", json::Value(k.kot_number)},
      {"station", json::Value(k.station)},
      {"status", json::Value(k.status)},
      {"priority", json::Value(k.priority.value_or("normal"))},
      {"printed", json::Value(k.printed == 1)},
      {"printedAt", text_or_null(k.printed_at)},
      {"terminalId", text_or_null(k.terminal_id)},
      {"version", json::Value(static_cast<long long>(k.version))},
      {"createdAt", json::Value(k.created_at)},
      {"acknowledgedAt", text_or_null(k.acknowledged_at)},
      {"preparingAt", text_or_null(k.preparing_at)},
      {"readyAt", text_or_null(k.ready_at)},
      {"completedAt", text_or_null(k.completed_at)},
      {"stockDeductedAt", text_or_null(k.stock_deducted_at)},
      {"orderType", text_or_null(k.order_type)},
      {"tableNumber", text_or_null(k.table_number)},
      {"customerName", text_or_null(k.customer_name)},
      {"source", text_or_null(k.source)},
      {"platformOrderNumber", text_or_null(k.platform_order_number)},
      {"items", json::Value(json::Array{})},
  };
  if (list_form) {
    o.push_back({"servedAt", text_or_null(k.served_at)});
    o.push_back({"captainId", text_or_null(k.captain_id)});
  }
  return sorted(std::move(o));
}

json::Value line_json(const models::KotItem& l) {
  return sorted(json::Object{
      {"id", json::Value(l.id)},
      {"kotId", json::Value(l.kot_id)},
      {"orderItemId", json::Value(l.order_item_id)},
      {"itemName", json::Value(l.item_name)},
      {"variantName", text_or_null(l.variant_name)},
      {"quantity", json::Value(static_cast<long long>(l.quantity))},
      {"cancelledQty", json::Value(static_cast<long long>(l.cancelled_qty))},
      {"notes", text_or_null(l.notes)},
      {"status", json::Value(l.status)},
      {"allergens", text_list(l.allergens)},
      {"addonNames", text_list(l.addon_names)},
      {"createdAt", json::Value(l.created_at)},
  });
}

json::Array kot_lines(db::Connection& conn, std::string_view kot_id) {
  json::Array items;
  auto lines = kots::fetch_kot_items(conn, kot_id, kots::UnreadableLine::skipped);
  if (!lines) return items;
  for (const auto& line : *lines) items.push_back(line_json(line));
  return items;
}

}  // namespace

json::Value kds_kot_list_entry(const models::KdsKotRow& kot) { return kot_json(kot, true); }

std::optional<json::Value> fetch_kds_kot_view(db::Connection& conn, std::string_view kot_id) {
  auto kot = kots::find_kds_kot(conn, kot_id);
  if (!kot) return std::nullopt;
  json::Value view = kot_json(*kot, false);
  if (auto* items = view.find("items")) *items = json::Value(kot_lines(conn, kot_id));
  return view;
}

std::optional<json::Value> fetch_kds_kot_item(db::Connection& conn, std::string_view item_id) {
  auto line = kots::fetch_kot_line(conn, item_id);
  if (!line) return std::nullopt;
  return line_json(*line);
}

void fill_kds_kot_items(db::Connection& conn, json::Array& kots, bool wrapped) {
  for (auto& entry : kots) {
    json::Value* kot = wrapped ? entry.find("kot") : &entry;
    if (kot == nullptr) continue;
    const json::Value* id = kot->find("id");
    json::Value* items = kot->find("items");
    if (id == nullptr || !id->is_string() || items == nullptr) continue;
    *items = json::Value(kot_lines(conn, id->as_string()));
  }
}

}  // namespace tavolyn::web
