// The offers' part of an order's changes (commands/kit/order_hooks.hpp).

#include "commands/kit/order_hooks.hpp"

#include "commands/offers/order_offer.hpp"

namespace tavolyn::commands::order_hooks {

Result<bool> revalidate_offer(db::Connection& conn, std::string_view order_id) {
  return offers::revalidate_order_offer(conn, order_id);
}

Result<bool> release_offer_usage(db::Connection& conn, std::string_view order_id) {
  return offers::release_offer_usages(conn, order_id);
}

}  // namespace tavolyn::commands::order_hooks
