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
#include "commands/sync/date_time.hpp"

namespace tavolyn::commands {

enum class TerminalRole { primary, backup, client };
constexpr auto json_enum(std::type_identity<TerminalRole>) {
  using namespace tavolyn::json;
  return enumeration<TerminalRole>("TerminalRole", variant(TerminalRole::primary, "primary"),
                                   variant(TerminalRole::backup, "backup"), variant(TerminalRole::client, "client"));
}

struct LinkToCloudInput {
  std::string org_link_code;
  std::string api_url;
};
constexpr auto json_record(std::type_identity<LinkToCloudInput>) {
  using namespace tavolyn::json;
  return record<LinkToCloudInput>("LinkToCloudInput",
      field("orgLinkCode", &LinkToCloudInput::org_link_code),
      field("apiUrl", &LinkToCloudInput::api_url));
}

struct TerminalConfig {
  std::string terminal_id;
  std::string terminal_name;
  TerminalRole role{};
  std::optional<std::string> primary_address;
  std::optional<std::string> backup_address;
  std::uint16_t websocket_port = 0;
  std::uint16_t rest_port = 0;
  std::optional<UtcDateTime> created_at;
  std::optional<UtcDateTime> updated_at;
};
constexpr auto json_record(std::type_identity<TerminalConfig>) {
  using namespace tavolyn::json;
  return record<TerminalConfig>("TerminalConfig",
      field("terminalId", &TerminalConfig::terminal_id),
      field("terminalName", &TerminalConfig::terminal_name),
      field("role", &TerminalConfig::role),
      field("primaryAddress", &TerminalConfig::primary_address),
      field("backupAddress", &TerminalConfig::backup_address),
      field("websocketPort", &TerminalConfig::websocket_port),
      field("restPort", &TerminalConfig::rest_port),
      field("createdAt", &TerminalConfig::created_at),
      field("updatedAt", &TerminalConfig::updated_at));
}

// Parameters, in the order in which they are read.

struct LinkToCloudArgs {
  LinkToCloudInput input;
  static constexpr auto kParams = std::tuple{param("input", &LinkToCloudArgs::input)};
};

struct UpdateTerminalConfigArgs {
  TerminalConfig config;
  static constexpr auto kParams = std::tuple{param("config", &UpdateTerminalConfigArgs::config)};
};

}  // namespace tavolyn::commands
