#pragma once
// The order-change hooks: what the orders family calls, at fixed points of
// its own changes, in the families that keep state tied to an order (the
// order's offer, the kitchen's tickets). Declared here so that orders needs
// neither family, while both of them build on orders: each hook is defined
// once, by the family named above it (offers/order_hooks.cpp,
// kots/order_hooks.cpp), and linked with the orders family in the same tier.
//
// Every hook runs on the caller's connection, under the caller's lock and
// inside the caller's transaction where there is one, so its writes commit or
// roll back with the caller's change. What a hook announces waits for the
// caller's commit (KitchenNotice).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::commands::order_hooks {

// The offers family.

// After the order's lines changed: clears the order's offer when the lines no
// longer meet its rules; true when it cleared one. The caller recalculates
// the totals afterwards.
Result<bool> revalidate_offer(db::Connection& conn, std::string_view order_id);
// When the order is cancelled: gives back the offer use it recorded; true
// when there was one.
Result<bool> release_offer_usage(db::Connection& conn, std::string_view order_id);

// The kots family.

// What a change of an order did to its KOTs, told once the caller committed:
// the events to this terminal's windows and the changes for the other
// terminals, in the kitchen's order. An empty notice tells nothing.
class KitchenNotice {
 public:
  using Announce = std::function<void(const Services&, const std::optional<std::string>& table_number)>;
  KitchenNotice() = default;
  explicit KitchenNotice(Announce announce) : announce_(std::move(announce)) {}
  // After the commit; `table_number` is the order's as it reads then.
  void announce(const Services& services, const std::optional<std::string>& table_number) const {
    if (announce_) announce_(services, table_number);
  }

 private:
  Announce announce_;
};

// The order is being cancelled: books the wastage of what the kitchen already
// started (at the clock's time), then withdraws every unfinished KOT and
// records their status changes by `actor` at `now`. Errors: the database's text.
Result<KitchenNotice> order_cancelled(db::Connection& conn, const Services& services, const Actor& actor,
                                      std::string_view order_id, std::string_view reason, const std::string& now);
// The order is being held: withdraws the KOTs the kitchen has not started
// and records their status changes; logs the ones still cooking.
Result<KitchenNotice> order_held(db::Connection& conn, const Actor& actor, std::string_view order_id,
                                 const std::string& now);
// The order was picked up at `now` (its text form): the ready KOTs become
// completed, and a paid order whose KOTs are all done is completed (at the
// clock's time).
Result<KitchenNotice> order_picked_up(db::Connection& conn, const Services& services, std::string_view order_id,
                                      const std::string& now);

}  // namespace tavolyn::commands::order_hooks
