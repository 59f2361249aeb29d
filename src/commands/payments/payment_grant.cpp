/*
 * Routes a payment's request for a grant by the role this terminal has at that moment, ends the
 * primary's own grants, and words the refusal shown when other terminals hold the bill.
 */
#include "commands/payments/payment_grant.hpp"

#include "common/random.hpp"
#include "sync/manager_slot.hpp"

namespace tavolyn::payments {
Result<sync::PaymentAnswer> ask_for_payment(const commands::Services& services, db::Database& db,
                                            const PaymentAsk& ask) {
  using Kind = sync::PaymentAnswer::Kind;
  // No slot, or a slot without a manager, means there is nobody to ask, so the answer is apart
  // with a zero balance and the database is not touched.
  if (services.sync_slot == nullptr) return sync::PaymentAnswer{Kind::apart, 0};
  return services.sync_slot->with_manager([&](sync::SyncManager* manager) -> Result<sync::PaymentAnswer> {
    if (manager == nullptr) return sync::PaymentAnswer{Kind::apart, 0};
    sync::PaymentRequestEvent request{new_uuid_v4(), ask.order_id, manager->current_terminal_id(), ask.key,
                                      ask.amount, ask.grand_total};
    // A terminal without a sync server is a client and asks over the link; the database lock is
    // taken only on the primary's path below.
    if (!manager->has_sync_server()) return manager->ask_primary_for_payment(request);
    auto granted = db.run([&](db::LockedConnection& conn) {
      return sync::grant_from_own_copy(*conn, *manager->payment_grants(), request);
    });
    if (!granted) return err(std::move(granted).error());
    return sync::answer_of(*granted);
  });
}

void end_payment_ask(const commands::Services& services, std::string_view key, std::int64_t paid_paise) {
  if (services.sync_slot == nullptr) return;
  services.sync_slot->with_manager([&](sync::SyncManager* manager) {
    if (manager == nullptr || !manager->has_sync_server()) return;
    manager->payment_grants()->end_grant_under(manager->current_terminal_id(), key, paid_paise);
  });
}

std::string held_by_another_till_text(const std::vector<std::string>& held_by, std::int64_t wait_seconds) {
  std::string who;
  // Three names give "A, B and C": the comma goes before B, and " and " before C because it is the
  // last.
  for (std::size_t i = 0; i < held_by.size(); ++i) {
    if (i > 0) who += i + 1 == held_by.size() ? " and " : ", ";
    who += held_by[i];
  }
  const std::string wait = std::to_string(wait_seconds) + (wait_seconds == 1 ? " second." : " seconds.");
  if (held_by.size() == 1) return "Terminal " + who + " is taking a payment on this order. Try again in " + wait;
  return "Terminals " + who + " are taking payments on this order. Try again in " + wait;
}

}  // namespace tavolyn::payments
