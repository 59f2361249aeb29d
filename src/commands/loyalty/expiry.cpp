/*
 * Takes away the loyalty points of customers who have been inactive for the configured number of
 * months. One query lists who is due; a second path expires a single customer, and the batch feeds
 * the first into the second. Both apply the same kDueCondition, so a customer who became active
 * after being listed is left alone. Each expiry empties the balance and writes a matching ledger
 * entry inside one savepoint, under a reference that allows one expiry per customer and calendar
 * month.
 */
#include "commands/loyalty/expiry.hpp"

#include <string>

#include "commands/customers/customer_store.hpp"
#include "commands/loyalty/loyalty.hpp"
#include "common/log.hpp"
#include "models/row.hpp"

namespace tavolyn::loyalty {
namespace {

// Due: active, with points, and no loyalty activity since N months before
// the UTC now (or none at all). Both sides go through julianday(), so an
// activity time written in another text form (a full sync's, say) still
// compares as the instant it names.
constexpr const char* kDueCondition =
    "loyalty_points > 0 AND is_active = 1 AND (last_loyalty_activity_at IS NULL OR "
    "julianday(last_loyalty_activity_at) < julianday('now', '-' || ?1 || ' months'))";

}  // namespace

Result<std::vector<models::PointsExpiryCandidate>> find_expiry_candidates(db::Connection& conn) {
  auto settings = TRY(load_loyalty_settings(conn));
  std::vector<models::PointsExpiryCandidate> out;
  // Expiry that is switched off, or set to zero months or fewer, yields an empty list and not an
  // error.
  if (!settings.loyalty_enabled || settings.points_expiry_months <= 0) return out;
  // months_inactive counts blocks of 30 days, cut to a whole number: 95 days give 3. The due test
  // uses calendar months, so the two can differ slightly. Customers without any activity are
  // measured from created_at and sort first, as IS NOT NULL is 0 for them.
  auto stmt = conn.prepare_cached(
      std::string("SELECT id, name, phone, loyalty_points, last_loyalty_activity_at, "
                  "CAST((julianday('now') - julianday(COALESCE(last_loyalty_activity_at, created_at))) / 30 "
                  "AS INTEGER) AS months_inactive FROM customers WHERE ") +
      kDueCondition + " ORDER BY last_loyalty_activity_at IS NOT NULL, julianday(last_loyalty_activity_at), id");
  if (!stmt) return err("Failed to prepare expiry query: " + stmt.error().text());
  if (auto bound = stmt->bind_all(settings.points_expiry_months); !bound) {
    return err("Failed to query eligible customers: " + bound.error().text());
  }
  models::RowReader<models::PointsExpiryCandidate> read;
  for (;;) {
    // A step has three outcomes: an error, no further row, or a row to read.
    auto has_row = stmt->step();
    if (!has_row) return err("Failed to query eligible customers: " + has_row.error().text());
    if (!*has_row) break;
    auto candidate = read(stmt->row());
    if (!candidate) return err("Failed to collect expiry results: " + candidate.error().text());
    out.push_back(std::move(*candidate));
  }
  return out;
}

Result<models::CustomerPointsExpiry> expire_inactive_points(db::Connection& conn, std::string_view customer_id) {
  models::CustomerPointsExpiry out{.customer_id = std::string(customer_id)};
  auto settings = TRY(load_loyalty_settings(conn));
  const std::int32_t months = settings.points_expiry_months;
  if (!settings.loyalty_enabled || months <= 0) {
    out.expiry_skipped = true;
    return out;
  }
  // The month is UTC, as in the due test. Customer c1 in March 2031 gets "expire:c1:2031-03", and
  // a second call that month finds it and stops.
  std::string month = conn.query_one<std::string>("SELECT strftime('%Y-%m', 'now')").value_or("unknown");
  std::string reference = "expire:" + std::string(customer_id) + ":" + month;
  if (loyalty_reference_exists(conn, reference)) {
    out.already_expired = true;
    return out;
  }
  // The amount is read here because the ledger entry needs it; an inactive or unknown customer
  // ends in an error, not a skip.
  auto balance =
      conn.query_one<std::int32_t>("SELECT loyalty_points FROM customers WHERE id = ?1 AND is_active = 1", customer_id);
  if (!balance) return err("Customer not found or inactive: " + balance.error().text());
  // A customer who is not due keeps the points, whoever asks.
  bool due = *balance >= 1 && conn.query_one<bool>(std::string("SELECT EXISTS(SELECT 1 FROM customers WHERE id = ?2 AND ") +
                                                       kDueCondition + ")",
                                                   months, customer_id)
                                  .value_or(false);
  if (!due) {
    out.expiry_skipped = true;
    return out;
  }
  // Must be read before the balance is emptied; keep_points_rules takes it once the entry exists.
  const std::int64_t opening = TRY(opening_points(conn, customer_id));
  // Emptying the balance, the ledger entry and the points rules belong together: the commit is
  // reached only when all three succeeded.
  auto sp = conn.savepoint("loyalty_expiry");
  if (!sp) return err("Failed to expire customer points: " + sp.error().text());
  auto emptied = customers::expire_loyalty_points(conn, customer_id);
  if (!emptied) return err("Failed to expire customer points: " + emptied.error().text());
  // A balance of 120 is written as -120 points with 0 left.
  const LoyaltyTransaction expired =
      TRY(record_loyalty_transaction(conn, {.customer_id = std::string(customer_id),
                                            .transaction_type = "expire",
                                            .points = -*balance,
                                            .balance_after = 0,
                                            .reference_id = reference,
                                            .description = "Points expired due to " + std::to_string(months) +
                                                           " months of inactivity"}));
  TRY(keep_points_rules(conn, customer_id, expired.id, opening));
  if (auto released = sp->commit(); !released) return err("Failed to expire customer points: " + released.error().text());
  log::get(kLogTarget)->info("Points expired: customer={}, points={}, inactivity_months={}", customer_id, *balance,
                             months);
  out.points_expired = *balance;
  return out;
}

Result<models::PointsExpiryResult> expire_points_batch(db::Connection& conn) {
  auto candidates = TRY(find_expiry_candidates(conn));
  models::PointsExpiryResult out;
  // The candidates are already collected, so no open query runs over the rows being changed. With
  // balances of 120 and 50 and a third customer failing, the result is 3 processed, 2 expired, 1
  // skipped and 170 points.
  for (const auto& candidate : candidates) {
    ++out.customers_processed;
    auto expired = expire_inactive_points(conn, candidate.id);
    // One customer's failure does not stop the batch: it is logged and replaced by a skipped
    // result, which the code below can read like any other.
    if (!expired) {
      log::get(kLogTarget)->warn("Warning: Failed to expire points for customer {}: {}", candidate.id, expired.error());
      expired = models::CustomerPointsExpiry{.customer_id = candidate.id, .expiry_skipped = true};
    }
    if (expired->points_expired > 0) {
      ++out.customers_expired;
      out.total_points_expired += expired->points_expired;
    } else {
      ++out.customers_skipped;
    }
    out.results.push_back(std::move(*expired));
  }
  return out;
}

}  // namespace tavolyn::loyalty
