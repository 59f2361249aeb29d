#pragma once
// One rate of a credit note, as the return, the credit-note register and
// their files list it: its taxable value at that rate and its taxes
// (commands/reports/note_rates.hpp).

#include "json/json.hpp"

namespace tavolyn::models {

struct NoteRateItem {
  double tax_rate = 0;
  double taxable_value = 0;
  double cgst = 0;
  double sgst = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<NoteRateItem>) {
  using namespace tavolyn::json;
  using R = NoteRateItem;
  return record<R>("NoteRateItem", field("taxRate", &R::tax_rate), field("taxableValue", &R::taxable_value),
                   field("cgst", &R::cgst), field("sgst", &R::sgst));
}

}  // namespace tavolyn::models
