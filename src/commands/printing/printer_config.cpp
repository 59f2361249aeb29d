#include "commands/printing/printer_config.hpp"

#include "common/utf8.hpp"

#include "commands/printing/print_store.hpp"
#include "db/app_error.hpp"

namespace tavolyn::print_commands {
namespace {

constexpr const char* kBadPaperWidth = "Invalid paper width. Must be 'width58mm' or 'width80mm'";
constexpr const char* kBadCounterPaperWidth = "Invalid counter paper width. Must be 'width58mm' or 'width80mm'";

constexpr std::string_view kSaveBillPrinterSql =
    "UPDATE settings SET printer_bill = ?, bill_paper_width = ? WHERE id = 1";
constexpr std::string_view kSaveCounterPrinterSql =
    "UPDATE settings SET printer_counter = ?, counter_paper_width = ? WHERE id = 1";
constexpr std::string_view kSaveKotPrinterSql = "UPDATE settings SET printer_kot = ?, kot_paper_width = ? WHERE id = 1";

constexpr std::string_view kUpsertStationPrinterSql =
    "INSERT INTO station_printers (station, address, paper_width, is_active, counter_address, counter_paper_width, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, 1, ?5, ?6, ?4, ?4) "
    "ON CONFLICT(station) DO UPDATE SET address = ?2, paper_width = ?3, is_active = 1, counter_address = ?5, "
    "counter_paper_width = ?6, updated_at = ?4";
constexpr std::string_view kDeleteStationPrinterSql = "DELETE FROM station_printers WHERE station = ?1";

constexpr std::string_view kSaveRelayConfigSql =
    "UPDATE settings SET print_relay_enabled = ?1, print_relay_port = ?2 WHERE id = 1";

bool valid_width(std::string_view w) { return w == printing::kWidth58 || w == printing::kWidth80; }

Err<AppError> database(db::DbError e) { return err(AppError::database(std::move(e))); }

}  // namespace

Result<commands::PrinterSettings> get_printer_config(db::Connection& conn, const Services&, const Actor&) {
  auto row = query_printer_settings(conn);
  if (!row) return database(std::move(row).error());
  auto stations = list_station_printers(conn);
  if (!stations) return database(std::move(stations).error());
  commands::PrinterSettings s;
  s.bill_printer = row->printer_bill;
  s.kot_printer = row->printer_kot;
  s.bill_paper_width = row->bill_paper_width.value_or(std::string(printing::kWidth80));
  s.kot_paper_width = row->kot_paper_width.value_or(std::string(printing::kWidth80));
  s.counter_printer = row->printer_counter;
  s.counter_paper_width = row->counter_paper_width;
  s.station_printers = std::move(stations).value();
  s.print_relay_enabled = row->relay_enabled == 1;
  s.print_relay_port = static_cast<std::uint16_t>(row->relay_port);
  return s;
}

Status save_printer_config(db::Connection& conn, const Services&, const Actor&, std::string_view printer_type,
                           std::string_view address, const std::optional<std::string>& paper_width) {
  const std::string width = paper_width.value_or(std::string(printing::kWidth80));
  if (!valid_width(width)) return err(kBadPaperWidth);
  std::string_view sql = printer_type == "bill"      ? kSaveBillPrinterSql
                         : printer_type == "counter" ? kSaveCounterPrinterSql
                                                     : kSaveKotPrinterSql;
  auto saved = conn.execute(sql, address, width);
  if (!saved) return database(std::move(saved).error());
  return {};
}

Status save_station_printer(db::Connection& conn, const Services& services, const Actor&,
                            const StationPrinterInput& input) {
  const std::string station = std::string(trim_white_space(input.station));
  if (station.empty()) return err("Station name cannot be empty");
  const std::string address = std::string(trim_white_space(input.address));
  if (address.empty()) return err("Printer address cannot be empty");
  if (!valid_width(input.paper_width)) return err(kBadPaperWidth);
  if (input.counter_paper_width && !valid_width(*input.counter_paper_width)) return err(kBadCounterPaperWidth);
  std::optional<std::string> counter_address;
  if (input.counter_address) {
    std::string trimmed = std::string(trim_white_space(*input.counter_address));
    if (!trimmed.empty()) counter_address = std::move(trimmed);
  }
  auto saved = conn.execute(kUpsertStationPrinterSql, station, address, input.paper_width, services.now_text(),
                            counter_address, input.counter_paper_width);
  if (!saved) return database(std::move(saved).error());
  return {};
}

Status delete_station_printer(db::Connection& conn, const Services&, const Actor&, std::string_view station) {
  auto deleted = conn.execute(kDeleteStationPrinterSql, station);
  if (!deleted) return database(std::move(deleted).error());
  return {};
}

Result<std::vector<std::string>> get_distinct_stations(db::Connection& conn, const Services&, const Actor&) {
  auto stations = collect_distinct_stations(conn);
  if (!stations) return database(std::move(stations).error());
  return std::move(stations).value();
}

Status save_print_relay_config(db::Connection& conn, const Services&, const Actor&, bool enabled,
                               std::uint16_t port) {
  if (port < 1024) return err("Port must be between 1024 and 65535");
  auto saved = conn.execute(kSaveRelayConfigSql, enabled ? 1 : 0, port);
  if (!saved) return database(std::move(saved).error());
  return {};
}

}  // namespace tavolyn::print_commands
