#pragma once
// Argument records of the commands of Sync commands, terminal routes, LAN full-sync client and cloud sync, and the parameters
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
#include "sync/messages/sync_state.hpp"

namespace tavolyn::commands {

struct LinkToCloudInput {
  std::string org_link_code;
  std::string api_url;
};
template <class = void>
constexpr auto json_record(std::type_identity<LinkToCloudInput>) {
  using namespace tavolyn::json;
  return record<LinkToCloudInput>("LinkToCloudInput",
      field("orgLinkCode", &LinkToCloudInput::org_link_code),
      field("apiUrl", &LinkToCloudInput::api_url));
}

// Parameters, in the order in which they are read.

// The link replaces the cloud address and key: it takes a session that may
// change them, like a save from the Cloud Sync panel.
struct LinkToCloudArgs {
  std::string token;
  LinkToCloudInput input;
  static constexpr auto kParams =
      std::tuple{param("token", &LinkToCloudArgs::token), param("input", &LinkToCloudArgs::input)};
};

struct SaveCloudSyncConfigArgs {
  std::string token;
  std::string url;
  std::string api_key;
  static constexpr auto kParams = std::tuple{param("token", &SaveCloudSyncConfigArgs::token),
                                             param("url", &SaveCloudSyncConfigArgs::url),
                                             param("apiKey", &SaveCloudSyncConfigArgs::api_key)};
};

// The terminal's identity travels in its one JSON form (sync/messages/sync_state.hpp).
struct UpdateTerminalConfigArgs {
  std::string token;
  sync::TerminalConfigRecord config;
  static constexpr auto kParams = std::tuple{param("token", &UpdateTerminalConfigArgs::token),
                                             param("config", &UpdateTerminalConfigArgs::config)};
};

// The manager PIN goes to the primary as typed; a join code only when the
// owner issued one.
struct RejoinPrimaryArgs {
  std::string token;
  std::string manager_pin;
  std::optional<std::string> join_code;
  static constexpr auto kParams = std::tuple{param("token", &RejoinPrimaryArgs::token),
                                             param("managerPin", &RejoinPrimaryArgs::manager_pin),
                                             param("joinCode", &RejoinPrimaryArgs::join_code)};
};

// The terminal whose credential the owner retires on the primary.
struct RetireTerminalCredentialArgs {
  std::string token;
  std::string terminal_id;
  static constexpr auto kParams = std::tuple{param("token", &RetireTerminalCredentialArgs::token),
                                             param("terminalId", &RetireTerminalCredentialArgs::terminal_id)};
};

// A table lock is keyed by the table id exactly as the caller passes it.
struct TableLockArgs {
  std::string token;
  std::string table_id;
  static constexpr auto kParams =
      std::tuple{param("token", &TableLockArgs::token), param("tableId", &TableLockArgs::table_id)};
};

struct TableLockOrderArgs {
  std::string token;
  std::string table_id;
  std::string order_id;
  static constexpr auto kParams =
      std::tuple{param("token", &TableLockOrderArgs::token), param("tableId", &TableLockOrderArgs::table_id),
                 param("orderId", &TableLockOrderArgs::order_id)};
};

}  // namespace tavolyn::commands
