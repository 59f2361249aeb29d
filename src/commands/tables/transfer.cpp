// Moving a running order from one table to another.
#include "commands/tables/table_store.hpp"
#include "commands/tables/tables.hpp"
#include "common/log.hpp"
#include "records/orders/order_store.hpp"

namespace tavolyn::tables {

namespace {
inline constexpr const char* kKotTableChangedEvent = "kot:table_changed";
inline constexpr const char* kTableChangedBanner = "TABLE CHANGED";
using models::column;

// The guests that move with it.
struct Guests {
  std::optional<std::int64_t> covers;
  std::optional<std::string> notes;
};
constexpr auto json_record(std::type_identity<Guests>) {
  return json::record<Guests>("Guests", column("covers", &Guests::covers), column("notes", &Guests::notes));
}

}  // namespace

Result<TransferredTable> transfer_table(db::Connection& conn, const Services& services, const Actor& actor,
                                        std::string_view from_table_id, std::string_view to_table_id) {
  std::string now = table_time(services);
  // The order the table holds by the floor's rule, ticket or none: a
  // handheld's order moves before its first KOT as after it.
  auto source = read_seat(conn, from_table_id);
  if (!source) return err("Source table not found: " + source.error().text());
  if (!source->order_id) {
    return err(source->status == "occupied" ? "Source table has no order" : "Source table is not occupied");
  }
  const std::string order_id = *source->order_id;
  auto order_status = conn.query_one<std::string>("SELECT status FROM orders WHERE id = ?1", order_id);
  if (!order_status) return err("Source order not found");
  if (*order_status != "active") {
    return err("Source order is '" + *order_status + "' \u2014 only active orders can be transferred" +
               only_active_advice(*order_status));
  }
  auto destination_status = conn.query_one<std::string>("SELECT status FROM tables WHERE id = ?1", to_table_id);
  if (!destination_status) return err("Destination table not found: " + destination_status.error().text());
  std::string destination =
      TRY(conn.query_one<std::string>("SELECT table_number FROM tables WHERE id = ?1", to_table_id));
  if (*destination_status != "available") {
    // A table that holds an order is refused in the words every door uses
    // for it, naming the order and where it was opened.
    TRY(orders::refuse_order_standing_at(conn, destination, orders::Seating::transfer, order_id));
    return err("Destination table is not available (status: " + *destination_status + ")");
  }

  // Judged where the move is written, as a new order is: a handheld that
  // opens the next guests' order at the free table meanwhile (through the
  // web server's own connection) is met here in turn.
  auto tx = TRY(conn.immediate_transaction());
  TRY(orders::refuse_order_standing_at(conn, destination, orders::Seating::transfer, order_id));
  Guests guests = conn.query_row("SELECT covers, notes FROM tables WHERE id = ?1", models::RowReader<Guests>{},
                                 from_table_id)
                      .value_or(Guests{});
  TRY(commands::table_state::free_table(conn, from_table_id, now));
  TRY(commands::table_state::occupy_table(conn, to_table_id, order_id, now, guests.covers, guests.notes));
  TRY(orders::set_table_number(conn, order_id, destination, now));
  write_table_operation(conn, services, actor, "transfer",
                        json::Object{{"from_table", json::Value(source->number)},
                                     {"to_table", json::Value(destination)}});
  TRY(tx.commit());

  auto kot_ids = TRY(print_commands::query_reprintable_kot_ids(conn, order_id));
  TransferredTable out;
  out.from_table_number = source->number;
  out.to_table_number = destination;
  for (const auto& kot_id : kot_ids) {
    auto job = print_commands::build_kot_reprint(conn, kot_id, source->number, false, kTableChangedBanner);
    if (job) out.reprints.push_back(std::move(*job));
  }
  out.table = TRY(fetch_table(conn, to_table_id));

  if (!kot_ids.empty()) {
    json::Array ids;
    for (const auto& id : kot_ids) ids.emplace_back(id);
    services.emit(kKotTableChangedEvent, json::Object{{"kotIds", json::Value(std::move(ids))},
                                                      {"newTable", json::Value(destination)},
                                                      {"oldTable", json::Value(source->number)},
                                                      {"orderId", json::Value(order_id)}});
    log::get("tavolyn_lib::commands::tables")
        ->info("[EC-4] Emitted kot:table_changed event for {} KOTs (order {}, {} -> {})", kot_ids.size(), order_id,
               source->number, destination);
  }
  return out;
}

void send_transfer_reprints(const printing::Printers& printers, const TransferredTable& transferred) {
  for (const auto& job : transferred.reprints) print_commands::send_kot_reprint(printers, job);
}

}  // namespace tavolyn::tables
