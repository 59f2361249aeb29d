/*
 * Holds the plain records that wait-list commands receive, each tied to the JSON names it is read
 * under. The two input records are described by json_record overloads and reach their commands
 * through the shared token wrappers, while the smaller argument structs list their own parameters
 * in kParams. Nothing here checks a value: ranges, blank names and session tokens are left to the
 * code that takes these records.
 */
#pragma once
// Argument records of the wait-list commands, and the parameters of those
// commands that take them. Each record is declared once; its object and
// array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "commands/kit/params.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {

struct CreateWaitlistInput {
  std::string customer_name;
  std::optional<std::string> customer_phone;
  std::int32_t party_size = 0;
  std::optional<std::string> notes;
};
template <class = void>
constexpr auto json_record(std::type_identity<CreateWaitlistInput>) {
  using namespace tavolyn::json;
  // The quoted names are what callers send, so renaming a member leaves the wire format alone
  // while renaming a string changes it. Keep the order too, since an array form has no names to
  // tell its elements apart.
  return record<CreateWaitlistInput>("CreateWaitlistInput",
      field("customerName", &CreateWaitlistInput::customer_name),
      field("customerPhone", &CreateWaitlistInput::customer_phone),
      field("partySize", &CreateWaitlistInput::party_size),
      field("notes", &CreateWaitlistInput::notes));
}

// Unlike on creation, no field is required, and the quoted wait can be given here although
// CreateWaitlistInput has no place for it.
struct UpdateWaitlistInput {
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::optional<std::int32_t> party_size;
  std::optional<std::string> notes;
  std::optional<std::int32_t> quoted_wait_minutes;
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateWaitlistInput>) {
  using namespace tavolyn::json;
  return record<UpdateWaitlistInput>("UpdateWaitlistInput",
      field("customerName", &UpdateWaitlistInput::customer_name),
      field("customerPhone", &UpdateWaitlistInput::customer_phone),
      field("partySize", &UpdateWaitlistInput::party_size),
      field("notes", &UpdateWaitlistInput::notes),
      field("quotedWaitMinutes", &UpdateWaitlistInput::quoted_wait_minutes));
}

using AddToWaitlistArgs = TokenInputArgs<CreateWaitlistInput>;
using UpdateWaitlistEntryArgs = TokenIdInputArgs<UpdateWaitlistInput>;

// A missing or null status lists every status.
struct GetWaitlistArgs {
  std::string token{};
  std::optional<std::string> status{};
  // Must stay below the fields: the initialiser of a static member sees only names already
  // declared in the class.
  static constexpr auto kParams =
      std::tuple{param("token", &GetWaitlistArgs::token), param("status", &GetWaitlistArgs::status)};
};

struct SeatFromWaitlistArgs {
  std::string token{};
  std::string id{};
  std::string table_id{};
  static constexpr auto kParams = std::tuple{param("token", &SeatFromWaitlistArgs::token),
                                             param("id", &SeatFromWaitlistArgs::id),
                                             param("tableId", &SeatFromWaitlistArgs::table_id)};
};

struct GetWaitlistEstimateArgs {
  std::string token{};
  std::int32_t party_size = 0;
  static constexpr auto kParams = std::tuple{param("token", &GetWaitlistEstimateArgs::token),
                                             param("partySize", &GetWaitlistEstimateArgs::party_size)};
};

}  // namespace tavolyn::commands
