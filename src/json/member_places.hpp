#pragma once
// Where the members of a top-level object lie in its text, found by its
// strings and brackets alone: no value is read or checked, so this is far
// quicker than reading, for splitting a large text into values that are then
// read on their own (TextReader over one value). A string ends at a quote
// that no odd run of backslashes stands before, as JSON's grammar has it, so
// the places are those a reader would find in any text that reads at all.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace tavolyn::json {

struct MemberPlace {
  std::string_view key;  // as written, between its quotes
  bool escaped = false;  // the key holds an escape, so it may read as another text
  std::size_t value_offset = 0;
  std::size_t value_size = 0;
};

// The members in text order, or none when the text is not an object whose
// members this can place (a text that is not JSON among them): the caller
// then reads it whole, which finds the failure. Views into `text`.
std::optional<std::vector<MemberPlace>> place_top_level_members(std::string_view text);

// The elements of the array that `text` holds (white space around it
// allowed), in order, found the same way, so that a long list can be read in
// runs side by side; none when the text is not an array whose elements this
// can place. Views into `text`.
std::optional<std::vector<std::string_view>> place_array_elements(std::string_view text);

}  // namespace tavolyn::json
