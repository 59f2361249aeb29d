#pragma once
// Argument records of the table commands, and the parameters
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

struct MergeTablesInput {
  std::vector<std::string> source_table_ids;
  std::string target_table_id;
};
template <class = void>
constexpr auto json_record(std::type_identity<MergeTablesInput>) {
  using namespace tavolyn::json;
  return record<MergeTablesInput>("MergeTablesInput",
      field("sourceTableIds", &MergeTablesInput::source_table_ids),
      field("targetTableId", &MergeTablesInput::target_table_id));
}

struct SplitTableInput {
  std::string table_id;
  std::vector<std::string> order_item_ids;
  std::optional<std::string> target_table_id;
};
template <class = void>
constexpr auto json_record(std::type_identity<SplitTableInput>) {
  using namespace tavolyn::json;
  return record<SplitTableInput>("SplitTableInput",
      field("tableId", &SplitTableInput::table_id),
      field("orderItemIds", &SplitTableInput::order_item_ids),
      field("targetTableId", &SplitTableInput::target_table_id));
}

struct UpdateTableInput {
  std::optional<std::string> table_number;
  std::optional<std::string> section;
  std::optional<std::int32_t> capacity;
  std::optional<std::string> notes;
};
template <class = void>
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
template <class = void>
constexpr auto json_record(std::type_identity<UpdateTableStatusInput>) {
  using namespace tavolyn::json;
  return record<UpdateTableStatusInput>("UpdateTableStatusInput",
      field("status", &UpdateTableStatusInput::status),
      field("currentOrderId", &UpdateTableStatusInput::current_order_id));
}

// Parameters, in the order in which they are read. Every command takes the
// session token first.

// Absent or null filters apply none.
struct GetTablesArgs {
  std::string token{};
  std::optional<std::string> section{};
  std::optional<std::string> status{};
  static constexpr auto kParams = std::tuple{param("token", &GetTablesArgs::token),
                                             param("section", &GetTablesArgs::section),
                                             param("status", &GetTablesArgs::status)};
};

struct GetTableByNumberArgs {
  std::string token{};
  std::string table_number{};
  static constexpr auto kParams = std::tuple{param("token", &GetTableByNumberArgs::token),
                                             param("tableNumber", &GetTableByNumberArgs::table_number)};
};

struct CreateTableArgs {
  std::string token{};
  std::string table_number{};
  std::string section{};
  std::int32_t capacity = 0;
  static constexpr auto kParams =
      std::tuple{param("token", &CreateTableArgs::token), param("tableNumber", &CreateTableArgs::table_number),
                 param("section", &CreateTableArgs::section), param("capacity", &CreateTableArgs::capacity)};
};

using UpdateTableArgs = TokenIdInputArgs<UpdateTableInput>;

// Dates are "YYYY-MM-DD", compared with the local day an entry was written.
struct GetTableOperationsAuditArgs {
  std::string token{};
  std::optional<std::string> date_from{};
  std::optional<std::string> date_to{};
  std::optional<std::string> operation_type{};
  std::optional<std::int64_t> limit{};
  static constexpr auto kParams = std::tuple{param("token", &GetTableOperationsAuditArgs::token),
                                             param("dateFrom", &GetTableOperationsAuditArgs::date_from),
                                             param("dateTo", &GetTableOperationsAuditArgs::date_to),
                                             param("operationType", &GetTableOperationsAuditArgs::operation_type),
                                             param("limit", &GetTableOperationsAuditArgs::limit)};
};

struct TransferTableArgs {
  std::string token{};
  std::string from_table_id{};
  std::string to_table_id{};
  static constexpr auto kParams = std::tuple{param("token", &TransferTableArgs::token),
                                             param("fromTableId", &TransferTableArgs::from_table_id),
                                             param("toTableId", &TransferTableArgs::to_table_id)};
};

using MergeTablesArgs = TokenInputArgs<MergeTablesInput>;
using SplitTableArgs = TokenInputArgs<SplitTableInput>;

// Absent or null covers clear the number.
struct UpdateCoversArgs {
  std::string token{};
  std::string id{};
  std::optional<std::int32_t> covers{};
  static constexpr auto kParams = std::tuple{param("token", &UpdateCoversArgs::token),
                                             param("id", &UpdateCoversArgs::id),
                                             param("covers", &UpdateCoversArgs::covers)};
};

using UpdateTableStatusArgs = TokenIdInputArgs<UpdateTableStatusInput>;

// Absent or null notes clear the note.
struct UpdateTableNotesArgs {
  std::string token{};
  std::string id{};
  std::optional<std::string> notes{};
  static constexpr auto kParams = std::tuple{param("token", &UpdateTableNotesArgs::token),
                                             param("id", &UpdateTableNotesArgs::id),
                                             param("notes", &UpdateTableNotesArgs::notes)};
};

// A table taken from whoever holds it (a waiter's handheld, another till)
// for this till, with the manager PIN.
// `otherTableIds`: the tables taken over with `tableId` under the one PIN,
// all or none (a move's tables, each held elsewhere). `act`: what the till
// goes on with at once ("Pay", "Merge Tables"); the take-over then stands
// only with that act.
struct TakeOverTableArgs {
  std::string token{};
  std::string table_id{};
  std::string manager_pin{};
  std::optional<std::vector<std::string>> other_table_ids{};
  std::optional<std::string> act{};
  static constexpr auto kParams = std::tuple{param("token", &TakeOverTableArgs::token),
                                             param("tableId", &TakeOverTableArgs::table_id),
                                             param("managerPin", &TakeOverTableArgs::manager_pin),
                                             param("otherTableIds", &TakeOverTableArgs::other_table_ids),
                                             param("act", &TakeOverTableArgs::act)};
};

}  // namespace tavolyn::commands
