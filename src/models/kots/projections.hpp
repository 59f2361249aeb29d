#pragma once
// Projections of the KOT tables that other families read (see
// models/orders/projections.hpp for the rules they share).

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"
#include "models/kots/kot.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// A KOT as the screens name it: id, station and number.
struct KotHeadline {
  std::string id;
  std::string station;
  std::string kot_number;
};

constexpr auto json_record(std::type_identity<KotHeadline>) {
  using P = KotHeadline;
  return json::record<P>("KotHeadline", column("id", &P::id), column("station", &P::station),
                         column("kot_number", &P::kot_number));
}

// A KOT line and the quantity still on it.
struct KotLineQuantity {
  std::string id;
  std::int32_t quantity = 0;
};

constexpr auto json_record(std::type_identity<KotLineQuantity>) {
  using P = KotLineQuantity;
  return json::record<P>("KotLineQuantity", column("id", &P::id), column("quantity", &P::quantity));
}


// ---- What tickets print ----

// A KOT's own row as its ticket prints it, without lines: the fields it does
// not select stay absent. `priority` falls back to "normal" when NULL and
// `version` to 1 when it does not read; ticket_kot() applies both.
struct KotOnTicket : Kot {
  std::optional<std::string> stored_priority;
  IfReadable<std::int32_t> stored_version;

  Kot ticket_kot() && {
    Kot k = std::move(static_cast<Kot&>(*this));
    k.priority = std::move(stored_priority).value_or("normal");
    k.version = stored_version.value.value_or(1);
    return k;
  }
};

constexpr auto json_record(std::type_identity<KotOnTicket>) {
  using P = KotOnTicket;
  return json::record<P>("KotOnTicket", column("id", &P::id), column("order_id", &P::order_id),
                         column("kot_number", &P::kot_number), column("station", &P::station),
                         column("status", &P::status), json::field("priority", &P::stored_priority).column("priority"),
                         column("printed", &P::printed), column("printed_at", &P::printed_at),
                         column("terminal_id", &P::terminal_id),
                         json::field("version", &P::stored_version).column("version"),
                         column("created_at", &P::created_at));
}

// A KOT line as its ticket prints it: the stored status and cancelled
// quantity are not read (the line prints as "pending" with none cancelled,
// which ticket_line() sets).
struct KotItemOnTicket : KotItem {
  KotItem ticket_line() && {
    KotItem i = std::move(static_cast<KotItem&>(*this));
    i.status = "pending";
    return i;
  }
};

constexpr auto json_record(std::type_identity<KotItemOnTicket>) {
  using P = KotItemOnTicket;
  return json::record<P>("KotItemOnTicket", column("id", &P::id), column("kot_id", &P::kot_id),
                         column("order_item_id", &P::order_item_id), column("item_name", &P::item_name),
                         column("variant_name", &P::variant_name), column("quantity", &P::quantity),
                         column("notes", &P::notes), column("created_at", &P::created_at));
}

// The KOT headings of a cancellation slip.
struct KotSlipHeading {
  std::string kot_number;
  std::string station;
  std::string order_id;
};

constexpr auto json_record(std::type_identity<KotSlipHeading>) {
  using P = KotSlipHeading;
  return json::record<P>("KotSlipHeading", column("kot_number", &P::kot_number), column("station", &P::station),
                         column("order_id", &P::order_id));
}

// A KOT line that carries an order line, with its KOT's status.
struct KotLineOfOrderLine {
  std::string kot_id;
  std::string status;
  std::string item_name;
  std::optional<std::string> variant_name;
  std::int32_t quantity = 0;
};

constexpr auto json_record(std::type_identity<KotLineOfOrderLine>) {
  using P = KotLineOfOrderLine;
  return json::record<P>("KotLineOfOrderLine", column("kot_id", &P::kot_id), column("status", &P::status),
                         column("item_name", &P::item_name), column("variant_name", &P::variant_name),
                         column("quantity", &P::quantity));
}

}  // namespace tavolyn::models
