#pragma once
// Rules that the menu, kitchen station and special instruction commands share
// for what they are sent: texts without their surrounding White_Space,
// lengths counted in characters (not bytes), one wording for a text that is
// too long, and the next position at the end of a list.
//
// Pure: no database, no lock, no shared state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tavolyn::menu {

// Which rows a list holds: the active ones, or all of them.
enum class Listing { Active, All };

// `text` without its leading and trailing White_Space.
std::string trimmed(std::string_view text);

// "<label> must be <limit> characters or less".
std::string too_long_text(std::string_view label, std::size_t limit);

// The trimmed text, or too_long_text when it holds more than `limit` characters.
Result<std::string> trimmed_within(std::string_view text, std::string_view label, std::size_t limit);

// The same for an optional text; none stays none.
Result<std::optional<std::string>> optional_trimmed_within(const std::optional<std::string>& text,
                                                           std::string_view label, std::size_t limit);

// "Tax rate must be between 0 and 100" unless 0 <= rate <= 100.
Status check_tax_rate(const std::optional<double>& rate);

// The position after `highest`: a list whose last place is the largest
// 32-bit number puts the next entry there too rather than past it, so that
// every stored position still reads back.
std::int32_t next_position(std::int64_t highest);

}  // namespace tavolyn::menu
