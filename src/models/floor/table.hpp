#pragma once
// The dining tables of the floor and the log of table operations.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "models/orders/order.hpp"

namespace tavolyn::models {

// One row of `tables`.
struct Table {
  std::string id;
  std::string table_number;
  std::string section;
  std::int32_t capacity = 4;
  std::string status;  // "available", "occupied", "reserved" or "blocked"
  std::optional<std::string> current_order_id;
  std::optional<std::string> occupied_at;
  std::optional<std::string> notes;
  std::optional<std::int32_t> covers;
  std::string created_at;
  std::string updated_at;
};

// An open order seated at a table, as the table's card names it.
struct OpenOrderAtTable {
  std::string id;
  std::string order_number;
  double order_total = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<OpenOrderAtTable>) {
  using namespace json;
  using T = OpenOrderAtTable;
  return record<T>("OpenOrderAtTable", field("id", &T::id).column("id"),
                   field("orderNumber", &T::order_number).column("order_number"),
                   field("orderTotal", &T::order_total).column("order_total"));
}

// A table with what the floor screens show of its current order. The three
// order fields come from a join; a query names them `order_number`,
// `order_total` and `needs_repayment`. The last two are read apart, and only
// by the till's floor, for a table that holds more than one open order
// (tills cut off from each other each opened one there), so that staff can
// open each and merge them: `open_order_count`, how many, on every floor
// read; `open_orders`, each of them, the one the table runs first, only when
// the table is read alone (its card shows the count; the list is what
// opening the card shows).
struct TableStatusView : Table {
  std::optional<std::string> order_number;
  std::optional<double> order_total;
  bool needs_repayment = false;
  std::optional<std::int32_t> open_order_count;
  std::vector<OpenOrderAtTable> open_orders;
};

namespace detail {
template <class T, class... Order>
constexpr auto table_record(std::string_view name, Order... order) {
  using namespace json;
  return record<T>(name,
      field("id", &Table::id).column("id"),
      field("tableNumber", &Table::table_number).column("table_number"),
      field("section", &Table::section).column("section"),
      field("capacity", &Table::capacity).column("capacity"),
      field("status", &Table::status).column("status"),
      field("currentOrderId", &Table::current_order_id).column("current_order_id"),
      field("occupiedAt", &Table::occupied_at).column("occupied_at"),
      field("notes", &Table::notes).column("notes"),
      field("covers", &Table::covers).column("covers"),
      field("createdAt", &Table::created_at).column("created_at"),
      field("updatedAt", &Table::updated_at).column("updated_at"),
      order...);
}
}  // namespace detail

template <class = void>
constexpr auto json_record(std::type_identity<Table>) { return detail::table_record<Table>("Table"); }

template <class = void>
constexpr auto json_record(std::type_identity<TableStatusView>) {
  using namespace json;
  using T = TableStatusView;
  return detail::table_record<T>("TableStatusView",
      field("orderNumber", &T::order_number).column("order_number"),
      field("orderTotal", &T::order_total).column("order_total"),
      field("needsRepayment", &T::needs_repayment).column("needs_repayment"),
      field("openOrderCount", &T::open_order_count).skip_if_absent(),
      field("openOrders", &T::open_orders).skip_if_empty().defaults_to_empty());
}

// The two orders that a split leaves: the one that stays on the source table
// and the one made for the moved items.
struct SplitTableResult {
  Order original_order;
  Order new_order;
};

template <class = void>
constexpr auto json_record(std::type_identity<SplitTableResult>) {
  using namespace json;
  using T = SplitTableResult;
  return record<T>("SplitTableResult", field("originalOrder", &T::original_order), field("newOrder", &T::new_order));
}

// One row of `table_operations_audit`.
struct SyncTableOperationsAudit {
  std::string id;
  std::string operation_type;  // "transfer", "merge", "split", "update_covers" or "update_notes"
  std::optional<std::string> details;  // JSON text, carried as a string
  std::optional<std::string> performed_by;
  std::optional<std::string> performed_by_name;
  std::optional<std::string> reason;
  std::optional<std::string> terminal_id;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncTableOperationsAudit>) {
  using namespace json;
  using T = SyncTableOperationsAudit;
  return record<T>("SyncTableOperationsAudit",
      field("id", &T::id).column("id"),
      field("operationType", &T::operation_type).column("operation_type"),
      field("details", &T::details).column("details"),
      field("performedBy", &T::performed_by).column("performed_by"),
      field("performedByName", &T::performed_by_name).column("performed_by_name"),
      field("reason", &T::reason).column("reason"),
      field("terminalId", &T::terminal_id).column("terminal_id"),
      field("createdAt", &T::created_at).column("created_at"));
}

}  // namespace tavolyn::models
