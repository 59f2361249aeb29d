// The import's ledgers: platform orders, the audit log, the waitlist,
// credit, add-ons and offers, credit-note lines, cancellations and the
// kitchen's status changes, loyalty, coupons and discounts.
#include "sync/full_sync/import_plan.hpp"

#include <algorithm>
#include <string>

#include "db/audit_origins.hpp"
#include "db/refund_links.hpp"
#include "records/orders/order_store.hpp"

namespace tavolyn::sync::full_sync::import_plan {
namespace {

// ---- column lists, in statement order ----

constexpr std::string_view kAggregatorOrderColumns[] = {
    "id",         "order_id",   "platform",   "platform_order_id", "platform_order_number", "status",
    "rider_name", "rider_phone", "rider_status", "estimated_delivery_time", "customer_name", "customer_phone",
    "delivery_address", "delivery_instructions", "platform_commission", "platform_discount", "platform_data",
    "created_at", "updated_at", "business_date"};
constexpr std::string_view kAuditLogColumns[] = {"id",        "user_id",   "username",    "action",
                                                 "entity_type", "entity_id", "details",   "terminal_id",
                                                 "created_at", "previous_hash", "entry_hash"};
constexpr std::string_view kWaitlistColumns[] = {"id",         "customer_name", "customer_phone", "party_size",
                                                 "status",     "quoted_wait_minutes", "notes",    "table_id",
                                                 "seated_at",  "cancelled_at",  "created_by",     "terminal_id",
                                                 "created_at", "updated_at"};
constexpr std::string_view kCreditTransactionColumns[] = {
    "id",        "customer_id",     "transaction_type", "amount",     "balance_after", "order_id", "payment_method",
    "reference_number", "notes",    "idempotency_key",  "created_by", "created_by_name", "terminal_id", "created_at"};
constexpr std::string_view kOrderOfferColumns[] = {"id",         "order_id",        "offer_id",
                                                   "offer_name", "discount_amount", "applied_automatically",
                                                   "items_affected", "created_at"};
constexpr std::string_view kCreditNoteItemColumns[] = {"id",        "credit_note_id", "order_item_id", "item_name",
                                                       "variant_name", "quantity",    "unit_price",    "tax_rate",
                                                       "total_price", "hsn_code",     "created_at"};
constexpr std::string_view kOrderCancellationColumns[] = {
    "id",           "order_id",   "order_item_id", "item_name", "original_qty", "cancelled_qty", "cancel_type",
    "reason",       "cancelled_by", "cancelled_by_name", "auth_level", "amount_impact", "created_at",
    "credit_note_id"};
constexpr std::string_view kKotStatusChangeColumns[] = {"id",         "kot_id",     "order_id",        "old_status",
                                                        "new_status", "changed_by", "changed_by_name", "reason",
                                                        "terminal_id", "created_at"};
constexpr std::string_view kLoyaltyTransactionColumns[] = {"id",       "customer_id",   "transaction_type",
                                                           "points",   "balance_after", "order_id",
                                                           "reference_id", "description", "created_by",
                                                           "created_at"};
constexpr std::string_view kCouponUsageColumns[] = {"id",         "coupon_id",        "order_id",
                                                    "customer_phone", "discount_applied", "created_at"};
constexpr std::string_view kOfferUsageColumns[] = {"id",             "offer_id",         "order_id",
                                                   "customer_phone", "discount_applied", "items_affected",
                                                   "created_at"};
constexpr std::string_view kDiscountLogColumns[] = {"id",          "order_id",        "order_item_id",
                                                    "discount_type", "discount_value", "discount_amount",
                                                    "reason_id",   "reason_text",     "coupon_id",
                                                    "approved_by_pin", "created_at"};

}  // namespace

void plan_ledgers(ImportState& state, std::vector<Piece>& pieces) {
  const FullSyncBundle& bundle = state.bundle;
  ImportStats& stats = state.stats;
  ImportState* const run = &state;
  auto add = [&pieces](Piece piece) { pieces.push_back(std::move(piece)); };

  const Watched watched = state.watched();
  static const std::string_view kAggregatorUpdated[] = {
      "status", "rider_name", "rider_phone", "rider_status", "estimated_delivery_time", "customer_name",
      "customer_phone", "delivery_address", "delivery_instructions", "platform_commission", "platform_discount",
      "platform_data"};
  static const auto aggregator_orders = make_step<models::AggregatorOrder>(
      "aggregator_order", "INSERT", "aggregator_orders", kAggregatorOrderColumns,
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kAggregatorUpdated) +
          ", business_date = COALESCE(excluded.business_date, aggregator_orders.business_date), "
          "updated_at = excluded.updated_at WHERE " + later_instant("aggregator_orders"));
  static const auto audit_logs =
      make_step<models::AuditLog>("audit_log", "INSERT OR IGNORE", "audit_logs", kAuditLogColumns, "");
  static const std::string_view kWaitlistUpdated[] = {"customer_name", "customer_phone", "party_size", "status",
                                                      "quoted_wait_minutes", "notes", "table_id"};
  static const auto waitlist = make_step<models::WaitlistEntry>(
      "waitlist entry", "INSERT", "waitlist", kWaitlistColumns,
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kWaitlistUpdated) +
          ", seated_at = COALESCE(excluded.seated_at, waitlist.seated_at), "
          "cancelled_at = COALESCE(excluded.cancelled_at, waitlist.cancelled_at), updated_at = excluded.updated_at "
          "WHERE " + later_instant("waitlist"));
  add(rows_of(aggregator_orders, bundle.aggregator_orders, &stats.aggregator_orders));
  // A row that names no terminal is its sender's: noted so before it is
  // stored, it never joins this terminal's own chain (db/audit_origins.hpp).
  const std::vector<models::AuditLog>* const audit_rows = &bundle.audit_logs;
  const std::string_view sender = bundle.terminal_id;
  auto unnamed = [audit_rows](auto note) -> Piece {
    return {audit_rows->size(), [audit_rows, note](db::Connection& conn, std::size_t i) -> Status {
              const models::AuditLog& row = (*audit_rows)[i];
              if (row.terminal_id) return {};
              if (auto noted = note(conn, row.id); !noted) {
                return err(failure_text("audit_log", row.id, noted.error().text()));
              }
              return {};
            }};
  };
  add(unnamed([sender](db::Connection& conn, const std::string& id) {
    return db::note_audit_row_sender(conn, id, sender);
  }));
  add(rows_of(audit_logs, bundle.audit_logs, &stats.audit_logs));
  add(unnamed([](db::Connection& conn, const std::string& id) { return db::drop_untaken_audit_row_sender(conn, id); }));
  add(rows_of(waitlist, bundle.waitlist, &stats.waitlist));

  static const auto credit_transactions = make_step<models::CreditTransaction>(
      "credit_transaction", "INSERT OR IGNORE", "credit_transactions", kCreditTransactionColumns, "");
  add(rows_of(credit_transactions, bundle.credit_transactions, &stats.credit_transactions));
  if (!bundle.credit_transactions.empty()) {
    add(whole([run](db::Connection& conn) -> Status {
      // A balance is what the ledger sums to, never a sender's figure: that
      // of each customer the rows name, so that a push dealt out by order
      // sums each customer's ledger once per group that carries it, not
      // every ledger held.
      std::vector<std::string> customers;
      for (const auto& t : run->bundle.credit_transactions) customers.push_back(t.customer_id);
      std::sort(customers.begin(), customers.end());
      customers.erase(std::unique(customers.begin(), customers.end()), customers.end());
      auto recalculated = conn.execute(
          "UPDATE customers SET credit_balance = (SELECT credit_paise / 100.0 FROM customer_ledger_sums s "
          "WHERE s.customer_id = customers.id) WHERE id IN (SELECT value FROM json_each(?1)) AND EXISTS "
          "(SELECT 1 FROM credit_transactions t WHERE t.customer_id = customers.id)",
          json::to_json(customers));
      if (!recalculated) return err("Failed to recalculate credit balances: " + recalculated.error().text());
      return {};
    }));
  }

  // One offer per order, whichever terminal applied it first.
  static const auto offers = make_step<models::SyncOrderOffer>("order_offer", "INSERT", "order_offers",
                                                              kOrderOfferColumns, "ON CONFLICT DO NOTHING");
  static const auto credit_note_items = make_step<models::SyncCreditNoteItem>(
      "credit_note_item", "INSERT", "credit_note_items", kCreditNoteItemColumns, kOnce);
  static const auto order_cancellations = make_step<models::SyncOrderCancellation>(
      "order_cancellation", "INSERT", "order_cancellations", kOrderCancellationColumns, kOnce);
  static const auto kot_status_changes = make_step<models::SyncKotStatusChange>(
      "kot_status_change", "INSERT", "kot_status_changes", kKotStatusChangeColumns, kOnce);
  // A reference names one act (an expiry of a month, the take-back of an
  // order undone), and a row of an act held already under another id is
  // that act booked by another till: the one held stands.
  static const auto loyalty = make_step<models::SyncLoyaltyTransaction>(
      "loyalty_transaction", "INSERT", "loyalty_transactions", kLoyaltyTransactionColumns, "ON CONFLICT DO NOTHING");
  static const auto coupon_usages =
      make_step<models::SyncCouponUsage>("coupon_usage", "INSERT", "coupon_usages", kCouponUsageColumns, kOnce);
  static const auto offer_usages =
      make_step<models::SyncOfferUsage>("offer_usage", "INSERT", "offer_usages", kOfferUsageColumns, kOnce);
  static const auto discount_logs =
      make_step<models::SyncDiscountLog>("discount_log", "INSERT", "discount_logs", kDiscountLogColumns, kOnce);
  add(in_statements_of_rows(
      records_of("order_item_addon", Refused::EndsImport, bundle.order_item_addons, nullptr,
                 orders::merge_received_addon,
                 [run](const models::SyncOrderItemAddon& a) { run->touched(run->order_of_line(a.order_item_id)); }),
      watched, "order_item_addon", bundle.order_item_addons, nullptr, orders::merge_received_addons));
  add(once_per_key(offers, "order_offers", "order_id", bundle.order_offers));
  add(rows_of(credit_note_items, bundle.credit_note_items));
  add(rows_of(order_cancellations, bundle.order_cancellations));
  // A refund's row from a release that does not name its credit note is
  // matched to it here, as a file kept before the rows named them is; a
  // note that comes after its rows matches them when it arrives.
  if (!bundle.credit_notes.empty() ||
      std::any_of(bundle.order_cancellations.begin(), bundle.order_cancellations.end(), [](const auto& c) {
        return c.cancel_type == "partial_refund" && !c.credit_note_id;
      })) {
    add(whole([](db::Connection& conn) -> Status {
      if (auto linked = db::link_refund_rows_to_notes(conn); !linked) {
        return err("Failed to match refund rows to their credit notes: " + linked.error().text());
      }
      return {};
    }));
  }
  add(whole([run](db::Connection& conn) { return remove_cancelled_lines(conn, *run); }));
  add(rows_of(kot_status_changes, bundle.kot_status_changes));
  // The figure beside the ledger moves with each row the ledger takes, as a
  // till's own earn or redemption moves it: a row held already moves nothing.
  // The row is the writing of the terminal that brought it, whatever it names.
  std::optional<std::string> writer;
  if (!bundle.terminal_id.empty()) writer = bundle.terminal_id;
  add(records_of("loyalty_transaction", Refused::EndsImport, bundle.loyalty_transactions, nullptr,
                 [writer](db::Connection& conn, const models::SyncLoyaltyTransaction& row) -> db::DbResult<int> {
                   const int written = TRY(run_bound(conn, loyalty, row));
                   if (written > 0) {
                     TRY(conn.execute("UPDATE loyalty_transactions SET terminal_id = ?2 WHERE id = ?1", row.id,
                                      writer));
                     // An earn or a redemption is activity, which keeps the
                     // points from lapsing, on whichever till it was made;
                     // weighed no later than this till's clock.
                     const bool activity = row.transaction_type == "earn" || row.transaction_type == "redeem";
                     TRY(conn.execute(
                         "UPDATE customers SET loyalty_points = COALESCE(loyalty_points, 0) + ?2, "
                         "last_loyalty_activity_at = CASE WHEN ?3 AND julianday(?4) IS NOT NULL AND "
                         "(last_loyalty_activity_at IS NULL OR julianday(?4) > julianday(last_loyalty_activity_at)) "
                         "THEN datetime(MIN(julianday(?4), julianday('now'))) ELSE last_loyalty_activity_at END "
                         "WHERE id = ?1",
                         row.customer_id, std::int64_t{row.points}, std::int64_t{activity ? 1 : 0}, row.created_at));
                   }
                   return written;
                 }));
  add(rows_of(coupon_usages, bundle.coupon_usages));
  add(rows_of(offer_usages, bundle.offer_usages));
  add(rows_of(discount_logs, bundle.discount_logs));
}

}  // namespace tavolyn::sync::full_sync::import_plan
