#include "commands/payments/payment_grant.hpp"

#include "commands/kit/money.hpp"
#include "commands/payments/payment_store.hpp"
#include "common/random.hpp"
#include "sync/manager_slot.hpp"

namespace tavolyn::payments {
namespace {

Result<sync::HeldPayments> held_payments(db::Connection& conn, std::string_view order_id) {
  sync::HeldPayments held;
  auto total = conn.query_optional<double>("SELECT grand_total FROM orders WHERE id = ?1", order_id);
  if (!total) return err(total.error().text());
  if (!*total) return held;
  held.order_held = true;
  held.grand_total_paise = commands::to_paise(**total);
  held.paid_paise = commands::to_paise(TRY(completed_total(conn, order_id)));
  for (const Payment& p : TRY(list_order_payments(conn, order_id))) {
    if (p.idempotency_key) held.recorded_keys.push_back(*p.idempotency_key);
  }
  return held;
}

}  // namespace

Result<sync::PaymentGrant> grant_from_own_copy(db::Connection& conn, sync::PaymentGrants& book,
                                               const sync::PaymentRequestEvent& ask) {
  const sync::HeldPayments held = TRY(held_payments(conn, ask.order_id));
  return book.grant(ask.order_id, ask.idempotency_key, commands::to_paise(ask.amount),
                    commands::to_paise(ask.grand_total), held);
}

Result<sync::PaymentAnswer> ask_for_payment(const commands::Services& services, db::Database& db,
                                            const PaymentAsk& ask) {
  using Kind = sync::PaymentAnswer::Kind;
  if (services.sync_slot == nullptr) return sync::PaymentAnswer{Kind::apart, 0};
  return services.sync_slot->with_manager([&](sync::SyncManager* manager) -> Result<sync::PaymentAnswer> {
    if (manager == nullptr) return sync::PaymentAnswer{Kind::apart, 0};
    sync::PaymentRequestEvent request{new_uuid_v4(), ask.order_id, manager->current_terminal_id(), ask.key,
                                      ask.amount, ask.grand_total};
    if (!manager->has_sync_server()) return manager->ask_primary_for_payment(request);
    auto granted = db.run([&](db::LockedConnection& conn) {
      return grant_from_own_copy(*conn, *manager->payment_grants(), request);
    });
    if (!granted) return err(std::move(granted).error());
    return sync::PaymentAnswer{granted->granted ? Kind::granted : Kind::refused, granted->remaining_paise};
  });
}

}  // namespace tavolyn::payments
