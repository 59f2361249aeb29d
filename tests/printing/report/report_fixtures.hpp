#pragma once
// Small records of the stock, credit, platform and purchasing reports that
// their layout tests share.

#include <chrono>

#include "printing/print_testing.hpp"
#include "printing/report/aggregator_report.hpp"
#include "printing/report/bar_sync_history.hpp"
#include "printing/report/credit_report.hpp"
#include "printing/report/purchase_order.hpp"
#include "printing/report/stock_overview.hpp"
#include "printing/report/stock_registers.hpp"
#include "printing/report/wastage_report.hpp"

namespace tavolyn::printing::report::fixtures {

using testing::kAt;

inline CreditReportPrintData credit_report() {
  CreditReportPrintData d;
  d.header = {"Cafe Ruby", "Rs."};
  d.start_date = "2025-03-01";
  d.end_date = "2025-03-05";
  d.total_credit_sales = 1500;
  d.total_credit_payments = -20;
  d.net_outstanding_movement = 1520;
  d.current_total_outstanding = 2750.5;
  d.total_credit_customers = 2;
  d.aging_buckets = {{"0-30 days", 1, 2500}, {"30-60 days", 0, 0}, {"90+ days", 1, 250.5}};
  d.top_debtors = {{"Asha Rao", "9800000001", 4, 2500, 5000}, {"Vikram", "", std::nullopt, 250.5, 1000}};
  return d;
}

inline CreditStatementPrintData credit_statement() {
  CreditStatementPrintData d;
  d.header = {"Cafe Ruby", "Rs."};
  d.customer_name = "Asha Rao";
  d.customer_phone = "9800000001";
  d.start_date = "2025-03-01";
  d.end_date = "2025-03-31";
  d.opening_balance = 100;
  d.lines = {{1200.0, std::nullopt, "02-Mar-2025 13:05", "Order 42"},
             {std::nullopt, 500.0, "10-Mar-2025 18:40", "Payment (cash)"},
             {std::nullopt, std::nullopt, "11-Mar-2025 09:00", "Adjustment"}};
  d.total_charges = 1200;
  d.total_payments = 500;
  d.closing_balance = 800;
  d.credit_limit = 550;
  d.available_credit = -250;
  return d;
}

inline AggregatorReportPrintData aggregator_report() {
  AggregatorReportPrintData d;
  d.header = {"Cafe Ruby", "Rs."};
  d.start_date = "2025-03-01";
  d.end_date = "2025-03-05";
  d.platforms = {{"zomato", 3, 900, 1, 135}, {"swiggy", 1, 0, 1, 0}};
  d.tax_split = {{"swiggy", 0, 0, 0, 0}, {"zomato", 1, 300, 1, 500}};
  d.cancellations = {{"zomato", 1, 250}, {"swiggy", 1, 410}};
  d.top_items = {{"zomato", "Butter Chicken", 3}, {"zomato", "Paneer Butter Masala Special", 2}};
  d.total_revenue = 900;
  d.total_orders = 4;
  d.total_cancelled = 2;
  d.avg_order_value = 450;
  return d;
}

inline StockOverviewPrintData stock_overview() {
  StockOverviewPrintData d;
  d.header = {"Cafe Ruby", "Rs."};
  StockOverviewLine rice{"Basmati Rice", "kg", std::string("Agro Foods"), 12, 5, 1200, false, 0, 0, {}, {}};
  StockOverviewLine oil{"Oil", "l", std::nullopt, 0.35, 2, 42, true, 0, 0, {}, {}};
  StockOverviewLine whisky{"Royal Stag Whisky 750ml", "bottle", std::nullopt, 10, 2, 8000, false, 10, 2, 450.6, 750};
  StockOverviewLine beer{"Bira White 330ml", "bottle", std::nullopt, 5, 6, 450, true, 5, 0, {}, {}};
  d.non_liquor_items = {rice, oil};
  d.liquor_items = {whisky, beer};
  d.total_items = 4;
  d.low_stock_count = 2;
  d.total_value = 9692;
  return d;
}

inline WastageReportPrintData wastage_report() {
  WastageReportPrintData d;
  d.header = {"Cafe Ruby", "Rs."};
  d.start_date = "2025-03-01";
  d.end_date = "2025-03-05";
  d.movement_value = 1640;
  d.movement_incidents = 2;
  d.food_value = 120;
  d.food_incidents = 3;
  d.pending_incidents = 1;
  d.pending_value = 40;
  d.total_value = 1760;
  d.total_incidents = 5;
  d.average_value = 352;
  d.reasons = {{"Broken bottle", 1, 1600}, {"Spoiled", 3, 120}, {"Unspecified", 1, 40}};
  d.liquor_items = {{"Royal Stag Whisky 750ml Premium Reserve", "bottle", 2, 1600, 1}};
  d.non_liquor_items = {{"Oil", "l", 0.35, 40, 2}, {"Paneer", "kg", 3.0, -5, 1}};
  return d;
}

inline PurchaseOrderPrintData purchase_order() {
  PurchaseOrderPrintData d;
  d.header = {"Cafe Ruby", "Rs."};
  d.restaurant_address = "12 MG Road, Pune";
  d.restaurant_phone = "020-5550101";
  d.po_number = "PO-0007";
  d.status = "draft";
  d.order_date = "2025-03-04";
  d.expected_date = "2025-03-07";
  d.supplier_name = "Agro Foods";
  d.supplier_contact = "Mr Shah";
  d.supplier_gst = "";
  d.notes = "Deliver before noon";
  d.items = {{"Basmati Rice", std::string("kg"), 10, 42.5, 425}, {"Unknown Item", std::nullopt, 2, 30, 60}};
  d.subtotal = 485;
  d.tax_amount = 24.25;
  d.discount_amount = 9.25;
  d.total = 500;
  return d;
}

inline LiquorStockPrintData liquor_stock() {
  LiquorStockPrintData d;
  d.restaurant_name = "Cafe Ruby";
  d.start_date = "2025-03-01";
  d.end_date = "2025-03-05";
  d.rows = {{"Old Monk Rum 650ml", 0.75, 1.5, 0.45, 0, 1.8}, {"Royal Stag Whisky 750ml", 7.5, 0, 0, 0.06, 7.44}};
  d.total_opening = 8.25;
  d.total_stock_in = 1.5;
  d.total_sales = 0.45;
  d.total_wastage = 0.06;
  d.total_closing = 9.24;
  d.total_items = 2;
  return d;
}

inline ExciseRegisterPrintData excise_register() {
  ExciseRegisterPrintData d;
  d.restaurant_name = "Cafe Ruby";
  d.date = "2025-03-05";
  d.rows = {{"Old Cask", 750, 7.5, 1.5, 0.75, 0, 8.25}, {"Bira White", 330, 0, 0, 0, 0.33, 0}};
  d.total_opening_bl = 7.5;
  d.total_receipt_bl = 1.5;
  d.total_sales_bl = 0.75;
  d.total_wastage_bl = 0.33;
  d.total_closing_bl = 8.25;
  d.total_items = 2;
  return d;
}

inline BarSyncHistoryPrintData bar_sync_history() {
  BarSyncHistoryPrintData d;
  d.header = {"Cafe Ruby", "Rs."};
  d.start_date = "2026-06-20";
  d.end_date = "2026-06-21";
  BarSyncHistoryEntry done{907, "21-06-2026 09:00", "20-06-2026", "completed", 2, 1, std::nullopt,
                           {{"Old Monk Rum 650ml", "btl", 2, 1240}, {"Soda", "l", 1.5, 0}}};
  BarSyncHistoryEntry failed{905, "20-06-2026 22:15", "-", "failed", 0, 0, std::string(""), {}};
  d.entries = {done, failed};
  d.total_syncs = 2;
  d.completed_syncs = 1;
  d.failed_syncs = 1;
  d.total_items_processed = 2;
  d.success_rate = 50;
  return d;
}

}  // namespace tavolyn::printing::report::fixtures
