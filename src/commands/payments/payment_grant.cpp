#include "commands/payments/payment_grant.hpp"

#include "common/random.hpp"
#include "sync/manager_slot.hpp"

namespace tavolyn::payments {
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
      return sync::grant_from_own_copy(*conn, *manager->payment_grants(), request);
    });
    if (!granted) return err(std::move(granted).error());
    return sync::PaymentAnswer{granted->granted ? Kind::granted : Kind::refused, granted->remaining_paise};
  });
}

}  // namespace tavolyn::payments
