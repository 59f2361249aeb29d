#pragma once
// The grant a payment needs before it is taken while the primary can be
// reached (sync/payment_grants.hpp): the primary grants every payment on an
// order, its own from its book and the clients' on their request, from its
// own copy of the order; a client asks it over the link. Cancelling or
// refunding a payment needs none.

#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "sync/payment_grants.hpp"

namespace tavolyn::payments {

// What the payment of `amount` on an order billed `grand_total` (as this
// terminal holds it), under the request's idempotency `key`, is told: on the
// primary, its book's grant (the database lock is taken for it, so never
// call this under that lock); on a client with a live link, the primary's
// answer, waited for without the database lock; apart (no sync, no link):
// decided on this terminal's own copy. Errors: the database's text on the
// primary.
struct PaymentAsk {
  std::string order_id;
  std::string key;
  double amount = 0;
  double grand_total = 0;
};
Result<sync::PaymentAnswer> ask_for_payment(const commands::Services& services, db::Database& db,
                                            const PaymentAsk& ask);

// The payment asked for under `key` was taken, or will not be after all: on
// the primary its own grant ends now rather than at its lapse (a client's
// ends when its payment's row reaches the primary, or lapses). Never under
// the database lock. `paid_paise`: what the payment taken under it paid
// (0: none was taken).
void end_payment_ask(const commands::Services& services, std::string_view key, std::int64_t paid_paise);

// A refusal for the grants `held_by` hold on the bill: who is paying it and
// how long the cashier waits.
std::string held_by_another_till_text(const std::vector<std::string>& held_by, std::int64_t wait_seconds);

}  // namespace tavolyn::payments
