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

// The floor's reads of the orders seated at its tables name the partial
// index of the open ones: only the open orders, however many orders the
// year has closed at those tables. Left to the planner, a file's own
// statistics (an index of no open order has none) sent them through the
// cash-on-delivery index instead, over every dine-in order ever taken.
std::string open_orders_seated(std::string_view alias) {
  return "orders " + std::string(alias) + " INDEXED BY idx_orders_opened_at_table";
}

// How many open orders each table that holds more than one has seated, by
// table number.
struct OpenOrderCount {
  std::string table_number;
  std::int32_t count = 0;
};
constexpr auto json_record(std::type_identity<OpenOrderCount>) {
  using R = OpenOrderCount;
  return json::record<R>("OpenOrderCount", models::column("table_number", &R::table_number),
                         models::column("count", &R::count));
}

// Every table of `tables` that holds more than one open order says how many.
Status count_open_orders(db::Connection& conn, std::vector<models::TableStatusView>& tables) {
  // One search of the index per table, never a pass over all the open
  // orders to filter the tables by.
  static const std::string sql =
      "SELECT table_number, count FROM (SELECT t.table_number AS table_number, (SELECT COUNT(*) FROM " +
      open_orders_seated("o") + " WHERE o.table_number = t.table_number AND " +
      std::string(orders::kOpenedAtTableCondition) + ") AS count FROM tables t) WHERE count > 1";
  auto counts = conn.query_map(sql, models::RowReader<OpenOrderCount>{});
  if (!counts) return err("Failed to read the open orders at the tables: " + counts.error().text());
  std::map<std::string, std::int32_t, std::less<>> at;
  for (const auto& c : *counts) at.emplace(c.table_number, c.count);
  for (auto& t : tables) {
    if (auto found = at.find(t.table_number); found != at.end()) t.open_order_count = found->second;
  }
  return {};
}

// A table read alone that holds more than one open order says how many and
// lists them, the one it runs first, then as they were seated.
Status list_open_orders(db::Connection& conn, models::TableStatusView& table) {
  static const std::string sql =
      "SELECT o.id AS id, o.order_number AS order_number, o.grand_total AS order_total FROM " +
      open_orders_seated("o") + " WHERE o.table_number = ?1 AND " +
      std::string(orders::kOpenedAtTableCondition) + " ORDER BY " + orders::seated_first_order_by("o");
  auto open = conn.query_map(sql, models::RowReader<models::OpenOrderAtTable>{}, table.table_number);
  if (!open) return err("Failed to read the open orders at the tables: " + open.error().text());
  if (open->size() < 2) return {};
  table.open_order_count = static_cast<std::int32_t>(open->size());
  table.open_orders = std::move(*open);
  auto runs = std::find_if(table.open_orders.begin(), table.open_orders.end(),
                           [&](const auto& o) { return table.current_order_id && o.id == *table.current_order_id; });
  if (runs != table.open_orders.end()) std::rotate(table.open_orders.begin(), runs, runs + 1);
  return {};
}

}  // namespace

const std::string& floor_order_join() {
  static const std::string join =
      "LEFT JOIN orders o ON o.id = COALESCE(t.current_order_id, CASE WHEN t.status = 'available' THEN "
      "(SELECT opened.id FROM " + open_orders_seated("opened") + " WHERE opened.table_number = "
      "t.table_number AND " + std::string(orders::kOpenedAtTableCondition) + " ORDER BY " +
      orders::seated_first_order_by("opened") + " LIMIT 1) END) ";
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
  TRY(count_open_orders(conn, tables));
  return tables;
}

Result<models::TableStatusView> get_table(db::Connection& conn, const Services&, const Actor&, std::string_view id) {
  auto table = TRY(fetch_table(conn, id));
  TRY(list_open_orders(conn, table));
  return table;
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
