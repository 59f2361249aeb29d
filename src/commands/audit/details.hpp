#pragma once
// The small JSON objects that audit entries carry as their details, written
// the way the chain has always stored them: one space after each colon and
// comma ({"username": "asha", "role": "cashier"}). Texts are escaped as JSON
// strings; keys are fixed names of ours and written as they are.
//
//   .details = Details().text("username", in.username).text("role", in.role).str()
//
// The compact style writes no spaces at all, for the details whose stored
// form has always been compact ({"tax_regime":{"from":"india_gst","to":"simple_vat"}}).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavolyn::audit {

class Details {
 public:
  enum class Style { Spaced, Compact };
  explicit Details(Style style = Style::Spaced) : style_(style) {}

  Details& text(std::string_view key, std::string_view value);
  Details& number(std::string_view key, std::int64_t value);
  // A real in its shortest form that reads back the same, whole values with ".0" (500.0).
  Details& real(std::string_view key, double value);
  // A real in its shortest form that reads back the same, without exponent and
  // without a fraction when whole (1500, 1500.5, -20.25); not finite: null.
  Details& plain_real(std::string_view key, double value);
  Details& flag(std::string_view key, bool value);
  Details& null(std::string_view key);
  // A number already written as the entry shows it ("1250.00", "12.5").
  Details& number_text(std::string_view key, std::string_view written);
  Details& texts(std::string_view key, const std::vector<std::string>& values);
  // A nested object, written as `inner` writes itself.
  Details& object(std::string_view key, const Details& inner);

  std::string str() const { return out_.empty() ? "{}" : out_ + "}"; }

 private:
  void key(std::string_view name);
  Style style_;
  std::string out_;
};

}  // namespace tavolyn::audit
