#pragma once
// The count of a server's open connections, in all and per peer address,
// so that one device that opens connections without end cannot take the
// door from the others: a connection is admitted only while both counts are
// below their caps, and holds its place for as long as it holds its ticket.
//
// Thread safety: every member may be called from any thread; a ticket may
// be dropped on any thread, also after the counter itself has gone.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tavolyn {

class ConnectionCaps {
 public:
  struct Caps {
    std::size_t in_all = 0;
    std::size_t per_address = 0;
  };

  // A place among the open connections; given back when it goes.
  class Ticket {
   public:
    Ticket(Ticket&& other) noexcept = default;
    Ticket& operator=(Ticket&& other) noexcept;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket();

   private:
    friend class ConnectionCaps;
    struct Counts;
    Ticket(std::shared_ptr<Counts> counts, std::string address);
    void give_back();
    std::shared_ptr<Counts> counts_;
    std::string address_;
  };

  explicit ConnectionCaps(Caps caps);

  // A ticket for one more connection from `address`, or nothing when the
  // server holds `in_all` connections, or `per_address` from that address.
  std::optional<Ticket> admit(const std::string& address);

  std::size_t open() const;
  std::size_t open_from(const std::string& address) const;
  Caps caps() const { return caps_; }

 private:
  Caps caps_;
  std::shared_ptr<Ticket::Counts> counts_;
};

}  // namespace tavolyn
