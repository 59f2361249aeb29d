#pragma once
// Small records declared the way the real ones are, for the tests.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::json::testing {

struct Ticket {
  std::string id;
  std::int32_t quantity = 0;
  double price = 0;
  std::optional<std::string> notes;
  bool synced = false;
  std::string source;
  std::optional<std::int32_t> covers;
  std::optional<std::vector<std::string>> tags;
};

constexpr auto json_record(std::type_identity<Ticket>) {
  return record<Ticket>("Ticket",
                        field("id", &Ticket::id).column("id"),
                        field("quantity", &Ticket::quantity).column("quantity"),
                        field("price", &Ticket::price).column("price"),
                        field("notes", &Ticket::notes).column("notes"),
                        field("synced", &Ticket::synced).column("synced"),
                        field("source", &Ticket::source).defaults_to("pos").column("source"),
                        field("covers", &Ticket::covers).skip_if_absent().column("covers"),
                        field("tags", &Ticket::tags).skip_if_absent());
}

struct Line {
  std::string name;
  std::int32_t cancelled_qty = 0;
};

constexpr auto json_record(std::type_identity<Line>) {
  return record<Line>("Line", field("name", &Line::name), field("cancelledQty", &Line::cancelled_qty).defaults_to(0));
}

struct Bundle {
  std::string terminal_id;
  std::vector<Ticket> tickets;
  std::vector<Line> lines;
};

constexpr auto json_record(std::type_identity<Bundle>) {
  return record<Bundle>("Bundle",
                        field("terminalId", &Bundle::terminal_id),
                        field("tickets", &Bundle::tickets),
                        field("lines", &Bundle::lines).defaults_to_empty());
}

enum class Role { Primary, Backup, Client };

constexpr auto json_enum(std::type_identity<Role>) {
  return enumeration<Role>("TerminalRole", variant(Role::Primary, "primary"), variant(Role::Backup, "backup"),
                           variant(Role::Client, "client"));
}

enum class PaperWidth { Width58mm, Width80mm };

constexpr auto json_enum(std::type_identity<PaperWidth>) {
  return enumeration<PaperWidth>("PaperWidth", variant(PaperWidth::Width58mm, "width58mm"),
                                 variant(PaperWidth::Width80mm, "width80mm"));
}

struct PrinterSetup {
  std::string name;
  PaperWidth paper_width = PaperWidth::Width80mm;
  std::optional<Role> role;
  bool has_cutter = false;
  std::optional<bool> is_default;
  std::uint16_t port = 0;
};

constexpr auto json_record(std::type_identity<PrinterSetup>) {
  return record<PrinterSetup>("PrinterSetup",
                              field("name", &PrinterSetup::name),
                              field("paperWidth", &PrinterSetup::paper_width),
                              field("role", &PrinterSetup::role),
                              field("hasCutter", &PrinterSetup::has_cutter).defaults_to(false),
                              field("isDefault", &PrinterSetup::is_default),
                              field("port", &PrinterSetup::port));
}

struct Pin {
  std::string pin;
};

constexpr auto json_record(std::type_identity<Pin>) { return record<Pin>("SetPinInput", field("pin", &Pin::pin)); }

}  // namespace tavolyn::json::testing
