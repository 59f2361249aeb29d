/*
 * Admission and release meet in one shared block of counts: admit raises both counts under its
 * lock and hands out a ticket, and the ticket's give_back lowers them under the same lock. The
 * counter and its tickets co-own the block, so it lives until the last of them goes.
 */
#include "common/connection_caps.hpp"

namespace tavolyn {

struct ConnectionCaps::Ticket::Counts {
  mutable std::mutex mutex;
  std::size_t in_all = 0;                         // guarded by mutex
  std::map<std::string, std::size_t> per_address;  // guarded by mutex; no zero entries
};

ConnectionCaps::Ticket::Ticket(std::shared_ptr<Counts> counts, std::string address)
    : counts_(std::move(counts)), address_(std::move(address)) {}

ConnectionCaps::Ticket::~Ticket() { give_back(); }

ConnectionCaps::Ticket& ConnectionCaps::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    // The place held until now goes back first, else its count would stay raised.
    give_back();
    counts_ = std::move(other.counts_);
    address_ = std::move(other.address_);
  }
  return *this;
}

void ConnectionCaps::Ticket::give_back() {
  if (!counts_) return;  // moved from
  {
    std::lock_guard lock(counts_->mutex);
    --counts_->in_all;
    auto it = counts_->per_address.find(address_);
    if (it != counts_->per_address.end() && --it->second == 0) counts_->per_address.erase(it);
  }
  // After the lock's scope, since this may free the block and the mutex in it.
  counts_.reset();
}

ConnectionCaps::ConnectionCaps(Caps caps) : caps_(caps), counts_(std::make_shared<Ticket::Counts>()) {}

std::optional<ConnectionCaps::Ticket> ConnectionCaps::admit(const std::string& address) {
  std::lock_guard lock(counts_->mutex);
  if (counts_->in_all >= caps_.in_all) return std::nullopt;
  auto& from = counts_->per_address[address];
  if (from >= caps_.per_address) {
    // With a per-address cap of 0 the lookup above has just made a zero entry; it goes again.
    if (from == 0) counts_->per_address.erase(address);
    return std::nullopt;
  }
  ++from;
  ++counts_->in_all;
  return Ticket(counts_, address);
}

std::size_t ConnectionCaps::open() const {
  std::lock_guard lock(counts_->mutex);
  return counts_->in_all;
}

std::size_t ConnectionCaps::open_from(const std::string& address) const {
  std::lock_guard lock(counts_->mutex);
  auto it = counts_->per_address.find(address);
  return it == counts_->per_address.end() ? 0 : it->second;
}

}  // namespace tavolyn
