#pragma once
// The connection, heartbeat and full-sync events of sync messages. This
// system builds client_connect, client_connected, heartbeat and
// version_mismatch; the other five are read and handled on arrival. None of
// them enters the offline queue. Roles are written as text and read as
// terminal_role.hpp says. See order_events.hpp for `kType` and
// `kAlternative`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/terminal.hpp"
#include "json/record.hpp"
#include "models/orders/order.hpp"
#include "sync/messages/release.hpp"
#include "sync/messages/table_events.hpp"
#include "sync/messages/terminal_role.hpp"

namespace tavolyn::sync {

// The first message of every sync link. "authToken" is left out when the
// terminal holds no sync token; an array form may stop before it.
// "release" is the release of the messages the terminal speaks
// (release.hpp); one that tells none (the key left out) speaks the first.
struct ClientConnectEvent {
  static constexpr std::string_view kType = "client_connect";
  static constexpr std::string_view kAlternative = "ClientConnect";
  std::string terminal_id;
  std::string terminal_name;
  db::TerminalRole role = db::TerminalRole::Client;
  std::optional<std::string> auth_token;
  std::optional<std::uint32_t> release = kSyncRelease;
};

template <class = void>
constexpr auto json_record(std::type_identity<ClientConnectEvent>) {
  using namespace tavolyn::json;
  using E = ClientConnectEvent;
  return record<E>("ClientConnectEvent", field("terminalId", &E::terminal_id),
                   field("terminalName", &E::terminal_name), field("role", &E::role),
                   field("authToken", &E::auth_token).skip_if_absent().defaults_to_empty(),
                   field("release", &E::release).skip_if_absent().defaults_to_empty());
}

// "ipAddress" is the peer's address without its port.
struct ClientConnectedEvent {
  static constexpr std::string_view kType = "client_connected";
  static constexpr std::string_view kAlternative = "ClientConnected";
  std::string terminal_id;
  std::string terminal_name;
  db::TerminalRole role = db::TerminalRole::Client;
  std::string ip_address;
};

template <class = void>
constexpr auto json_record(std::type_identity<ClientConnectedEvent>) {
  using namespace tavolyn::json;
  using E = ClientConnectedEvent;
  return record<E>("ClientConnectedEvent", field("terminalId", &E::terminal_id),
                   field("terminalName", &E::terminal_name), field("role", &E::role),
                   field("ipAddress", &E::ip_address));
}

struct ClientDisconnectedEvent {
  static constexpr std::string_view kType = "client_disconnected";
  static constexpr std::string_view kAlternative = "ClientDisconnected";
  std::string terminal_id;
  std::string reason;
};

template <class = void>
constexpr auto json_record(std::type_identity<ClientDisconnectedEvent>) {
  using namespace tavolyn::json;
  using E = ClientDisconnectedEvent;
  return record<E>("ClientDisconnectedEvent", field("terminalId", &E::terminal_id), field("reason", &E::reason));
}

// "epoch" reads as 0 when absent (null is refused); an array form may stop
// before it.
struct HeartbeatEvent {
  static constexpr std::string_view kType = "heartbeat";
  static constexpr std::string_view kAlternative = "Heartbeat";
  std::string terminal_id;
  db::TerminalRole role = db::TerminalRole::Primary;
  std::uint64_t sequence = 0;
  std::uint64_t connected_clients = 0;
  std::uint64_t epoch = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<HeartbeatEvent>) {
  using namespace tavolyn::json;
  using E = HeartbeatEvent;
  return record<E>("HeartbeatEvent", field("terminalId", &E::terminal_id), field("role", &E::role),
                   field("sequence", &E::sequence), field("connectedClients", &E::connected_clients),
                   field("epoch", &E::epoch).defaults_to_empty());
}

// Where one terminal's change log stands: the last sequence number of
// `origin` that a terminal holds (its own log) or has applied (another's).
struct LogCursor {
  std::string origin;
  std::uint64_t seq = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<LogCursor>) {
  using namespace tavolyn::json;
  return record<LogCursor>("LogCursor", field("origin", &LogCursor::origin), field("seq", &LogCursor::seq));
}

// "applied": the last change of each other terminal that the answering
// terminal has applied (its change log cursors), by which the primary
// prunes what every terminal has; left out when there is none, and by older
// releases (null reads as left out).
struct HeartbeatAckEvent {
  static constexpr std::string_view kType = "heartbeat_ack";
  static constexpr std::string_view kAlternative = "HeartbeatAck";
  std::string terminal_id;
  std::uint64_t sequence = 0;
  std::optional<std::vector<LogCursor>> applied;
};

struct PrimaryAnnouncementEvent {
  static constexpr std::string_view kType = "primary_announcement";
  static constexpr std::string_view kAlternative = "PrimaryAnnouncement";
  std::string new_primary_id;
  std::string new_primary_address;
  std::string reason;
  std::optional<std::string> previous_primary_id;
  std::uint64_t epoch = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<PrimaryAnnouncementEvent>) {
  using namespace tavolyn::json;
  using E = PrimaryAnnouncementEvent;
  return record<E>("PrimaryAnnouncementEvent", field("newPrimaryId", &E::new_primary_id),
                   field("newPrimaryAddress", &E::new_primary_address), field("reason", &E::reason),
                   field("previousPrimaryId", &E::previous_primary_id),
                   field("epoch", &E::epoch).defaults_to_empty());
}

struct FullSyncRequestEvent {
  static constexpr std::string_view kType = "full_sync_request";
  static constexpr std::string_view kAlternative = "FullSyncRequest";
  std::string terminal_id;
  std::optional<std::uint64_t> last_sequence;
  std::vector<std::string> entity_types;
};

template <class = void>
constexpr auto json_record(std::type_identity<FullSyncRequestEvent>) {
  using namespace tavolyn::json;
  using E = FullSyncRequestEvent;
  return record<E>("FullSyncRequestEvent", field("terminalId", &E::terminal_id),
                   field("lastSequence", &E::last_sequence), field("entityTypes", &E::entity_types));
}

struct FullSyncResponseEvent {
  static constexpr std::string_view kType = "full_sync_response";
  static constexpr std::string_view kAlternative = "FullSyncResponse";
  std::vector<models::Order> orders;
  std::vector<TableLockedEvent> table_locks;
  std::uint64_t current_sequence = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<FullSyncResponseEvent>) {
  using namespace tavolyn::json;
  using E = FullSyncResponseEvent;
  return record<E>("FullSyncResponseEvent", field("orders", &E::orders), field("tableLocks", &E::table_locks),
                   field("currentSequence", &E::current_sequence));
}

struct VersionMismatchEvent {
  static constexpr std::string_view kType = "version_mismatch";
  static constexpr std::string_view kAlternative = "VersionMismatch";
  std::uint32_t expected_version = 0;
  std::uint32_t received_version = 0;
  std::string message;
};

template <class = void>
constexpr auto json_record(std::type_identity<VersionMismatchEvent>) {
  using namespace tavolyn::json;
  using E = VersionMismatchEvent;
  return record<E>("VersionMismatchEvent", field("expectedVersion", &E::expected_version),
                   field("receivedVersion", &E::received_version), field("message", &E::message));
}

// The version_mismatch that answers a message of another protocol version.
VersionMismatchEvent version_mismatch_for(std::uint32_t received_version);

template <class = void>
constexpr auto json_record(std::type_identity<HeartbeatAckEvent>) {
  using namespace tavolyn::json;
  using E = HeartbeatAckEvent;
  return record<E>("HeartbeatAckEvent", field("terminalId", &E::terminal_id), field("sequence", &E::sequence),
                   field("applied", &E::applied).skip_if_absent().defaults_to_empty());
}

// A terminal asks for the logged changes it lacks: for each origin listed,
// every change after `seq`; unless `onlyListed`, every change of the origins
// it did not list as well. The primary asks a client the same for the
// client's own changes when one of them arrives out of turn.
struct LogRequestEvent {
  static constexpr std::string_view kType = "log_request";
  static constexpr std::string_view kAlternative = "LogRequest";
  std::string terminal_id;
  std::vector<LogCursor> cursors;
  bool only_listed = false;
};

template <class = void>
constexpr auto json_record(std::type_identity<LogRequestEvent>) {
  using namespace tavolyn::json;
  using E = LogRequestEvent;
  return record<E>("LogRequestEvent", field("terminalId", &E::terminal_id), field("cursors", &E::cursors),
                   field("onlyListed", &E::only_listed).defaults_to_empty());
}

// The primary's first word on a link it admitted: the last change of each
// origin that it holds, the client's own among them (so that the client
// sends again what never arrived), and the release it speaks (an older
// primary's tells none: the first).
struct LogPositionEvent {
  static constexpr std::string_view kType = "log_position";
  static constexpr std::string_view kAlternative = "LogPosition";
  std::string terminal_id;
  std::vector<LogCursor> heads;
  std::optional<std::uint32_t> release = kSyncRelease;
};

template <class = void>
constexpr auto json_record(std::type_identity<LogPositionEvent>) {
  using namespace tavolyn::json;
  using E = LogPositionEvent;
  return record<E>("LogPositionEvent", field("terminalId", &E::terminal_id), field("heads", &E::heads),
                   field("release", &E::release).skip_if_absent().defaults_to_empty());
}

// The answer to a request for `origin`'s changes after `after` that this
// terminal's log holds no longer (older than its retention, or never
// logged): its changes (after, upto] are gone here, and its log goes on at
// upto + 1. Their rows travel in the full sync instead: the asker takes them
// from there and moves its cursor on to `upto`.
struct LogGoneEvent {
  static constexpr std::string_view kType = "log_gone";
  static constexpr std::string_view kAlternative = "LogGone";
  std::string origin;
  std::uint64_t after = 0;
  std::uint64_t upto = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<LogGoneEvent>) {
  using namespace tavolyn::json;
  using E = LogGoneEvent;
  return record<E>("LogGoneEvent", field("origin", &E::origin), field("after", &E::after), field("upto", &E::upto));
}

// The primary's word to a terminal whose change it refused, on that
// terminal's link alone: which of its changes (its number in the
// terminal's own log) and why. The terminal keeps it beside the changes it
// refused itself, and its sync status shows it; the other terminals got
// none of the change's rows.
struct ChangeRefusedEvent {
  static constexpr std::string_view kType = "change_refused";
  static constexpr std::string_view kAlternative = "ChangeRefused";
  std::string terminal_id;  // whose change: the terminal told
  std::uint64_t seq = 0;
  std::string reason;
  std::optional<std::string> order_id;
};

template <class = void>
constexpr auto json_record(std::type_identity<ChangeRefusedEvent>) {
  using namespace tavolyn::json;
  using E = ChangeRefusedEvent;
  return record<E>("ChangeRefusedEvent", field("terminalId", &E::terminal_id), field("seq", &E::seq),
                   field("reason", &E::reason), field("orderId", &E::order_id));
}

}  // namespace tavolyn::sync
