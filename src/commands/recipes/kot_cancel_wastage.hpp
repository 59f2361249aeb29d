#pragma once
// Food that went to the kitchen is not put back on the shelf when its KOT,
// line or order is cancelled: its recipe's ingredients are booked as wastage
// ("wastage" movements of reference type "kot_cancel", this terminal's id;
// the location only where stock was lowered).
//
//   record_*  the stock was already deducted when the KOT became ready (or is
//             not deducted automatically): movements only, and none for an
//             ingredient that the KOT's deduction took out, which its
//             consumption movement already books;
//   deduct_*  the KOT was still being prepared: also lowers the stock items'
//             stock at the location that serves the KOT's station, or at
//             their home location (no floor), as the ready KOT would have.
//
// Quantities are recipe quantity x cancelled quantity, converted into the
// stock item's unit (unconverted when the units do not convert), as the
// deduction of a ready KOT takes them. Rows whose stock item is inactive are
// left out. Each returns the number of movements written, or the database's
// text of the first failing statement (what it wrote before stays in the
// caller's transaction). Runs on the caller's connection inside the caller's
// transaction.

#include <cstdint>
#include <string_view>

#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::recipes {

struct CancelledPortion {
  std::string_view item_id;       // a menu item's id, or an add-on's for the add-on routines
  std::int32_t quantity = 0;      // units cancelled
  std::string_view reference_id;  // the KOT concerned
  std::string_view reason;
  SystemTime now;
  // The credit note that refunded the portion, when a refund cancelled it:
  // written into the movements' notes, so that a void of the note finds them.
  std::string_view credit_note_number = {};
};

Result<std::int32_t> record_kot_cancel_wastage(db::Connection& conn, const CancelledPortion& portion);
Result<std::int32_t> deduct_kot_cancel_wastage(db::Connection& conn, const CancelledPortion& portion);
Result<std::int32_t> record_kot_cancel_addon_wastage(db::Connection& conn, const CancelledPortion& portion);
Result<std::int32_t> deduct_kot_cancel_addon_wastage(db::Connection& conn, const CancelledPortion& portion);

// A voided credit note's refund never happened, so the food it booked as
// wasted was sold after all: each wastage movement booked with the note's
// number gets its opposite (same item, location, KOT and unit cost; "wastage"
// with a positive quantity), and stock moves back where the wastage lowered
// it. Movements reversed once already are left alone. Returns the number of
// movements written.
Result<std::int32_t> reverse_refund_wastage(db::Connection& conn, std::string_view credit_note_number,
                                            SystemTime now);

}  // namespace tavolyn::recipes
