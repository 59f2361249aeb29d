/*
 * Lays out an order's token slip and its counter copies, each as a printer document and as a plain
 * text preview. Small helpers turn order and item fields into text, and both forms call them, so
 * the wording agrees between paper and screen. The order of the rows is written twice, once in
 * write_body and once in preview, so a row added to one has to be added to the other. Nothing is
 * kept between calls: each document has its own builder, which finish() consumes.
 */
#include "printing/token.hpp"

#include <optional>

#include "common/time.hpp"
#include "printing/kot.hpp"

namespace tavolyn::printing {
namespace {

constexpr std::uint8_t kLeft = 0;
constexpr std::uint8_t kCentre = 1;
constexpr std::uint8_t kNormal = 0x00;
constexpr std::uint8_t kDoubleBoth = 0x30;

// An order without a token number prints as "TOKEN #0".
std::string token_text(const models::Order& o) { return "TOKEN #" + std::to_string(o.token_number.value_or(0)); }

std::string bill_text(const models::Order& o) { return "Bill: " + o.order_number; }

// The date comes from the business date and the clock time from created_at. With business date
// 2025-03-04, created_at "2025-03-04 20:00:00" (UTC) and a +05:30 zone, this gives "04-Mar-2025
// 01:30".
std::string date_time_text(const models::Order& o) {
  const std::string date = o.business_date ? *o.business_date : o.created_at.substr(0, 10);
  return format_business_datetime(date, o.created_at);
}

std::optional<std::string> customer_line(const models::Order& o) {
  if (!o.customer_name) return std::nullopt;
  return "Customer: " + *o.customer_name;
}

std::optional<std::string> phone_line(const models::Order& o) {
  if (!o.customer_phone) return std::nullopt;
  return "Phone: " + *o.customer_phone;
}

std::string item_text(const models::OrderItem& i) {
  return i.variant_name ? i.item_name + " (" + *i.variant_name + ")" : i.item_name;
}

std::string quantity_text(const models::OrderItem& i) { return "x" + std::to_string(i.quantity); }

// The lines under an item: its add-ons, then its note.
std::vector<std::string> detail_lines(const TokenSlipData& d, const models::OrderItem& i) {
  std::vector<std::string> out;
  // Add-ons are keyed by item id; an item without an entry just has none. An empty note is treated
  // like an absent one, so no bare ">>" prints.
  if (auto found = d.addons.find(i.id); found != d.addons.end()) {
    for (const auto& addon : found->second) out.push_back("  + " + addon.addon_name);
  }
  if (i.notes && !i.notes->empty()) out.push_back("  >> " + *i.notes);
  return out;
}

// Leaves bold off whatever it was before, so text after a rule must turn bold on again.
void bold_rule(EscPosBuilder& b, char c) { b.bold(true).separator_line(c).bold(false); }

// From the token line to the last item: shared by the slip and the copies.
void write_body(EscPosBuilder& b, const TokenSlipData& d, bool with_phone) {
  bold_rule(b, '=');
  // Double size goes back to normal before the rule below, because double-width characters take
  // two columns each and a full-width rule would no longer fit its line.
  b.align(kCentre).bold(true).print_mode(kDoubleBoth).text_line(token_text(d.order)).print_mode(kNormal).bold(false);
  bold_rule(b, '=');
  // Left alignment set here holds through the last item, and a caller that centres text after the
  // body sets the alignment again.
  b.align(kLeft).two_column_line(bill_text(d.order), date_time_text(d.order));
  b.text_line(order_type_label(d.order.order_type));
  if (auto line = customer_line(d.order)) b.text_line(*line);
  // The phone number goes on the counter copies only; the slip passes false and leaves it out.
  if (with_phone) {
    if (auto line = phone_line(d.order)) b.text_line(*line);
  }
  bold_rule(b, '-');
  b.bold(true).two_column_line("Item", "Qty").bold(false);
  bold_rule(b, '-');
  for (const auto& item : d.items) {
    b.two_column_line(item_text(item), quantity_text(item));
    for (const auto& line : detail_lines(d, item)) b.text_line(line);
  }
}

// The heading prints in the same bold, centred block as the title, so bold ends after it. A
// station "bar" arrives as "[BAR]"; the copy of the whole order has no heading.
Document counter_copy(const TokenSlipData& d, std::uint8_t width_flag, const std::optional<std::string>& heading) {
  EscPosBuilder b(width_flag);
  b.align(kCentre).bold(true).text_line("*** COUNTER COPY ***");
  if (heading) b.text_line(*heading);
  b.bold(false);
  write_body(b, d, true);
  bold_rule(b, '-');
  bold_rule(b, '=');
  b.cut_paper();
  return std::move(b).finish();
}

// Widths are in characters. The counter flag picks the title, the phone line and whether the
// collection text prints. Bold and double size have no counterpart here, and the restaurant name
// is put in capitals, which the paper slip does not do.
std::string preview(const TokenSlipData& d, std::size_t w, bool counter) {
  std::vector<std::string> lines;
  const std::string equals(w, '='), dashes(w, '-');
  lines.push_back(center_preview_text(w, counter ? "*** COUNTER COPY ***" : upper_case(d.restaurant_name)));
  lines.push_back(equals);
  lines.push_back(center_preview_text(w, token_text(d.order)));
  lines.push_back(equals);
  lines.push_back(preview_two_column_line(w, bill_text(d.order), date_time_text(d.order)));
  lines.push_back(order_type_label(d.order.order_type));
  if (auto line = customer_line(d.order)) lines.push_back(*line);
  if (counter) {
    if (auto line = phone_line(d.order)) lines.push_back(*line);
  }
  lines.push_back(dashes);
  lines.push_back(preview_two_column_line(w, "Item", "Qty"));
  lines.push_back(dashes);
  for (const auto& item : d.items) {
    lines.push_back(preview_two_column_line(w, item_text(item), quantity_text(item)));
    // detail_lines returns a fresh vector that lives until the loop ends, so its strings can be
    // moved out.
    for (auto& line : detail_lines(d, item)) lines.push_back(std::move(line));
  }
  lines.push_back(dashes);
  if (!counter) {
    lines.push_back(center_preview_text(w, "Please present this slip"));
    lines.push_back(center_preview_text(w, "to collect your order"));
  }
  lines.push_back(equals);
  return join_preview_lines(lines);
}

}  // namespace

Document build_token_slip(const TokenSlipData& d, std::uint8_t width_flag) {
  EscPosBuilder b(width_flag);
  b.align(kCentre).bold(true).text_line(d.restaurant_name).bold(false);
  write_body(b, d, false);
  bold_rule(b, '-');
  // The body ended left-aligned, so centring is set again for the closing text.
  b.align(kCentre).bold(true).text_line("Please present this slip").text_line("to collect your order").bold(false);
  b.text_line("");
  bold_rule(b, '=');
  b.cut_paper();
  return std::move(b).finish();
}

Document build_order_counter_copy(const TokenSlipData& d, std::uint8_t width_flag) {
  return counter_copy(d, width_flag, std::nullopt);
}

Document build_counter_copy(const TokenSlipData& d, std::uint8_t width_flag, std::string_view station) {
  return counter_copy(d, width_flag, "[" + upper_case(station) + "]");
}

std::string build_token_slip_preview(const TokenSlipData& d, std::size_t width) { return preview(d, width, false); }

std::string build_counter_copy_preview(const TokenSlipData& d, std::size_t width) { return preview(d, width, true); }

}  // namespace tavolyn::printing
