#pragma once
// The rows the dashboard and the daily aggregate read from orders, KOTs,
// stock alerts and settings, each read by its columns' names through
// models::RowReader. The queries name their computed columns as declared here.

#include <cstdint>
#include <optional>
#include <string>

#include "models/row.hpp"

namespace tavolyn::reports {

// The order counts and money sums of one business date; the money counts
// only settled orders ("completed" or "paid").
struct DayOrderFigures {
  std::int32_t total_orders = 0;
  std::int32_t completed_orders = 0;
  std::int32_t cancelled_orders = 0;
  std::int32_t active_orders = 0;
  double gross_sales = 0;
  double discount_amount = 0;
  double tax_collected = 0;
  double vat_collected = 0;
  double cgst_amount = 0;
  double sgst_amount = 0;
  double service_charge = 0;
  double packaging_charge = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<DayOrderFigures>) {
  using P = DayOrderFigures;
  using models::column;
  return json::record<P>("DayOrderFigures", column("total_orders", &P::total_orders),
                         column("completed_orders", &P::completed_orders),
                         column("cancelled_orders", &P::cancelled_orders), column("active_orders", &P::active_orders),
                         column("gross_sales", &P::gross_sales), column("discount_amount", &P::discount_amount),
                         column("tax_collected", &P::tax_collected), column("vat_collected", &P::vat_collected),
                         column("cgst_amount", &P::cgst_amount),
                         column("sgst_amount", &P::sgst_amount), column("service_charge", &P::service_charge),
                         column("packaging_charge", &P::packaging_charge));
}

struct ItemsSold {
  std::int32_t total_items_sold = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<ItemsSold>) {
  return json::record<ItemsSold>("ItemsSold", models::column("total_items_sold", &ItemsSold::total_items_sold));
}

// What one item sold on the settled orders of a date; `on_menu` is false for
// lines whose item is no longer on the menu (counted in items sold, never a
// top seller).
struct ItemDaySales {
  models::TopSeller item;
  bool on_menu = false;
};
template <class = void>
constexpr auto json_record(std::type_identity<ItemDaySales>) {
  return json::record<ItemDaySales>("ItemDaySales", models::same_row("item", &ItemDaySales::item),
                                    models::column("on_menu", &ItemDaySales::on_menu));
}

struct PendingKots {
  std::int32_t pending_kots = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<PendingKots>) {
  return json::record<PendingKots>("PendingKots", models::column("pending_kots", &PendingKots::pending_kots));
}

// What the credit notes of a date that still come off its sales gave back
// (commands/day_end/refunds_off_sales.hpp): with their tax, the tax, and the
// units.
struct DayRefundsOffSales {
  double amount = 0;
  double tax = 0;
  std::int32_t items = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<DayRefundsOffSales>) {
  using P = DayRefundsOffSales;
  using models::column;
  return json::record<P>("DayRefundsOffSales", column("amount", &P::amount), column("tax", &P::tax),
                         column("items", &P::items));
}

// The local hour with the most sales of a date.
struct PeakHour {
  std::int32_t hour = 0;
  double amount = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<PeakHour>) {
  return json::record<PeakHour>("PeakHour", models::column("hour", &PeakHour::hour),
                                models::column("amount", &PeakHour::amount));
}

// An unresolved low-stock alert with its stock item's name (none when the
// item is gone).
struct LowStockAlertRow {
  std::string id;
  std::optional<std::string> stock_item_id;
  std::optional<std::string> stock_item_name;
  std::string message;
};
template <class = void>
constexpr auto json_record(std::type_identity<LowStockAlertRow>) {
  using P = LowStockAlertRow;
  using models::column;
  return json::record<P>("LowStockAlertRow", column("id", &P::id), column("stock_item_id", &P::stock_item_id),
                         column("stock_item_name", &P::stock_item_name), column("message", &P::message));
}

// A waiting KOT and its whole minutes since it was created.
struct OverdueKotRow {
  std::string id;
  std::string kot_number;
  std::string station;
  std::int32_t minutes_elapsed = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<OverdueKotRow>) {
  using P = OverdueKotRow;
  using models::column;
  return json::record<P>("OverdueKotRow", column("id", &P::id), column("kot_number", &P::kot_number),
                         column("station", &P::station), column("minutes_elapsed", &P::minutes_elapsed));
}

}  // namespace tavolyn::reports
