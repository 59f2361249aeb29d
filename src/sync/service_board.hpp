#pragma once
// What this terminal's network services are doing, as the screens show it:
// each service that was asked to start, whether it serves, is being started,
// or could not start, and then why, what to do about it and how often it is
// tried again. A service that cannot start never leaves a sign in the log
// alone: its starter reports here at every try, and the screens read this.
//
// The services are the primary's sync server (the other terminals' link) and
// the local web server (kitchen displays, handhelds, platform webhooks).
//
// Thread safety: every member may be called from any thread at once.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::sync {

enum class ServiceState { Starting, Running, Failed };

constexpr auto json_enum(std::type_identity<ServiceState>) {
  using namespace tavolyn::json;
  using S = ServiceState;
  return enumeration<S>("ServiceState", variant(S::Starting, "starting"), variant(S::Running, "running"),
                        variant(S::Failed, "failed"));
}

// The keys of the services, as the status names them.
inline constexpr std::string_view kSyncServerService = "sync_server";
inline constexpr std::string_view kWebServerService = "web_server";

struct ServiceStatus {
  std::string service;  // kSyncServerService, kWebServerService
  std::string name;     // as a person reads it: "Sync server"
  ServiceState state = ServiceState::Starting;
  std::uint16_t port = 0;
  // While it failed: the error of the last try, and what a person can do.
  std::optional<std::string> cause;
  std::optional<std::string> advice;
  // Tries that failed since the service was asked to start.
  std::uint32_t failed_tries = 0;
  // While it failed: seconds between two tries.
  std::optional<std::uint32_t> retry_seconds;
};

template <class = void>
constexpr auto json_record(std::type_identity<ServiceStatus>) {
  using namespace tavolyn::json;
  using S = ServiceStatus;
  return record<S>("ServiceStatus", field("service", &S::service), field("name", &S::name),
                   field("state", &S::state), field("port", &S::port), field("cause", &S::cause),
                   field("advice", &S::advice), field("failedTries", &S::failed_tries),
                   field("retrySeconds", &S::retry_seconds));
}

// What a person can do about a start that failed with `cause` on `port`:
// the program that holds the port, and where that port is chosen.
std::string sync_server_advice(std::string_view cause, std::uint16_t port);
std::string web_server_advice(std::string_view cause, std::uint16_t port);

class ServiceBoard {
 public:
  // The service is being started (its first try, or again after a stop).
  void starting(std::string_view service, std::string_view name, std::uint16_t port);
  void running(std::string_view service, std::string_view name, std::uint16_t port);
  // One try failed; the next comes after `retry_seconds`.
  void failed(std::string_view service, std::string_view name, std::uint16_t port, std::string cause,
              std::string advice, std::uint32_t retry_seconds);
  // The service is no longer asked for (stopped, or this terminal's role changed).
  void forget(std::string_view service);

  // Every service asked to start, in the order they were first reported.
  std::vector<ServiceStatus> statuses() const;
  std::optional<ServiceStatus> status(std::string_view service) const;

 private:
  ServiceStatus& entry(std::string_view service, std::string_view name);  // under mutex_

  mutable std::mutex mutex_;
  std::vector<ServiceStatus> statuses_;  // guarded by mutex_
};

}  // namespace tavolyn::sync
