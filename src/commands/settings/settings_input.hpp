#pragma once
// The fields of a settings update (models::UpdateSettingsInput) looked up by
// the column they write. The update and its audit walk the columns in orders
// of their own; both find a column's field here, so that the input's
// declaration stays the one list of keys, columns and kinds.
//
// A field is given when the request carried a value for it; a missing key and
// null are the same: not given.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "json/record.hpp"
#include "models/settings/settings.hpp"

namespace tavolyn::settings {

using models::UpdateSettingsInput;

enum class ValueKind : std::uint8_t { Text, Flag, Real, Integer };

// What a given field holds: text, flag, real or integer (in ValueKind's order).
using GivenValue = std::variant<std::string, bool, double, std::int32_t>;

namespace detail {
using InputCodec = json::Codec<UpdateSettingsInput>;
inline constexpr auto kInputColumns = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<std::string_view, sizeof...(I)>{json::field_at<I>(InputCodec::spec.fields).column_name...};
}(InputCodec::Indices{});
}  // namespace detail

inline constexpr std::size_t kInputFieldCount = detail::kInputColumns.size();

// The position of the field that writes `column`. Meant for compile-time
// tables: a column that no field writes stops the build there.
constexpr std::size_t input_field(std::string_view column) {
  for (std::size_t i = 0; i < kInputFieldCount; ++i) {
    if (detail::kInputColumns[i] == column) return i;
  }
  throw std::logic_error("no field of UpdateSettingsInput writes this column");
}

ValueKind input_kind(std::size_t position);

// The value given for the field at `position`, or none.
std::optional<GivenValue> given_value(const UpdateSettingsInput& input, std::size_t position);

// Whether the request gave the field at `position`.
bool is_given(const UpdateSettingsInput& input, std::size_t position);

}  // namespace tavolyn::settings
