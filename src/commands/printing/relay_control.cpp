#include "commands/printing/relay_control.hpp"

#include "db/app_error.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::print_commands {
namespace {

struct RelayStartRow {
  std::optional<std::string> printer_bill;
  std::int32_t port = 9100;
};

}  // namespace

Result<RelayStart> plan_print_relay_start(db::Connection& conn, const Services&, const Actor&) {
  auto row = [&]() -> db::DbResult<RelayStartRow> {
    auto s = TRY(models::read_settings<models::RelayStartSettings>(conn));
    return RelayStartRow{std::move(s.printer_bill), s.print_relay_port.value_or(9100)};
  }();
  if (!row) return err(AppError::database(std::move(row).error()));
  // An empty name would make every job fail at the spooler; the launch-time
  // start skips it as well.
  if (!row->printer_bill || row->printer_bill->empty()) {
    return err("No bill printer configured. Configure a USB bill printer first.");
  }
  if (row->printer_bill->find(':') != std::string::npos) {
    return err("Bill printer must be USB for relay mode. Network printers cannot be relayed.");
  }
  if (row->port < 1 || row->port > 65535) return err("Invalid print relay port: " + std::to_string(row->port));
  return RelayStart{static_cast<std::uint16_t>(row->port), std::move(*row->printer_bill), {}};
}

void start_print_relay(const Services& services, RelayStart& start) {
  if (services.relay == nullptr) {
    start.started = err("Print relay is not available on this terminal");
    return;
  }
  start.started = services.relay->start(start.port, start.printer);
}

void stop_print_relay(const Services& services) {
  if (services.relay != nullptr) services.relay->stop();
}

printing::PrintRelayStatus print_relay_status(const Services& services) {
  if (services.relay == nullptr) return printing::PrintRelayStatus{};
  return services.relay->status();
}

}  // namespace tavolyn::print_commands
