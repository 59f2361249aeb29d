#pragma once
// Reading a command's parameters from its invocation.
//
// A command declares its parameters once, in the order in which they are
// read, as a struct with a kParams tuple:
//
//   struct UpdateAddonArgs {
//     std::string token;
//     std::string id;
//     UpdateAddonInput input;
//     static constexpr auto kParams = std::tuple{
//         param("token", &UpdateAddonArgs::token), param("id", &UpdateAddonArgs::id),
//         param("input", &UpdateAddonArgs::input)};
//   };
//
// A parameter of type std::optional<T> is optional (absent or null: none);
// every other parameter is required. Values are read by json::Codec<T> under
// the command-argument rules (records in object or array form, sorted keys,
// the last of repeated keys). The first parameter that fails ends the reading
// with its reply text, which names the key and the command:
//   invalid args `input` for command `create_order`: missing field `orderType`

#include <string>
#include <string_view>
#include <tuple>

#include "commands/kit/invocation.hpp"
#include "common/result.hpp"
#include "json/codec.hpp"
#include "json/type_info.hpp"

namespace tavolyn::commands {

template <class Args, class T>
struct Param {
  std::string_view key;
  T Args::*member;
};

template <class Args, class T>
constexpr Param<Args, T> param(std::string_view key, T Args::*member) {
  return {key, member};
}

// A command without parameters.
struct NoArgs {
  static constexpr std::tuple<> kParams{};
};

// A command whose only parameter is the session token.
struct TokenArgs {
  std::string token;
  static constexpr auto kParams = std::tuple{param("token", &TokenArgs::token)};
};

// A command that takes the session token and the `id` of what it reads or changes.
struct TokenIdArgs {
  std::string token{};
  std::string id{};
  static constexpr auto kParams = std::tuple{param("token", &TokenIdArgs::token), param("id", &TokenIdArgs::id)};
};

// A command that takes the session token and one argument record `input`.
template <class Input>
struct TokenInputArgs {
  std::string token{};
  Input input{};
  static constexpr auto kParams =
      std::tuple{param("token", &TokenInputArgs::token), param("input", &TokenInputArgs::input)};
};

// A command that takes the session token, the `id` of what it changes and
// one argument record `input`, read in that order.
template <class Input>
struct TokenIdInputArgs {
  std::string token{};
  std::string id{};
  Input input{};
  static constexpr auto kParams = std::tuple{param("token", &TokenIdInputArgs::token),
                                             param("id", &TokenIdInputArgs::id),
                                             param("input", &TokenIdInputArgs::input)};
};

// The three reply texts of a parameter.
std::string missing_key_reply(std::string_view command, std::string_view key);
std::string bytes_payload_reply(std::string_view command, std::string_view key);
std::string refused_reply(std::string_view command, std::string_view key, std::string_view reason);

namespace detail {

template <class T>
struct is_optional_param : std::false_type {};
template <class T>
struct is_optional_param<std::optional<T>> : std::true_type {};

template <class Args, class T>
bool read_param(std::string_view command, const InvocationBody& body, const Param<Args, T>& p, Args& args,
                std::string& failure) {
  if (std::holds_alternative<RawBytes>(body)) {
    failure = bytes_payload_reply(command, p.key);
    return false;
  }
  const json::Value* value = std::get<json::Value>(body).find(p.key);
  if (value == nullptr) {
    if constexpr (is_optional_param<T>::value) {
      args.*(p.member) = std::nullopt;
      return true;
    } else {
      failure = missing_key_reply(command, p.key);
      return false;
    }
  }
  json::TreeReader reader(json::TreePolicy::CommandArguments);
  if (!json::Codec<T>::read_tree(reader, *value, args.*(p.member))) {
    failure = refused_reply(command, p.key, reader.error());
    return false;
  }
  return true;
}

template <class Args, class T>
constexpr json::FieldInfo param_info(const Param<Args, T>& p) {
  return json::FieldInfo{p.key, &json::type_info<std::remove_cvref_t<decltype(std::declval<Args&>().*(p.member))>>,
                         is_optional_param<T>::value, false, false};
}

template <class Args>
struct ParamsInfo {
  static inline const auto fields = std::apply(
      [](const auto&... p) { return std::array<json::FieldInfo, sizeof...(p)>{param_info(p)...}; }, Args::kParams);
  static json::TypeInfo make() { return {.kind = json::TypeInfo::Kind::Record, .fields = fields}; }
};

}  // namespace detail

}  // namespace tavolyn::commands

namespace tavolyn::json {
template <>
struct Describe<commands::NoReply> {
  static TypeInfo make() { return {.kind = TypeInfo::Kind::Never}; }
};
}  // namespace tavolyn::json

namespace tavolyn::commands {

// The parameters of Args as a record without a name, for generated types.
template <class Args>
const json::TypeInfo* params_info() {
  static const json::TypeInfo info = detail::ParamsInfo<Args>::make();
  return &info;
}

// Reads every parameter of Args in declaration order; the first failure
// gives its reply text. Pure: no lock, no shared state.
template <class Args>
Result<Args> read_arguments(std::string_view command, const InvocationBody& body) {
  Args args{};
  std::string failure;
  bool ok = std::apply(
      [&](const auto&... p) { return (detail::read_param(command, body, p, args, failure) && ...); },
      Args::kParams);
  if (!ok) return err(std::move(failure));
  return args;
}

}  // namespace tavolyn::commands
