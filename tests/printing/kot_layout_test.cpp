// The KOT, its preview and the cancellation slip, byte for byte.

#include "printing/kot.hpp"

#include <gtest/gtest.h>

#include "print_testing.hpp"

namespace tavolyn::printing {
namespace {

using testing::render;
using testing::ZoneFor;

using testing::sp;
// The newline stands before {B0}, so bold ends only after the line is finished. Expected strings
// depend on that order.
std::string rule(char c, std::size_t w) { return "{B1}" + std::string(w, c) + "\n{B0}"; }

// An absent variant or note differs from an empty one: an empty variant still prints its brackets,
// while an empty note prints no line. Add-ons are left unset, and tests that need them fill them
// in afterwards.
models::KotItem item(std::int32_t qty, std::string name, std::optional<std::string> variant = std::nullopt,
                     std::optional<std::string> notes = std::nullopt) {
  models::KotItem i;
  i.quantity = qty;
  i.item_name = std::move(name);
  i.variant_name = std::move(variant);
  i.notes = std::move(notes);
  i.status = "pending";
  return i;
}

// Table 5, KOT K-12 of the main kitchen: 2 x Paneer Tikka (Half) "less spicy", 1 x Naan.
KotTicketData dine_in() {
  KotTicketData d;
  d.order.id = "o1";
  d.order.order_number = "ORD-001";
  d.order.order_type = "dine_in";
  d.order.table_number = "5";
  d.kot.kot_number = "K-12";
  d.kot.station = "kitchen";
  // The stored time has no zone and is read as UTC. In Asia/Kolkata, 5:30 ahead, 08:37 prints as
  // 14:07, the time that the expected tickets show.
  d.kot.created_at = "2025-03-05 08:37:00";
  d.kot.items = {item(2, "Paneer Tikka", "Half", "less spicy"), item(1, "Naan")};
  d.station_display_name = "Main Kitchen";
  return d;
}

// GoogleTest builds the fixture anew for every test, so zone_ exists before a body runs and until
// it ends. Helpers that build a ticket, such as header_block, give the expected times only when
// called from a test of this fixture.
class KotLayout : public ::testing::Test {
 protected:
  ZoneFor zone_{"Asia/Kolkata"};
};

// The place line is a two-column line: 8 + 11 + 11 = 30. A quantity is padded to three columns
// between two spaces, so item names start under "Item", and notes are indented by the same five
// columns. The footer adds up quantities, 2 + 1 = 3, and not lines.
TEST_F(KotLayout, DineInTicketOn58mm) {
  const std::string expected = "{INIT}" + rule('=', 30) +
                               "{A1}{B1}{M30}KOT #K-12\n{M00}"
                               "{M10}** MAIN KITCHEN **\n{M00}"
                               "{B0}" + rule('=', 30) +
                               "{A0}Table: 5" + sp(11) + "Time: 14:07\n"
                               "Order: ORD-001\n" +
                               rule('-', 30) + "{B1}Qty  Item\n{B0}" + rule('-', 30) +
                               "{B1} 2   Paneer Tikka (Half)\n{B0}"
                               "     >> less spicy\n"
                               "{B1} 1   Naan\n{B0}" +
                               rule('-', 30) + "{A1}{B1}Items: 3\n{B0}" + rule('=', 30) + "\n\n\n{CUT}";
  EXPECT_EQ(render(build_kot_ticket(dine_in(), 0)), expected);
}

// Against the narrow ticket only the length of the rules and the gap in the place line change, 8 +
// 27 + 11 = 46. Headings hold no padding at either width, because {A1} leaves centring to the
// printer.
TEST_F(KotLayout, DineInTicketOn80mm) {
  const std::string expected = "{INIT}" + rule('=', 46) +
                               "{A1}{B1}{M30}KOT #K-12\n{M00}"
                               "{M10}** MAIN KITCHEN **\n{M00}"
                               "{B0}" + rule('=', 46) +
                               "{A0}Table: 5" + sp(27) + "Time: 14:07\n"
                               "Order: ORD-001\n" +
                               rule('-', 46) + "{B1}Qty  Item\n{B0}" + rule('-', 46) +
                               "{B1} 2   Paneer Tikka (Half)\n{B0}"
                               "     >> less spicy\n"
                               "{B1} 1   Naan\n{B0}" +
                               rule('-', 46) + "{A1}{B1}Items: 3\n{B0}" + rule('=', 46) + "\n\n\n{CUT}";
  EXPECT_EQ(render(build_kot_ticket(dine_in(), 1)), expected);
}

// The lines from the place line to the first dash rule.
std::string header_block(const KotTicketData& d) {
  // The first {A0} comes where the ticket returns to the left after its centred heading, and
  // adding 4 skips that mark. The search for the dash rule includes its {B1}, so the mark is not
  // left at the end of the result.
  std::string all = render(build_kot_ticket(d, 0));
  auto from = all.find("{A0}");
  auto to = all.find("{B1}---", from);
  return all.substr(from + 4, to - from - 4);
}

// A table number comes before the order type, even when it is empty. Without one the type's label
// is shown, and an unknown type is printed as stored. For orders other than dine-in a third line
// follows: the platform with its number if the source is not "pos", else the customer. When both
// are present, the platform takes the line.
TEST_F(KotLayout, PlaceAndSourceLines) {
  struct Case {
    const char* name;
    const char* type;
    std::optional<std::string> table;
    const char* source;
    std::optional<std::string> customer;
    std::optional<std::string> platform_number;
    std::string expected;
  };
  // The order number is part of this string because each header has it directly under the time.
  const std::string time = "Time: 14:07\nOrder: ORD-001\n";
  const Case cases[] = {
      {"takeaway without a table", "takeaway", std::nullopt, "pos", std::nullopt, std::nullopt, "T/A" + sp(16) + time},
      {"delivery without a table", "delivery", std::nullopt, "pos", std::nullopt, std::nullopt, "DEL" + sp(16) + time},
      {"dine-in without a table", "dine_in", std::nullopt, "pos", std::nullopt, std::nullopt,
       "Dine-In" + sp(12) + time},
      {"an order type with a capital", "Takeaway", std::nullopt, "pos", std::nullopt, std::nullopt,
       "Takeaway" + sp(11) + time},
      {"an empty table still counts", "takeaway", "", "pos", std::nullopt, std::nullopt, "Table: " + sp(12) + time},
      {"takeaway with a customer", "takeaway", std::nullopt, "pos", "Ravi", std::nullopt,
       "T/A" + sp(16) + time + "Customer: Ravi\n"},
      {"a platform with its number", "delivery", std::nullopt, "swiggy", "Ravi", "98765",
       "DEL" + sp(16) + time + "Swiggy #98765\n"},
      {"a platform without a number", "delivery", std::nullopt, "zomato", std::nullopt, std::nullopt,
       "DEL" + sp(16) + time + "Zomato\n"},
      {"another source as stored", "delivery", std::nullopt, "web", std::nullopt, std::nullopt,
       "DEL" + sp(16) + time + "web\n"},
      {"urbanpiper", "takeaway", std::nullopt, "urbanpiper", std::nullopt, "U-1",
       "T/A" + sp(16) + time + "UrbanPiper #U-1\n"},
      {"dine-in never shows a customer or platform", "dine_in", "9", "swiggy", "Ravi", "98765",
       "Table: 9" + sp(11) + time},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh ticket, so optional values of one case cannot reach the next.
    KotTicketData d = dine_in();
    d.order.order_type = c.type;
    d.order.table_number = c.table;
    d.order.source = c.source;
    d.order.customer_name = c.customer;
    d.platform_order_number = c.platform_number;
    EXPECT_EQ(header_block(d), c.expected) << c.name;
  }
}

TEST_F(KotLayout, BannersStandBetweenTheHeadingAndThePlace) {
  KotTicketData d = dine_in();
  d.old_table = "4";
  // Without a current table the banner shows "?" as the new one, while the place line falls back
  // to the order type. The second ticket below keeps table 5 and shows that number.
  d.order.table_number = std::nullopt;
  d.customer_updated = true;
  const std::string all = render(build_kot_ticket(d, 0));
  // Each banner closes with a rule of its own. The table change comes first, and {A0} returns to
  // the left only after the last banner.
  const std::string expected_banners = "{B0}" + rule('=', 30) +
                                       "{A1}{B1}{M10}** TABLE CHANGED **\n{M00}Old: 4  ->  New: ?\n{B0}" +
                                       rule('=', 30) + "{A1}{B1}{M10}** CUSTOMER UPDATED **\n{M00}{B0}" +
                                       rule('=', 30) + "{A0}Dine-In";
  EXPECT_NE(all.find(expected_banners), std::string::npos) << all;

  KotTicketData moved = dine_in();
  moved.old_table = "4";
  EXPECT_NE(render(build_kot_ticket(moved, 0)).find("Old: 4  ->  New: 5\n"), std::string::npos);
}

TEST_F(KotLayout, ItemsNotesAndStationNames) {
  KotTicketData d = dine_in();
  d.kot.items = {item(1, "Dal", "", ""), item(12, "Roti", std::nullopt, "extra butter")};
  // With no display name the heading takes the KOT's station, upper-cased in the same way.
  d.station_display_name = std::nullopt;
  d.kot.station = "grill";
  const std::string all = render(build_kot_ticket(d, 0));
  EXPECT_NE(all.find("** GRILL **"), std::string::npos);
  EXPECT_NE(all.find("{B1} 1   Dal ()\n{B0}{B1} 12  Roti\n"), std::string::npos) << all;  // empty notes: no line
  EXPECT_NE(all.find("     >> extra butter\n"), std::string::npos);
  EXPECT_NE(all.find("Items: 13\n"), std::string::npos);

  KotTicketData empty = dine_in();
  empty.kot.items.clear();
  // A KOT without items still prints in full: the two dash rules meet and the count is 0.
  EXPECT_NE(render(build_kot_ticket(empty, 0)).find("Item\n{B0}" + rule('-', 30) + rule('-', 30) + "{A1}{B1}Items: 0\n"),
            std::string::npos);

  // Upper-cased, then printed in the printer's code page: Greek capitals
  // other than those PC437 holds print as "?".
  const std::pair<const char*, const char*> names[] = {{"Café", "** CAFÉ **"},
                                                       {"Straße", "** STRASSE **"},
                                                       {"ελληνικά", "** ???????? **"},
                                                       {"tandoor 2", "** TANDOOR 2 **"}};
  // Upper-casing can change the length, as ß becomes SS, so it cannot be done letter by letter in
  // place. É exists in PC437 and survives; the eight Greek capitals here do not and give eight
  // question marks.
  for (auto [name, heading] : names) {
    KotTicketData s = dine_in();
    s.station_display_name = name;
    EXPECT_NE(render(build_kot_ticket(s, 0)).find(heading), std::string::npos) << name;
  }
  // The function itself keeps the Greek letters and the accent. They are lost later, when the text
  // is converted for the printer.
  EXPECT_EQ(upper_case("ελληνικά"), "ΕΛΛΗΝΙΚΆ");
}

// On screen there is no printer to centre a heading, so spaces do it, with the half rounded down:
// (30 - 9) / 2 = 10 before "KOT #K-12" and (46 - 9) / 2 = 18 on the wide paper. Nothing is added
// behind the text, and the last rule has no newline after it.
TEST_F(KotLayout, PreviewAtThePapersColumns) {
  const std::string narrow =
                       "==============================\n"
                       "          KOT #K-12\n"
                       "      ** MAIN KITCHEN **\n"
                       "==============================\n"
                       "Table: 5           Time: 14:07\n"
                       "Order: ORD-001\n"
                       "------------------------------\n"
                       "Qty  Item\n"
                       "------------------------------\n"
                       " 2   Paneer Tikka (Half)\n"
                       "     >> less spicy\n"
                       " 1   Naan\n"
                       "------------------------------\n"
                       "           Items: 3\n"
                       "==============================";
  EXPECT_EQ(build_kot_preview(dine_in(), paper_line_width(0)), narrow);

  const std::string wide =
                       "==============================================\n"
                       "                  KOT #K-12\n"
                       "              ** MAIN KITCHEN **\n"
                       "==============================================\n"
                       "Table: 5                           Time: 14:07\n"
                       "Order: ORD-001\n"
                       "----------------------------------------------\n"
                       "Qty  Item\n"
                       "----------------------------------------------\n"
                       " 2   Paneer Tikka (Half)\n"
                       "     >> less spicy\n"
                       " 1   Naan\n"
                       "----------------------------------------------\n"
                       "                   Items: 3\n"
                       "==============================================";
  EXPECT_EQ(build_kot_preview(dine_in(), paper_line_width(1)), wide);
}

TEST_F(KotLayout, PreviewBannersLongHeadingsAndLongQuantities) {
  KotTicketData d = dine_in();
  // Fifty characters exceed the 46 columns, so the heading must appear uncut and without an
  // indent.
  d.kot.kot_number = std::string(45, 'K');  // a heading of 50 characters
  d.kot.items = {item(1234, "Naan")};
  d.old_table = "4";
  d.customer_updated = true;
  const std::string text = build_kot_preview(d, paper_line_width(1));
  EXPECT_NE(text.find("\nKOT #" + std::string(45, 'K') + "\n"), std::string::npos);
  // The indents follow from the text lengths of 19, 18 and 22: (46 - 19) / 2 = 13, then 14 and 12.
  EXPECT_NE(text.find(std::string(46, '=') + "\n" + sp(13) + "** TABLE CHANGED **\n" + sp(14) +
                      "Old: 4  ->  New: 5\n" + std::string(46, '=') + "\n" + sp(12) + "** CUSTOMER UPDATED **\n" +
                      std::string(46, '=') + "\nTable: 5"),
            std::string::npos)
      << text;
  // Four digits overrun the three columns kept for a quantity. The number is printed whole and
  // pushes the name one column to the right.
  EXPECT_NE(text.find("\n 1234 Naan\n"), std::string::npos);
  EXPECT_NE(text.back(), '\n');
}

KotCancellationSlipData takeaway_slip() {
  KotCancellationSlipData s;
  s.kot_number = "K-7";
  s.station = "tandoor";
  s.station_display_name = "Tandoor";
  s.order_number = "ORD-9";
  s.order_type = "takeaway";
  s.customer_name = "Ravi";
  s.reason = "Customer left";
  s.cancelled_by = "Manager";
  // This time carries its own offset, unlike the KOT's created_at. The offset is that of the
  // fixture's zone, so the slip shows 14:20 with no shift.
  s.cancelled_at = "2025-03-05T14:20:00+05:30";
  s.items = {{"Roti", std::nullopt, 2, std::nullopt}, {"Dal", "Half", 1, std::vector<std::string>{"Extra Ghee"}}};
  return s;
}

// The sizes move down one step compared with the KOT: the cancelled heading takes {M30}, the KOT
// number {M10}, and the station has normal size. Customer, reason and canceller follow the order
// number in that order. The count again sums quantities, 2 + 1 = 3.
TEST_F(KotLayout, CancellationSlipOfATakeawayOrder) {
  const std::string expected = "{INIT}" + rule('=', 30) +
                               "{A1}{B1}{M30}** KOT CANCELLED **\n{M00}"
                               "{M10}KOT #K-7\n{M00}"
                               "** TANDOOR **\n"
                               "{B0}" + rule('=', 30) +
                               "{A0}T/A" + sp(16) + "Time: 14:20\n"
                               "Order: ORD-9\n"
                               "Customer: Ravi\n"
                               "Reason: Customer left\n"
                               "Cancelled by: Manager\n" +
                               rule('-', 30) + "{B1}Qty  Item\n{B0}" + rule('-', 30) +
                               "{B1} 2   Roti\n{B0}"
                               "{B1} 1   Dal (Half)\n{B0}"
                               "     + Extra Ghee\n" +
                               rule('-', 30) + "{A1}{B1}Items: 3\n{B0}" + rule('=', 30) + "\n\n\n{CUT}";
  EXPECT_EQ(render(build_kot_cancellation_layout(takeaway_slip(), 0)), expected);
}

TEST_F(KotLayout, CancellationSlipOfADineInOrderHasNoCustomerLine) {
  KotCancellationSlipData s = takeaway_slip();
  // The customer name stays set in the slip, so its missing line below is due to the order type
  // and not to missing data.
  s.order_type = "dine_in";
  s.table_number = "7";
  const std::string all = render(build_kot_cancellation_layout(s, 1));
  EXPECT_NE(all.find("{A0}Table: 7" + sp(27) + "Time: 14:20\nOrder: ORD-9\nReason: Customer left\n"), std::string::npos)
      << all;
  EXPECT_EQ(all.find("Customer:"), std::string::npos);
}

TEST_F(KotLayout, AddOnsStandUnderTheirLineBeforeItsNote) {
  KotTicketData d = dine_in();
  d.kot.items = {item(1, "Butter Naan", std::nullopt, "Less Oil"), item(2, "Dal")};
  d.kot.items[0].addon_names = std::vector<std::string>{"Extra Butter", "Garlic"};
  // The text starts after the first line's {B1} and runs into the next item. It thus also proves
  // that add-ons and note are outside the bold part, and that nothing stands between the note and
  // the following line.
  const std::string lines = " 1   Butter Naan\n{B0}     + Extra Butter\n     + Garlic\n     >> Less Oil\n{B1} 2   Dal\n";
  for (std::uint8_t width : {0, 1}) {
    EXPECT_NE(render(build_kot_ticket(d, width)).find(lines), std::string::npos) << render(build_kot_ticket(d, width));
  }
  EXPECT_NE(build_kot_preview(d, paper_line_width(0)).find(
                "\n 1   Butter Naan\n     + Extra Butter\n     + Garlic\n     >> Less Oil\n 2   Dal\n"),
            std::string::npos)
      << build_kot_preview(d, paper_line_width(0));
}

// The printed KOT reads as its preview, line for line, at both widths and
// with everything a KOT can hold.
TEST_F(KotLayout, TicketReadsAsItsPreview) {
  KotTicketData full = dine_in();
  full.old_table = "4";
  full.customer_updated = true;
  // This line brings in a two-digit quantity, accents and two characters that print as
  // substitutes, so both outputs have to replace them alike.
  full.kot.items.push_back(item(10, "Crème brûlée ★", "Café ₹ style"));
  full.kot.items.back().addon_names = std::vector<std::string>{"Extra Butter"};
  KotTicketData takeaway = dine_in();
  takeaway.order.order_type = "takeaway";
  // The table must be cleared, because a table number would be shown in place of the takeaway
  // label.
  takeaway.order.table_number.reset();
  takeaway.order.source = "swiggy";
  takeaway.platform_order_number = "98765";
  for (const KotTicketData* d : {&full, &takeaway}) {
    for (std::uint8_t width : {0, 1}) {
      SCOPED_TRACE(width);
      // The raw outputs cannot be equal: the ticket has printer commands and unpadded headings
      // where the preview has spaces. Both go through reading_of first, so a change to one layout
      // without the other shows up here.
      const auto paper = testing::reading_of(testing::paper_lines(build_kot_ticket(*d, width)));
      const auto screen = testing::reading_of(testing::split_lines(build_kot_preview(*d, paper_line_width(width))));
      EXPECT_EQ(paper, screen);
    }
  }
  // What the preview shows of text the printer cannot print is what prints.
  EXPECT_NE(build_kot_preview(full, paper_line_width(1)).find(" 10  Crème brûlée * (Café Rs. style)\n"),
            std::string::npos)
      << build_kot_preview(full, paper_line_width(1));
}

}  // namespace
}  // namespace tavolyn::printing
