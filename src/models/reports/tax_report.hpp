#pragma once
// The tax reports' results: the GSTR-1 return data, the HSN summary, one
// date's tax summary and the extended tax report of a range. The list
// elements are read from their queries' rows by the columns named here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "models/money/z_report.hpp"
#include "models/reports/note_rate_item.hpp"

namespace tavolyn::models {

struct Gstr1B2bRow {
  std::string customer_gstin;
  std::string invoice_number;
  std::string invoice_date;
  double taxable_value = 0;
  double tax_rate = 0;
  double cgst = 0;
  double sgst = 0;
  double invoice_value = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<Gstr1B2bRow>) {
  using namespace tavolyn::json;
  using R = Gstr1B2bRow;
  return record<R>("Gstr1B2bRow", field("customerGstin", &R::customer_gstin).column("customer_gstin"),
                   field("invoiceNumber", &R::invoice_number).column("order_number"),
                   field("invoiceDate", &R::invoice_date).column("inv_date"),
                   field("taxableValue", &R::taxable_value).column("taxable"),
                   field("taxRate", &R::tax_rate).column("tax_rate"), field("cgst", &R::cgst).column("cgst"),
                   field("sgst", &R::sgst).column("sgst"), field("invoiceValue", &R::invoice_value).column("inv_value"));
}

struct Gstr1B2csRow {
  double tax_rate = 0;
  double taxable_value = 0;
  double cgst = 0;
  double sgst = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<Gstr1B2csRow>) {
  using namespace tavolyn::json;
  using R = Gstr1B2csRow;
  return record<R>("Gstr1B2csRow", field("taxRate", &R::tax_rate).column("tax_rate"),
                   field("taxableValue", &R::taxable_value).column("taxable"), field("cgst", &R::cgst).column("cgst"),
                   field("sgst", &R::sgst).column("sgst"));
}

struct Gstr1HsnRow {
  std::string hsn_code;
  std::string description;
  std::string uqc;
  std::int32_t quantity = 0;
  double taxable_value = 0;
  double tax_rate = 0;
  double cgst = 0;
  double sgst = 0;
  double total_tax = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<Gstr1HsnRow>) {
  using namespace tavolyn::json;
  using R = Gstr1HsnRow;
  return record<R>("Gstr1HsnRow", field("hsnCode", &R::hsn_code).column("hsn"),
                   field("description", &R::description).column("description"), field("uqc", &R::uqc).column("uqc"),
                   field("quantity", &R::quantity).column("qty"),
                   field("taxableValue", &R::taxable_value).column("taxable"),
                   field("taxRate", &R::tax_rate).column("tax_rate"), field("cgst", &R::cgst).column("cgst"),
                   field("sgst", &R::sgst).column("sgst"), field("totalTax", &R::total_tax).column("total_tax"));
}

struct Gstr1CreditNote {
  std::string credit_note_number;
  std::string original_order_number;
  std::string reason;
  double taxable_value = 0;  // its GST taxable value: the sum of its items'
  double cgst = 0;
  double sgst = 0;
  double vat = 0;
  double total_amount = 0;
  std::string issued_date;
  std::optional<std::string> recipient_gstin;
  std::string note_type;  // "B2B" with a recipient GSTIN, else "B2CS"
  // The invoice it reduces, by its serial and date, and its GST by rate
  // (commands/reports/note_rates.hpp).
  std::string original_invoice_serial;
  std::string original_invoice_date;
  std::vector<NoteRateItem> items;
};
template <class = void>
constexpr auto json_record(std::type_identity<Gstr1CreditNote>) {
  using namespace tavolyn::json;
  using R = Gstr1CreditNote;
  return record<R>("Gstr1CreditNote", field("creditNoteNumber", &R::credit_note_number).column("credit_note_number"),
                   field("originalOrderNumber", &R::original_order_number).column("original_order_number"),
                   field("reason", &R::reason).column("reason"),
                   field("taxableValue", &R::taxable_value).column("subtotal"),
                   field("cgst", &R::cgst).column("cgst_amount"), field("sgst", &R::sgst).column("sgst_amount"),
                   field("vat", &R::vat).column("vat_amount"),
                   field("totalAmount", &R::total_amount).column("total_amount"),
                   field("issuedDate", &R::issued_date).column("created_at"),
                   field("recipientGstin", &R::recipient_gstin).column("recipient_gstin"),
                   field("noteType", &R::note_type),
                   field("originalInvoiceSerial", &R::original_invoice_serial).column("invoice_serial"),
                   field("originalInvoiceDate", &R::original_invoice_date).column("invoice_date"),
                   field("items", &R::items));
}

struct Gstr1DocSummary {
  std::string doc_type;
  std::string from_number;
  std::string to_number;
  std::int32_t total_count = 0;
  std::int32_t cancelled_count = 0;
  std::int32_t net_issued = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<Gstr1DocSummary>) {
  using namespace tavolyn::json;
  using R = Gstr1DocSummary;
  return record<R>("Gstr1DocSummary", field("docType", &R::doc_type), field("fromNumber", &R::from_number),
                   field("toNumber", &R::to_number), field("totalCount", &R::total_count),
                   field("cancelledCount", &R::cancelled_count), field("netIssued", &R::net_issued));
}

struct Gstr1Report {
  std::string gstin;
  std::string period;  // the start date's "MMYYYY"
  std::vector<Gstr1B2bRow> b2b;
  std::vector<Gstr1B2csRow> b2cs;
  std::vector<Gstr1HsnRow> hsn;
  // The same rows split by supply, as the return takes Table 12 from the May
  // 2025 period on: to registered buyers (summarising b2b and the notes of
  // cdnr) and to the others (b2cs net of their notes), each part adding up
  // to its tables to the paisa.
  std::vector<Gstr1HsnRow> hsn_b2b;
  std::vector<Gstr1HsnRow> hsn_b2c;
  std::vector<Gstr1CreditNote> credit_notes;
  std::vector<Gstr1DocSummary> doc_summary;
  double total_taxable_value = 0;
  double total_tax = 0;
  double total_cgst = 0;
  double total_sgst = 0;
  std::int32_t total_invoices = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<Gstr1Report>) {
  using namespace tavolyn::json;
  using R = Gstr1Report;
  return record<R>("Gstr1Report", field("gstin", &R::gstin), field("period", &R::period), field("b2b", &R::b2b),
                   field("b2cs", &R::b2cs), field("hsn", &R::hsn), field("hsnB2b", &R::hsn_b2b),
                   field("hsnB2c", &R::hsn_b2c), field("creditNotes", &R::credit_notes),
                   field("docSummary", &R::doc_summary), field("totalTaxableValue", &R::total_taxable_value),
                   field("totalTax", &R::total_tax), field("totalCgst", &R::total_cgst),
                   field("totalSgst", &R::total_sgst), field("totalInvoices", &R::total_invoices));
}

struct HsnSummaryRow {
  std::string hsn_code;
  std::int32_t item_count = 0;
  std::int32_t quantity_sold = 0;
  double taxable_value = 0;
  double tax_rate = 0;
  double cgst = 0;
  double sgst = 0;
  double total_tax = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<HsnSummaryRow>) {
  using namespace tavolyn::json;
  using R = HsnSummaryRow;
  return record<R>("HsnSummaryRow", field("hsnCode", &R::hsn_code).column("hsn"),
                   field("itemCount", &R::item_count).column("item_count"),
                   field("quantitySold", &R::quantity_sold).column("qty"),
                   field("taxableValue", &R::taxable_value).column("taxable"),
                   field("taxRate", &R::tax_rate).column("tax_rate"), field("cgst", &R::cgst).column("cgst"),
                   field("sgst", &R::sgst).column("sgst"), field("totalTax", &R::total_tax).column("total_tax"));
}

struct HsnSummary {
  std::string start_date;
  std::string end_date;
  std::vector<HsnSummaryRow> entries;
  double total_taxable_value = 0;
  double total_tax = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<HsnSummary>) {
  using namespace tavolyn::json;
  using R = HsnSummary;
  return record<R>("HsnSummary", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("entries", &R::entries), field("totalTaxableValue", &R::total_taxable_value),
                   field("totalTax", &R::total_tax));
}

struct TaxSummary {
  double gst_taxable = 0;
  double vat_taxable = 0;
  double total_tax = 0;
  double cgst = 0;
  double sgst = 0;
  double vat = 0;
  double cn_gst_taxable = 0;
  double cn_vat_taxable = 0;
  double cn_tax = 0;
  double cn_cgst = 0;
  double cn_sgst = 0;
  double cn_vat = 0;
  std::string tax_regime;
  std::vector<TaxComponentTotal> tax_components;
};
template <class = void>
constexpr auto json_record(std::type_identity<TaxSummary>) {
  using namespace tavolyn::json;
  using R = TaxSummary;
  return record<R>("TaxSummary", field("gstTaxable", &R::gst_taxable).column("gst_taxable"),
                   field("vatTaxable", &R::vat_taxable).column("vat_taxable"),
                   field("totalTax", &R::total_tax).column("total_tax"), field("cgst", &R::cgst).column("cgst"),
                   field("sgst", &R::sgst).column("sgst"), field("vat", &R::vat).column("vat"),
                   field("cnGstTaxable", &R::cn_gst_taxable), field("cnVatTaxable", &R::cn_vat_taxable),
                   field("cnTax", &R::cn_tax), field("cnCgst", &R::cn_cgst), field("cnSgst", &R::cn_sgst),
                   field("cnVat", &R::cn_vat), field("taxRegime", &R::tax_regime),
                   field("taxComponents", &R::tax_components));
}

struct TaxRateRow {
  double tax_rate = 0;
  double taxable_amount = 0;
  double cgst = 0;
  double sgst = 0;
  double total_tax = 0;
  std::int32_t order_count = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<TaxRateRow>) {
  using namespace tavolyn::json;
  using R = TaxRateRow;
  return record<R>("TaxRateRow", field("taxRate", &R::tax_rate).column("tax_rate"),
                   field("taxableAmount", &R::taxable_amount).column("taxable"),
                   field("cgst", &R::cgst).column("cgst"), field("sgst", &R::sgst).column("sgst"),
                   field("totalTax", &R::total_tax).column("total_tax"),
                   field("orderCount", &R::order_count).column("order_count"));
}

struct TaxDayRow {
  std::string date;
  double taxable_amount = 0;
  double tax_collected = 0;
  double vat_collected = 0;
  double cn_tax = 0;
  double cn_vat = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<TaxDayRow>) {
  using namespace tavolyn::json;
  using R = TaxDayRow;
  return record<R>("TaxDayRow", field("date", &R::date).column("date"),
                   field("taxableAmount", &R::taxable_amount).column("taxable"),
                   field("taxCollected", &R::tax_collected).column("tax_collected"),
                   field("vatCollected", &R::vat_collected).column("vat_collected"),
                   field("cnTax", &R::cn_tax).column("cn_tax"), field("cnVat", &R::cn_vat).column("cn_vat"));
}

struct TaxReportExtended {
  std::string start_date;
  std::string end_date;
  double total_taxable_amount = 0;
  double total_tax = 0;
  double total_cgst = 0;
  double total_sgst = 0;
  double total_vat = 0;
  double cn_taxable = 0;
  double cn_tax = 0;
  double cn_cgst = 0;
  double cn_sgst = 0;
  double cn_vat = 0;
  std::vector<TaxRateRow> by_tax_rate;     // ascending by rate
  std::vector<TaxDayRow> daily_breakdown;  // oldest first
  std::string tax_regime;
  std::vector<TaxComponentTotal> tax_components;
};
template <class = void>
constexpr auto json_record(std::type_identity<TaxReportExtended>) {
  using namespace tavolyn::json;
  using R = TaxReportExtended;
  return record<R>("TaxReportExtended", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("totalTaxableAmount", &R::total_taxable_amount), field("totalTax", &R::total_tax),
                   field("totalCgst", &R::total_cgst), field("totalSgst", &R::total_sgst),
                   field("totalVat", &R::total_vat), field("cnTaxable", &R::cn_taxable), field("cnTax", &R::cn_tax),
                   field("cnCgst", &R::cn_cgst), field("cnSgst", &R::cn_sgst), field("cnVat", &R::cn_vat),
                   field("byTaxRate", &R::by_tax_rate), field("dailyBreakdown", &R::daily_breakdown),
                   field("taxRegime", &R::tax_regime), field("taxComponents", &R::tax_components));
}

}  // namespace tavolyn::models
