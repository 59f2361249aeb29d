#pragma once
// Passing on orders that reached this terminal by another road than a live
// change of them (a client's push after a link cut): the stored rows of each
// follow to the other terminals as they follow a change, read and sent by
// the sender's own thread once it comes to them. Nothing goes out without a
// sender that reads order rows, or while no link is up: the full sync after
// the next connection brings them then.

#include <set>
#include <string>

#include "sync/messages/sender.hpp"

namespace tavolyn::sync {

void relay_order_rows(SyncSender* sender, const std::set<std::string>& order_ids);

}  // namespace tavolyn::sync
