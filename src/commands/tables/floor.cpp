// Tables and sections: the floor's layout and its reads.
#include <algorithm>
#include <map>

#include "commands/tables/handheld_reads.hpp"
#include "commands/tables/table_store.hpp"
#include "commands/tables/tables.hpp"
#include "common/random.hpp"
#include "records/orders/order_store.hpp"
#include "models/row.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::tables {
namespace {

constexpr std::int32_t kMaxCapacity = 50;

// An open order seated at a table, with its table.
struct SeatedOpenOrder {
  std::string table_number;
  std::string id;
  std::string order_number;
  double order_total = 0;
};
constexpr auto json_record(std::type_identity<SeatedOpenOrder>) {
  using R = SeatedOpenOrder;
  return json::record<R>("SeatedOpenOrder", models::column("table_number", &R::table_number),
                         models::column("id", &R::id), models::column("order_number", &R::order_number),
                         models::column("order_total", &R::order_total));
}

// Every table of `tables` that holds more than one open order lists them,
// the one it runs first. One read of the open orders, table by table
// through their partial index, however many orders the year has closed.
Status add_open_orders(db::Connection& conn, std::vector<models::TableStatusView>& tables) {
  // Written as orders::kOpenedAtTableCondition, whose partial index each
  // table's lookup searches.
  static constexpr std::string_view sql =
      "SELECT o.table_number AS table_number, o.id AS id, o.order_number AS order_number, "
      "o.grand_total AS order_total FROM tables t JOIN orders o ON o.table_number = t.table_number AND "
      "o.order_type = 'dine_in' AND o.status IN ('active', 'held', 'partially_paid') "
      "ORDER BY o.table_number, stamp_instant(o.created_at), o.created_at, o.id";
  auto open = conn.query_map(sql, models::RowReader<SeatedOpenOrder>{});
  if (!open) return err("Failed to read the open orders at the tables: " + open.error().text());
  std::map<std::string, std::vector<models::OpenOrderAtTable>, std::less<>> at;
  for (auto& o : *open) {
    at[o.table_number].push_back({std::move(o.id), std::move(o.order_number), o.order_total});
  }
  for (auto& t : tables) {
    auto found = at.find(t.table_number);
    if (found == at.end() || found->second.size() < 2) continue;
    t.open_orders = found->second;
    auto runs = std::find_if(t.open_orders.begin(), t.open_orders.end(),
                             [&](const auto& o) { return t.current_order_id && o.id == *t.current_order_id; });
    if (runs != t.open_orders.end()) std::rotate(t.open_orders.begin(), runs, runs + 1);
  }
  return {};
}

}  // namespace

const std::string& floor_order_join() {
  static const std::string join =
      "LEFT JOIN orders o ON o.id = COALESCE(t.current_order_id, CASE WHEN t.status = 'available' THEN "
      "(SELECT opened.id FROM orders opened WHERE opened.table_number = t.table_number AND " +
      std::string(orders::kOpenedAtTableCondition) + " ORDER BY opened.created_at LIMIT 1) END) ";
  return join;
}

const std::string& floor_status() {
  static const std::string status =
      "CASE WHEN t.status = 'available' AND t.current_order_id IS NULL AND o.id IS NOT NULL THEN 'occupied' "
      "ELSE t.status END";
  return status;
}

const std::string& section_summary_select() {
  static const std::string select =
      "SELECT section, COUNT(*) as total, "
      "SUM(CASE WHEN status = 'available' THEN 1 ELSE 0 END) as available, "
      "SUM(CASE WHEN status = 'occupied' THEN 1 ELSE 0 END) as occupied, "
      "SUM(CASE WHEN status = 'reserved' THEN 1 ELSE 0 END) as reserved, "
      "SUM(CASE WHEN status = 'blocked' THEN 1 ELSE 0 END) as blocked "
      "FROM (SELECT t.section AS section, " + floor_status() + " AS status FROM tables t " + floor_order_join() +
      ") GROUP BY section ORDER BY section";
  return select;
}

Result<std::vector<models::TableStatusView>> get_tables(db::Connection& conn, const Services&, const Actor&,
                                                        const std::optional<std::string>& section,
                                                        const std::optional<std::string>& status) {
  std::vector<db::Value> binds;
  const std::string sql = kTableViewSelect + "WHERE 1=1" + floor_filter_and_order(section, status, binds);
  auto tables = TRY(read_all<models::TableStatusView>(conn, sql, binds, "Failed to parse tables: "));
  TRY(add_open_orders(conn, tables));
  return tables;
}

Result<models::TableStatusView> get_table(db::Connection& conn, const Services&, const Actor&, std::string_view id) {
  std::vector<models::TableStatusView> one{TRY(fetch_table(conn, id))};
  TRY(add_open_orders(conn, one));
  return std::move(one.front());
}

Result<models::TableStatusView> get_table_by_number(db::Connection& conn, const Services&, const Actor&,
                                                    std::string_view table_number) {
  auto id = conn.query_one<std::string>("SELECT id FROM tables WHERE table_number = ?1", table_number);
  if (!id) return err("Table not found: " + id.error().text());
  return fetch_table(conn, *id);
}

Result<std::vector<SectionSummary>> get_sections(db::Connection& conn, const Services&, const Actor&) {
  return read_all<SectionSummary>(conn, section_summary_select(), {}, "Failed to parse sections: ");
}

Status check_new_table_capacity(std::int32_t capacity) {
  if (capacity < 1) return err("Table capacity must be a positive number");
  if (capacity > kMaxCapacity) return err("Table capacity cannot exceed 50");
  return {};
}

Result<models::Table> create_table(db::Connection& conn, const Services& services, const Actor&,
                                   const std::string& table_number, const std::string& section,
                                   std::int32_t capacity) {
  TRY(check_new_table_capacity(capacity));
  std::string now = table_time(services);
  std::string id = new_uuid_v4();
  if (TRY(conn.query_one<bool>("SELECT EXISTS(SELECT 1 FROM tables WHERE table_number = ?1)", table_number))) {
    return err("Table with number '" + table_number + "' already exists");
  }
  TRY(conn.execute(
      "INSERT INTO tables (id, table_number, section, capacity, status, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, 'available', ?5, ?5)",
      id, table_number, section, capacity, now));
  models::Table table;
  table.id = std::move(id);
  table.table_number = table_number;
  table.section = section;
  table.capacity = capacity;
  table.status = "available";
  table.created_at = now;
  table.updated_at = now;
  sync::announce_records(services.sync(), {"tables"});
  return table;
}

Result<models::TableStatusView> update_table(db::Connection& conn, const Services& services, const Actor&,
                                             std::string_view id, const commands::UpdateTableInput& input) {
  std::string now = table_time(services);
  auto current = read_status_and_number(conn, id);
  if (!current) return err("Table not found");
  const auto& [status, number] = *current;
  if (status == "occupied" && (input.table_number || input.section || input.capacity)) {
    return err("Cannot change table number, section, or capacity while table is occupied");
  }
  std::string sets = "updated_at = ?1";
  std::vector<db::Value> binds{db::Value(now)};
  auto set = [&](const char* column, db::Value value) {
    binds.push_back(std::move(value));
    sets += std::string(", ") + column + " = ?" + std::to_string(binds.size());
  };
  if (input.table_number) {
    if (*input.table_number != number &&
        TRY(conn.query_one<bool>("SELECT EXISTS(SELECT 1 FROM tables WHERE table_number = ?1 AND id != ?2)",
                                 *input.table_number, id))) {
      return err("Table number '" + *input.table_number + "' already exists");
    }
    set("table_number", *input.table_number);
  }
  if (input.section) set("section", *input.section);
  if (input.capacity) {
    if (*input.capacity < 1) return err("Capacity must be at least 1");
    if (*input.capacity > kMaxCapacity) return err("Capacity cannot exceed 50");
    set("capacity", std::int64_t{*input.capacity});
  }
  if (input.notes) set("notes", *input.notes);
  binds.emplace_back(std::string(id));
  std::string sql = "UPDATE tables SET " + sets + " WHERE id = ?" + std::to_string(binds.size());
  TRY(execute_with(conn, sql, binds));
  sync::announce_records(services.sync(), {"tables"});
  return fetch_table(conn, id);
}

Status delete_table(db::Connection& conn, const Services& services, const Actor&, std::string_view id) {
  auto status = conn.query_one<std::string>("SELECT status FROM tables WHERE id = ?1", id);
  if (!status) return err("Table not found: " + status.error().text());
  if (*status == "occupied") return err("Cannot delete an occupied table");
  TRY(conn.execute("DELETE FROM tables WHERE id = ?1", id));
  sync::announce_records(services.sync(), {"tables"});
  return {};
}

}  // namespace tavolyn::tables
