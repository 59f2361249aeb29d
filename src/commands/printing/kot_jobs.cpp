/*
 * Turns KOTs into printer jobs and sends the reprints and cancellation slips among them. Building
 * a job needs the database, while sending needs only the driver and the finished job, so a caller
 * can keep the slow send apart from its database work. A cancellation goes through three steps:
 * load the slip data, build the job for the station's printer, then print it. Reprints and
 * cancellation jobs are extras to the caller's work, so their failures end as an empty result or a
 * log line, while the captain's auto-print and the loading of a single KOT's slip report errors.
 */
#include "commands/printing/kot_jobs.hpp"

#include <algorithm>

#include "commands/printing/kot_print.hpp"
#include "commands/stations/stations.hpp"
#include "common/log.hpp"
#include "models/kots/projections.hpp"
#include "models/row.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/orders/order_store.hpp"

namespace tavolyn::print_commands {
namespace {

// Handed to the driver with each reprint and cancellation slip as its limit of tries.
constexpr std::uint32_t kAttempts = 3;

// Picks tickets that are on paper and still open: an unprinted one has no paper to replace, and a
// completed or cancelled one needs no new copy.
constexpr std::string_view kReprintableKotsSql =
    "SELECT id FROM kots WHERE order_id = ?1 AND printed = 1 AND status NOT IN ('completed', 'cancelled')";

auto logger() { return log::get("tavolyn_lib::commands::printing"); }

// Keeps the two ways the items query can fail apart in the message; shared by the captain's
// auto-print and the cancellation slip.
std::string items_failure(const KotItemsError& e) {
  return (e.step == KotItemsError::Step::prepare ? "Failed to prepare KOT items query: " : "Failed to query KOT items: ") +
         e.error.text();
}

}  // namespace

// The query sets no order, so callers must not rely on the sequence of the ids.
db::DbResult<std::vector<std::string>> query_reprintable_kot_ids(db::Connection& conn, std::string_view order_id) {
  return conn.query_column<std::string>(kReprintableKotsSql, order_id);
}

// Has three outcomes: an error when the data can't be read, an empty value when there is nothing
// to print, and otherwise a job. It neither sends the job nor marks the KOT as printed; that is
// left to the caller.
Result<std::optional<CaptainKotPrintJob>> auto_print_captain_kot(db::Connection& conn, std::string_view kot_id) {
  const std::string id(kot_id);
  auto settings = models::read_settings<models::KotPrinterSettings>(conn);
  if (!settings) return err("Failed to read printer settings: " + settings.error().text());
  auto kot = query_kot_by_id(conn, id);
  if (!kot) return err("KOT " + id + " not found: " + kot.error().text());
  // Already on paper, so this is an empty success and not an error; asking again for a printed KOT
  // gives no second ticket.
  if (kot->printed) return std::optional<CaptainKotPrintJob>{};
  // Completes the KOT read above, whose printed flag had to be checked first, instead of loading
  // it anew. The KOT is moved from and must not be used after this.
  auto ticket = complete_kot_ticket(conn, std::move(kot).value());
  if (!ticket) {
    const auto& e = ticket.error();
    // Only the two item steps have wording of their own. Any other step, including one added
    // later, is reported as a missing order.
    switch (e.step) {
      case KotLoadError::Step::items_prepare:
        return err(items_failure({KotItemsError::Step::prepare, e.error}));
      case KotLoadError::Step::items_query: return err(items_failure({KotItemsError::Step::query, e.error}));
      default: return err("Order not found for KOT " + id + ": " + e.error.text());
    }
  }
  // The printer depends on the ticket's station, so it can be chosen only once the ticket is
  // loaded.
  auto choice = choose_kot_printer(conn, ticket->kot.station, *settings, true);
  // A till without a KOT printer is a normal setup: it is logged and skipped, so the order itself
  // doesn't fail.
  if (!choice) {
    logger()->warn("KOT printer not configured, skipping auto-print for captain KOT {}", id);
    return std::optional<CaptainKotPrintJob>{};
  }
  // The layout gets 1 for an 80mm printer and 0 for any other, so the bytes fit only the printer
  // chosen here and can't be sent to one of another width.
  return std::optional<CaptainKotPrintJob>(CaptainKotPrintJob{
      id, kot_target(*choice, ticket->kot.station), printing::build_kot_ticket(*ticket, choice->is_80mm ? 1 : 0)});
}

// The banner goes only into the log and the job; what the paper shows comes from old_table and
// customer_updated. Callers must keep the two in agreement.
std::optional<KotReprintJob> build_kot_reprint(db::Connection& conn, std::string_view kot_id,
                                               std::optional<std::string> old_table, bool customer_updated,
                                               std::string_view banner) {
  auto settings = models::read_settings<models::KotPrinterSettings>(conn);
  if (!settings) return std::nullopt;
  auto ticket = load_kot_ticket(conn, kot_id);
  if (!ticket) return std::nullopt;
  // Both marks must be set before the layout is built below, as the bytes are fixed from then on.
  ticket->old_table = std::move(old_table);
  ticket->customer_updated = customer_updated;
  auto choice = choose_kot_printer(conn, ticket->kot.station, *settings, true);
  if (!choice) {
    logger()->warn("KOT printer not configured, skipping {} reprint for KOT {}", banner, kot_id);
    return std::nullopt;
  }
  return KotReprintJob{kot_target(*choice, ticket->kot.station),
                       printing::build_kot_ticket(*ticket, choice->is_80mm ? 1 : 0), std::string(kot_id),
                       std::string(banner)};
}

// Returns nothing on purpose: the change that led to the reprint stands whether or not the paper
// comes out.
void send_kot_reprint(const printing::Printers& printers, const KotReprintJob& job) {
  auto sent = printers.send(job.target, job.bytes, kAttempts);
  if (sent) {
    logger()->info("Reprinted KOT {} with {} banner", job.kot_id, job.banner);
  } else {
    logger()->error("Failed to reprint KOT {} with {}: {} — not blocking caller", job.kot_id, job.banner,
                    sent.error().display());
  }
}

namespace {

// The slip's headings (KOT, order, station), without its lines.
Result<printing::KotCancellationSlipData> slip_heading(db::Connection& conn, const std::string& id, std::string reason,
                                                       std::string cancelled_by, std::string cancelled_at) {
  // The KOT is read first because its order id leads to the order's header.
  auto kot = query_cancellation_kot_header(conn, id);
  if (!kot) return err("KOT " + id + " not found: " + kot.error().text());
  auto order = query_cancellation_order_header(conn, kot->order_id);
  if (!order) return err("Order not found for KOT " + id + ": " + order.error().text());
  // The lines stay empty here, since one caller fills in the whole KOT and the other a single
  // order line with its own quantity.
  printing::KotCancellationSlipData slip;
  slip.kot_number = std::move(kot->kot_number);
  slip.station = std::move(kot->station);
  slip.order_number = std::move(order->order_number);
  slip.order_type = std::move(order->order_type);
  slip.table_number = std::move(order->table_number);
  slip.customer_name = std::move(order->customer_name);
  slip.reason = std::move(reason);
  slip.cancelled_by = std::move(cancelled_by);
  slip.cancelled_at = std::move(cancelled_at);
  // Must follow the station's assignment above, and reads it from the slip because the KOT's own
  // copy has been moved away.
  slip.station_display_name = stations::get_station_display_name(conn, slip.station);
  return slip;
}

// The KOT lines that carry an order line, newest first: the order in which a
// cancellation takes units off them.
constexpr std::string_view kLineKotsSql =
    "SELECT ki.kot_id, k.status, ki.item_name, ki.variant_name, ki.quantity FROM kot_items ki "
    "JOIN kots k ON k.id = ki.kot_id WHERE ki.order_item_id = ?1 ORDER BY ki.created_at DESC";


}  // namespace

// Lists the whole KOT with its full quantities and doesn't look at its status; choosing which KOTs
// deserve a slip is the caller's part.
Result<printing::KotCancellationSlipData> load_kot_cancellation_slip(db::Connection& conn, std::string_view kot_id,
                                                                     std::string reason, std::string cancelled_by,
                                                                     std::string cancelled_at) {
  const std::string id(kot_id);
  auto slip = TRY(slip_heading(conn, id, std::move(reason), std::move(cancelled_by), std::move(cancelled_at)));
  auto items = query_kot_items(conn, id);
  if (!items) return err(items_failure(items.error()));
  for (auto& item : *items) {
    slip.items.push_back({std::move(item.item_name), std::move(item.variant_name), item.quantity,
                          std::move(item.addon_names)});
  }
  return slip;
}

// Makes one slip for each open KOT line that loses units. Without a cancelled count the whole line
// goes, each KOT line with its full quantity. With a count of 3 and KOT lines of 2 (newest) and 4,
// the newest gives up 2 and the older 1, so the slips say 2 and 1.
std::vector<printing::KotCancellationSlipData> load_line_cancellation_slips(
    db::Connection& conn, std::string_view order_item_id, std::optional<std::int32_t> cancelled, std::string_view reason,
    std::string_view cancelled_by, std::string_view cancelled_at) {
  auto on_kots = conn.query_map(kLineKotsSql, models::RowReader<models::KotLineOfOrderLine>{}, order_item_id);
  std::vector<printing::KotCancellationSlipData> slips;
  // A failed query and a line never sent to the kitchen look the same to the caller: no slips.
  if (!on_kots || on_kots->empty()) return slips;
  // Only one order line is asked for, so the first entry found is its own. If the lookup fails,
  // the slips are still made, without add-on names.
  auto addons = orders::query_line_addons(conn, {std::string(order_item_id)});
  std::optional<std::vector<std::string>> names;
  if (addons && !addons->empty()) {
    names.emplace();
    for (const auto& addon : addons->begin()->second) names->push_back(addon.addon_name);
  }
  // The 0 is just a filler: left is read only when a count was given.
  std::int32_t left = cancelled.value_or(0);
  for (auto& line : *on_kots) {
    const std::int32_t taken = cancelled ? std::min(line.quantity, left) : line.quantity;
    // Units are counted off before the status check, so finished KOTs use up their share. With 3
    // cancelled, a completed newest line of 2 takes 2 and gets no slip, and an open older line of
    // 4 gets a slip for 1. Skipping first would tell the older station to drop 3.
    if (cancelled) left -= taken;
    if (taken < 1 || line.status == "completed" || line.status == "cancelled") continue;
    auto slip = slip_heading(conn, line.kot_id, std::string(reason), std::string(cancelled_by), std::string(cancelled_at));
    // Loses only this KOT's slip; its units stay counted, so the later slips keep their right
    // numbers.
    if (!slip) continue;
    // The names are copied, not moved, because the next KOT's slip needs them too.
    slip->items.push_back({std::move(line.item_name), std::move(line.variant_name), taken, names});
    slips.push_back(std::move(slip).value());
  }
  return slips;
}

// Merges the order's open KOTs by station. If KOTs 12 and 14 are at one station and 13 at another,
// the result is a slip numbered "12, 14" with the lines of both, and a slip for 13. It looks for
// open KOTs, so it must run before they are marked cancelled.
std::vector<printing::KotCancellationSlipData> load_order_cancellation_slips(db::Connection& conn,
                                                                             std::string_view order_id,
                                                                             std::string_view reason,
                                                                             std::string_view cancelled_by,
                                                                             std::string_view cancelled_at) {
  std::vector<printing::KotCancellationSlipData> slips;
  // Oldest first, with the id settling ties, so the joined numbers and the lines come out in a
  // steady order.
  auto open = conn.query_column<std::string>(
      "SELECT id FROM kots WHERE order_id = ?1 AND status NOT IN ('completed', 'cancelled') ORDER BY created_at, id",
      order_id);
  if (!open) return slips;
  for (const auto& kot_id : *open) {
    auto slip = load_kot_cancellation_slip(conn, kot_id, std::string(reason), std::string(cancelled_by),
                                           std::string(cancelled_at));
    // One unreadable KOT doesn't hold back the slips of the others.
    if (!slip) continue;
    // A station's printer gets one slip for all of the order's tickets it holds.
    auto same = std::find_if(slips.begin(), slips.end(), [&](const auto& s) { return s.station == slip->station; });
    // The first KOT of a station gives the slip its heading; later ones add only their number and
    // lines, as the order, reason and time are the same for all.
    if (same == slips.end()) {
      slips.push_back(std::move(slip).value());
      continue;
    }
    same->kot_number += ", " + slip->kot_number;
    for (auto& item : slip->items) same->items.push_back(std::move(item));
  }
  return slips;
}

// Works for a slip of one KOT or of several merged ones; for the latter the job's kot_number is
// the joined list, which then shows up in the logs.
std::optional<KotCancellationPrintJob> build_kot_cancellation_slip(db::Connection& conn,
                                                                   const printing::KotCancellationSlipData& slip) {
  auto settings = models::read_settings<models::KotPrinterSettings>(conn);
  if (!settings) return std::nullopt;
  // Printer settings are read when the job is built, so the slip goes to the printer that serves
  // the station now, even if the ticket was printed elsewhere.
  auto choice = choose_kot_printer(conn, slip.station, *settings, true);
  if (!choice) {
    logger()->warn("KOT printer not configured, skipping cancellation slip for KOT #{}", slip.kot_number);
    return std::nullopt;
  }
  return KotCancellationPrintJob{slip.kot_number, kot_target(*choice, slip.station),
                                 printing::build_kot_cancellation_layout(slip, choice->is_80mm ? 1 : 0)};
}

// A failure is logged as a warning and not returned, so no caller can mistake a lost slip for a
// failed cancellation.
void print_kot_cancellation_slip(const printing::Printers& printers, const KotCancellationPrintJob& job) {
  auto sent = printers.send(job.target, job.bytes, kAttempts);
  if (sent) {
    logger()->info("Printed cancellation slip for KOT #{}", job.kot_number);
  } else {
    logger()->warn("Failed to print cancellation slip for KOT #{}: {} — cancellation not affected", job.kot_number,
                   sent.error().display());
  }
}

}  // namespace tavolyn::print_commands
