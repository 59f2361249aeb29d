/*
 * Writes points rows and settles what an undone order still owes when its earn or redemption
 * arrives late. take_back_what_came_late reads the late row, gets the share undone and the points
 * owed from the ledger rules, and books up to two steps, a restore and then a reversal. Each goes
 * through book_points_step, which moves the customer's figure, has insert_points_row write the
 * row, and raises the order's running total inside one savepoint. The row's reference id marks a
 * step as done, so it is looked up before booking.
 */
#include "records/loyalty/points_store.hpp"

#include <cstdio>
#include <vector>

#include "common/log.hpp"
#include "common/random.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"
#include "records/loyalty/redemption.hpp"
#include "records/orders/order_store.hpp"

namespace tavolyn::loyalty {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::loyalty";

// The row a late take-back answers: whose points, of which order.
struct LateRow {
  // The query joins on the order, and `order_id` stays optional to match the column.
  std::string customer_id;
  std::string type;
  std::optional<std::string> order_id;
  std::string status;  // its order's
};
constexpr auto json_record(std::type_identity<LateRow>) {
  using R = LateRow;
  return json::record<R>("LateRow", models::column("customer_id", &R::customer_id), models::column("type", &R::type),
                         models::column("order_id", &R::order_id), models::column("status", &R::status));
}

// Exact match on the whole reference id, over all customers. A query that fails counts as not
// held.
bool reference_held(db::Connection& conn, const std::string& reference) {
  return conn.query_one<bool>("SELECT EXISTS(SELECT 1 FROM loyalty_transactions WHERE reference_id = ?1)", reference)
      .value_or(false);
}

// snprintf cuts the text at the buffer's size, so a huge amount is shortened, not written past the
// end.
std::string two_decimals(double x) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

}  // namespace

// Writes `balance_after` as given and does not touch the customer's figure; a caller that wants
// the two to agree moves the figure first, as book_points_step does.
Result<std::string> insert_points_row(db::Connection& conn, const LedgerEntry& e) {
  std::string id = "lt_" + new_uuid_v4();
  auto inserted = conn.execute(
      "INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, order_id, "
      "reference_id, description, created_by, terminal_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      id, e.customer_id, e.transaction_type, e.points, e.balance_after, e.order_id, e.reference_id, e.description,
      e.created_by, db::get_terminal_id_or_default(conn));
  if (!inserted) return err("Failed to create loyalty transaction: " + inserted.error().text());
  return id;
}

// The order of steps matters: the figure is moved, read back, and then written into the row as its
// balance after. With a figure of 40 and points of -52, the row carries -52 and a balance of -12.
Result<std::int32_t> book_points_step(db::Connection& conn, const PointsStep& step) {
  // The early returns below leave before the commit, so a failure at the row or at the order's
  // total does not keep a moved figure without them.
  auto sp = conn.savepoint("loyalty_step");
  if (!sp) return err(sp.error().text());
  // A copy, because the step is const and its balance_after is filled in here.
  LedgerEntry e = step.entry;
  // Two statements, so that lifetime_spent is left alone unless a new value is given. A NULL
  // figure counts as 0 and becomes the points moved.
  auto moved = step.new_lifetime
                   ? conn.execute("UPDATE customers SET loyalty_points = COALESCE(loyalty_points, 0) + ?2, "
                                  "lifetime_spent = ?3, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
                                  e.customer_id, e.points, *step.new_lifetime)
                   : conn.execute("UPDATE customers SET loyalty_points = COALESCE(loyalty_points, 0) + ?2, "
                                  "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
                                  e.customer_id, e.points);
  if (!moved) return err(step.figure_error + moved.error().text());
  // Read back from the row instead of computed, so the ledger records what the database now holds.
  auto figure = conn.query_one<std::int32_t>("SELECT loyalty_points FROM customers WHERE id = ?1", e.customer_id);
  if (!figure) return err(step.figure_error + figure.error().text());
  e.balance_after = *figure;
  TRY(insert_points_row(conn, e));
  if (e.order_id) {
    // `order_added` carries two units: an amount of money for a restore, and a count of points for
    // a reversal, hence the cast.
    auto order = step.restores ? orders::add_loyalty_amount_restored(conn, *e.order_id, step.order_added)
                               : orders::add_loyalty_points_reversed(conn, *e.order_id,
                                                                     static_cast<std::int64_t>(step.order_added));
    if (!order) {
      return err(std::string(step.restores ? "Failed to update order loyalty_amount_restored: "
                                           : "Failed to update order loyalty_points_reversed: ") +
                 order.error().text());
    }
  }
  if (auto released = sp->commit(); !released) return err(released.error().text());
  return e.balance_after;
}

// Safe to repeat for one row: what a first run books is counted by order_points as given or taken
// back, so a second run finds that much less owed. The result holds what was booked here, not what
// was owed.
Result<PointsOwed> take_back_what_came_late(db::Connection& conn, std::string_view row_id) {
  PointsOwed done;
  // The inner join and the type filter make an unknown id, a row without a stored order, or
  // another type of row come back empty, which ends the call with nothing done.
  auto rows = conn.query_map(
      "SELECT t.customer_id, t.transaction_type AS type, t.order_id, COALESCE(o.status, '') AS status FROM "
      "loyalty_transactions t JOIN orders o ON o.id = t.order_id WHERE t.id = ?1 AND t.transaction_type IN "
      "('earn', 'redeem')",
      models::RowReader<LateRow>{}, row_id);
  if (!rows) return err(rows.error().text());
  if (rows->empty() || !rows->front().order_id) return done;
  const LateRow& late = rows->front();
  const std::string& order_id = *late.order_id;
  const double share = TRY(undone_share(conn, order_id));
  if (!(share > 0)) return done;
  // Worked out once for both steps. The restore below changes `given_back` and not `taken_back`,
  // so `owed.take` still holds after it. Example: an earn of 52 arriving after a quarter of its
  // order was refunded owes 13.
  const PointsOwed owed = points_owed(TRY(order_points(conn, order_id)), share);
  if (owed.take < 1 && owed.give < 1) return done;
  // An order undone whole keeps one key of each kind, whoever writes it
  // first: another till's reconciliation of the same order meets it.
  const bool whole = late.status == "cancelled";
  // For order o3 and late row lt_9, a cancelled order gets "restore:o3" while that key is free,
  // and "late_restore:lt_9" once it is taken. An order undone in part goes straight to the row's
  // key, leaving the order's key unused.
  const auto key = [&](const char* own, const char* of_row) {
    const std::string order_key = std::string(own) + order_id;
    if (whole && !reference_held(conn, order_key)) return order_key;
    return std::string(of_row) + std::string(row_id);
  };
  auto log = log::get(kLogTarget);
  if (owed.give >= 1) {
    const std::string reference = key("restore:", "late_restore:");
    // The order's key was just found free, so this matters for the row's key: if held, this late
    // row was answered before and is not booked again.
    if (!reference_held(conn, reference)) {
      const LoyaltySettings settings = TRY(load_loyalty_settings(conn));
      // The money value of the points at today's setting: 20 points at 0.25 make 5.00. It goes
      // into the description and the order's restored amount; a rate of zero or less gives 0 and
      // the points are still restored.
      const double amount = settings.redemption_rate > 0 ? double(owed.give) * settings.redemption_rate : 0;
      const auto points = static_cast<std::int32_t>(owed.give);
      const std::int32_t balance = TRY(book_points_step(
          conn, {.figure_error = "Failed to update customer points for restore: ",
                 .entry = {.customer_id = late.customer_id,
                           .transaction_type = "restore",
                           .points = points,
                           .order_id = order_id,
                           .reference_id = reference,
                           .description = "Restored " + std::to_string(points) + " points (" + two_decimals(amount) +
                                          " redemption of an order refunded before it came)"},
                 .restores = true,
                 .order_added = amount}));
      log->info("Points restored late: customer={}, order={}, points={}, balance={}", late.customer_id, order_id,
                points, balance);
      // Set after the step succeeded, so a restore skipped for a held key is reported as 0.
      done.give = owed.give;
    }
  }
  if (owed.take >= 1) {
    const std::string reference = key("reversal:", "late_reversal:");
    if (!reference_held(conn, reference)) {
      const auto points = static_cast<std::int32_t>(owed.take);
      // The sign differs by place: 13 points owed go into the row and the customer's figure as
      // -13, and into the order's reversed total as +13. If this step fails, the restore above has
      // already committed its own savepoint, and undoing it is left to the caller's transaction.
      const std::int32_t balance = TRY(book_points_step(
          conn, {.figure_error = "Failed to update customer points for reversal: ",
                 .entry = {.customer_id = late.customer_id,
                           .transaction_type = "reversal",
                           .points = -points,
                           .order_id = order_id,
                           .reference_id = reference,
                           .description = "Reversed " + std::to_string(points) +
                                          " points: earned on an order refunded before they came"},
                 .order_added = double(points)}));
      log->info("Points reversed late: customer={}, order={}, points={}, balance={}", late.customer_id, order_id,
                points, balance);
      done.take = owed.take;
    }
  }
  return done;
}

}  // namespace tavolyn::loyalty
