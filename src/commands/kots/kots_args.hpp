#pragma once
// Argument records of the commands of KOTs and kitchen workflow, and the parameters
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

struct CancelKotInput {
  std::string reason;
  std::optional<std::string> manager_pin;
};
constexpr auto json_record(std::type_identity<CancelKotInput>) {
  using namespace tavolyn::json;
  return record<CancelKotInput>("CancelKotInput",
      field("reason", &CancelKotInput::reason),
      field("managerPin", &CancelKotInput::manager_pin));
}

struct CreateKotInput {
  std::string order_id;
  std::optional<std::vector<std::string>> order_item_ids;
};
constexpr auto json_record(std::type_identity<CreateKotInput>) {
  using namespace tavolyn::json;
  return record<CreateKotInput>("CreateKotInput",
      field("orderId", &CreateKotInput::order_id),
      field("orderItemIds", &CreateKotInput::order_item_ids));
}

struct UpdateKotItemStatusInput {
  std::string status;
};
constexpr auto json_record(std::type_identity<UpdateKotItemStatusInput>) {
  using namespace tavolyn::json;
  return record<UpdateKotItemStatusInput>("UpdateKotItemStatusInput",
      field("status", &UpdateKotItemStatusInput::status));
}

struct UpdateKotPriorityInput {
  std::string priority;
};
constexpr auto json_record(std::type_identity<UpdateKotPriorityInput>) {
  using namespace tavolyn::json;
  return record<UpdateKotPriorityInput>("UpdateKotPriorityInput",
      field("priority", &UpdateKotPriorityInput::priority));
}

struct UpdateKotStatusInput {
  std::string status;
};
constexpr auto json_record(std::type_identity<UpdateKotStatusInput>) {
  using namespace tavolyn::json;
  return record<UpdateKotStatusInput>("UpdateKotStatusInput",
      field("status", &UpdateKotStatusInput::status));
}

// Parameters, in the order in which they are read.

struct CancelKotArgs {
  CancelKotInput input;
  static constexpr auto kParams = std::tuple{param("input", &CancelKotArgs::input)};
};

struct CreateKotArgs {
  CreateKotInput input;
  static constexpr auto kParams = std::tuple{param("input", &CreateKotArgs::input)};
};

struct UpdateKotItemStatusArgs {
  UpdateKotItemStatusInput input;
  static constexpr auto kParams = std::tuple{param("input", &UpdateKotItemStatusArgs::input)};
};

struct UpdateKotPriorityArgs {
  UpdateKotPriorityInput input;
  static constexpr auto kParams = std::tuple{param("input", &UpdateKotPriorityArgs::input)};
};

struct UpdateKotStatusArgs {
  UpdateKotStatusInput input;
  static constexpr auto kParams = std::tuple{param("input", &UpdateKotStatusArgs::input)};
};

}  // namespace tavolyn::commands
