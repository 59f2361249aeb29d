#pragma once
// The primary terminal's consolidated Z report: the whole restaurant's day
// and one block per terminal. One plain text serves both forms: the preview
// is the text, and paper carries the same lines with no print styles, only
// the spaces that centre them.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/time.hpp"
#include "models/money/z_report.hpp"
#include "printing/report/layout.hpp"

namespace tavolyn::printing::report {

// Amounts carry the report's own currency symbol.
std::string build_consolidated_z_report(std::string_view restaurant_name, const models::ConsolidatedZReport& report,
                                        std::size_t width, SystemTime printed_at);

// The text as a print: the printer's initialisation, every line and LF (a
// CR before a LF dropped), three feeds and the cut.
Document consolidated_z_report_print(std::string_view text, std::uint8_t width_code);

}  // namespace tavolyn::printing::report
