#pragma once
// A credit note's GST by rate and by line code, as the return files it: one
// item per rate, each with its taxable value and its CGST and SGST, which add
// up to the note's own to the paisa (tax/by_rate.hpp), and the same spread
// over its lines for the HSN table. No note carries a rate of its own: a note
// of 350 at 5 % and 150 at 12 % is two items, never 500 at some blend.
//
// What a note reduces, by the way it was issued:
//   - a partial refund: its lines at their rates (their stored totals hold
//     their tax), and the service and packaging charges it gave back, shared
//     over the bill's rates by their value, as the bill's tax took them;
//   - the refund of a whole bill (the note that cancelled its order, its
//     latest): what the bill's rates held, less what the notes before it
//     took off each;
//   - a note without lines (a split payment taken back, a note of an older
//     release): its part of the bill, rate by rate.
// The bill's rates are those its invoice rows are filed at: its lines' value
// before tax (by the bill's own tax-inclusive snapshot), less the bill's and
// the offers' discounts, with the charges shared by value over every rate,
// or, for a buyer without a GSTIN, over the taxed rates alone, as B2CS shares
// them (tax_report.cpp); a platform's order the aggregator rule leaves
// untaxed is at rate 0 throughout.
//
// Reads the notes' orders, lines and earlier notes, and the lines of the
// bills a note is weighed against, in at most four statements, whatever the
// number of notes; runs on the caller's connection and writes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "tax/by_rate.hpp"

namespace tavolyn::reports {

// A note, by its id and its order's.
struct NoteHead {
  std::string id;
  std::string order_id;
};

// One line code and rate of a note: what the HSN table takes off.
struct NoteLineCode {
  std::string code;  // as the sales' HSN rows name it
  double rate = 0;
  std::int64_t quantity = 0;
  double taxable = 0;
  double cgst = 0;
  double sgst = 0;
};

struct NoteFigures {
  std::vector<tax::RateTax> rates;  // by rate, ascending
  std::vector<NoteLineCode> codes;
  double vat_taxable = 0;  // the liquor part of its value, whose tax is VAT
  // Its GST taxable value: the sum of its rates'.
  double gst_taxable() const;
};

// How the return reads rates and codes: the aggregator rule in force, the
// tax-inclusive setting for orders that kept no snapshot, and the code of a
// line that has none of its own or of its menu item (the restaurant's
// service code, else "UNASSIGNED").
struct NoteRules {
  bool aggregator_rule = true;
  bool prices_include_tax = false;
  std::optional<std::string> service_code;
};

// The restaurant's service code, which the bills print and which stands for
// an item without a code of its own: the setting as the bill reads it (none
// stored is the default, an empty one none).
std::optional<std::string> restaurant_service_code(db::Connection& conn);

// The figures of each of `notes`, in their order. Errors: the database's text.
Result<std::vector<NoteFigures>> note_figures(db::Connection& conn, const std::vector<NoteHead>& notes,
                                              const NoteRules& rules);

}  // namespace tavolyn::reports
