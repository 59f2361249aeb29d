#pragma once
// A purchase order as a document for the supplier, on paper and as its
// preview: the restaurant's name, address and phone, the order's number,
// dates and status, the supplier, one block per line, the totals, the notes.
// Money here is the symbol and the value with two decimals, a negative value
// showing its "-" after the symbol. Names are never cut.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/time.hpp"
#include "printing/report/layout.hpp"

namespace tavolyn::printing::report {

struct PurchaseOrderPrintLine {
  std::string name;  // "Unknown Item" when the stock item is gone
  std::optional<std::string> unit;
  double ordered_quantity = 0;
  double unit_cost = 0;
  double total_cost = 0;
};

struct PurchaseOrderPrintData {
  ReportHeader header;
  std::string restaurant_address;  // empty when unset
  std::string restaurant_phone;    // empty when unset
  std::string po_number;
  std::string status;  // as stored; only "draft" marks a draft
  std::string order_date;
  std::optional<std::string> expected_date;
  std::string supplier_name = "Unknown Supplier";
  std::optional<std::string> supplier_contact;
  std::optional<std::string> supplier_phone;
  std::optional<std::string> supplier_gst;
  std::optional<std::string> notes;
  std::vector<PurchaseOrderPrintLine> items;
  double subtotal = 0;
  double tax_amount = 0;
  double discount_amount = 0;
  double total = 0;
};

Document build_purchase_order_print(const PurchaseOrderPrintData& data, std::uint8_t width_code,
                                    SystemTime printed_at);
std::string build_purchase_order_preview(const PurchaseOrderPrintData& data, std::size_t width,
                                         SystemTime printed_at);

}  // namespace tavolyn::printing::report
