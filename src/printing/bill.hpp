#pragma once
// The customer bill: the record it is printed from, the ESC/POS ticket, its
// plain-text preview for the screen, and the helpers both share (amount
// texts, labels, merging of equal lines, the HSN summary, the UPI link and
// its QR code as a raster image).
//
// The layouts read one BillData and return new bytes or text; they touch no
// database, printer or shared state, and they cannot fail. Loading the
// record is the print commands' business (commands/printing/bill_data.hpp).
//
// Tax regime: the order's `billing_tax_regime`, "india_gst" when absent.
// Only "india_gst" gives the GST form (GSTIN, SAC, place of supply, CGST and
// SGST, HSN summary); every other regime lists the order's tax lines.
//
// Thread safety: pure functions of their arguments.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/money/credit_note.hpp"
#include "models/money/payment.hpp"
#include "models/orders/order.hpp"
#include "models/orders/order_item.hpp"
#include "printing/escpos.hpp"

namespace tavolyn::printing {

// The settings a bill is printed with. Optional texts that the settings
// store as '' when unset (FSSAI, state, SAC, footer) arrive absent.
struct BillSettings {
  std::string restaurant_name;
  std::optional<std::string> address;
  std::optional<std::string> phone;
  std::optional<std::string> gst_number;
  std::optional<std::string> fssai_number;
  std::string currency = "INR";
  bool tax_inclusive = false;  // the settings' default, for orders that kept no snapshot of their own
  std::string token_slip_mode = "bill_as_token";
  std::optional<std::string> printer_bill;
  std::optional<std::string> bill_paper_width;
  std::optional<std::string> state_code;
  std::optional<std::string> sac_code;
  std::optional<std::string> bill_footer_text;
  std::string tax_identification_number;
  std::string tax_region;
  bool skip_tax_for_aggregators = true;
  std::optional<std::string> upi_id;
  bool upi_qr_on_bill = false;
};

struct BillData {
  models::Order order;  // with the delivery platform's name and number when it has them
  BillSettings settings;
  std::vector<models::OrderItem> items;
  std::vector<models::Payment> payments;  // completed ones only
  std::vector<models::OrderTaxBreakdown> tax_breakdown;  // by display order
  std::optional<models::CreditNote> credit_note;  // the latest, for refunded or cancelled orders
  std::vector<models::CreditNoteTaxBreakdown> credit_note_tax_breakdown;
  // What paying that note's cash back in whole rupees added to it (its
  // refunds' round-off; 0 when none was rounded).
  double credit_note_round_off = 0;
  std::optional<std::int32_t> loyalty_points;  // the customer's balance
  std::optional<double> credit_balance;  // only when the order was paid (in part) on account
  // Whether the line amounts include their tax: the order's own snapshot,
  // else the settings' default. Decides the HSN summary's taxable values.
  bool prices_include_tax = false;
  // The add-ons of the lines, by line id. A line's unit price includes them.
  models::AddonsByLine addons;
};

// One printed line after equal items are merged.
struct BillItemLine {
  std::string name;
  std::optional<std::string> variant;
  std::optional<std::string> notes;
  std::optional<std::string> hsn_code;
  double unit_price = 0;
  double amount = 0;
  std::int32_t quantity = 0;
  std::int32_t refunded_qty = 0;
  std::vector<models::OrderItemAddon> addons;  // of the item that opened the line
  // What the line's own discount took off (amount is already after it), and
  // whether the line was given free; a comped and a charged item never merge.
  double discount = 0;
  bool comp = false;
};

// Items of the same name, variant, HSN code and add-ons (names and prices,
// in order) whose unit prices differ by less than 0.01 share one line
// (quantities, amounts and refunds summed, notes joined with "; "); the first
// item keeps its name and price. `addons` holds the items' add-ons by line id.
std::vector<BillItemLine> merge_bill_item_lines(const std::vector<const models::OrderItem*>& items,
                                                const models::AddonsByLine& addons = {});

// symbol + |value| with two decimals, "-" before the symbol when negative.
std::string format_bill_amount(double value, std::string_view symbol);

// The first character in its full upper-case form, the rest unchanged.
std::string capitalize_first(std::string_view text);

// The state of a two-character GST state code; "Other Territory" otherwise.
std::string gst_state_name(std::string_view code);
// The state a supply is made from: the state set in the settings, else the
// first two digits of the GST number, which are its state's code; none when
// neither says.
std::optional<std::string> supply_state(const std::optional<std::string>& state_code,
                                        const std::optional<std::string>& gstin);

// "cash" "Cash", "card" "Card", "upi" "UPI", "wallet" "Wallet", "credit"
// "Credit"; anything else as stored.
std::string payment_method_label(std::string_view method);

// Bytes A-Z a-z 0-9 - . _ ~ kept, every other byte as %XX (upper case).
std::string upi_percent_encode(std::string_view text);

// "upi://pay?pa=<id>&pn=<name>&am=<total, 2 decimals>&cu=INR&tn=Bill <number>".
std::string build_upi_payment_link(const BillData& data);

// The GS v 0 raster of a QR code (level M, smallest version) of `text`: 3
// dots a module, a quiet zone of 4 modules. Absent when the text does not fit
// any version.
std::optional<Document> qr_raster_image(std::string_view text);

// Per HSN code, in byte order: the taxable value and the tax of its lines.
// Tax-inclusive lines split their amount; otherwise the amount is taxable and
// the tax is amount x rate / 100.
struct HsnTotal {
  std::string code;
  double taxable = 0;
  double tax = 0;
};
std::vector<HsnTotal> hsn_summary(const BillData& data);

// `width_flag`: 0 for 58 mm, 1 for 80 mm paper.
Document build_bill_ticket(const BillData& data, std::uint8_t width_flag);

// The same bill as text, `width` characters wide (the paper's, paper_line_width; at least 9), with
// the lines of the ticket: where the ticket uses print styles the preview
// marks them in text (the restaurant's name upper-cased, "*** TOTAL ***",
// "[Scan to Pay - UPI QR]" for the QR code) and leaves out empty lines.
std::string build_bill_preview(const BillData& data, std::size_t width);

}  // namespace tavolyn::printing
