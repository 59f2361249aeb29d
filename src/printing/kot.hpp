#pragma once
// Kitchen order ticket layouts: the KOT for a station's printer (optionally
// with a "TABLE CHANGED" or "CUSTOMER UPDATED" banner), its plain-text twin
// for the screen, and the slip that tells a station a KOT was cancelled.
//
// The builders read one record and return new bytes or text; they touch no
// database, printer or shared state, and they cannot fail. Loading the
// records, choosing the printer and sending are the callers' business.
//
// Texts the layouts share:
//   KOT heading       "KOT #" + number
//   station heading   "** " + the station's name upper-cased + " **" (its
//                     display name when present, else its key)
//   place text        "Table: " + table when the order has a table (an empty
//                     one too); else "dine_in" "Dine-In", "takeaway" "T/A",
//                     "delivery" "DEL", anything else as stored
//   time text         "Time: " + the local clock time of the KOT (of the
//                     cancellation for a slip)
//   item heading      "Qty  Item"
//   item row          " " + the quantity left-aligned in 3 + " " + item text
//                     (the same on paper as in the preview)
//   item text         name, or name + " (" + variant + ")"
//   add-on lines      "     + " + the name of each add-on of the line
//   note line         "     >> " + notes, only for notes that are not empty
//                     (the cancellation slip prints no notes)
//   item count        "Items: " + the sum of the quantities

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/kots/kot.hpp"
#include "models/orders/order.hpp"
#include "printing/escpos.hpp"

namespace tavolyn::printing {

struct KotTicketData {
  models::Order order;
  models::Kot kot;  // with its items
  std::optional<std::string> old_table;  // present only on the reprint after a table transfer
  std::optional<std::string> station_display_name;
  std::optional<std::string> platform_order_number;  // of a delivery platform's order
  bool customer_updated = false;  // the reprint after the order's customer changed
};

struct KotCancellationSlipItem {
  std::string item_name;
  std::optional<std::string> variant_name;
  std::int32_t quantity = 0;
  std::optional<std::vector<std::string>> addon_names;  // of the order line, as on the KOT
};

// Filled from the KOT, its items and its order as they stood before the
// cancellation changed them.
struct KotCancellationSlipData {
  std::string kot_number;
  std::string station;  // the key; also selects the printer
  std::string order_number;
  std::string order_type;
  std::string reason;
  std::string cancelled_by;
  std::vector<KotCancellationSlipItem> items;
  std::string cancelled_at;  // local RFC 3339
  std::optional<std::string> station_display_name;
  std::optional<std::string> table_number;
  std::optional<std::string> customer_name;
};

// `width_flag`: 0 for 58 mm, 1 for 80 mm paper.
Document build_kot_ticket(const KotTicketData& data, std::uint8_t width_flag);

// The same KOT as text `width` characters wide (32 for 58 mm, 48 for 80 mm).
std::string build_kot_preview(const KotTicketData& data, std::size_t width);

Document build_kot_cancellation_layout(const KotCancellationSlipData& data, std::uint8_t width_flag);

// Unicode upper case of UTF-8 text (one-to-one mappings, and "ß" as "SS").
std::string upper_case(std::string_view text);

}  // namespace tavolyn::printing
