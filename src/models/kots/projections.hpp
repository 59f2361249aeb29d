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

// How many KOTs an order has and how many of them are not yet "ready" or
// "completed": whether a platform may hear that the food is ready. Read as
// `COUNT(*) AS total, COALESCE(SUM(status NOT IN ('ready', 'completed')), 0) AS waiting`.
struct KotReadiness {
  std::int64_t total = 0;
  std::int64_t waiting = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotReadiness>) {
  using P = KotReadiness;
  return json::record<P>("KotReadiness", column("total", &P::total), column("waiting", &P::waiting));
}

// A KOT as the screens name it: id, station and number.
struct KotHeadline {
  std::string id;
  std::string station;
  std::string kot_number;
};

template <class = void>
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

template <class = void>
constexpr auto json_record(std::type_identity<KotLineQuantity>) {
  using P = KotLineQuantity;
  return json::record<P>("KotLineQuantity", column("id", &P::id), column("quantity", &P::quantity));
}

// Where a KOT stands before it moves, and whether its stock was claimed.
struct KotStockHead {
  std::string status;
  std::string order_id;
  std::string station;
  std::optional<std::string> stock_deducted_at;
  std::optional<std::string> captain_id;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotStockHead>) {
  using P = KotStockHead;
  return json::record<P>("KotStockHead", column("status", &P::status), column("order_id", &P::order_id), column("station", &P::station), column("stock_deducted_at", &P::stock_deducted_at), column("captain_id", &P::captain_id));
}

// A KOT as the screens announce a change of it.
struct KotHeader {
  std::string status;
  std::string station;
  std::string order_id;
  std::optional<std::string> captain_id;
  std::string kot_number;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotHeader>) {
  using P = KotHeader;
  return json::record<P>("KotHeader", column("status", &P::status), column("station", &P::station), column("order_id", &P::order_id), column("captain_id", &P::captain_id), column("kot_number", &P::kot_number));
}

// Where a KOT stands and who took it.
struct KotCaptainPlace {
  std::string status;
  std::string order_id;
  std::string station;
  std::optional<std::string> captain_id;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotCaptainPlace>) {
  using P = KotCaptainPlace;
  return json::record<P>("KotCaptainPlace", column("status", &P::status), column("order_id", &P::order_id), column("station", &P::station), column("captain_id", &P::captain_id));
}

// Where a KOT stands.
struct KotPlace {
  std::string status;
  std::string order_id;
  std::string station;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotPlace>) {
  using P = KotPlace;
  return json::record<P>("KotPlace", column("status", &P::status), column("order_id", &P::order_id), column("station", &P::station));
}

// A KOT's priority ("normal" when none), order and station.
struct KotPriorityPlace {
  std::string priority;
  std::string order_id;
  std::string station;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotPriorityPlace>) {
  using P = KotPriorityPlace;
  return json::record<P>("KotPriorityPlace", column("priority", &P::priority), column("order_id", &P::order_id), column("station", &P::station));
}

// A KOT that has waited too long in "ready" or "served".
struct KotToComplete {
  std::string id;
  std::string order_id;
  std::string station;
  std::string status;
  std::string kot_number;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotToComplete>) {
  using P = KotToComplete;
  return json::record<P>("KotToComplete", column("id", &P::id), column("order_id", &P::order_id), column("station", &P::station), column("status", &P::status), column("kot_number", &P::kot_number));
}

// A line the kitchen has started on: its order line and item, the KOT's
// quantity and the KOT's status.
struct KotStartedLine {
  std::string order_item_id;
  std::string item_id;
  std::int32_t quantity = 0;
  std::string kot_id;
  std::string kot_status;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotStartedLine>) {
  using P = KotStartedLine;
  return json::record<P>("KotStartedLine", column("order_item_id", &P::order_item_id), column("item_id", &P::item_id), column("quantity", &P::quantity), column("kot_id", &P::kot_id), column("kot_status", &P::kot_status));
}

// A KOT line as its cancellation values it: its order line and item, the
// KOT's quantity and the order line's price.
struct KotLineToCancel {
  std::string order_item_id;
  std::string item_id;
  std::int32_t quantity = 0;
  double total_price = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotLineToCancel>) {
  using P = KotLineToCancel;
  return json::record<P>("KotLineToCancel", column("order_item_id", &P::order_item_id), column("item_id", &P::item_id), column("quantity", &P::quantity), column("total_price", &P::total_price));
}

// The order line a KOT line carries.
struct KotLineOrderItem {
  std::string order_item_id;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotLineOrderItem>) {
  using P = KotLineOrderItem;
  return json::record<P>("KotLineOrderItem", column("order_item_id", &P::order_item_id));
}

// An order line waiting for a KOT, with its item's station and allergen
// flags (NULL when a flag is not a whole number).
struct KotCandidateLine {
  std::string line_id;
  std::string item_id;
  std::string item_name;
  std::optional<std::string> variant_name;
  std::int32_t quantity = 0;
  std::optional<std::string> notes;
  std::string station;
  std::optional<std::int64_t> contains_nuts;
  std::optional<std::int64_t> contains_gluten;
  std::optional<std::int64_t> contains_dairy;
  std::optional<std::int64_t> contains_shellfish;
  std::optional<std::int64_t> contains_eggs;
  std::optional<std::int64_t> contains_soy;
  std::optional<std::int64_t> contains_sesame;
  std::optional<std::int64_t> is_vegan;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotCandidateLine>) {
  using P = KotCandidateLine;
  return json::record<P>("KotCandidateLine", column("line_id", &P::line_id), column("item_id", &P::item_id), column("item_name", &P::item_name), column("variant_name", &P::variant_name), column("quantity", &P::quantity), column("notes", &P::notes), column("station", &P::station), column("contains_nuts", &P::contains_nuts), column("contains_gluten", &P::contains_gluten), column("contains_dairy", &P::contains_dairy), column("contains_shellfish", &P::contains_shellfish), column("contains_eggs", &P::contains_eggs), column("contains_soy", &P::contains_soy), column("contains_sesame", &P::contains_sesame), column("is_vegan", &P::is_vegan));
}

// The day's average minutes from creation to completion, to acknowledgement,
// and from preparing to ready.
struct KdsAverages {
  double ticket = 0;
  double acknowledge = 0;
  double prepare = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<KdsAverages>) {
  using P = KdsAverages;
  return json::record<P>("KdsAverages", column("ticket", &P::ticket), column("acknowledge", &P::acknowledge), column("prepare", &P::prepare));
}

// One station's completed KOTs of the day and their average minutes.
struct KdsStationAverage {
  std::string station;
  std::int64_t completed = 0;
  double average = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<KdsStationAverage>) {
  using P = KdsStationAverage;
  return json::record<P>("KdsStationAverage", column("station", &P::station), column("completed", &P::completed), column("average", &P::average));
}

// The KOT number counter of one terminal: the day it last started again
// and where it stands.
struct KotCounter {
  std::optional<std::string> last_reset_date;
  std::int64_t current_value = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotCounter>) {
  using P = KotCounter;
  return json::record<P>("KotCounter", column("last_reset_date", &P::last_reset_date), column("current_value", &P::current_value));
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

template <class = void>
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

template <class = void>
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

template <class = void>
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

template <class = void>
constexpr auto json_record(std::type_identity<KotLineOfOrderLine>) {
  using P = KotLineOfOrderLine;
  return json::record<P>("KotLineOfOrderLine", column("kot_id", &P::kot_id), column("status", &P::status),
                         column("item_name", &P::item_name), column("variant_name", &P::variant_name),
                         column("quantity", &P::quantity));
}

// A KOT line as the bar pours it: its order line, how many, and what was
// ordered (the order line's item and variant).
struct KotPourLine {
  std::string id;
  std::string order_item_id;
  std::int32_t quantity = 0;
  std::string item_id;
  std::optional<std::string> variant_id;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotPourLine>) {
  using P = KotPourLine;
  return json::record<P>("KotPourLine", column("id", &P::id), column("order_item_id", &P::order_item_id),
                         column("quantity", &P::quantity), column("item_id", &P::item_id),
                         column("variant_id", &P::variant_id));
}

}  // namespace tavolyn::models
