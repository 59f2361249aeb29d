#pragma once
// The KOT rows a kitchen display is handed, as they are stored: the KOT with
// its order's and platform order's header (its lines are the till's
// `KotItem`, read by the one reader of lines). Kept apart from
// projections.hpp so that the displays' reads rebuild only what uses them
// (see models/orders/projections.hpp for the rules they share).
//
// A KOT row whose id, order id, number, station, status, created time,
// printed flag or version is NULL or of another kind (the flag and version
// also when no 32-bit integer) cannot be read; every other column may be
// NULL, the order's and platform order's among them, as their LEFT JOINs
// leave them.

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

struct KdsKotRow {
  std::string id;
  std::string order_id;
  std::string kot_number;
  std::string station;
  std::string status;
  std::optional<std::string> priority;
  std::int32_t printed = 0;
  std::optional<std::string> printed_at;
  std::optional<std::string> terminal_id;
  std::int32_t version = 0;
  std::string created_at;
  std::optional<std::string> acknowledged_at;
  std::optional<std::string> preparing_at;
  std::optional<std::string> ready_at;
  std::optional<std::string> served_at;
  std::optional<std::string> completed_at;
  std::optional<std::string> stock_deducted_at;
  std::optional<std::string> order_type;
  std::optional<std::string> table_number;
  std::optional<std::string> customer_name;
  std::optional<std::string> captain_id;
  std::optional<std::string> source;
  std::optional<std::string> platform_order_number;
};
template <class = void>
constexpr auto json_record(std::type_identity<KdsKotRow>) {
  using P = KdsKotRow;
  return json::record<P>(
      "KdsKotRow", column("id", &P::id), column("order_id", &P::order_id), column("kot_number", &P::kot_number),
      column("station", &P::station), column("status", &P::status), column("priority", &P::priority),
      column("printed", &P::printed), column("printed_at", &P::printed_at), column("terminal_id", &P::terminal_id),
      column("version", &P::version), column("created_at", &P::created_at),
      column("acknowledged_at", &P::acknowledged_at), column("preparing_at", &P::preparing_at),
      column("ready_at", &P::ready_at), column("served_at", &P::served_at), column("completed_at", &P::completed_at),
      column("stock_deducted_at", &P::stock_deducted_at), column("order_type", &P::order_type),
      column("table_number", &P::table_number), column("customer_name", &P::customer_name),
      column("captain_id", &P::captain_id), column("source", &P::source),
      column("platform_order_number", &P::platform_order_number));
}

// How many tickets of one status the board holds.
struct BoardStatusCount {
  std::string status;
  std::int64_t tickets = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<BoardStatusCount>) {
  using P = BoardStatusCount;
  return json::record<P>("BoardStatusCount", column("status", &P::status), column("tickets", &P::tickets));
}

}  // namespace tavolyn::models
