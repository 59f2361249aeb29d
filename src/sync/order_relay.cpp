#include "sync/order_relay.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>

#include "common/log.hpp"
#include "db/number_series.hpp"
#include "db/temp_tables.hpp"
#include "models/row.hpp"
#include "records/kots/kot_store.hpp"
#include "records/money.hpp"
#include "records/orders/order_store.hpp"
#include "records/payments/payment_store.hpp"
#include "records/table_state.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/full_sync/import.hpp"
#include "sync/full_sync/push_checks.hpp"
#include "sync/full_sync/push_screens.hpp"
#include "sync/change_capture.hpp"

namespace tavolyn::sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::handlers"); }

bool same_keys(const BilledRows& held, const std::set<std::string>& keys) {
  return held.size() == keys.size() &&
         std::equal(held.begin(), held.end(), keys.begin(), [](const auto& row, const auto& key) { return row.first == key; });
}

// A cancellation of one of the order's lines, by its id: whole, or some
// units of it (`units`; a refund's row names lines too, and takes none off).
struct LineCancellation {
  std::optional<std::string> line;
  bool whole = false;
  std::int64_t units = 0;
};

LineCancellation line_cancellation(std::optional<std::string> line, std::string_view type, std::int64_t quantity) {
  return {std::move(line), type == "full_item", type == "partial_qty" ? quantity : 0};
}

using Cancellations = std::map<std::string, LineCancellation>;

// A stored cancellation as cancellations_held selects it.
struct HeldCancellation {
  std::string id;
  std::optional<std::string> order_item_id;
  std::string cancel_type;
  std::int64_t cancelled_qty = 0;
};
constexpr auto json_record(std::type_identity<HeldCancellation>) {
  using R = HeldCancellation;
  return json::record<R>("HeldCancellation", models::column("id", &R::id),
                         models::column("order_item_id", &R::order_item_id),
                         models::column("cancel_type", &R::cancel_type),
                         models::column("cancelled_qty", &R::cancelled_qty));
}

Result<Cancellations> cancellations_held(db::Connection& conn, std::string_view order_id) {
  auto rows = conn.query_map(
      "SELECT id, order_item_id, cancel_type, cancelled_qty FROM order_cancellations WHERE order_id = ?1",
      models::RowReader<HeldCancellation>{}, order_id);
  if (!rows) return err("Failed to read cancellations of order " + std::string(order_id) + ": " + rows.error().text());
  Cancellations out;
  for (auto& c : *rows) {
    out.emplace(std::move(c.id), line_cancellation(std::move(c.order_item_id), c.cancel_type, c.cancelled_qty));
  }
  return out;
}

Cancellations cancellations_of(const OrderRecordsEvent& r) {
  Cancellations out;
  for (const auto& c : r.order_cancellations) {
    if (c.order_id != r.order_id) continue;
    out.insert_or_assign(c.id, line_cancellation(c.order_item_id, c.cancel_type, c.cancelled_qty));
  }
  return out;
}

// An order as hold_open_while_due weighs it.
struct SettledHead {
  std::string status;
  double grand_total = 0;
  std::optional<std::string> stamp;
  bool payment_locked = false;
};
constexpr auto json_record(std::type_identity<SettledHead>) {
  using R = SettledHead;
  return json::record<R>("SettledHead", models::column("status", &R::status),
                         models::column("grand_total", &R::grand_total), models::column("stamp", &R::stamp),
                         models::column("payment_locked", &R::payment_locked));
}

// An order settled on a bill that its merged rows no longer come to (a line
// added on a terminal that had not heard of the payment, a payment taken on
// a bill another terminal had already raised, or a payment cancelled where
// the copy's top lost to a newer one held here) is not paid: as a till's
// cancel_payment leaves it, it stays open as partly paid with the balance
// due while some completed payment remains, and open as before its first
// payment when none does, under the stamp it has, so that the rest is taken
// as on any open order. An open order is held by the same rule: a copy
// that calls it open beside a completed payment (or part paid beside none)
// leaves it as no till's command does, its bill free to change under a
// payment, or locked with nothing paid; the lock is this terminal's and
// follows. Only the till's own orders settled by payments taken here or
// elsewhere: a platform settles its own. True when it was held open.
Result<bool> hold_open_while_due(db::Connection& conn, std::string_view order_id) {
  auto heads = conn.query_map(
      "SELECT status, grand_total, updated_at AS stamp, COALESCE(payment_locked, 0) <> 0 AS payment_locked "
      "FROM orders WHERE id = ?1 AND COALESCE(source, 'pos') = 'pos'",
      models::RowReader<SettledHead>{}, order_id);
  if (!heads) return err(heads.error().text());
  if (heads->empty()) return false;
  const SettledHead& head = heads->front();
  const bool settled = head.status == "paid" || head.status == "completed";
  const bool open = head.status == "active" || head.status == "partially_paid";
  if (!settled && !open) return false;
  if (settled) {
    const double paid = TRY(payments::completed_total(conn, order_id));
    if (commands::to_paise(paid) >= commands::to_paise(head.grand_total)) return false;
  }
  auto remaining = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM payments WHERE order_id = ?1 AND status = 'completed'", order_id);
  if (!remaining) return err(remaining.error().text());
  const bool part_paid = *remaining > 0;
  if (open && part_paid == (head.status == "partially_paid") && part_paid == head.payment_locked) return false;
  const std::string stamp = head.stamp.value_or(format_local_rfc3339(std::chrono::system_clock::now()));
  auto held = part_paid ? orders::mark_partially_paid(conn, order_id, stamp) : orders::reopen_order(conn, order_id, stamp);
  if (!held) return err(held.error().text());
  return *held > 0;
}

// What a change of a ticket wrote beside its status, which the import's
// rule for a copy (forward-only statuses) leaves alone: its first print and
// first stock deduction (each set once, by whoever came first), its
// priority, and its lines' statuses as the kitchen moves them. Only from a
// copy of what one change wrote, which comes in that change's turn; a whole
// copy read at some moment may be older than what is held.
// The kitchen moves a line on its own (a tick, or one taken back): a line
// that comes with its ticket's row (the ticket's sending, the stage its last
// tick moved it to, the primary's placement of a line two tickets carried)
// comes as it stood, and the import has merged it forward only. Laid again,
// a ticket's sending heard after another till's kitchen marked its lines
// would take the marks back for good: a client hears each origin's changes
// after another's, and a catch-up's copy is newer than the changes still to
// come after it.
Status apply_kitchen_marks(db::Connection& conn, const full_sync::FullSyncBundle& copy) {
  std::set<std::string_view> tickets_carried;
  for (const auto& kot : copy.kots) {
    tickets_carried.insert(kot.id);
    if (kot.printed && kot.printed_at) {
      if (auto r = kots::mark_kot_printed(conn, kot.id, *kot.printed_at); !r) return err(r.error().text());
    }
    if (kot.stock_deducted_at) {
      if (auto r = kots::claim_stock_deduction(conn, kot.id, std::string_view(*kot.stock_deducted_at)); !r) {
        return err(r.error().text());
      }
    }
    if (!kot.priority.empty()) {
      if (auto r = kots::set_kot_priority(conn, kot.id, kot.priority); !r) return err(r.error().text());
    }
  }
  for (const auto& line : copy.kot_items) {
    if (line.status.empty() || tickets_carried.contains(line.kot_id)) continue;
    if (auto r = kots::set_kot_line_status(conn, line.kot_id, line.id, line.status); !r) return err(r.error().text());
  }
  return {};
}

}  // namespace

Result<OrderRecordsEvent> read_order_records(db::Connection& conn, std::string_view terminal_id,
                                             std::string_view order_id) {
  return order_records_of(std::string(order_id), TRY(full_sync::export_order_records(conn, terminal_id, order_id)));
}

Result<RelayOutcome> apply_order_records(db::Connection& conn, const OrderRecordsEvent& r, std::string_view sender,
                                         SystemTime now) {
  // One commit for the whole copy: a terminal stopped half-way keeps none
  // of it, and each commit waits for the disk.
  auto tx = conn.immediate_transaction();
  if (!tx) return err("Failed to start relay transaction: " + tx.error().text());
  auto out = TRY(apply_order_records_in_transaction(conn, r, sender, now));
  if (auto committed = tx->commit(); !committed) {
    return err("Failed to commit relay transaction: " + committed.error().text());
  }
  return out;
}

namespace {

// One order's rows of a copy, laid over the rows held here; `written_with`,
// the other orders whose rows came with it (those it moved lines out of).
Result<RelayOutcome> apply_whole_rows(db::Connection& conn, const WholeRows& whole, std::string_view sender,
                                      SystemTime now, const std::vector<std::string>& written_with) {
  RelayOutcome out;
  const OrderRecordsEvent& r = whole.rows;
  // A copy of what one change wrote may carry no order row: a ticket's
  // status, a payment. It applies to the order held here.
  const models::Order* order = r.orders.empty() ? nullptr : &r.orders.front();
  if (order == nullptr) {
    auto held = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM orders WHERE id = ?1", r.order_id);
    if (!held) return err(held.error().text());
    if (*held == 0) {
      // Its order has not reached this terminal yet: the change waits for it.
      return err("FOREIGN KEY constraint failed: order " + r.order_id + " is not held here yet");
    }
  }
  const BilledRows held_before = TRY(billed_rows(conn, r.order_id));
  const Cancellations held_cancellations = TRY(cancellations_held(conn, r.order_id));
  const Cancellations copy_cancellations = cancellations_of(r);

  // The top first, by the relay's own rule: the import's stricter one would
  // leave a copy of the same tick (and an announced headline) behind.
  if (order != nullptr) {
    auto top = orders::merge_relayed_order(conn, *order);
    if (!top) {
      // An owner stored nowhere here (its customer, its creator): the import
      // below says so and skips what hangs on the order.
      logger()->debug("Relayed order {} not taken: {}", r.order_id, top.error().text());
    } else {
      out.top_taken = *top > 0;
      if (!out.top_taken) TRY(answer_an_older_copy(conn, *order));
    }
  }

  // A line cancelled whole, here or where the copy was read, or named
  // deleted by the sender, never comes back from a copy read before its
  // cancellation was heard of, whichever of the two arrives first.
  std::set<std::string> dropped(r.removed_item_ids.begin(), r.removed_item_ids.end());
  for (const auto* known : {&held_cancellations, &copy_cancellations}) {
    for (const auto& [id, c] : *known) {
      if (c.whole && c.line) dropped.insert(*c.line);
    }
  }
  auto keep = [&](const auto& rows, auto line_of) {
    std::decay_t<decltype(rows)> left;
    for (const auto& row : rows) {
      if (!dropped.contains(line_of(row))) left.push_back(row);
    }
    return left;
  };
  const auto lines = keep(r.order_items, [](const auto& l) { return l.id; });

  full_sync::FullSyncBundle bundle;
  // From the terminal that sent it, whatever the order's row says.
  bundle.terminal_id = std::string(sender);
  if (order != nullptr) bundle.sync_date = order->business_date.value_or("");
  bundle.orders = r.orders;
  bundle.order_items = lines;
  bundle.order_item_addons = keep(r.order_item_addons, [](const auto& a) { return a.order_item_id; });
  // Tax rows belong to the top they were computed with: an older copy's
  // would sit beside this terminal's, under other ids.
  if (out.top_taken) bundle.order_tax_breakdowns = r.order_tax_breakdowns;
  bundle.payments = r.payments;
  full_sync::name_the_sender_on_payments(bundle);
  bundle.credit_notes = r.credit_notes;
  bundle.credit_note_items = r.credit_note_items;
  bundle.credit_note_tax_breakdowns = r.credit_note_tax_breakdowns;
  bundle.payment_refunds = r.payment_refunds;
  bundle.payment_refund_tax_breakdowns = r.payment_refund_tax_breakdowns;
  bundle.kots = r.kots;
  bundle.kot_items = keep(r.kot_items, [](const auto& k) { return k.order_item_id; });
  bundle.order_cancellations = r.order_cancellations;
  bundle.kot_cancellations = r.kot_cancellations;
  // A copy of what one change wrote (a change log entry) carries a digest
  // with its order's row, or no order row at all; a whole copy (an older
  // release's), its row. Only a whole copy says by what it lacks that a row
  // is gone: one change carries nothing of what it left alone.
  const bool one_change = !r.billed_digest.empty() || order == nullptr;
  TRY(full_sync::import_bundle_in_transaction(
      conn, bundle, one_change ? full_sync::Carried::one_change : full_sync::Carried::whole_copy, written_with));
  if (one_change) TRY(apply_kitchen_marks(conn, bundle));

  // Deleted where the change was made, or cancelled whole anywhere: such an
  // id never comes back, so it goes here whatever the copy's age, and only
  // from this order.
  for (const auto& id : dropped) {
    auto removed = TRY(full_sync::remove_cancelled_line(conn, r.order_id, id));
    out.removed += removed ? 1 : 0;
  }
  if (out.top_taken) {
    for (const auto& line : lines) {
      if (auto moved = orders::update_relayed_line(conn, line); !moved) return err(moved.error().text());
    }
    // The copy's tax rows replace this terminal's, a component its bill no
    // longer carries going with them: a whole copy's rows are all the
    // order's; one change names those it deleted.
    if (one_change) {
      if (auto gone = orders::delete_tax_rows(conn, r.order_id, r.removed_tax_row_ids); !gone) {
        return err(gone.error().text());
      }
    } else {
      std::vector<std::string> ids;
      for (const auto& row : r.order_tax_breakdowns) ids.push_back(row.id);
      if (auto gone = orders::keep_only_tax_rows(conn, r.order_id, ids); !gone) return err(gone.error().text());
    }
  }
  // Units cancelled where the line's content was not read: each line's
  // quantity now comes from the copy (its top was taken, or the line is new
  // here) or from this terminal, and a part cancellation that the one it
  // came from had not heard of still takes its units off, once.
  bool adjusted = false;
  for (const auto& line : lines) {
    const bool from_copy = out.top_taken || !held_before.contains("line:" + line.id);
    const Cancellations& known = from_copy ? copy_cancellations : held_cancellations;
    const Cancellations& other = from_copy ? held_cancellations : copy_cancellations;
    std::int64_t unseen = 0;
    for (const auto& [id, c] : other) {
      if (c.line == line.id && !known.contains(id)) unseen += c.units;
    }
    if (unseen == 0) continue;
    adjusted = true;
    auto now_held = conn.query_optional<std::int64_t>("SELECT quantity FROM order_items WHERE id = ?1", line.id);
    if (!now_held) return err(now_held.error().text());
    if (!*now_held) continue;
    const std::int64_t left = **now_held - unseen;
    if (left <= 0) {
      // Two part cancellations of one line that together take it all.
      out.removed += TRY(full_sync::remove_cancelled_line(conn, r.order_id, line.id)) ? 1 : 0;
      continue;
    }
    auto price = conn.query_one<double>("SELECT unit_price FROM order_items WHERE id = ?1", line.id);
    if (!price) return err(price.error().text());
    auto set = orders::set_line_quantity(conn, line.id, static_cast<std::int32_t>(left), left * *price);
    if (!set) return err(set.error().text());
  }
  // The top now here was billed over some rows: the copy's when it was
  // taken (every line it carries, a dropped one included), else this
  // terminal's own as they stood before. Rows that differ from those (the
  // order was changed on two terminals at once, or a line was dropped) make
  // the bill of what is held, by this terminal's own rules, under the stamp
  // the order already had.
  const BilledRows held = TRY(billed_rows(conn, r.order_id));
  bool stale = adjusted || whole.incomplete;
  if (out.top_taken && !r.billed_digest.empty()) {
    // A copy of what one change wrote names the rows its bill counts by
    // their digest.
    stale = stale || TRY(billed_digest(conn, r.order_id)) != r.billed_digest;
  } else if (out.top_taken) {
    std::set<std::string> billed;
    for (const auto& line : r.order_items) billed.insert("line:" + line.id);
    for (const auto& addon : r.order_item_addons) billed.insert("addon:" + addon.id);
    stale = stale || !same_keys(held, billed);
  } else {
    stale = stale || held != held_before;
  }
  if (stale) {
    TRY(full_sync::rebill_keeping_stamp(conn, r.order_id, now));
    out.recomputed = true;
  }
  out.held_open = TRY(hold_open_while_due(conn, r.order_id));
  out.overpaid = TRY(payments::overpaid_amount(conn, r.order_id));
  if (out.overpaid > 0) {
    logger()->warn("Order {} is paid {} beyond its bill: its payments are kept, the excess is to be refunded",
                   r.order_id, payments::amount_text(out.overpaid));
  }
  return out;
}

// The order the change moved lines or KOTs into first, which moves them
// here; then each order they left, over the lines it holds now.
Result<RelayOutcome> apply_with_orders_left(db::Connection& conn, const WholeRows& whole, std::string_view sender,
                                            SystemTime now, const std::vector<std::string>& written_with) {
  std::vector<std::string> with = written_with;
  for (const auto& from : whole.moved_from) with.push_back(from.rows.order_id);
  RelayOutcome out = TRY(apply_whole_rows(conn, whole, sender, now, with));
  for (const auto& from : whole.moved_from) {
    (void)TRY(apply_with_orders_left(conn, from, sender, now, {whole.rows.order_id}));
  }
  return out;
}

}  // namespace

Result<RelayOutcome> apply_order_records_in_transaction(db::Connection& conn, const OrderRecordsEvent& copy,
                                                        std::string_view sender, SystemTime now) {
  // A copy may carry only the columns its change wrote of the rows it
  // rewrote where they stand: laid over the rows held here.
  return apply_whole_rows_in_transaction(conn, TRY(whole_rows_of(conn, copy)), sender, now);
}

Result<RelayOutcome> apply_whole_rows_in_transaction(db::Connection& conn, const WholeRows& whole,
                                                     std::string_view sender, SystemTime now) {
  // Another terminal's rows, and what this terminal works out of them by its
  // own rules (a bill made again, a settled order held open): every
  // terminal does the same with the same rows, so none of it is logged here.
  const db::ReceivedWrites received(conn);
  return apply_with_orders_left(conn, whole, sender, now, {});
}

namespace {

// The rows of `more` after those of `bundle`, list by list.
void append_rows(full_sync::FullSyncBundle& bundle, full_sync::FullSyncBundle&& more) {
  const auto append = [](auto& into, auto& rows) {
    into.insert(into.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  };
  append(bundle.orders, more.orders);
  append(bundle.order_items, more.order_items);
  append(bundle.order_item_addons, more.order_item_addons);
  append(bundle.order_tax_breakdowns, more.order_tax_breakdowns);
  append(bundle.payments, more.payments);
  append(bundle.payment_refunds, more.payment_refunds);
  append(bundle.kots, more.kots);
  append(bundle.kot_items, more.kot_items);
  append(bundle.payment_refund_tax_breakdowns, more.payment_refund_tax_breakdowns);
  append(bundle.credit_notes, more.credit_notes);
  append(bundle.credit_note_items, more.credit_note_items);
  append(bundle.credit_note_tax_breakdowns, more.credit_note_tax_breakdowns);
  append(bundle.order_cancellations, more.order_cancellations);
  append(bundle.kot_cancellations, more.kot_cancellations);
}

// An order's rows as a bundle, with those of the orders it moved lines or
// KOTs out of: the one change they are. The lines the change deleted are
// lines of its order, whoever's: the merge removes them from that order alone.
full_sync::FullSyncBundle bundle_of(OrderRecordsEvent&& r) {
  full_sync::FullSyncBundle bundle;
  bundle.orders = std::move(r.orders);
  bundle.order_items = std::move(r.order_items);
  bundle.order_item_addons = std::move(r.order_item_addons);
  bundle.order_tax_breakdowns = std::move(r.order_tax_breakdowns);
  bundle.payments = std::move(r.payments);
  bundle.payment_refunds = std::move(r.payment_refunds);
  bundle.kots = std::move(r.kots);
  bundle.kot_items = std::move(r.kot_items);
  bundle.payment_refund_tax_breakdowns = std::move(r.payment_refund_tax_breakdowns);
  bundle.credit_notes = std::move(r.credit_notes);
  bundle.credit_note_items = std::move(r.credit_note_items);
  bundle.credit_note_tax_breakdowns = std::move(r.credit_note_tax_breakdowns);
  bundle.order_cancellations = std::move(r.order_cancellations);
  bundle.kot_cancellations = std::move(r.kot_cancellations);
  for (auto& left : r.moved_from) append_rows(bundle, bundle_of(std::move(left)));
  return bundle;
}

// The same of an entry laid over the rows held here.
full_sync::FullSyncBundle bundle_of_whole(WholeRows whole) {
  full_sync::FullSyncBundle bundle = bundle_of(std::move(whole.rows));
  for (auto& left : whole.moved_from) append_rows(bundle, bundle_of_whole(std::move(left)));
  return bundle;
}

}  // namespace

Result<full_sync::FullSyncBundle> rows_of_change(const SyncMessage& change) {
  full_sync::FullSyncBundle bundle;
  if (const auto* r = std::get_if<OrderRecordsEvent>(&change.payload)) {
    bundle = bundle_of(OrderRecordsEvent(*r));
  } else if (const auto* named = std::get_if<RecordsChangedEvent>(&change.payload)) {
    if (!named->bundle.empty()) {
      auto read = full_sync::read_full_sync_bundle(named->bundle);
      if (!read) return err("Failed to read the rows: " + read.error());
      bundle = std::move(read).value();
    }
  } else if (const auto* closed = std::get_if<DayClosedEvent>(&change.payload)) {
    bundle.sync_date = closed->report.report_date;
    bundle.z_reports.push_back(closed->report);
    bundle.z_report_tax_breakdowns = closed->tax_breakdowns;
  }
  bundle.terminal_id = change.terminal_id;
  return bundle;
}

Result<full_sync::FullSyncBundle> screen_change(db::Connection& conn, const SyncMessage& change,
                                                std::optional<WholeRows>* laid) {
  full_sync::FullSyncBundle rows;
  if (const auto* r = std::get_if<OrderRecordsEvent>(&change.payload)) {
    // Judged as the merge will write them: a column sent alone is weighed
    // with the rest of the row it lands on, or a forged status or price
    // would pass where the whole row carrying it is refused.
    WholeRows whole = TRY(whole_rows_of(conn, *r));
    if (laid != nullptr) *laid = whole;
    rows = bundle_of_whole(std::move(whole));
    rows.terminal_id = change.terminal_id;
  } else {
    rows = TRY(rows_of_change(change));
  }
  TRY(full_sync::screen_received(conn, rows, full_sync::Carried::one_change));
  return rows;
}

Status apply_named_records(db::Connection& conn, const RecordsChangedEvent& records, std::string_view sender,
                           bool on_primary) {
  if (records.bundle.empty()) return {};
  auto tx = conn.immediate_transaction();
  if (!tx) return err("Failed to start import transaction: " + tx.error().text());
  TRY(apply_named_records_in_transaction(conn, records, sender, on_primary));
  if (auto committed = tx->commit(); !committed) {
    return err("Failed to commit import transaction: " + committed.error().text());
  }
  return {};
}

Status apply_named_records_in_transaction(db::Connection& conn, const RecordsChangedEvent& records,
                                          std::string_view sender, bool on_primary) {
  if (records.bundle.empty()) return {};
  const db::ReceivedWrites received(conn);
  auto read = full_sync::read_full_sync_bundle(records.bundle);
  if (!read) return err("Failed to read the rows: " + read.error());
  full_sync::FullSyncBundle bundle = std::move(read).value();
  bundle.terminal_id = std::string(sender);
  full_sync::name_the_sender_on_payments(bundle);
  full_sync::bound_received_stamps(bundle, std::chrono::system_clock::now());
  if (on_primary) bundle.master_data.reset();
  // The set-up first: a new role's grants and a new dish's options need it.
  if (!on_primary && bundle.master_data) (void)full_sync::apply_master_tables(conn, *bundle.master_data);
  TRY(full_sync::import_bundle_in_transaction(conn, bundle, full_sync::Carried::one_change));
  return {};
}

namespace {

// The tables whose status named an order not stored here yet: a table's
// status travels live, and may outrun the change log's entry of its order.
// Kept on the connection until the order comes or the table's next status.
constexpr std::string_view kAwaitedOrders =
    "CREATE TEMP TABLE IF NOT EXISTS tables_awaiting_orders (table_id TEXT PRIMARY KEY, order_id TEXT NOT NULL)";

struct AwaitingTable {
  std::string table_id;
};
constexpr auto json_record(std::type_identity<AwaitingTable>) {
  return json::record<AwaitingTable>("AwaitingTable", models::column("table_id", &AwaitingTable::table_id));
}

db::DbResult<bool> awaiting_any(db::Connection& conn) { return db::has_temp_table(conn, "tables_awaiting_orders"); }

}  // namespace

namespace {

db::DbResult<int> take_table_status(db::Connection& conn, const TableStatusChangedEvent& c, std::string_view now) {
  std::optional<std::string> order = c.order_id;
  bool on_its_way = false;
  if (order) {
    auto stored = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM orders WHERE id = ?1", *order);
    on_its_way = stored && *stored == 0;
    if (!stored || *stored == 0) order.reset();
  }
  int written = 0;
  if (c.updated_at) {
    written = TRY(commands::table_state::take_received_state(
        conn, {c.table_id, c.table_number, c.new_status, order, c.covers, c.notes, c.occupied_at, *c.updated_at}));
  } else {
    written =
        TRY(commands::table_state::apply_received_status(conn, c.table_id, c.table_number, c.new_status, order, now));
  }
  if (written == 0) return written;
  const auto table = TRY(conn.query_optional<std::string>(
      "SELECT id FROM (SELECT id, 0 AS rank FROM tables WHERE id = ?1 AND ?2 IS NOT NULL UNION ALL "
      "SELECT id, 1 FROM tables WHERE table_number = ?2 AND ?1 IS NOT NULL) ORDER BY rank LIMIT 1",
      c.table_id, c.table_number));
  if (!table) return written;
  if (TRY(awaiting_any(conn))) TRY(conn.execute("DELETE FROM temp.tables_awaiting_orders WHERE table_id = ?1", *table));
  if (on_its_way && c.new_status != "available") {
    TRY(conn.execute_batch(std::string(kAwaitedOrders)));
    TRY(conn.execute("INSERT OR REPLACE INTO temp.tables_awaiting_orders (table_id, order_id) VALUES (?1, ?2)", *table,
                     *c.order_id));
  }
  // Judged as it now stands, whatever the change said of it.
  if (auto judged = commands::table_state::judge_received_table(conn, *table); !judged) {
    return err(db::DbError::other(judged.error()));
  }
  return written;
}

}  // namespace

db::DbResult<int> apply_table_status(db::Connection& conn, const TableStatusChangedEvent& c, std::string_view now) {
  // A state refused leaves the table as it was, in a transaction of the
  // caller's or on its own.
  auto taking = TRY(conn.savepoint("received_table_state"));
  const int written = TRY(take_table_status(conn, c, now));
  TRY(taking.commit());
  return written;
}

db::DbResult<int> point_tables_at_arrived_order(db::Connection& conn, std::string_view order_id) {
  if (!TRY(awaiting_any(conn))) return 0;
  const auto awaiting = TRY(conn.query_map("SELECT table_id FROM temp.tables_awaiting_orders WHERE order_id = ?1",
                                           models::RowReader<AwaitingTable>{}, order_id));
  int pointed = 0;
  for (const auto& table : awaiting) {
    const int attached = TRY(commands::table_state::attach_arrived_order(conn, table.table_id, order_id));
    pointed += attached;
    // An order seated there before it, open still, keeps the table.
    if (attached > 0) {
      if (auto judged = commands::table_state::judge_received_table(conn, table.table_id); !judged) {
        return err(db::DbError::other(judged.error()));
      }
    }
  }
  TRY(conn.execute("DELETE FROM temp.tables_awaiting_orders WHERE order_id = ?1 AND EXISTS "
                   "(SELECT 1 FROM orders WHERE id = ?1)",
                   order_id));
  return pointed;
}

}  // namespace tavolyn::sync
