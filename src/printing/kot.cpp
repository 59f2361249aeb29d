/*
 * Lays out kitchen tickets, their screen previews and cancellation slips. Small helpers turn the
 * data into the wording of each line, and the layouts place those lines between rules. The ticket
 * and its preview call the same wording helpers in the same order, one adding bold, size and
 * alignment through the builder, the other collecting plain lines that are joined at the end. A
 * change to the order or conditions of one must be made in the other, or the screen stops matching
 * the paper.
 */
#include "printing/kot.hpp"

#include <locale.h>
#include <wctype.h>

#include "common/time.hpp"
#include "common/utf8.hpp"

namespace tavolyn::printing {
namespace {

constexpr std::uint8_t kLeft = 0;
constexpr std::uint8_t kCentre = 1;
constexpr std::uint8_t kNormal = 0x00;
constexpr std::uint8_t kDoubleHeight = 0x10;
// Combines the double-height bit 0x10 with the double-width bit 0x20; each character then takes
// two columns, so a 30-column line holds 15.
constexpr std::uint8_t kDoubleBoth = 0x30;

// Made once, on first use, and kept for the life of the program. Naming the locale makes the case
// rules independent of the process's own; where the system lacks it the result is null, which
// upper_case checks for.
locale_t unicode_ctype() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

std::string kot_heading(std::string_view number) { return "KOT #" + std::string(number); }

std::string station_heading(const std::optional<std::string>& display_name, std::string_view key) {
  // Only a missing display name falls back to the key; an empty one is used as it is. The key
  // "grill" alone gives "** GRILL **".
  return "** " + upper_case(display_name ? std::string_view(*display_name) : key) + " **";
}

std::string place_text(const std::optional<std::string>& table, std::string_view order_type) {
  // A table number wins whatever the order type. The short forms differ from order_type_label, and
  // this text shares its row with the time.
  if (table) return "Table: " + *table;
  if (order_type == "dine_in") return "Dine-In";
  if (order_type == "takeaway") return "T/A";
  if (order_type == "delivery") return "DEL";
  return std::string(order_type);
}

std::string time_text(std::string_view stored) { return "Time: " + format_print_time(stored); }

std::string item_text(std::string_view name, const std::optional<std::string>& variant) {
  if (!variant) return std::string(name);
  return std::string(name) + " (" + *variant + ")";
}

std::optional<std::string> note_line(const std::optional<std::string>& notes) {
  // A missing and an empty note both give no line. The five leading spaces set the note under the
  // item text, which starts after five columns in item_row_text.
  if (!notes || notes->empty()) return std::nullopt;
  return "     >> " + *notes;
}

std::vector<std::string> addon_lines(const std::optional<std::vector<std::string>>& names) {
  std::vector<std::string> out;
  if (names) {
    for (const auto& name : *names) out.push_back("     + " + name);
  }
  return out;
}

// The lines under an item row: its add-ons, then its note.
std::vector<std::string> item_detail_lines(const models::KotItem& item) {
  auto out = addon_lines(item.addon_names);
  if (auto note = note_line(item.notes)) out.push_back(*note);
  return out;
}

// The Qty/Item heading and an item row, the same on paper as on the screen:
// the quantity in a column of its own, the item text after it.
std::string item_heading_text() { return pad_right("Qty", 4) + " Item"; }

// One space, the quantity padded to 3 and one space put the text in column 6, under "Item" in the
// heading: 2 of "Dosa" gives " 2   Dosa". A quantity of four or more digits pushes the text right
// instead of being cut.
std::string item_row_text(std::int32_t quantity, const std::string& text) {
  return " " + pad_right(std::to_string(quantity), 3) + " " + text;
}

std::string platform_name(std::string_view source) {
  if (source == "zomato") return "Zomato";
  if (source == "swiggy") return "Swiggy";
  if (source == "urbanpiper") return "UrbanPiper";
  // A source not listed prints as stored; the comparison is case-sensitive.
  return std::string(source);
}

// The customer or platform line under the order line; never for dine-in.
std::optional<std::string> source_line(const KotTicketData& d) {
  if (d.order.order_type == "dine_in") return std::nullopt;
  // An order taken at the till shows its customer, or nothing when no name is stored. Other
  // sources show the platform and, if known, its number, as in "Zomato #123", and leave the
  // customer's name out.
  if (d.order.source == "pos") {
    if (!d.order.customer_name) return std::nullopt;
    return "Customer: " + *d.order.customer_name;
  }
  std::string line = platform_name(d.order.source);
  if (d.platform_order_number) line += " #" + *d.platform_order_number;
  return line;
}

std::string table_change_text(const KotTicketData& d) {
  // Both layouts call this only when the old table is set. An order that now has no table shows
  // "?" as the new one.
  return "Old: " + d.old_table.value_or("") + "  ->  New: " + d.order.table_number.value_or("?");
}

// Works for ticket items and cancelled items alike, needing only their `quantity`. It adds
// quantities, not rows, so 2 of one dish and 1 of another give "Items: 3"; the wide total keeps
// large quantities from overflowing.
template <class Items>
std::string item_count(const Items& items) {
  long long total = 0;
  for (const auto& i : items) total += i.quantity;
  return "Items: " + std::to_string(total);
}

// Switches bold off at the end, so a caller that wants bold after a rule must switch it on again.
void rule(EscPosBuilder& b, char c) { b.bold(true).separator_line(c).bold(false); }

// The Qty/Item heading between two dash rules.
void item_heading(EscPosBuilder& b) {
  rule(b, '-');
  b.bold(true).text_line(item_heading_text()).bold(false);
  rule(b, '-');
}

// Only the item row is bold; add-ons and notes follow in normal weight.
void item_row(EscPosBuilder& b, std::int32_t quantity, const std::string& text,
              const std::vector<std::string>& details) {
  b.bold(true).text_line(item_row_text(quantity, text)).bold(false);
  for (const auto& line : details) b.text_line(line);
}

// Must come last, as it ends with the cut, and it leaves the alignment centred.
void closing(EscPosBuilder& b, const std::string& count) {
  rule(b, '-');
  b.align(kCentre).bold(true).text_line(count).bold(false);
  rule(b, '=');
  b.cut_paper();
}

// ---- preview ----

}  // namespace

std::string upper_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  locale_t loc = unicode_ctype();
  for (std::size_t i = 0; i < text.size();) {
    auto cp = decode_code_point(text, i);
    // A byte that does not decode is copied unchanged and the loop moves on by one, so bad input
    // is neither lost nor able to stall it.
    if (!cp) {
      out += text[i++];
      continue;
    }
    i += cp->length;
    char32_t c = cp->value;
    // The wide-character function maps one character to one, so the "ß" that becomes two letters
    // is handled here: "Spieß" gives "SPIESS".
    if (c == U'\u00DF') {
      out += "SS";
      continue;
    }
    // Without the locale only a to z change; accented letters stay as they are.
    if (loc != static_cast<locale_t>(nullptr)) {
      c = static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc));
    } else if (c >= 'a' && c <= 'z') {
      c = c - 'a' + 'A';
    }
    append_utf8(out, c);
  }
  return out;
}

Document build_kot_ticket(const KotTicketData& d, std::uint8_t width_flag) {
  EscPosBuilder b(width_flag);
  rule(b, '=');
  // The size goes back to normal only after the line end, so the whole heading prints large.
  b.align(kCentre).bold(true).print_mode(kDoubleBoth).text_line(kot_heading(d.kot.kot_number)).print_mode(kNormal);
  b.print_mode(kDoubleHeight).text_line(station_heading(d.station_display_name, d.kot.station)).print_mode(kNormal);
  b.bold(false);
  rule(b, '=');
  // An old table marks a moved order. This block and the next are independent, so a ticket can
  // carry both notices, and each ends with its own rule.
  if (d.old_table) {
    b.align(kCentre).bold(true).print_mode(kDoubleHeight).text_line("** TABLE CHANGED **").print_mode(kNormal);
    b.text_line(table_change_text(d)).bold(false);
    rule(b, '=');
  }
  if (d.customer_updated) {
    b.align(kCentre).bold(true).print_mode(kDoubleHeight).text_line("** CUSTOMER UPDATED **").print_mode(kNormal);
    b.bold(false);
    rule(b, '=');
  }
  // Centring from the headings is still in force, and the left alignment must come before this
  // row, which the two-column layout has already padded.
  b.align(kLeft).two_column_line(place_text(d.order.table_number, d.order.order_type), time_text(d.kot.created_at));
  b.text_line("Order: " + d.order.order_number);
  if (auto line = source_line(d)) b.text_line(*line);
  item_heading(b);
  for (const auto& item : d.kot.items) {
    item_row(b, item.quantity, item_text(item.item_name, item.variant_name), item_detail_lines(item));
  }
  closing(b, item_count(d.kot.items));
  // finish moves the buffer out, so the builder must not be used afterwards.
  return std::move(b).finish();
}

// `width` should be the paper_line_width of the ticket's paper, or rows wrap in other places than
// on the ticket. Double-size headings appear here at normal size.
std::string build_kot_preview(const KotTicketData& d, std::size_t width) {
  const std::string equals(width, '=');
  const std::string dashes(width, '-');
  std::vector<std::string> lines;
  lines.push_back(equals);
  lines.push_back(center_preview_text(width, kot_heading(d.kot.kot_number)));
  lines.push_back(center_preview_text(width, station_heading(d.station_display_name, d.kot.station)));
  lines.push_back(equals);
  if (d.old_table) {
    lines.push_back(center_preview_text(width, "** TABLE CHANGED **"));
    lines.push_back(center_preview_text(width, table_change_text(d)));
    lines.push_back(equals);
  }
  if (d.customer_updated) {
    lines.push_back(center_preview_text(width, "** CUSTOMER UPDATED **"));
    lines.push_back(equals);
  }
  // A long place text can wrap, so this one entry may hold several rows.
  lines.push_back(preview_two_column_line(width, place_text(d.order.table_number, d.order.order_type),
                                          time_text(d.kot.created_at)));
  lines.push_back("Order: " + d.order.order_number);
  if (auto line = source_line(d)) lines.push_back(*line);
  lines.push_back(dashes);
  lines.push_back(item_heading_text());
  lines.push_back(dashes);
  for (const auto& item : d.kot.items) {
    lines.push_back(item_row_text(item.quantity, item_text(item.item_name, item.variant_name)));
    // The detail lines are a temporary that lives as long as the loop, so their strings can be
    // moved out.
    for (auto& line : item_detail_lines(item)) lines.push_back(std::move(line));
  }
  lines.push_back(dashes);
  lines.push_back(center_preview_text(width, item_count(d.kot.items)));
  lines.push_back(equals);
  return join_preview_lines(lines);
}

// Follows the ticket's frame but shows the time of cancellation, the reason and who cancelled.
Document build_kot_cancellation_layout(const KotCancellationSlipData& d, std::uint8_t width_flag) {
  EscPosBuilder b(width_flag);
  rule(b, '=');
  b.align(kCentre).bold(true).print_mode(kDoubleBoth).text_line("** KOT CANCELLED **").print_mode(kNormal);
  b.print_mode(kDoubleHeight).text_line(kot_heading(d.kot_number)).print_mode(kNormal);
  b.text_line(station_heading(d.station_display_name, d.station));
  b.bold(false);
  rule(b, '=');
  b.align(kLeft);
  b.two_column_line(place_text(d.table_number, d.order_type), time_text(d.cancelled_at));
  b.text_line("Order: " + d.order_number);
  // Unlike source_line, this looks only at the order type and the name, so the source of the order
  // plays no part.
  if (d.order_type != "dine_in" && d.customer_name) b.text_line("Customer: " + *d.customer_name);
  b.text_line("Reason: " + d.reason);
  b.text_line("Cancelled by: " + d.cancelled_by);
  item_heading(b);
  for (const auto& item : d.items) {
    // Passes only the add-ons, so no item notes appear on the slip.
    item_row(b, item.quantity, item_text(item.item_name, item.variant_name), addon_lines(item.addon_names));
  }
  closing(b, item_count(d.items));
  return std::move(b).finish();
}

}  // namespace tavolyn::printing
