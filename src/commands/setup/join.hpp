#pragma once
// Joining an existing restaurant from a further terminal: ask the primary's
// local web server for its bootstrap bundle with the manager PIN, import it
// (bootstrap_import.hpp) and hand the new identity to the sync manager.
//
// The database lock is held only for the set-up check, for the import with
// its read-back, and for the audit key; never across the network exchange.
// Every refusal before the import writes nothing. The manager PIN and the
// sync token are never stored in the database or logged. Log target
// "tavolyn_lib::commands::settings".

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "commands/kit/context.hpp"
#include "commands/setup/setup_args.hpp"
#include "common/result.hpp"
#include "common/web_port.hpp"
#include "db/terminal.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "net/http_client.hpp"

namespace tavolyn::setup {

using commands::JoinSetupInput;

struct JoinSetupResult {
  bool success = true;
  std::string assigned_terminal_id;
  std::string primary_terminal_id;
  std::string message;
};
template <class = void>
constexpr auto json_record(std::type_identity<JoinSetupResult>) {
  using namespace json;
  return record<JoinSetupResult>("JoinSetupResult", field("success", &JoinSetupResult::success),
                                 field("assignedTerminalId", &JoinSetupResult::assigned_terminal_id),
                                 field("primaryTerminalId", &JoinSetupResult::primary_terminal_id),
                                 field("message", &JoinSetupResult::message));
}

inline constexpr const char* kBootstrapPath = "/api/terminal/bootstrap";
inline constexpr std::chrono::seconds kBootstrapTimeout{30};

// One HTTP answer as it came.
using HttpAnswer = net::HttpResponse;

// The bundle's keys that the join uses, checked in their order.
struct BootstrapAnswer {
  std::string assigned_terminal_id;
  std::string primary_terminal_id;
  std::string primary_terminal_name;  // falls back to the primary's id
  std::string primary_address;
  json::Value settings;
  json::Value master_data;
  std::optional<std::string> sync_token;
};

// Reads the primary's answer. Errors: "Primary rejected request (<status
// line>): " + its message or "Unknown error"; "Failed to parse bootstrap
// response: " + cause; "Bootstrap response missing bundle"; "Missing <key> in
// bundle" for the first of assignedTerminalId, primaryTerminalId,
// primaryAddress, settings, masterData that is absent or of the wrong type.
Result<BootstrapAnswer> read_bootstrap_answer(const HttpAnswer& answer);

// What the command needs from outside the database, so that tests can
// point it at a primary of their own.
struct JoinHooks {
  std::uint16_t primary_port = primary_web_port();
  std::chrono::milliseconds timeout = kBootstrapTimeout;
  // Where the request goes out (net::system_http_client() when none).
  const net::HttpClient* http = nullptr;
  // The new identity and the installation's sync token, after the import.
  std::function<void(const db::TerminalConfig&, const std::optional<std::string>& token)> hand_to_sync;
};

// What a terminal asks the primary with.
struct BootstrapAsk {
  std::string manager_pin;
  std::string terminal_name;
  std::optional<std::string> join_code;
  std::optional<std::string> terminal_id;  // a terminal that joined before
};

// The primary's bundle for `ask`, from its local web server at the host of
// `primary_address` and hooks.primary_port. Errors: "Failed to connect to
// primary terminal: " + cause (also for an address without a host), then
// read_bootstrap_answer's.
Result<BootstrapAnswer> ask_primary_for_bundle(const JoinHooks& hooks, const std::string& primary_address,
                                               const BootstrapAsk& ask);

Result<JoinSetupResult> join_existing_setup(commands::CommandContext& ctx, const JoinSetupInput& input,
                                            const JoinHooks& hooks);

}  // namespace tavolyn::setup
