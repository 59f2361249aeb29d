/*
 * Carries the arguments of the day-end commands from JSON into typed members. A payload struct is
 * described by a json_record function, which ties JSON names to members, and an Args struct by its
 * kParams tuple, where such a payload appears as one more parameter beside the token. The structs
 * hold values only: dates stay plain strings and amounts plain doubles, so a command has to check
 * them itself before use.
 */
#pragma once
// Argument records of the commands of Day end and Z reports, and the parameters
// of those commands that take them. Each record is declared once; its object
// and array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/kit/params.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {

struct AmendZReportInput {
  double declared_cash = 0;
  std::string reason;
  std::optional<std::string> denomination_breakdown;
};
// Argument-dependent lookup finds this overload through the type inside std::type_identity, so it
// has to stay in the same namespace as the struct it describes.
template <class = void>
constexpr auto json_record(std::type_identity<AmendZReportInput>) {
  using namespace tavolyn::json;
  // The quoted names are what callers send. A member can be renamed freely, but a changed string
  // breaks existing callers.
  return record<AmendZReportInput>("AmendZReportInput",
      field("declaredCash", &AmendZReportInput::declared_cash),
      field("reason", &AmendZReportInput::reason),
      field("denominationBreakdown", &AmendZReportInput::denomination_breakdown));
}

struct CloseZReportInput {
  // Starts at 0, so the record alone cannot tell a drawer counted as empty from an amount that was
  // never filled in.
  double declared_cash = 0;
  std::optional<std::string> notes;
  std::optional<std::string> denomination_breakdown;
};
template <class = void>
constexpr auto json_record(std::type_identity<CloseZReportInput>) {
  using namespace tavolyn::json;
  return record<CloseZReportInput>("CloseZReportInput",
      field("declaredCash", &CloseZReportInput::declared_cash),
      field("notes", &CloseZReportInput::notes),
      field("denominationBreakdown", &CloseZReportInput::denomination_breakdown));
}

// Expected cash and variance arrive with the declared total instead of being worked out here, and
// nothing in the record ties the three together: 500 declared against 520 expected can come with a
// variance other than -20.
struct SaveCashDeclarationInput {
  std::string date;
  std::string denominations;
  double declared_total = 0;
  double expected_cash = 0;
  double variance = 0;
  std::optional<std::string> notes;
};
template <class = void>
constexpr auto json_record(std::type_identity<SaveCashDeclarationInput>) {
  using namespace tavolyn::json;
  return record<SaveCashDeclarationInput>("SaveCashDeclarationInput",
      field("date", &SaveCashDeclarationInput::date),
      field("denominations", &SaveCashDeclarationInput::denominations),
      field("declaredTotal", &SaveCashDeclarationInput::declared_total),
      field("expectedCash", &SaveCashDeclarationInput::expected_cash),
      field("variance", &SaveCashDeclarationInput::variance),
      field("notes", &SaveCashDeclarationInput::notes));
}

// Parameters, in the order in which they are read.

struct AmendZReportArgs {
  std::string token;
  std::string date;
  AmendZReportInput input;
  // kParams has to follow the members it points to, since the class is still incomplete while a
  // static member's initializer is compiled.
  static constexpr auto kParams = std::tuple{param("token", &AmendZReportArgs::token),
                                             param("date", &AmendZReportArgs::date),
                                             param("input", &AmendZReportArgs::input)};
};

struct CloseZReportArgs {
  std::string token;
  std::string date;
  CloseZReportInput input;
  static constexpr auto kParams = std::tuple{param("token", &CloseZReportArgs::token),
                                             param("date", &CloseZReportArgs::date),
                                             param("input", &CloseZReportArgs::input)};
};

// A command that takes the session token and one business date "YYYY-MM-DD".
struct ReportDateArgs {
  std::string token;
  std::string date;
  static constexpr auto kParams =
      std::tuple{param("token", &ReportDateArgs::token), param("date", &ReportDateArgs::date)};
};

struct ZReportHistoryArgs {
  std::string token;
  // Optional, so that no limit stays distinct from a limit of 0.
  std::optional<std::int32_t> limit;
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
  static constexpr auto kParams = std::tuple{
      param("token", &ZReportHistoryArgs::token), param("limit", &ZReportHistoryArgs::limit),
      param("startDate", &ZReportHistoryArgs::start_date), param("endDate", &ZReportHistoryArgs::end_date)};
};

struct SaveCashDeclarationArgs {
  SaveCashDeclarationInput input;
  std::string token;
  // The payload is read before the token here, the reverse of the amend and close arguments;
  // reordering the tuple changes the reading order.
  static constexpr auto kParams =
      std::tuple{param("input", &SaveCashDeclarationArgs::input), param("token", &SaveCashDeclarationArgs::token)};
};

struct CashDrawerReportArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  static constexpr auto kParams = std::tuple{param("token", &CashDrawerReportArgs::token),
                                             param("startDate", &CashDrawerReportArgs::start_date),
                                             param("endDate", &CashDrawerReportArgs::end_date)};
};

// The dates work as a pair: the consolidated history uses them when both are given, and otherwise
// takes today and the 7 days before, so a start date sent alone has no effect.
struct ConsolidatedHistoryArgs {
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
  std::string token;
  static constexpr auto kParams = std::tuple{param("startDate", &ConsolidatedHistoryArgs::start_date),
                                             param("endDate", &ConsolidatedHistoryArgs::end_date),
                                             param("token", &ConsolidatedHistoryArgs::token)};
};

}  // namespace tavolyn::commands
