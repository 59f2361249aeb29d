#pragma once
// Argument records of the commands of Tables, reservations and wait-list, and the parameters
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

struct CreateReservationInput {
  std::string customer_name;
  std::string customer_phone;
  std::int32_t party_size = 0;
  std::string reservation_date;
  std::string reservation_time;
  std::optional<std::string> table_id;
  std::optional<std::string> special_requests;
  std::optional<std::string> notes;
};
constexpr auto json_record(std::type_identity<CreateReservationInput>) {
  using namespace tavolyn::json;
  return record<CreateReservationInput>("CreateReservationInput",
      field("customerName", &CreateReservationInput::customer_name),
      field("customerPhone", &CreateReservationInput::customer_phone),
      field("partySize", &CreateReservationInput::party_size),
      field("reservationDate", &CreateReservationInput::reservation_date),
      field("reservationTime", &CreateReservationInput::reservation_time),
      field("tableId", &CreateReservationInput::table_id),
      field("specialRequests", &CreateReservationInput::special_requests),
      field("notes", &CreateReservationInput::notes));
}

struct CreateWaitlistInput {
  std::string customer_name;
  std::optional<std::string> customer_phone;
  std::int32_t party_size = 0;
  std::optional<std::string> notes;
};
constexpr auto json_record(std::type_identity<CreateWaitlistInput>) {
  using namespace tavolyn::json;
  return record<CreateWaitlistInput>("CreateWaitlistInput",
      field("customerName", &CreateWaitlistInput::customer_name),
      field("customerPhone", &CreateWaitlistInput::customer_phone),
      field("partySize", &CreateWaitlistInput::party_size),
      field("notes", &CreateWaitlistInput::notes));
}

struct MergeTablesInput {
  std::vector<std::string> source_table_ids;
  std::string target_table_id;
};
constexpr auto json_record(std::type_identity<MergeTablesInput>) {
  using namespace tavolyn::json;
  return record<MergeTablesInput>("MergeTablesInput",
      field("sourceTableIds", &MergeTablesInput::source_table_ids),
      field("targetTableId", &MergeTablesInput::target_table_id));
}

struct SeatReservationInput {
  std::optional<std::string> table_id;
};
constexpr auto json_record(std::type_identity<SeatReservationInput>) {
  using namespace tavolyn::json;
  return record<SeatReservationInput>("SeatReservationInput",
      field("tableId", &SeatReservationInput::table_id));
}

struct SplitTableInput {
  std::string table_id;
  std::vector<std::string> order_item_ids;
  std::optional<std::string> target_table_id;
};
constexpr auto json_record(std::type_identity<SplitTableInput>) {
  using namespace tavolyn::json;
  return record<SplitTableInput>("SplitTableInput",
      field("tableId", &SplitTableInput::table_id),
      field("orderItemIds", &SplitTableInput::order_item_ids),
      field("targetTableId", &SplitTableInput::target_table_id));
}

struct UpdateReservationInput {
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::optional<std::int32_t> party_size;
  std::optional<std::string> reservation_date;
  std::optional<std::string> reservation_time;
  std::optional<std::string> table_id;
  std::optional<std::string> special_requests;
  std::optional<std::string> notes;
};
constexpr auto json_record(std::type_identity<UpdateReservationInput>) {
  using namespace tavolyn::json;
  return record<UpdateReservationInput>("UpdateReservationInput",
      field("customerName", &UpdateReservationInput::customer_name),
      field("customerPhone", &UpdateReservationInput::customer_phone),
      field("partySize", &UpdateReservationInput::party_size),
      field("reservationDate", &UpdateReservationInput::reservation_date),
      field("reservationTime", &UpdateReservationInput::reservation_time),
      field("tableId", &UpdateReservationInput::table_id),
      field("specialRequests", &UpdateReservationInput::special_requests),
      field("notes", &UpdateReservationInput::notes));
}

struct UpdateReservationStatusInput {
  std::string status;
  std::optional<std::string> cancel_reason;
};
constexpr auto json_record(std::type_identity<UpdateReservationStatusInput>) {
  using namespace tavolyn::json;
  return record<UpdateReservationStatusInput>("UpdateReservationStatusInput",
      field("status", &UpdateReservationStatusInput::status),
      field("cancelReason", &UpdateReservationStatusInput::cancel_reason));
}

struct UpdateTableInput {
  std::optional<std::string> table_number;
  std::optional<std::string> section;
  std::optional<std::int32_t> capacity;
  std::optional<std::string> notes;
};
constexpr auto json_record(std::type_identity<UpdateTableInput>) {
  using namespace tavolyn::json;
  return record<UpdateTableInput>("UpdateTableInput",
      field("tableNumber", &UpdateTableInput::table_number),
      field("section", &UpdateTableInput::section),
      field("capacity", &UpdateTableInput::capacity),
      field("notes", &UpdateTableInput::notes));
}

struct UpdateTableStatusInput {
  std::string status;
  std::optional<std::string> current_order_id;
};
constexpr auto json_record(std::type_identity<UpdateTableStatusInput>) {
  using namespace tavolyn::json;
  return record<UpdateTableStatusInput>("UpdateTableStatusInput",
      field("status", &UpdateTableStatusInput::status),
      field("currentOrderId", &UpdateTableStatusInput::current_order_id));
}

struct UpdateWaitlistInput {
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::optional<std::int32_t> party_size;
  std::optional<std::string> notes;
  std::optional<std::int32_t> quoted_wait_minutes;
};
constexpr auto json_record(std::type_identity<UpdateWaitlistInput>) {
  using namespace tavolyn::json;
  return record<UpdateWaitlistInput>("UpdateWaitlistInput",
      field("customerName", &UpdateWaitlistInput::customer_name),
      field("customerPhone", &UpdateWaitlistInput::customer_phone),
      field("partySize", &UpdateWaitlistInput::party_size),
      field("notes", &UpdateWaitlistInput::notes),
      field("quotedWaitMinutes", &UpdateWaitlistInput::quoted_wait_minutes));
}

// Parameters, in the order in which they are read.

struct AddToWaitlistArgs {
  CreateWaitlistInput input;
  static constexpr auto kParams = std::tuple{param("input", &AddToWaitlistArgs::input)};
};

struct CreateReservationArgs {
  CreateReservationInput input;
  static constexpr auto kParams = std::tuple{param("input", &CreateReservationArgs::input)};
};

struct MergeTablesArgs {
  MergeTablesInput input;
  static constexpr auto kParams = std::tuple{param("input", &MergeTablesArgs::input)};
};

struct SeatReservationArgs {
  SeatReservationInput input;
  static constexpr auto kParams = std::tuple{param("input", &SeatReservationArgs::input)};
};

struct SplitTableArgs {
  SplitTableInput input;
  static constexpr auto kParams = std::tuple{param("input", &SplitTableArgs::input)};
};

struct UpdateReservationArgs {
  UpdateReservationInput input;
  static constexpr auto kParams = std::tuple{param("input", &UpdateReservationArgs::input)};
};

struct UpdateReservationStatusArgs {
  UpdateReservationStatusInput input;
  static constexpr auto kParams = std::tuple{param("input", &UpdateReservationStatusArgs::input)};
};

struct UpdateTableArgs {
  UpdateTableInput input;
  static constexpr auto kParams = std::tuple{param("input", &UpdateTableArgs::input)};
};

struct UpdateTableStatusArgs {
  UpdateTableStatusInput input;
  static constexpr auto kParams = std::tuple{param("input", &UpdateTableStatusArgs::input)};
};

struct UpdateWaitlistEntryArgs {
  UpdateWaitlistInput input;
  static constexpr auto kParams = std::tuple{param("input", &UpdateWaitlistEntryArgs::input)};
};

}  // namespace tavolyn::commands
