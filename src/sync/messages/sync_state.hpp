#pragma once
// The status record of this terminal's sync (what the sync-state command
// returns and the front end polls) and the JSON form of the terminal's
// identity inside it.
//
//   {"status":STATE,"config":CONFIG,"connectedClients":u64,
//    "queuedMessages":u64,"lastSyncAt":UTC|null,"error":STR|null,
//    "changesBehind":u64,"refusedChanges":[REFUSED],"olderReleases":[STR]}
//   REFUSED = {"origin","seq","orderId","orderNumber","reason","refusedAt"}
//   CONFIG = {"terminalId","terminalName","role","primaryAddress",
//             "backupAddress","websocketPort","restPort","createdAt",
//             "updatedAt"}   (absent values as null, times in UTC)

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/terminal.hpp"
#include "json/json.hpp"
#include "sync/messages/terminal_role.hpp"
#include "sync/messages/utc_time.hpp"

namespace tavolyn::sync {

// "syncing" and "server" belong to the vocabulary; nothing sets them.
// "refused": a client or backup whose sync token the primary refuses, which
// goes on trying (the record's `error` holds the primary's reason).
enum class ConnectionState { Disconnected, Connecting, Connected, Syncing, Reconnecting, Server, Refused };

constexpr auto json_enum(std::type_identity<ConnectionState>) {
  using namespace tavolyn::json;
  using S = ConnectionState;
  return enumeration<S>("ConnectionState", variant(S::Disconnected, "disconnected"),
                        variant(S::Connecting, "connecting"), variant(S::Connected, "connected"),
                        variant(S::Syncing, "syncing"), variant(S::Reconnecting, "reconnecting"),
                        variant(S::Server, "server"), variant(S::Refused, "refused"));
}

// db::TerminalConfig as JSON.
struct TerminalConfigRecord {
  std::string terminal_id;
  std::string terminal_name;
  db::TerminalRole role = db::TerminalRole::Client;
  std::optional<std::string> primary_address;
  std::optional<std::string> backup_address;
  std::uint16_t websocket_port = 0;
  std::uint16_t rest_port = 0;
  std::optional<UtcTime> created_at;
  std::optional<UtcTime> updated_at;

  static TerminalConfigRecord from(const db::TerminalConfig& config);
  db::TerminalConfig to_config() const;
};

template <class = void>
constexpr auto json_record(std::type_identity<TerminalConfigRecord>) {
  using namespace tavolyn::json;
  using C = TerminalConfigRecord;
  return record<C>("TerminalConfig", field("terminalId", &C::terminal_id), field("terminalName", &C::terminal_name),
                   field("role", &C::role), field("primaryAddress", &C::primary_address),
                   field("backupAddress", &C::backup_address), field("websocketPort", &C::websocket_port),
                   field("restPort", &C::rest_port), field("createdAt", &C::created_at),
                   field("updatedAt", &C::updated_at));
}

// A change refused for good, as the status shows it.
struct RefusedChangeRecord {
  std::string origin;
  std::uint64_t seq = 0;
  std::optional<std::string> order_id;
  std::optional<std::string> order_number;
  std::string reason;
  std::string refused_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<RefusedChangeRecord>) {
  using namespace tavolyn::json;
  using R = RefusedChangeRecord;
  return record<R>("RefusedChange", field("origin", &R::origin), field("seq", &R::seq),
                   field("orderId", &R::order_id), field("orderNumber", &R::order_number),
                   field("reason", &R::reason), field("refusedAt", &R::refused_at));
}

struct SyncState {
  ConnectionState status = ConnectionState::Disconnected;
  TerminalConfigRecord config;
  std::uint64_t connected_clients = 0;
  std::uint64_t queued_messages = 0;
  std::optional<UtcTime> last_sync_at;  // stays empty in this design
  // While the status is "refused": the primary's close reason ("Invalid
  // auth token", "Auth token required", "Too many auth attempts").
  std::optional<std::string> error;
  // Changes of the other terminals known to exist and not applied here yet:
  // this terminal is behind by that many while they wait their turn.
  std::uint64_t changes_behind = 0;
  // Changes received that can never apply here (refused by a rule), newest
  // first; kept and shown, never passed over in silence.
  std::vector<RefusedChangeRecord> refused_changes;
  // The linked terminals that run an older release of the sync messages, by
  // id: each is spoken to in its release until it is updated, and the
  // status says so.
  std::vector<std::string> older_releases;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncState>) {
  using namespace tavolyn::json;
  using S = SyncState;
  return record<S>("SyncState", field("status", &S::status), field("config", &S::config),
                   field("connectedClients", &S::connected_clients), field("queuedMessages", &S::queued_messages),
                   field("lastSyncAt", &S::last_sync_at), field("error", &S::error),
                   field("changesBehind", &S::changes_behind), field("refusedChanges", &S::refused_changes),
                   field("olderReleases", &S::older_releases));
}

}  // namespace tavolyn::sync
