#include "web_server/kds_views.hpp"

#include "commands/kots/handheld_reads.hpp"
#include "json/write.hpp"
#include "records/kots/kot_store.hpp"

namespace tavolyn::web {
namespace {

// The forms are written as text, member by member in their keys' order: a
// board of a thousand tickets is a megabyte of JSON, which a tree of values
// made, sorted and let go again would take several times as long to give.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ~ObjectWriter() { out_ += '}'; }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  std::string& key(std::string_view k) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += k;
    out_ += "\":";
    return out_;
  }
  void text(std::string_view k, std::string_view v) { json::write_string(key(k), v); }
  void text_or_null(std::string_view k, const std::optional<std::string>& v) {
    if (v) {
      text(k, *v);
    } else {
      json::write_null(key(k));
    }
  }
  // A list of texts; [] when there is none.
  void texts(std::string_view k, const std::optional<std::vector<std::string>>& v) {
    std::string& out = key(k);
    out += '[';
    if (v) {
      for (std::size_t i = 0; i < v->size(); ++i) {
        if (i > 0) out += ',';
        json::write_string(out, (*v)[i]);
      }
    }
    out += ']';
  }
  void number(std::string_view k, std::int64_t v) { json::write_int(key(k), v); }

 private:
  std::string& out_;
  bool first_ = true;
};

void write_line(std::string& out, const models::KotItem& l) {
  ObjectWriter o(out);
  o.texts("addonNames", l.addon_names);
  o.texts("allergens", l.allergens);
  o.number("cancelledQty", l.cancelled_qty);
  o.text("createdAt", l.created_at);
  o.text("id", l.id);
  o.text("itemName", l.item_name);
  o.text("kotId", l.kot_id);
  o.text_or_null("notes", l.notes);
  o.text("orderItemId", l.order_item_id);
  o.number("quantity", l.quantity);
  o.text("status", l.status);
  o.text_or_null("variantName", l.variant_name);
}

}  // namespace

void write_kds_kot(std::string& out, const models::KdsKotRow& k, KdsKotForm form,
                   const std::vector<models::KotItem>& lines) {
  const bool listed = form == KdsKotForm::list;
  ObjectWriter o(out);
  o.text_or_null("acknowledgedAt", k.acknowledged_at);
  if (listed) o.text_or_null("captainId", k.captain_id);
  o.text_or_null("completedAt", k.completed_at);
  o.text("createdAt", k.created_at);
  o.text_or_null("customerName", k.customer_name);
  o.text("id", k.id);
  std::string& items = o.key("items");
  items += '[';
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) items += ',';
    write_line(items, lines[i]);
  }
  items += ']';
  o.text("kotNumber", k.kot_number);
  o.text("orderId", k.order_id);
  o.text_or_null("orderType", k.order_type);
  o.text_or_null("platformOrderNumber", k.platform_order_number);
  o.text_or_null("preparingAt", k.preparing_at);
  json::write_bool(o.key("printed"), k.printed == 1);
  o.text_or_null("printedAt", k.printed_at);
  o.text("priority", k.priority.value_or("normal"));
  o.text_or_null("readyAt", k.ready_at);
  if (listed) o.text_or_null("servedAt", k.served_at);
  o.text_or_null("source", k.source);
  o.text("station", k.station);
  o.text("status", k.status);
  o.text_or_null("stockDeductedAt", k.stock_deducted_at);
  o.text_or_null("tableNumber", k.table_number);
  o.text_or_null("terminalId", k.terminal_id);
  o.number("version", k.version);
}

std::vector<std::vector<models::KotItem>> kds_kot_lines(db::Connection& conn,
                                                        const std::vector<models::KdsKotRow>& kots) {
  std::vector<std::string> ids;
  ids.reserve(kots.size());
  for (const auto& kot : kots) ids.push_back(kot.id);
  auto lists = kots::fetch_kots_items(conn, ids, kots::UnreadableLine::skipped);
  if (!lists) return std::vector<std::vector<models::KotItem>>(kots.size());
  return std::move(lists).value();
}

std::string kds_kot_list_text(db::Connection& conn, const std::vector<models::KdsKotRow>& kots) {
  const auto lines = kds_kot_lines(conn, kots);
  std::string out = "[";
  for (std::size_t i = 0; i < kots.size(); ++i) {
    if (i > 0) out += ',';
    write_kds_kot(out, kots[i], KdsKotForm::list, lines[i]);
  }
  out += ']';
  return out;
}

std::optional<std::string> fetch_kds_kot_view(db::Connection& conn, std::string_view kot_id) {
  auto kot = kots::find_kds_kot(conn, kot_id);
  if (!kot) return std::nullopt;
  auto lines = kots::fetch_kot_items(conn, kot_id, kots::UnreadableLine::skipped);
  std::string out;
  write_kds_kot(out, *kot, KdsKotForm::single, lines ? *lines : std::vector<models::KotItem>{});
  return out;
}

std::optional<std::string> fetch_kds_kot_item(db::Connection& conn, std::string_view item_id) {
  auto line = kots::fetch_kot_line(conn, item_id);
  if (!line) return std::nullopt;
  std::string out;
  write_line(out, *line);
  return out;
}

}  // namespace tavolyn::web
