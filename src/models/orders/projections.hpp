#pragma once
// Projections of the order tables: the few columns of an order or of one of
// its lines that another family reads where the whole `Order` or `OrderItem`
// would be too much, each declared once and read with models::RowReader by
// the names of its columns. The queries that select them live with the family
// that asks (cancellation_store.hpp, print_store.hpp, ...) and select exactly
// these names, aliasing an expression to its field's column.
//
// Kinds follow the members as in row.hpp: a required text, amount or count
// fails the row on NULL or another storage class; an optional one reads NULL
// as absent; a flag is true for any integer but 0 (a query that wants "only
// 1" selects `(x = 1) AS x`).

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"
#include "models/orders/order.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// Where an order stands: its status, type and table.
struct OrderPlace {
  std::string status;
  std::string order_type;
  std::optional<std::string> table_number;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderPlace>) {
  using P = OrderPlace;
  return json::record<P>("OrderPlace", column("status", &P::status), column("order_type", &P::order_type),
                         column("table_number", &P::table_number));
}

// The status and where the order was taken (`source`, "pos" at a terminal).
struct OrderStatusAndSource {
  std::string status;
  std::string source;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderStatusAndSource>) {
  using P = OrderStatusAndSource;
  return json::record<P>("OrderStatusAndSource", column("status", &P::status), column("source", &P::source));
}

// The invoice an order's credit note refers to: number, figures, date and
// the recipient's GST number. `business_date` is the order's, else the date
// part of `created_at`.
struct OrderInvoiceFigures {
  std::string order_number;
  double subtotal = 0;
  double tax_amount = 0;
  double cgst_amount = 0;
  double sgst_amount = 0;
  double vat_amount = 0;
  double grand_total = 0;
  std::string created_at;
  std::optional<std::string> customer_gstin;
  std::string business_date;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderInvoiceFigures>) {
  using P = OrderInvoiceFigures;
  return json::record<P>("OrderInvoiceFigures", column("order_number", &P::order_number),
                         column("subtotal", &P::subtotal), column("tax_amount", &P::tax_amount),
                         column("cgst_amount", &P::cgst_amount), column("sgst_amount", &P::sgst_amount),
                         column("vat_amount", &P::vat_amount), column("grand_total", &P::grand_total),
                         column("created_at", &P::created_at), column("customer_gstin", &P::customer_gstin),
                         column("business_date", &P::business_date));
}

// Where an order stands and the invoice a whole refund of it refers to.
struct OrderRefundFigures {
  std::string status;
  std::string order_type;
  std::optional<std::string> table_number;
  OrderInvoiceFigures invoice;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderRefundFigures>) {
  using P = OrderRefundFigures;
  return json::record<P>("OrderRefundFigures", column("status", &P::status), column("order_type", &P::order_type),
                         column("table_number", &P::table_number), same_row("invoice", &P::invoice));
}

// The header a partial refund checks and copies onto its credit note.
struct OrderRefundHeader {
  std::string status;
  std::string order_number;
  std::string created_at;
  std::optional<std::string> customer_gstin;
  std::string source;
  std::string order_type;
  std::string business_date;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderRefundHeader>) {
  using P = OrderRefundHeader;
  return json::record<P>("OrderRefundHeader", column("status", &P::status), column("order_number", &P::order_number),
                         column("created_at", &P::created_at), column("customer_gstin", &P::customer_gstin),
                         column("source", &P::source), column("order_type", &P::order_type),
                         column("business_date", &P::business_date));
}

// What an order's default service and packaging charges are computed from.
struct OrderChargeBase {
  std::string order_type;
  std::string source;
  double subtotal = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderChargeBase>) {
  using P = OrderChargeBase;
  return json::record<P>("OrderChargeBase", column("order_type", &P::order_type), column("source", &P::source),
                         column("subtotal", &P::subtotal));
}

// The order's charges and whether each has been refunded.
struct OrderChargeRefunds {
  double service_charge = 0;
  double packaging_charge = 0;
  bool sc_refunded = false;
  bool pkg_refunded = false;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderChargeRefunds>) {
  using P = OrderChargeRefunds;
  return json::record<P>("OrderChargeRefunds", column("service_charge", &P::service_charge),
                         column("packaging_charge", &P::packaging_charge), column("sc_refunded", &P::sc_refunded),
                         column("pkg_refunded", &P::pkg_refunded));
}

// The rates of the regimes other than GST, from the same sources.
struct OrderTaxRates {
  double vat_rate = 0;
  double vat_reduced_rate = 0;
  double state_tax_rate = 0;
  double city_tax_rate = 0;
  double county_tax_rate = 0;
  double alcohol_additional_tax_rate = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderTaxRates>) {
  using P = OrderTaxRates;
  return json::record<P>("OrderTaxRates", column("vat_rate", &P::vat_rate),
                         column("vat_reduced_rate", &P::vat_reduced_rate), column("state_tax_rate", &P::state_tax_rate),
                         column("city_tax_rate", &P::city_tax_rate), column("county_tax_rate", &P::county_tax_rate),
                         column("alcohol_additional_tax_rate", &P::alcohol_additional_tax_rate));
}

// The tax regime an order is billed under, as a recalculation reads it.
struct OrderTaxRegime {
  std::string tax_regime;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderTaxRegime>) {
  using P = OrderTaxRegime;
  return json::record<P>("OrderTaxRegime", column("tax_regime", &P::tax_regime));
}

// How an order is taxed: its billing snapshot, else the settings row's value,
// else the default.
struct OrderTaxFlags {
  bool tax_inclusive = false;
  bool skip_tax_for_aggregators = true;
  std::string tax_regime;
  OrderTaxRates rates;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderTaxFlags>) {
  using P = OrderTaxFlags;
  return json::record<P>("OrderTaxFlags", column("tax_inclusive", &P::tax_inclusive),
                         column("skip_tax_for_aggregators", &P::skip_tax_for_aggregators),
                         column("tax_regime", &P::tax_regime), same_row("rates", &P::rates));
}

// How an order's service and packaging charges apply, from the same sources.
// The defaults are what applies when they cannot be read.
struct OrderChargeSettings {
  std::string service_charge_type = "percent";
  double service_charge_percent = 0;
  double service_charge_amount = 0;
  bool apply_sc_dine_in = true;
  bool apply_sc_takeaway = false;
  bool apply_sc_delivery = false;
  double packaging_charge = 0;
  bool apply_pkg_dine_in = false;
  bool apply_pkg_takeaway = true;
  bool apply_pkg_delivery = true;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderChargeSettings>) {
  using P = OrderChargeSettings;
  return json::record<P>("OrderChargeSettings", column("service_charge_type", &P::service_charge_type),
                         column("service_charge_percent", &P::service_charge_percent),
                         column("service_charge_amount", &P::service_charge_amount),
                         column("apply_sc_dine_in", &P::apply_sc_dine_in),
                         column("apply_sc_takeaway", &P::apply_sc_takeaway),
                         column("apply_sc_delivery", &P::apply_sc_delivery),
                         column("packaging_charge", &P::packaging_charge),
                         column("apply_pkg_dine_in", &P::apply_pkg_dine_in),
                         column("apply_pkg_takeaway", &P::apply_pkg_takeaway),
                         column("apply_pkg_delivery", &P::apply_pkg_delivery));
}

// Everything the recalculation of a bill charges and taxes it by, from the
// same sources, with the order's own charge overrides. The defaults are what
// applies when any of it cannot be read.
struct OrderBillingRules {
  OrderChargeSettings charges;
  bool skip_tax_for_aggregators = true;
  double default_gst_rate = 5.0;
  OrderTaxRates rates;
  std::optional<double> service_charge_override;
  std::optional<double> packaging_charge_override;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderBillingRules>) {
  using P = OrderBillingRules;
  return json::record<P>("OrderBillingRules", same_row("charges", &P::charges),
                         column("skip_tax_for_aggregators", &P::skip_tax_for_aggregators),
                         column("default_gst_rate", &P::default_gst_rate), same_row("rates", &P::rates),
                         column("service_charge_override", &P::service_charge_override),
                         column("packaging_charge_override", &P::packaging_charge_override));
}

// What a bill is priced by: whether prices include tax, the order type (a
// takeaway or delivery may take the reduced VAT rate) and that rate.
struct OrderPriceBasis {
  bool tax_inclusive = false;
  std::string order_type;
  double vat_reduced_rate = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderPriceBasis>) {
  using P = OrderPriceBasis;
  return json::record<P>("OrderPriceBasis", column("tax_inclusive", &P::tax_inclusive),
                         column("order_type", &P::order_type), column("vat_reduced_rate", &P::vat_reduced_rate));
}

// What the recalculation reads of the order's own header.
struct OrderTotalsHeader {
  std::string order_type;
  std::int32_t loyalty_points_redeemed = 0;
  std::string source;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderTotalsHeader>) {
  using P = OrderTotalsHeader;
  return json::record<P>("OrderTotalsHeader", column("order_type", &P::order_type),
                         column("loyalty_points_redeemed", &P::loyalty_points_redeemed), column("source", &P::source));
}

// The bill discount and the offer's, as stored.
struct OrderDiscounts {
  double discount_amount = 0;
  double offer_discount_amount = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderDiscounts>) {
  using P = OrderDiscounts;
  return json::record<P>("OrderDiscounts", column("discount_amount", &P::discount_amount),
                         column("offer_discount_amount", &P::offer_discount_amount));
}

// The bill and what the order's completed payments came to.
struct OrderBillAndPaid {
  double grand_total = 0;
  double paid = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderBillAndPaid>) {
  using P = OrderBillAndPaid;
  return json::record<P>("OrderBillAndPaid", column("grand_total", &P::grand_total), column("paid", &P::paid));
}

// An order as the cancellation of one of its payments reads it: where it
// stands and the invoice a credit note for the payment refers to. The query
// reads NULL figures as 0 and NULL texts as ""; `id` has no column (the id
// asked for).
// The tax invoice of an order: its serial and date, as its credit notes cite them.
struct OrderInvoiceRef {
  std::string invoice_serial;
  std::string invoice_date;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderInvoiceRef>) {
  using P = OrderInvoiceRef;
  return json::record<P>("OrderInvoiceRef", column("invoice_serial", &P::invoice_serial),
                         column("invoice_date", &P::invoice_date));
}

struct OrderPaymentCancellation {
  std::string id;
  std::string status;
  std::string order_type;
  std::string order_number;
  std::string created_at;
  std::optional<std::string> customer_gstin;
  std::string business_date;
  double cgst = 0;
  double sgst = 0;
  double vat = 0;
  double grand_total = 0;
  double tax = 0;
  std::string invoice_serial;
  std::string invoice_date;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderPaymentCancellation>) {
  using P = OrderPaymentCancellation;
  return json::record<P>("OrderPaymentCancellation", json::field("id", &P::id), column("status", &P::status),
                         column("order_type", &P::order_type), column("order_number", &P::order_number),
                         column("created_at", &P::created_at), column("customer_gstin", &P::customer_gstin),
                         column("business_date", &P::business_date), column("cgst", &P::cgst),
                         column("sgst", &P::sgst), column("vat", &P::vat), column("grand_total", &P::grand_total),
                         column("tax", &P::tax), column("invoice_serial", &P::invoice_serial),
                         column("invoice_date", &P::invoice_date));
}

// ---- Lines ----

// A line as its cancellation values it.
struct OrderLineToCancel {
  std::string item_name;
  std::string item_id;
  std::int32_t quantity = 0;
  double unit_price = 0;
  double tax_rate = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderLineToCancel>) {
  using P = OrderLineToCancel;
  return json::record<P>("OrderLineToCancel", column("item_name", &P::item_name), column("item_id", &P::item_id),
                         column("quantity", &P::quantity), column("unit_price", &P::unit_price),
                         column("tax_rate", &P::tax_rate));
}

// A line as a partial refund values it, with the order it belongs to.
struct OrderLineToRefund {
  std::string item_name;
  std::optional<std::string> variant_name;
  std::int32_t quantity = 0;
  double unit_price = 0;
  double total_price = 0;  // what the bill counted of it, after its own discount or comp
  double tax_rate = 0;
  std::int32_t refunded_qty = 0;
  std::string order_id;
  bool is_liquor = false;
  std::optional<std::string> hsn_code;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderLineToRefund>) {
  using P = OrderLineToRefund;
  return json::record<P>("OrderLineToRefund", column("item_name", &P::item_name),
                         column("variant_name", &P::variant_name), column("quantity", &P::quantity),
                         column("unit_price", &P::unit_price), column("total_price", &P::total_price),
                         column("tax_rate", &P::tax_rate), column("refunded_qty", &P::refunded_qty),
                         column("order_id", &P::order_id), column("is_liquor", &P::is_liquor),
                         column("hsn_code", &P::hsn_code));
}

// What an order's totals took off its lines' worth that the customer did
// not pay (the capped bill discount and offer, the points' redemption),
// beside the subtotal and the bill they were taken from. NULL reads as 0.
struct OrderBillReductions {
  double subtotal = 0;
  double discount_amount = 0;
  double offer_discount_amount = 0;
  double loyalty_redemption_amount = 0;
  double grand_total = 0;
  double round_off = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderBillReductions>) {
  using P = OrderBillReductions;
  return json::record<P>("OrderBillReductions", column("subtotal", &P::subtotal),
                         column("discount_amount", &P::discount_amount),
                         column("offer_discount_amount", &P::offer_discount_amount),
                         column("loyalty_redemption_amount", &P::loyalty_redemption_amount),
                         column("grand_total", &P::grand_total), column("round_off", &P::round_off));
}

// A line as a credit note copies it: `hsn_code` "" when the line has none,
// the liquor flag as stored, and how much of it earlier refunds gave back.
struct CreditNoteLine {
  std::string id;
  std::string item_name;
  std::optional<std::string> variant_name;
  std::int32_t quantity = 0;
  double unit_price = 0;
  double tax_rate = 0;
  double total_price = 0;
  std::string hsn_code;
  std::int32_t is_liquor = 0;
  std::int32_t refunded_qty = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<CreditNoteLine>) {
  using P = CreditNoteLine;
  return json::record<P>("CreditNoteLine", column("id", &P::id), column("item_name", &P::item_name),
                         column("variant_name", &P::variant_name), column("quantity", &P::quantity),
                         column("unit_price", &P::unit_price), column("tax_rate", &P::tax_rate),
                         column("total_price", &P::total_price), column("hsn_code", &P::hsn_code),
                         column("is_liquor", &P::is_liquor), column("refunded_qty", &P::refunded_qty));
}

// A line's price and tax rate, for the food share of a bill's tax.
struct OrderLineTax {
  double total_price = 0;
  double tax_rate = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderLineTax>) {
  using P = OrderLineTax;
  return json::record<P>("OrderLineTax", column("total_price", &P::total_price), column("tax_rate", &P::tax_rate));
}

// The lines' prices and the tax in them, summed apart for food and liquor.
struct OrderLineSums {
  double food_gross = 0;
  double liquor_gross = 0;
  double food_tax = 0;
  double liquor_tax = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderLineSums>) {
  using P = OrderLineSums;
  return json::record<P>("OrderLineSums", column("food_gross", &P::food_gross),
                         column("liquor_gross", &P::liquor_gross), column("food_tax", &P::food_tax),
                         column("liquor_tax", &P::liquor_tax));
}

// What a KOT shows of its order: type, table, guest, source and the
// delivery platform's number (all absent for an unknown order).
struct OrderKitchenHeader {
  std::optional<std::string> order_type;
  std::optional<std::string> table_number;
  std::optional<std::string> customer_name;
  std::optional<std::string> source;
  std::optional<std::string> platform_order_number;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderKitchenHeader>) {
  using P = OrderKitchenHeader;
  return json::record<P>("OrderKitchenHeader", column("order_type", &P::order_type), column("table_number", &P::table_number), column("customer_name", &P::customer_name), column("source", &P::source), column("platform_order_number", &P::platform_order_number));
}

// An order's type and number.
struct OrderTypeAndNumber {
  std::string order_type;
  std::string order_number;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderTypeAndNumber>) {
  using P = OrderTypeAndNumber;
  return json::record<P>("OrderTypeAndNumber", column("order_type", &P::order_type), column("order_number", &P::order_number));
}

// An order's type and table ("" when none).
struct OrderTypeAndTable {
  std::string order_type;
  std::string table_number;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderTypeAndTable>) {
  using P = OrderTypeAndTable;
  return json::record<P>("OrderTypeAndTable", column("order_type", &P::order_type), column("table_number", &P::table_number));
}

// An order's id.
struct OrderRef {
  std::string id;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderRef>) {
  using P = OrderRef;
  return json::record<P>("OrderRef", column("id", &P::id));
}

// An add-on of a line and the line's quantity.
struct LineAddonPortion {
  std::string addon_id;
  std::int32_t quantity = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<LineAddonPortion>) {
  using P = LineAddonPortion;
  return json::record<P>("LineAddonPortion", column("addon_id", &P::addon_id), column("quantity", &P::quantity));
}

// An add-on chosen on a line.
struct LineAddonRef {
  std::string addon_id;
};

template <class = void>
constexpr auto json_record(std::type_identity<LineAddonRef>) {
  using P = LineAddonRef;
  return json::record<P>("LineAddonRef", column("addon_id", &P::addon_id));
}

// The name of an add-on chosen on a line, as a ticket prints it.
struct LineAddonName {
  std::string order_item_id;
  std::string addon_name;
};

template <class = void>
constexpr auto json_record(std::type_identity<LineAddonName>) {
  using P = LineAddonName;
  return json::record<P>("LineAddonName", column("order_item_id", &P::order_item_id),
                         column("addon_name", &P::addon_name));
}

// An order as a new payment checks it: where it stands, its bill, guest,
// table and shift, and where it was taken ("pos" when not recorded).
struct OrderForPayment {
  std::string status;
  double grand_total = 0;
  std::optional<std::string> customer_id;
  std::string order_type;
  std::optional<std::string> table_number;
  std::optional<std::string> shift_id;
  std::string source;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderForPayment>) {
  using P = OrderForPayment;
  return json::record<P>("OrderForPayment", column("status", &P::status), column("grand_total", &P::grand_total), column("customer_id", &P::customer_id), column("order_type", &P::order_type), column("table_number", &P::table_number), column("shift_id", &P::shift_id), column("source", &P::source));
}

// The coupon applied to an order.
struct OrderCoupon {
  std::string coupon_code;
  std::string coupon_id;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderCoupon>) {
  using P = OrderCoupon;
  return json::record<P>("OrderCoupon", column("coupon_code", &P::coupon_code), column("coupon_id", &P::coupon_id));
}


// What a customer's completed orders add up to, and when the latest was taken.
struct CustomerOrderTotals {
  std::int64_t orders = 0;
  double spent = 0;
  std::optional<std::string> latest;
};

template <class = void>
constexpr auto json_record(std::type_identity<CustomerOrderTotals>) {
  using P = CustomerOrderTotals;
  return json::record<P>("CustomerOrderTotals", column("orders", &P::orders), column("spent", &P::spent),
                         column("latest", &P::latest));
}

// ---- What tickets print ----

// An order as its tickets (KOTs, bills, token slips, counter copies) print
// it: forty-five columns of its row, read into an Order whose other fields
// keep their defaults. The queries select the figures that may be NULL as
// COALESCE(x, 0) and these columns carry that expression as their name, so
// that a value that does not read is reported under what was selected.
// `version` falls back to 1 and `source` (selected as COALESCE(source,
// 'pos')) to "pos" when they do not read; ticket_order() applies both.
struct OrderOnTicket : Order {
  IfReadable<std::int32_t> stored_version;
  IfReadable<std::string> stored_source;

  Order ticket_order() && {
    Order o = std::move(static_cast<Order&>(*this));
    o.version = stored_version.value.value_or(1);
    o.source = std::move(stored_source.value).value_or(std::string(kDefaultOrderSource));
    return o;
  }
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderOnTicket>) {
  using P = OrderOnTicket;
  using json::field;
  return json::record<P>(
      "OrderOnTicket", column("id", &P::id), column("order_number", &P::order_number),
      column("order_type", &P::order_type), column("status", &P::status), column("payment_mode", &P::payment_mode),
      column("table_number", &P::table_number), column("customer_id", &P::customer_id),
      column("customer_name", &P::customer_name), column("customer_phone", &P::customer_phone),
      column("customer_gstin", &P::customer_gstin), column("subtotal", &P::subtotal),
      column("tax_amount", &P::tax_amount), column("cgst_amount", &P::cgst_amount),
      column("sgst_amount", &P::sgst_amount),
      field("discount_amount", &P::discount_amount).column("COALESCE(discount_amount, 0)"),
      column("discount_type", &P::discount_type), column("discount_reason", &P::discount_reason),
      column("coupon_id", &P::coupon_id), column("coupon_code", &P::coupon_code),
      field("offer_discount_amount", &P::offer_discount_amount).column("COALESCE(offer_discount_amount, 0)"),
      column("offer_id", &P::offer_id),
      field("loyalty_points_redeemed", &P::loyalty_points_redeemed).column("COALESCE(loyalty_points_redeemed, 0)"),
      field("loyalty_redemption_amount", &P::loyalty_redemption_amount)
          .column("COALESCE(loyalty_redemption_amount, 0)"),
      field("loyalty_points_earned", &P::loyalty_points_earned).column("COALESCE(loyalty_points_earned, 0)"),
      field("loyalty_points_reversed", &P::loyalty_points_reversed).column("COALESCE(loyalty_points_reversed, 0)"),
      field("loyalty_amount_restored", &P::loyalty_amount_restored).column("COALESCE(loyalty_amount_restored, 0)"),
      column("service_charge", &P::service_charge), column("packaging_charge", &P::packaging_charge),
      column("round_off", &P::round_off), column("grand_total", &P::grand_total), column("notes", &P::notes),
      column("cancel_reason", &P::cancel_reason), column("created_by", &P::created_by),
      column("terminal_id", &P::terminal_id), field("version", &P::stored_version).column("version"),
      column("synced", &P::synced), column("synced_at", &P::synced_at), column("picked_up_at", &P::picked_up_at),
      column("created_at", &P::created_at), column("updated_at", &P::updated_at),
      field("source", &P::stored_source).column("COALESCE(source, 'pos')"),
      column("token_number", &P::token_number),
      field("vat_amount", &P::vat_amount).column("COALESCE(vat_amount, 0)"),
      field("food_subtotal", &P::food_subtotal).column("COALESCE(food_subtotal, 0)"),
      field("liquor_subtotal", &P::liquor_subtotal).column("COALESCE(liquor_subtotal, 0)"));
}

// What a bill adds to OrderOnTicket: the order's own tax regime, business
// date and whether its prices include tax, each absent when the order kept
// none, and its invoice's serial and date.
struct OrderBillingSnapshot {
  std::optional<std::string> billing_tax_regime;
  std::optional<std::string> business_date;
  std::optional<bool> billing_tax_inclusive;
  std::optional<std::string> invoice_serial;
  std::optional<std::string> invoice_date;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderBillingSnapshot>) {
  using P = OrderBillingSnapshot;
  return json::record<P>("OrderBillingSnapshot", column("billing_tax_regime", &P::billing_tax_regime),
                         column("business_date", &P::business_date),
                         column("billing_tax_inclusive", &P::billing_tax_inclusive),
                         column("invoice_serial", &P::invoice_serial), column("invoice_date", &P::invoice_date));
}

// The order headings of a KOT cancellation slip.
struct OrderSlipHeading {
  std::string order_number;
  std::string order_type;
  std::optional<std::string> table_number;
  std::optional<std::string> customer_name;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderSlipHeading>) {
  using P = OrderSlipHeading;
  return json::record<P>("OrderSlipHeading", column("order_number", &P::order_number),
                         column("order_type", &P::order_type), column("table_number", &P::table_number),
                         column("customer_name", &P::customer_name));
}

// What one menu item sold on one business date, by the lines of its
// counted orders: their quantity, their number, their revenue (quantity x
// unit price) and their stored food cost (quantity x the line's unit food
// cost, none counting 0).
struct SoldItemDaySums {
  std::string business_date;
  std::string item_id;
  std::int64_t quantity_sold = 0;
  std::int64_t line_count = 0;
  double revenue = 0;
  double stored_cost = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<SoldItemDaySums>) {
  using P = SoldItemDaySums;
  return json::record<P>("SoldItemDaySums", column("business_date", &P::business_date),
                         column("item_id", &P::item_id), column("quantity_sold", &P::quantity_sold),
                         column("line_count", &P::line_count), column("revenue", &P::revenue),
                         column("stored_cost", &P::stored_cost));
}

// A drink's servings sold on one business date in one variant (none: its
// base serving), which the food cost reports cost by the variant's pour.
struct SoldVariantDaySums {
  std::string business_date;
  std::string item_id;
  std::optional<std::string> variant_id;
  std::int64_t quantity_sold = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<SoldVariantDaySums>) {
  using P = SoldVariantDaySums;
  return json::record<P>("SoldVariantDaySums", column("business_date", &P::business_date),
                         column("item_id", &P::item_id), column("variant_id", &P::variant_id),
                         column("quantity_sold", &P::quantity_sold));
}

// What an order came to: its grand total, for a comparison with what a
// delivery platform says it was worth.
struct OrderGrandTotal {
  double grand_total = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderGrandTotal>) {
  return json::record<OrderGrandTotal>("OrderGrandTotal", column("grand_total", &OrderGrandTotal::grand_total));
}

}  // namespace tavolyn::models
