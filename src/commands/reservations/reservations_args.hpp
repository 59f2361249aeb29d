#pragma once
// Argument records of the reservation commands, and the parameters of those
// commands that take them. A reservation's own inputs are the records'
// (models/floor/reservation.hpp); each record is declared once, and its
// object and array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "commands/kit/params.hpp"
#include "json/record.hpp"
#include "models/floor/reservation.hpp"

namespace tavolyn::commands {

struct SeatReservationInput {
  std::optional<std::string> table_id;
};
template <class = void>
constexpr auto json_record(std::type_identity<SeatReservationInput>) {
  using namespace tavolyn::json;
  return record<SeatReservationInput>("SeatReservationInput",
      field("tableId", &SeatReservationInput::table_id));
}

struct UpdateReservationStatusInput {
  std::string status;
  std::optional<std::string> cancel_reason;
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateReservationStatusInput>) {
  using namespace tavolyn::json;
  return record<UpdateReservationStatusInput>("UpdateReservationStatusInput",
      field("status", &UpdateReservationStatusInput::status),
      field("cancelReason", &UpdateReservationStatusInput::cancel_reason));
}

using CreateReservationArgs = TokenInputArgs<models::CreateReservationInput>;
using UpdateReservationArgs = TokenIdInputArgs<models::UpdateReservationInput>;
using UpdateReservationStatusArgs = TokenIdInputArgs<UpdateReservationStatusInput>;
using SeatReservationArgs = TokenIdInputArgs<SeatReservationInput>;

// A missing or null reason keeps the stored one.
struct CancelReservationArgs {
  std::string token{};
  std::string id{};
  std::optional<std::string> reason{};
  static constexpr auto kParams = std::tuple{param("token", &CancelReservationArgs::token),
                                             param("id", &CancelReservationArgs::id),
                                             param("reason", &CancelReservationArgs::reason)};
};

// Absent or null filters apply none.
struct GetReservationsArgs {
  std::string token{};
  std::optional<std::string> date{};
  std::optional<std::string> status{};
  static constexpr auto kParams = std::tuple{param("token", &GetReservationsArgs::token),
                                             param("date", &GetReservationsArgs::date),
                                             param("status", &GetReservationsArgs::status)};
};

}  // namespace tavolyn::commands
