#pragma once
// The kitchen events of sync messages: new KOTs, KOT and line statuses,
// priorities, printing, special-instruction chips and KDS sign-ins. Every
// time field here is text, written unchanged (the sender formats it). See
// order_events.hpp for `kType` and `kAlternative`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/record.hpp"
#include "models/kots/kot.hpp"

namespace tavolyn::sync {

// A new KOT with all its lines, in the Kot record's own JSON form; a fault
// anywhere inside "kot" refuses the whole message.
struct KotCreatedEvent {
  static constexpr std::string_view kType = "kot_created";
  static constexpr std::string_view kAlternative = "KotCreated";
  models::Kot kot;
  std::string order_id;
  std::optional<std::string> table_number;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotCreatedEvent>) {
  using namespace tavolyn::json;
  using E = KotCreatedEvent;
  return record<E>("KotCreatedEvent", field("kot", &E::kot), field("orderId", &E::order_id),
                   field("tableNumber", &E::table_number));
}

// Its three optional keys are left out when empty; "kotNumber" reads as ""
// when absent (null is refused). An array form may stop before
// "tableNumber".
struct KotStatusChangedEvent {
  static constexpr std::string_view kType = "kot_status_changed";
  static constexpr std::string_view kAlternative = "KotStatusChanged";
  std::string kot_id;
  std::string order_id;
  std::string kot_number;
  std::string old_status;
  std::string new_status;
  std::string station;
  std::optional<std::string> captain_id;
  std::optional<std::string> stock_deducted_at;
  std::optional<std::string> table_number;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotStatusChangedEvent>) {
  using namespace tavolyn::json;
  using E = KotStatusChangedEvent;
  return record<E>("KotStatusChangedEvent", field("kotId", &E::kot_id), field("orderId", &E::order_id),
                   field("kotNumber", &E::kot_number).defaults_to_empty(), field("oldStatus", &E::old_status),
                   field("newStatus", &E::new_status), field("station", &E::station),
                   field("captainId", &E::captain_id).skip_if_absent(),
                   field("stockDeductedAt", &E::stock_deducted_at).skip_if_absent(),
                   field("tableNumber", &E::table_number).skip_if_absent().defaults_to_empty());
}

struct KotPriorityChangedEvent {
  static constexpr std::string_view kType = "kot_priority_changed";
  static constexpr std::string_view kAlternative = "KotPriorityChanged";
  std::string kot_id;
  std::string order_id;
  std::string old_priority;
  std::string new_priority;
  std::string station;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotPriorityChangedEvent>) {
  using namespace tavolyn::json;
  using E = KotPriorityChangedEvent;
  return record<E>("KotPriorityChangedEvent", field("kotId", &E::kot_id), field("orderId", &E::order_id),
                   field("oldPriority", &E::old_priority), field("newPriority", &E::new_priority),
                   field("station", &E::station));
}

// "printedAt" keeps the sender's local offset; the receiver stores it as is.
struct KotPrintedEvent {
  static constexpr std::string_view kType = "kot_printed";
  static constexpr std::string_view kAlternative = "KotPrinted";
  std::string kot_id;
  std::string order_id;
  std::string printed_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotPrintedEvent>) {
  using namespace tavolyn::json;
  using E = KotPrintedEvent;
  return record<E>("KotPrintedEvent", field("kotId", &E::kot_id), field("orderId", &E::order_id),
                   field("printedAt", &E::printed_at));
}

struct KotItemStatusChangedEvent {
  static constexpr std::string_view kType = "kot_item_status_changed";
  static constexpr std::string_view kAlternative = "KotItemStatusChanged";
  std::string kot_id;
  std::string kot_item_id;
  std::string order_id;
  std::string old_status;
  std::string new_status;
  std::string station;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotItemStatusChangedEvent>) {
  using namespace tavolyn::json;
  using E = KotItemStatusChangedEvent;
  return record<E>("KotItemStatusChangedEvent", field("kotId", &E::kot_id), field("kotItemId", &E::kot_item_id),
                   field("orderId", &E::order_id), field("oldStatus", &E::old_status),
                   field("newStatus", &E::new_status), field("station", &E::station));
}

// Read and passed to kitchen displays; no operation of this system builds it.
struct KdsSessionInvalidatedEvent {
  static constexpr std::string_view kType = "kds_session_invalidated";
  static constexpr std::string_view kAlternative = "KdsSessionInvalidated";
  std::string reason;
  std::uint64_t sessions_revoked = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<KdsSessionInvalidatedEvent>) {
  using namespace tavolyn::json;
  using E = KdsSessionInvalidatedEvent;
  return record<E>("KdsSessionInvalidatedEvent", field("reason", &E::reason),
                   field("sessionsRevoked", &E::sessions_revoked));
}

// "changedAt" is UTC text with the offset written +00:00.
struct SpecialInstructionsChangedEvent {
  static constexpr std::string_view kType = "special_instructions_changed";
  static constexpr std::string_view kAlternative = "SpecialInstructionsChanged";
  std::string change_type;
  std::optional<std::string> instruction_id;
  std::string changed_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SpecialInstructionsChangedEvent>) {
  using namespace tavolyn::json;
  using E = SpecialInstructionsChangedEvent;
  return record<E>("SpecialInstructionsChangedEvent", field("changeType", &E::change_type),
                   field("instructionId", &E::instruction_id), field("changedAt", &E::changed_at));
}

}  // namespace tavolyn::sync
