#pragma once
// A credit note (a row of `credit_notes`), its tax per component and its
// lines as full sync carries them (without `is_liquor`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "models/tax_breakdown.hpp"

namespace tavolyn::models {

struct CreditNote {
  std::string id;
  std::string credit_note_number;
  std::string original_order_id;
  std::string original_order_number;
  std::string reason;
  double subtotal = 0;
  double tax_amount = 0;
  double cgst_amount = 0;
  double sgst_amount = 0;
  double vat_amount = 0;
  double total_amount = 0;
  std::string status;  // "issued" or "voided"
  std::optional<std::string> issued_by;
  std::optional<std::string> issued_by_name;
  std::optional<std::string> terminal_id;
  std::string created_at;
  std::optional<std::string> business_date;
  std::optional<std::string> original_invoice_date;
  // The serial of the invoice the note reduces (models/orders/invoice_serial.hpp),
  // as the note cites it; absent in a copy from a terminal of an older release.
  std::optional<std::string> original_invoice_serial;
  std::optional<std::string> reason_code;  // GST reason "01" to "07", not checked here
  std::optional<std::string> recipient_gstin;
  double service_charge_refund = 0;
  double packaging_charge_refund = 0;
  std::optional<std::string> voided_at;
  std::optional<std::string> voided_by;
  std::optional<std::string> voided_by_name;
  std::optional<std::string> void_reason;
};

template <class = void>
constexpr auto json_record(std::type_identity<CreditNote>) {
  using namespace tavolyn::json;
  using C = CreditNote;
  return record<C>("CreditNote", field("id", &C::id).column("id"),
                   field("creditNoteNumber", &C::credit_note_number).column("credit_note_number"),
                   field("originalOrderId", &C::original_order_id).column("original_order_id"),
                   field("originalOrderNumber", &C::original_order_number).column("original_order_number"),
                   field("reason", &C::reason).column("reason"), field("subtotal", &C::subtotal).column("subtotal"),
                   field("taxAmount", &C::tax_amount).column("tax_amount"),
                   field("cgstAmount", &C::cgst_amount).column("cgst_amount"),
                   field("sgstAmount", &C::sgst_amount).column("sgst_amount"),
                   field("vatAmount", &C::vat_amount).column("vat_amount"),
                   field("totalAmount", &C::total_amount).column("total_amount"),
                   field("status", &C::status).column("status"),
                   field("issuedBy", &C::issued_by).column("issued_by"),
                   field("issuedByName", &C::issued_by_name).column("issued_by_name"),
                   field("terminalId", &C::terminal_id).column("terminal_id"),
                   field("createdAt", &C::created_at).column("created_at"),
                   field("businessDate", &C::business_date).column("business_date"),
                   field("originalInvoiceDate", &C::original_invoice_date).column("original_invoice_date"),
                   field("reasonCode", &C::reason_code).column("reason_code"),
                   field("recipientGstin", &C::recipient_gstin).column("recipient_gstin"),
                   field("serviceChargeRefund", &C::service_charge_refund).column("service_charge_refund"),
                   field("packagingChargeRefund", &C::packaging_charge_refund).column("packaging_charge_refund"),
                   field("voidedAt", &C::voided_at).column("voided_at"),
                   field("voidedBy", &C::voided_by).column("voided_by"),
                   field("voidedByName", &C::voided_by_name).column("voided_by_name"),
                   field("voidReason", &C::void_reason).column("void_reason"),
                   field("originalInvoiceSerial", &C::original_invoice_serial)
                       .skip_if_absent()
                       .column("original_invoice_serial"));
}

struct CreditNoteTaxOwner {
  std::string id;
  std::string credit_note_id;
  static constexpr std::string_view record_name = "CreditNoteTaxBreakdown";
  static constexpr std::string_view owner_key = "creditNoteId";
  static constexpr std::string_view owner_column = "credit_note_id";
  static constexpr auto owner = &CreditNoteTaxOwner::credit_note_id;
};
using CreditNoteTaxBreakdown = TaxBreakdown<CreditNoteTaxOwner>;

struct SyncCreditNoteItem {
  std::string id;
  std::string credit_note_id;
  std::string order_item_id;
  std::string item_name;
  std::optional<std::string> variant_name;
  std::int32_t quantity = 0;
  double unit_price = 0;
  double tax_rate = 0;
  double total_price = 0;
  std::optional<std::string> hsn_code;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncCreditNoteItem>) {
  using namespace tavolyn::json;
  using I = SyncCreditNoteItem;
  return record<I>("SyncCreditNoteItem", field("id", &I::id).column("id"),
                   field("creditNoteId", &I::credit_note_id).column("credit_note_id"),
                   field("orderItemId", &I::order_item_id).column("order_item_id"),
                   field("itemName", &I::item_name).column("item_name"),
                   field("variantName", &I::variant_name).column("variant_name"),
                   field("quantity", &I::quantity).column("quantity"),
                   field("unitPrice", &I::unit_price).column("unit_price"),
                   field("taxRate", &I::tax_rate).column("tax_rate"),
                   field("totalPrice", &I::total_price).column("total_price"),
                   field("hsnCode", &I::hsn_code).column("hsn_code"),
                   field("createdAt", &I::created_at).column("created_at"));
}

}  // namespace tavolyn::models
