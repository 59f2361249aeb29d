#pragma once
// The primary's answer to a terminal that asks to join it (POST
// "/api/terminal/bootstrap" on the local web server): for the restaurant's
// manager PIN, a new terminal id of its own, this terminal's id, name and web
// address, the settings, the master tables and, as "syncAuthToken", a
// credential of the terminal's own (sync/terminal_credentials.hpp: issued
// for the id handed out, every earlier one of that id retired; the
// installation's shared token never leaves the primary). The route decodes
// the body and sends what this returns; nothing here knows HTTP beyond the
// status code.
//
//   body    = {"success":BOOL,"message":TEXT,"bundle"?:BUNDLE}
//   BUNDLE  = {"assignedTerminalId","primaryTerminalId","primaryTerminalName",
//              "primaryAddress","settings":{..},"masterData":{TABLE:[ROW..]..},
//              "syncAuthToken"}
//
// The settings carry this terminal's audit key as a portable backup
// (`audit_key_seed`, `audit_hmac_key_backup`), which the joiner takes and
// keeps under its own data key, so that it signs its entries under the
// installation's key; without a key here they carry the row's own values.
//
// The PIN is the credential: wrong PINs are counted for all joining
// terminals as one source (AttemptLimiter::kJoiningTerminals of
// Services::pin_attempts), whatever address they come from, and its bcrypt
// check runs without the database lock. A request that carries the live
// join code of program_join_codes() is counted under the code's own source
// instead, so a hold of the shared source does not stop it; its PIN is
// checked all the same, and the join it lets through spends the code.
// Each id handed out is recorded in terminal_heartbeats before the bundle is
// built, so two terminals that join before any sync never get the same id,
// and an id is never handed out twice. A terminal that joins again with its
// own id ("T" and digits, not this terminal's) gets that id back, recorded
// the same way when this terminal did not know it yet. Log target
// "tavolyn_lib::web_server::terminal_routes".

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/services.hpp"
#include "db/database.hpp"
#include "json/record.hpp"
#include "sync/table_export.hpp"

namespace tavolyn::setup {

// The request's body; its keys are snake_case.
struct BootstrapRequest {
  std::string manager_pin;
  std::string terminal_name;
  // The primary's live one-time join code (commands/kit/join_codes.hpp), when
  // the owner issued one for this terminal.
  std::optional<std::string> join_code{};
  // The id of a terminal that joined before and asks again (for a new
  // credential: it lost its own, or the primary no longer takes it): it
  // keeps that id, and no new one is taken up for it.
  std::optional<std::string> terminal_id{};
};
template <class = void>
constexpr auto json_record(std::type_identity<BootstrapRequest>) {
  using namespace json;
  return record<BootstrapRequest>("BootstrapRequest", field("manager_pin", &BootstrapRequest::manager_pin),
                                  field("terminal_name", &BootstrapRequest::terminal_name),
                                  field("join_code", &BootstrapRequest::join_code).defaults_to_empty(),
                                  field("terminal_id", &BootstrapRequest::terminal_id).defaults_to_empty());
}

// The master tables a joining terminal receives, in the order they are read.
inline constexpr auto kBootstrapMasterTables =
    std::span<const std::string_view, sync::kMasterTables.size()>(sync::kMasterTables)
        .first<sync::kBootstrapMasterTableCount>();

struct BootstrapReply {
  unsigned status = 200;
  std::string body;  // JSON
};

// What the answer needs of the machine; tests put their own here.
struct BootstrapHost {
  // This machine's LAN IPv4 address (sync::detect_local_ip when empty).
  std::function<std::optional<std::string>()> local_ip;
};

// The first "T" + n, n from 2, that is not in `known` (exact comparison).
std::string next_free_terminal_id(const std::vector<std::string>& known);

// Statuses and messages: 401 "Manager PIN is required", "Invalid or expired
// join code" (a join code given that is not the live one; nothing counted),
// "Invalid manager PIN" (none stored, a wrong PIN, a stored value that is no
// hash); 429 "Too
// many incorrect PIN attempts. Try again in N seconds."; 500 "Database
// error: " + lock text, "Failed to retrieve settings: " + cause, "Failed to
// determine local IP address", "Failed to query terminal IDs: Failed to
// query order terminal IDs: " + cause, "Failed to reserve terminal ID: " +
// cause, "Failed to issue a terminal credential: " + cause, "Failed to get
// terminal config: " + cause, "Failed to export
// settings: " + cause; 200 "Bootstrap bundle ready. Assigned terminal ID: " +
// id. A master table that cannot be read travels as [] (logged).
// `requester` is the asking machine's IP address, recorded with the id it
// is handed. Takes the lock of
// `database` twice: for the PIN's read, and from the id's choice to the
// bundle's end.
BootstrapReply answer_bootstrap(db::Database& database, const commands::Services& services,
                                const BootstrapRequest& request, std::string_view requester,
                                const BootstrapHost& host = {});

// The answer to a terminal of this installation that asks for the audit key
// (sync/audit_key_offer.hpp), once the route has told who speaks: 200 with a
// portable backup of this terminal's key, a fresh one each time; 404 "This
// terminal holds no audit key"; 500 "Failed to wrap the audit key: " + cause.
BootstrapReply answer_audit_key(const commands::Services& services);

}  // namespace tavolyn::setup
