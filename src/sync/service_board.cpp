#include "sync/service_board.hpp"

#include <algorithm>
#include <string>

namespace tavolyn::sync {
namespace {

// The text the system gives a socket whose port another program holds.
bool port_taken(std::string_view cause) { return cause.find("in use") != std::string_view::npos; }

std::string port_text(std::uint16_t port) { return "port " + std::to_string(port); }

}  // namespace

std::string sync_server_advice(std::string_view cause, std::uint16_t port) {
  const std::string where =
      "the WebSocket Port under Terminal Configuration (tap the sync badge), the same on every terminal";
  if (port_taken(cause)) {
    return "Another program on this computer holds " + port_text(port) + ": close it, or choose another port as " +
           where + ". Until then no other terminal can link to this one.";
  }
  return "Check " + where + ". Until the sync server starts no other terminal can link to this one.";
}

std::string web_server_advice(std::string_view cause, std::uint16_t port) {
  const std::string who = "Kitchen displays, handhelds and platform webhooks reach this terminal on " + port_text(port);
  if (port_taken(cause)) {
    return "Another program on this computer holds " + port_text(port) +
           ": close it, or start Tavolyn with TAVOLYN_WEB_PORT set to a free port. " + who + ".";
  }
  return "Start Tavolyn with TAVOLYN_WEB_PORT set to a port this computer lets it open. " + who + ".";
}

ServiceStatus& ServiceBoard::entry(std::string_view service, std::string_view name) {
  auto found = std::find_if(statuses_.begin(), statuses_.end(), [&](const auto& s) { return s.service == service; });
  if (found != statuses_.end()) {
    found->name = std::string(name);
    return *found;
  }
  ServiceStatus added;
  added.service = std::string(service);
  added.name = std::string(name);
  return statuses_.emplace_back(std::move(added));
}

void ServiceBoard::starting(std::string_view service, std::string_view name, std::uint16_t port) {
  std::lock_guard lock(mutex_);
  ServiceStatus& s = entry(service, name);
  // A start asked for again after a failure keeps its count and its cause
  // until the next try has an outcome.
  if (s.state == ServiceState::Failed) return;
  s.state = ServiceState::Starting;
  s.port = port;
}

void ServiceBoard::running(std::string_view service, std::string_view name, std::uint16_t port) {
  std::lock_guard lock(mutex_);
  ServiceStatus& s = entry(service, name);
  s.state = ServiceState::Running;
  s.port = port;
  s.cause.reset();
  s.advice.reset();
  s.retry_seconds.reset();
  s.failed_tries = 0;
}

void ServiceBoard::failed(std::string_view service, std::string_view name, std::uint16_t port, std::string cause,
                          std::string advice, std::uint32_t retry_seconds) {
  std::lock_guard lock(mutex_);
  ServiceStatus& s = entry(service, name);
  s.state = ServiceState::Failed;
  s.port = port;
  s.cause = std::move(cause);
  s.advice = std::move(advice);
  s.retry_seconds = retry_seconds;
  ++s.failed_tries;
}

void ServiceBoard::forget(std::string_view service) {
  std::lock_guard lock(mutex_);
  std::erase_if(statuses_, [&](const auto& s) { return s.service == service; });
}

std::vector<ServiceStatus> ServiceBoard::statuses() const {
  std::lock_guard lock(mutex_);
  return statuses_;
}

std::optional<ServiceStatus> ServiceBoard::status(std::string_view service) const {
  std::lock_guard lock(mutex_);
  auto found = std::find_if(statuses_.begin(), statuses_.end(), [&](const auto& s) { return s.service == service; });
  if (found == statuses_.end()) return std::nullopt;
  return *found;
}

}  // namespace tavolyn::sync
