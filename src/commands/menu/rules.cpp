/*
 * Cleans and bounds texts and numbers before the menu code stores them; each check returns its
 * result or a ready-made message and touches nothing else.
 */
#include "commands/menu/rules.hpp"

#include <limits>

#include "common/utf8.hpp"

namespace tavolyn::menu {

std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }

std::string too_long_text(std::string_view label, std::size_t limit) {
  return std::string(label) + " must be " + std::to_string(limit) + " characters or less";
}

// Trims first and counts afterwards, so surrounding blanks never use up the limit. An empty result
// is no error here; callers that need a text test for it.
Result<std::string> trimmed_within(std::string_view text, std::string_view label, std::size_t limit) {
  std::string out = trimmed(text);
  if (count_code_points(out) > limit) return err(too_long_text(label, limit));
  return out;
}

Result<std::optional<std::string>> optional_trimmed_within(const std::optional<std::string>& text,
                                                           std::string_view label, std::size_t limit) {
  if (!text) return std::optional<std::string>{};
  return std::optional<std::string>(TRY(trimmed_within(*text, label, limit)));
}

Status check_tax_rate(const std::optional<double>& rate) {
  if (rate && (*rate < 0 || *rate > 100)) return err("Tax rate must be between 0 and 100");
  return {};
}

// 7 gives 8, 2147483647 stays as it is, and -2147483649 gives -2147483648. The bounds are tested
// in 64 bits before adding, so neither the sum nor the cast can overflow.
std::int32_t next_position(std::int64_t highest) {
  constexpr std::int64_t top = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t bottom = std::numeric_limits<std::int32_t>::min();
  if (highest >= top) return static_cast<std::int32_t>(top);
  if (highest < bottom) return static_cast<std::int32_t>(bottom);
  return static_cast<std::int32_t>(highest + 1);
}

}  // namespace tavolyn::menu
