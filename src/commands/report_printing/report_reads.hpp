#pragma once
// Row shapes and a list reader that several report readers share. Each
// query names its computed columns with the names declared here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "models/row.hpp"

namespace tavolyn::report_printing {

// Columns: total_orders, completed_orders, cancelled_orders.
struct OrderCounts {
  std::int32_t total_orders = 0;
  std::int32_t completed_orders = 0;
  std::int32_t cancelled_orders = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<OrderCounts>) {
  using C = OrderCounts;
  return json::record<C>("ReportOrderCounts", models::column("total_orders", &C::total_orders),
                         models::column("completed_orders", &C::completed_orders),
                         models::column("cancelled_orders", &C::cancelled_orders));
}

// Completed payments of one method. Columns: method, amount.
struct MethodTaking {
  std::string method;
  double amount = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<MethodTaking>) {
  using T = MethodTaking;
  return json::record<T>("ReportMethodTaking", models::column("method", &T::method),
                         models::column("amount", &T::amount));
}

// Every row of the statement that reads as `Columns`, up to a failed step;
// a row that does not read is left out. Only preparing or binding fails.
template <class Columns, class... Args>
db::DbResult<std::vector<Columns>> readable_rows(db::Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(stmt.bind_all(args...));
  std::vector<Columns> out;
  for (;;) {
    auto has = stmt.step();
    if (!has || !*has) return out;
    if (auto row = models::from_row<Columns>(stmt.row())) out.push_back(std::move(row).value());
  }
}

}  // namespace tavolyn::report_printing
