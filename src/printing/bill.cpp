/*
 * Renders one bill in two forms: bytes for the receipt printer and plain text for a preview. Both
 * builders first call facts_of, which settles the tax regime, the kind of document, the refund
 * state and the split of food and liquor, and then walk the same sequence of blocks. Most of the
 * text comes from shared helpers that return lines and write nothing, so a change in one of them
 * shows in both forms, while alignment, print size and rules are up to each builder. The bill's
 * totals are printed as stored on the order and the credit note; the breakdown by tax rate is
 * worked out here and must agree with them before it is shown.
 */
#include "printing/bill.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <stdexcept>

#include <fmt/format.h>
#include <qrcodegen/qrcodegen.hpp>

#include "common/time.hpp"
#include "models/orders/invoice_serial.hpp"
#include "printing/kot.hpp"
#include "tax/by_rate.hpp"
#include "tax/tax.hpp"

namespace tavolyn::printing {
namespace {

constexpr std::uint8_t kLeft = 0;
constexpr std::uint8_t kCentre = 1;
constexpr std::uint8_t kNormal = 0x00;
constexpr std::uint8_t kDoubleHeight = 0x10;
// The modes are bit flags: 0x30 is the double-height bit 0x10 together with 0x20 for the width.
constexpr std::uint8_t kDoubleBoth = 0x30;

constexpr std::string_view kFoodHeader = "── FOOD & BEVERAGES ──";
constexpr std::string_view kLiquorHeader = "── ALCOHOLIC DRINKS ──";
constexpr std::string_view kLoyaltyHeader = "★ LOYALTY POINTS ★";
constexpr std::string_view kGstNote = "* GST calculated as per government rules";

// Each QR module is drawn as a square of 3 by 3 dots, with a blank margin of four modules on every
// side, the quiet zone a scanner needs to find the code.
constexpr int kDotsPerModule = 3;
constexpr int kQuietModules = 4;

std::string one_decimal(double v) { return fmt::format("{:.1f}", v); }

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. "₹" takes
// three bytes but counts as one; padding by bytes would leave its line two columns short.
std::size_t chars_of(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// A text that already fills the column comes back uncut. Without the test the unsigned subtraction
// would wrap round to a huge count.
std::string pad_left(std::string_view text, std::size_t chars) {
  const std::size_t have = chars_of(text);
  return std::string(have < chars ? chars - have : 0, ' ') + std::string(text);
}

using Pair = std::pair<std::string, std::string>;

// What both layouts decide once, before writing anything.
struct Facts {
  std::string symbol;
  bool gst = true;
  bool bill_of_supply = false;
  std::string date_key;
  bool cancelled = false;       // cancelled and documented by a credit note
  bool partial_refund = false;  // a credit note on an order that stands
  // These three lists point into BillData::items, so a Facts must not outlive the bill it was made
  // from, nor a change to that vector.
  std::vector<const models::OrderItem*> food;
  std::vector<const models::OrderItem*> liquor;
  std::vector<const models::OrderItem*> all;

  std::string amount(double v) const { return format_bill_amount(v, symbol); }
  // Expects a value of zero or more: amount() writes its own minus for a negative one, and the two
  // signs would both be printed.
  std::string negated(double v) const { return "-" + amount(v); }
};

Facts facts_of(const BillData& d) {
  Facts f;
  f.symbol = currency_symbol(d.settings.currency);
  // An order that stores no regime counts as Indian GST.
  f.gst = d.order.billing_tax_regime.value_or("india_gst") == "india_gst";
  // All four conditions must hold: a GST order, a source other than "pos", an order type other
  // than dine-in, and the setting switched on. The flag then changes the title, drops the SAC line
  // and hides the payments.
  f.bill_of_supply = f.gst && d.order.source != "pos" && d.order.order_type != "dine_in" &&
                     d.settings.skip_tax_for_aggregators;
  // Without a business date the date part of created_at stands in: "2027-03-31T20:15" gives
  // "2027-03-31".
  f.date_key = d.order.business_date ? *d.order.business_date : d.order.created_at.substr(0, 10);
  // This flag and the next exclude each other: a credit note makes a cancelled order `cancelled`
  // and any other order a partial refund. A cancelled order without a note sets neither.
  f.cancelled = d.order.status == "cancelled" && d.credit_note.has_value();
  f.partial_refund = d.credit_note.has_value() && d.order.status != "cancelled";
  // The loop variable must stay a reference; pointers to a copy would dangle after each round.
  for (const auto& item : d.items) {
    f.all.push_back(&item);
    (item.is_liquor ? f.liquor : f.food).push_back(&item);
  }
  return f;
}

std::vector<std::string> header_lines(const BillData& d, const Facts& f) {
  const auto& s = d.settings;
  std::vector<std::string> out;
  if (s.address) out.push_back(*s.address);
  if (s.phone) out.push_back("Tel: " + *s.phone);
  if (f.gst) {
    if (s.gst_number) out.push_back("GSTIN: " + *s.gst_number);
    if (s.fssai_number) out.push_back("FSSAI: " + *s.fssai_number);
    if (s.sac_code && !f.bill_of_supply) out.push_back("SAC: " + *s.sac_code);
    // The line can appear with no state code in the settings, as supply_state falls back on the
    // GSTIN.
    if (auto state = supply_state(s.state_code, s.gst_number)) {
      out.push_back("Place of Supply: " + gst_state_name(*state) + " (" + *state + ")");
    }
  } else {
    if (!s.tax_identification_number.empty()) out.push_back("Tax ID: " + s.tax_identification_number);
    if (!s.tax_region.empty()) out.push_back(s.tax_region);
  }
  return out;
}

// The buyer: the name, and on a GST bill of a registered buyer the GSTIN and
// the state it was issued in (its first two digits), as a tax invoice to a
// registered person must name them.
std::vector<std::string> buyer_lines(const BillData& d, const Facts& f) {
  std::vector<std::string> out;
  if (d.order.customer_name) out.push_back("Customer: " + *d.order.customer_name);
  const auto& gstin = d.order.customer_gstin;
  if (!f.gst || !gstin || gstin->empty()) return out;
  out.push_back("Customer GSTIN: " + *gstin);
  const std::string state = gstin->substr(0, 2);
  // A GSTIN that does not start with two digits is still printed, but no state is read from it. A
  // pair of digits missing from the table, such as "99", prints as "Other Territory".
  if (state.size() == 2 && std::isdigit(static_cast<unsigned char>(state[0])) &&
      std::isdigit(static_cast<unsigned char>(state[1]))) {
    out.push_back("Customer State: " + gst_state_name(state) + " (" + state + ")");
  }
  return out;
}

std::string title_of(const Facts& f) {
  if (!f.gst) return "Invoice";
  return f.bill_of_supply ? "Bill of Supply" : "Tax Invoice";
}

// A tax invoice is dated when it was issued: a bill made after the day's
// close belongs to the next business day in the reports, yet was issued on
// the calendar day and at the hour it was made, which its serial and the
// return carry too (models/orders/invoice_serial.hpp).
// Its number is the invoice's serial, which no other bill of the year
// carries; the order number alone starts again every business day. The
// serial and the moment of issue do not fit one line of narrow paper, so each
// has its own, on every width.
std::vector<Pair> bill_lines(const BillData& d, const Facts& f, std::size_t) {
  // The serial stored on the order wins; one is worked out from the order number and date only
  // when none is stored.
  const std::string serial =
      d.order.invoice_serial ? *d.order.invoice_serial : models::invoice_serial(d.order.order_number, f.date_key);
  // An empty second half tells both builders to print the first as a line of its own.
  return {{"Bill No: " + serial, ""}, {"Date:", format_print_datetime(d.order.created_at)}};
}

// A credit note gives money back, whichever day it is issued on: a refund.
Pair void_line(const BillData& d, const Facts&) {
  // Needs a credit note. The builders call this only when f.cancelled is set, which implies one.
  const auto& cn = *d.credit_note;
  return {"Refund: " + cn.credit_note_number, format_print_datetime(cn.created_at)};
}

// "2027-03-31" as "31-Mar-2027"; any other text as it is.
std::string printed_date(std::string_view date) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The length is tested first because it guards the reads at fixed positions that follow.
  if (date.size() < 10 || date[4] != '-' || date[7] != '-') return std::string(date);
  // "03" gives 0 * 10 + 3 = 3, which is index 2 in the table, "Mar". The range test below keeps
  // any other result from reaching outside the table.
  const int month = (date[5] - '0') * 10 + (date[6] - '0');
  if (month < 1 || month > 12) return std::string(date);
  return std::string(date.substr(8, 2)) + "-" + kMonths[month - 1] + "-" + std::string(date.substr(0, 4));
}

// A credit note names the invoice it reduces by its serial and date, as a
// note must; a note of an older release's terminal names none of its own
// and cites the bill it is printed on.
std::vector<std::string> note_citation_lines(const BillData& d, const Facts& f) {
  const auto& cn = *d.credit_note;
  // Three sources in order: the note's own reference, the serial stored on the order, and last a
  // serial derived from the order number and date. Needs a credit note, as void_line does.
  std::string serial = cn.original_invoice_serial ? *cn.original_invoice_serial
                       : d.order.invoice_serial   ? *d.order.invoice_serial
                                                  : models::invoice_serial(d.order.order_number, f.date_key);
  std::string date = cn.original_invoice_date ? *cn.original_invoice_date
                                              : d.order.invoice_date.value_or(f.date_key);
  // Only the first ten characters count, so a date stored with a time of day prints the same as
  // one without.
  return {"Against Bill No: " + serial, "Bill Date: " + printed_date(date.substr(0, 10))};
}

std::optional<std::string> token_text(const BillData& d) {
  if (d.settings.token_slip_mode != "bill_as_token" || !d.order.token_number) return std::nullopt;
  return "TOKEN #" + std::to_string(*d.order.token_number);
}

std::string order_type_line(const BillData& d) {
  // A dine-in order with no table number falls through to the plain label of its type.
  if (d.order.order_type == "dine_in" && d.order.table_number) {
    return "Table: " + *d.order.table_number + " | Dine-In";
  }
  return order_type_label(d.order.order_type);
}

std::optional<std::string> platform_line(const BillData& d) {
  if (!d.order.aggregator_platform) return std::nullopt;
  std::string line = capitalize_first(*d.order.aggregator_platform);
  if (d.order.aggregator_order_number) line += " #" + *d.order.aggregator_order_number;
  return line;
}

std::string item_label(const BillItemLine& line) {
  return line.variant ? line.name + " (" + *line.variant + ")" : line.name;
}

// The lines under an item's label and amount: each add-on by name, with its
// price unless it was free (the unit price after them includes them), the
// quantity and unit price, refunds, notes, HSN code.
std::vector<std::string> item_detail_lines(const BillItemLine& line, const Facts& f) {
  std::vector<std::string> out;
  for (const auto& addon : line.addons) {
    // A price below 0.005 counts as free, since it would print as 0.00.
    out.push_back("  + " + addon.addon_name + (std::abs(addon.price) < 0.005 ? "" : " " + f.amount(addon.price)));
  }
  out.push_back("  " + std::to_string(line.quantity) + " x " + f.amount(line.unit_price));
  // The amount printed is after the line's discount: the guest sees what came off.
  if (line.discount > 0.005) {
    out.push_back(std::string(line.comp ? "  Complimentary " : "  Item Discount ") + f.negated(line.discount));
  }
  if (line.refunded_qty > 0) out.push_back("  (" + std::to_string(line.refunded_qty) + " refunded)");
  if (line.notes && !line.notes->empty()) out.push_back("  >> " + *line.notes);
  if (line.hsn_code) out.push_back("  HSN: " + *line.hsn_code);
  return out;
}

// Serves the bill with `negate` false and its refund with `negate` true. A component whose tax is
// below 0.001 gets no row, and one without a positive rate prints its name alone, with no
// percentage.
template <class Breakdown>
void breakdown_lines(std::vector<Pair>& out, const std::vector<Breakdown>& lines, const Facts& f, bool negate) {
  for (const auto& t : lines) {
    if (std::abs(t.tax_amount) < 0.001) continue;
    std::string label = t.rate > 0 ? t.component_name + " (" + one_decimal(t.rate) + "%)" : t.component_name;
    out.emplace_back(std::move(label), negate ? f.negated(t.tax_amount) : f.amount(t.tax_amount));
  }
}

// The GST of a bill of several rates, each rate with its taxable value and
// its halves, adding up to the bill's own CGST and SGST (tax/by_rate.hpp).
// False, with nothing added, where the bill's tax is not what its rates come
// to (a bill kept from before its lines were repriced): its halves then
// stand alone, as they were stored.
bool rate_lines(std::vector<Pair>& out, const BillData& d, const Facts& f) {
  const auto& o = d.order;
  std::vector<tax::RatedValue> lines;
  for (const auto* item : f.food) {
    // Where prices include tax, the line's total is brought back to its taxable part: 105 at 5% is
    // 105 / 1.05 = 100.
    const double value =
        d.prices_include_tax ? item->total_price / (1 + item->tax_rate / 100.0) : item->total_price;
    lines.push_back({item->tax_rate, value});
  }
  auto groups = tax::taxable_by_rate(lines, tax::kept_share(o.subtotal, o.discount_amount, o.offer_discount_amount),
                                     o.service_charge + o.packaging_charge);
  // Untaxed food gets no rows; its halves would only read 0.0%.
  std::erase_if(groups, [](const tax::RateTax& g) { return g.rate <= 0; });
  const double total = tax::round2(o.cgst_amount + o.sgst_amount);
  // Compared before anything goes into `out`, so that after a false return charge_lines can add
  // the plain halves without duplicates. The tolerance absorbs floating-point noise but not a
  // difference of 0.01.
  if (std::abs(tax::whole_tax(std::span<const tax::RateTax>(groups), tax::round2) - total) > 0.005) return false;
  // Changes the groups in place, so it has to run before their halves are written out below.
  tax::split_by_rate(groups, total, o.cgst_amount, tax::round2);
  for (const auto& g : groups) {
    // CGST and SGST each carry half of the rate: a group at 5% prints 2.5% on both rows.
    const std::string half = " (" + one_decimal(g.rate * 0.5) + "%)";
    out.emplace_back("Taxable (" + one_decimal(g.rate) + "%)", f.amount(g.taxable));
    out.emplace_back("CGST" + half, f.amount(g.cgst));
    out.emplace_back("SGST" + half, f.amount(g.sgst));
  }
  return true;
}

// Subtotal, discounts, charges, taxes and round-off.
std::vector<Pair> charge_lines(const BillData& d, const Facts& f) {
  const auto& o = d.order;
  std::vector<Pair> out;
  out.emplace_back("Subtotal", f.amount(o.subtotal));
  if (o.discount_amount > 0) {
    out.emplace_back(o.discount_reason ? "Discount (" + *o.discount_reason + ")" : "Discount",
                     f.negated(o.discount_amount));
  }
  if (o.offer_discount_amount > 0) out.emplace_back("Offer Discount", f.negated(o.offer_discount_amount));
  if (o.service_charge > 0) out.emplace_back("Service Charge", f.amount(o.service_charge));
  if (o.packaging_charge > 0) out.emplace_back("Packaging", f.amount(o.packaging_charge));
  if (f.gst) {
    if (o.cgst_amount > 0 || o.sgst_amount > 0) {
      // The distinct rates of the food items only, since liquor has its own VAT row below. Rates
      // less than 0.01 apart count as one, and untaxed items add none.
      std::vector<double> rates;
      for (const auto* item : f.food) {
        if (item->tax_rate > 0 && std::none_of(rates.begin(), rates.end(), [&](double r) {
              return std::abs(r - item->tax_rate) < 0.01;
            })) {
          rates.push_back(item->tax_rate);
        }
      }
      // rate_lines is tried only for two or more rates and has already added its rows when it
      // returns true. Food at 5% and 18% takes that path; food at 5% alone gives "CGST (2.5%)" and
      // "SGST (2.5%)"; with no rate, or when rate_lines declines, the halves carry no percentage
      // unless a single rate is known.
      if (rates.size() <= 1 || !rate_lines(out, d, f)) {
        std::string cgst = "CGST", sgst = "SGST";
        if (rates.size() == 1) {
          const std::string half = one_decimal(rates.front() * 0.5);
          cgst += " (" + half + "%)";
          sgst += " (" + half + "%)";
        }
        out.emplace_back(cgst, f.amount(o.cgst_amount));
        out.emplace_back(sgst, f.amount(o.sgst_amount));
      }
    }
    if (o.vat_amount > 0) {
      // The list is tested first because front() of an empty vector is undefined.
      const double rate = f.liquor.empty() ? 0 : f.liquor.front()->tax_rate;
      out.emplace_back("VAT @" + one_decimal(rate) + "% (Liquor)", f.amount(o.vat_amount));
    }
  } else {
    breakdown_lines(out, d.tax_breakdown, f, false);
  }
  // Printed with its own sign, as rounding can go either way: -0.40 comes out as a minus, the
  // symbol and 0.40.
  if (std::abs(o.round_off) > 0.001) out.emplace_back("Round Off", f.amount(o.round_off));
  return out;
}

bool shows_payments(const BillData& d, const Facts& f) { return !d.payments.empty() && !f.bill_of_supply; }

std::string payment_line(const models::Payment& p, const Facts& f) {
  std::string line = payment_method_label(p.payment_method) + ": " + f.amount(p.amount);
  if (p.payment_method == "cash") {
    // The cash handed over is shown only when there was change to give; an exact payment prints
    // its amount alone.
    if (p.received_amount && p.change_amount && *p.change_amount > 0) {
      line += " (Received: " + f.amount(*p.received_amount) + ", Change: " + f.amount(*p.change_amount) + ")";
    }
  } else if (p.reference_number && !p.reference_number->empty()) {
    line += " (Ref: " + *p.reference_number + ")";
  }
  return line;
}

bool shows_gst_note(const BillData& d, const Facts& f) { return f.gst && d.settings.gst_number.has_value(); }

bool shows_upi(const BillData& d) {
  return d.settings.upi_qr_on_bill && d.settings.upi_id && !d.settings.upi_id->empty();
}

// The refund block's amount lines between its credit note line and its total.
std::vector<Pair> refund_lines(const BillData& d, const Facts& f) {
  // Needs a credit note. Both builders call this inside their partial-refund block, so a cancelled
  // bill, whose figures are not broken down again, never gets these lines.
  const auto& cn = *d.credit_note;
  std::vector<Pair> out;
  out.emplace_back("Refund Subtotal", f.negated(cn.subtotal));
  if (f.gst) {
    if (cn.cgst_amount > 0) out.emplace_back("CGST", f.negated(cn.cgst_amount));
    if (cn.sgst_amount > 0) out.emplace_back("SGST", f.negated(cn.sgst_amount));
    if (cn.vat_amount > 0) out.emplace_back("VAT (Liquor)", f.negated(cn.vat_amount));
  } else {
    breakdown_lines(out, d.credit_note_tax_breakdown, f, true);
  }
  // The note's figures less what it gave back in money: what the points
  // paid of them, which went back as points, and, on the note that leaves
  // nothing of the bill, the bill's round-off, which it gave back with the
  // rest of the payments. So the block adds up to its total.
  const bool last = (!(d.order.service_charge > 0) || d.order.sc_refunded) &&
                    (!(d.order.packaging_charge > 0) || d.order.pkg_refunded) &&
                    std::all_of(d.items.begin(), d.items.end(), [](const models::OrderItem& i) {
                      return !(i.total_price > 0) || i.refunded_qty >= i.quantity;
                    });
  const double round_off = last ? d.order.round_off : 0;
  // A note with subtotal 100, tax_amount 5, no VAT and no round-off but a total of 85 gives 20
  // paid with points. That row prints as a plus among minuses, so the block adds up: -100 - 5 + 20
  // = -85. Rounding to hundredths clears floating-point noise before the test.
  const double points = std::round((cn.subtotal + cn.tax_amount + cn.vat_amount + round_off - cn.total_amount) * 100) / 100;
  if (points >= 0.01) out.emplace_back("Paid with Points", f.amount(points));
  if (std::abs(round_off) >= 0.005) {
    // The sign is turned round: a round-off of 0.40 that raised the bill is given back as -0.40,
    // and one of -0.40 that lowered it appears as 0.40.
    out.emplace_back("Bill Round Off", round_off > 0 ? f.negated(round_off) : f.amount(-round_off));
  }
  return out;
}

// After the refund's total, the round-off that paid its cash back in whole
// rupees and what was paid back, when the two differ: the note keeps its
// value, the drawer moved by whole coins.
std::vector<Pair> paid_back_lines(const BillData& d, const Facts& f) {
  std::vector<Pair> out;
  const double round_off = d.credit_note_round_off;
  // Below this the rounded and the exact refund print alike, so both rows are left out.
  if (std::abs(round_off) < 0.005) return out;
  out.emplace_back("Round Off", round_off > 0 ? f.negated(round_off) : f.amount(-round_off));
  // With a note of 104.60 and a round-off of 0.40, the refund total of -104.60 is followed by
  // Round Off -0.40 and PAID BACK -105.00.
  out.emplace_back("PAID BACK", f.negated(d.credit_note->total_amount + round_off));
  return out;
}

// Either figure is enough: an order that earned nothing still shows a known balance.
bool shows_loyalty(const BillData& d) { return d.order.loyalty_points_earned > 0 || d.loyalty_points.has_value(); }

std::vector<std::string> loyalty_lines(const BillData& d) {
  std::vector<std::string> out;
  if (d.order.loyalty_points_earned > 0) out.push_back("Points earned: +" + std::to_string(d.order.loyalty_points_earned));
  if (d.loyalty_points) out.push_back("Your balance: " + std::to_string(*d.loyalty_points) + " pts");
  return out;
}

// The customer's name is tested here because both builders then read it without a check of their
// own.
bool shows_account(const BillData& d) { return d.credit_balance.has_value() && d.order.customer_name.has_value(); }

bool shows_hsn(const BillData& d, const Facts& f) {
  if (!f.gst) return false;
  for (const auto& item : d.items) {
    // The same test as in hsn_summary; if the two drifted apart, the heading could stand over an
    // empty table.
    if (item.hsn_code && !item.hsn_code->empty()) return true;
  }
  return false;
}

// ---- the ticket ----

void bold_rule(EscPosBuilder& b, char c) { b.bold(true).separator_line(c).bold(false); }

void write_item_line(EscPosBuilder& b, const BillItemLine& line, const Facts& f) {
  b.two_column_line(item_label(line), f.amount(line.amount));
  for (const auto& text : item_detail_lines(line, f)) b.text_line(text);
}

void write_items(EscPosBuilder& b, const BillData& d, const Facts& f) {
  bold_rule(b, '-');
  b.bold(true).three_column_line("Item", "Qty", "Amount").bold(false);
  bold_rule(b, '-');
  // Sections with subtotals appear only when both kinds are present; otherwise the items print as
  // one list. Each section is merged on its own, so a food line never joins a liquor line.
  // build_bill_preview repeats this test and has to change along with it.
  if (!f.food.empty() && !f.liquor.empty()) {
    b.align(kCentre).text_line(kFoodHeader).align(kLeft);
    for (const auto& line : merge_bill_item_lines(f.food, d.addons)) write_item_line(b, line, f);
    b.two_column_line("  Food Subtotal", f.amount(d.order.food_subtotal));
    b.align(kCentre).text_line(kLiquorHeader).align(kLeft);
    for (const auto& line : merge_bill_item_lines(f.liquor, d.addons)) write_item_line(b, line, f);
    b.two_column_line("  Liquor Subtotal", f.amount(d.order.liquor_subtotal));
  } else {
    for (const auto& line : merge_bill_item_lines(f.all, d.addons)) write_item_line(b, line, f);
  }
  bold_rule(b, '-');
}

void write_upi(EscPosBuilder& b, const BillData& d) {
  if (!shows_upi(d)) return;
  // The image is made before the first write, so that a link which cannot be encoded leaves out
  // the heading and the rule as well.
  auto image = qr_raster_image(build_upi_payment_link(d));
  if (!image) return;
  b.align(kCentre).bold(true).text_line("Scan to Pay").bold(false);
  // The image brings its own printer command in its first bytes, so it goes in raw and not as
  // text.
  b.raw(*image);
  b.text_line("");
  b.align(kLeft);
  bold_rule(b, '-');
}

// Three outcomes: an order that stands gets the footer text and the thanks, a cancelled one with a
// credit note gets the note's details, and a cancelled one without a note gets nothing.
void write_footer(EscPosBuilder& b, const BillData& d, const Facts& f) {
  b.align(kCentre);
  if (d.order.status != "cancelled") {
    if (d.settings.bill_footer_text) b.text_line("").text_line(*d.settings.bill_footer_text);
    b.text_line("").text_line("Thank you! Visit Again").text_line("");
    if (shows_gst_note(d, f)) b.text_line(kGstNote);
  } else if (d.credit_note) {
    const auto& cn = *d.credit_note;
    b.text_line("").bold(true).text_line("THIS BILL HAS BEEN CANCELLED").bold(false);
    b.text_line("Credit Note: " + cn.credit_note_number).text_line("Reason: " + cn.reason);
    if (cn.issued_by_name) b.text_line("Cancelled by: " + *cn.issued_by_name);
    b.text_line("");
  }
}

// ---- the preview ----

struct PreviewLines {
  std::size_t width;
  std::vector<std::string> lines;

  void add(std::string line) { lines.push_back(std::move(line)); }
  void centred(std::string_view text) { add(center_preview_text(width, text)); }
  void pair(std::string_view left, std::string_view right) { add(preview_two_column_line(width, left, right)); }
  void pair(const Pair& p) { pair(p.first, p.second); }
  void rule(char c) { add(std::string(width, c)); }
  // The label padded so that the value ends at the last column; never cut.
  void full_pair(std::string_view label, std::string_view value) {
    if (width < value.size() + 1) {
      add(std::string(label) + " " + std::string(value));
    } else {
      add(pad_right(label, width - value.size() - 1) + " " + std::string(value));
    }
  }
};

// Three texts over one line as the ticket's three_column_line spreads them
// (the spaces shared out, the odd one last; one space each when they do not fit).
std::string preview_three_columns(std::size_t width, std::string_view first, std::string_view second,
                                  std::string_view third) {
  // Counted in characters, not bytes. At width 48, "Item", "Qty" and "Amount" take 4 + 3 + 6 = 13;
  // the first gap is (48 - 13) / 2 = 17 and the last takes the remaining 18, so the line fills the
  // width exactly.
  const std::size_t t = chars_of(first) + chars_of(second) + chars_of(third);
  const std::size_t gap = t > width ? 1 : (width - t) / 2;
  const std::size_t last_gap = t > width ? 1 : width - t - gap;
  return std::string(first) + std::string(gap, ' ') + std::string(second) + std::string(last_gap, ' ') +
         std::string(third);
}

void preview_item_line(PreviewLines& p, const BillItemLine& line, const Facts& f) {
  p.pair(item_label(line), f.amount(line.amount));
  for (auto& text : item_detail_lines(line, f)) p.add(std::move(text));
}

}  // namespace

// Joins items that read the same on paper: name, variant, HSN code, unit price, complimentary mark
// and add-ons must all agree. The first of them keeps its place, and the others add their
// quantity, amount, discount and refunded count to it. One tea at 20 and two more at 20 become a
// single line of 3 with the amount 60. Differing notes do not keep items apart. The pointers must
// not be null.
std::vector<BillItemLine> merge_bill_item_lines(const std::vector<const models::OrderItem*>& items,
                                                const models::AddonsByLine& addons) {
  // Static because addons_of returns a reference to it for an item without add-ons; a local inside
  // the lambda would be gone by then.
  static const std::vector<models::OrderItemAddon> kNone;
  auto addons_of = [&](const models::OrderItem& item) -> const std::vector<models::OrderItemAddon>& {
    auto found = addons.find(item.id);
    return found == addons.end() ? kNone : found->second;
  };
  auto same_addons = [](const std::vector<models::OrderItemAddon>& a, const std::vector<models::OrderItemAddon>& b) {
    // This form of std::equal also compares the lengths, so a shorter list never matches the start
    // of a longer one. Order counts: the same add-ons in another order keep the items apart.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
      return x.addon_name == y.addon_name && std::abs(x.price - y.price) < 0.01;
    });
  };
  std::vector<BillItemLine> lines;
  for (const auto* item : items) {
    const auto& chosen = addons_of(*item);
    // Points into `lines`, where a push_back may move everything. That is harmless here because a
    // line is added only when none was found, and each item searches afresh.
    BillItemLine* joined = nullptr;
    for (auto& line : lines) {
      if (line.name == item->item_name && line.variant == item->variant_name && line.hsn_code == item->hsn_code &&
          std::abs(line.unit_price - item->unit_price) < 0.01 && line.comp == item->is_comp &&
          same_addons(line.addons, chosen)) {
        joined = &line;
        break;
      }
    }
    if (!joined) {
      // The values are given by position, so this order has to follow the declaration of
      // BillItemLine.
      lines.push_back(BillItemLine{item->item_name, item->variant_name, item->notes, item->hsn_code, item->unit_price,
                                   item->total_price, item->quantity, item->refunded_qty, chosen,
                                   item->discount_amount, item->is_comp});
      continue;
    }
    joined->discount += item->discount_amount;
    joined->quantity += item->quantity;
    joined->amount += item->total_price;
    joined->refunded_qty += item->refunded_qty;
    // Notes of joined items are strung together: "no ice" and "extra hot" become "no ice; extra
    // hot". An item without a note leaves the line's notes as they are.
    if (item->notes && !item->notes->empty()) {
      joined->notes = joined->notes ? *joined->notes + "; " + *item->notes : *item->notes;
    }
  }
  return lines;
}

// The sign stands before the symbol, not between it and the digits, so the number itself is
// formatted without one.
std::string format_bill_amount(double value, std::string_view symbol) {
  std::string text = std::string(symbol) + fmt::format("{:.2f}", std::abs(value));
  return value < 0 ? "-" + text : text;
}

std::string capitalize_first(std::string_view text) {
  if (text.empty()) return {};
  // Moves past the continuation bytes, so that upper_case receives the whole first UTF-8 character
  // and never a part of it.
  std::size_t first = 1;
  while (first < text.size() && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) ++first;
  return upper_case(text.substr(0, first)) + std::string(text.substr(first));
}

std::optional<std::string> supply_state(const std::optional<std::string>& state_code,
                                        const std::optional<std::string>& gstin) {
  // A state code from the settings wins. Otherwise the first two digits of the GSTIN serve, so one
  // starting with "29" gives "29", while "00" or a non-digit gives no state at all.
  if (state_code && !state_code->empty()) return state_code;
  if (gstin && gstin->size() >= 2 && std::isdigit(static_cast<unsigned char>((*gstin)[0])) &&
      std::isdigit(static_cast<unsigned char>((*gstin)[1])) && gstin->substr(0, 2) != "00") {
    return gstin->substr(0, 2);
  }
  return std::nullopt;
}

std::string gst_state_name(std::string_view code) {
  // Keys are two-character texts, so "7" does not find "07". The views point at string literals,
  // which live as long as the program.
  static const std::map<std::string_view, std::string_view> kStates = {
      {"01", "Jammu & Kashmir"},   {"02", "Himachal Pradesh"},     {"03", "Punjab"},
      {"04", "Chandigarh"},        {"05", "Uttarakhand"},          {"06", "Haryana"},
      {"07", "Delhi"},             {"08", "Rajasthan"},            {"09", "Uttar Pradesh"},
      {"10", "Bihar"},             {"11", "Sikkim"},               {"12", "Arunachal Pradesh"},
      {"13", "Nagaland"},          {"14", "Manipur"},              {"15", "Mizoram"},
      {"16", "Tripura"},           {"17", "Meghalaya"},            {"18", "Assam"},
      {"19", "West Bengal"},       {"20", "Jharkhand"},            {"21", "Odisha"},
      {"22", "Chhattisgarh"},      {"23", "Madhya Pradesh"},       {"24", "Gujarat"},
      {"25", "Daman & Diu"},       {"26", "Dadra & Nagar Haveli"}, {"27", "Maharashtra"},
      {"28", "Andhra Pradesh (Old)"}, {"29", "Karnataka"},         {"30", "Goa"},
      {"31", "Lakshadweep"},       {"32", "Kerala"},               {"33", "Tamil Nadu"},
      {"34", "Puducherry"},        {"35", "Andaman & Nicobar"},    {"36", "Telangana"},
      {"37", "Andhra Pradesh"},    {"38", "Ladakh"}};
  auto it = kStates.find(code);
  return std::string(it == kStates.end() ? std::string_view("Other Territory") : it->second);
}

// A method not listed here prints under its stored text, so a new one shows up on the bill without
// a change here.
std::string payment_method_label(std::string_view method) {
  if (method == "upi") return "UPI";
  if (method == "cash") return "Cash";
  if (method == "card") return "Card";
  if (method == "wallet") return "Wallet";
  if (method == "credit") return "Credit";
  return std::string(method);
}

// Works on bytes, so each byte of a non-ASCII character gets its own escape. A blank becomes
// "%20", never a plus.
std::string upi_percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string build_upi_payment_link(const BillData& d) {
  // The amount always has two decimals, so a total of 105 is sent as 105.00. value_or covers a
  // missing ID, though write_upi gets here only after shows_upi has found one.
  return "upi://pay?pa=" + upi_percent_encode(d.settings.upi_id.value_or("")) + "&pn=" +
         upi_percent_encode(d.settings.restaurant_name) + "&am=" + fmt::format("{:.2f}", d.order.grand_total) +
         "&cu=INR&tn=Bill " + upi_percent_encode(d.order.order_number);
}

std::optional<Document> qr_raster_image(std::string_view text) {
  using qrcodegen::QrCode;
  using qrcodegen::QrSegment;
  // Held in an optional so that the code can be built inside the try block and still be used after
  // it.
  std::optional<QrCode> qr;
  try {
    // makeSegments needs a null-terminated text, which a string_view does not promise.
    const std::string owned(text);
    // Level M exactly: the library would otherwise raise the level when the
    // version has room to spare.
    qr.emplace(QrCode::encodeSegments(QrSegment::makeSegments(owned.c_str()), QrCode::Ecc::MEDIUM,
                                      QrCode::MIN_VERSION, QrCode::MAX_VERSION, -1, false));
  } catch (const std::exception&) {
    // The library throws when the text does not fit even the largest version; callers see that as
    // no image.
    return std::nullopt;
  }
  const int w = qr->getSize();
  // The side of the square in dots, margins included. The smallest code has 21 modules: 3 * (21 +
  // 8) = 87 dots, and each row then needs (87 + 7) / 8 = 11 whole bytes.
  const int s = kDotsPerModule * (w + 2 * kQuietModules);
  const int x_bytes = (s + 7) / 8;
  // After four fixed bytes come the width in bytes and the height in dots, each with its low byte
  // first: the 87-dot square gives 11, 0, 87, 0.
  Document out = {0x1D, 0x76, 0x30, 0x00, static_cast<std::uint8_t>(x_bytes % 256),
                  static_cast<std::uint8_t>(x_bytes / 256), static_cast<std::uint8_t>(s % 256),
                  static_cast<std::uint8_t>(s / 256)};
  const std::size_t start = out.size();
  // All dots start out blank and only dark modules set bits, so the margins and the unused bits at
  // the end of each row need no work.
  out.resize(start + static_cast<std::size_t>(s) * static_cast<std::size_t>(x_bytes), 0);
  for (int r = 0; r < w; ++r) {
    for (int c = 0; c < w; ++c) {
      // getModule takes the column first, then the row.
      if (!qr->getModule(c, r)) continue;
      for (int dy = 0; dy < kDotsPerModule; ++dy) {
        for (int dx = 0; dx < kDotsPerModule; ++dx) {
          const int x = kDotsPerModule * (c + kQuietModules) + dx;
          const int y = kDotsPerModule * (r + kQuietModules) + dy;
          // The leftmost dot is the highest bit of its byte. The first column drawn starts at x =
          // 3 * 4 = 12, which is byte 1 of the row and bit 0x80 >> 4 = 0x08. Or-ing keeps the dots
          // already set in that byte.
          out[start + static_cast<std::size_t>(y * x_bytes + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
      }
    }
  }
  return out;
}

std::vector<HsnTotal> hsn_summary(const BillData& d) {
  std::map<std::string, HsnTotal> by_code;  // byte order of the codes
  for (const auto& item : d.items) {
    // Items without a code are left out, so the summary need not add up to the whole bill.
    if (!item.hsn_code || item.hsn_code->empty()) continue;
    auto& total = by_code[*item.hsn_code];
    total.code = *item.hsn_code;
    if (d.prices_include_tax) {
      // At 5%, a total of 105 that includes tax splits into 100 taxable and 5 tax. The tax is
      // taken as the remainder, so the two parts add up to the total again.
      const double taxable = item.total_price / (item.tax_rate / 100 + 1);
      total.taxable += taxable;
      total.tax += item.total_price - taxable;
    } else {
      total.taxable += item.total_price;
      // Here the tax comes on top: 100 at 5% adds 100 to the taxable value and 5 to the tax.
      total.tax += item.total_price * item.tax_rate / 100;
    }
  }
  std::vector<HsnTotal> out;
  for (auto& [code, total] : by_code) out.push_back(std::move(total));
  return out;
}

// Size, weight and alignment stay in force on the printer until changed, so a block that sets them
// must put them back or rely on the next one to set its own. The blocks follow the order of
// build_bill_preview.
Document build_bill_ticket(const BillData& d, std::uint8_t width_flag) {
  const Facts f = facts_of(d);
  EscPosBuilder b(width_flag);
  bold_rule(b, '=');
  b.align(kCentre).bold(true).print_mode(kDoubleBoth).text_line(d.settings.restaurant_name).print_mode(kNormal);
  b.bold(false);
  for (const auto& line : header_lines(d, f)) b.text_line(line);
  if (f.cancelled) b.bold(true).print_mode(kDoubleBoth).text_line("*** CANCELLED ***").print_mode(kNormal).bold(false);
  b.bold(true).text_line(title_of(f)).bold(false);
  bold_rule(b, '=');
  b.align(kLeft);
  for (const auto& [left, right] : bill_lines(d, f, b.line_width())) {
    if (right.empty()) {
      b.text_line(left);
    } else {
      b.two_column_line(left, right);
    }
  }
  // A cancelled bill names its credit note here and again in the footer; a partial refund has its
  // own block after the payments instead.
  if (f.cancelled) {
    auto [left, right] = void_line(d, f);
    b.two_column_line(left, right);
    for (const auto& line : note_citation_lines(d, f)) b.text_line(line);
  }
  if (auto token = token_text(d)) {
    b.align(kCentre).bold(true).print_mode(kDoubleBoth).text_line(*token).print_mode(kNormal).bold(false);
    bold_rule(b, '-');
    b.align(kLeft);
  }
  b.text_line(order_type_line(d));
  if (auto platform = platform_line(d)) b.text_line(*platform);
  for (const auto& line : buyer_lines(d, f)) b.text_line(line);
  write_items(b, d, f);
  for (const auto& [label, amount] : charge_lines(d, f)) b.two_column_line(label, amount);
  bold_rule(b, '-');
  // Only the height is doubled: double width would halve the number of characters that fit on the
  // line and break the two columns.
  b.bold(true).print_mode(kDoubleHeight).two_column_line("TOTAL", f.amount(d.order.grand_total));
  b.print_mode(kNormal).bold(false);
  bold_rule(b, '-');
  if (shows_payments(d, f)) {
    b.bold(true).text_line("Payment:").bold(false);
    for (const auto& p : d.payments) b.text_line(payment_line(p, f));
    bold_rule(b, '-');
  }
  write_upi(b, d);
  if (f.partial_refund) {
    const auto& cn = *d.credit_note;
    b.align(kCentre).bold(true).text_line("PARTIAL REFUND").bold(false).align(kLeft);
    b.two_column_line("Credit Note: " + cn.credit_note_number, format_print_datetime(cn.created_at));
    for (const auto& line : note_citation_lines(d, f)) b.text_line(line);
    for (const auto& [label, amount] : refund_lines(d, f)) b.two_column_line(label, amount);
    b.bold(true).two_column_line("REFUND TOTAL", f.negated(cn.total_amount)).bold(false);
    for (const auto& [label, amount] : paid_back_lines(d, f)) b.two_column_line(label, amount);
    b.text_line("Reason: " + cn.reason);
    bold_rule(b, '-');
  }
  if (shows_loyalty(d)) {
    // The block stays centred to its end. Each block that can follow sets its own alignment first.
    b.align(kCentre).bold(true).text_line(kLoyaltyHeader).bold(false);
    for (const auto& line : loyalty_lines(d)) b.text_line(line);
    bold_rule(b, '-');
  }
  if (shows_account(d)) {
    b.align(kCentre).bold(true).text_line("CHARGED TO ACCOUNT").bold(false).align(kLeft);
    b.two_column_line("Account", *d.order.customer_name);
    b.two_column_line("Outstanding Balance", f.amount(*d.credit_balance));
    bold_rule(b, '-');
  }
  if (shows_hsn(d, f)) {
    b.align(kLeft).bold(true).text_line("HSN Summary").bold(false);
    b.three_column_line("HSN", "Taxable", "Tax");
    bold_rule(b, '-');
    for (const auto& t : hsn_summary(d)) b.three_column_line(t.code, f.amount(t.taxable), f.amount(t.tax));
    bold_rule(b, '-');
  }
  write_footer(b, d, f);
  bold_rule(b, '=');
  b.cut_paper();
  // finish is called on the moved builder, so `b` must not be used after this.
  return std::move(b).finish();
}

// Follows the ticket's blocks in the same order with its own layout, so a block added to one has
// to be added to the other by hand. `width` is the length of a line in characters.
std::string build_bill_preview(const BillData& d, std::size_t width) {
  const Facts f = facts_of(d);
  PreviewLines p{width, {}};
  p.rule('=');
  // As the paper prints it: the name is set large there, never in capitals.
  p.centred(d.settings.restaurant_name);
  for (const auto& line : header_lines(d, f)) p.centred(line);
  if (f.cancelled) p.centred("*** CANCELLED ***");
  p.centred(title_of(f));
  p.rule('=');
  for (const auto& line : bill_lines(d, f, width)) {
    if (line.second.empty()) {
      p.add(line.first);
    } else {
      p.pair(line);
    }
  }
  if (f.cancelled) {
    p.pair(void_line(d, f));
    for (const auto& line : note_citation_lines(d, f)) p.add(line);
  }
  if (auto token = token_text(d)) {
    p.centred(*token);
    p.rule('-');
  }
  p.add(order_type_line(d));
  if (auto platform = platform_line(d)) p.add(*platform);
  for (const auto& line : buyer_lines(d, f)) p.add(line);
  p.rule('-');
  p.add(preview_three_columns(width, "Item", "Qty", "Amount"));
  p.rule('-');
  if (!f.food.empty() && !f.liquor.empty()) {
    p.centred(kFoodHeader);
    for (const auto& line : merge_bill_item_lines(f.food, d.addons)) preview_item_line(p, line, f);
    p.pair("  Food Subtotal", f.amount(d.order.food_subtotal));
    p.centred(kLiquorHeader);
    for (const auto& line : merge_bill_item_lines(f.liquor, d.addons)) preview_item_line(p, line, f);
    p.pair("  Liquor Subtotal", f.amount(d.order.liquor_subtotal));
  } else {
    for (const auto& line : merge_bill_item_lines(f.all, d.addons)) preview_item_line(p, line, f);
  }
  p.rule('-');
  for (const auto& line : charge_lines(d, f)) p.pair(line);
  p.rule('-');
  p.pair("*** TOTAL ***", f.amount(d.order.grand_total));
  p.rule('-');
  if (shows_payments(d, f)) {
    p.add("Payment:");
    for (const auto& pay : d.payments) p.add("  " + payment_line(pay, f));
    p.rule('-');
  }
  if (shows_upi(d)) {
    // Stands in for the image, which the preview does not build.
    p.centred("[Scan to Pay - UPI QR]");
    p.rule('-');
  }
  if (f.partial_refund) {
    const auto& cn = *d.credit_note;
    p.centred("PARTIAL REFUND");
    p.pair("Credit Note: " + cn.credit_note_number, format_print_datetime(cn.created_at));
    for (const auto& line : note_citation_lines(d, f)) p.add(line);
    for (const auto& line : refund_lines(d, f)) p.pair(line);
    p.pair("REFUND TOTAL", f.negated(cn.total_amount));
    for (const auto& line : paid_back_lines(d, f)) p.pair(line);
    p.add("Reason: " + cn.reason);
    p.rule('-');
  }
  if (shows_loyalty(d)) {
    p.centred(kLoyaltyHeader);
    for (const auto& line : loyalty_lines(d)) p.centred(line);
    p.rule('-');
  }
  if (shows_account(d)) {
    p.centred("CHARGED TO ACCOUNT");
    p.full_pair("Account", *d.order.customer_name);
    p.full_pair("Outstanding Balance", f.amount(*d.credit_balance));
    p.rule('-');
  }
  if (shows_hsn(d, f)) {
    p.add("HSN Summary");
    // The columns are fixed at 12 + 1 + 12 + 1 + 10 = 36 characters and do not follow `width`. The
    // rows below must use the same numbers to stay under their headings; pad_left lets a longer
    // amount run over and does not cut it.
    p.add(pad_right("HSN", 12) + " " + pad_left("Taxable", 12) + " " + pad_left("Tax", 10));
    p.rule('-');
    for (const auto& t : hsn_summary(d)) {
      p.add(pad_right(t.code, 12) + " " + pad_left(f.amount(t.taxable), 12) + " " + pad_left(f.amount(t.tax), 10));
    }
    p.rule('-');
  }
  // The same three cases as in write_footer, so a change to the closing text belongs in both
  // places.
  if (d.order.status != "cancelled") {
    if (d.settings.bill_footer_text) p.centred(*d.settings.bill_footer_text);
    p.centred("Thank you! Visit Again");
    if (shows_gst_note(d, f)) p.centred(kGstNote);
  } else if (d.credit_note) {
    const auto& cn = *d.credit_note;
    p.add("");
    p.centred("THIS BILL HAS BEEN CANCELLED");
    p.centred("Credit Note: " + cn.credit_note_number);
    p.centred("Reason: " + cn.reason);
    if (cn.issued_by_name) p.centred("Cancelled by: " + *cn.issued_by_name);
    p.add("");
  }
  p.rule('=');
  return join_preview_lines(p.lines);
}

}  // namespace tavolyn::printing
