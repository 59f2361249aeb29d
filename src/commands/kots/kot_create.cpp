/*
 * Turns an order's pending lines into kitchen tickets, one for each station. write_kots picks the
 * lines, drops those already on a ticket, and stores the tickets without opening a transaction, so
 * its caller must hold one. finish_kots comes after that caller's commit: it may complete an order
 * paid beforehand and announces the new tickets. KotsWritten carries what the second needs from
 * the first, and create_kot_for_captain runs the pair for callers that want both.
 */
#include <map>

#include "commands/kots/events.hpp"
#include "commands/kots/kot_workflow.hpp"
#include "commands/kots/kots.hpp"
#include "commands/orders/events.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "db/business_date.hpp"
#include "db/terminal.hpp"
#include "models/kots/projections.hpp"
#include "models/orders/projections.hpp"
#include "records/kots/kot_store.hpp"
#include "records/orders/order_store.hpp"
#include "records/table_state.hpp"
#include "sync/messages/broadcast.hpp"
#include "sync/messages/kitchen_events.hpp"

namespace tavolyn::kots {
namespace {

// An allergen flag that is not a whole number counts as not set; a dish
// with no station goes to the kitchen, the column's default.
#define WHOLE(column) "CASE WHEN typeof(mi." column ") = 'integer' THEN mi." column " END AS " column
// The CASE has no ELSE, so a flag stored as text reads as NULL instead of failing the row. The
// inner join leaves out a line whose menu item no longer exists. The text must end inside its
// WHERE, because read_candidates appends an id filter to it.
constexpr const char* kCandidates =
    "SELECT oi.id AS line_id, oi.item_id, oi.item_name, oi.variant_name, oi.quantity, oi.notes, "
    "COALESCE(mi.station, 'kitchen') AS station, "
    WHOLE("contains_nuts") ", " WHOLE("contains_gluten") ", " WHOLE("contains_dairy") ", "
    WHOLE("contains_shellfish") ", " WHOLE("contains_eggs") ", " WHOLE("contains_soy") ", "
    WHOLE("contains_sesame") ", " WHOLE("is_vegan")
    " FROM order_items oi JOIN menu_items mi ON oi.item_id = mi.id "
    "WHERE oi.order_id = ?1 AND oi.status = 'pending'";
#undef WHOLE

// A line waiting for a KOT with its allergen tags worked out.
struct Candidate : models::KotCandidateLine {
  // The tags in their stored text form, written to the ticket line as they are; parse_allergens
  // turns them into the list the returned ticket shows.
  std::optional<std::string> allergens;
};

// The reader is passed in so that one serves every row of the query. The flags are handed to
// allergen_tags by position, so their order here matters.
db::DbResult<Candidate> read_candidate(models::RowReader<models::KotCandidateLine>& read, const db::Row& row) {
  auto line = TRY(read(row));
  Candidate c{std::move(line), std::nullopt};
  c.allergens = allergen_tags({c.contains_nuts, c.contains_gluten, c.contains_dairy, c.contains_shellfish,
                               c.contains_eggs, c.contains_soy, c.contains_sesame, c.is_vegan});
  return c;
}

// Numbered placeholders for an IN list: 3 from 2 gives "?2,?3,?4", and a count of 0 gives an empty
// text.
std::string placeholders(std::size_t n, int first) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ",";
    out += "?" + std::to_string(first + static_cast<int>(i));
  }
  return out;
}

// Without an id list every pending line of the order is a candidate; with one, only the pending
// lines it names. An id that is unknown, of another order or no longer pending is passed over
// silently.
Result<std::vector<Candidate>> read_candidates(db::Connection& conn, const commands::CreateKotInput& input) {
  std::string sql = kCandidates;
  if (input.order_item_ids) {
    // An empty list asks for no lines, which is not the same as a missing list.
    if (input.order_item_ids->empty()) return std::vector<Candidate>{};
    // Numbering starts at 2 because ?1 is the order; the binds below follow the same order.
    sql += " AND oi.id IN (" + placeholders(input.order_item_ids->size(), 2) + ")";
  }
  auto stmt = TRY(conn.prepare(sql));
  TRY(stmt.bind(1, input.order_id));
  if (input.order_item_ids) {
    int at = 2;
    for (const auto& id : *input.order_item_ids) TRY(stmt.bind(at++, id));
  }
  std::vector<Candidate> out;
  models::RowReader<models::KotCandidateLine> read;
  while (true) {
    auto has_row = stmt.step();
    if (!has_row) return err("Failed to parse order items: " + has_row.error().text());
    if (!*has_row) break;
    auto c = read_candidate(read, stmt.row());
    // One unreadable line fails the whole reading, so a ticket is never made with a dish silently
    // left off.
    if (!c) return err("Failed to parse order items: " + c.error().text());
    out.push_back(std::move(c).value());
  }
  return out;
}

// Returns the status for write_kots to note whether the order was paid. A paid or partly paid
// order may still send lines; only completed and cancelled ones are refused.
Result<std::string> open_order_status(db::Connection& conn, std::string_view order_id) {
  auto status = conn.query_one<std::string>("SELECT status FROM orders WHERE id = ?1", order_id);
  if (!status) return err("Order not found: " + status.error().text());
  if (*status == "completed" || *status == "cancelled") {
    return err("Cannot create KOT for order with status: " + *status);
  }
  return *status;
}

// Which of the candidates a ticket already carries, whatever that ticket's status. The candidates
// must not be empty, which write_kots checks first.
Result<std::vector<std::string>> lines_on_a_kot(db::Connection& conn, const std::vector<Candidate>& candidates) {
  auto stmt = TRY(conn.prepare("SELECT DISTINCT order_item_id FROM kot_items WHERE order_item_id IN (" +
                               placeholders(candidates.size(), 1) + ")"));
  int at = 1;
  for (const auto& c : candidates) TRY(stmt.bind(at++, c.line_id));
  std::vector<std::string> out;
  models::RowReader<models::KotLineOrderItem> read;
  while (TRY(stmt.step())) out.push_back(TRY(read(stmt.row())).order_item_id);
  return out;
}

using OrderHeader = models::OrderKitchenHeader;

// A header that cannot be read comes back empty: the tickets are still made, without table,
// customer or platform number. The LEFT JOIN keeps orders that have no platform order.
OrderHeader read_header(db::Connection& conn, std::string_view order_id) {
  auto header = conn.query_row(
      "SELECT o.order_type, o.table_number, o.customer_name, o.source, ao.platform_order_number FROM orders o "
      "LEFT JOIN aggregator_orders ao ON ao.order_id = o.id WHERE o.id = ?1",
      models::RowReader<OrderHeader>{}, order_id);
  return header ? *header : OrderHeader{};
}

// The other terminals learn the table's new state from the change log entry
// its write makes (sync/change_capture.hpp).
void occupy_table(db::Connection& conn, std::string_view order_id, const std::string& table_number,
                  const std::string& now) {
  // A table that cannot be marked, or needs no change, does not fail the tickets.
  auto seated = commands::table_state::occupy_table_for_ticket(conn, table_number, order_id, now);
  if (!seated || *seated == 0) return;
  log::get("tavolyn_lib::commands::kot")
      ->info("[KOT] Updated table {} to occupied for order {}", table_number, order_id);
}

}  // namespace

// Stores the tickets and returns them filled in, without reading them back. The caller must hold
// the transaction, since a failure midway leaves earlier tickets for its rollback to undo, and
// must call finish_kots once it has committed.
Result<KotsWritten> write_kots(db::Connection& conn, const Services& services, const commands::CreateKotInput& input,
                               const std::optional<std::string>& captain_id) {
  const std::string& order_id = input.order_id;
  KotsWritten written;
  written.order_id = order_id;
  auto candidates = TRY(read_candidates(conn, input));
  // No pending line at all is an error, whereas pending lines that are all on tickets already give
  // a success with no tickets further down. Callers have to handle both.
  if (candidates.empty()) return err("No pending items found for KOT");
  written.paid_before = TRY(open_order_status(conn, order_id)) == "paid";

  auto taken = TRY(lines_on_a_kot(conn, candidates));
  std::erase_if(candidates, [&](const Candidate& c) {
    return std::find(taken.begin(), taken.end(), c.line_id) != taken.end();
  });
  if (candidates.empty()) return written;

  // The map keeps stations sorted by name, which fixes the order of the ticket numbers: lines for
  // kitchen, bar and kitchen give two tickets, bar numbered first and kitchen second with two
  // lines.
  std::map<std::string, std::vector<Candidate>> groups;
  for (auto& c : candidates) groups[c.station].push_back(std::move(c));

  // Taken once, so the tickets of one send and their lines share the same time.
  std::string now = format_local_rfc3339(services.now());
  std::string today = db::current_business_date(conn, services.now());
  std::string terminal = db::get_terminal_id_or_default(conn);

  std::vector<models::Kot>& kots = written.kots;
  for (const auto& [station, lines] : groups) {
    models::Kot kot;
    kot.id = new_uuid_v4();
    kot.order_id = order_id;
    // The number is drawn for the current business day, while the ticket is stored under the
    // order's own business date, or the first ten characters of its creation time when it has
    // none. The two can differ for an order that runs past the day's change.
    kot.kot_number = TRY(next_kot_number(conn, today));
    auto business_date = conn.query_one<std::optional<std::string>>(
        "SELECT COALESCE(business_date, SUBSTR(created_at, 1, 10)) FROM orders WHERE id = ?1", order_id);
    if (!business_date) return err("Failed to get order business_date: " + business_date.error().text());
    TRY(insert_kot(conn, {kot.id, order_id, kot.kot_number, station, now, *business_date, terminal, captain_id}));
    for (const auto& line : lines) {
      models::KotItem item;
      item.id = new_uuid_v4();
      item.kot_id = kot.id;
      item.order_item_id = line.line_id;
      item.item_name = line.item_name;
      item.variant_name = line.variant_name;
      item.quantity = line.quantity;
      item.notes = line.notes;
      item.status = "pending";
      item.allergens = models::parse_allergens(line.allergens);
      item.created_at = now;
      TRY(insert_kot_line(conn, {item.id, kot.id, line.line_id, line.item_name, line.variant_name, line.quantity,
                                 line.notes, line.allergens, now}));
      // Marked in the same transaction as its ticket row, so neither is stored without the other.
      TRY(orders::mark_line_sent_to_kitchen(conn, line.line_id));
      kot.items.push_back(std::move(item));
    }
    // insert_kot is not given a status or priority, so the returned ticket gets them here.
    kot.station = station;
    kot.status = "pending";
    kot.priority = "normal";
    kot.terminal_id = terminal;
    kot.captain_id = captain_id;
    kot.created_at = now;
    kots.push_back(std::move(kot));
  }

  // Pointers are taken only now that the vectors have stopped growing, as a push_back could move
  // the items they point to. Add-on names are then attached in one call for all the tickets.
  std::vector<models::KotItem*> sent;
  for (auto& kot : kots) {
    for (auto& item : kot.items) sent.push_back(&item);
  }
  TRY(orders::attach_addon_names(conn, sent));
  OrderHeader header = read_header(conn, order_id);
  for (auto& kot : kots) {
    kot.order_type = header.order_type;
    kot.table_number = header.table_number;
    kot.customer_name = header.customer_name;
    kot.source = header.source;
    kot.platform_order_number = header.platform_order_number;
  }
  written.table_number = header.table_number;
  // Only a dine-in order with a table number seats anyone; other orders leave the tables alone.
  if (header.order_type == "dine_in" && header.table_number) occupy_table(conn, order_id, *header.table_number, now);
  return written;
}

// Returns nothing, so a send that is already stored cannot be reported as failed from here.
// Without new tickets it does nothing.
void finish_kots(db::Connection& conn, const Services& services, const KotsWritten& written) {
  const std::string& order_id = written.order_id;
  if (written.paid_before && !written.kots.empty()) {
    auto pending = conn.query_one<bool>(
        "SELECT EXISTS(SELECT 1 FROM order_items WHERE order_id = ?1 AND status = 'pending')", order_id);
    // An order paid before it was sent may be completed only once no line is pending: with 3 lines
    // and 2 sent, it is left alone. A check that cannot be read also leaves it.
    if (pending && !*pending) complete_paid_order_if_kots_done(conn, order_id, services.now());
  }

  auto log = log::get("tavolyn_lib::commands::kot");
  for (const auto& kot : written.kots) {
    sync::broadcast_kot_created(services.sync(), kot, order_id, written.table_number);
    services.emit(kKotCreatedEvent, orders::in_field_order(sync::KotCreatedEvent{kot, order_id, written.table_number}));
    log->debug("Emitted kot:created event for KOT {}", kot.kot_number);
  }
}

// The same as create_kot_for_captain, with no waiter on the tickets.
Result<std::vector<models::Kot>> create_kot(db::Connection& conn, const Services& services, const Actor& actor,
                                            const commands::CreateKotInput& input) {
  return create_kot_for_captain(conn, services, actor, input, std::nullopt);
}

Result<std::vector<models::Kot>> create_kot_for_captain(db::Connection& conn, const Services& services, const Actor&,
                                                        const commands::CreateKotInput& input,
                                                        const std::optional<std::string>& captain_id) {
  // Inside a caller's transaction (a platform order accepted), a savepoint:
  // the tickets stay or go with the caller's change, and a failure here
  // undoes only them.
  auto tx = TRY(conn.in_transaction() ? conn.savepoint("kot_create") : conn.transaction());
  // An error returns before the commit, so none of this call's tickets is kept or announced.
  auto written = TRY(write_kots(conn, services, input, captain_id));
  TRY(tx.commit());
  finish_kots(conn, services, written);
  // Moved explicitly, because returning a member of a local would copy the tickets.
  return std::move(written.kots);
}

}  // namespace tavolyn::kots
