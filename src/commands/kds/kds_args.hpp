#pragma once
// Argument and result records of the kitchen-display commands, and the
// parameters of those commands. Each record is declared once; its object and
// array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "commands/kit/params.hpp"
#include "json/record.hpp"
#include "models/menu/options.hpp"

namespace tavolyn::commands {

// The two timing thresholds are a record of the menu models.
using models::KdsThresholds;

// A kitchen display's device session, as the settings list it.
struct KdsSessionInfo {
  std::string id{};
  std::string device_id{};
  std::optional<std::string> device_name{};
  std::string created_at{};
  std::string expires_at{};
  std::string last_activity_at{};
  bool is_active = false;
};
template <class = void>
constexpr auto json_record(std::type_identity<KdsSessionInfo>) {
  using namespace tavolyn::json;
  using T = KdsSessionInfo;
  return record<T>("KdsSessionInfo",
      field("id", &T::id).column("id"),
      field("deviceId", &T::device_id).column("device_id"),
      field("deviceName", &T::device_name).column("device_name"),
      field("createdAt", &T::created_at).column("created_at"),
      field("expiresAt", &T::expires_at).column("expires_at"),
      field("lastActivityAt", &T::last_activity_at).column("last_activity_at"),
      field("isActive", &T::is_active).column("is_active"));
}

// The address that staff open on a kitchen display's browser.
struct KdsAccessInfo {
  std::string local_ip{};
  std::uint16_t port = 0;
  std::string full_url{};
};
template <class = void>
constexpr auto json_record(std::type_identity<KdsAccessInfo>) {
  using namespace tavolyn::json;
  using T = KdsAccessInfo;
  return record<T>("KdsAccessInfo",
      field("localIp", &T::local_ip),
      field("port", &T::port),
      field("fullUrl", &T::full_url));
}

// Parameters, in the order in which they are read.

struct UpdateKdsSettingsArgs {
  std::string token;
  std::optional<std::int32_t> warning_threshold;
  std::optional<std::int32_t> overdue_threshold;
  static constexpr auto kParams = std::tuple{param("token", &UpdateKdsSettingsArgs::token),
                                             param("warningThreshold", &UpdateKdsSettingsArgs::warning_threshold),
                                             param("overdueThreshold", &UpdateKdsSettingsArgs::overdue_threshold)};
};

struct RevokeKdsSessionArgs {
  std::string token;
  std::string session_id;
  std::string manager_pin;
  static constexpr auto kParams = std::tuple{param("token", &RevokeKdsSessionArgs::token),
                                             param("sessionId", &RevokeKdsSessionArgs::session_id),
                                             param("managerPin", &RevokeKdsSessionArgs::manager_pin)};
};

struct RevokeAllKdsSessionsArgs {
  std::string token;
  std::string manager_pin;
  static constexpr auto kParams = std::tuple{param("token", &RevokeAllKdsSessionsArgs::token),
                                             param("managerPin", &RevokeAllKdsSessionsArgs::manager_pin)};
};

}  // namespace tavolyn::commands
