#pragma once
// The table and lock events of sync messages. Only table_status_changed and
// table_handed_over are built by this system; the lock types are read and
// handled on arrival. Date-times are UtcTime ("Z" form; any offset read).
// See order_events.hpp for `kType` and `kAlternative`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/record.hpp"
#include "sync/messages/utc_time.hpp"

namespace tavolyn::sync {

// "oldStatus" equal to "newStatus" ("occupied") announces a change of covers
// or notes.
//
// As a change log entry (numbered, written with the change that made it:
// change_capture.hpp) it carries the table's whole live state as its
// transaction left it, stamped with the row's "updatedAt": a receiver takes
// it only over a state stamped earlier, so that terminals that heard two
// changes of one table in either order end with the later. The four keys
// after "orderId" are left out when absent, as an older release wrote the
// message, and an older release passes over them.
struct TableStatusChangedEvent {
  static constexpr std::string_view kType = "table_status_changed";
  static constexpr std::string_view kAlternative = "TableStatusChanged";
  std::string table_id;
  std::string table_number;
  std::string old_status;
  std::string new_status;
  std::optional<std::string> order_id;
  std::optional<std::int64_t> covers = std::nullopt;
  std::optional<std::string> notes = std::nullopt;
  std::optional<std::string> occupied_at = std::nullopt;
  std::optional<std::string> updated_at = std::nullopt;
};

template <class = void>
constexpr auto json_record(std::type_identity<TableStatusChangedEvent>) {
  using namespace tavolyn::json;
  using E = TableStatusChangedEvent;
  return record<E>("TableStatusChangedEvent", field("tableId", &E::table_id), field("tableNumber", &E::table_number),
                   field("oldStatus", &E::old_status), field("newStatus", &E::new_status),
                   field("orderId", &E::order_id),
                   field("covers", &E::covers).skip_if_absent().defaults_to_empty(),
                   field("notes", &E::notes).skip_if_absent().defaults_to_empty(),
                   field("occupiedAt", &E::occupied_at).skip_if_absent().defaults_to_empty(),
                   field("updatedAt", &E::updated_at).skip_if_absent().defaults_to_empty());
}

// Also the element of full_sync_response's "tableLocks".
//
// "captainUserId" names the waiter who holds the table on a handheld, so that
// every till can say who has it. It comes last and is left out for a till's
// lock (an array form may stop before it): a lock without a waiter reads and
// writes as before it was added, and a terminal of an earlier release, which
// passes over a key it does not know, still takes the lock as its
// terminal's; from such a terminal a lock comes without it.
struct TableLockedEvent {
  static constexpr std::string_view kType = "table_locked";
  static constexpr std::string_view kAlternative = "TableLocked";
  std::string lock_id;
  std::string table_id;
  std::string table_number;
  std::string terminal_id;
  std::optional<std::string> order_id;
  UtcTime expires_at;
  std::optional<std::string> captain_user_id;
};

template <class = void>
constexpr auto json_record(std::type_identity<TableLockedEvent>) {
  using namespace tavolyn::json;
  using E = TableLockedEvent;
  return record<E>("TableLockedEvent", field("lockId", &E::lock_id), field("tableId", &E::table_id),
                   field("tableNumber", &E::table_number), field("terminalId", &E::terminal_id),
                   field("orderId", &E::order_id), field("expiresAt", &E::expires_at),
                   field("captainUserId", &E::captain_user_id).skip_if_absent().defaults_to_empty());
}

struct TableUnlockedEvent {
  static constexpr std::string_view kType = "table_unlocked";
  static constexpr std::string_view kAlternative = "TableUnlocked";
  std::string lock_id;
  std::string table_id;
  std::string terminal_id;
  std::string reason;
};

template <class = void>
constexpr auto json_record(std::type_identity<TableUnlockedEvent>) {
  using namespace tavolyn::json;
  using E = TableUnlockedEvent;
  return record<E>("TableUnlockedEvent", field("lockId", &E::lock_id), field("tableId", &E::table_id),
                   field("terminalId", &E::terminal_id), field("reason", &E::reason));
}

struct TableHandedOverEvent {
  static constexpr std::string_view kType = "table_handed_over";
  static constexpr std::string_view kAlternative = "TableHandedOver";
  std::string table_id;
  std::string table_number;
  std::string from_user_id;
  std::string from_user_name;
  std::string to_user_id;
  std::string to_user_name;
};

template <class = void>
constexpr auto json_record(std::type_identity<TableHandedOverEvent>) {
  using namespace tavolyn::json;
  using E = TableHandedOverEvent;
  return record<E>("TableHandedOverEvent", field("tableId", &E::table_id), field("tableNumber", &E::table_number),
                   field("fromUserId", &E::from_user_id), field("fromUserName", &E::from_user_name),
                   field("toUserId", &E::to_user_id), field("toUserName", &E::to_user_name));
}

struct LockRequestEvent {
  static constexpr std::string_view kType = "lock_request";
  static constexpr std::string_view kAlternative = "LockRequest";
  std::string request_id;
  std::string table_id;
  std::string terminal_id;
};

template <class = void>
constexpr auto json_record(std::type_identity<LockRequestEvent>) {
  using namespace tavolyn::json;
  using E = LockRequestEvent;
  return record<E>("LockRequestEvent", field("requestId", &E::request_id), field("tableId", &E::table_id),
                   field("terminalId", &E::terminal_id));
}

// "lockId" and "expiresAt" come before "heldBy" and "reason"; a written
// response always carries all six keys.
struct LockResponseEvent {
  static constexpr std::string_view kType = "lock_response";
  static constexpr std::string_view kAlternative = "LockResponse";
  std::string request_id;
  bool success = false;
  std::optional<std::string> lock_id;
  std::optional<UtcTime> expires_at;
  std::optional<std::string> held_by;
  std::optional<std::string> reason;
};

template <class = void>
constexpr auto json_record(std::type_identity<LockResponseEvent>) {
  using namespace tavolyn::json;
  using E = LockResponseEvent;
  return record<E>("LockResponseEvent", field("requestId", &E::request_id), field("success", &E::success),
                   field("lockId", &E::lock_id), field("expiresAt", &E::expires_at), field("heldBy", &E::held_by),
                   field("reason", &E::reason));
}

struct LockReleaseEvent {
  static constexpr std::string_view kType = "lock_release";
  static constexpr std::string_view kAlternative = "LockRelease";
  std::string lock_id;
  std::string table_id;
  std::string terminal_id;
};

template <class = void>
constexpr auto json_record(std::type_identity<LockReleaseEvent>) {
  using namespace tavolyn::json;
  using E = LockReleaseEvent;
  return record<E>("LockReleaseEvent", field("lockId", &E::lock_id), field("tableId", &E::table_id),
                   field("terminalId", &E::terminal_id));
}

}  // namespace tavolyn::sync
