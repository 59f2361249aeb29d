#include "commands/settings/settings_input.hpp"

#include <type_traits>

namespace tavolyn::settings {
namespace {

using detail::InputCodec;

template <class T>
constexpr ValueKind kind_of() {
  if constexpr (std::is_same_v<T, std::optional<std::string>>) return ValueKind::Text;
  else if constexpr (std::is_same_v<T, std::optional<bool>>) return ValueKind::Flag;
  else if constexpr (std::is_same_v<T, std::optional<double>>) return ValueKind::Real;
  else if constexpr (std::is_same_v<T, std::optional<std::int32_t>>) return ValueKind::Integer;
  else static_assert(sizeof(T) == 0, "a settings update field of a kind the update does not write");
}

constexpr auto kKinds = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<ValueKind, kInputFieldCount>{kind_of<InputCodec::TypeAt<I>>()...};
}(InputCodec::Indices{});

template <std::size_t I>
std::optional<GivenValue> given_at(const UpdateSettingsInput& input) {
  const auto& slot = input.*(json::field_at<I>(InputCodec::spec.fields).member);
  if (!slot) return std::nullopt;
  return GivenValue(*slot);
}

using GivenFn = std::optional<GivenValue> (*)(const UpdateSettingsInput&);
constexpr auto kGiven = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<GivenFn, kInputFieldCount>{&given_at<I>...};
}(InputCodec::Indices{});

template <std::size_t I>
bool given_flag_at(const UpdateSettingsInput& input) {
  return (input.*(json::field_at<I>(InputCodec::spec.fields).member)).has_value();
}

using IsGivenFn = bool (*)(const UpdateSettingsInput&);
constexpr auto kIsGiven = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<IsGivenFn, kInputFieldCount>{&given_flag_at<I>...};
}(InputCodec::Indices{});

}  // namespace

ValueKind input_kind(std::size_t position) { return kKinds.at(position); }

std::optional<GivenValue> given_value(const UpdateSettingsInput& input, std::size_t position) {
  return kGiven.at(position)(input);
}

bool is_given(const UpdateSettingsInput& input, std::size_t position) { return kIsGiven.at(position)(input); }

}  // namespace tavolyn::settings
